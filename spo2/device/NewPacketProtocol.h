// The new checksummed packet protocol: packet names, length rule, checksum, high-bit layouts,
// command building and the request-reply table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Every packet: byte 0 the type (bit 7 set), then data bytes with bit 7 clear, and last a
// checksum. Types 0x80..0xBF are commands from the PC, 0xC0..0xFF replies from the device.
enum NewPacketType : uint8_t {
    NewCmd80 = 0x80,
    NewCmdGetDeviceInfo = 0x81,
    NewCmd82 = 0x82,
    NewCmdSetClock = 0x83,
    NewCmdGetDeviceItem = 0x8E,
    NewCmdSetDeviceItem = 0x8F,
    NewCmdGetStoredSummary = 0x90,
    NewCmdRecords1 = 0x91,
    NewCmdRecords2 = 0x92,
    NewCmdRecords3 = 0x93,
    NewCmdRecords4 = 0x94,
    NewCmdRecords5 = 0x95,
    NewCmdRecords6 = 0x96,
    NewCmdKeepAlive = 0x9A,
    NewCmdRealTime = 0x9B,
    NewCmd9C = 0x9C,
    NewCmdStoredTransfer = 0x9D,
    NewCmdGetDeviceStatus = 0x9F,
    NewCmdGetStoredList = 0xA0,
    NewCmdA1 = 0xA1,
    NewCmdStoredPulse = 0xA2,
    NewCmdStoredSpO2 = 0xA3,
    NewCmdStoredPI = 0xA6,
    NewCmdA7 = 0xA7,
    NewCmdB0 = 0xB0,
    NewCmdBridgeConnect = 0xBE,

    NewReplyC0 = 0xC0,
    NewModuleInfo = 0xCB,
    NewTextList = 0xCC,
    NewBridgeConnected = 0xCE,
    NewReplyCF = 0xCF,
    NewStoredList = 0xD0,
    NewReplyD1 = 0xD1,
    NewStoredPulseBlock = 0xD2,
    NewStoredSpO2Block = 0xD3,
    NewStoredPIBlock = 0xD7,
    NewReplyD8 = 0xD8,
    NewStoredSummary = 0xE0,
    NewRecords1 = 0xE1,
    NewRecords2 = 0xE2,
    NewRecords3 = 0xE3,
    NewRecords4 = 0xE4,
    NewRecords5 = 0xE5,
    NewRecords6 = 0xE6,
    NewRealTimeData = 0xEB,
    NewReplyEC = 0xEC,
    NewStoredBlock = 0xED,
    NewDeviceStatus = 0xEF,
    NewBareReply = 0xF0,
    NewDeviceInfo = 0xF1,
    NewReplyF2 = 0xF2,
    NewClockSetResult = 0xF3,
    NewDeviceItem = 0xFE,
    NewDeviceItemSetResult = 0xFF,
};

// The work buffer a command is filled into before it is built.
inline constexpr int NewCommandFrameSize = 11;

// Total length of the packet starting at bytes[0]; 0 for no bytes, a type without bit 7 or an
// unknown type. Some types take their length from byte 1 (or byte 2); while that byte has not
// arrived the result is one more than the bytes given, so the packet reads as incomplete.
int NewPacketLength(const uint8_t* bytes, int count);

// Sum of the first count bytes, modulo 256, bit 7 cleared.
uint8_t NewPacketChecksum(const uint8_t* bytes, int count);

// -1 no bytes; 0 incomplete; -2 unknown type or a data byte with bit 7 set; -3 bad checksum;
// otherwise the packet's length.
int CheckNewPacket(const uint8_t* bytes, int count);

// CheckNewPacket, then for a good packet moves the bits held in the type's high-bit bytes
// back into bit 7 of their data bytes, in place. Returns the check's result.
int RestoreNewPacket(uint8_t* bytes, int count);

// Completes the command in the 11-byte frame (type and parameters filled in, the rest zero):
// clears nothing and alters nothing but the checksum byte, which it writes; returns the length
// to send. Returns 0 and leaves the frame unchanged for an unknown type, a packet longer than
// the frame, a checksum that would change the packet's own length (0xF8 with length byte 0),
// or a parameter byte with bit 7 set (the protocol cannot carry it, and sending an
// altered value would be taken for what was asked); error, when given, then says why.
int BuildNewPacket(uint8_t* frame, std::wstring* error = nullptr);

// A built command that carries a text, with the text as the device will hold it.
struct NewTextCommand {
    std::vector<uint8_t> packet;  // empty when the text cannot be sent
    std::wstring sentText;        // the text the device stores when it confirms
    std::wstring error;           // why the text cannot be sent
};

// 0x8F item 3: the device ID, at most 7 plain-ASCII characters, left-padded with spaces to 7.
// sentText is the padded ID (what a confirming 0xFF reply makes the device ID).
NewTextCommand BuildSetDeviceIdCommand(std::wstring_view id);
// 0xB0: the device type, at most 8 plain-ASCII characters, right-padded with spaces to 8.
// sentText is the type as given.
NewTextCommand BuildSetDeviceTypeCommand(std::wstring_view type);

// The reply type that answers a command, or -1 for a command without a reply (keep-alive,
// or a type the table does not list). A bare 0xF0 may answer any command that has a reply.
int NewReplyTypeFor(uint8_t command);

// False for the command forms that get no reply although their type has one: acknowledgements
// and ends of record transfers (0x91, 0x92, 0x94, 0x96, 0x98, 0x99 with byte 1 = 126 or 127),
// stops of stored series (0xA2..0xA6 with byte 1 = 127) and the next-block request of a
// stored transfer (0x9D with byte 1 = 2). True for a packet shorter than 2 bytes.
bool NewCommandExpectsReply(const uint8_t* packet, int count);

// The reply types the command queue waits for after sending this packet; empty when none.
std::vector<uint8_t> NewExpectedReplies(const uint8_t* packet, int count);
