// Builds old-protocol packets, PC frames and five-byte stream frames byte by byte from their
// documented layouts, so tests can play an old device or check what the PC sends. Written
// apart from the production encoder on purpose: it is the oracle the decoder is tested against.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace OldPackets {

using Bytes = std::vector<uint8_t>;

// Concatenates packets into one byte stream.
Bytes Join(std::initializer_list<Bytes> parts);
void Append(Bytes& stream, const Bytes& packet);

// The documented length of a type (0 for an unknown one).
int Length(uint8_t type);

// A frame with its true data bytes: type, 0x80, the payload, zeros up to the type's length.
// What the PC fills in before encoding.
Bytes Plain(uint8_t type, const Bytes& payload = {});
// The same on the wire: bit 7 of every data byte moved into byte 1, every data byte with bit 7 set.
Bytes Packet(uint8_t type, const Bytes& payload = {});
// Only the text's bytes (the ANSI code page's), zero beyond its end, cut to `size`.
Bytes TextBytes(std::string_view text, size_t size);

// Live values as the device sends them (type 0x01); also the fields of a stream live frame.
struct Live {
    uint8_t spo2 = 98;
    uint8_t pulse = 72;
    uint16_t pi = 500;      // hundredths of a percent
    uint8_t wave = 64;      // 0..127
    uint8_t bar = 5;        // 0..15
    bool beat = false;
    bool flagA = false;
    bool flagB = false;
    bool spare = false;
    bool noPI = false;      // type 0x01 only
};

// Device packets, one per type.
Bytes LiveData(const Live& live = {});
Bytes DeviceNameFirstHalf(std::string_view chars1to6, uint8_t saveDataType = 0);
Bytes DeviceNameSecondHalf(std::string_view chars7to12);
// Both halves of a name of up to 12 characters, first half first.
Bytes DeviceName(std::string_view name, uint8_t saveDataType = 0);
Bytes Company(std::string_view text);
Bytes DeviceId(std::string_view text);
Bytes UserName(uint8_t user, std::string_view name);
Bytes DeviceKind(uint8_t value, uint8_t code);
Bytes SegmentDate(uint8_t user, uint8_t segment, int year, uint8_t month, uint8_t day);
Bytes SegmentLength(uint8_t user, uint8_t segment, uint32_t length);
Bytes StoredSample(uint8_t spo2, uint8_t pulse, uint16_t pi);
Bytes UserSegmentCount(uint8_t user, uint8_t count);
Bytes CommandAck(uint8_t commandCode, uint8_t result = 0);
Bytes StopAck();
Bytes PowerOff();
Bytes PIMode(uint8_t storageMode);
// Three (SpO2, pulse) samples.
Bytes StoredSampleTriple(std::pair<uint8_t, uint8_t> first, std::pair<uint8_t, uint8_t> second,
                         std::pair<uint8_t, uint8_t> third);
Bytes UserCount(uint8_t count);
Bytes StoredDataFlag(bool hasData, uint8_t answer = 1);
Bytes SegmentTime(uint8_t user, uint8_t segment, uint8_t hour, uint8_t minute, uint8_t second);
Bytes UniqueIdPart1(std::string_view chars1to7);
Bytes UniqueIdPart2(std::string_view chars8to14);
Bytes SegmentFormat(uint8_t user, uint8_t segment, uint8_t format);
// 0x16 is 5 bytes long: hour, minute and second only (the day of week comes with 0x17).
Bytes ClockTime(uint8_t hour, uint8_t minute, uint8_t second);
Bytes ClockDate(int year, uint8_t month, uint8_t day, uint8_t dayOfWeek);

// PC frames (9 bytes, encoded as sent).
Bytes Command(uint8_t commandCode, const Bytes& data = {});
Bytes MakerFrame(std::string_view text);
Bytes NameFrame(uint8_t byte2, std::string_view chars);
Bytes DeviceIdFrame(std::string_view text);

// Five-byte stream protocol.
Bytes StreamLive(const Live& live = {});
// hourByte: the 7 bits as sent (24 and above are taken modulo 24 by the PC).
Bytes StreamTimeMark(uint8_t hourByte, uint8_t minute);
// count below 2^18 (byte 0 stays within 0x80..0x8F; seven bits in bytes 1 and 2).
Bytes StreamCount(uint32_t count);
// pulse 0..255, SpO2 0..127.
Bytes StreamSample(uint8_t spo2, uint8_t pulse);

} // namespace OldPackets
