// The live view's packet handling while it runs live: what each decoded packet of the three
// protocols does to the session (numeric samples once a second, the wave and its display
// records, identity, status and command results), and the requests that start and stop real
// time and ask for the device's identity. Stored data, record transfers and deletions go to
// their own parts.
#include "spo2/live/DlgManager.h"

#include "common/base/Clock.h"
#include "common/language/LngTable.h"
#include "platform/DialogCodes.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/links/Connection.h"
#include "spo2/device/DeviceFlags.h"
#include "spo2/device/NewPacketProtocol.h"
#include "spo2/device/OldPacketProtocol.h"

#include <algorithm>
#include <chrono>

namespace {

// Wave samples the wave ring must have taken in drawing mode before the paced drawing timer is
// started, once per session (see WaveIntake).
inline constexpr uint64_t DrawStartThreshold = 60;
// Wave value pushed for each missed second's share of wave by old-protocol packets; stream packets
// use the value below, as NumericIntake picks by its stream flag.
inline constexpr uint8_t OldFillerWave = 64;
inline constexpr uint8_t StreamFillerWave = 0;
// A flush of the recording is asked for once the active ring holds more than this many samples
// beyond those already flushed.
inline constexpr int RecordingFlushMargin = 60;

// Whole seconds of the wall clock, as C time gives them.
int64_t NowSeconds()
{
    return static_cast<int64_t>(std::chrono::system_clock::to_time_t(Clock::Now()));
}

// std::tm counts years from 1900 and months from 0, so both are shifted here; for example tm_year
// 124 and tm_mon 0 give year 2024, month 1.
SpO2DateTime LocalDateTimeNow()
{
    const std::tm now = Clock::LocalTime(Clock::Now());
    return SpO2DateTime(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
}

// The decoder's flagB becomes searching1, flagA fingerOut and spareFlag searching2; the numeric
// values are carried over too.
DisplayRecord RecordOf(const LiveValues& values)
{
    DisplayRecord record;
    record.searching1 = values.flagB;
    record.fingerOut = values.flagA;
    record.searching2 = values.spareFlag;
    record.beat = values.beat;
    record.bar = values.bar;
    record.pulse = values.pulse;
    record.spo2 = values.spo2;
    record.pi = values.pi;
    return record;
}

// The status record carries no numerics, so pulse, spo2 and pi keep the DisplayRecord defaults
// that mean missing (255, 127, 0xFFFF), and the signal level feeds the bar.
DisplayRecord RecordOf(const NewRealTimeStatus& status)
{
    DisplayRecord record;
    record.searching1 = status.flagB;
    record.fingerOut = status.flagA;
    record.searching2 = status.spareFlag;
    record.beat = status.beat;
    record.bar = status.signalLevel;
    return record;
}

// Seconds since midnight; for example 01:02:03 gives 3723.
int SecondOfDay(const SpO2DateTime& time)
{
    return time.GetHour() * 3600 + time.GetMinute() * 60 + time.GetSecond();
}

} // namespace

// Replaces both sample rings and all three running rings. The push counters are zeroed with them
// so that the wave top-up in AfterNumericSample compares fresh counts. drawCursor 1 points the
// timer drawing at running number 0.
void CDlgManager::SetLiveRingCapacities(int samples, size_t wave, size_t displayRecords)
{
    m_live.ring4 = std::make_unique<TimedSampleRing<SpO2Sample4>>(samples);
    m_live.ring2 = std::make_unique<TimedSampleRing<SpO2Sample2>>(samples);
    m_live.pushed4 = m_live.pushed2 = 0;
    m_live.wave = RunningRing<uint8_t>(wave);
    m_live.oldDisplay = RunningRing<DisplayRecord>(displayRecords);
    m_live.newDisplay = RunningRing<DisplayRecord>(displayRecords);
    m_display.drawCursor = 1;
}

void CDlgManager::HandleOldPacket(int type)
{
    // Outside the demo, a packet that arrives after the link went is dropped.
    if (!m_connection && m_sessionState != SessionState::Demo) {
        return;
    }
    switch (type) {
    case OldLiveData:
        NumericIntake(m_packInfo.GetLiveValues(), false);
        break;
    case OldDeviceName:
        m_identityKnown = true;
        PostToParent(m_notifyMessage, 0, 1);
        break;
    case OldDeviceCompany:
    case OldDeviceId:
        PostToParent(m_notifyMessage, 0, 1);
        break;
    case OldDeviceKind:
        m_live.deviceKind[0] = m_packInfo.GetKindValue();
        m_live.deviceKind[1] = m_packInfo.GetKindCode();
        // Only kind code 7 with value 0 is accepted.
        if (m_packInfo.GetKindCode() != 7 || m_packInfo.GetKindValue() != 0) {
            // A device of another kind cannot run this session: ended as a link that failed,
            // with its message, rather than leaving a view that nothing feeds.
            SendToSelf(WM_RECEIVER_DATA, 0, LinkStatus::OpenFailed);
        }
        break;
    case OldCommandAck:
        ReportCommandResult(static_cast<uint8_t>(m_packInfo.GetAckCommand()), static_cast<uint8_t>(m_packInfo.GetAckResult()));
        break;
    case OldPowerOff:
        StopSession();
        SendToSelf(WM_SESSION_ENDED, 0, 1);
        // The mark is set only after the session has been stopped and the end message sent.
        m_endMark = 2;
        break;
    case OldPIMode:
        // PI type 0 means samples with PI (four-byte); any other type gives two-byte samples.
        m_live.sampleFormat =
            m_packInfo.GetDeviceInfo().GetPIType() == 0 ? SampleFormat::FourByte : SampleFormat::TwoByte;
        break;
    case OldStoredDataFlag:
        if (m_packInfo.GetStoredDataAnswered()) {
            m_hasStoredData = m_packInfo.GetHasStoredData();
            PostToParent(m_notifyMessage, 0, 3);
            DrawRecordIndicator();
        }
        break;
    case OldUniqueIdPart1:
        // The unique id comes in two parts: after the first, 6 characters of the decoder's id are
        // kept, after the second, 12.
        m_live.uniqueId = m_packInfo.GetUniqueId().substr(0, 6);
        break;
    case OldUniqueIdPart2:
        m_live.uniqueId = m_packInfo.GetUniqueId().substr(0, 12);
        break;
    case OldClockPart1:
        m_live.clockReplyState = 1;
        break;
    case OldClockPart2:
        // Part 1 sets 1, so part 1 then part 2 gives 3. Part 2 alone gives 1, and part 2 again
        // after 3 gives 7.
        m_live.clockReplyState = 2 * m_live.clockReplyState + 1;
        break;
    // These stored-data packets are handled by HandleOldStoredPacket.
    case OldUserName:
    case OldSegmentDate:
    case OldSegmentLength:
    case OldStoredSample:
    case OldUserSegmentCount:
    case OldStoredSampleTriple:
    case OldUserCount:
    case OldSegmentTime:
    case OldReply15:
        HandleOldStoredPacket(type);
        break;
    default:
        break;
    }
}

void CDlgManager::HandleStreamPacket(int kind)
{
    if (!m_connection && m_sessionState != SessionState::Demo) {
        return;
    }
    // Kind 1 carries live values; the parent hears of it before the sample is taken. Every other
    // kind is a stored-data frame.
    if (kind == 1) {
        PostToParent(m_notifyMessage, 0, 4);
        NumericIntake(m_packInfo.GetLiveValues(), true);
    } else {
        HandleStreamStoredFrame(kind);
    }
}

// Takes at most one numeric sample per wall-clock second, while the wave of every packet is taken.
// A gap of several seconds is filled with missing samples before the real one. For example, with
// lastSampleSecond 100 and now 103, the gap is 3, so two fillers of missing values are pushed,
// then the packet's values, and lastSampleSecond becomes 103.
void CDlgManager::NumericIntake(const LiveValues& values, bool stream)
{
    const int64_t now = NowSeconds();
    if (m_live.lastSampleSecond == 0) {
        // The first packet only primes the clock: the next one, even within this second,
        // gives the first sample.
        m_live.lastSampleSecond = now - 1;
        // Returning here also drops this first packet's wave.
        return;
    }
    const int64_t gap = now - m_live.lastSampleSecond;
    // A gap of 0 (same second) or less (clock set back) takes no sample, but still moves
    // lastSampleSecond to now and takes the wave.
    if (gap > 0) {
        // A stream packet fixes the format as two-byte on every new second and reports the
        // identity once.
        if (stream) {
            m_live.sampleFormat = SampleFormat::TwoByte;
            if (!m_identityKnown) {
                m_identityKnown = true;
                PostToParent(m_notifyMessage, 0, 1);
            }
        }
        // Until the device has said which samples it sends (its PI mode), the wave runs and
        // no sample is taken.
        const int format = values.noPI ? SampleFormat::TwoByte : SampleFormat::FourByte;
        // A packet whose PI presence disagrees with the known format gives no sample, only its
        // wave.
        if (m_live.sampleFormat != SampleFormat::Unknown && format == m_live.sampleFormat) {
            const int64_t fillers = gap - 1;
            if (format == SampleFormat::FourByte) {
                for (int64_t i = 0; i < fillers; ++i) {
                    m_live.ring4->Push({MissingPI, MissingSpO2, MissingPulse});
                    ++m_live.pushed4;
                    StampRingStart();
                }
                m_live.ring4->Push({static_cast<int16_t>(values.pi), values.spo2, values.pulse});
                ++m_live.pushed4;
                StampRingStart();
                LoadTrendWindowPI(*m_live.ring4, m_display.trendSpan, m_display.trendStep);
            } else {
                for (int64_t i = 0; i < fillers; ++i) {
                    m_live.ring2->Push({MissingSpO2, MissingPulse});
                    ++m_live.pushed2;
                    StampRingStart();
                }
                m_live.ring2->Push({values.spo2, values.pulse});
                ++m_live.pushed2;
                StampRingStart();
                LoadTrendWindow(*m_live.ring2, m_display.trendSpan, m_display.trendStep);
            }
            // The filler count and the protocol's filler wave value drive the wave top-up.
            AfterNumericSample(fillers, stream ? StreamFillerWave : OldFillerWave);
        }
    }
    m_live.lastSampleSecond = now;
    WaveIntake(values.wave, RecordOf(values), m_live.oldDisplay);
}

// The check uses the ring of the current format: Size() is 1 right after the first push, so later
// pushes leave the start time alone.
void CDlgManager::StampRingStart()
{
    // A ring that has just taken its first sample starts now.
    if (m_live.sampleFormat == SampleFormat::FourByte ? m_live.ring4->Size() == 1 : m_live.ring2->Size() == 1) {
        (m_live.sampleFormat == SampleFormat::FourByte ? m_live.ring4->SetStartTime(LocalDateTimeNow())
                                                       : m_live.ring2->SetStartTime(LocalDateTimeNow()));
    }
}

int CDlgManager::ActiveRingSize() const
{
    return m_live.sampleFormat == SampleFormat::FourByte ? m_live.ring4->Size() : m_live.ring2->Size();
}

// Refreshes the trend start from the active ring's start time and asks for a recording flush when
// the ring outgrows the flushed count by the margin. For example, with flushedCount 0, a flush is
// asked for at 61 samples. The parent is told (2) when the ring has just taken its first sample.
void CDlgManager::AfterNumericSample(int64_t fillers, uint8_t fillerWave)
{
    const bool fourByte = m_live.sampleFormat == SampleFormat::FourByte;
    m_display.trendStartSecond = SecondOfDay(fourByte ? m_live.ring4->GetStartTime() : m_live.ring2->GetStartTime());
    const int held = ActiveRingSize();
    if (held > m_live.flushedCount + RecordingFlushMargin) {
        SendToSelf(WM_FLUSH_RECORDING, 0, 0);
    }
    if (held == 1) {
        PostToParent(m_notifyMessage, 0, 2);
    }
    if (fillers > 0) {
        // The wave of the missing seconds, at the measured rate: what brings the wave back
        // in step with the samples, but never more than the gap itself held.
        const double rate = GetRate();
        const uint64_t pushed = fourByte ? m_live.pushed4 : m_live.pushed2;
        // The +0.5 makes truncation round to nearest. For example, at a rate of 60 with 10 samples
        // pushed, wave total 480 and 3 fillers: deficit 120.5, gap 180.5, so 120 filler values are
        // pushed. A negative deficit gives a negative count and no push.
        const double deficit = static_cast<double>(pushed) * rate - static_cast<double>(m_live.wave.Total()) + 0.5;
        const double gapWave = static_cast<double>(fillers) * rate + 0.5;
        const long long count = static_cast<long long>(std::min(deficit, gapWave));
        for (long long i = 0; i < count; ++i) {
            m_live.wave.Push(fillerWave);
        }
    }
    // A refresh draws what the rings hold when it runs: one still waiting stands for this
    // sample too, so a delivery of many seconds is drawn once.
    m_token->PostCoalesced(WM_TREND_REFRESH, 0, 0);
}

// Every wave sample enters the wave ring and is counted. Outside drawing mode each sample triggers
// a draw tick at once and no display record is kept. In drawing mode the record goes into the
// given protocol's display ring, so the drawing can read numerics in step with the delayed wave.
void CDlgManager::WaveIntake(uint8_t wave, const DisplayRecord& record, RunningRing<DisplayRecord>& ring)
{
    m_live.wave.Push(wave);
    ++m_live.waveCounter;
    CountWaveSample();
    if (!m_drawingMode) {
        SendToSelf(WM_DRAW_TICK, 0, 0);
        return;
    }
    ring.Push(record);
    // Once enough wave is buffered the paced drawing starts; a top-up may carry the ring
    // past the threshold at once.
    if (!m_display.drawTimerStarted && m_live.wave.Total() >= DrawStartThreshold) {
        m_display.drawTimerStarted = true;
        StartDrawTimer();
    }
}

void CDlgManager::HandleNewPacket(int type)
{
    if (!m_connection && m_sessionState != SessionState::Demo) {
        return;
    }
    switch (type) {
    case NewReplyC0:
        if (m_packInfoNew.GetReplyFlag()) {
            PostToParent(m_notifyMessage, 0, 1);
        }
        break;
    case NewModuleInfo:
        if (m_packInfoNew.GetModuleInfo().subType == 0) {
            m_live.moduleName = m_packInfoNew.GetModuleName();
        }
        break;
    case NewBridgeConnected:
        if (m_packInfoNew.GetBridgeValue() == 1 && !m_packInfoNew.GetReplyFlag()) {
            PostToParent(m_notifyMessage, 0, 0);
        }
        break;
    case NewReplyCF:
        m_live.replyCF = m_packInfoNew.GetReplyCFBytes();
        // The CF reply bytes are kept, then the stored pulse data are asked for.
        SendNewCommand(NewCmdStoredPulse, 0, 0, 0);
        break;
    case NewStoredList:
    case NewStoredPulseBlock:
    case NewStoredSpO2Block:
    case NewStoredPIBlock:
    case NewReplyD8:
    case NewStoredSummary:
    case NewReplyEC:
        HandleNewStoredPacket(type);
        break;
    case NewStoredBlock:
        // Subtype 127 of a stored block is a delete result; any other subtype is stored data.
        if (m_packInfoNew.GetStoredBlockSubType() == 127) {
            HandleDeleteResultPacket(type);
        } else {
            HandleNewStoredPacket(type);
        }
        break;
    case NewReplyD1:
        HandleDeleteResultPacket(type);
        break;
    case NewRecords1:
    case NewRecords2:
    case NewRecords3:
    case NewRecords4:
    case NewRecords5:
    case NewRecords6:
        HandleRecordTransferPacket(type);
        break;
    case NewRealTimeData:
        HandleNewRealTime();
        break;
    case NewDeviceStatus:
        HandleNewDeviceStatus();
        break;
    case NewBareReply: {
        const std::vector<uint8_t>& command = GetCommandInFlight();
        // A bare reply is matched to the command in flight. A stored transfer with 127 reports
        // done under 0xAE, and real time with 0 reports under the real-time command, both with
        // result 5. The in-flight command is cleared in every case.
        if (command.size() >= 2 && command[0] == NewCmdStoredTransfer && command[1] == 127) {
            PostToSelf(WM_CMD_DONE, 0xAE, 5);
        }
        if (command.size() >= 2 && command[0] == NewCmdRealTime && command[1] == 0) {
            PostToSelf(WM_CMD_DONE, NewCmdRealTime, 5);
        }
        // An item write answered this way is not awaited any more.
        if (!command.empty()) {
            m_packInfoNew.CommandDropped(command.data(), static_cast<int>(command.size()));
        }
        ClearCommandInFlight();
        break;
    }
    case NewDeviceInfo:
        PostToParent(m_notifyMessage, 0, 1);
        break;
    case NewClockSetResult:
        // The result is 1 when the device accepted the clock and 0 when it did not.
        PostToSelf(WM_CMD_DONE, NewCmdSetClock, m_packInfoNew.GetReplyFlag() ? 1 : 0);
        break;
    case NewDeviceItem:
        // Item 3 is reported to the parent, item 6 sets the fragment methods and item 7 the
        // storage model; other items are ignored.
        switch (m_packInfoNew.GetItemCode()) {
        case 3:
            PostToParent(m_notifyMessage, 0, 1);
            break;
        case 6:
            m_live.fragmentMethods = m_packInfoNew.GetFragmentMethod();
            break;
        case 7:
            m_live.storageModel = m_packInfoNew.GetStorageModel();
            break;
        default:
            break;
        }
        break;
    case NewDeviceItemSetResult:
        HandleNewDeviceItemSetResult();
        break;
    default:
        break;
    }
}

// Only items 3 and 7 are handled. A rejection reports done with the item number as the result. An
// accepted item 7 is read back, followed by the device status.
void CDlgManager::HandleNewDeviceItemSetResult()
{
    const bool accepted = m_packInfoNew.GetReplyFlag();
    switch (m_packInfoNew.GetLastConfirmedItem()) {
    case 3:
        if (accepted) {
            PostToParent(m_notifyMessage, 0, 1);
        } else {
            PostToSelf(WM_CMD_DONE, NewCmdSetDeviceItem, 3);
        }
        break;
    case 7:
        if (accepted) {
            SendNewCommand(NewCmdGetDeviceItem, 0, 0, 7);
            SendNewCommand(NewCmdGetDeviceStatus);
        } else {
            PostToSelf(WM_CMD_DONE, NewCmdSetDeviceItem, 7);
        }
        break;
    default:
        break;
    }
}

// Subtype 1 takes a numeric sample per packet, without the once-a-second pacing or fillers. Its
// format follows each packet's noPI, so it may switch between rings. Subtype 0 feeds the wave and
// the new display ring. Subtypes 2 and 127 are ignored, and any other subtype notifies the parent
// with 0.
void CDlgManager::HandleNewRealTime()
{
    switch (m_packInfoNew.GetRealTimeSubType()) {
    case 1: {
        const NewRealTimeValues& values = m_packInfoNew.GetRealTimeValues();
        m_live.sampleFormat = values.noPI ? SampleFormat::TwoByte : SampleFormat::FourByte;
        if (m_live.sampleFormat == SampleFormat::FourByte) {
            m_live.ring4->Push({static_cast<int16_t>(values.pi), values.spo2, values.pulse});
            ++m_live.pushed4;
            StampRingStart();
            LoadTrendWindowPI(*m_live.ring4, m_display.trendSpan, m_display.trendStep);
        } else {
            m_live.ring2->Push({values.spo2, values.pulse});
            ++m_live.pushed2;
            StampRingStart();
            LoadTrendWindow(*m_live.ring2, m_display.trendSpan, m_display.trendStep);
        }
        AfterNumericSample(0, 0);
        break;
    }
    case 0: {
        const NewRealTimeStatus& status = m_packInfoNew.GetRealTimeStatus();
        WaveIntake(status.wave, RecordOf(status), m_live.newDisplay);
        break;
    }
    case 2:
    case 127:
        break;
    default:
        PostToParent(m_notifyMessage, 0, 0);
        break;
    }
}

void CDlgManager::HandleNewDeviceStatus()
{
    // Status flag 1 ends the session the same way a power-off does with the old protocol.
    if (m_packInfoNew.GetStatusFlag1()) {
        StopSession();
        SendToSelf(WM_SESSION_ENDED, 0, 1);
        m_endMark = 2;
    }
    const std::array<uint8_t, 4>& flags = m_packInfoNew.GetStatusBytes();
    m_live.deviceStatus = flags;
    bool storedData = m_packInfoNew.GetStatusFlag2();
    // The stored-data flag survives only if flags[0] has bit 0x40 or 0x01 (segment data), or
    // flags[2] has both low bits set (series data, with PI when bit 0x10 is set). For example,
    // flags[0] 0x00 with flags[2] 0x13 gives series data with PI.
    if ((flags[0] & 0x40) != 0 || (flags[0] & 0x01) != 0) {
        *GetSegmentDataFlag() = 1;
    } else if ((flags[2] & 0x03) == 0x03) {
        *GetSegmentDataFlag() = 0;
        m_live.seriesWithPI = (flags[2] & 0x10) != 0;
    } else {
        storedData = false;
    }
    if (storedData != m_hasStoredData) {
        m_hasStoredData = storedData;
        PostToParent(m_notifyMessage, 0, 3);
        DrawRecordIndicator();
    }
    // Every status packet clears the identity-known flag.
    m_identityKnown = false;
    // Segment data flagged by bit 0x40 makes the device's fragment method (item 6) be asked for.
    if (storedData && (flags[0] & 0x40) != 0) {
        SendNewCommand(NewCmdGetDeviceItem, 0, 0, 6);
    }
}

// With the old-protocol flag set, only the stream download is cleared and nothing is sent. A
// new-protocol device gets real time 0 then 1, with the 5000 ms keep-alive restarted, only when
// the variant flag is 0 and real time is allowed. All paths then mark real time on, start rate
// measurement and enter the live state.
void CDlgManager::StartRealTime()
{
    if (*IsOldProtocolDevice() != 0) {
        m_live.streamDownload = false;
    } else if (IsNewProtocol()) {
        if (*GetDeviceVariantFlag() == 0 && m_live.realTimeSwitch) {
            RestartTimer(LiveTimer::KeepAlive, 5000);
            SendNewCommand(NewCmdRealTime, 0);
            SendNewCommand(NewCmdRealTime, 1);
        }
    } else {
        SendOldCommand(OldCommand::StartRealTime);
    }
    m_live.realTimeOn = true;
    SetRateMeasurement(true);
    m_sessionState = SessionState::Live;
}

void CDlgManager::StopRealTime()
{
    // The keep-alive is always stopped, but the stop command (127) goes only to a device whose
    // variant flag is 0.
    if (IsNewProtocol()) {
        m_timers->Kill(LiveTimer::KeepAlive);
        if (*GetDeviceVariantFlag() == 0) {
            SendNewCommand(NewCmdRealTime, 127);
        }
    } else {
        SendOldCommand(OldCommand::StopRealTime);
    }
    m_live.realTimeOn = false;
    SetRateMeasurement(false);
    // Zero forces the next draw of each value.
    m_display.lastSpO2 = m_display.lastPR = m_display.lastPI = 0;
    RunWhenIdle(&CDlgManager::DisarmDataWaitStep);
}

// A new-protocol device is asked for item 3. It is then asked for its status when segment data are
// flagged, otherwise for stored lists 1 and 4. An old-protocol device is asked for name, id and
// company, in that order.
void CDlgManager::RequestDeviceIdentity()
{
    if (IsNewProtocol()) {
        SendNewCommand(NewCmdGetDeviceItem, 0, 0, 3);
        if (*GetSegmentDataFlag() != 0) {
            SendNewCommand(NewCmdGetDeviceStatus);
        } else {
            SendNewCommand(NewCmdGetStoredList, 1);
            SendNewCommand(NewCmdGetStoredList, 4);
        }
    } else {
        SendOldCommand(OldCommand::AskDeviceName);
        SendOldCommand(OldCommand::AskDeviceId);
        SendOldCommand(OldCommand::AskCompany);
    }
}
