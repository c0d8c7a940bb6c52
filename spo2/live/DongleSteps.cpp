// The live view's own steps behind the BLE dongle: "AT", "AT+CO" with the target entry and
// "AT+NOTIFY_ON" with the notify handle, each awaited in the dongle's text replies, and then
// the same start of the device protocol as a device connected directly.
#include "spo2/live/DlgManager.h"

#include "spo2/links/Connection.h"
#include "spo2/live/LiveViewHost.h"
#include "spo2/device/DeviceFlags.h"
#include "spo2/device/NewPacketProtocol.h"

namespace {

inline constexpr size_t MaxAtCommand = 100;
// The shortest step-3 text worth examining: the echo and the reply of a link that came up.
inline constexpr size_t ConnectReplyLength = 15;   // "OK+CO00AOK+CONN"
inline constexpr size_t NotifyReplyLength = 10;    // "OK+DATA-OK"
// After the last step the text only ever needs to show "OK+LOST" once more.
inline constexpr size_t KeptAfterLinkUp = 6;

// Drops the text up to and including the first occurrence of the word; false when absent.
bool ConsumeThrough(std::string& text, const std::string& word)
{
    const size_t at = text.find(word);
    if (at == std::string::npos) {
        return false;
    }
    text.erase(0, at + word.size());
    return true;
}

} // namespace

void CDlgManager::SendAtCommand(int step)
{
    if (m_sessionState == SessionState::Demo) {
        return;
    }
    std::string text = "AT";
    if (step == 3) {
        text = "AT+CO" + m_dongleTarget;
    } else if (step == 6) {
        text = "AT+NOTIFY_ON" + m_dongleNotify;
    }
    if (!IsDongle()) {
        return;
    }
    m_atStep = step;
    text.resize(std::min(text.size(), MaxAtCommand));
    QueuePacket(std::vector<uint8_t>(text.begin(), text.end()));
    // The reply is awaited from the moment the text has left the queue.
    RunWhenIdle(&CDlgManager::ArmDataWaitStep);
}

bool CDlgManager::ParseAtReply(int step, const std::string&)
{
    // The receive path collects the dongle's text here; what a step recognises is consumed.
    std::string& text = m_dongleText;
    if (m_sessionState != SessionState::Demo && m_connection && step != 0 &&
        text.find("OK+LOST") != std::string::npos) {
        PostToSelf(WM_RECEIVER_DATA, 0, LinkStatus::OpenFailed);
        return false;
    }
    bool recognised = false;
    bool failed = false;
    switch (step) {
    case 0:
        if (text.size() >= 2 && ConsumeThrough(text, "OK")) {
            SendAtCommand(3);
            recognised = true;
        }
        break;
    case 3:
        if (text.size() >= ConnectReplyLength) {
            if (ConsumeThrough(text, "OK+CONNF")) {
                failed = true;
            } else if (ConsumeThrough(text, "OK+CONN")) {
                SendAtCommand(6);
                recognised = true;
            }
        }
        break;
    case 6:
        if (text.size() >= NotifyReplyLength) {
            if (ConsumeThrough(text, "OK+DATA-OK")) {
                recognised = true;
                m_atStep = -1;
                m_timers->Kill(LiveTimer::DataWait);
                StartDeviceProtocol();
            } else if (text.find("OK+DATA-ER") != std::string::npos || text.find("OK+SEND-ER") != std::string::npos) {
                failed = true;
            }
        }
        break;
    default:
        if (text.find("OK+LOST") != std::string::npos) {
            failed = true;
        } else if (step == -1 && text.size() > KeptAfterLinkUp) {
            // The link is up: stray bytes are not kept beyond what the next search needs.
            text.erase(0, text.size() - KeptAfterLinkUp);
        }
        break;
    }
    if (failed) {
        m_timers->Kill(LiveTimer::DataWait);
        PostToSelf(WM_RECEIVER_DATA, 0, LinkStatus::OpenFailed);
        text.clear();
        return false;
    }
    return recognised;
}

void CDlgManager::StartDeviceProtocol()
{
    SendNewCommand(NewCmd80);
    SendNewCommand(NewCmdGetDeviceInfo);
    SendNewCommand(NewCmd82);
    if (*GetDeviceVariantFlag() != 0) {
        // The queue spaces the commands out; nothing waits here.
        PostWhenIdle(m_parentToken.get(), WM_OPEN_STORED_DATA);
        return;
    }
    SendNewCommand(NewCmdGetDeviceStatus);
    SendNewCommand(NewCmdGetDeviceItem, 0, 0, 7);
    if (m_storedDataOnly) {
        if (m_parent) {
            m_parent->EnableWindow(false);
        }
        PostWhenIdle(m_parentToken.get(), WM_OPEN_STORED_DATA);
    } else {
        RequestDeviceIdentity();
        RunWhenIdle(&CDlgManager::StartRealTimeStep);
    }
}
