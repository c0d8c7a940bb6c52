/*
 * Frames and checks new-protocol packets from constant tables. FixedLengthTable, built at compile
 * time from FixedLengths, and VariableLengths give each type's length. NewPacketLength picks one;
 * CheckNewPacket tests bit 7 and the checksum against that length, and RestoreNewPacket then uses
 * HighBitLayouts to put back the high bits carried in spare bytes. On the sending side
 * BuildNewPacket writes the checksum into an 11-byte frame and BuildTextCommand pads texts into
 * it. RequestReplies and NoReplyForms tell which reply type the command queue waits for.
 */
#include "spo2/device/NewPacketProtocol.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// Fixed lengths by type; types not listed are unknown (0).
struct FixedLengthGroup {
    uint8_t length;
    std::array<uint8_t, 26> types;
    // How many leading entries of types are used; the rest of the array is zero and never read.
    int count;
};

// 0x9D, 0xE0 and 0xED also appear in VariableLengths, which NewPacketLength consults first, so
// their entries here are never read.
constexpr FixedLengthGroup FixedLengths[] = {
    {2, {0x80, 0x81, 0x82, 0x86, 0x88, 0x89, 0x9A, 0x9F, 0xBC, 0xF0}, 10},
    {3, {0x8E, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9B, 0x9C,
         0xA0, 0xA1, 0xA7, 0xBB, 0xC0, 0xF3, 0xF4, 0xF5, 0xF6, 0xFA, 0xFB, 0xFC, 0xFF}, 26},
    {4, {0x84, 0x8A, 0xBE, 0xCE, 0xD1, 0xD8}, 6},
    {5, {0x85, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}, 6},
    {6, {0x8B}, 1},
    {7, {0xE0}, 1},
    {8, {0x9D, 0xEF, 0xF2}, 3},
    {9, {0xE3}, 1},
    {10, {0x83, 0xB0, 0xBF, 0xCF, 0xD5, 0xE7, 0xF1, 0xF9}, 8},
    {11, {0xE1, 0xE2}, 2},
    {13, {0xEA}, 1},
    {14, {0xD0}, 1},
    {16, {0x8C}, 1},
    {17, {0xE4, 0xE6, 0xE8}, 3},
    {18, {0xD4, 0xD6, 0xE5}, 3},
    {20, {0xD2, 0xD3, 0xD7, 0xED}, 4},
    {21, {0xEC}, 1},
    {24, {0xE9}, 1},
};

constexpr std::array<uint8_t, 128> MakeFixedLengthTable()
{
    std::array<uint8_t, 128> table{};
    for (const FixedLengthGroup& group : FixedLengths) {
        for (int i = 0; i < group.count; ++i) {
            // Indexed by type minus 0x80, so only types with bit 7 set fit; unlisted types keep
            // the zero of the value-initialized table, which NewPacketLength reports as unknown.
            table[group.types[static_cast<size_t>(i)] - 0x80] = group.length;
        }
    }
    return table;
}

constexpr std::array<uint8_t, 128> FixedLengthTable = MakeFixedLengthTable();

// Types whose length depends on one of their bytes: either a value table with a default, or
// that byte plus a constant.
struct ValueLength {
    uint8_t value;
    uint8_t length;
};

struct VariableLength {
    uint8_t type;
    int byteIndex;
    int addend;  // > 0: length = byte + addend
    std::array<ValueLength, 7> cases;
    // Used entries of cases; 0 for the rules that add a constant instead.
    int caseCount;
    // The length for a value of the byte that no case lists.
    uint8_t otherwise;
};

// Example: a 0xEB packet with byte 1 = 1 is 8 bytes long, and with byte 1 = 5 it is 2 bytes (the
// default); a 0xCB packet with byte 2 = 10 is 14 bytes long (10 + 4).
constexpr VariableLength VariableLengths[] = {
    {0xEB, 1, 0, {{{0, 6}, {1, 8}, {2, 8}, {127, 3}}}, 4, 2},
    {0xED, 1, 0, {{{1, 24}, {127, 7}, {3, 30}, {4, 30}}}, 4, 2},
    {0xFE, 1, 0, {{{0, 4}, {1, 4}, {2, 4}, {4, 4}, {3, 10}, {6, 7}, {7, 5}}}, 7, 3},
    {0x8F, 1, 0, {{{0, 4}, {1, 4}, {2, 4}, {4, 4}, {3, 10}, {6, 7}, {7, 5}}}, 7, 3},
    {0x9D, 1, 0, {{{3, 9}, {4, 9}}}, 2, 8},
    {0xE0, 1, 0, {{{6, 15}}}, 1, 7},
    {0xF8, 1, 2, {}, 0, 0},
    {0xCB, 2, 4, {}, 0, 0},
    {0xCC, 2, 4, {}, 0, 0},
};

int VariableLengthOf(const VariableLength& rule, uint8_t value)
{
    // Addend rules ignore cases: 0xF8 with byte 1 = 3 gives 5.
    if (rule.addend > 0) {
        return value + rule.addend;
    }
    // The first case with an equal value wins; a value no case lists takes the default.
    for (int i = 0; i < rule.caseCount; ++i) {
        if (rule.cases[static_cast<size_t>(i)].value == value) {
            return rule.cases[static_cast<size_t>(i)].length;
        }
    }
    return rule.otherwise;
}

// High-bit layouts: bit (firstBit + k) of byte `source` is bit 7 of byte (firstTarget + k),
// k = 0 .. count - 1.
struct HighBitRun {
    uint8_t source;
    uint8_t firstBit;
    uint8_t firstTarget;
    uint8_t count;
};

struct HighBitLayout {
    uint8_t type;
    int subType;        // byte 1 must equal it; -1: any
    int byte2Minimum;   // byte 2 must lie in [minimum, maximum]
    int byte2Maximum;
    std::array<HighBitRun, 3> runs;
    int runCount;
};

// Entries are tried in order, and the first whose type, sub-type and byte-2 range match is used.
// Example: for 0xD2, bit 0 of byte 3 becomes bit 7 of byte 5 and bit 6 of byte 3 becomes bit 7 of
// byte 11; the bits of byte 4 go to bytes 12..18.
constexpr HighBitLayout HighBitLayouts[] = {
    {0xCB, 1, 0, 255, {{{3, 0, 5, 6}, {4, 0, 11, 6}}}, 2},
    {0xCB, 3, 0, 255, {{{3, 0, 4, 6}}}, 1},
    {0xD2, -1, 0, 255, {{{3, 0, 5, 7}, {4, 0, 12, 7}}}, 2},
    {0xD3, -1, 0, 255, {{{3, 0, 5, 7}, {4, 0, 12, 7}}}, 2},
    {0xD7, -1, 0, 255, {{{3, 0, 5, 7}, {4, 0, 12, 7}}}, 2},
    {0xD4, -1, 0, 255, {{{3, 0, 4, 7}, {4, 0, 11, 5}}}, 2},
    {0xD6, -1, 0, 255, {{{3, 0, 4, 7}, {4, 0, 11, 5}}}, 2},
    {0xE1, -1, 0, 255, {{{3, 6, 9, 1}}}, 1},
    {0xE2, -1, 0, 255, {{{5, 0, 6, 4}}}, 1},
    {0xE4, -1, 0, 255, {{{2, 0, 4, 7}, {3, 0, 11, 5}}}, 2},
    {0xE6, -1, 0, 255, {{{2, 0, 4, 7}, {3, 0, 11, 5}}}, 2},
    {0xE8, -1, 0, 255, {{{2, 0, 4, 7}, {3, 0, 11, 5}}}, 2},
    {0xE9, -1, 0, 255, {{{14, 5, 20, 1}, {14, 4, 21, 1}, {14, 3, 22, 1}}}, 3},
    {0xEA, -1, 0, 255, {{{5, 0, 6, 6}}}, 1},
    {0xED, 1, 1, 3, {{{7, 0, 9, 7}, {8, 0, 16, 7}}}, 2},
    {0xED, 3, 0, 255, {{{5, 0, 8, 7}, {6, 0, 15, 7}, {7, 0, 22, 7}}}, 3},
    {0xED, 4, 0, 255, {{{5, 0, 8, 7}, {6, 0, 15, 7}, {7, 0, 22, 7}}}, 3},
};

const HighBitLayout* FindHighBitLayout(const uint8_t* packet, int length)
{
    for (const HighBitLayout& layout : HighBitLayouts) {
        if (layout.type != packet[0]) {
            continue;
        }
        // A layout with a sub-type never matches a packet too short to have byte 1.
        if (layout.subType >= 0 && (length < 2 || packet[1] != layout.subType)) {
            continue;
        }
        // The byte-2 range is checked only when byte 2 exists. A 0xED packet with sub-type 1 and
        // byte 2 outside 1..3 matches no layout and is left as it is.
        if (length > 2 && (packet[2] < layout.byte2Minimum || packet[2] > layout.byte2Maximum)) {
            continue;
        }
        return &layout;
    }
    return nullptr;
}

struct RequestReply {
    uint8_t command;
    uint8_t reply;
};

// Searched linearly by NewReplyTypeFor; a command not listed here, such as 0x9A, gets -1.
constexpr RequestReply RequestReplies[] = {
    {0x80, 0xF0}, {0x81, 0xF1}, {0x82, 0xF2}, {0x83, 0xF3}, {0x8E, 0xFE}, {0x8F, 0xFF},
    {0x90, 0xE0}, {0x91, 0xE1}, {0x92, 0xE2}, {0x93, 0xE3}, {0x94, 0xE4}, {0x95, 0xE5},
    {0x96, 0xE6}, {0x9B, 0xEB}, {0x9C, 0xEC}, {0x9D, 0xED}, {0x9F, 0xEF}, {0xA0, 0xD0},
    {0xA1, 0xD1}, {0xA2, 0xD2}, {0xA3, 0xD3}, {0xA6, 0xD7}, {0xA7, 0xD8}, {0xB0, 0xC0},
    {0xBB, 0xCB}, {0xBC, 0xCC}, {0xBE, 0xCE}, {0xBF, 0xCF},
};

// Command forms that get no reply although their type has one.
struct NoReplyForm {
    std::array<uint8_t, 6> types;
    int typeCount;
    std::array<uint8_t, 2> subTypes;
    int subTypeCount;
};

// A form matches when byte 0 is one of its first typeCount types and byte 1 one of its first
// subTypeCount sub-types.
constexpr NoReplyForm NoReplyForms[] = {
    {{0x91, 0x92, 0x94, 0x96, 0x98, 0x99}, 6, {126, 127}, 2},  // record transfer acknowledged or ended
    {{0xA2, 0xA3, 0xA4, 0xA5, 0xA6}, 5, {127}, 1},             // stored series stopped
    {{0x9D}, 1, {2}, 1},                                        // next block of a stored transfer
};

std::wstring Hex2(int value)
{
    wchar_t text[8];
    // The mask keeps the value to two hex digits, so "0x", the digits and the terminator always
    // fit the 8-character buffer.
    std::swprintf(text, 8, L"0x%02X", value & 0xFF);
    return text;
}

bool IsPlainAscii(std::wstring_view text)
{
    // Bit 7 clear is what BuildNewPacket demands of every parameter byte, so a text passing here
    // yields no bytes it would refuse.
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0 && c < 0x80; });
}

// Copies head, then the padded text, into a zeroed 11-byte frame and builds it; head size plus
// width must leave the checksum byte inside the frame, which is not checked here.
NewTextCommand BuildTextCommand(std::vector<uint8_t> head, std::wstring_view text, size_t width, bool padLeft,
                                const wchar_t* what)
{
    NewTextCommand result;
    // Length is tested before the characters, so an over-long text reports its length even if it
    // also holds non-ASCII characters.
    if (text.size() > width) {
        result.error = std::wstring(what) + L" \"" + std::wstring(text) + L"\" is longer than " +
                       std::to_wstring(width) + L" characters; the device cannot store it.";
        return result;
    }
    if (!IsPlainAscii(text)) {
        result.error = std::wstring(what) + L" \"" + std::wstring(text) +
                       L"\" holds characters other than plain ASCII letters, digits and signs; the device cannot "
                       L"store them.";
        return result;
    }
    std::wstring padded(text);
    if (padLeft) {
        // Example: the ID "AB" with width 7 becomes five spaces followed by "AB".
        padded.insert(0, width - text.size(), L' ');
    } else {
        padded.append(width - text.size(), L' ');
    }
    uint8_t frame[NewCommandFrameSize] = {};
    std::copy(head.begin(), head.end(), frame);
    for (size_t i = 0; i < width; ++i) {
        frame[head.size() + i] = static_cast<uint8_t>(padded[i]);
    }
    // BuildNewPacket still checks the type's length and the bit 7 of each parameter; on failure
    // error is set and packet and sentText stay empty.
    const int length = BuildNewPacket(frame, &result.error);
    if (length > 0) {
        result.packet.assign(frame, frame + length);
        // The ID is reported with its leading spaces, the type without its trailing ones.
        result.sentText = padLeft ? padded : std::wstring(text);
    }
    return result;
}

} // namespace

int NewPacketLength(const uint8_t* bytes, int count)
{
    // A first byte without bit 7 is a data byte, not the start of a packet.
    if (!bytes || count <= 0 || !(bytes[0] & 0x80)) {
        return 0;
    }
    for (const VariableLength& rule : VariableLengths) {
        if (rule.type == bytes[0]) {
            // The length byte has not arrived, and returning byteIndex + 1 exceeds count, so
            // callers read the packet as incomplete. Example: a lone 0xCB byte gives 3.
            if (count <= rule.byteIndex) {
                return rule.byteIndex + 1;
            }
            return VariableLengthOf(rule, bytes[rule.byteIndex]);
        }
    }
    // Bit 7 is set, so the index lies in 0..127; an unlisted type gives 0.
    return FixedLengthTable[bytes[0] - 0x80];
}

// Checksum: (byte 0 + ... + byte count-1) mod 256, bit 7 cleared.
uint8_t NewPacketChecksum(const uint8_t* bytes, int count)
{
    // Example: the bytes 0x83 and 0x01 sum to 0x84, and clearing bit 7 gives the checksum 0x04.
    unsigned sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += bytes[i];
    }
    return static_cast<uint8_t>(sum & 0x7F);
}

int CheckNewPacket(const uint8_t* bytes, int count)
{
    if (!bytes || count <= 0) {
        return -1;
    }
    const int length = NewPacketLength(bytes, count);
    // An unknown type has length 0, so it is never reported incomplete and falls through to -2; a
    // packet that has not fully arrived returns 0 before any other fault is looked for.
    if (count < length) {
        return 0;
    }
    if (length == 0) {
        return -2;
    }
    // Covers the checksum byte too, which can never have bit 7 because NewPacketChecksum clears
    // it.
    for (int i = 1; i < length; ++i) {
        if (bytes[i] & 0x80) {
            return -2;
        }
    }
    if (bytes[length - 1] != NewPacketChecksum(bytes, length - 1)) {
        return -3;
    }
    return length;
}

int RestoreNewPacket(uint8_t* bytes, int count)
{
    // Only a complete, good packet is changed; for any other result the bytes stay as received.
    const int length = CheckNewPacket(bytes, count);
    if (length <= 0) {
        return length;
    }
    const HighBitLayout* layout = FindHighBitLayout(bytes, length);
    if (!layout) {
        return length;
    }
    for (int r = 0; r < layout->runCount; ++r) {
        const HighBitRun& run = layout->runs[static_cast<size_t>(r)];
        // Only data bytes, sources and targets alike: a 0xCB packet may be too short to hold
        // every byte of its layout.
        if (run.source >= length - 1) {
            continue;
        }
        const uint8_t high = bytes[run.source];
        for (int k = 0; k < run.count; ++k) {
            const int target = run.firstTarget + k;
            // Byte length - 1 is the checksum, which never receives a high bit; the run stops
            // there even if its targets go further.
            if (target >= length - 1) {
                break;
            }
            if (high & (1u << (run.firstBit + k))) {
                bytes[target] |= 0x80;
            }
        }
    }
    return length;
}

int BuildNewPacket(uint8_t* frame, std::wstring* error)
{
    // fail always returns 0, so each error path is a single return that also fills error when one
    // is given.
    auto fail = [error](std::wstring text) {
        if (error) {
            *error = std::move(text);
        }
        return 0;
    };
    if (!frame) {
        return fail(L"No command to build.");
    }
    // The whole frame size is passed as count, so a variable type takes its length from the length
    // byte already filled in.
    const int length = NewPacketLength(frame, NewCommandFrameSize);
    if (length == 0) {
        return fail(L"Packet type " + Hex2(frame[0]) + L" is not part of the protocol.");
    }
    // Example: a type such as 0xE9, 24 bytes long, cannot be built in the 11-byte frame.
    if (length > NewCommandFrameSize) {
        return fail(L"Packet type " + Hex2(frame[0]) + L" is " + std::to_wstring(length) +
                    L" bytes long and does not fit the command buffer.");
    }
    // Only parameters are checked: byte 0 is the type and byte length - 1 the checksum, which is
    // overwritten next.
    for (int i = 1; i < length - 1; ++i) {
        if (frame[i] & 0x80) {
            return fail(L"Byte " + std::to_wstring(i) + L" of command " + Hex2(frame[0]) + L" is " + Hex2(frame[i]) +
                        L"; the device accepts only values below 0x80 (plain ASCII text).");
        }
    }
    // In the shortest forms of some types the checksum is the byte that gives the length
    // (0xF8 with length byte 0); a checksum that changes the length cannot be framed.
    const uint8_t previous = frame[length - 1];
    frame[length - 1] = NewPacketChecksum(frame, length - 1);
    if (NewPacketLength(frame, NewCommandFrameSize) != length) {
        // Puts the old byte back, so a failed build leaves the frame as it was.
        frame[length - 1] = previous;
        return fail(L"Packet type " + Hex2(frame[0]) + L" cannot be framed with these bytes: its checksum would change "
                    L"its length.");
    }
    return length;
}

NewTextCommand BuildSetDeviceIdCommand(std::wstring_view id)
{
    // The head is type 0x8F and item 3; byte 1 = 3 makes the packet 10 bytes long, with the seven
    // ID characters at bytes 2..8 and the checksum at byte 9.
    return BuildTextCommand({NewCmdSetDeviceItem, 3}, id, 7, true, L"The device ID");
}

NewTextCommand BuildSetDeviceTypeCommand(std::wstring_view type)
{
    // 0xB0 is 10 bytes long: the type, eight text bytes and the checksum.
    return BuildTextCommand({NewCmdB0}, type, 8, false, L"The device type");
}

int NewReplyTypeFor(uint8_t command)
{
    for (const RequestReply& pair : RequestReplies) {
        if (pair.command == command) {
            return pair.reply;
        }
    }
    return -1;
}

bool NewCommandExpectsReply(const uint8_t* packet, int count)
{
    // Too short to hold a sub-type, so it is taken to expect a reply.
    if (!packet || count < 2) {
        return true;
    }
    for (const NoReplyForm& form : NoReplyForms) {
        // Example: 0x92 with byte 1 = 126 matches the first form and expects nothing, while 0x92
        // with byte 1 = 5 expects 0xE2.
        const bool typeMatches = std::find(form.types.begin(), form.types.begin() + form.typeCount, packet[0]) !=
                                 form.types.begin() + form.typeCount;
        const bool subMatches = std::find(form.subTypes.begin(), form.subTypes.begin() + form.subTypeCount, packet[1]) !=
                                form.subTypes.begin() + form.subTypeCount;
        if (typeMatches && subMatches) {
            return false;
        }
    }
    return true;
}

std::vector<uint8_t> NewExpectedReplies(const uint8_t* packet, int count)
{
    if (!packet || count <= 0) {
        return {};
    }
    const int reply = NewReplyTypeFor(packet[0]);
    // A listed command sent in one of its no-reply forms also yields an empty list.
    if (reply < 0 || !NewCommandExpectsReply(packet, count)) {
        return {};
    }
    // Never more than one type; the bare 0xF0 answer is not listed here.
    return {static_cast<uint8_t>(reply)};
}
