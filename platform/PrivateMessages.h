// The program's window message numbers: the two fixed notifications and the private ids
// handed out by one program-wide counter, WM_USER + 16 onwards.
#pragma once

#include "platform/WindowMessage.h"

inline constexpr unsigned WM_USER = WindowMessage::kUserBase;

// Fixed: the main window's notifications from its two views.
inline constexpr unsigned WM_LIVE_NOTIFY = WM_USER + 3;
inline constexpr unsigned WM_REVIEW_NOTIFY = WM_USER + 4;
// Fixed: what other processes ask of the running main window (connect a device, open a file).
inline constexpr unsigned WM_EXT_CONNECT = WM_USER + 6;
inline constexpr unsigned WM_EXT_OPEN_FILE = WM_USER + 7;
// Fixed: a menu command, as a host program sends it to the main window (wParam: the id).
inline constexpr unsigned WM_COMMAND = 0x0111;

// The counter's first value.
inline constexpr unsigned FirstPrivateMessageCounter = 16;

// Every private id the program's modules take at start-up, in the order they take them. The
// ids are fixed here, at compile time, rather than by initialisers spread over several files
// (whose order no compiler promises), so every module sees the same values from the start.
enum class PrivateMessage : unsigned {
    // An older connect dialog keeps two ids that nothing handles any more.
    OlderConnectDialog1,
    OlderConnectDialog2,
    // The live view's 21 messages.
    ReceiverData,
    ParseInput,
    TrendRefresh,
    DrawTick,
    DownloadDone,
    FlushRecording,
    DownloadProgress,
    SessionEnded,
    AskUserInfo,
    TransferProgress,
    StoredInfoDone,
    CmdDone,
    SetDevType,
    CloseView,
    AlarmPauseChanged,
    AlarmReset,
    OpenStoredData,
    ExitApp,
    DeviceClock,
    CommandFailed,
    StoreRecords,
    // The Connect Device dialog's.
    ScanProbeData,
    ScanProbeResult,
    ScanRefresh,
    ScanDongleData,

    Count
};

constexpr unsigned PrivateMessageId(PrivateMessage message)
{
    return WM_USER + FirstPrivateMessageCounter + static_cast<unsigned>(message);
}

inline constexpr unsigned WM_RECEIVER_DATA = PrivateMessageId(PrivateMessage::ReceiverData);
inline constexpr unsigned WM_PARSE_INPUT = PrivateMessageId(PrivateMessage::ParseInput);
inline constexpr unsigned WM_TREND_REFRESH = PrivateMessageId(PrivateMessage::TrendRefresh);
inline constexpr unsigned WM_DRAW_TICK = PrivateMessageId(PrivateMessage::DrawTick);
inline constexpr unsigned WM_DOWNLOAD_DONE = PrivateMessageId(PrivateMessage::DownloadDone);
inline constexpr unsigned WM_FLUSH_RECORDING = PrivateMessageId(PrivateMessage::FlushRecording);
inline constexpr unsigned WM_DOWNLOAD_PROGRESS = PrivateMessageId(PrivateMessage::DownloadProgress);
inline constexpr unsigned WM_SESSION_ENDED = PrivateMessageId(PrivateMessage::SessionEnded);
inline constexpr unsigned WM_ASK_USER_INFO = PrivateMessageId(PrivateMessage::AskUserInfo);
inline constexpr unsigned WM_TRANSFER_PROGRESS = PrivateMessageId(PrivateMessage::TransferProgress);
inline constexpr unsigned WM_STORED_INFO_DONE = PrivateMessageId(PrivateMessage::StoredInfoDone);
inline constexpr unsigned WM_CMD_DONE = PrivateMessageId(PrivateMessage::CmdDone);
inline constexpr unsigned WM_SET_DEV_TYPE = PrivateMessageId(PrivateMessage::SetDevType);
inline constexpr unsigned WM_CLOSE_VIEW = PrivateMessageId(PrivateMessage::CloseView);
inline constexpr unsigned WM_ALARM_PAUSE_CHANGED = PrivateMessageId(PrivateMessage::AlarmPauseChanged);
inline constexpr unsigned WM_ALARM_RESET = PrivateMessageId(PrivateMessage::AlarmReset);
inline constexpr unsigned WM_OPEN_STORED_DATA = PrivateMessageId(PrivateMessage::OpenStoredData);
inline constexpr unsigned WM_EXIT_APP = PrivateMessageId(PrivateMessage::ExitApp);
inline constexpr unsigned WM_DEVICE_CLOCK = PrivateMessageId(PrivateMessage::DeviceClock);
inline constexpr unsigned WM_COMMAND_FAILED = PrivateMessageId(PrivateMessage::CommandFailed);
inline constexpr unsigned WM_STORE_RECORDS = PrivateMessageId(PrivateMessage::StoreRecords);

inline constexpr unsigned WM_SCAN_PROBE_DATA = PrivateMessageId(PrivateMessage::ScanProbeData);
inline constexpr unsigned WM_SCAN_PROBE_RESULT = PrivateMessageId(PrivateMessage::ScanProbeResult);
inline constexpr unsigned WM_SCAN_REFRESH = PrivateMessageId(PrivateMessage::ScanRefresh);
inline constexpr unsigned WM_SCAN_DONGLE_DATA = PrivateMessageId(PrivateMessage::ScanDongleData);

// WM_USER plus the counter, then the counter moves on. The ids of the table above are taken
// already, so the first call returns the id after the last of them. Safe from any thread.
unsigned NextPrivateMessageId();
