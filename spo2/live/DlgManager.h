// The live view's session core: one device session at a time (connect, receive, command
// queue with resend, timers, demo replay, end of session), without widgets. The thin view of
// dialog 140 owns it and gives it its message boxes; the main window hosts both.
#pragma once

#include "common/store/JournalFiles.h"
#include "platform/Launcher.h"
#include "platform/PrivateMessages.h"
#include "platform/TimerService.h"
#include "platform/WindowMessage.h"
#include "spo2/live/DownloadState.h"
#include "spo2/live/LivePanelCanvas.h"
#include "spo2/live/LiveState.h"
#include "spo2/live/LiveViewUi.h"
#include "spo2/live/RecordingFileState.h"
#include "spo2/live/SessionLinks.h"
#include "spo2/live/StoredDataState.h"
#include "spo2/device/ByteRing.h"
#include "spo2/device/Checkers.h"
#include "spo2/device/ReadSpO2PackInfo.h"
#include "spo2/device/ReadSpO2PackInfoNew.h"
#include "spo2/device/RunAble.h"

#include <QObject>

#include <array>
#include <filesystem>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CADOException;
class LiveViewHost;
class Receiver;
class SaveFileSet;

namespace MyConnection {
class Connection;
}

using LRESULT = std::intptr_t;

// The window timers of the live view, by id.
namespace LiveTimer {
inline constexpr int DemoReplay = 1;          // 15 ms
inline constexpr int SpO2AlarmBlink = 2;      // 50 ms
inline constexpr int PulseAlarmBlink = 3;     // 50 ms
inline constexpr int KeepAlive = 4;           // 5000 ms
inline constexpr int AlarmSoundBurst = 5;     // as set
inline constexpr int CommandQueue = 6;        // 10 ms, 100 ms in the demo
inline constexpr int DataWait = 7;            // 10000 or 60000 ms
inline constexpr int RateMeasurement = 8;     // 1000 ms
inline constexpr int AlarmSoundPause = 9;     // the pause time
inline constexpr int DownloadCheck = 10;      // 2000 ms
// The 17 ms drawing timer runs beside the window timers under an id of its own.
inline constexpr int Drawing = 17;
} // namespace LiveTimer

// Connection codes handed to CDlgManager::Connect.
namespace ConnectCode {
inline constexpr int Demo = -1;
inline constexpr int Hid = 0;
inline constexpr int FirstComPort = 1;
inline constexpr int LastComPort = 255;
inline constexpr int Bluetooth = 256;
inline constexpr int FirstTcpBridge = 512;
inline constexpr int FirstBleDongle = 768;
} // namespace ConnectCode

// Session states.
namespace SessionState {
inline constexpr int Idle = 0;
inline constexpr int Live = 1;
inline constexpr int Download = 2;
inline constexpr int Demo = 3;
} // namespace SessionState

// Device-change events as the main window hands them on: a port (type 3) arrived or went.
inline constexpr unsigned DBT_DEVICEARRIVAL = 0x8000;
inline constexpr unsigned DBT_DEVICEREMOVECOMPLETE = 0x8004;
inline constexpr int DBT_DEVTYP_PORT = 3;

// What a received packet restarts when it arrives: the data wait (timer 7) and the end-of-
// download check (timer 10). One row per packet kind; the stored-data handling adds its own.
enum class SessionProtocol { Old, New, Stream };
struct DataWaitRule {
    SessionProtocol protocol;
    int type;                      // packet type, or -1 for every packet of the protocol
    std::vector<int> subTypes;     // byte 1 must be one of these; empty: any
    int dataWaitMs;                // timer 7 period, 0: not restarted
    int downloadCheckMs;           // timer 10 period, 0: not restarted
};
const std::vector<DataWaitRule>& DataWaitRules();

// Value tests of the view's trend graphs, numerics and alarms.
bool IsSpO2InRange(int value);   // 0..100
bool IsPulseInRange(int value);  // 0..254
// True when the value lies outside [min(a, b), max(a, b)].
bool IsOutsideRange(int value, int a, int b);
// The decimal number after "COM" in a port name; 0 when there is none.
int ParseComPortNumber(const std::wstring& portName);
// The option ReSendNum as the tries per packet: 10 when absent or empty, else its leading
// decimal number (0 when it has none).
int ResendCountFromOption(const std::wstring* value);

class CDlgManager : public QObject {
public:
    // Builds the session core of the live view whose notifications go to the host with
    // notifyMessage (WM_LIVE_NOTIFY). Message boxes and modal windows go through ui (none:
    // boxes answer IDOK); connections come from links (none: the real transports).
    CDlgManager(LiveViewHost* parent, unsigned notifyMessage, LiveViewUi* ui = nullptr, SessionLinks* links = nullptr);
    ~CDlgManager() override;
    CDlgManager(const CDlgManager&) = delete;
    CDlgManager& operator=(const CDlgManager&) = delete;

    // The token through which other threads and later messages reach this view.
    const std::shared_ptr<WindowToken>& Token() const { return m_token; }

    // ---- Session lifecycle ----
    // Opens a session: -1 demo, 0 HID (path set before), 1-255 COM port n at 115200 baud,
    // 256 Bluetooth address (set before), 512 and above TCP bridge (port set before). Stops an
    // active session first. Always 1: a link that cannot open reports later.
    int Connect(int code);
    int ConnectHid(const std::wstring& path);
    int ConnectBluetooth(const BluetoothAddress& address);
    int ConnectSocket(int tcpPort, int code, int acceptWaitMs);
    int ConnectStreamDevice(int port, int baud);
    // Stops downloads and real-time data, ends the dongle link, disconnects and closes the
    // modal windows opened over the main window. Callers of a dialog re-check the session
    // afterwards: the dialog may have been closed by this.
    void StopSession();
    // Sends the stop commands StopSession queued, drops every other queued packet and idle
    // step, and closes the link.
    void Disconnect();
    // The demo's stop: replay timer off, position 0, Disconnect.
    void StopReplayAndDisconnect();
    bool IsSessionActive() const { return m_connectCode != 0 || m_connection != nullptr; }
    // A removed port ends the session on it as a lost link.
    void OnDeviceChange(unsigned event, int deviceType, const std::wstring& portName);
    LRESULT OnSessionEnded(WPARAM kind, LPARAM detail);

    // Set by the main window before connecting.
    void SetStoredDataOnly(bool value) { m_storedDataOnly = value; }
    bool IsStoredDataOnly() const { return m_storedDataOnly; }
    void SetIvtStackInUse(bool value) { m_ivtStackInUse = value; }
    void SetDongleTexts(std::string target, std::string notify, std::string sendPrefix);

    int GetConnectCode() const { return m_connectCode; }
    int GetSessionState() const { return m_sessionState; }
    int GetEndMark() const { return m_endMark; }
    bool GetDrawingMode() const { return m_drawingMode; }
    bool HasStoredData() const { return m_hasStoredData; }
    const std::wstring& GetHidPath() const { return m_hidPath; }
    int GetTcpPort() const { return m_tcpPort; }
    int GetAcceptWait() const { return m_acceptWait; }
    const std::string& GetDongleTarget() const { return m_dongleTarget; }
    const std::string& GetDongleNotify() const { return m_dongleNotify; }
    const std::string& GetDongleSendPrefix() const { return m_dongleSendPrefix; }
    int GetAtStep() const { return m_atStep; }
    unsigned GetDemoPosition() const { return m_demoPosition; }
    const ReadSpO2PackInfo& GetPackInfo() const { return m_packInfo; }
    const ReadSpO2PackInfoNew& GetPackInfoNew() const { return m_packInfoNew; }
    const std::shared_ptr<LockedByteRing>& GetReceiveRing() const { return m_receiveRing; }
    const std::vector<uint8_t>& GetParseBuffer() const { return m_parseBuffer; }
    const std::string& GetDongleText() const { return m_dongleText; }
    bool IsStreamStoredMode() const { return m_streamStoredMode; }
    // While a stream device sends its stored data, frames are 3 bytes long.
    void SetStreamStoredMode(bool value) { m_streamStoredMode = value; }
    const TimerSet& Timers() const { return *m_timers; }

    // ---- Timers ----
    void OnTimer(int id);
    void StartDrawTimer();
    void StopDrawTimer();
    bool IsDrawTimerRunning() const { return m_drawTimer != 0; }
    // ms > 0 starts timer 5 with that period and marks it running; else kills it.
    void SetAlarmTimer(int ms);
    bool IsAlarmTimerRunning() const { return m_alarmTimerRunning; }
    double GetRate() const { return m_rate; }
    void SetRateMeasurement(bool enabled) { m_rateEnabled = enabled; }
    // The packet handlers count one per wave sample received.
    void CountWaveSample() { ++m_samplesSinceTick; }

    // ---- Receive path ----
    LRESULT OnReceiverData(WPARAM wParam, LPARAM lParam);
    LRESULT OnParseInput(WPARAM wParam, LPARAM lParam);

    // ---- Command queue ----
    void SendOldCommand(uint8_t code, int p1 = 0, int p2 = 0);
    void SendNewCommand(uint8_t type, int a1 = 0, int a2 = 0, int subType = 0, int a4 = 1, int a5 = 1);
    // Encodes a ready 9-byte old frame (types other than 0x7D) and queues it.
    void QueueOldFrame(const uint8_t* frame, int length);
    void OfferToReplyChecker(size_t offset);
    void ServiceCommandQueue();
    bool ExpectsReply(const std::vector<uint8_t>& packet) const;
    LRESULT OnCommandFailed(WPARAM type, LPARAM byte1);
    // Idle steps: run once every packet queued before them has been answered or given up.
    void PostWhenIdle(WindowToken* window, unsigned message);
    void RunWhenIdle(void (*step)(CDlgManager*));
    static void PostMessageStep(const std::pair<WindowToken*, int>& target);
    static void StartRealTimeStep(CDlgManager* view);
    static void ArmDataWaitStep(CDlgManager* view);
    static void DisarmDataWaitStep(CDlgManager* view);

    using ReplyTable = std::map<uint8_t, std::vector<uint8_t>>;
    const ReplyTable& GetOldCommandTable() const { return m_oldCommandTable; }
    const ReplyTable& GetFirstByteTable() const { return m_firstByteTable; }
    const std::deque<std::vector<uint8_t>>& GetSendQueue() const { return m_sendQueue; }
    bool IsPacketInFlight() const { return m_sendTick.has_value(); }
    bool IsReplyPending() const { return m_pendingChecker != nullptr; }
    int GetResendCount() const { return m_resendCount; }
    int GetTriesLeft() const { return m_triesLeft; }
    const std::vector<uint8_t>& GetUnansweredPacket() const { return m_unansweredPacket; }
    const std::vector<uint8_t>& GetCommandInFlight() const { return m_commandInFlight; }
    void ClearCommandInFlight() { m_commandInFlight.clear(); }
    size_t GetIdleStepCount() const { return m_idleSteps.size(); }

    // ---- Completion reports ----
    void ReportCommandResult(uint8_t command, uint8_t status);

    // ---- Live packets (LivePackets.cpp) ----
    virtual void HandleOldPacket(int type);
    virtual void HandleNewPacket(int type);
    virtual void HandleStreamPacket(int kind);
    virtual void StartRealTime();
    virtual void StopRealTime();
    virtual void RequestDeviceIdentity();
    const LiveSessionData& GetLiveData() const { return m_live; }
    LiveSessionData& LiveData() { return m_live; }
    // Rings of other sizes than the program's (tests run days of data through small ones).
    void SetLiveRingCapacities(int samples, size_t wave, size_t displayRecords);

    // ---- Device settings (DeviceSettings.cpp) ----
    void RequestDeviceType();
    void SetDeviceInfo();
    // False, nothing sent, for an ID of more than 12 characters.
    bool SetDeviceId(const std::wstring& id);
    void QueryDeviceClock();
    void ShowDeviceClock();
    void SetSaveFileName(const std::wstring& name) { m_live.saveFileName = name; }

    // ---- BLE dongle steps (DongleSteps.cpp) ----
    // Queues the text of a step: 0 "AT", 3 "AT+CO" + target entry, 6 "AT+NOTIFY_ON" + notify
    // handle.
    virtual void SendAtCommand(int step);
    // The dongle text (the receive path's, which this consumes) against the step's awaited
    // reply; true when recognised.
    virtual bool ParseAtReply(int step, const std::string& text);

    // ---- Drawing (LiveDisplay.cpp) ----
    // Sets the panel up on the canvas (kept; none: nothing is drawn) and draws it once.
    void OnInitDialog(LivePanelCanvas* canvas);
    virtual void DrawTick();
    virtual void DrawRecordIndicator();
    virtual void ApplyTrendColorsAndSizes();
    void StepSweepWave();
    void DrawNumerics();
    void DrawPulseIndicators();
    void DrawUserName();
    void RedrawPanel();
    void LoadTrendWindow(TimedSampleRing<SpO2Sample2>& ring, int span, int step);
    void LoadTrendWindowPI(TimedSampleRing<SpO2Sample4>& ring, int span, int step);
    void DrawTrends();
    void ApplyTrendAntiAlias();
    void SetTrendRanges(int spo2Top, int spo2Bottom, int prTop, int prBottom);
    void SetTrendParams(int span, int step);
    // "Freeze Wave": the main window sets the flag, then shows the newest samples. Unfreezing
    // takes the frozen wave's times off the panel.
    void SetWaveFrozen(bool frozen);
    bool IsWaveFrozen() const { return m_display.frozen; }
    void ShowWaveAt(bool jumpToNewest);
    void ScrollWaveBack();
    void ScrollWaveForward();
    bool IsWaveAtStart() const { return m_display.atStart; }
    void DrawFrozenWaveTimes(uint64_t end);
    void ClearFrozenWaveTimes();
    // The sample the numerics, bar, heart and alarms show now.
    CurrentSample GetCurrentSample() const;
    static std::wstring FormatPerfusionIndex(int pi);
    bool IsTParaMode() const;
    bool IsPulseSoundOn() const;
    const LiveDisplayState& GetDisplayState() const { return m_display; }
    LivePanelCanvas& Canvas() { return *m_canvas; }

    // ---- Alarms (Alarms.cpp) ----
    void CheckAlarms();
    void DrawAlarmMessages();
    void SetAlarm(bool on, int burstMs, int kind);
    void SilenceAlarm();
    void AlarmSettings();
    void UpdateLimitBlink();
    const AlarmState& GetAlarmState() const { return m_alarm; }
    void SetAlarmLimits(int spo2Lower, int spo2Upper, int prLower, int prUpper);

    // ---- Calls into the stored-data parts (DlgManagerSeams.cpp) ----
    virtual void StopDownload();
    virtual void StartStreamDownload();
    virtual void OnCommandDone(WPARAM command, LPARAM status);
    // Old packets of a download: 0x05, 0x07-0x0A, 0x0F, 0x10, 0x12, 0x15.
    virtual void HandleOldStoredPacket(int type);
    // Frames of a stream device's stored data: kinds 2 (sample), 3 (time mark), 4 (count).
    virtual void HandleStreamStoredFrame(int kind);
    // New-protocol stored data: 0xD0, 0xD2, 0xD3, 0xD7, 0xD8, 0xE0, 0xEC, 0xED.
    virtual void HandleNewStoredPacket(int type);
    // Record transfers: 0xE1-0xE6.
    virtual void HandleRecordTransferPacket(int type);
    // Delete results: 0xD1 and 0xED sub-type 127.
    virtual void HandleDeleteResultPacket(int type);

    // The stored-data run: catalogue, choice, download, record transfers, deletes, saving.
    const StoredDataState& GetStoredData() const { return m_stored; }
    StoredDataState& StoredData() { return m_stored; }
    virtual void ReceiveStoredDataMenu();
    virtual void ReceiveStoredData();
    virtual void StartSegmentDownload();
    virtual void ContinueSelectedRecords();
    virtual void CloseIfStoredDataOnly();
    // Whether the view closes once its stored data are done (stored-data-only or variant).
    bool ClosesAfterStoredData() const;
    // The folder whose segments are to be joined after the view has closed; empties it.
    MergeFolder TakeMergeAfterClose();
    // Variant devices: fetches the pending kinds one after another.
    virtual void RequestNextRecordKind();
    virtual void DeleteSelectedRecord();
    virtual void DeleteSelectedUser();
    virtual void DeleteAllStoredData();
    // Writes the live recording's new samples to its crash-safe file.
    virtual void WriteRecordingFile();
    // Ends the live or demonstration recording, asks for the user data and saves; false
    // tells the caller to stay.
    virtual bool StopAndSaveRecording();
    // Writes the recording (or the spot-check points); the path written, or empty.
    virtual std::wstring SaveRecording(bool downloaded);

    // ---- Recording files (DlgManagerSave.cpp) ----
    // The stem of a downloaded recording of user u and segment d (from 0) with count samples.
    std::wstring MakeUniqueSegmentName(const SpO2UserInfo& segmentUser, const std::string& deviceUserName, int u, int d,
                                       const SpO2DateTime& start, int count) const;
    // ".\Data\" + folder + stem + ".part" with a folder, else ".\Data\" + stem + ".SpO2".
    static std::wstring MakeSegmentFileName(const std::wstring& folder, const std::wstring& stem);
    // Starts the merge program of the Joint folder on the data folder (with SpO2.ini's
    // language file), through the program folder held since the start; the data folder is
    // handed to it as the folder held, "/proc/self/fd/<n>", so that a rename on its way moves
    // nothing it reads or writes. When told to wait, returns once it has ended, the event loop
    // running meanwhile. What the user is told when it did not start (empty when it did).
    static std::wstring StartMergeTool(const MergeFolder& dataFolder, bool wait, Launcher& launcher = GetLauncher());
    // The live recording's crash-safe file: ".\Data\" until the first flush.
    const std::wstring& GetRecordingPath() const { return m_recordingFile.path; }
    // The file name alone of that file ("_20240305101500.SpO2"), empty before the first flush.
    std::wstring GetRecordingFileName() const;

    // ---- Record transfers and the records store (DlgManagerRecords.cpp) ----
    // Starts fetching one kind of records (StoredDataKind).
    virtual void RequestRecordsOfKind(int kind);
    // Stores a fetched kind (0 spot checks, 1 step days) or record (2 step detail, 3 ECG)
    // and acknowledges it to the device once it is stored.
    virtual void StoreRecords(int kind, int index);
    // One step file, written whole; true when values were written. fileWritten (when given)
    // tells whether the file itself was written.
    bool WriteStepFile(int index, const std::filesystem::path& path, bool* fileWritten = nullptr);
    // One fetched ECG strip into Talvix's case store: the row, then ecg.dat in the case's
    // folder; false when either fails (a row without its file is taken back).
    bool StoreEcgRecord(int index);
    const RecordLists& GetRecords() const { return m_stored.records; }

    // ---- Deletes and command results (DlgManagerDelete.cpp) ----
    // Keeps the first (user, segment) pair of each user, in order.
    static void KeepFirstRecordPerUser(std::deque<std::pair<int, int>>& records);

protected:
    // Handlers of the view's private messages that later parts fill in.
    virtual LRESULT OnTrendRefresh(WPARAM, LPARAM);
    virtual LRESULT OnDrawTickMessage(WPARAM, LPARAM);
    virtual LRESULT OnStoreRecords(WPARAM kind, LPARAM index);
    virtual LRESULT OnDownloadDone(WPARAM, LPARAM);
    virtual LRESULT OnFlushRecording(WPARAM, LPARAM);
    virtual LRESULT OnDownloadProgress(WPARAM, LPARAM);
    virtual LRESULT OnAskUserInfo(WPARAM, LPARAM) { return 0; }
    virtual LRESULT OnTransferProgress(WPARAM, LPARAM) { return 0; }
    // Alarm and download timers and the alarm state, filled in with the alarms and downloads.
    virtual void OnSpO2AlarmBlink();
    virtual void OnPulseAlarmBlink();
    virtual void OnAlarmPauseEnd();
    virtual void OnDownloadCheck();
    virtual void StopSounds();
    virtual void SetAlarmOff();
    virtual void ClearPendingPulseBeep();
    virtual void ReleaseProgress();
    virtual void MarkStoredSeriesFinished();
    virtual bool RecordingsCarryPISeries() const;

    bool event(QEvent* event) override;

    // Posting and sending: post = queued for later, send = a direct call now.
    bool PostToSelf(unsigned message, WPARAM wParam, LPARAM lParam);
    LRESULT SendToSelf(unsigned message, WPARAM wParam, LPARAM lParam);
    bool PostToParent(unsigned message, WPARAM wParam, LPARAM lParam);
    int ShowMessage(const std::wstring& text, const std::wstring& caption, unsigned type);

private:
    // The steps of the stored-data download (DlgManagerDownload*.cpp).
    friend class DownloadSteps;
    // Old protocol: asks length and start of each of a user's segments.
    void RequestSegmentInfo(int user, int count);
    // A record transfer has all its records: its progress window goes, and an end message it
    // has already posted finds no download to end.
    void CloseDownloadProgress();

    struct MessageEntry {
        unsigned message;
        LRESULT (CDlgManager::*handler)(WPARAM, LPARAM);
    };
    // The 14 private messages the view handles itself, in map order.
    static const std::array<MessageEntry, 14>& MessageMap();
    LRESULT OnCmdDoneMessage(WPARAM wParam, LPARAM lParam);

    bool IsNewProtocol() const;
    bool IsDongle() const;
    void OpenLink(std::shared_ptr<MyConnection::Connection> connection);
    void FeedDemoIdentity();
    void StartLiveTimers(bool keepAlive);
    void BuildReplyTables(bool newProtocol);
    void ClearSessionData();
    void RestartTimer(int id, int periodMs);

    // Receive path.
    void RequestParse();
    void ApplyDataWaitRules(SessionProtocol protocol, int type, const uint8_t* packet, size_t available);
    size_t DecodeStream(uint64_t serial);
    size_t DecodeNew(uint64_t serial);
    size_t DecodeOld(uint64_t serial);

    // Command queue.
    void QueuePacket(std::vector<uint8_t> packet);
    // Builds a new-protocol command from its 11-byte work buffer and queues it (with the
    // dongle's send prefix); false, nothing queued, when it cannot be framed.
    bool QueueNewFrame(std::array<uint8_t, 11>& frame);
    bool MayQueue() const;
    size_t PrefixLengthFor(const std::vector<uint8_t>& packet) const;
    void InstallChecker(const std::vector<uint8_t>& packet);
    void WriteToConnection(const std::vector<uint8_t>& packet);

    // Timers.
    void OnDemoTick();
    void OnKeepAlive();
    void OnAlarmSoundBurstEnd();
    void OnDataWaitExpired();
    void OnRateTick();
    void OnDrawTimer();

    LiveViewHost* m_parent;
    unsigned m_notifyMessage;
    LiveViewUi* m_ui;
    SessionLinks* m_links;
    std::shared_ptr<WindowToken> m_token;
    std::shared_ptr<WindowToken> m_parentToken;
    std::unique_ptr<TimerSet> m_timers;

    int m_connectCode = 0;
    int m_sessionState = SessionState::Idle;
    std::shared_ptr<MyConnection::Connection> m_connection;
    std::shared_ptr<LockedByteRing> m_receiveRing;
    std::shared_ptr<Receiver> m_receiver;
    std::vector<uint8_t> m_parseBuffer;
    ReadSpO2PackInfo m_packInfo;
    ReadSpO2PackInfoNew m_packInfoNew;
    std::wstring m_hidPath;
    BluetoothAddress m_bluetoothAddress{};
    int m_tcpPort = 0;
    int m_acceptWait = 0;
    std::string m_dongleTarget;
    std::string m_dongleSendPrefix;
    std::string m_dongleNotify;
    int m_atStep = -1;
    bool m_storedDataOnly = false;
    bool m_ivtStackInUse = false;
    bool m_drawingMode = true;
    int m_endMark = 1;
    unsigned m_demoPosition = 0;
    bool m_hasStoredData = false;
    bool m_identityKnown = false;
    bool m_streamStoredMode = false;
    std::string m_dongleText;

    // Rate measurement.
    bool m_rateEnabled = true;
    uint64_t m_lastTick = 0;
    int m_samplesSinceTick = 0;
    std::deque<int> m_sampleCounts;
    std::deque<int> m_elapsedMs;
    double m_rate = 60.0;

    int m_drawTimer = 0;
    bool m_alarmTimerRunning = false;

    // Command queue.
    std::deque<std::vector<uint8_t>> m_sendQueue;
    std::optional<uint64_t> m_sendTick;   // set while a packet is in flight
    int m_replyTimeout = 2000;
    int m_resendCount = 10;
    int m_triesLeft = 10;
    CheckerSlot m_pendingChecker;
    ReplyTable m_oldCommandTable;
    ReplyTable m_firstByteTable;
    std::vector<uint8_t> m_unansweredPacket;
    std::vector<uint8_t> m_commandInFlight;
    StepQueue m_idleSteps;
    // Set by StopSession: the queued packets from this index on are its stop commands.
    std::optional<size_t> m_stopCommandsFrom;

    // Completion reports.
    int m_replyPairCount = 0;
    int m_firstPairStatus = 254;

    // The receive path's guard against a decode pass started from inside another.
    bool m_parsing = false;
    bool m_parseAgain = false;
    // A parse request is on its way.
    bool m_parseRequested = false;
    // Moves on with every Disconnect, so a pass notices that its session has ended.
    uint64_t m_sessionSerial = 0;

    // Record transfers, the records store and deletes.
    void WatchExchange();
    void EndExchangeWatch();
    // While the records in hand are stored nothing is awaited from the device: a box the
    // storing shows stays however long the user reads it.
    void PauseExchangeWatch();
    void ResumeExchangeWatch();
    bool OnExchangeCommandFailed(int type, int byte1);
    void GiveUpExchange();
    bool OnRecordTransferStalled();
    void KeepTransferEntries(int keep);
    void FailRecordTransfer();
    RecordTransferStep BeginTransferPacket(int sequence, bool last);
    void EndTransferPacket(const RecordTransferStep& step);
    void FinishSpotCheckDownload();
    void FinishRecordKind(int textKey, bool stored);
    bool StoreSpotChecks();
    bool StoreStepDays();
    bool StoreStepDetail(int index);
    CADODatabase* OpenCaseStore();
    // Whether Talvix's case store is there, where the ECG strips go.
    static bool CaseStoreFound();
    void ReportDeleteResult(bool success);
    void ClearStoredCatalogue();
    static void CheckSpotCheckDeleteStep(CDlgManager* view);

    // Live packets.
    void NumericIntake(const LiveValues& values, bool stream);
    void WaveIntake(uint8_t wave, const DisplayRecord& record, RunningRing<DisplayRecord>& ring);
    void AfterNumericSample(int64_t fillers, uint8_t fillerWave);
    void HandleNewRealTime();
    void HandleNewDeviceStatus();
    void HandleNewDeviceItemSetResult();
    void StampRingStart();
    int ActiveRingSize() const;

    // Device settings.
    void QueueUniqueIdFrame(uint8_t command, const std::string& id, size_t first);

    // Dongle.
    void StartDeviceProtocol();

    // Alarms.
    void BlinkTick(LimitBlink& blink, bool spo2);
    void StopBlinking(LimitBlink& blink, bool spo2, int value);
    void PlayAlarmSound(int kind);

    // Recording files.
    enum class SaveResult { Saved, NameInUse, Failed };
    SaveResult SaveLiveRecording(std::wstring& finalPath);
    SaveResult SaveDownloadedRecording(std::wstring& finalPath);
    std::wstring SaveSpotChecks();
    // The folder the record in hand is saved in: the run's dated folder as it was made, or
    // the data folder. Empty (errno set, the folder that failed in atFault) when it cannot be
    // reached.
    FolderHandle SegmentFolder(std::filesystem::path& atFault) const;
    // Says that a save stops at a folder it could not reach (the folder, the error's words):
    // true when the folder is empty and so was said.
    bool SayFolderRefused(const FolderHandle& folder, const std::filesystem::path& atFault, int error);
    // A file of the spot-check or step store that was not let open, named with why in the
    // download's summary (AddStoreRefusal), and in the log.
    void SayStoreRefused(const std::optional<RefusedFile>& refused);
    // The refusal the storing met, once, after the summary's line of what failed.
    void AddStoreRefusal();
    // The case store's failure told to the user: the file or folder at fault with why, where
    // one was.
    void SayCaseStoreFailure(const CADOException& failure);
    // Makes the run's dated folder ("yyyymmddhhmmss\\") below the data folder, the user's alone,
    // and holds it. Where another user's folder or a link stands in its place that is said,
    // and the run saves its records one by one in the data folder (false).
    bool MakeDatedFolder(const std::wstring& name);
    // Ends the record in hand: named in the run's summary as saved, or as failed with why
    // when there is more to say; the run ends after its last record.
    void EndDownloadedRecord(bool saved, const std::wstring& name, const std::wstring& path, const std::wstring& why = {});
    // Marks the record in hand failed in the run's summary, with why when given.
    void NoteFailedRecord(const std::wstring& why);
    void DeleteCrashSafeFile();
    // Makes the crash-safe file under its time-stamped name, or under another one when that
    // name is taken; false (errno set, the folder or file that failed in atFault) when no file
    // can be made.
    bool CreateCrashSafeFile(std::filesystem::path& atFault);
    // Says once that the crash-safe file is in trouble. The box comes after the receive pass
    // that found it: samples go on arriving while it waits for the user.
    void SayRecordingFileTrouble(const std::wstring& text);
    // The message that shows the box SayRecordingFileTrouble keeps waiting.
    static unsigned RecordingFileTroubleMessage();
    LRESULT OnRecordingFileTrouble(WPARAM, LPARAM);
    // The live ring a save writes: that of the sample format, else the one holding samples.
    bool LiveSaveUsesFourByteRing() const;
    // The side files of a save, added to its file set, from the list or ring it wrote.
    void WriteTxtSidecar(bool downloaded, const std::wstring& stem, SaveFileSet& files);
    void ExportCsv(bool downloaded, const std::wstring& stem, int interval, SaveFileSet& files);
    void ExportWaveCsv(const std::wstring& stem, SaveFileSet& files);
    void ExportPointCsv(const std::wstring& path, SaveFileSet& files);

    LiveSessionData m_live;
    StoredDataState m_stored;
    RecordingFileState m_recordingFile;
    DownloadState m_download;
    LiveDisplayState m_display;
    AlarmState m_alarm;
    NullPanelCanvas m_nullCanvas;
    LivePanelCanvas* m_canvas = &m_nullCanvas;
};
