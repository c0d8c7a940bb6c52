// Builds new-protocol packets for tests from plain values: commands, and every reply the
// device sends, with the checksum and the high-bit bytes filled in.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace NewPackets {

using Bytes = std::vector<uint8_t>;

// Checksum of the bytes so far: their sum modulo 256 with bit 7 cleared.
uint8_t Checksum(const Bytes& bytes);
// Type, data bytes as given (7-bit), then the checksum.
Bytes Packet(uint8_t type, std::initializer_list<int> data);
Bytes Packet(uint8_t type, const Bytes& data);
// The same with a wrong checksum (the right one plus one, in 7 bits).
Bytes WithBadChecksum(Bytes packet);
// Several packets back to back, as they arrive on a link.
Bytes Concat(std::initializer_list<Bytes> packets);

// Commands from the PC: the type, its parameter bytes, the checksum (no high bits).
inline Bytes Command(uint8_t type, std::initializer_list<int> params = {}) { return Packet(type, params); }

// A date and time of a record; year is the full year (2000 + the byte on the wire).
struct DateTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Replies. Values are the decoded values; the builder moves their bit 7 into the high-bit
// bytes of the packet's layout.
Bytes ReplyC0(int b1);
Bytes ModuleName(int number, const std::string& rest);      // 0xCB sub-type 0
Bytes ModuleText1(const std::string& text);                 // 0xCB sub-type 1, 8-bit text
Bytes ModuleText2(const std::string& text);                 // 0xCB sub-type 2, 7-bit text
Bytes ModuleText3(const std::string& text);                 // 0xCB sub-type 3, 8-bit text
Bytes ModuleBaud(int code);                                 // 0xCB sub-type 4
Bytes ModuleInfoRaw(int subType, int n, const Bytes& data); // 0xCB with any n (data as sent)
Bytes TextList(int kind, const std::string& text);          // 0xCC
Bytes BridgeConnected(int b1, int b2);                      // 0xCE
Bytes ReplyCF(const std::array<int, 8>& bytes);             // 0xCF
Bytes StoredList(int kind, const DateTime& start, int recordLength);  // 0xD0
Bytes ListReply(uint8_t type, int kind, int b2);            // 0xD1, 0xD8
// 0xD2 pulse, 0xD3 SpO2, 0xD7 perfusion index: block number, base, 13 delta bytes (8-bit).
Bytes DeltaBlock(uint8_t type, int blockNumber, int base, const std::array<int, 13>& deltas);
Bytes StoredSummary(int kind, int count1, int count2, int count3 = 0, int count4 = 0);  // 0xE0
Bytes SpotCheck(int sequence, bool last, const DateTime& when, int spo2, int pulse);    // 0xE1
Bytes Daily(int sequence, bool last, const DateTime& day, int value1, int value2);      // 0xE2
Bytes RecordHeader(const DateTime& start, int valueCount);                              // 0xE3
Bytes ValuePairs(int sequence, bool last, const std::array<std::array<int, 2>, 3>& pairs);  // 0xE4
Bytes EcgHeader(const DateTime& start, int value, const std::array<int, 6>& kept, int sampleCount);  // 0xE5
Bytes EcgSamples(int sequence, bool last, const std::array<int, 6>& raw16);             // 0xE6
Bytes RealTimeStatus(int signalLevel, bool flagB, bool beat, int wave, int bar, bool flagA, bool spare);  // 0xEB 0
Bytes RealTimeValues(bool noPI, int pulse, int spo2, int rawPI);                         // 0xEB 1
Bytes RealTimeStopped();                                                                 // 0xEB 127
Bytes ReplyEC(int number, bool flag, int selector1, int selector2, const DateTime& start, int counter,
              const std::string& sixCharacters);                                         // 0xEC
Bytes StoredDeltaBlock(int dataKind, int selector1, int selector2, int blockNumber, int base,
                       const std::array<int, 13>& deltas);                                // 0xED 1
Bytes StoredCodedBlock(int coding, int dataKind, int blockNumber, const std::array<int, 21>& data);  // 0xED 3, 4
Bytes TransferEnd(int b2, int b3, int b4, int b5);                                       // 0xED 127
Bytes DeviceStatus(int b1, int b2, const std::array<int, 4>& bytes);                     // 0xEF
Bytes BareReply();                                                                       // 0xF0 0x70
Bytes DeviceInfoReply(const std::string& eightCharacters);                               // 0xF1
Bytes ReplyF2(const std::array<int, 6>& bytes);                                          // 0xF2
Bytes ClockSetResult(int b1);                                                            // 0xF3
Bytes DeviceItemId(const std::string& sevenCharacters);                                  // 0xFE item 3
Bytes DeviceItem(int item, int value);                                                   // 0xFE items 6, 7, others
Bytes ItemSetResult(int b1);                                                             // 0xFF

} // namespace NewPackets
