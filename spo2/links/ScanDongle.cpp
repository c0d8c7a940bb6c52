// The BLE dongle's part of a scan: its link, the AT commands that find and connect its devices,
// and the writes that carry a device's packets through it.
#include "spo2/links/ScanEngine.h"

#include "platform/PrivateMessages.h"

#include <algorithm>

void ScanEngine::OpenBleDongle(int port)
{
    // The dongle's port is free again only once the old link is gone.
    if (m_retiringDongle) {
        // OnStepTimer's DongleRelease step resets the old link and then calls this again with the
        // remembered port.
        m_pendingDonglePort = port;
        return;
    }
    // Each new link gets a new generation, and MakeTag puts it above the index bits, so
    // HandleMessage drops what an earlier dongle link still posts; generation 3 with DongleTag 254
    // gives the tag (3 << 10) | 254 = 3326.
    ++m_dongleLinkGeneration;
    auto receiver = std::make_shared<ScanReceiver>(m_token, WM_SCAN_DONGLE_DATA, MakeTag(m_dongleLinkGeneration, DongleTag));
    m_dongleBuffer.SetCapacity(DongleBufferCapacity);
    m_dongleLink = m_machine.OpenComLink(port, ProbeBaud, receiver, SendRingCapacity);
    // -1 means no device is current: SendDongleAtCommand arms no device timer, and the Reset reply
    // leads to Discover while no device names are known.
    m_nDongleCur = -1;
    if (!m_dongleLink) {
        // Without a link, the failure goes to the receiver's status handler and no AT command is
        // sent.
        receiver->onStatus(LinkStatus::OpenFailed, LinkStatusText);
        return;
    }
    // Reset opens the AT sequence; ApplyDongleReplyRule moves on from its reply.
    SendDongleAtCommand(DongleAt::Reset);
}

void ScanEngine::WriteDongle(const std::string& text)
{
    // Without a link or with empty text nothing is written; the bytes go out without a terminating
    // zero.
    if (m_dongleLink && !text.empty()) {
        m_dongleLink->Write(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()), false);
    }
}

void ScanEngine::WriteDongleDevice(size_t j, const ProbeBytes& bytes, int timerMs)
{
    // j indexes the parallel dongle device lists that ApplyScanReport fills.
    if (!m_dongleLink || j >= m_vDongleSendPrefix.size()) {
        return;
    }
    // One write of at most 100 bytes: the send prefix, then the framed packet.
    std::string text = m_vDongleSendPrefix[j];
    text.append(bytes.begin(), bytes.end());
    // A 20-byte prefix and a 90-byte packet make 110 bytes, cut to 100, so the packet's last 10
    // bytes are not sent.
    if (text.size() > 100) {
        text.resize(100);
    }
    WriteDongle(text);
    // Restarts device j's timeout; OnTimer reports the device not identified if it is still
    // probing when this fires.
    m_timers->Set(DongleDeviceTimerBase + static_cast<int>(j), timerMs);
}

void ScanEngine::SendDongleAtCommand(int step, const std::string& argument)
{
    if (!m_dongleLink) {
        return;
    }
    const std::string text = DongleAt::CommandText(step, argument);
    // A step with no command text changes neither the step nor the last command.
    if (text.empty()) {
        return;
    }
    // The step decides how ApplyDongleReplyRule reads the reply text that follows.
    m_nAtStep = step;
    m_strLastAt = text;
    WriteDongle(text);
    // Only a current device has a timer: with m_nAtTimeoutSec at 2, timer 768 + cur is set to 2000
    // ms.
    if (m_nDongleCur >= 0) {
        m_timers->Set(DongleDeviceTimerBase + m_nDongleCur, m_nAtTimeoutSec * 1000);
    }
}

void ScanEngine::NextDongleDevice()
{
    // With 3 devices and device 2 current, 3 < 3 fails, so the last device stays current and
    // nothing is sent.
    if (static_cast<size_t>(m_nDongleCur + 1) < m_vBleDangleDeviceName.size()) {
        ++m_nDongleCur;
        SendDongleAtCommand(DongleAt::Reset);
    }
}

void ScanEngine::DongleDeviceFailed()
{
    // Its reply is dropped; it is reported at once and its timer stopped, so that it cannot end
    // a later device's handshake.
    m_dongleBuffer.Clear();
    // The bound check keeps a -1 or stale index from reaching the state list.
    if (m_nDongleCur >= 0 && static_cast<size_t>(m_nDongleCur) < m_vDongleState.size()) {
        m_timers->Kill(DongleDeviceTimerBase + m_nDongleCur);
        OnProbeResult(static_cast<WPARAM>(DongleDeviceCodeBase + m_nDongleCur), ResultNotIdentified);
    }
    NextDongleDevice();
}

void ScanEngine::OnDongleData(WPARAM code, LPARAM value)
{
    if (code != static_cast<WPARAM>(DongleTag)) {
        return;
    }
    // The link is up: the dongle scan gets 5000 ms, after which OnTimer ends it as not identified
    // only if no device name was found.
    if (value == ScanReceiver::ScanStatusUp) {
        m_timers->Set(DongleTimer, DongleScanTimeoutMs);
        return;
    }
    // The link went down: the dongle scan ends as not identified, which marks the dongle done and
    // refreshes the list.
    if (value == ScanReceiver::ScanStatusDown) {
        OnProbeResult(DongleTag, ResultNotIdentified);
        return;
    }
    // Each message carries one received byte in its low 8 bits.
    m_dongleBuffer.Push(static_cast<uint8_t>(value & 0xFF));
    while (!m_dongleBuffer.Empty()) {
        const uint8_t* bytes = m_dongleBuffer.Data();
        const size_t size = m_dongleBuffer.Size();
        // textLength is the index of the first zero byte, or the whole size when there is none.
        const size_t textLength = static_cast<size_t>(std::find(bytes, bytes + size, 0) - bytes);
        // The buffer counts as reply text only while an AT step is pending, its first byte is 1 to
        // 0x7F and it holds no zero byte; anything else goes to the packet decoder.
        if (m_nAtStep != DongleAt::NoStep && bytes[0] >= 1 && bytes[0] <= 0x7F && textLength == size) {
            // At most one reply rule per received byte; an incomplete reply stays.
            ApplyDongleReplyRule(std::string_view(reinterpret_cast<const char*>(bytes), size));
            return;
        }
        // false means the packet decoder could go no further with the buffer; true repeats the
        // loop on what is left.
        if (!ApplyDonglePacket()) {
            return;
        }
    }
}

void ScanEngine::ApplyDongleReplyRule(std::string_view text)
{
    using DongleAt::Reply;
    // With m_nDongleCur at -1 the cast gives a huge value; hasCurrent guards every use of cur.
    const size_t cur = static_cast<size_t>(m_nDongleCur);
    const bool hasCurrent = m_nDongleCur >= 0 && cur < m_vBleDangleDeviceName.size();
    switch (m_nAtStep) {
    case DongleAt::Reset:
        if (DongleAt::IsResetReply(text)) {
            // Cleared so the reset reply is not read again with the next command's reply.
            m_dongleBuffer.Clear();
            // With device names known but none current, nothing is sent.
            if (m_vBleDangleDeviceName.empty()) {
                SendDongleAtCommand(DongleAt::Discover);
            } else if (hasCurrent) {
                SendDongleAtCommand(DongleAt::Connect, m_vDongleAddress[cur]);
            }
        }
        break;
    case DongleAt::Discover:
        // An incomplete report stays in the buffer until more bytes arrive.
        if (DongleAt::IsScanReportComplete(text)) {
            ApplyScanReport(text);
        }
        break;
    case DongleAt::Connect: {
        const Reply reply = DongleAt::ClassifyConnectReply(text);
        if (reply == Reply::Success) {
            // The answer stays in front of the next reply and goes with it.
            SendDongleAtCommand(DongleAt::FindServices);
        } else if (reply == Reply::Failure) {
            DongleDeviceFailed();
        }
        break;
    }
    case DongleAt::FindServices:
    case DongleAt::FindChars: {
        // A list counts once its last line is in; then it leaves the buffer.
        const DongleAt::ListReply reply = DongleAt::ClassifyListReply(text);
        if (reply.reply == Reply::Wait) {
            break;
        }
        // A finished list, whether success or failure, leaves the buffer so the next command's
        // reply starts clean.
        m_dongleBuffer.Clear();
        const bool listed = reply.reply == Reply::Success;
        if (m_nAtStep == DongleAt::FindServices) {
            if (listed && DongleAt::HasSerialService(reply.lines)) {
                SendDongleAtCommand(DongleAt::FindChars);
            } else {
                DongleDeviceFailed();
            }
            break;
        }
        DongleAt::Characteristics found;
        if (listed) {
            found = DongleAt::FindCharacteristics(reply.lines);
            // The prefix and the handle are stored separately, but the next step needs both.
            if (hasCurrent && found.hasWrite) {
                m_vDongleSendPrefix[cur] = found.sendPrefix;
            }
            if (hasCurrent && found.hasNotify) {
                m_vDongleNotify[cur] = found.notifyHandle;
            }
        }
        if (hasCurrent && found.hasWrite && found.hasNotify) {
            SendDongleAtCommand(DongleAt::NotifyOn, m_vDongleNotify[cur]);
        } else {
            DongleDeviceFailed();
        }
        break;
    }
    case DongleAt::NotifyOn: {
        const Reply reply = DongleAt::ClassifyNotifyReply(text);
        if (reply == Reply::Success) {
            m_dongleBuffer.Clear();
            // NoStep makes OnDongleData hand every further byte to the packet decoder.
            m_strLastAt.clear();
            m_nAtStep = DongleAt::NoStep;
            if (hasCurrent) {
                PrepareDongleHandshake(cur);
            }
        } else if (reply == Reply::Failure) {
            DongleDeviceFailed();
        }
        break;
    }
    default:
        break;
    }
}

void ScanEngine::ApplyScanReport(std::string_view text)
{
    std::vector<std::string> spo2List;
    std::vector<std::string> wristList;
    // Without filters from the settings, the built-in name lists are used.
    if (!LoadBleNameFilters(spo2List, wristList)) {
        spo2List = BuiltInSpO2NameList();
        wristList = BuiltInWristNameList();
    }
    const std::vector<DongleAt::ScanEntry> entries = DongleAt::ParseScanReport(text);
    m_dongleBuffer.Clear();

    size_t matchingNames = 0;
    bool anyUsable = false;
    std::vector<std::string> reported;
    for (const DongleAt::ScanEntry& entry : entries) {
        if (!entry.address.empty()) {
            reported.push_back(entry.address);
        }
        // A name counts when it matches either list; it is usable only with an address.
        if (NameMatchesAny(entry.name, spo2List) || NameMatchesAny(entry.name, wristList)) {
            ++matchingNames;
            anyUsable = anyUsable || !entry.address.empty();
        }
    }
    // No usable entry ends the dongle scan as not identified.
    if (!anyUsable) {
        m_bDongleDone = true;
        OnProbeResult(DongleTag, ResultNotIdentified);
        return;
    }
    // Devices are appended only when fewer are known than names matched; a known address is
    // skipped, and every parallel list grows together so index j means the same device in each.
    if (m_vBleDangleDeviceName.size() < matchingNames) {
        for (const DongleAt::ScanEntry& entry : entries) {
            const bool wrist = NameMatchesAny(entry.name, wristList);
            if (!(NameMatchesAny(entry.name, spo2List) || wrist) || entry.address.empty() ||
                std::find(m_vDongleAddress.begin(), m_vDongleAddress.end(), entry.address) != m_vDongleAddress.end()) {
                continue;
            }
            m_vDongleAddress.push_back(entry.address);
            m_vBleDangleDeviceName.push_back(entry.name);
            m_vDongleVariant.push_back(wrist ? 1 : 0);
            m_vDongleInfo.emplace_back();
            m_vDongleStored.push_back(0);
            m_vDongleCaps.push_back(0);
            m_vDongleState.emplace_back(0);
            m_vDongleHandshake.emplace_back();
            m_vDongleSendPrefix.emplace_back();
            m_vDongleNotify.emplace_back();
        }
    }
    // The first report moves -1 to 0, so the first listed device is handled first.
    ++m_nDongleCur;
    const size_t cur = static_cast<size_t>(m_nDongleCur);
    if (cur >= m_vBleDangleDeviceName.size()) {
        return;
    }
    // Only a device present in this report is connected; ResultRefreshOnly refreshes the list
    // without settling its state.
    if (std::find(reported.begin(), reported.end(), m_vDongleAddress[cur]) != reported.end()) {
        SendDongleAtCommand(DongleAt::Connect, m_vDongleAddress[cur]);
        OnProbeResult(static_cast<WPARAM>(DongleDeviceCodeBase) + cur, ResultRefreshOnly);
    } else {
        OnProbeResult(static_cast<WPARAM>(DongleDeviceCodeBase) + cur, ResultNotIdentified);
        // NextDongleDevice sends Reset, whose reply then connects the next device because names
        // are known.
        NextDongleDevice();
    }
}
