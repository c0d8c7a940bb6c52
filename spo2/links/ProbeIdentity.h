// Identifying a device: the handshake steps of the new protocol, the old protocol's opening
// and identity frames, the automatic ID and type writes, the parsers of identity replies and
// the rules that say when a device counts as identified. Shared by the probe links and the
// BLE dongle; pure apart from the device-type file the old name lookup reads.
#pragma once

#include "spo2/links/ScanOptions.h"
#include "common/files/RecordFile.h"
#include "spo2/device/ReadSpO2PackInfo.h"
#include "spo2/device/ReadSpO2PackInfoNew.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <vector>

using ProbeBytes = std::vector<uint8_t>;

// ---- New protocol handshake ---------------------------------------------------------------

// The steps by number; a step's command is framed with BuildNewPacket.
namespace HandshakeStep {
inline constexpr int Hello = 0;          // 80          -> F0
inline constexpr int SetClock = 1;       // 83 + time   -> F3
inline constexpr int GetDeviceId = 2;    // 8E 03       -> FE item 3
inline constexpr int GetStatus = 3;      // 9F          -> EF
inline constexpr int GetDeviceInfo = 4;  // 81          -> F1
inline constexpr int GetStoredList = 5;  // A0 00       -> D0
inline constexpr int SetDeviceId = 6;    // 8F 03 + ID  -> FF
inline constexpr int SetDeviceType = 7;  // B0 + type   -> C0
inline constexpr int Count = 8;
} // namespace HandshakeStep

// The clock step carries the year as year - 2000 in 7 bits: only 2000..2127 can be sent.
bool CanSendClock(int year);

// The framed command of a step (0..5); `now` is the PC's local time with its milliseconds.
// Empty for steps 6 and 7 (see the auto-set builders) and any other number.
ProbeBytes BuildHandshakeCommand(int step, const std::tm& now, int milliseconds);

// A device's place in the handshake: the steps planned in sending order (-1 beyond them),
// the replies counted per position and the position reached.
struct HandshakeProgress {
    std::array<int, HandshakeStep::Count> order;
    std::array<int, HandshakeStep::Count> counts{};
    int position = -1;
    int planned = 0;

    HandshakeProgress() { order.fill(-1); }
    // Plans these steps (at most Count), counts zeroed, position 0.
    void Plan(const std::vector<int>& steps);
    // The step at the position; -1 past the plan.
    int Current() const;
    // Every position below n has exactly one reply.
    bool Complete(int n) const;
};

// The planned steps of a probed device: 80, 83 (when the clock can be sent), 9F, 8E 03, 81,
// then the ID and type writes when configured.
std::vector<int> PlanProbeHandshake(bool clockSendable, const AutoSetOptions& autoSet);
// The same behind the BLE dongle; a wrist-model device gets 80, 83, A0 00, 81 only.
std::vector<int> PlanDongleHandshake(bool wristVariant, bool clockSendable, const AutoSetOptions& autoSet);

// How a reply moves the handshake.
struct HandshakeMove {
    bool known = false;      // a reply of the handshake: it may send (the step at the position)
    bool advanced = false;   // it answered the step at the position, which counted it
    int sendStep = -1;       // the step to send next, -1 for none
};
// Applies one reply type given n, the number of steps the device must answer. F0 answers any
// step; F3, FE, EF, F1, FF and C0 answer steps 1, 2, 3, 4, 6 and 7, and D0 step 5 when
// storedListCounts (behind the dongle; elsewhere D0 is not a handshake reply). A known reply that
// does not answer the step at the position sends that step again.
HandshakeMove ApplyHandshakeReply(HandshakeProgress& progress, uint8_t replyType, int n, bool storedListCounts);

// ---- Old protocol ---------------------------------------------------------------------------

// A 9-byte command frame (7D) with up to five data bytes from byte 3, encoded for sending.
ProbeBytes BuildOldCommand(uint8_t command, std::initializer_list<uint8_t> data = {});
// The stop frames every probe link opens with: A7 (stop stored data) and A2 (stop real time).
ProbeBytes BuildOpeningStopFrames();
// The new protocol's hello that follows them: 82.
ProbeBytes BuildOpeningHello();
// B2 with century, year in century, month, day and day of week (0 = Sunday).
ProbeBytes BuildOldSetDate(const std::tm& now);
// B1 with hour, minute and second.
ProbeBytes BuildOldSetTime(const std::tm& now);
// A8, A9, AA and B0: name, maker, ID and the stored-data flag.
ProbeBytes BuildOldIdentityRequests();

// The counts an old device must reach: (name, company, ID, stored flag) packets.
std::array<int, 4> OldIdentityExpectation(const AutoSetOptions& autoSet);
// The ID count after which the type frames go out (the answer to the ID frame when one is
// written, else the first ID packet).
int OldTypeFramesAfterIdCount(const AutoSetOptions& autoSet);

// ---- Automatic ID and type ---------------------------------------------------------------

// New protocol: 8F 03 + the 7 ID characters (10 bytes); B0 + the type padded with blanks and
// cut to 8 characters (10 bytes).
ProbeBytes BuildNewSetIdCommand(const AutoSetOptions& autoSet);
ProbeBytes BuildNewSetTypeCommand(const AutoSetOptions& autoSet);
// Old protocol: the 04 frame with the 7 ID characters; the two 7C name halves of the type (cut
// to 12 characters, zero bytes beyond its end): [7C][.][00][1-6] and [7C][.][FF][7-12].
ProbeBytes BuildOldSetIdFrame(const AutoSetOptions& autoSet);
std::array<ProbeBytes, 2> BuildOldSetTypeFrames(const AutoSetOptions& autoSet);

// ---- Identity parsing ---------------------------------------------------------------------

// The decoding state of one probed device: its two decoders and the 32-character buffer where
// the two halves of an old device name meet.
struct ProbeDecoders {
    ReadSpO2PackInfo oldDecoder;
    ReadSpO2PackInfoNew newDecoder;
    std::array<wchar_t, 32> nameBuffer{};
};

// Decodes the packet at the front of the bytes (the old decoder first, the new one when the
// old rejects them) and applies what it tells of the device to info and hasStored. Returns
// the packet type, 0 while incomplete, a negative value when the front byte starts no packet.
// The bytes of a complete old packet are restored in place.
int ParseProbePacket(uint8_t* bytes, int length, SpO2DeviceInfo& info, bool& hasStored, ProbeDecoders& decoders);

// Applies a new-protocol identity reply (C0, EF, F1, FE, FF) with the new decoder. Returns the
// type, or 0 or a negative value as the decoder reports.
int ParseNewIdentityReply(uint8_t* bytes, int length, SpO2DeviceInfo& info, bool& hasStored, uint32_t& capabilities,
                          ReadSpO2PackInfoNew& decoder, const AutoSetOptions& autoSet);

// A D0 reply's record length: ((b12 & 7) << 14) | ((b11 & 0x7F) << 7) | (b10 & 0x7F).
int StoredListRecordLength(const uint8_t* bytes);

// True when an F1 device type names a wrist-model device ("Z4W" or "z4w" in it).
bool IsWristDeviceType(const std::wstring& deviceType);
