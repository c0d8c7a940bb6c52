// The live view's device settings: reading the device's type and storage model before the
// device information dialog, writing ID, type, company and storage model after it, the
// unique ID, and the device clock. Every frame goes through the command queue.
#include "spo2/live/DlgManager.h"

#include "common/text/CodePage.h"
#include "common/language/LngTable.h"
#include "platform/DialogCodes.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/Options.h"
#include "spo2/device/DeviceFlags.h"
#include "spo2/device/NewPacketProtocol.h"
#include "spo2/device/OldPacketProtocol.h"

#include <algorithm>
#include <cstdio>

namespace {

// Twelve bytes, sent as two frames of six.
inline constexpr size_t UniqueIdLimit = 12;
inline constexpr uint8_t OldSetDeviceIdFrame = 0x04;

// The ANSI bytes of a text, at most limit of them.
std::string AnsiBytes(const std::wstring& text, size_t limit)
{
    // The limit cuts the converted bytes, not the characters of the text.
    std::string bytes = CodePage::WideToAnsi(text);
    bytes.resize(std::min(bytes.size(), limit));
    return bytes;
}

std::wstring TrimLeadingSpaces(const std::wstring& text)
{
    // Empty or all-space text gives an empty result.
    const size_t first = text.find_first_not_of(L' ');
    return first == std::wstring::npos ? std::wstring() : text.substr(first);
}

std::wstring TrimTrailingSpaces(const std::wstring& text)
{
    const size_t last = text.find_last_not_of(L' ');
    return last == std::wstring::npos ? std::wstring() : text.substr(0, last + 1);
}

// A frame of the old protocol before its high bits are moved: type, 0x80, then bytes.
std::array<uint8_t, OldFrameLength> OldFrame(uint8_t type, std::initializer_list<uint8_t> head, const std::string& text,
                                             size_t from, size_t count)
{
    // The rest starts at zero, so text bytes past its end go out as 0; e.g. OldFrame(t, {h},
    // "ABCDEFGH", 6, 6) holds t, 0x80, h, 'G', 'H', then zeros to the frame's end.
    std::array<uint8_t, OldFrameLength> frame{type, 0x80};
    size_t at = 2;
    for (const uint8_t byte : head) {
        frame[at++] = byte;
    }
    for (size_t i = 0; i < count && at < frame.size(); ++i, ++at) {
        frame[at] = from + i < text.size() ? static_cast<uint8_t>(text[from + i]) : 0;
    }
    return frame;
}

} // namespace

void CDlgManager::RequestDeviceType()
{
    // Only a new-protocol device without the variant flag is asked for item 7 and its status; any
    // other device just gets the post.
    if (IsNewProtocol() && *GetDeviceVariantFlag() == 0) {
        SendNewCommand(NewCmdGetDeviceItem, 0, 0, 7);
        SendNewCommand(NewCmdGetDeviceStatus);
    }
    // The dialog shows what the device has just reported.
    PostWhenIdle(m_parentToken.get(), WM_SET_DEV_TYPE);
}

void CDlgManager::SetDeviceInfo()
{
    const bool newProtocol = IsNewProtocol();
    DeviceInfoDialogValues values;
    values.showTypeAndCompany = GetOptions().IsTrue(L"SetDevComyType");
    // The ID comes from the info of the protocol in use, while type and company come from the
    // old-protocol info unless the new-protocol branch below replaces the type.
    const SpO2DeviceInfo& active = newProtocol ? m_packInfoNew.GetDeviceInfo() : m_packInfo.GetDeviceInfo();
    values.deviceId = TrimLeadingSpaces(active.GetDeviceIdText());
    values.deviceType = m_packInfo.GetDeviceInfo().GetDeviceTypeText();
    values.deviceCompany = m_packInfo.GetDeviceInfo().GetDeviceCompanyText();
    if (newProtocol && *GetDeviceVariantFlag() == 0) {
        values.showStorageModel = 1;
        values.storageModel = m_live.storageModel;
        values.deviceType = TrimTrailingSpaces(m_packInfoNew.GetDeviceInfo().GetDeviceTypeText());
    }
    // Without a UI, or on any answer but OK, nothing is written to the device.
    if (!m_ui || m_ui->RunDeviceInfoDialog(values) != IDOK) {
        return;
    }
    std::string id = AnsiBytes(values.deviceId, DeviceIdLimit);
    // The ID goes right-aligned in DeviceIdLimit bytes; the truncation above keeps the pad count
    // non-negative.
    id.insert(0, DeviceIdLimit - id.size(), ' ');

    if (newProtocol) {
        // Byte 0 is the command, byte 1 the item number 3, and the ID fills bytes from 2 on.
        std::array<uint8_t, NewCommandFrameSize> setId{NewCmdSetDeviceItem, 3};
        std::copy(id.begin(), id.end(), setId.begin() + 2);
        // The pending ID and item 3 are recorded only when the frame was actually queued; the
        // pending text is padded the same way but in wide characters.
        if (QueueNewFrame(setId)) {
            std::wstring pending = values.deviceId;
            if (pending.size() < DeviceIdLimit) {
                pending.insert(0, DeviceIdLimit - pending.size(), L' ');
            }
            m_packInfoNew.SetPendingDeviceId(pending.c_str(), static_cast<int>(pending.size()));
            m_packInfoNew.PushPendingItem(3);
        }
        std::string type = AnsiBytes(values.deviceType, NewDeviceTypeLimit);
        // The type is padded with spaces on the right to NewDeviceTypeLimit bytes and follows the
        // command byte directly.
        type.append(NewDeviceTypeLimit - type.size(), ' ');
        std::array<uint8_t, NewCommandFrameSize> setType{NewCmdB0};
        std::copy(type.begin(), type.end(), setType.begin() + 1);
        if (QueueNewFrame(setType)) {
            m_packInfoNew.SetPendingDeviceType(values.deviceType.c_str(), static_cast<int>(values.deviceType.size()));
        }
        // -1 means the model was not offered; a change is sent as item 7 only when it differs and
        // the user answers Yes, which a missing UI never does (ShowMessage then gives IDOK).
        if (values.storageModel != -1 && values.storageModel != m_live.storageModel &&
            ShowMessage(GetLngText(STR_ChangeStorageModelNote), GetLngText(STR_Venmora), MB_YESNO | MB_ICONWARNING) ==
                IDYES) {
            SendNewCommand(NewCmdSetDeviceItem, values.storageModel, 0, 7);
            m_packInfoNew.PushPendingItem(7);
        }
        // A new-protocol device never gets the old frames below.
        return;
    }
    // The ID frame goes out every time, type and company only when the option shows them.
    const auto setId = OldFrame(OldSetDeviceIdFrame, {}, id, 0, DeviceIdLimit);
    QueueOldFrame(setId.data(), OldFrameLength);
    if (values.showTypeAndCompany) {
        const std::string company = AnsiBytes(values.deviceCompany, DeviceCompanyLimit);
        const auto setCompany = OldFrame(OldFrame7B, {}, company, 0, DeviceCompanyLimit);
        QueueOldFrame(setCompany.data(), OldFrameLength);
        const std::string type = AnsiBytes(values.deviceType, OldDeviceTypeLimit);
        // The first half carries the low byte of the save data type, the second the
        // OldNameSecondHalf marker; each holds six type bytes.
        const auto saveType = static_cast<uint8_t>(m_packInfo.GetDeviceInfo().GetSaveDataType() & 0xFF);
        const auto first = OldFrame(OldFrame7C, {saveType}, type, 0, 6);
        const auto second = OldFrame(OldFrame7C, {OldNameSecondHalf}, type, 6, 6);
        QueueOldFrame(first.data(), OldFrameLength);
        QueueOldFrame(second.data(), OldFrameLength);
    }
}

bool CDlgManager::SetDeviceId(const std::wstring& id)
{
    // The limit counts wide characters before conversion; longer IDs change nothing.
    if (id.size() > UniqueIdLimit) {
        return false;
    }
    // Stored before queuing, so it changes even when MayQueue later lets no frame through.
    m_live.uniqueId = id;
    const std::string bytes = AnsiBytes(id, UniqueIdLimit);
    // Bytes 0-5 go in part 1 and bytes 6-11 in part 2; a shorter ID is padded with zeros.
    QueueUniqueIdFrame(OldCommand::SetUniqueIdPart1, bytes, 0);
    QueueUniqueIdFrame(OldCommand::SetUniqueIdPart2, bytes, 6);
    return true;
}

void CDlgManager::QueueUniqueIdFrame(uint8_t command, const std::string& id, size_t first)
{
    if (!MayQueue()) {
        return;
    }
    auto frame = OldFrame(OldCommandFrame, {command}, id, first, 6);
    // Encoded in place; a non-positive result drops the frame, otherwise all OldFrameLength bytes
    // are queued.
    if (EncodeOldPacket(frame.data()) <= 0) {
        return;
    }
    // An old-protocol frame whatever the device speaks; behind the dongle it needs the send
    // prefix like every frame meant for the device, or the dongle takes it for itself.
    std::vector<uint8_t> packet;
    if (IsDongle()) {
        packet.assign(m_dongleSendPrefix.begin(), m_dongleSendPrefix.end());
    }
    packet.insert(packet.end(), frame.begin(), frame.end());
    QueuePacket(std::move(packet));
}

void CDlgManager::QueryDeviceClock()
{
    // Reset first so ShowDeviceClock says nothing unless a reply has set it; the post runs after
    // the ask is answered or given up.
    m_live.clockReplyState = 0;
    SendOldCommand(OldCommand::AskClock);
    PostWhenIdle(m_parentToken.get(), WM_DEVICE_CLOCK);
}

void CDlgManager::ShowDeviceClock()
{
    if (m_live.clockReplyState == 0) {
        return;
    }
    const DeviceClockTime& clock = m_packInfo.GetDeviceClock();
    static const wchar_t* const weekdays[] = {L"Sunday",   L"Monday", L"Tuesday", L"Wednesday",
                                              L"Thursday", L"Friday", L"Saturday"};
    // A day number of 7 or more shows no weekday name.
    const wchar_t* weekday = clock.dayOfWeek < 7 ? weekdays[clock.dayOfWeek] : L"";
    wchar_t text[128];
    // Weekday, a four-digit year, two-digit month and day, two spaces, then hh:mm:ss with zero
    // padding.
    std::swprintf(text, std::size(text), L"%ls %04u/%02u/%02u  %02u:%02u:%02u", weekday, unsigned{clock.year},
                  unsigned{clock.month}, unsigned{clock.day}, unsigned{clock.hour}, unsigned{clock.minute},
                  unsigned{clock.second});
    ShowMessage(text, GetLngText(STR_Venmora), MB_ICONINFORMATION);
}
