// The old 7-bit packet protocol and the five-byte stream protocol of older oximeters: packet
// types, lengths, command codes and the pure framing functions used in both directions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Old protocol: byte 0 is the type (bit 7 clear), byte 1 carries bit 7 of every data byte,
// every byte after the type has bit 7 set on the wire. No checksum.
enum OldPacketType : uint8_t {
    OldLiveData = 0x01,
    OldDeviceName = 0x02,
    OldDeviceCompany = 0x03,
    OldDeviceId = 0x04,
    OldUserName = 0x05,
    OldDeviceKind = 0x06,
    OldSegmentDate = 0x07,
    OldSegmentLength = 0x08,
    OldStoredSample = 0x09,
    OldUserSegmentCount = 0x0A,
    OldCommandAck = 0x0B,
    OldStopAck = 0x0C,
    OldPowerOff = 0x0D,
    OldPIMode = 0x0E,
    OldStoredSampleTriple = 0x0F,
    OldUserCount = 0x10,
    OldStoredDataFlag = 0x11,
    OldSegmentTime = 0x12,
    OldUniqueIdPart1 = 0x13,
    OldUniqueIdPart2 = 0x14,
    OldReply15 = 0x15,
    OldClockPart1 = 0x16,
    OldClockPart2 = 0x17,
    OldFrame7B = 0x7B,       // PC: maker text to store
    OldFrame7C = 0x7C,       // PC: one half of the device name to store
    OldCommandFrame = 0x7D,  // PC: command frame
};

// Every PC frame is 9 bytes; no old packet is longer, so byte 1 covers all data bytes.
inline constexpr int OldFrameLength = 9;

// Byte 2 of a name half (device 0x02 packet or PC 0x7C frame) that marks the second half.
inline constexpr uint8_t OldNameSecondHalf = 0xFF;

// Command codes carried in byte 2 of an OldCommandFrame.
namespace OldCommand {
inline constexpr uint8_t AskDeviceKind = 0xA0;
inline constexpr uint8_t StartRealTime = 0xA1;
inline constexpr uint8_t StopRealTime = 0xA2;
inline constexpr uint8_t AskSegmentCount = 0xA3;     // user
inline constexpr uint8_t AskSegmentLength = 0xA4;    // user, segment
inline constexpr uint8_t AskSegmentStart = 0xA5;     // user, segment
inline constexpr uint8_t SendSegment = 0xA6;         // user, segment
inline constexpr uint8_t StopStoredData = 0xA7;
inline constexpr uint8_t AskDeviceName = 0xA8;
inline constexpr uint8_t AskCompany = 0xA9;
inline constexpr uint8_t AskDeviceId = 0xAA;
inline constexpr uint8_t AskUserName = 0xAB;         // user
inline constexpr uint8_t AskStorageMode = 0xAC;
inline constexpr uint8_t AskUserCount = 0xAD;
inline constexpr uint8_t DeleteStoredData = 0xAE;    // user, segment
inline constexpr uint8_t KeepAlive = 0xAF;
inline constexpr uint8_t AskHasStoredData = 0xB0;
inline constexpr uint8_t SetTime = 0xB1;             // hour, minute, second
inline constexpr uint8_t SetDate = 0xB2;             // century, year in century, month, day, day of week
inline constexpr uint8_t AskUniqueId = 0xB3;
inline constexpr uint8_t SetUniqueIdPart1 = 0xB4;    // characters 1-6
inline constexpr uint8_t SetUniqueIdPart2 = 0xB5;    // characters 7-12
inline constexpr uint8_t AskSegmentFormat = 0xB6;    // user, segment
inline constexpr uint8_t RestoreDefaults = 0xB7;
inline constexpr uint8_t AskClock = 0xB8;
} // namespace OldCommand

// Reply type 0 in an expected list stands for "any packet".
inline constexpr uint8_t AnyReplyType = 0x00;
// A reply type no old packet has (bit 7 set): a command expecting only it is answered by
// nothing but the acknowledgement that names the command.
inline constexpr uint8_t OldAckOnlyReply = 0xBD;

// The packet length of a type: 2..9, or 0 when bit 7 is set or the type is unknown.
int OldPacketLength(uint8_t type);

// Sets byte 1 to 0x80 plus bit (i - 2) for every data byte i whose bit 7 is set, then sets
// bit 7 of every data byte. Returns the length; 0 (frame unchanged) for a null pointer or an
// unknown type.
int EncodeOldPacket(uint8_t* frame);

// -1: null or empty; 0: fewer bytes than the type's length (wait for more);
// -2: unknown type, or a byte after the type with bit 7 clear; otherwise the length.
int CheckOldPacket(const uint8_t* bytes, size_t count);

// CheckOldPacket, then (for a positive result) gives every data byte back its true bit 7
// from byte 1, in place. Byte 1 keeps its bits. Returns the check's result.
int RestoreOldPacket(uint8_t* bytes, size_t count);

// The PC's replies table: the reply types that answer a frame the PC sends (old command
// frames by their command code, 0x04 and 0x7B frames by their type). Empty when nothing
// answers it (the keep-alive, a 0x7C name half, whose echo is matched on its byte 2, and
// unknown codes). Commands answered only by an acknowledgement list OldAckOnlyReply.
std::vector<uint8_t> OldExpectedReplies(const uint8_t* frame);
// The same by command code alone.
std::vector<uint8_t> OldCommandReplies(uint8_t commandCode);

// Five-byte stream protocol: single raw bytes from the PC.
inline constexpr uint8_t StreamStart = 0xF6;       // start or resume the live stream
inline constexpr uint8_t StreamStoredData = 0xF5;  // send the stored data as 3-byte frames
inline constexpr int StreamLiveFrameLength = 5;
inline constexpr int StreamStoredFrameLength = 3;

// Byte 0 of a stored stream frame.
inline constexpr uint8_t StreamTimeMark = 0xF2;
inline constexpr uint8_t StreamSampleLow = 0xF0;   // 0xF0 and 0xF1: bit 0 is bit 7 of the pulse

// 0 for nothing yet or fewer than 5 bytes after a valid start; -1 when byte 0 has bit 7
// clear or a following byte has bit 7 set; 1 for a whole live frame.
int CheckStreamLiveFrame(const uint8_t* bytes, size_t count);

// 0 for fewer than 3 bytes; 1 for a time mark, a sample count or a sample frame; -1 otherwise.
int CheckStreamStoredFrame(const uint8_t* bytes, size_t count);
