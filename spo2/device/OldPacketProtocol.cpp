/*
 * Frames the old 7-bit protocol, in which every byte after the type has bit 7 set and byte 1
 * records the real bit 7 of bytes 2 onward. EncodeOldPacket builds that form in place.
 * CheckOldPacket validates it against the fixed lengths in LengthTable, and RestoreOldPacket then
 * clears the bits that byte 1 does not mark. OldExpectedReplies maps a sent frame to the reply
 * types the command queue waits for through CommandReplyTable. The two stream checks judge frames
 * of the stream protocol, live and stored.
 */
#include "spo2/device/OldPacketProtocol.h"

#include <array>
#include <initializer_list>

namespace {

struct TypeLength {
    uint8_t type;
    uint8_t length;
};

// The fixed length of every known type (bit 7 clear); all other types are unknown.
constexpr TypeLength TypeLengths[] = {
    {OldLiveData, 9},        {OldDeviceName, 9},        {OldDeviceCompany, 9},
    {OldDeviceId, 9},        {OldUserName, 9},          {OldDeviceKind, 4},
    {OldSegmentDate, 8},     {OldSegmentLength, 8},     {OldStoredSample, 6},
    {OldUserSegmentCount, 4}, {OldCommandAck, 4},       {OldStopAck, 2},
    {OldPowerOff, 3},        {OldPIMode, 3},            {OldStoredSampleTriple, 8},
    {OldUserCount, 3},       {OldStoredDataFlag, 9},    {OldSegmentTime, 8},
    {OldUniqueIdPart1, 9},   {OldUniqueIdPart2, 9},     {OldReply15, 9},
    {OldClockPart1, 5},      {OldClockPart2, 7},        {OldFrame7B, 9},
    {OldFrame7C, 9},         {OldCommandFrame, 9},
};

constexpr std::array<uint8_t, 128> MakeLengthTable()
{
    std::array<uint8_t, 128> table{};
    for (const TypeLength& entry : TypeLengths) {
        // Types index the table directly, so every listed type must be below 0x80; unlisted ones
        // stay 0 and read as unknown.
        table[entry.type] = entry.length;
    }
    return table;
}

constexpr std::array<uint8_t, 128> LengthTable = MakeLengthTable();

struct CommandReplies {
    uint8_t code;
    std::initializer_list<uint8_t> replies;
};

// What answers each command. Commands that only the device's acknowledgement answers list
// the type no packet has, so that only an OldCommandAck naming them (matched on its byte 2)
// answers them, never the acknowledgement of another command; 0x81 and 0x88 are listed by
// the session although nothing sends them.
const CommandReplies CommandReplyTable[] = {
    {OldCommand::AskDeviceKind, {OldDeviceKind}},
    {OldCommand::StartRealTime, {OldLiveData}},
    {OldCommand::StopRealTime, {OldStopAck}},
    {OldCommand::AskSegmentCount, {OldUserSegmentCount}},
    {OldCommand::AskSegmentLength, {OldSegmentLength}},
    {OldCommand::AskSegmentStart, {OldSegmentDate, OldSegmentTime}},   // in either order
    {OldCommand::SendSegment, {AnyReplyType}},                         // the sample stream follows
    {OldCommand::StopStoredData, {OldStopAck}},
    {OldCommand::AskDeviceName, {OldDeviceName, OldDeviceName}},       // first, then second half
    {OldCommand::AskCompany, {OldDeviceCompany}},
    {OldCommand::AskDeviceId, {OldDeviceId}},
    {OldCommand::AskUserName, {OldUserName}},
    {OldCommand::AskStorageMode, {OldPIMode}},
    {OldCommand::AskUserCount, {OldUserCount}},
    {OldCommand::DeleteStoredData, {OldAckOnlyReply}},
    {OldCommand::KeepAlive, {}},
    {OldCommand::AskHasStoredData, {OldStoredDataFlag}},
    {OldCommand::SetTime, {OldAckOnlyReply}},
    {OldCommand::SetDate, {OldAckOnlyReply}},
    {OldCommand::AskUniqueId, {OldUniqueIdPart1, OldUniqueIdPart2}},
    {OldCommand::SetUniqueIdPart1, {OldAckOnlyReply}},
    {OldCommand::SetUniqueIdPart2, {OldAckOnlyReply}},
    {OldCommand::AskSegmentFormat, {OldReply15}},
    {OldCommand::RestoreDefaults, {OldAckOnlyReply}},
    {OldCommand::AskClock, {OldClockPart1, OldClockPart2}},
    {0x81, {OldAckOnlyReply}},
    {0x88, {OldAckOnlyReply}},
};

constexpr bool HasHighBit(uint8_t byte)
{
    return (byte & 0x80) != 0;
}

} // namespace

int OldPacketLength(uint8_t type)
{
    // A byte with bit 7 set is never a packet type here, so it is unknown.
    return HasHighBit(type) ? 0 : LengthTable[type];
}

int EncodeOldPacket(uint8_t* frame)
{
    if (!frame) {
        return 0;
    }
    const int length = OldPacketLength(frame[0]);
    if (length == 0) {
        return 0;
    }
    // Bit 7 of byte 1 is always set, and bit (i - 2) records the original bit 7 of byte i.
    // Example: a 9-byte frame whose byte 3 is 0x85 gets byte 1 = 0x82, and byte 3 stays 0x85.
    uint8_t highBits = 0x80;
    for (int i = 2; i < length; ++i) {
        if (HasHighBit(frame[i])) {
            highBits |= static_cast<uint8_t>(1u << (i - 2));
        }
        // Every data byte is sent with bit 7 set, whether or not it had it; only byte 1 lets the
        // receiver undo this.
        frame[i] |= 0x80;
    }
    // A 2-byte packet has no data byte, but byte 1 still carries bit 7.
    frame[1] = highBits;
    return length;
}

int CheckOldPacket(const uint8_t* bytes, size_t count)
{
    if (!bytes || count == 0) {
        return -1;
    }
    const int length = OldPacketLength(bytes[0]);
    // An unknown type has length 0, so it is never reported incomplete and falls through to -2.
    if (count < static_cast<size_t>(length)) {
        return 0;
    }
    if (length == 0) {
        return -2;
    }
    // Byte 1 and every data byte must carry bit 7; one without it makes the whole packet invalid.
    for (int i = 1; i < length; ++i) {
        if (!HasHighBit(bytes[i])) {
            return -2;
        }
    }
    return length;
}

int RestoreOldPacket(uint8_t* bytes, size_t count)
{
    const int result = CheckOldPacket(bytes, count);
    if (result <= 0) {
        return result;
    }
    // Byte 1 stays as received and only bytes 2 onward are restored. Continuing the example, byte
    // 1 = 0x82 keeps byte 3 at 0x85 and clears bit 7 of every other data byte.
    const uint8_t highBits = bytes[1];
    for (int i = 2; i < result; ++i) {
        if ((highBits & (1u << (i - 2))) == 0) {
            bytes[i] &= 0x7F;
        }
    }
    return result;
}

std::vector<uint8_t> OldCommandReplies(uint8_t commandCode)
{
    for (const CommandReplies& entry : CommandReplyTable) {
        if (entry.code == commandCode) {
            // An empty list (KeepAlive) and an unlisted code both give an empty result, so nothing
            // is awaited.
            return std::vector<uint8_t>(entry.replies);
        }
    }
    return {};
}

std::vector<uint8_t> OldExpectedReplies(const uint8_t* frame)
{
    if (!frame) {
        return {};
    }
    switch (frame[0]) {
    // A command frame names its command in byte 2; the device ID frame and the 0x7B frame are each
    // answered by one fixed type, and other frames by nothing.
    case OldCommandFrame:
        return OldCommandReplies(frame[2]);
    case OldDeviceId:
        return {OldDeviceId};
    case OldFrame7B:
        return {OldDeviceCompany};
    default:
        return {};
    }
}

int CheckStreamLiveFrame(const uint8_t* bytes, size_t count)
{
    if (!bytes || count == 0) {
        return 0;
    }
    // Only the first byte may have bit 7, so a wrong first byte fails at once, before the frame is
    // complete.
    if (!HasHighBit(bytes[0])) {
        return -1;
    }
    if (count < static_cast<size_t>(StreamLiveFrameLength)) {
        return 0;
    }
    // Any later byte with bit 7 set fails the whole frame, since waiting for more bytes cannot
    // make it valid.
    for (int i = 1; i < StreamLiveFrameLength; ++i) {
        if (HasHighBit(bytes[i])) {
            return -1;
        }
    }
    return 1;
}

int CheckStreamStoredFrame(const uint8_t* bytes, size_t count)
{
    // The count is tested before the pointer, so too few bytes give 0 even when there are none.
    if (count < static_cast<size_t>(StreamStoredFrameLength)) {
        return 0;
    }
    if (!bytes) {
        return -1;
    }
    const uint8_t kind = bytes[0];
    const bool knownStart = kind == StreamSampleLow || kind == StreamSampleLow + 1 || kind == StreamTimeMark ||
                            (kind >= 0x80 && kind <= 0x8F);
    // A frame passes when it starts with StreamSampleLow, the value after it, StreamTimeMark or a
    // byte in 0x80..0x8F, and its byte 1 has bit 7 set while byte 2 does not.
    if (knownStart && HasHighBit(bytes[1]) && !HasHighBit(bytes[2])) {
        return 1;
    }
    return -1;
}
