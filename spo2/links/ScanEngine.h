// The device scan of the Connect Device dialog, without its widgets: finds the candidate links
// (serial ports, Bluetooth serial ports, HID devices, the BLE dongle's port), runs the
// old-device probe and the system-stack search on workers, probes every candidate and the
// dongle's devices at once, and keeps the list of identified devices. Window messages from the
// links and the timers of the one timer service drive it on the user-interface thread, which
// it never holds: every wait is a worker or a timer step. Its code is split by phase:
// ScanEngine.cpp, ScanDiscovery.cpp, ScanProbing.cpp, ScanDongle.cpp and ScanClosing.cpp.
#pragma once

#include "common/base/Lock.h"
#include "platform/TimerService.h"
#include "platform/WindowMessage.h"
#include "spo2/links/DongleAt.h"
#include "spo2/links/OldDeviceProbe.h"
#include "spo2/links/OverwriteByteBuffer.h"
#include "spo2/links/ProbeIdentity.h"
#include "spo2/links/ScanMachine.h"
#include "spo2/links/ScanOptions.h"
#include "common/files/RecordFile.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The link-kind choice as the dialog's boxes show it when a scan starts.
struct ScanLinkChoice {
    bool wired = true;
    bool wireless = true;
    bool autoMode = true;
    bool manualMode = false;
    std::wstring comText;   // the typed COM number of Manual mode
};

// One row of the device list.
struct ScanRow {
    enum class Kind { Com, Wireless, Hid, Dongle };
    enum class Stored { Yes, No, Unknown };

    Kind kind = Kind::Com;
    int port = 0;            // Com and Wireless
    int candidate = -1;      // Com, Wireless and Hid
    int dongleDevice = -1;   // Dongle
    std::wstring deviceType;
    std::wstring deviceId;
    Stored stored = Stored::No;
};

// What the list shows after a result: identified candidates in candidate order, then the
// identified dongle devices in the order the dongle reported them.
struct ScanListState {
    std::vector<ScanRow> rows;
    int comCandidates = 0;
    int hidCandidates = 0;
    int dongleDevices = 0;
    int pending = 0;           // candidates, dongle devices and the dongle scan still going on
    bool dongleInUse = false;  // the scan uses the dongle and it has a port
    bool dongleDone = false;
};

// The dialog, as far as the scan needs it.
class ScanOwner {
public:
    virtual ~ScanOwner() = default;
    // Read when discovery starts.
    virtual ScanLinkChoice GetLinkChoice() = 0;
    // A scan starts: the old one is about to be cleared.
    virtual void OnScanBegins() = 0;
    // Discovery has its candidates. found: something will be probed. With manualSelect no
    // probing starts: the user picks one of allPorts (OnComPortChosen).
    virtual void OnScanDiscovered(bool found, bool manualSelect, const std::vector<int>& allPorts) = 0;
    // After every result and every clearing.
    virtual void OnDeviceListChanged(const ScanListState& list) = 0;
};

class ScanEngine : public QObject {
public:
    // Links that send the probe's replies post here.
    static constexpr int DongleTag = 254;
    static constexpr int DongleTimer = 254;
    static constexpr int DongleDeviceTimerBase = 768;
    static constexpr int DongleDeviceCodeBase = 768;
    static constexpr int ProbeTimeoutMs = 1000;
    static constexpr int DongleScanTimeoutMs = 5000;
    static constexpr int ProbeBufferCapacity = 128;
    static constexpr int DongleBufferCapacity = 1024;
    static constexpr int SendRingCapacity = 1024;
    static constexpr int ProbeBaud = 115200;
    static constexpr int ResultNotIdentified = 0;
    static constexpr int ResultIdentified = 1;
    static constexpr int ResultRefreshOnly = 3;
    // Waits that once held the user-interface thread, now timer steps.
    static constexpr int SendPollMs = 100;
    static constexpr int SendPolls = 11;
    static constexpr int DongleCloseMs = 1000;
    static constexpr int DongleSettleMs = 100;
    static constexpr int TypeFrameGapMs = 10;

    // The memory is the program's (GetScanMemory) unless a test hands in its own.
    ScanEngine(ScanOwner& owner, ScanMachine& machine, ScanMemory& memory);
    ScanEngine(ScanOwner& owner, ScanMachine& machine);
    ~ScanEngine() override;
    ScanEngine(const ScanEngine&) = delete;
    ScanEngine& operator=(const ScanEngine&) = delete;

    // The token through which links and the dialog post to the scan.
    const std::shared_ptr<WindowToken>& Token() const { return m_token; }

    // ---- Scanning ----
    // Posts WM_SCAN_REFRESH to the scan (what showing the dialog does).
    void PostRefresh();
    // Clears the running scan and starts a new one; forced scans repeat the Bluetooth
    // searches that earlier scans of the program run have done.
    void Refresh(bool forced);
    // Starts discovery; its end reaches the owner as OnScanDiscovered.
    void DiscoverDevices(bool forced);
    // The manual chooser: probes port `index` of the last discovery's ports (and the HID
    // devices it found); false for an index out of range.
    bool OnComPortChosen(int index);
    // Stops searches, the old-device probe and every probe link and its timer; with all, also
    // the dongle (its link closes after a last "AT" and a pause, without holding the caller).
    void CloseConnections(bool all);
    // CloseConnections(all), then every candidate and dongle list cleared and the serial ports
    // of the IVT stack's scan released.
    void StopAndClear();
    // The next clearing leaves this port of the IVT stack's scan connected, and the stack up:
    // the live session opens it next. The port stays in the scan memory, so the next scan
    // releases it. 0 keeps none.
    void KeepIvtPort(int port) { m_keptIvtPort = port; }
    // Waits until every link the scan has let go is closed and its port free again. Links are
    // closed off this thread (each close waits for its worker and lets the adapter settle),
    // except what this waits for.
    void WaitLinksReleased();
    // Ends a dongle link that is still closing after its last "AT" (the rest of its second is
    // waited here), then waits for every released link: the ports are free when it returns.
    void FinishClosing();
    // The connection code of a list row: 768 + j for the row of dongle device j, 0 otherwise.
    int RowToLinkCode(int row);

    // ---- Probing ----
    void OpenProbeConnections();
    void OnProbeData(unsigned i, LPARAM value);
    // link 0: probe link i; link 1: dongle device i.
    void SendHandshakeCommand(unsigned i, int step, int link);
    bool SendAutoSetCommand(unsigned i, int link, uint8_t command);
    // Codes below 512 are candidates, 254 the dongle scan, 768 + j dongle device j; results 1
    // identified, 0 not identified, 3 list refresh only.
    void OnProbeResult(WPARAM code, LPARAM result);
    void OnTimer(int id);

    // ---- Dongle ----
    void OpenBleDongle(int port);
    void SendDongleAtCommand(int step, const std::string& argument = {});
    void OnDongleData(WPARAM code, LPARAM value);
    void NextDongleDevice();

    // ---- Old devices ----
    void RunOldDeviceProbe();
    void StopOldDeviceProbe();
    void DropUnopenablePorts();

    void UpdateDeviceList();

    // ---- State, for the list, the hand-over and tests ----
    const std::vector<int>& Ports() const { return m_vPorts; }
    const std::vector<std::wstring>& HidPaths() const { return m_vHidPaths; }
    const std::vector<int>& AllPorts() const { return m_vAllPorts; }
    const std::vector<int>& WirelessPorts() const { return m_vWirelessPorts; }
    const std::vector<int>& DonglePorts() const { return m_vDonglePorts; }
    const std::vector<uint64_t>& BthAddresses() const { return m_vBthAddresses; }
    const std::map<int, uint64_t>& BthAddressPorts() const { return m_mapBthAddressPorts; }
    bool UseDongle() const { return m_bUseDongle; }
    bool IvtPorts() const { return m_bIvtPorts; }
    int AutoSearchRounds() const { return m_nAutoSearchRounds; }
    const AutoSetOptions& AutoSet() const { return m_autoSet; }
    int CandidateCount() const { return static_cast<int>(m_vProbeState.size()); }
    int ProbeState(int i);
    int Protocol(int i) const;
    const SpO2DeviceInfo* DeviceInfo(int i) const;
    bool HasStoredData(int i) const;
    bool IsWristVariant(int i) const;
    uint32_t Capabilities(int i) const;
    int StreamDevice(int i) const;
    int StreamBaud(int i) const;
    const HandshakeProgress* Handshake(int i) const;
    MyConnection::Connection* ProbeLink(int i) const;

    int DongleDeviceCount() const { return static_cast<int>(m_vBleDangleDeviceName.size()); }
    int DongleState(int j);
    int DongleCurrent() const { return m_nDongleCur; }
    int AtStep() const { return m_nAtStep; }
    const std::string& LastAt() const { return m_strLastAt; }
    bool DongleDone() const { return m_bDongleDone; }
    bool DongleLinkOpen() const { return m_dongleLink != nullptr; }
    // The old dongle link is still closing (a new one waits for it).
    bool DongleClosing() const { return m_retiringDongle != nullptr; }
    const std::string& DongleName(int j) const { return m_vBleDangleDeviceName.at(static_cast<size_t>(j)); }
    const std::string& DongleAddress(int j) const { return m_vDongleAddress.at(static_cast<size_t>(j)); }
    bool DongleVariant(int j) const { return m_vDongleVariant.at(static_cast<size_t>(j)) != 0; }
    const SpO2DeviceInfo& DongleInfo(int j) const { return m_vDongleInfo.at(static_cast<size_t>(j)); }
    bool DongleStored(int j) const { return m_vDongleStored.at(static_cast<size_t>(j)) != 0; }
    const std::string& DongleSendPrefix(int j) const { return m_vDongleSendPrefix.at(static_cast<size_t>(j)); }
    const std::string& DongleNotify(int j) const { return m_vDongleNotify.at(static_cast<size_t>(j)); }
    const HandshakeProgress& DongleHandshake(int j) const { return m_vDongleHandshake.at(static_cast<size_t>(j)); }
    // A worker of this or an earlier scan still runs.
    bool WorkersRunning() const;

protected:
    void customEvent(QEvent* event) override;

private:
    enum class Stage { Idle, Searching, Stacks, ProbingOld, Probing, Stopped };
    enum class OpenPhase { Create, WaitStops, WaitHello };
    enum StepTimer : int { OpenStep = 1, DongleRelease = 2, DongleSettle = 3, TypeFrameBase = 1000 };
    enum WorkerKind : int { SearchWorker = 1, ProbeWorker = 2, StackWorker = 3 };

    struct SearchJob;
    struct ProbeJob;
    struct StackJob;

    // Discovery's state between its stages.
    struct Discovery {
        Stage stage = Stage::Idle;
        bool forced = false;
        std::vector<int> ports;
        std::vector<int> wireless;
        std::wstring provider;
        bool openDongleAfterProbeLinks = false;
    };

    void HandleMessage(unsigned message, WPARAM wParam, LPARAM lParam);
    void OnStepTimer(int id);
    void OnWorkerDone(int kind);
    // Posted by the workers when they end.
    static unsigned WorkerDoneMessage();
    // Runs work on the given thread; its end reaches OnWorkerDone(kind).
    void LaunchWorker(std::thread& thread, WorkerKind kind, std::function<void()> work);
    // A worker's job belongs to this scan, whose discovery is in that stage.
    bool InStage(unsigned generation, Stage stage) const;
    // Ends the workers for good (the engine goes).
    void JoinWorkers();
    // Asks the stack worker to stop at its next step.
    void CancelStackWorker();

    // Discovery, in its order.
    void StartSearch();
    void ContinueAfterSearch(const std::vector<uint64_t>& addresses);
    void StartStackWorker(std::shared_ptr<StackJob> job);
    void ContinueAfterStackWorker(const StackJob& job);
    void OnStackWorkerDone();
    // What a stopped scan of the IVT stack connected, and the ports of earlier scans whose
    // release waited for it, are given back and the stack let go; nothing when there are none.
    void ReleaseIvtAfterWorker(const StackJob* job);
    // Gives the IVT stack's ports back; the stack goes down unless a kept port still needs it.
    void ReleaseIvtPorts(const std::vector<int>& ports);
    void ContinueAfterStacks();
    void FinishDiscovery();
    void ContinueAfterOldProbe(const OldDeviceProbeResult& result);
    void DiscoveryDone(int count);
    void StopDiscovery();
    void StartProbeWorker();

    // Every per-candidate list sized for n candidates, each at its start.
    void ResetCandidates(size_t n);
    void KillProbeTimers(size_t count);
    // The opening of the probe links, one candidate after another.
    void ContinueOpening();
    bool SentOrGaveUp(size_t i);
    void StopOpening();
    void FinishOpening();
    // Serial candidate i's link reported (into opened or failed ports); once all have, the
    // opened ones' timeouts start.
    void CountOpenReport(std::vector<int>& reports, size_t i);

    void HandleProbePacket(size_t i, uint8_t* bytes, int length, int type, bool& stop);
    int ProbeStepCount(size_t i) const;
    bool OldIdentityComplete(size_t i) const;
    void ContinueTypeFrames(size_t i);
    // Counts a new-protocol reply and sends the step it calls for; true once all n are answered.
    bool AdvanceHandshake(HandshakeProgress& progress, size_t index, int link, int type, int n);
    // A new-protocol packet for probe link i (its timeout restarts) or dongle device i.
    void WriteHandshakePacket(size_t i, bool dongle, const ProbeBytes& packet, int dongleTimerMs);
    void WriteProbe(size_t i, const ProbeBytes& bytes);
    void WriteDongleDevice(size_t j, const ProbeBytes& bytes, int timerMs);
    void WriteDongle(const std::string& text);

    void ApplyDongleReplyRule(std::string_view text);
    void ApplyScanReport(std::string_view text);
    bool ApplyDonglePacket();
    void PrepareDongleHandshake(size_t c);
    void DongleDeviceFailed();
    void RetireDongle();
    // Closes the links on a thread of their own.
    void ReleaseLater(std::vector<std::shared_ptr<MyConnection::Connection>> links);
    void ClearDongle();

    int MakeTag(unsigned generation, int index) const;
    bool TagIsCurrent(WPARAM tag, unsigned generation) const;

    ScanOwner& m_owner;
    ScanMachine& m_machine;
    ScanMemory& m_memory;
    std::shared_ptr<WindowToken> m_token;
    std::unique_ptr<TimerSet> m_timers;   // the scan's ids: candidate i, 254, 768 + j
    std::unique_ptr<TimerSet> m_steps;    // the steps that replaced waits

    // Link-kind choice.
    bool m_bWired = true;
    bool m_bWireless = true;
    bool m_bAutoMode = true;
    bool m_bManualMode = false;
    AutoSetOptions m_autoSet;

    // Candidates: COM ports first, HID paths after them.
    std::vector<int> m_vPorts;
    std::vector<std::wstring> m_vHidPaths;
    std::vector<int> m_vAllPorts;
    std::vector<int> m_vWirelessPorts;
    std::vector<int> m_vStreamDevice;
    std::vector<int> m_vStreamBaud;
    std::vector<int> m_vUnopenablePorts;
    std::vector<int> m_vBusyPorts;

    // Per candidate, sized by OpenProbeConnections.
    std::vector<std::shared_ptr<MyConnection::Connection>> m_connects;
    std::vector<OverwriteByteBuffer> m_vProbeBuffer;
    std::vector<SpO2DeviceInfo> m_vDeviceInfo;
    std::vector<char> m_vHasStoredData;
    CSLockValues m_vProbeState;
    std::vector<int> m_vProtocol;
    // The old protocol counts name, company, ID and stored-flag packets in counts[0..3]; the
    // new protocol's handshake uses all of it.
    std::vector<HandshakeProgress> m_vHandshake;
    std::vector<char> m_vWristVariant;
    std::vector<uint32_t> m_vCapabilities;
    std::vector<std::unique_ptr<ProbeDecoders>> m_vDecoders;
    std::vector<int> m_vTypeFrameStage;   // 0 none, 1 waiting until sent, 2 in the gap
    std::vector<int> m_vOpenedPorts;
    std::vector<int> m_vFailedPorts;

    // Bluetooth.
    std::vector<uint64_t> m_vBthAddresses;
    std::map<int, uint64_t> m_mapBthAddressPorts;
    bool m_bIvtPorts = false;
    int m_nAutoSearchRounds = 0;
    int m_keptIvtPort = 0;

    // The dongle.
    std::vector<int> m_vDonglePorts;
    bool m_bUseDongle = false;
    bool m_bDongleDone = false;
    std::shared_ptr<MyConnection::Connection> m_dongleLink;
    std::shared_ptr<MyConnection::Connection> m_retiringDongle;
    uint64_t m_dongleRetiredMs = 0;
    std::vector<std::thread> m_releasers;
    int m_pendingDonglePort = 0;
    OverwriteByteBuffer m_dongleBuffer;
    int m_nAtStep = DongleAt::NoStep;
    std::string m_strLastAt;
    int m_nAtTimeoutSec = 2;
    int m_nDongleCur = -1;
    ReadSpO2PackInfoNew m_dongleDecoder;
    std::vector<std::string> m_vBleDangleDeviceName;
    std::vector<std::string> m_vDongleAddress;
    std::vector<char> m_vDongleVariant;
    std::vector<SpO2DeviceInfo> m_vDongleInfo;
    std::vector<char> m_vDongleStored;
    std::vector<uint32_t> m_vDongleCaps;
    CSLockValues m_vDongleState;
    std::vector<HandshakeProgress> m_vDongleHandshake;
    std::vector<std::string> m_vDongleSendPrefix;
    std::vector<std::string> m_vDongleNotify;

    // Scans and links are numbered so that what an earlier one posts is dropped.
    unsigned m_scanGeneration = 0;
    unsigned m_probeLinkGeneration = 0;
    unsigned m_dongleLinkGeneration = 0;
    Discovery m_discovery;

    // Opening the probe links.
    bool m_opening = false;
    size_t m_openNext = 0;
    OpenPhase m_openPhase = OpenPhase::Create;
    int m_openPolls = 0;

    // Workers: at most one of each kind runs; a new one waits until the old has ended.
    std::thread m_searchThread;
    std::shared_ptr<SearchJob> m_searchJob;
    bool m_searchPending = false;
    std::thread m_probeThread;
    std::shared_ptr<ProbeJob> m_probeJob;
    bool m_probePending = false;
    // The third-party stacks' inquiries and pairings, which take many seconds.
    std::thread m_stackThread;
    std::shared_ptr<StackJob> m_stackJob;
    std::shared_ptr<StackJob> m_pendingStackJob;
    bool m_ivtReleasePending = false;
    std::vector<int> m_ivtPortsToRelease;
};
