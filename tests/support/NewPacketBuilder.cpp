/*
 * Turns plain values into new-protocol byte packets. Each builder lays out the type byte and its
 * fields, folds bit 7 of any 8-bit values into the layout's high-bit bytes with MoveHighBits, and
 * passes the result to Finish, which appends the checksum. Multi-byte counts travel as
 * little-endian 7-bit groups, and wide values as little-endian byte pairs whose high bits are then
 * moved. A data byte whose bit 7 no layout position takes makes Finish throw std::logic_error, so
 * no packet is ever returned with a stray high bit.
 */
#include "tests/support/NewPacketBuilder.h"

#include <algorithm>
#include <stdexcept>

namespace NewPackets {

namespace {

// Bit (firstBit + k) of byte `source` carries bit 7 of byte (firstTarget + k); the target
// keeps its low seven bits.
void MoveHighBits(Bytes& packet, int source, int firstBit, int firstTarget, int count)
{
    // Example: with source 3, firstBit 0 and firstTarget 5, a target 0xE9 at index 7 (k = 2)
    // becomes 0x69 and sets bit 2 (0x04) of byte 3. Targets already below 0x80 leave the source
    // alone. at() throws on an index past the end.
    for (int k = 0; k < count; ++k) {
        uint8_t& target = packet.at(static_cast<size_t>(firstTarget + k));
        if (target & 0x80) {
            packet.at(static_cast<size_t>(source)) |= static_cast<uint8_t>(1u << (firstBit + k));
            target &= 0x7F;
        }
    }
}

Bytes Finish(Bytes packet)
{
    // The loop starts at 1 because the type byte (0xC0 and up) is the only byte allowed to keep
    // bit 7.
    for (size_t i = 1; i < packet.size(); ++i) {
        if (packet[i] & 0x80) {
            throw std::logic_error("data byte with bit 7 left in a new-protocol packet");
        }
    }
    // The checksum covers the type and the data but not itself; Checksum already clears its bit 7,
    // so it needs no check.
    packet.push_back(Checksum(packet));
    return packet;
}

Bytes Body(uint8_t type, std::initializer_list<int> data)
{
    Bytes body{type};
    // Each int is cut to its low byte; values from 128 to 255 pass here but fail in Finish unless
    // the caller moves their bit 7.
    for (int value : data) {
        body.push_back(static_cast<uint8_t>(value));
    }
    return body;
}

void Append(Bytes& body, const std::string& text)
{
    body.insert(body.end(), text.begin(), text.end());
}

void AppendDate(Bytes& body, const DateTime& when)
{
    // Only the years 2000 to 2127 give a 7-bit byte; any other year makes Finish throw.
    body.push_back(static_cast<uint8_t>(when.year - 2000));
    body.push_back(static_cast<uint8_t>(when.month));
    body.push_back(static_cast<uint8_t>(when.day));
}

void AppendTime(Bytes& body, const DateTime& when)
{
    body.push_back(static_cast<uint8_t>(when.hour));
    body.push_back(static_cast<uint8_t>(when.minute));
    body.push_back(static_cast<uint8_t>(when.second));
}

void AppendGroups(Bytes& body, int value, int groups)
{
    // Groups go low first, seven bits each: 300 in two groups gives 44, 2. Any part above 7 ×
    // groups bits is dropped.
    for (int i = 0; i < groups; ++i) {
        body.push_back(static_cast<uint8_t>(value & 0x7F));
        value >>= 7;
    }
}

void AppendLittleEndian16(Bytes& body, int value)
{
    // Both bytes keep their bit 7, so each caller moves those bits into its high-bit bytes before
    // Finish.
    body.push_back(static_cast<uint8_t>(value & 0xFF));
    body.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

uint8_t SequenceByte(int sequence, bool last)
{
    // Only the low four bits of the sequence are kept (17 gives 1); 0x40 marks the last packet of
    // the series.
    return static_cast<uint8_t>((sequence & 0x0F) | (last ? 0x40 : 0));
}

Bytes DeltaBody(uint8_t type, int blockNumber, int base, const std::array<int, 13>& deltas, Bytes head)
{
    Bytes body = std::move(head);
    // s is where the block number starts: 1 behind a bare type byte, 5 behind the 0xED head. The
    // two zero bytes at s + 2 and s + 3 become the high-bit bytes, and the base sits at s + 4.
    const int s = static_cast<int>(body.size());
    AppendGroups(body, blockNumber, 2);
    body.push_back(0);
    body.push_back(0);
    body.push_back(static_cast<uint8_t>(base));
    for (int d : deltas) {
        body.push_back(static_cast<uint8_t>(d));
    }
    (void)type;
    // Base and the first six deltas take their bit 7 from byte s + 2, the other seven from s + 3.
    MoveHighBits(body, s + 2, 0, s + 4, 7);
    MoveHighBits(body, s + 3, 0, s + 11, 7);
    return body;
}

} // namespace

uint8_t Checksum(const Bytes& bytes)
{
    unsigned sum = 0;
    for (uint8_t b : bytes) {
        sum += b;
    }
    // Example: 0xC0 then 0x05 sum to 0xC5, which gives 0x45.
    return static_cast<uint8_t>(sum % 256 & 0x7F);
}

Bytes Packet(uint8_t type, std::initializer_list<int> data)
{
    return Finish(Body(type, data));
}

Bytes Packet(uint8_t type, const Bytes& data)
{
    // The data goes in unchanged, so every byte of it must already be below 0x80.
    Bytes body{type};
    body.insert(body.end(), data.begin(), data.end());
    return Finish(body);
}

Bytes WithBadChecksum(Bytes packet)
{
    // The result stays in 7 bits, so 0x7F wraps to 0x00; the packet differs from a valid one only
    // in its checksum.
    packet.back() = static_cast<uint8_t>((packet.back() + 1) & 0x7F);
    return packet;
}

Bytes Concat(std::initializer_list<Bytes> packets)
{
    Bytes all;
    for (const Bytes& packet : packets) {
        all.insert(all.end(), packet.begin(), packet.end());
    }
    return all;
}

Bytes ReplyC0(int b1) { return Packet(0xC0, {b1}); }

Bytes ModuleName(int number, const std::string& rest)
{
    // The length byte counts the number byte plus the text; the text gets no high-bit byte, so it
    // must be 7-bit.
    Bytes body = Body(0xCB, {0, static_cast<int>(rest.size()) + 1, number});
    Append(body, rest);
    return Finish(body);
}

Bytes ModuleText1(const std::string& text)
{
    // The length counts the two high-bit bytes at 3 and 4 plus the text from index 5. Byte 3 takes
    // bit 7 of characters 0 to 5 and byte 4 of characters 6 to 11, so a high character past the
    // twelfth makes Finish throw.
    Bytes body = Body(0xCB, {1, static_cast<int>(text.size()) + 2, 0, 0});
    Append(body, text);
    const int n = static_cast<int>(text.size());
    MoveHighBits(body, 3, 0, 5, std::min(n, 6));
    if (n > 6) {
        MoveHighBits(body, 4, 0, 11, std::min(n - 6, 6));
    }
    return Finish(body);
}

Bytes ModuleText2(const std::string& text)
{
    Bytes body = Body(0xCB, {2, static_cast<int>(text.size())});
    Append(body, text);
    return Finish(body);
}

Bytes ModuleText3(const std::string& text)
{
    // One high-bit byte at index 3 covers the first six characters, which start at index 4; the
    // length counts that byte along with the text.
    Bytes body = Body(0xCB, {3, static_cast<int>(text.size()) + 1, 0});
    Append(body, text);
    MoveHighBits(body, 3, 0, 4, std::min(static_cast<int>(text.size()), 6));
    return Finish(body);
}

Bytes ModuleBaud(int code) { return Packet(0xCB, {4, 1, code}); }

Bytes ModuleInfoRaw(int subType, int n, const Bytes& data)
{
    Bytes body = Body(0xCB, {subType, n});
    body.insert(body.end(), data.begin(), data.end());
    return Finish(body);
}

Bytes TextList(int kind, const std::string& text)
{
    Bytes body = Body(0xCC, {kind, static_cast<int>(text.size())});
    Append(body, text);
    return Finish(body);
}

Bytes BridgeConnected(int b1, int b2) { return Packet(0xCE, {b1, b2}); }

Bytes ReplyCF(const std::array<int, 8>& bytes)
{
    Bytes body{0xCF};
    for (int b : bytes) {
        body.push_back(static_cast<uint8_t>(b));
    }
    return Finish(body);
}

Bytes StoredList(int kind, const DateTime& start, int recordLength)
{
    Bytes body = Body(0xD0, {kind});
    AppendDate(body, start);
    AppendTime(body, start);
    body.push_back(0);
    body.push_back(0);
    // Three 7-bit groups hold record lengths up to 2,097,151.
    AppendGroups(body, recordLength, 3);
    return Finish(body);
}

Bytes ListReply(uint8_t type, int kind, int b2) { return Packet(type, {kind, b2}); }

Bytes DeltaBlock(uint8_t type, int blockNumber, int base, const std::array<int, 13>& deltas)
{
    return Finish(DeltaBody(type, blockNumber, base, deltas, Bytes{type}));
}

Bytes StoredSummary(int kind, int count1, int count2, int count3, int count4)
{
    Bytes body = Body(0xE0, {kind});
    AppendGroups(body, count1, 2);
    AppendGroups(body, count2, 2);
    // The third and fourth counts, four groups each, are written only for kind 6 and ignored
    // otherwise.
    if (kind == 6) {
        AppendGroups(body, count3, 4);
        AppendGroups(body, count4, 4);
    }
    return Finish(body);
}

Bytes SpotCheck(int sequence, bool last, const DateTime& when, int spo2, int pulse)
{
    Bytes body{0xE1, SequenceByte(sequence, last)};
    AppendDate(body, when);
    AppendTime(body, when);
    body.push_back(static_cast<uint8_t>(spo2));
    body.push_back(static_cast<uint8_t>(pulse));
    // The SpO2 byte is at 8 and the pulse at 9. Pulse's bit 7 goes into bit 6 of the month byte at
    // 3, while SpO2 has no high-bit slot and must stay below 128.
    MoveHighBits(body, 3, 6, 9, 1);
    return Finish(body);
}

Bytes Daily(int sequence, bool last, const DateTime& day, int value1, int value2)
{
    Bytes body{0xE2, SequenceByte(sequence, last)};
    AppendDate(body, day);
    body.push_back(0);
    AppendLittleEndian16(body, value1);
    AppendLittleEndian16(body, value2);
    // Byte 5 is the zero placed after the date; it takes bit 7 of the four value bytes at 6 to 9.
    MoveHighBits(body, 5, 0, 6, 4);
    return Finish(body);
}

Bytes RecordHeader(const DateTime& start, int valueCount)
{
    Bytes body{0xE3};
    AppendDate(body, start);
    // Only the hour and minute are written; the start's seconds are not sent.
    body.push_back(static_cast<uint8_t>(start.hour));
    body.push_back(static_cast<uint8_t>(start.minute));
    AppendGroups(body, valueCount, 2);
    return Finish(body);
}

Bytes ValuePairs(int sequence, bool last, const std::array<std::array<int, 2>, 3>& pairs)
{
    Bytes body{0xE4, SequenceByte(sequence, last), 0, 0};
    for (const auto& pair : pairs) {
        AppendLittleEndian16(body, pair[1]);  // the second value travels first
        AppendLittleEndian16(body, pair[0]);
    }
    // The twelve value bytes sit at 4 to 15: byte 2 takes bit 7 of bytes 4 to 10, and byte 3 of
    // bytes 11 to 15.
    MoveHighBits(body, 2, 0, 4, 7);
    MoveHighBits(body, 3, 0, 11, 5);
    return Finish(body);
}

Bytes EcgHeader(const DateTime& start, int value, const std::array<int, 6>& kept, int sampleCount)
{
    Bytes body{0xE5};
    AppendDate(body, start);
    AppendTime(body, start);
    AppendGroups(body, value, 2);
    // The six kept bytes go in as given, with no high-bit byte, so each must be below 128.
    for (int b : kept) {
        body.push_back(static_cast<uint8_t>(b));
    }
    AppendGroups(body, sampleCount, 2);
    return Finish(body);
}

Bytes EcgSamples(int sequence, bool last, const std::array<int, 6>& raw16)
{
    Bytes body{0xE6, SequenceByte(sequence, last), 0, 0};
    for (int s : raw16) {
        // Masking to 16 bits sends a negative sample as two's complement: -1 becomes 0xFF, 0xFF,
        // whose high bits are then moved out like any others.
        AppendLittleEndian16(body, s & 0xFFFF);
    }
    MoveHighBits(body, 2, 0, 4, 7);
    MoveHighBits(body, 3, 0, 11, 5);
    return Finish(body);
}

Bytes RealTimeStatus(int signalLevel, bool flagB, bool beat, int wave, int bar, bool flagA, bool spare)
{
    // The signal level keeps its low four bits, with flagB at 0x10 and beat at 0x40. Bar, flagA
    // and spare pack the same way into the last byte, and the wave's bit 7 is dropped.
    const int status = (signalLevel & 0x0F) | (flagB ? 0x10 : 0) | (beat ? 0x40 : 0);
    const int bars = (bar & 0x0F) | (flagA ? 0x10 : 0) | (spare ? 0x20 : 0);
    return Packet(0xEB, {0, status, wave & 0x7F, bars});
}

Bytes RealTimeValues(bool noPI, int pulse, int spo2, int rawPI)
{
    // Bit 7 of the pulse and of the raw PI travel as flags 0x02 and 0x04, so a pulse of 150 (0x96)
    // goes as flags 2 and byte 0x16. SpO2's bit 7 is dropped.
    const int flags = (noPI ? 1 : 0) | ((pulse & 0x80) ? 2 : 0) | ((rawPI & 0x80) ? 4 : 0);
    return Packet(0xEB, {1, flags, pulse & 0x7F, spo2 & 0x7F, rawPI & 0x7F, 0});
}

Bytes RealTimeStopped() { return Packet(0xEB, {127}); }

Bytes ReplyEC(int number, bool flag, int selector1, int selector2, const DateTime& start, int counter,
              const std::string& sixCharacters)
{
    // The number keeps its low four bits and the flag is 0x40; the selectors go in unchanged, so
    // they must be below 128.
    Bytes body{0xEC, static_cast<uint8_t>((number & 0x0F) | (flag ? 0x40 : 0)), static_cast<uint8_t>(selector1),
               static_cast<uint8_t>(selector2)};
    AppendDate(body, start);
    AppendTime(body, start);
    AppendGroups(body, counter, 4);
    std::string text = sixCharacters;
    // The text is padded with zero bytes or cut to exactly six characters; they get no high-bit
    // byte.
    text.resize(6, '\0');
    Append(body, text);
    return Finish(body);
}

Bytes StoredDeltaBlock(int dataKind, int selector1, int selector2, int blockNumber, int base,
                       const std::array<int, 13>& deltas)
{
    // The five-byte head makes s equal to 5 in DeltaBody, so the high-bit bytes land at 7 and 8
    // and the base at 9.
    Bytes head{0xED, 1, static_cast<uint8_t>(dataKind), static_cast<uint8_t>(selector1),
               static_cast<uint8_t>(selector2)};
    return Finish(DeltaBody(0xED, blockNumber, base, deltas, head));
}

Bytes StoredCodedBlock(int coding, int dataKind, int blockNumber, const std::array<int, 21>& data)
{
    Bytes body{0xED, static_cast<uint8_t>(coding), static_cast<uint8_t>(dataKind)};
    AppendGroups(body, blockNumber, 2);
    // Three high-bit bytes at 5 to 7 follow the block number; the 21 data bytes at 8 to 28 take
    // their bit 7 from them, seven bytes each.
    body.insert(body.end(), {0, 0, 0});
    for (int b : data) {
        body.push_back(static_cast<uint8_t>(b));
    }
    MoveHighBits(body, 5, 0, 8, 7);
    MoveHighBits(body, 6, 0, 15, 7);
    MoveHighBits(body, 7, 0, 22, 7);
    return Finish(body);
}

Bytes TransferEnd(int b2, int b3, int b4, int b5) { return Packet(0xED, {127, b2, b3, b4, b5}); }

Bytes DeviceStatus(int b1, int b2, const std::array<int, 4>& bytes)
{
    return Packet(0xEF, {b1, b2, bytes[0], bytes[1], bytes[2], bytes[3]});
}

Bytes BareReply() { return Packet(0xF0, {}); }

Bytes DeviceInfoReply(const std::string& eightCharacters)
{
    std::string text = eightCharacters;
    // The text is padded with zero bytes or cut to eight characters, all of which must be 7-bit.
    text.resize(8, '\0');
    Bytes body{0xF1};
    Append(body, text);
    return Finish(body);
}

Bytes ReplyF2(const std::array<int, 6>& bytes)
{
    Bytes body{0xF2};
    for (int b : bytes) {
        body.push_back(static_cast<uint8_t>(b));
    }
    return Finish(body);
}

Bytes ClockSetResult(int b1) { return Packet(0xF3, {b1}); }

Bytes DeviceItemId(const std::string& sevenCharacters)
{
    std::string text = sevenCharacters;
    text.resize(7, '\0');
    // Item 3 carries its seven characters after the item byte, padded or cut like the other fixed
    // texts.
    Bytes body{0xFE, 3};
    Append(body, text);
    return Finish(body);
}

Bytes DeviceItem(int item, int value)
{
    // Items 0, 1, 2 and 4 carry one byte, 6 four, 7 two, others none (the length rule).
    switch (item) {
    case 0: case 1: case 2: case 4:
        return Packet(0xFE, {item, value});
    case 6:
        // Only the first byte after the item holds the value (its low byte, which must be below
        // 128); the extra bytes of items 6 and 7 are sent as zero.
        return Packet(0xFE, {item, value, 0, 0, 0});
    case 7:
        return Packet(0xFE, {item, value, 0});
    default:
        return Packet(0xFE, {item});
    }
}

Bytes ItemSetResult(int b1) { return Packet(0xFF, {b1}); }

} // namespace NewPackets
