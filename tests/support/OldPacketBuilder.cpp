/*
 * Builds old-protocol frames for tests. A table gives each packet type its fixed length. Plain
 * lays out the type, a 0x80 byte, the payload and zero padding, and Packet then moves bit 7 of
 * each data byte into byte 1 and sets bit 7 on every byte after the type. Each per-type builder
 * packs its fields into a payload and passes it through Packet, so a payload longer than the
 * type's length minus two throws. The stream builders skip Packet and write short frames of their
 * own, setting bit 7 only where their layouts put it and masking the other bytes to seven bits.
 */
#include "tests/support/OldPacketBuilder.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace OldPackets {

namespace {

// type -> length, as documented for the old protocol.
constexpr std::pair<uint8_t, uint8_t> Lengths[] = {
    {0x01, 9}, {0x02, 9}, {0x03, 9}, {0x04, 9}, {0x05, 9}, {0x06, 4}, {0x07, 8},
    {0x08, 8}, {0x09, 6}, {0x0A, 4}, {0x0B, 4}, {0x0C, 2}, {0x0D, 3}, {0x0E, 3},
    {0x0F, 8}, {0x10, 3}, {0x11, 9}, {0x12, 8}, {0x13, 9}, {0x14, 9}, {0x15, 9},
    {0x16, 5}, {0x17, 7}, {0x7B, 9}, {0x7C, 9}, {0x7D, 9},
};

// Gives a flag's byte at one bit position, or 0, so builders can OR several flags into one byte;
// bit 7 gives 0x80, and bit must stay within 0..7 for the result to fit.
uint8_t Bit(bool value, int bit)
{
    return value ? static_cast<uint8_t>(1u << bit) : 0;
}

// Keeps the low eight bits; builders shift first to reach higher bytes, least significant first:
// pi 500 gives 0xF4 and then Low(500 >> 8) = 0x01.
uint8_t Low(unsigned value)
{
    return static_cast<uint8_t>(value & 0xFF);
}

} // namespace

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes stream;
    for (const Bytes& part : parts) {
        Append(stream, part);
    }
    return stream;
}

void Append(Bytes& stream, const Bytes& packet)
{
    stream.insert(stream.end(), packet.begin(), packet.end());
}

int Length(uint8_t type)
{
    // Linear search of the table; a type not in it gives 0, which Plain treats as no such packet.
    for (const auto& [known, length] : Lengths) {
        if (known == type) {
            return length;
        }
    }
    return 0;
}

Bytes Plain(uint8_t type, const Bytes& payload)
{
    const int length = Length(type);
    // The type and the bit-7 byte take the first two places, so the payload may fill at most
    // length - 2 bytes: type 0x06 with length 4 takes two payload bytes and throws on three. A
    // shorter payload leaves zeros at the end.
    if (length == 0 || payload.size() > static_cast<size_t>(length - 2)) {
        throw std::invalid_argument("no such old packet: type " + std::to_string(type) + " with " +
                                    std::to_string(payload.size()) + " payload bytes");
    }
    Bytes frame(static_cast<size_t>(length), 0);
    frame[0] = type;
    // The bit-7 byte starts with only its own bit 7 set; Packet ORs the moved bits into its low
    // bits.
    frame[1] = 0x80;
    for (size_t i = 0; i < payload.size(); ++i) {
        frame[i + 2] = payload[i];
    }
    return frame;
}

Bytes Packet(uint8_t type, const Bytes& payload)
{
    Bytes frame = Plain(type, payload);
    // Byte 1 bit k holds bit 7 of byte k + 2; every byte after the type goes out with bit 7 set.
    for (size_t i = 2; i < frame.size(); ++i) {
        // With payload {0x90, 0x05} in a 4-byte frame, byte 2 has bit 7, so byte 1 becomes 0x80 |
        // 0x01 = 0x81 and the frame is {type, 0x81, 0x90, 0x85}. The largest length in the table,
        // 9, gives seven data bytes, which fit bits 0..6 of byte 1.
        frame[1] |= Bit((frame[i] & 0x80) != 0, static_cast<int>(i - 2));
        frame[i] |= 0x80;
    }
    return frame;
}

Bytes TextBytes(std::string_view text, size_t size)
{
    Bytes bytes(size, 0);
    // Copies at most size bytes: longer text is cut, and shorter text is followed by zeros.
    for (size_t i = 0; i < size && i < text.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(text[i]);
    }
    return bytes;
}

Bytes LiveData(const Live& live)
{
    const uint8_t status = Bit(live.flagB, 4) | Bit(live.beat, 6) | Bit(live.flagA, 7);
    // wave keeps seven bits and spare rides in bit 7, which Packet then moves into byte 1.
    const uint8_t wave = static_cast<uint8_t>((live.wave & 0x7F) | Bit(live.spare, 7));
    // bar keeps four bits and noPI goes in bit 4.
    const uint8_t bar = static_cast<uint8_t>((live.bar & 0x0F) | Bit(live.noPI, 4));
    return Packet(0x01, {status, wave, bar, live.pulse, live.spo2, Low(live.pi), Low(live.pi >> 8)});
}

Bytes DeviceNameFirstHalf(std::string_view chars1to6, uint8_t saveDataType)
{
    Bytes payload{saveDataType};
    Append(payload, TextBytes(chars1to6, 6));
    return Packet(0x02, payload);
}

Bytes DeviceNameSecondHalf(std::string_view chars7to12)
{
    Bytes payload{0xFF};
    Append(payload, TextBytes(chars7to12, 6));
    return Packet(0x02, payload);
}

Bytes DeviceName(std::string_view name, uint8_t saveDataType)
{
    const std::string_view first = name.substr(0, std::min<size_t>(6, name.size()));
    // The second half is always sent: for a name of six or fewer characters it is 0xFF and six
    // zeros. Characters past the twelfth are cut by TextBytes.
    const std::string_view second = name.size() > 6 ? name.substr(6) : std::string_view();
    return Join({DeviceNameFirstHalf(first, saveDataType), DeviceNameSecondHalf(second)});
}

Bytes Company(std::string_view text)
{
    return Packet(0x03, TextBytes(text, 7));
}

Bytes DeviceId(std::string_view text)
{
    return Packet(0x04, TextBytes(text, 7));
}

Bytes UserName(uint8_t user, std::string_view name)
{
    Bytes payload{user};
    Append(payload, TextBytes(name, 6));
    return Packet(0x05, payload);
}

Bytes DeviceKind(uint8_t value, uint8_t code)
{
    return Packet(0x06, {value, code});
}

Bytes SegmentDate(uint8_t user, uint8_t segment, int year, uint8_t month, uint8_t day)
{
    // The year goes out as two decimal halves: 1987 gives bytes 19 and 87.
    return Packet(0x07, {user, segment, Low(year / 100), Low(year % 100), month, day});
}

Bytes SegmentLength(uint8_t user, uint8_t segment, uint32_t length)
{
    // Four bytes, least significant first.
    return Packet(0x08, {user, segment, Low(length), Low(length >> 8), Low(length >> 16), Low(length >> 24)});
}

Bytes StoredSample(uint8_t spo2, uint8_t pulse, uint16_t pi)
{
    return Packet(0x09, {spo2, pulse, Low(pi), Low(pi >> 8)});
}

Bytes UserSegmentCount(uint8_t user, uint8_t count)
{
    return Packet(0x0A, {user, count});
}

Bytes CommandAck(uint8_t commandCode, uint8_t result)
{
    return Packet(0x0B, {commandCode, result});
}

Bytes StopAck()
{
    return Packet(0x0C);
}

Bytes PowerOff()
{
    return Packet(0x0D);
}

Bytes PIMode(uint8_t storageMode)
{
    return Packet(0x0E, {storageMode});
}

Bytes StoredSampleTriple(std::pair<uint8_t, uint8_t> first, std::pair<uint8_t, uint8_t> second,
                         std::pair<uint8_t, uint8_t> third)
{
    return Packet(0x0F, {first.first, first.second, second.first, second.second, third.first, third.second});
}

Bytes UserCount(uint8_t count)
{
    return Packet(0x10, {count});
}

Bytes StoredDataFlag(bool hasData, uint8_t answer)
{
    // The answer byte comes before the flag byte, and the flag is 1 or 0.
    return Packet(0x11, {answer, static_cast<uint8_t>(hasData ? 1 : 0)});
}

Bytes SegmentTime(uint8_t user, uint8_t segment, uint8_t hour, uint8_t minute, uint8_t second)
{
    return Packet(0x12, {user, segment, hour, minute, second});
}

Bytes UniqueIdPart1(std::string_view chars1to7)
{
    return Packet(0x13, TextBytes(chars1to7, 7));
}

Bytes UniqueIdPart2(std::string_view chars8to14)
{
    return Packet(0x14, TextBytes(chars8to14, 7));
}

Bytes SegmentFormat(uint8_t user, uint8_t segment, uint8_t format)
{
    return Packet(0x15, {user, segment, format});
}

Bytes ClockTime(uint8_t hour, uint8_t minute, uint8_t second)
{
    return Packet(0x16, {hour, minute, second});
}

Bytes ClockDate(int year, uint8_t month, uint8_t day, uint8_t dayOfWeek)
{
    return Packet(0x17, {Low(year / 100), Low(year % 100), month, day, dayOfWeek});
}

Bytes Command(uint8_t commandCode, const Bytes& data)
{
    Bytes payload{commandCode};
    Append(payload, data);
    // A 0x7D frame is 9 bytes, which leaves seven payload bytes: the command code and at most six
    // data bytes. More data makes Plain throw.
    return Packet(0x7D, payload);
}

Bytes MakerFrame(std::string_view text)
{
    return Packet(0x7B, TextBytes(text, 7));
}

Bytes NameFrame(uint8_t byte2, std::string_view chars)
{
    Bytes payload{byte2};
    Append(payload, TextBytes(chars, 6));
    return Packet(0x7C, payload);
}

Bytes DeviceIdFrame(std::string_view text)
{
    // Gives the same type and bytes as DeviceId.
    return Packet(0x04, TextBytes(text, 7));
}

Bytes StreamLive(const Live& live)
{
    // Pulse's bit 7 travels as bit 6 of byte 2, so byte 3 holds only its low seven bits. SpO2 is
    // cut to seven bits.
    return {
        static_cast<uint8_t>(0x80 | Bit(live.beat, 6) | Bit(live.flagB, 4)),
        static_cast<uint8_t>(live.wave & 0x7F),
        static_cast<uint8_t>(Bit((live.pulse & 0x80) != 0, 6) | Bit(live.spare, 5) | Bit(live.flagA, 4) | (live.bar & 0x0F)),
        static_cast<uint8_t>(live.pulse & 0x7F),
        static_cast<uint8_t>(live.spo2 & 0x7F),
    };
}

Bytes StreamTimeMark(uint8_t hourByte, uint8_t minute)
{
    // Only the hour byte carries bit 7. Hour and minute are each cut to seven bits.
    return {0xF2, static_cast<uint8_t>(0x80 | (hourByte & 0x7F)), static_cast<uint8_t>(minute & 0x7F)};
}

Bytes StreamCount(uint32_t count)
{
    // The 18 bits split 4 + 7 + 7: count 100000 gives 100000 >> 14 = 6, (100000 >> 7) & 0x7F = 781
    // & 127 = 13 and 100000 & 127 = 32, so the bytes are 0x86, 0x8D, 0x20.
    if (count >= (1u << 18)) {
        throw std::invalid_argument("a stream count frame holds at most 18 bits (byte 0 stays 0x80..0x8F)");
    }
    return {static_cast<uint8_t>(0x80 | (count >> 14)), static_cast<uint8_t>(0x80 | ((count >> 7) & 0x7F)),
            static_cast<uint8_t>(count & 0x7F)};
}

Bytes StreamSample(uint8_t spo2, uint8_t pulse)
{
    // A pulse above 127 sets bit 0 of the first byte: pulse 200 gives 0xF1 and then 0x80 | 72 =
    // 0xC8.
    return {static_cast<uint8_t>(0xF0 | (pulse >> 7)), static_cast<uint8_t>(0x80 | (pulse & 0x7F)),
            static_cast<uint8_t>(spo2 & 0x7F)};
}

} // namespace OldPackets
