/*
 * Builds the command bytes the device probe sends and reads the replies that identify an oximeter,
 * for the newer framed protocol and for the older nine-byte frames. New-protocol commands are laid
 * into a zeroed frame and closed by BuildNewPacket. Old ones put a type byte and 0x80 before seven
 * data bytes and go through EncodeOldPacket. A handshake is an ordered list of steps: Plan loads
 * it into HandshakeProgress, and ApplyHandshakeReply moves through it as replies arrive, naming
 * the step to send next. Parsing fills SpO2DeviceInfo and the stored-data flag.
 */
#include "spo2/links/ProbeIdentity.h"

#include "common/text/CodePage.h"
#include "spo2/device/DeviceNaming.h"
#include "spo2/device/NewPacketProtocol.h"
#include "spo2/device/OldPacketProtocol.h"

#include <algorithm>
#include <string>

namespace {

// Device text bytes in the ANSI code page; plain ASCII needs no converter.
std::wstring AnsiText(const uint8_t* bytes, size_t count)
{
    // When every byte is below 0x80 the bytes are widened one to one; anything else goes through
    // the ANSI code page conversion.
    if (std::all_of(bytes, bytes + count, [](uint8_t b) { return b < 0x80; })) {
        return std::wstring(bytes, bytes + count);
    }
    return CodePage::AnsiToWide(std::string_view(reinterpret_cast<const char*>(bytes), count));
}

std::wstring UpToZero(const std::wstring& text)
{
    // With no zero, find gives npos and substr keeps the whole text.
    return text.substr(0, text.find(L'\0'));
}

// Frames a new-protocol command given its bytes before framing; empty when it cannot be built.
ProbeBytes FrameNew(std::initializer_list<uint8_t> bytes, const std::string& text = {})
{
    // Unused frame bytes stay 0. Text bytes stop at NewCommandFrameSize, so longer text is cut,
    // and the result holds only as many bytes as BuildNewPacket reports.
    uint8_t frame[NewCommandFrameSize] = {};
    size_t at = 0;
    for (const uint8_t b : bytes) {
        frame[at++] = b;
    }
    for (const char c : text) {
        if (at < NewCommandFrameSize) {
            frame[at++] = static_cast<uint8_t>(c);
        }
    }
    const int length = BuildNewPacket(frame);
    return ProbeBytes(frame, frame + length);
}

// Encodes a 9-byte old frame of the given type with its bytes from index 2.
ProbeBytes FrameOld(uint8_t type, const std::array<uint8_t, OldFrameLength - 2>& data)
{
    // Byte 0 is the type and byte 1 is 0x80; the data starts at byte 2, and only the length
    // EncodeOldPacket returns is kept.
    uint8_t frame[OldFrameLength] = {type, 0x80};
    std::copy(data.begin(), data.end(), frame + 2);
    const int length = EncodeOldPacket(frame);
    return ProbeBytes(frame, frame + length);
}

void Append(ProbeBytes& to, const ProbeBytes& bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// Characters [first, first + count) of the text as bytes, zero beyond its end.
template <size_t N>
void CopyText(std::array<uint8_t, N>& into, size_t at, const std::string& text, size_t first, size_t count)
{
    // Writing stops at the array's end, and positions past the end of the text get 0, so short
    // text is zero-filled rather than space-filled.
    for (size_t k = 0; k < count && at + k < N; ++k) {
        into[at + k] = first + k < text.size() ? static_cast<uint8_t>(text[first + k]) : 0;
    }
}

} // namespace

bool CanSendClock(int year)
{
    // The year is sent as year - 2000 in one byte, next to seven-bit fields, so only 2000-2127
    // (0-127) is accepted. Outside that range the SetClock command comes back empty.
    return year >= 2000 && year <= 2127;
}

ProbeBytes BuildHandshakeCommand(int step, const std::tm& now, int milliseconds)
{
    switch (step) {
    case HandshakeStep::Hello:
        return FrameNew({NewCmd80});
    case HandshakeStep::SetClock: {
        // tm_year counts from 1900 and tm_mon from 0. Milliseconds are split into two seven-bit
        // parts: 500 gives 116 and 3, since 3 * 128 + 116 = 500.
        const int year = now.tm_year + 1900;
        if (!CanSendClock(year)) {
            return {};
        }
        return FrameNew({NewCmdSetClock, static_cast<uint8_t>(year - 2000), static_cast<uint8_t>(now.tm_mon + 1),
                         static_cast<uint8_t>(now.tm_mday), static_cast<uint8_t>(now.tm_hour),
                         static_cast<uint8_t>(now.tm_min), static_cast<uint8_t>(now.tm_sec),
                         static_cast<uint8_t>(milliseconds & 0x7F), static_cast<uint8_t>((milliseconds >> 7) & 0x7F)});
    }
    case HandshakeStep::GetDeviceId:
        return FrameNew({NewCmdGetDeviceItem, 0x03});
    case HandshakeStep::GetStatus:
        return FrameNew({NewCmdGetDeviceStatus});
    case HandshakeStep::GetDeviceInfo:
        return FrameNew({NewCmdGetDeviceInfo});
    case HandshakeStep::GetStoredList:
        return FrameNew({NewCmdGetStoredList, 0x00});
    // Steps that have no command here, SetDeviceId and SetDeviceType among them, give empty bytes.
    default:
        return {};
    }
}

void HandshakeProgress::Plan(const std::vector<int>& steps)
{
    // Unused slots hold -1 and all counts restart at 0; steps beyond the array's size are dropped.
    order.fill(-1);
    counts.fill(0);
    planned = static_cast<int>(std::min(steps.size(), order.size()));
    std::copy_n(steps.begin(), planned, order.begin());
    position = 0;
}

int HandshakeProgress::Current() const
{
    // Bounded by HandshakeStep::Count rather than by planned, so positions past the planned steps
    // return the -1 fill.
    return position >= 0 && position < HandshakeStep::Count ? order[position] : -1;
}

bool HandshakeProgress::Complete(int n) const
{
    // True when each of the first n positions was answered exactly once, so a step answered twice
    // fails. An n above Count gives false; an n of 0 or less gives true.
    if (n > HandshakeStep::Count) {
        return false;
    }
    for (int k = 0; k < n; ++k) {
        if (counts[k] != 1) {
            return false;
        }
    }
    return true;
}

std::vector<int> PlanProbeHandshake(bool clockSendable, const AutoSetOptions& autoSet)
{
    // With a sendable clock and an id to set, the plan has six steps: Hello, SetClock, GetStatus,
    // GetDeviceId, GetDeviceInfo, SetDeviceId.
    std::vector<int> steps = {HandshakeStep::Hello};
    if (clockSendable) {
        steps.push_back(HandshakeStep::SetClock);
    }
    steps.insert(steps.end(), {HandshakeStep::GetStatus, HandshakeStep::GetDeviceId, HandshakeStep::GetDeviceInfo});
    if (autoSet.setId) {
        steps.push_back(HandshakeStep::SetDeviceId);
    }
    if (autoSet.setType) {
        steps.push_back(HandshakeStep::SetDeviceType);
    }
    return steps;
}

std::vector<int> PlanDongleHandshake(bool wristVariant, bool clockSendable, const AutoSetOptions& autoSet)
{
    // Only the wrist variant differs: Hello, SetClock when sendable, GetStoredList and
    // GetDeviceInfo, with no auto-set steps.
    if (!wristVariant) {
        return PlanProbeHandshake(clockSendable, autoSet);
    }
    std::vector<int> steps = {HandshakeStep::Hello};
    if (clockSendable) {
        steps.push_back(HandshakeStep::SetClock);
    }
    steps.insert(steps.end(), {HandshakeStep::GetStoredList, HandshakeStep::GetDeviceInfo});
    return steps;
}

HandshakeMove ApplyHandshakeReply(HandshakeProgress& progress, uint8_t replyType, int n, bool storedListCounts)
{
    constexpr int AnyStep = -1;
    int answers = 0;
    switch (replyType) {
    case NewBareReply:
        answers = AnyStep;
        break;
    case NewClockSetResult:
        answers = HandshakeStep::SetClock;
        break;
    case NewDeviceItem:
        answers = HandshakeStep::GetDeviceId;
        break;
    case NewDeviceStatus:
        answers = HandshakeStep::GetStatus;
        break;
    case NewDeviceInfo:
        answers = HandshakeStep::GetDeviceInfo;
        break;
    case NewDeviceItemSetResult:
        answers = HandshakeStep::SetDeviceId;
        break;
    case NewReplyC0:
        answers = HandshakeStep::SetDeviceType;
        break;
    case NewStoredList:
        // When stored lists do not count, the reply is handled like an unknown type.
        if (!storedListCounts) {
            return {};
        }
        answers = HandshakeStep::GetStoredList;
        break;
    default:
        // An unknown type returns a default HandshakeMove and changes nothing.
        return {};
    }

    HandshakeMove move;
    move.known = true;
    const int at = progress.position;
    // A known reply that does not answer the current step leaves position and counts alone, so the
    // same step is named again. With Hello then GetStatus planned at position 0, a NewDeviceStatus
    // reply does not advance and names Hello. A bare reply counts Hello, moves to 1 and names
    // GetStatus.
    if (at >= 0 && at < HandshakeStep::Count && (answers == AnyStep || progress.order[at] == answers)) {
        ++progress.counts[at];
        ++progress.position;
        move.advanced = true;
    }
    // Once position reaches n, no further step is named.
    if (progress.position >= 0 && progress.position < n) {
        move.sendStep = progress.Current();
    }
    return move;
}

ProbeBytes BuildOldCommand(uint8_t command, std::initializer_list<uint8_t> data)
{
    // Byte 0 is the command, and at most five data bytes follow at 1-5; any extra data is ignored.
    std::array<uint8_t, OldFrameLength - 2> bytes{};
    bytes[0] = command;
    size_t at = 1;
    for (const uint8_t b : data) {
        if (at < 6) {
            bytes[at++] = b;
        }
    }
    return FrameOld(OldCommandFrame, bytes);
}

ProbeBytes BuildOpeningStopFrames()
{
    // The stored-data stop comes first, then the real-time stop, joined into one run of bytes.
    ProbeBytes bytes = BuildOldCommand(OldCommand::StopStoredData);
    Append(bytes, BuildOldCommand(OldCommand::StopRealTime));
    return bytes;
}

ProbeBytes BuildOpeningHello()
{
    return FrameNew({NewCmd82});
}

ProbeBytes BuildOldSetDate(const std::tm& now)
{
    const int year = now.tm_year + 1900;
    // The year goes as century and year within it, so 2024 gives 20 and 24. The month is 1-based,
    // and tm_wday (0 is Sunday) follows the day.
    return BuildOldCommand(OldCommand::SetDate,
                           {static_cast<uint8_t>(year / 100), static_cast<uint8_t>(year % 100),
                            static_cast<uint8_t>(now.tm_mon + 1), static_cast<uint8_t>(now.tm_mday),
                            static_cast<uint8_t>(now.tm_wday)});
}

ProbeBytes BuildOldSetTime(const std::tm& now)
{
    return BuildOldCommand(OldCommand::SetTime, {static_cast<uint8_t>(now.tm_hour), static_cast<uint8_t>(now.tm_min),
                                                 static_cast<uint8_t>(now.tm_sec)});
}

ProbeBytes BuildOldIdentityRequests()
{
    ProbeBytes bytes;
    for (const uint8_t command :
         {OldCommand::AskDeviceName, OldCommand::AskCompany, OldCommand::AskDeviceId, OldCommand::AskHasStoredData}) {
        Append(bytes, BuildOldCommand(command));
    }
    return bytes;
}

std::array<int, 4> OldIdentityExpectation(const AutoSetOptions& autoSet)
{
    // One expected frame count per request of BuildOldIdentityRequests, in the same order. The
    // name arrives in two halves, so 2, or 4 when a type is set. The company gets 1. The id gets
    // 1, or 2 when an id is set. The stored-data flag gets 1.
    return {autoSet.setType ? 4 : 2, 1, autoSet.setId ? 2 : 1, 1};
}

int OldTypeFramesAfterIdCount(const AutoSetOptions& autoSet)
{
    return autoSet.setId ? 2 : 1;
}

ProbeBytes BuildNewSetIdCommand(const AutoSetOptions& autoSet)
{
    // Cut or space-padded to exactly AutoSetIdLength characters.
    std::string id = autoSet.idText.substr(0, AutoSetIdLength);
    id.resize(AutoSetIdLength, ' ');
    return FrameNew({NewCmdSetDeviceItem, 0x03}, id);
}

ProbeBytes BuildNewSetTypeCommand(const AutoSetOptions& autoSet)
{
    // The type text is fixed at eight characters, cut or space-padded.
    std::string type = autoSet.typeText.substr(0, 8);
    type.resize(8, ' ');
    return FrameNew({NewCmdB0}, type);
}

ProbeBytes BuildOldSetIdFrame(const AutoSetOptions& autoSet)
{
    std::array<uint8_t, OldFrameLength - 2> bytes{};
    // Unlike the new-protocol command, a short id is zero-filled here.
    CopyText(bytes, 0, autoSet.idText, 0, AutoSetIdLength);
    return FrameOld(OldDeviceId, bytes);
}

std::array<ProbeBytes, 2> BuildOldSetTypeFrames(const AutoSetOptions& autoSet)
{
    // The type goes as two six-character halves. The second is marked by OldNameSecondHalf in its
    // first data byte, the same marker ParseProbePacket uses to tell the halves of a name apart.
    // Characters beyond 12, or beyond AutoSetTypeLimit, are not sent.
    const std::string type = autoSet.typeText.substr(0, AutoSetTypeLimit);
    std::array<uint8_t, OldFrameLength - 2> first{};
    std::array<uint8_t, OldFrameLength - 2> second{};
    first[0] = 0x00;
    CopyText(first, 1, type, 0, 6);
    second[0] = OldNameSecondHalf;
    CopyText(second, 1, type, 6, 6);
    return {FrameOld(OldFrame7C, first), FrameOld(OldFrame7C, second)};
}

int ParseProbePacket(uint8_t* bytes, int length, SpO2DeviceInfo& info, bool& hasStored, ProbeDecoders& decoders)
{
    // The old decoder tries first, and a negative length is passed to it as 0. A result of 0 is
    // returned as is, a positive type is handled here, and a negative result hands the bytes to
    // the new-protocol decoder.
    const int old = decoders.oldDecoder.Parse(bytes, static_cast<size_t>(std::max(length, 0)));
    if (old == 0) {
        return 0;
    }
    if (old > 0) {
        auto& name = decoders.nameBuffer;
        switch (old) {
        case OldDeviceName: {
            const std::wstring half = AnsiText(bytes + 3, 6);
            // bytes[2] is the first data byte. Anything other than the second-half marker starts a
            // new name, clearing the buffer and keeping six characters. A second half is used only
            // while a first half is held: it completes twelve characters, sets the device type and
            // clears the buffer. A second half with no first half is ignored.
            if (bytes[2] != OldNameSecondHalf) {
                name.fill(L'\0');
                std::copy_n(half.begin(), std::min<size_t>(half.size(), 6), name.begin());
            } else if (name[0] != L'\0') {
                std::copy_n(half.begin(), std::min<size_t>(half.size(), 6), name.begin() + 6);
                info.SetDeviceType(DeviceTypeFromName(std::wstring_view(name.data(), name.size())));
                name.fill(L'\0');
            }
            break;
        }
        case OldDeviceCompany:
            info.SetDeviceCompany(decoders.oldDecoder.GetDeviceInfo().GetDeviceCompanyText());
            break;
        case OldDeviceId:
            info.SetDeviceId(decoders.oldDecoder.GetDeviceInfo().GetDeviceIdText());
            break;
        case OldStoredDataFlag:
            hasStored = decoders.oldDecoder.GetHasStoredData();
            break;
        default:
            break;
        }
        return old;
    }
    const int type = decoders.newDecoder.ParsePacket(bytes, length);
    if (type == NewStoredList) {
        // A stored list whose record length is 0 means nothing is stored.
        hasStored = decoders.newDecoder.GetRecordLength() != 0;
    }
    return type;
}

int ParseNewIdentityReply(uint8_t* bytes, int length, SpO2DeviceInfo& info, bool& hasStored, uint32_t& capabilities,
                          ReadSpO2PackInfoNew& decoder, const AutoSetOptions& autoSet)
{
    const int type = decoder.ParsePacket(bytes, length);
    // Zero and negative results are returned unchanged, with nothing set.
    if (type <= 0) {
        return type;
    }
    switch (type) {
    case NewReplyC0:
        // When byte 1 is 1, the type that was requested, up to eight characters, becomes the
        // device's type.
        if (bytes[1] == 1) {
            info.SetDeviceType(AnsiText(reinterpret_cast<const uint8_t*>(autoSet.typeText.data()),
                                        std::min<size_t>(autoSet.typeText.size(), 8)));
        }
        break;
    case NewDeviceStatus: {
        hasStored = bytes[2] != 0;
        // Bytes 3-6 form the capabilities, low byte first: 0x41, 0, 0, 0 gives 0x41.
        capabilities = static_cast<uint32_t>(bytes[3]) | static_cast<uint32_t>(bytes[4]) << 8 |
                       static_cast<uint32_t>(bytes[5]) << 16 | static_cast<uint32_t>(bytes[6]) << 24;
        // Only devices that say they can store keep the flag.
        if ((bytes[3] & 0x40) == 0 && (bytes[3] & 0x01) == 0 && (bytes[5] & 0x03) != 0x03) {
            hasStored = false;
        }
        break;
    }
    case NewDeviceInfo:
        info.SetDeviceType(decoder.GetDeviceInfo().GetDeviceTypeText());
        break;
    case NewDeviceItem:
        if (bytes[1] == 3) {
            // Only item 3 is read as the id: seven bytes, cut at the first zero.
            info.SetDeviceId(UpToZero(AnsiText(bytes + 2, 7)));
        }
        break;
    case NewDeviceItemSetResult:
        if (bytes[1] == 0) {
            // When byte 1 is 0, the requested id text becomes the device's id.
            info.SetDeviceId(AnsiText(reinterpret_cast<const uint8_t*>(autoSet.idText.data()), autoSet.idText.size()));
        }
        break;
    default:
        break;
    }
    return type;
}

int StoredListRecordLength(const uint8_t* bytes)
{
    // Three seven-bit groups make a 17-bit value: byte 10 is lowest, byte 11 next, and the low
    // three bits of byte 12 on top. Bytes 10-12 of 5, 1, 0 give 128 + 5 = 133.
    return ((bytes[12] & 0x07) << 14) | ((bytes[11] & 0x7F) << 7) | (bytes[10] & 0x7F);
}

bool IsWristDeviceType(const std::wstring& deviceType)
{
    // Only all upper-case or all lower-case Z4W matches; mixed case such as "Z4w" does not.
    return deviceType.find(L"Z4W") != std::wstring::npos || deviceType.find(L"z4w") != std::wstring::npos;
}
