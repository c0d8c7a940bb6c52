// Probing the candidates: their links opened one after another, the bytes they answer, the
// handshakes of the probe links and the dongle's devices, and the automatic ID and type writes.
#include "spo2/links/ScanEngine.h"

#include "common/base/Clock.h"
#include "platform/PrivateMessages.h"
#include "spo2/device/NewPacketProtocol.h"
#include "spo2/device/OldPacketProtocol.h"

#include <algorithm>
#include <chrono>

namespace {

// The PC's local time, with its milliseconds where asked.
std::tm LocalNow(int* milliseconds = nullptr)
{
    const Clock::TimePoint now = Clock::Now();
    if (milliseconds != nullptr) {
        // The double modulo keeps the result in 0..999 even for a negative count: -1 ms gives ((-1
        // % 1000) + 1000) % 1000 = 999.
        const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
        *milliseconds = static_cast<int>(((sinceEpoch % 1000) + 1000) % 1000);
    }
    return Clock::LocalTime(now);
}

bool ClockSendableNow()
{
    // tm_year counts from 1900, so the check gets the four-digit year.
    return CanSendClock(LocalNow().tm_year + 1900);
}

// The new-protocol replies that tell of the device itself.
bool IsIdentityReply(int type)
{
    switch (type) {
    case NewDeviceStatus:
    case NewDeviceItem:
    case NewDeviceInfo:
    case NewReplyC0:
    case NewDeviceItemSetResult:
        return true;
    default:
        return false;
    }
}

// Applies an identity reply to a device's fields (its stored-data flag kept as a char).
int ParseIdentity(uint8_t* bytes, int length, SpO2DeviceInfo& info, char& stored, uint32_t& capabilities,
                  ReadSpO2PackInfoNew& decoder, const AutoSetOptions& autoSet)
{
    // The stored-data flags live in char vectors, so the flag goes through a bool for the parser
    // and back to 0 or 1.
    bool hasStored = stored != 0;
    const int type = ParseNewIdentityReply(bytes, length, info, hasStored, capabilities, decoder, autoSet);
    stored = hasStored ? 1 : 0;
    return type;
}

} // namespace

// ---- Opening the probe links -------------------------------------------------------------------

void ScanEngine::ResetCandidates(size_t n)
{
    // Every per-candidate vector gets the same length n, and index i means the same candidate in
    // all of them: COM ports first, then HID paths. The opened and failed lists are emptied so
    // CountOpenReport counts this round only.
    m_connects.assign(n, nullptr);
    m_vProbeBuffer.assign(n, OverwriteByteBuffer(ProbeBufferCapacity));
    m_vDeviceInfo.assign(n, SpO2DeviceInfo());
    m_vHasStoredData.assign(n, 0);
    m_vProbeState.clear();
    for (size_t i = 0; i < n; ++i) {
        m_vProbeState.emplace_back(0);
    }
    m_vProtocol.assign(n, 0);
    m_vHandshake.assign(n, HandshakeProgress());
    m_vWristVariant.assign(n, 0);
    m_vCapabilities.assign(n, 0);
    m_vDecoders.clear();
    for (size_t i = 0; i < n; ++i) {
        m_vDecoders.push_back(std::make_unique<ProbeDecoders>());
    }
    m_vTypeFrameStage.assign(n, 0);
    m_vOpenedPorts.clear();
    m_vFailedPorts.clear();
}

void ScanEngine::KillProbeTimers(size_t count)
{
    // Each candidate i has two timers: the probe timeout with id i, and the type-frame step with
    // id TypeFrameBase + i.
    for (size_t i = 0; i < count; ++i) {
        m_timers->Kill(static_cast<int>(i));
        m_steps->Kill(TypeFrameBase + static_cast<int>(i));
    }
}

void ScanEngine::OpenProbeConnections()
{
    StopOpening();
    // The old round's state count is used here, before the vectors are resized, so every timer the
    // last round may have armed is killed.
    KillProbeTimers(m_vProbeState.size());
    const size_t n = m_vPorts.size() + m_vHidPaths.size();
    if (n == 0) {
        FinishOpening();
        return;
    }
    // Each receiver's tag carries this generation with the index, so reports from links of an
    // earlier round carry an older tag.
    ++m_probeLinkGeneration;
    m_connects.clear();
    // The old links are dropped and released before the vectors they are indexed by are rebuilt.
    WaitLinksReleased();
    ResetCandidates(n);

    m_opening = true;
    m_openNext = 0;
    m_openPhase = OpenPhase::Create;
    m_openPolls = 0;
    ContinueOpening();
}

bool ScanEngine::SentOrGaveUp(size_t i)
{
    MyConnection::Connection* link = i < m_connects.size() ? m_connects[i].get() : nullptr;
    // The wait for a candidate's send queue to drain is bounded: at most SendPolls retries,
    // SendPollMs apart, per phase. A missing link or an empty queue ends the wait at once.
    if (!link || link->Sending() <= 0 || m_openPolls >= SendPolls) {
        return true;
    }
    ++m_openPolls;
    // m_openPhase keeps the phase, so the next ContinueOpening call repeats this check for the
    // same candidate.
    m_steps->Set(OpenStep, SendPollMs);
    return false;
}

void ScanEngine::ContinueOpening()
{
    const size_t nports = m_vPorts.size();
    while (m_opening && m_openNext < m_connects.size()) {
        const size_t i = m_openNext;
        switch (m_openPhase) {
        case OpenPhase::Create: {
            auto receiver = std::make_shared<ScanReceiver>(m_token, WM_SCAN_PROBE_DATA,
                                                           MakeTag(m_probeLinkGeneration, static_cast<int>(i)));
            // An index past the ports selects a HID path; with 3 ports and 2 paths, i = 4 opens
            // m_vHidPaths[1].
            m_connects[i] = i < nports ? m_machine.OpenComLink(m_vPorts[i], ProbeBaud, receiver, SendRingCapacity)
                                       : m_machine.OpenHidLink(m_vHidPaths[i - nports], receiver, SendRingCapacity);
            if (!m_connects[i]) {
                // With no link, the receiver reports the failure itself, so the candidate takes
                // the same path as a link that failed to open. The writes below then do nothing.
                receiver->onStatus(LinkStatus::OpenFailed, LinkStatusText);
            }
            // Stop stored data and real time, in case the device was left sending.
            WriteProbe(i, BuildOldCommand(OldCommand::StopStoredData));
            WriteProbe(i, BuildOldCommand(OldCommand::StopRealTime));
            m_openPhase = OpenPhase::WaitStops;
            m_openPolls = 0;
            break;
        }
        case OpenPhase::WaitStops:
            if (!SentOrGaveUp(i)) {
                return;
            }
            WriteProbe(i, BuildOpeningHello());
            m_openPhase = OpenPhase::WaitHello;
            m_openPolls = 0;
            break;
        case OpenPhase::WaitHello:
            if (!SentOrGaveUp(i)) {
                return;
            }
            ++m_openNext;
            m_openPhase = OpenPhase::Create;
            break;
        }
    }
    // StopOpening clears m_opening, so a stopped round skips FinishOpening.
    if (m_opening) {
        m_opening = false;
        FinishOpening();
    }
}

void ScanEngine::StopOpening()
{
    m_opening = false;
    m_steps->Kill(OpenStep);
}

void ScanEngine::FinishOpening()
{
    if (!m_discovery.openDongleAfterProbeLinks) {
        return;
    }
    // The flag is cleared before the dongle opens, so the dongle is opened at most once per
    // request.
    m_discovery.openDongleAfterProbeLinks = false;
    if (!m_vDonglePorts.empty() && m_bUseDongle) {
        OpenBleDongle(m_vDonglePorts.front());
    }
}

void ScanEngine::WriteProbe(size_t i, const ProbeBytes& bytes)
{
    if (i < m_connects.size() && m_connects[i] && !bytes.empty()) {
        m_connects[i]->Write(bytes.data(), static_cast<int>(bytes.size()), false);
    }
}

void ScanEngine::CountOpenReport(std::vector<int>& reports, size_t i)
{
    reports.push_back(static_cast<int>(i));
    // Nothing is armed until every COM port has reported, as opened or failed. For 3 ports with 0
    // and 2 opened and 1 failed, the third report arms the timeouts of 0 and 2, provided they are
    // still undecided. HID links arm theirs as soon as they are up.
    if (m_vOpenedPorts.size() + m_vFailedPorts.size() != m_vPorts.size()) {
        return;
    }
    for (const int k : m_vOpenedPorts) {
        if (m_vProbeState[static_cast<size_t>(k)].Get() == 0) {
            m_timers->Set(k, ProbeTimeoutMs);
        }
    }
}

// ---- What the probe links answer ---------------------------------------------------------------

void ScanEngine::OnProbeData(unsigned index, LPARAM value)
{
    const size_t i = index;
    // A nonzero state means the candidate is already decided, so late bytes and status reports are
    // ignored.
    if (i >= m_vProbeState.size() || m_vProbeState[i].Get() != 0) {
        return;
    }
    const size_t nports = m_vPorts.size();
    if (value == ScanReceiver::ScanStatusUp) {
        if (i < nports) {
            CountOpenReport(m_vOpenedPorts, i);
        } else {
            m_timers->Set(static_cast<int>(i), ProbeTimeoutMs);
        }
        return;
    }
    if (value == ScanReceiver::ScanStatusDown) {
        // The count rule holds for failures too: the last link to report may be a failed one.
        if (i < nports) {
            CountOpenReport(m_vFailedPorts, i);
        }
        OnProbeResult(i, ResultNotIdentified);
        return;
    }

    OverwriteByteBuffer& buffer = m_vProbeBuffer[i];
    buffer.Push(static_cast<uint8_t>(value & 0xFF));
    // Type 0 means the packet is incomplete, so the loop waits for more bytes. A negative type
    // drops one byte to resynchronise. A positive type is handled and then its whole packet is
    // dropped, using the new-protocol length for protocol 2 or types from 0x80 and the old length
    // otherwise.
    while (!buffer.Empty()) {
        uint8_t* bytes = buffer.Data();
        const int length = static_cast<int>(buffer.Size());
        bool hasStored = m_vHasStoredData[i] != 0;
        const int type = ParseProbePacket(bytes, length, m_vDeviceInfo[i], hasStored, *m_vDecoders[i]);
        m_vHasStoredData[i] = hasStored ? 1 : 0;
        if (type == 0) {
            return;
        }
        if (type > 0) {
            bool stop = false;
            HandleProbePacket(i, bytes, length, type, stop);
            // A stop returns with the packet still in the buffer.
            if (stop) {
                return;
            }
        }
        int drop = 1;
        if (type >= 1) {
            drop = (m_vProtocol[i] == 2 || type >= 0x80) ? NewPacketLength(bytes, length)
                                                          : OldPacketLength(static_cast<uint8_t>(type));
            // An old packet that reached a new-protocol candidate has no new length.
            drop = std::max(drop, 1);
        }
        buffer.Drop(static_cast<size_t>(drop));
    }
}

void ScanEngine::HandleProbePacket(size_t i, uint8_t* bytes, int length, int type, bool& stop)
{
    HandshakeProgress& progress = m_vHandshake[i];
    switch (type) {
    case OldDeviceName:
    case OldDeviceCompany:
    case OldDeviceId:
    case OldStoredDataFlag: {
        m_timers->Set(static_cast<int>(i), ProbeTimeoutMs);
        // The slot is the type's distance from OldDeviceName (slot 2 is read below as the ID
        // count); the stored-data flag takes slot 3. Each of these frames restarts the probe
        // timeout.
        const int counter = type == OldStoredDataFlag ? 3 : type - OldDeviceName;
        ++progress.counts[static_cast<size_t>(counter)];
        if (type == OldDeviceCompany && m_autoSet.setId) {
            SendAutoSetCommand(static_cast<unsigned>(i), 0, OldDeviceId);
        }
        // The type goes out once the ID count is met (after the answer to the ID frame when
        // one is written).
        if (type == OldDeviceId && m_autoSet.setType && progress.counts[2] == OldTypeFramesAfterIdCount(m_autoSet)) {
            SendAutoSetCommand(static_cast<unsigned>(i), 0, OldFrame7C);
        }
        break;
    }
    case OldCommandAck: {
        const std::tm now = LocalNow();
        // Old-protocol chain: the stop ack sends the date, the date ack sends the time, and the
        // time ack requests the identity frames.
        if (bytes[2] == OldCommand::SetDate) {
            WriteProbe(i, BuildOldSetTime(now));
        } else if (bytes[2] == OldCommand::SetTime) {
            WriteProbe(i, BuildOldIdentityRequests());
        }
        break;
    }
    case OldStopAck:
        // Only the first stop ack starts the chain and marks the candidate as old protocol.
        if (m_vProtocol[i] == 0) {
            WriteProbe(i, BuildOldSetDate(LocalNow()));
            m_vProtocol[i] = 1;
        }
        break;
    case NewReplyF2:
        // An F2 reply moves the candidate to the new protocol. Hello goes out and the remaining
        // steps are planned, with the clock step only when the year allows it.
        m_vProtocol[i] = 2;
        progress.position = 0;
        SendHandshakeCommand(static_cast<unsigned>(i), HandshakeStep::Hello, 0);
        progress.Plan(PlanProbeHandshake(ClockSendableNow(), m_autoSet));
        break;
    default:
        break;
    }

    if (m_vProtocol[i] == 2) {
        // Taken before the reply is applied, which may mark a wrist model.
        const int n = ProbeStepCount(i);
        if (IsIdentityReply(type)) {
            if (ParseIdentity(bytes, length, m_vDeviceInfo[i], m_vHasStoredData[i], m_vCapabilities[i],
                              m_vDecoders[i]->newDecoder, m_autoSet) == 0) {
                // A failed identity parse stops processing of this buffer for now.
                stop = true;
                return;
            }
            if (type == NewDeviceInfo && IsWristDeviceType(m_vDeviceInfo[i].GetDeviceTypeText())) {
                m_vWristVariant[i] = 1;
            }
        }
        if (AdvanceHandshake(progress, i, 0, type, n)) {
            OnProbeResult(i, ResultIdentified);
            stop = true;
        }
        return;
    }
    if (OldIdentityComplete(i)) {
        OnProbeResult(i, ResultIdentified);
        stop = true;
    }
}

int ScanEngine::ProbeStepCount(size_t i) const
{
    // A wrist-model device answers one step fewer than the others.
    return m_vHandshake[i].planned - (m_vWristVariant[i] ? 1 : 0);
}

bool ScanEngine::OldIdentityComplete(size_t i) const
{
    // The counts must match the expectation slot for slot; counts only grow, so a repeated frame
    // that overshoots a slot keeps them from ever matching.
    const std::array<int, 4> expected = OldIdentityExpectation(m_autoSet);
    const HandshakeProgress& progress = m_vHandshake[i];
    return std::equal(expected.begin(), expected.end(), progress.counts.begin());
}

// ---- What the dongle's devices answer ----------------------------------------------------------

void ScanEngine::PrepareDongleHandshake(size_t c)
{
    HandshakeProgress& progress = m_vDongleHandshake[c];
    progress.Plan(PlanDongleHandshake(m_vDongleVariant[c] != 0, ClockSendableNow(), m_autoSet));
    // The dongle handshake starts with the first planned step, sent on link 1.
    SendHandshakeCommand(static_cast<unsigned>(c), progress.order[0], 1);
}

bool ScanEngine::ApplyDonglePacket()
{
    uint8_t* bytes = m_dongleBuffer.Data();
    const int size = static_cast<int>(m_dongleBuffer.Size());
    const int type = m_dongleDecoder.ParsePacket(bytes, size);
    // False tells the caller the buffered bytes do not yet hold a whole packet. True means one
    // packet, or one byte, was dropped.
    if (type == 0) {
        return false;
    }
    const size_t c = static_cast<size_t>(m_nDongleCur);
    // Only a device whose handshake has begun and is still going takes replies.
    if (type > 0 && m_nDongleCur >= 0 && c < m_vDongleState.size() && m_vDongleHandshake[c].planned > 0 &&
        m_vDongleState[c].Get() == 0) {
        HandshakeProgress& progress = m_vDongleHandshake[c];
        const int n = progress.planned;
        bool apply = true;
        if (IsIdentityReply(type)) {
            ParseIdentity(bytes, size, m_vDongleInfo[c], m_vDongleStored[c], m_vDongleCaps[c], m_dongleDecoder, m_autoSet);
            // A wrist-model device's status reply is ignored.
            apply = !(type == NewDeviceStatus && m_vDongleVariant[c]);
        } else if (type == NewStoredList) {
            // Only a stored-list reply with byte 1 equal to 0 counts as the step and sets the
            // stored flag. Any other reply is not applied, but a handshake that is already
            // complete still ends.
            apply = bytes[1] == 0;
            if (apply) {
                m_vDongleStored[c] = StoredListRecordLength(bytes) > 0 ? 1 : 0;
            }
        }
        if (apply ? AdvanceHandshake(progress, c, 1, type, n) : progress.Complete(n)) {
            // Dongle devices report under DongleDeviceCodeBase + c, which keeps them apart from
            // probe indices. The next device is then started.
            OnProbeResult(static_cast<WPARAM>(DongleDeviceCodeBase) + c, ResultIdentified);
            NextDongleDevice();
        }
    }
    // Unlike the probe path, every packet here is measured with the new-protocol length.
    const int drop = type < 1 ? 1 : std::max(NewPacketLength(bytes, size), 1);
    m_dongleBuffer.Drop(static_cast<size_t>(drop));
    return true;
}

// ---- Sending handshake steps and the automatic ID and type -------------------------------------

bool ScanEngine::AdvanceHandshake(HandshakeProgress& progress, size_t index, int link, int type, int n)
{
    // Behind the dongle the stored list is one of the steps.
    const HandshakeMove move = ApplyHandshakeReply(progress, static_cast<uint8_t>(type), n, link == 1);
    // A negative sendStep means the reply needs no new command.
    if (move.sendStep >= 0) {
        SendHandshakeCommand(static_cast<unsigned>(index), move.sendStep, link);
    }
    return progress.Complete(n);
}

void ScanEngine::SendHandshakeCommand(unsigned index, int step, int link)
{
    const size_t i = index;
    // Link 0 indexes probe candidates and link 1 indexes dongle devices, so each is bounds-checked
    // against its own vector.
    if (link == 0 ? i >= m_vProbeState.size() : i >= m_vBleDangleDeviceName.size()) {
        return;
    }
    // The ID and type steps depend on the auto-set options, so they go through SendAutoSetCommand.
    if (step == HandshakeStep::SetDeviceId) {
        SendAutoSetCommand(index, link, NewCmdSetDeviceItem);
        return;
    }
    if (step == HandshakeStep::SetDeviceType) {
        SendAutoSetCommand(index, link, NewCmdB0);
        return;
    }
    int ms = 0;
    const std::tm now = LocalNow(&ms);
    const ProbeBytes command = BuildHandshakeCommand(step, now, ms);
    if (!command.empty()) {
        WriteHandshakePacket(i, link != 0, command, ProbeTimeoutMs);
    }
}

void ScanEngine::WriteHandshakePacket(size_t i, bool dongle, const ProbeBytes& packet, int dongleTimerMs)
{
    // The timer length applies only to dongle devices; a probe link always rearms ProbeTimeoutMs
    // after its write.
    if (dongle) {
        WriteDongleDevice(i, packet, dongleTimerMs);
    } else if (i < m_connects.size() && m_connects[i]) {
        WriteProbe(i, packet);
        m_timers->Set(static_cast<int>(i), ProbeTimeoutMs);
    }
}

bool ScanEngine::SendAutoSetCommand(unsigned index, int link, uint8_t command)
{
    const size_t i = index;
    const bool dongle = link == 1;
    if (dongle ? i >= m_vBleDangleDeviceName.size() : i >= m_vProbeState.size()) {
        return false;
    }
    // Command codes from both protocols are accepted. False means the matching option is off, so
    // the caller can tell that nothing was sent.
    const bool setId = m_autoSet.setId && (command == NewCmdSetDeviceItem || command == OldDeviceId);
    const bool setType = m_autoSet.setType && (command == NewCmdB0 || command == OldFrame7C);
    if (!setId && !setType) {
        return false;
    }
    // Dongle devices always speak the new protocol. Their auto-set writes wait m_nAtTimeoutSec
    // seconds, not the probe timeout.
    const int protocol = dongle ? 2 : m_vProtocol[i];
    if (protocol == 2) {
        const ProbeBytes packet = setId ? BuildNewSetIdCommand(m_autoSet) : BuildNewSetTypeCommand(m_autoSet);
        WriteHandshakePacket(i, dongle, packet, m_nAtTimeoutSec * 1000);
    } else if (protocol == 1 && setId) {
        WriteProbe(i, BuildOldSetIdFrame(m_autoSet));
    } else if (protocol == 1) {
        // The second half follows once the first has gone out and 10 ms have passed.
        WriteProbe(i, BuildOldSetTypeFrames(m_autoSet)[0]);
        m_vTypeFrameStage[i] = 1;
        ContinueTypeFrames(i);
    }
    return true;
}

void ScanEngine::ContinueTypeFrames(size_t i)
{
    // Stage 1 re-polls every 1 ms until the first frame has left the send queue. Stage 2 waits
    // TypeFrameGapMs and then writes the second frame, and stage 0 means idle. A missing link
    // abandons the sequence.
    if (i >= m_vTypeFrameStage.size() || m_vTypeFrameStage[i] == 0) {
        return;
    }
    MyConnection::Connection* link = m_connects[i].get();
    if (!link) {
        m_vTypeFrameStage[i] = 0;
        return;
    }
    if (m_vTypeFrameStage[i] == 1) {
        if (link->Sending() > 0) {
            m_steps->Set(TypeFrameBase + static_cast<int>(i), 1);
            return;
        }
        m_vTypeFrameStage[i] = 2;
        m_steps->Set(TypeFrameBase + static_cast<int>(i), TypeFrameGapMs);
        return;
    }
    m_vTypeFrameStage[i] = 0;
    WriteProbe(i, BuildOldSetTypeFrames(m_autoSet)[1]);
}
