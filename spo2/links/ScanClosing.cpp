// Ending a scan: its links closed off the user-interface thread, the dongle let go after its
// last "AT", the IVT stack's ports released and every list cleared.
#include "spo2/links/ScanEngine.h"

#include "common/base/Clock.h"

#include <chrono>
#include <utility>

void ScanEngine::CloseConnections(bool all)
{
    SearchRunFlag(0);
    StopOldDeviceProbe();
    StopDiscovery();
    StopOpening();
    KillProbeTimers(m_connects.size());
    std::vector<std::shared_ptr<MyConnection::Connection>> released;
    for (std::shared_ptr<MyConnection::Connection>& link : m_connects) {
        if (link) {
            released.push_back(std::move(link));
        }
    }
    ReleaseLater(std::move(released));
    std::fill(m_vTypeFrameStage.begin(), m_vTypeFrameStage.end(), 0);
    if (all) {
        for (size_t j = 0; j < m_vBleDangleDeviceName.size(); ++j) {
            m_timers->Kill(DongleDeviceTimerBase + static_cast<int>(j));
        }
        m_timers->Kill(DongleTimer);
        m_steps->Kill(DongleSettle);
        if (m_dongleLink) {
            // "AT" drops the dongle's device; the link closes a second later (DongleRelease).
            WriteDongle("AT");
            RetireDongle();
        }
    }
    CancelStackWorker();
}

void ScanEngine::ReleaseLater(std::vector<std::shared_ptr<MyConnection::Connection>> links)
{
    if (links.empty()) {
        return;
    }
    m_releasers.emplace_back([links = std::move(links)]() mutable { links.clear(); });
}

void ScanEngine::WaitLinksReleased()
{
    for (std::thread& releaser : m_releasers) {
        releaser.join();
    }
    m_releasers.clear();
}

void ScanEngine::FinishClosing()
{
    if (m_retiringDongle) {
        m_steps->Kill(DongleRelease);
        const uint64_t since = Clock::TickMs() - m_dongleRetiredMs;
        if (since < static_cast<uint64_t>(DongleCloseMs)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(DongleCloseMs - since));
        }
        m_retiringDongle.reset();
        m_pendingDonglePort = 0;
    }
    WaitLinksReleased();
}

void ScanEngine::RetireDongle()
{
    m_dongleRetiredMs = Clock::TickMs();
    m_retiringDongle = std::move(m_dongleLink);
    ++m_dongleLinkGeneration;
    m_steps->Set(DongleRelease, DongleCloseMs);
}

void ScanEngine::ClearDongle()
{
    m_vBleDangleDeviceName.clear();
    m_vDongleAddress.clear();
    m_vDongleVariant.clear();
    m_vDongleInfo.clear();
    m_vDongleStored.clear();
    m_vDongleCaps.clear();
    m_vDongleState.clear();
    m_vDongleHandshake.clear();
    m_vDongleSendPrefix.clear();
    m_vDongleNotify.clear();
    m_dongleBuffer.Clear();
    m_nAtStep = DongleAt::NoStep;
    m_strLastAt.clear();
    m_nDongleCur = -1;
    m_bDongleDone = false;
    m_pendingDonglePort = 0;
}

void ScanEngine::ReleaseIvtPorts(const std::vector<int>& ports)
{
    IvtStack& ivt = m_machine.Ivt();
    for (const int port : ports) {
        ivt.BtsdkReleaseComPort(port);
    }
    // A port kept for the user's connection keeps the stack up.
    if (m_memory.ivtComPorts.empty()) {
        ivt.BtsdkShutdown();
    }
}

void ScanEngine::StopAndClear()
{
    CloseConnections(true);
    // What comes next (a new scan, another program) may open the same ports.
    WaitLinksReleased();
    ++m_scanGeneration;
    m_discovery = Discovery{};
    ClearDongle();
    m_vHidPaths.clear();
    // The first-stack port the user connected to stays with its link; the rest are let go.
    const int kept = std::exchange(m_keptIvtPort, 0);
    std::vector<int> keep;
    std::vector<int> release;
    for (const int port : m_memory.ivtComPorts) {
        (kept > 0 && port == kept ? keep : release).push_back(port);
    }
    m_memory.ivtComPorts = std::move(keep);
    if (m_stackThread.joinable()) {
        // The stack is busy with a scan that was just cancelled: it lets go when that ends.
        m_ivtPortsToRelease.insert(m_ivtPortsToRelease.end(), release.begin(), release.end());
        m_ivtReleasePending = true;
    } else {
        ReleaseIvtPorts(release);
    }

    ResetCandidates(0);
    m_vPorts.clear();
    m_vStreamDevice.clear();
    m_vStreamBaud.clear();
    m_vUnopenablePorts.clear();
    m_vBusyPorts.clear();
    m_bIvtPorts = false;
    UpdateDeviceList();
}
