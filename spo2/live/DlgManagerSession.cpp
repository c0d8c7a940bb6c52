// The live view's session lifecycle: opening a session on each kind of link, the demo,
// stopping and disconnecting, a removed port and the report of a session's end.
#include "spo2/live/DlgManager.h"

#include "common/language/LngTable.h"
#include "platform/DialogCodes.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/Options.h"
#include "spo2/links/Connection.h"
#include "spo2/links/Receiver.h"
#include "spo2/live/DemoReplay.h"
#include "spo2/live/LiveViewHost.h"
#include "spo2/device/DeviceFlags.h"
#include "spo2/device/NewPacketProtocol.h"
#include "spo2/device/OldPacketProtocol.h"

#include <QCoreApplication>

#include <chrono>
#include <cwchar>
#include <thread>

namespace {

// Line speed for every COM link opened here, both by Connect and by ConnectStreamDevice when it is
// given no other rate.
inline constexpr int SerialBaud = 115200;
// Send capacities handed to the link openers: Bluetooth and the TCP bridges get
// NetworkSendCapacity, HID and COM get 1024 each.
inline constexpr int SerialSendCapacity = 1024;
inline constexpr int HidSendCapacity = 1024;
inline constexpr int NetworkSendCapacity = 10240;
// Handed to CloseModalWindows when a session stops.
inline constexpr int ModalWindowLimit = 10;

// Posted messages that belong to the session that sent them; a new session never sees them.
constexpr unsigned SessionBoundMessages[] = {WM_RECEIVER_DATA, WM_PARSE_INPUT, WM_COMMAND_FAILED};

// Turns each byte into two lowercase hex digits and a space, so {0x0A, 0xFF} gives "0a ff ". An
// empty vector gives empty text.
std::wstring HexBytes(const std::vector<uint8_t>& bytes)
{
    std::wstring text;
    for (const uint8_t byte : bytes) {
        wchar_t hex[8];
        // The 8-wide buffer holds the three characters and the terminator.
        std::swprintf(hex, std::size(hex), L"%02x ", byte);
        text += hex;
    }
    return text;
}

} // namespace

// SendAtCommand appends the target after "AT+CO" and the notify text after "AT+NOTIFY_ON". The
// send prefix is only stored here.
void CDlgManager::SetDongleTexts(std::string target, std::string notify, std::string sendPrefix)
{
    m_dongleTarget = std::move(target);
    m_dongleNotify = std::move(notify);
    m_dongleSendPrefix = std::move(sendPrefix);
}

// Each wrapper stores the value that Connect reads for its code and then calls Connect. The stored
// value stays after the session ends.
int CDlgManager::ConnectHid(const std::wstring& path)
{
    m_hidPath = path;
    return Connect(ConnectCode::Hid);
}

int CDlgManager::ConnectBluetooth(const BluetoothAddress& address)
{
    m_bluetoothAddress = address;
    return Connect(ConnectCode::Bluetooth);
}

// The code is passed through unchanged, so any code at or above FirstTcpBridge opens this socket
// with the given accept wait.
int CDlgManager::ConnectSocket(int tcpPort, int code, int acceptWaitMs)
{
    m_tcpPort = tcpPort;
    m_acceptWait = acceptWaitMs;
    return Connect(code);
}

// Any running session is stopped first, so the timers, the send queue and the parse state start
// empty. Every path returns 1, even when no link could be opened.
int CDlgManager::Connect(int code)
{
    if (IsSessionActive()) {
        StopSession();
    }
    // Demo has no link. The 15 ms replay timer feeds the table bytes, and FeedDemoIdentity injects
    // the identity as received bytes. m_connectCode is set only after the state is Demo.
    if (code == ConnectCode::Demo) {
        ResetDeviceStateFlags();
        m_drawingMode = false;
        BuildReplyTables(false);
        m_timers->Set(LiveTimer::DemoReplay, 15);
        m_timers->Set(LiveTimer::CommandQueue, 100);
        m_sessionState = SessionState::Demo;
        ApplyTrendColorsAndSizes();
        m_connectCode = ConnectCode::Demo;
        FeedDemoIdentity();
        return 1;
    }

    // The reply tables are built for the chosen protocol before the link opens, so the first
    // replies are parsed with the right table.
    const bool newProtocol = IsNewProtocol();
    BuildReplyTables(newProtocol);
    std::shared_ptr<MyConnection::Connection> connection;
    // Bluetooth and HID are matched as exact codes, TCP bridges as an open range and COM ports as
    // a closed range. Only the Bluetooth branch leaves m_drawingMode as it was.
    if (code == ConnectCode::Bluetooth) {
        connection = m_links->OpenBluetooth(m_bluetoothAddress, m_receiver, NetworkSendCapacity);
    } else if (code >= ConnectCode::FirstTcpBridge) {
        connection = m_links->OpenSocket(m_tcpPort, m_acceptWait, m_receiver, NetworkSendCapacity);
        m_drawingMode = false;
    } else if (code == ConnectCode::Hid) {
        connection = m_links->OpenHid(m_hidPath, m_receiver, HidSendCapacity);
        m_drawingMode = false;
    } else if (code >= ConnectCode::FirstComPort && code <= ConnectCode::LastComPort) {
        connection = m_links->OpenCom(code, SerialBaud, m_receiver, SerialSendCapacity);
        m_drawingMode = false;
    } else {
        // No link has this code: reported as a link that could not be opened.
        m_receiver->onStatus(LinkStatus::OpenFailed, LinkStatusText);
    }
    // With an unknown code the connection is null, but OpenLink still marks the session Live and
    // starts the queue timer.
    OpenLink(std::move(connection));
    m_connectCode = code;

    const bool dongle = IsDongle();
    if (!newProtocol) {
        // Six old-protocol commands are queued in this order: the two stops, then the four
        // questions.
        for (const uint8_t command : {OldCommand::StopStoredData, OldCommand::StopRealTime, OldCommand::AskDeviceKind,
                                      OldCommand::AskHasStoredData, OldCommand::AskStorageMode, OldCommand::AskUniqueId}) {
            SendOldCommand(command);
        }
    } else {
        if (code >= ConnectCode::FirstTcpBridge) {
            // The bridge number is the code's offset from FirstTcpBridge, cut to one byte. For
            // example, code FirstTcpBridge + 2 sends 2.
            SendNewCommand(NewCmdBridgeConnect, 1, (code - ConnectCode::FirstTcpBridge) & 0xFF);
        }
        // Behind a dongle only "AT" is queued here. The device commands follow from
        // StartDeviceProtocol once the dongle steps succeed.
        if (dongle) {
            SendAtCommand(0);
        } else {
            SendNewCommand(NewCmd80);
            SendNewCommand(NewCmdGetDeviceInfo);
            SendNewCommand(NewCmd82);
            SendNewCommand(NewCmdGetDeviceStatus);
            SendNewCommand(NewCmdGetDeviceItem, 0, 0, 7);
        }
    }
    if (!dongle) {
        // The parent stays disabled until StopSession enables it again. The stored-data request is
        // posted once the queue is idle.
        if (m_storedDataOnly) {
            if (m_parent) {
                m_parent->EnableWindow(false);
            }
            PostWhenIdle(m_parentToken.get(), WM_OPEN_STORED_DATA);
        } else if (*GetDeviceVariantFlag() == 0) {
            RequestDeviceIdentity();
            RunWhenIdle(&CDlgManager::StartRealTimeStep);
        }
    }
    ApplyTrendColorsAndSizes();
    // There is no keep-alive behind a dongle.
    StartLiveTimers(!dongle);
    return 1;
}

// Opens a COM link with the caller's rate and the old-protocol tables. The port number becomes the
// connect code, so a removed port can be matched by OnDeviceChange.
int CDlgManager::ConnectStreamDevice(int port, int baud)
{
    m_drawingMode = false;
    if (IsSessionActive()) {
        StopSession();
    }
    BuildReplyTables(false);
    OpenLink(m_links->OpenCom(port, baud, m_receiver, SerialSendCapacity));
    m_connectCode = port;
    // The device is taken to have stored data without being asked.
    m_hasStoredData = true;
    DrawRecordIndicator();
    // The parent is told with detail 3 before the start byte is written.
    PostToParent(m_notifyMessage, 0, 3);
    // Starts the device's live stream; a single raw byte, not a queued packet.
    if (m_connection) {
        const uint8_t start = StreamStart;
        m_connection->Write(&start, 1, false);
    }
    if (m_storedDataOnly) {
        if (m_parent) {
            m_parent->EnableWindow(false);
        }
        StartStreamDownload();
    }
    ApplyTrendColorsAndSizes();
    StartLiveTimers(false);
    return 1;
}

// The queue is serviced every 10 ms on a live link, against 100 ms in the demo.
void CDlgManager::OpenLink(std::shared_ptr<MyConnection::Connection> connection)
{
    m_connection = std::move(connection);
    m_timers->Set(LiveTimer::CommandQueue, 10);
    m_sessionState = SessionState::Live;
}

// The rate measurement always runs. The keep-alive runs only when asked for.
void CDlgManager::StartLiveTimers(bool keepAlive)
{
    if (keepAlive) {
        m_timers->Set(LiveTimer::KeepAlive, 5000);
    }
    m_timers->Set(LiveTimer::RateMeasurement, 1000);
}

// Each byte is wrapped as the receiver would post it: the byte goes in bits 8 to 15 and the low
// bit is 1. For example, 0x5A becomes 0x5A01.
void CDlgManager::FeedDemoIdentity()
{
    for (const uint8_t byte : DemoIdentityFromSettings()) {
        OnReceiverData((static_cast<WPARAM>(byte) << 8) | 1, 0);
    }
}

void CDlgManager::StopSession()
{
    if (m_storedDataOnly && m_parent) {
        m_parent->EnableWindow(true);
    }
    // What is queued from here on are the stop commands; Disconnect sends only those.
    m_stopCommandsFrom = m_sendQueue.size();
    // Both stops queue their commands after the mark, so Disconnect writes those straight out.
    StopDownload();
    StopRealTime();
    if (IsNewProtocol() && IsDongle()) {
        SendAtCommand(0);   // "AT" ends the dongle's radio link
    }
    Disconnect();
    if (m_ui) {
        m_ui->CloseModalWindows(ModalWindowLimit);
    }
}

// When Disconnect is called without a stop mark, everything still queued is dropped unsent. Idle
// steps are cleared first, so none of them runs after the link closes.
void CDlgManager::Disconnect()
{
    StopDrawTimer();
    m_idleSteps.clear();
    if (m_connection && m_stopCommandsFrom && *m_stopCommandsFrom < m_sendQueue.size()) {
        for (size_t i = *m_stopCommandsFrom; i < m_sendQueue.size(); ++i) {
            // The stop commands are written one by one, 1 ms apart.
            WriteToConnection(m_sendQueue[i]);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Lets the link's worker send them before the link closes.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    m_sendQueue.clear();
    m_stopCommandsFrom.reset();
    m_sendTick.reset();
    m_pendingChecker.reset();
    // The resend budget is restored for the next session.
    m_triesLeft = m_resendCount;

    // These six timers are killed. The drawing timer was stopped above. The alarm blink, sound
    // burst and pause timers are not in the list.
    for (const int id : {LiveTimer::CommandQueue, LiveTimer::DataWait, LiveTimer::KeepAlive,
                         LiveTimer::RateMeasurement, LiveTimer::DownloadCheck, LiveTimer::DemoReplay}) {
        m_timers->Kill(id);
    }
    m_demoPosition = 0;
    // The connection's destructor stops and joins its workers: after this nothing of the
    // old link can post any more.
    m_connection.reset();
    // The IVT stack is shut down only after the connection is gone.
    if (m_ivtStackInUse) {
        m_links->ShutDownIvtStack();
    }
    m_connectCode = 0;
    SetAlarm(false, 0, AlarmKind::None);
    ClearPendingPulseBeep();

    m_live.lastSampleSecond = 0;
    m_live.waveCounter = 0;
    m_display.drawTimerStarted = false;
    // 60.0 is the rate used until OnRateTick has nine entries again.
    m_rate = 60.0;
    m_sampleCounts.clear();
    m_elapsedMs.clear();
    m_lastTick = 0;
    m_samplesSinceTick = 0;

    m_hasStoredData = false;
    m_identityKnown = false;
    m_sessionState = SessionState::Idle;
    m_streamStoredMode = false;
    ReleaseProgress();
    // -1 is the step ParseAtReply treats as no step pending.
    m_atStep = -1;
    ClearSessionData();
}

// Kills the replay timer and rewinds before the full Disconnect, which does both as well.
void CDlgManager::StopReplayAndDisconnect()
{
    m_timers->Kill(LiveTimer::DemoReplay);
    m_demoPosition = 0;
    Disconnect();
}

void CDlgManager::ClearSessionData()
{
    // What one session received and built must not reach the next one, which may speak
    // another protocol.
    m_parseBuffer.clear();
    // Reading the whole ring into a null target discards its contents.
    m_receiveRing->Read(nullptr, m_receiveRing->Size(), true);
    m_dongleText.clear();
    m_replyPairCount = 0;
    m_firstPairStatus = 254;
    m_oldCommandTable.clear();
    m_firstByteTable.clear();
    m_commandInFlight.clear();
    // Drops the receiver data, parse and failure messages still queued from the old link.
    for (const unsigned message : SessionBoundMessages) {
        QCoreApplication::removePostedEvents(this, static_cast<int>(message));
    }
    m_parseRequested = false;
    // Counts every clear, so work tagged with an older serial can be told apart.
    ++m_sessionSerial;
}

// Reacts only to a completed removal of a port device.
void CDlgManager::OnDeviceChange(unsigned event, int deviceType, const std::wstring& portName)
{
    if (event != DBT_DEVICEREMOVECOMPLETE || deviceType != DBT_DEVTYP_PORT) {
        return;
    }
    // A name without a COM number reads as 0, the HID code: it must not end an HID session.
    const int port = ParseComPortNumber(portName);
    if (port >= 1 && IsSessionActive() && m_connectCode == port) {
        // The loss is posted as a receiver status rather than handled here, so it takes the same
        // path as a loss the link itself reports.
        PostToSelf(WM_RECEIVER_DATA, 0, LinkStatus::Lost);
    }
}

// (0,1) closing down, (0,0) no device, and (1 or 2, 2) not responding, which also sets m_endMark
// to 2. Any other pair returns without a message or parent notice. The data-wait timeout posts
// (1,2).
LRESULT CDlgManager::OnSessionEnded(WPARAM kind, LPARAM detail)
{
    int textKey = 0;
    if (kind == 0 && detail == 1) {
        textKey = STR_CloseDown;
    } else if (kind == 0 && detail == 0) {
        textKey = STR_NoDevice;
    } else if ((kind == 1 || kind == 2) && detail == 2) {
        textKey = STR_NoResponding;
        m_endMark = 2;
    } else {
        return 0;
    }
    ShowMessage(GetLngText(textKey), GetLngText(STR_Venmora), MB_ICONERROR);
    // Only kind 2 with the ShowErrPack option shows the unanswered packet. RestoreOldPacket works
    // on a copy, so both the before and the after bytes are shown.
    if (kind == 2 && detail == 2 && GetOptions().IsTrue(L"ShowErrPack")) {
        std::vector<uint8_t> restored = m_unansweredPacket;
        RestoreOldPacket(restored.data(), restored.size());
        const std::wstring text = L"没有回复的数据包：\n\n" + std::wstring(L"高位字节移至原位前：") +
                                  HexBytes(m_unansweredPacket) + L"\n" + L"高位字节移至原位后：" + HexBytes(restored);
        ShowMessage(text, GetLngText(STR_Venmora), MB_ICONINFORMATION);
    }
    // The parent gets (0,0) after each message that was shown.
    PostToParent(m_notifyMessage, 0, 0);
    return 0;
}
