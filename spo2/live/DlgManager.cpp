// The live view's session core: construction, the private-message map, posting and the
// small value helpers the view's parts share.
#include "spo2/live/DlgManager.h"

#include "platform/DialogCodes.h"
#include "spo2/app/Options.h"
#include "spo2/links/Connection.h"
#include "spo2/links/Receiver.h"
#include "spo2/live/LiveViewHost.h"
#include "spo2/device/DeviceFlags.h"


#include <algorithm>
#include <climits>
#include <cwchar>

namespace {

// Tries per packet, read from the options at construction.
inline constexpr wchar_t ResendOption[] = L"ReSendNum";
inline constexpr int DefaultResendCount = 10;

} // namespace

bool IsSpO2InRange(int value)
{
    return value >= 0 && value <= 100;
}

bool IsPulseInRange(int value)
{
    return value >= 0 && value <= 254;
}

int ParseComPortNumber(const std::wstring& portName)
{
    // The first "COM" anywhere counts: "\\.\COM12" gives 12, while "COMx" or a name without "COM"
    // gives 0.
    const size_t com = portName.find(L"COM");
    if (com == std::wstring::npos) {
        return 0;
    }
    long long number = 0;
    for (size_t i = com + 3; i < portName.size() && portName[i] >= L'0' && portName[i] <= L'9'; ++i) {
        // Capped at INT_MAX on every digit, so a long run of digits cannot overflow the product.
        number = std::min<long long>(number * 10 + (portName[i] - L'0'), INT_MAX);
    }
    return static_cast<int>(number);
}

int ResendCountFromOption(const std::wstring* value)
{
    if (!value || value->empty()) {
        return DefaultResendCount;
    }
    // The leading decimal number, as the C library reads it; none reads as 0.
    const long long number = std::wcstoll(value->c_str(), nullptr, 10);
    // wcstoll itself saturates on overflow; negative numbers pass through unchanged.
    return static_cast<int>(std::clamp<long long>(number, INT_MIN, INT_MAX));
}

// A null links falls back to the program's own; the timer set routes every expiry to OnTimer, and
// the receiver posts WM_RECEIVER_DATA to this view's token, filling the shared ring.
CDlgManager::CDlgManager(LiveViewHost* parent, unsigned notifyMessage, LiveViewUi* ui, SessionLinks* links)
    : m_parent(parent),
      m_notifyMessage(notifyMessage),
      m_ui(ui),
      m_links(links ? links : &GetProgramSessionLinks()),
      m_token(WindowToken::For(this)),
      m_parentToken(WindowToken::For(parent ? parent->HostWindow() : nullptr)),
      m_timers(GetTimerService().CreateTimerSet([this](int id) { OnTimer(id); })),
      m_receiveRing(std::make_shared<LockedByteRing>(SessionReceiveRingCapacity)),
      m_receiver(std::make_shared<SpO2Receiver>(m_token, WM_RECEIVER_DATA, m_receiveRing))
{
    const OptionMap& options = GetOptions();
    const std::wstring resend = options.Value(ResendOption);
    // A missing option and an empty one both give the default of 10.
    m_resendCount = ResendCountFromOption(options.Has(ResendOption) ? &resend : nullptr);
    // The first packet starts with its full number of tries.
    m_triesLeft = m_resendCount;
    m_parseBuffer.reserve(SessionReceiveRingCapacity);
    // The host learns of the view only when one is given.
    if (m_parent) {
        m_parent->SetLiveView(this);
    }
}

CDlgManager::~CDlgManager()
{
    // Nothing reaches the view any more: no post from a worker, no timer, no connection.
    m_token->Invalidate();
    // Timers and connection go after the token is invalidated, then the global device flags are
    // reset.
    m_timers.reset();
    m_connection.reset();
    ResetDeviceStateFlags();
}

const std::array<CDlgManager::MessageEntry, 14>& CDlgManager::MessageMap()
{
    // Built on the first call, since one message number comes from a function rather than a
    // constant.
    static const std::array<MessageEntry, 14> map = {{
        {WM_RECEIVER_DATA, &CDlgManager::OnReceiverData},
        {WM_PARSE_INPUT, &CDlgManager::OnParseInput},
        {WM_TREND_REFRESH, &CDlgManager::OnTrendRefresh},
        {WM_DRAW_TICK, &CDlgManager::OnDrawTickMessage},
        {WM_STORE_RECORDS, &CDlgManager::OnStoreRecords},
        {WM_DOWNLOAD_DONE, &CDlgManager::OnDownloadDone},
        {WM_FLUSH_RECORDING, &CDlgManager::OnFlushRecording},
        {WM_DOWNLOAD_PROGRESS, &CDlgManager::OnDownloadProgress},
        {WM_SESSION_ENDED, &CDlgManager::OnSessionEnded},
        {WM_ASK_USER_INFO, &CDlgManager::OnAskUserInfo},
        {WM_CMD_DONE, &CDlgManager::OnCmdDoneMessage},
        {WM_TRANSFER_PROGRESS, &CDlgManager::OnTransferProgress},
        {WM_COMMAND_FAILED, &CDlgManager::OnCommandFailed},
        {RecordingFileTroubleMessage(), &CDlgManager::OnRecordingFileTrouble},
    }};
    return map;
}

bool CDlgManager::event(QEvent* event)
{
    if (const WindowMessage* message = WindowMessage::From(event)) {
        // Every window message is consumed here, even one the map does not handle.
        SendToSelf(message->Message(), message->WParam(), message->LParam());
        return true;
    }
    return QObject::event(event);
}

LRESULT CDlgManager::SendToSelf(unsigned message, WPARAM wParam, LPARAM lParam)
{
    for (const MessageEntry& entry : MessageMap()) {
        if (entry.message == message) {
            // Linear search; the first matching entry wins, and an unknown message returns 0.
            return (this->*entry.handler)(wParam, lParam);
        }
    }
    return 0;
}

bool CDlgManager::PostToSelf(unsigned message, WPARAM wParam, LPARAM lParam)
{
    return m_token->Post(message, wParam, lParam);
}

bool CDlgManager::PostToParent(unsigned message, WPARAM wParam, LPARAM lParam)
{
    return PostWindowMessage(m_parentToken, message, wParam, lParam);
}

int CDlgManager::ShowMessage(const std::wstring& text, const std::wstring& caption, unsigned type)
{
    // Without a UI every box answers IDOK, so Yes/No questions never get IDYES.
    return m_ui ? m_ui->MessageBox(text, caption, type) : IDOK;
}

LRESULT CDlgManager::OnCmdDoneMessage(WPARAM wParam, LPARAM lParam)
{
    // Passed on unchanged: the main window hands it back to OnCommandDone.
    PostToParent(WM_CMD_DONE, wParam, lParam);
    return 0;
}

LRESULT CDlgManager::OnDrawTickMessage(WPARAM, LPARAM)
{
    DrawTick();
    return 0;
}

bool CDlgManager::IsNewProtocol() const
{
    return *GetNewProtocolFlag() != 0;
}

bool CDlgManager::IsDongle() const
{
    return *GetBleDongleFlag() != 0;
}

void CDlgManager::RestartTimer(int id, int periodMs)
{
    // Setting an id again restarts it with the new period.
    m_timers->Set(id, periodMs);
}
