// The packets of a stored-data download: the catalogue replies of each device family, the
// samples of old-protocol and stream devices, the three series of new-protocol devices with
// their gaps, re-requests and verification, and the end-of-download check of timer 10.
#include "spo2/live/DownloadSteps.h"

#include "common/base/Clock.h"
#include "common/files/RecordFile.h"
#include "common/text/CodePage.h"
#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/links/Connection.h"
#include "spo2/device/DeviceFlags.h"
#include "spo2/device/NewPacketProtocol.h"
#include "spo2/device/OldPacketProtocol.h"

#include <algorithm>

namespace {

// The stored list counts a record's samples in three 7-bit groups and the stream's count
// frame its bytes (three a sample) in 4 + 7 + 7 bits: whatever they announce fits a recording.
static_assert((1 << 21) - 1 <= kMostRecordingSamples);
// Worked numbers: three 7-bit groups announce at most 2097151 samples, and an 18-bit byte count
// announces at most 262143 bytes, which is 87381 samples.
static_assert(((1 << 18) - 1) / 3 <= kMostRecordingSamples);

// The stream's time marks act on every third one, counted across sessions.
int g_streamTimeMarks = 0;

// Cuts the device's wide text at its first NUL and converts the rest to ANSI; with no NUL, find
// gives npos and substr keeps the whole string.
std::string DeviceText(const std::wstring& text)
{
    return CodePage::WideToAnsi(std::wstring_view(text).substr(0, text.find(L'\0')));
}

// The series' command of devices without segments.
uint8_t SeriesCommand(int series)
{
    // The default branch also catches any series number other than SpO2 or pulse, so it answers
    // with the PI command.
    switch (series) {
    case StoredSeries::SpO2:
        return NewCmdStoredSpO2;
    case StoredSeries::Pulse:
        return NewCmdStoredPulse;
    default:
        return NewCmdStoredPI;
    }
}

// As in SeriesCommand, any series other than SpO2 or pulse reads the PI series.
size_t SeriesSize(const StoredDataState& stored, int series)
{
    switch (series) {
    case StoredSeries::SpO2:
        return stored.spo2Series.size();
    case StoredSeries::Pulse:
        return stored.pulseSeries.size();
    default:
        return stored.piSeries.size();
    }
}

// Appends `count` samples of the decoded block to the series.
void AppendBlock(StoredDataState& stored, const StoredBlockDecoder& blocks, int series, int count)
{
    // The clamp keeps the copied range inside the decoder's sample arrays: a negative count
    // appends nothing, and a count above MaxSamples is cut to MaxSamples.
    const size_t n = static_cast<size_t>(std::clamp(count, 0, StoredBlockDecoder::MaxSamples));
    switch (series) {
    case StoredSeries::SpO2:
        stored.spo2Series.insert(stored.spo2Series.end(), blocks.GetSpO2Samples().begin(),
                                 blocks.GetSpO2Samples().begin() + static_cast<std::ptrdiff_t>(n));
        break;
    case StoredSeries::Pulse:
        stored.pulseSeries.insert(stored.pulseSeries.end(), blocks.GetPulseSamples().begin(),
                                  blocks.GetPulseSamples().begin() + static_cast<std::ptrdiff_t>(n));
        break;
    default:
        for (size_t i = 0; i < n; ++i) {
            // PI samples are narrowed one at a time to int16_t, while the SpO2 and pulse samples
            // are appended as a single range.
            stored.piSeries.push_back(static_cast<int16_t>(blocks.GetPISamples()[i]));
        }
        break;
    }
}

// Used when a verification fails, so that the series can be downloaded again from its first
// sample.
void ClearSeries(StoredDataState& stored, int series)
{
    switch (series) {
    case StoredSeries::SpO2:
        stored.spo2Series.clear();
        break;
    case StoredSeries::Pulse:
        stored.pulseSeries.clear();
        break;
    default:
        stored.piSeries.clear();
        break;
    }
}

} // namespace

// ---- Shared steps ----

void DownloadSteps::PostDone(CDlgManager& view, bool withEnd)
{
    // The flag makes the done message go out once per download, even though the last block, the
    // timer fill and the verification paths can each reach here; MarkStoredSeriesFinished sets the
    // same flags to block it.
    if (view.m_download.donePosted) {
        return;
    }
    view.m_download.donePosted = true;
    view.m_download.endPending = true;
    view.PostToSelf(WM_DOWNLOAD_DONE, 0, 0);
    if (withEnd) {
        // A completion that ends the download also moves the progress bar to 100 of 100, after the
        // done message.
        view.PostToSelf(WM_DOWNLOAD_PROGRESS, 100, 100);
    }
}

void DownloadSteps::PostProgress(CDlgManager& view, int position, int total)
{
    // The position travels as WPARAM and the total as LPARAM; OnSeriesBlock and OnSegmentBlock
    // pass positions across all series, so the total may be two or three times the record length.
    view.PostToSelf(WM_DOWNLOAD_PROGRESS, static_cast<WPARAM>(position), total);
}

void DownloadSteps::ArmGapCheck(CDlgManager& view, int series)
{
    // Only one series is watched at a time, and a later call replaces an earlier one;
    // OnDownloadCheck reads gapSeries when the timer fires.
    view.m_download.gapSeries = series;
    // Restarting, rather than adding, the timer means that each new gap pushes the next check a
    // full ReRequestWaitMs into the future.
    view.RestartTimer(LiveTimer::DownloadCheck, static_cast<int>(ReRequestWaitMs));
}

// Resends from the tracker's gapKey, so the caller must have set that key first; user, segment and
// series go to the device counted from 1.
void DownloadSteps::ReRequest(CDlgManager& view, int series)
{
    const SeriesTracker& tracker = view.m_download.trackers[static_cast<size_t>(series)];
    const int user = view.m_stored.currentUser + 1;
    const int segment = view.m_stored.currentSegment + 1;
    const int wireSeries = series + 1;
    // Devices with segments get two transfer commands, in this order, and the second starts at
    // gapKey; fragment methods 2 and 4 pick their own sub-type and any other method uses 1.
    if (*GetSegmentDataFlag() != 0) {
        const int method = view.m_download.fragmentMethod;
        const int subType = method == 2 || method == 4 ? FragmentSubType(method) : 1;
        view.SendNewCommand(NewCmdStoredTransfer, wireSeries, 0, 2, user, segment);
        view.SendNewCommand(NewCmdStoredTransfer, wireSeries, tracker.gapKey, subType, user, segment);
    } else {
        const uint8_t command = SeriesCommand(series);
        // Devices without segments get the series' own command twice: first with 127, then from
        // gapKey.
        view.SendNewCommand(command, 0, 0, 127);
        view.SendNewCommand(command, 0, tracker.gapKey, 0);
    }
}

// ---- Old protocol ----

void CDlgManager::HandleOldStoredPacket(int type)
{
    // Each catalogue reply calls CatalogueAlive before it is decoded; sample packets do not.
    StoredDataState& stored = m_stored;
    switch (type) {
    case OldUserCount: {
        DownloadSteps::CatalogueAlive(*this);
        const int n = m_packInfo.GetUserCount();
        stored.userCount = n;
        // A count of zero or less records the count but keeps the earlier user list; a positive
        // count replaces the list with n empty users and asks for the segment count of indexes 0
        // to n-1.
        if (n > 0) {
            stored.users.assign(static_cast<size_t>(n), StoredUser{});
            for (int i = 0; i < n; ++i) {
                SendOldCommand(OldCommand::AskSegmentCount, i);
            }
        }
        break;
    }
    case OldUserSegmentCount: {
        DownloadSteps::CatalogueAlive(*this);
        const int user = m_packInfo.GetSegmentCountUser();
        const int count = m_packInfo.GetSegmentCount();
        // Replies for an unknown user, or with no segments, are dropped; the name and segment
        // questions go out only after the slots exist, so their replies find somewhere to land.
        if (count >= 1 && user >= 0 && static_cast<size_t>(user) < stored.users.size()) {
            stored.users[static_cast<size_t>(user)].segments.assign(static_cast<size_t>(count), StoredSegment{});
            SendOldCommand(OldCommand::AskUserName, user);
            RequestSegmentInfo(user, count);
        }
        break;
    }
    case OldUserName: {
        DownloadSteps::CatalogueAlive(*this);
        const int user = m_packInfo.GetUserIndex();
        if (user >= 0 && static_cast<size_t>(user) < stored.users.size()) {
            stored.users[static_cast<size_t>(user)].name = DeviceText(m_packInfo.GetUserName());
        }
        break;
    }
    case OldSegmentLength:
        DownloadSteps::CatalogueAlive(*this);
        // Segment gives null for an unknown user or segment. The byte length becomes a sample
        // count: 1000 bytes gives 250 four-byte or 500 two-byte samples, and any other live format
        // leaves the length unchanged.
        if (StoredSegment* segment = DownloadSteps::Segment(*this, m_packInfo.GetLengthUser(), m_packInfo.GetLengthSegment())) {
            const auto bytes = static_cast<int64_t>(m_packInfo.GetSegmentLength());
            if (m_live.sampleFormat == SampleFormat::FourByte) {
                segment->length = static_cast<int>(bytes / 4);
            } else if (m_live.sampleFormat == SampleFormat::TwoByte) {
                segment->length = static_cast<int>(bytes / 2);
            }
        }
        break;
    case OldReply15:
        DownloadSteps::CatalogueAlive(*this);
        if (StoredSegment* segment = DownloadSteps::Segment(*this, m_packInfo.GetLengthUser(), m_packInfo.GetLengthSegment())) {
            const auto bytes = static_cast<int64_t>(m_packInfo.GetSegmentLength());
            // Same as above, but this reply names its own format: 0xA1 is divided as four-byte and
            // 0xA0 as two-byte.
            if (m_packInfo.GetSampleFormat() == 0xA1) {
                segment->length = static_cast<int>(bytes / 4);
            } else if (m_packInfo.GetSampleFormat() == 0xA0) {
                segment->length = static_cast<int>(bytes / 2);
            }
        }
        break;
    case OldSegmentDate:
    case OldSegmentTime:
        DownloadSteps::CatalogueAlive(*this);
        if (StoredSegment* segment = DownloadSteps::Segment(*this, m_packInfo.GetSegmentUser(), m_packInfo.GetSegment())) {
            const SpO2DateTime& when = m_packInfo.GetSegmentDateTime();
            // Date and time arrive as separate packets, and each one sets only its own half of the
            // segment's start.
            if (type == OldSegmentDate) {
                segment->start.SetDate(when.GetYear(), when.GetMonth(), when.GetDay());
            } else {
                segment->start.SetTime(when.GetHour(), when.GetMinute(), when.GetSecond());
            }
        }
        break;
    case OldStoredSample:
    case OldStoredSampleTriple: {
        const int total = DownloadSteps::CurrentTotal(*this);
        // Samples are ignored once accepting stops, or while no record length is known, because
        // the cap below needs a positive total.
        if (stored.stopAccepting || total <= 0) {
            break;
        }
        size_t count = 0;
        bool appended = false;
        if (type == OldStoredSample) {
            // One-sample packets fill samples4 and three-sample packets fill samples2, both capped
            // at the total: with total 10 and 9 held, a triple adds only one sample.
            if (stored.samples4.size() < static_cast<size_t>(total)) {
                stored.samples4.push_back(m_packInfo.GetStoredSample());
                appended = true;
            }
            count = stored.samples4.size();
        } else {
            for (int i = 0; i < 3 && stored.samples2.size() < static_cast<size_t>(total); ++i) {
                stored.samples2.push_back(m_packInfo.GetStoredSampleTriple(i));
                appended = true;
            }
            count = stored.samples2.size();
        }
        // Progress goes out only when something was added, so extra packets past the total post
        // nothing. Done is posted before the final progress: at total 10, done goes out first,
        // then 10 of 10.
        if (appended) {
            if (count == static_cast<size_t>(total)) {
                DownloadSteps::PostDone(*this, false);
            }
            DownloadSteps::PostProgress(*this, static_cast<int>(count), total);
        }
        break;
    }
    default:
        break;
    }
}

// The timer's handler. For the new protocol it repeats a re-request; for the old protocol it fills
// a short tail of samples and then stops.
void CDlgManager::OnDownloadCheck()
{
    StoredDataState& stored = m_stored;
    if (IsNewProtocol()) {
        // A re-request that brought nothing is sent again, a limited number of times.
        const int series = m_download.gapSeries;
        // No watched series, or a stopped download, ends the checking and clears the watched
        // series.
        if (series < 0 || stored.stopAccepting) {
            m_timers->Kill(LiveTimer::DownloadCheck);
            m_download.gapSeries = -1;
            return;
        }
        SeriesTracker& tracker = m_download.trackers[static_cast<size_t>(series)];
        // A series with no gap key, or one that has been asked m_resendCount times, stops the
        // timer for good.
        if (tracker.gapKey < 0 || tracker.asks >= m_resendCount) {
            m_timers->Kill(LiveTimer::DownloadCheck);
            m_download.gapSeries = -1;
            return;
        }
        // The timer is left running, so it fires again until the gap closes or the limit above is
        // reached.
        if (tracker.ShouldAsk(tracker.gapKey, Clock::TickMs(), m_resendCount)) {
            DownloadSteps::ReRequest(*this, series);
        }
        return;
    }

    if (!stored.stopAccepting) {
        const int total = DownloadSteps::CurrentTotal(*this);
        // The buffer that holds data is the one that gets filled; when both are empty, samples4 is
        // used and have is 0.
        const bool twoByte = stored.samples4.empty() && !stored.samples2.empty();
        const size_t have = twoByte ? stored.samples2.size() : stored.samples4.size();
        // Only a shortfall of one or two samples is filled, with missing-value markers. For
        // example, total 500 with 498 held gives progress 499 of 500, then done and 500 of 500; a
        // shortfall of three or more is left as it is.
        if (have < static_cast<size_t>(total) && static_cast<size_t>(total) - have <= 2) {
            for (size_t count = have; count < static_cast<size_t>(total);) {
                if (twoByte) {
                    stored.samples2.push_back({MissingSpO2, MissingPulse});
                    count = stored.samples2.size();
                } else {
                    stored.samples4.push_back({MissingPI, MissingSpO2, MissingPulse});
                    count = stored.samples4.size();
                }
                if (count == static_cast<size_t>(total)) {
                    DownloadSteps::PostDone(*this, false);
                }
                DownloadSteps::PostProgress(*this, static_cast<int>(count), total);
            }
        }
    }
    // In the old protocol, the timer is killed on every path, so each check runs once.
    m_timers->Kill(LiveTimer::DownloadCheck);
}

// ---- Stream devices ----

void CDlgManager::StartStreamDownload()
{
    // Without stored data the device is not asked, and no state is reset.
    if (!m_hasStoredData) {
        return;
    }
    // The record and its collected samples are reset before the request goes out, so the first
    // sample frame finds an empty buffer.
    DownloadSteps::EnsureOneRecord(*this);
    m_stored.ClearCollected();
    m_download.StartRecord();
    m_download.savedInRun = 0;
    m_stored.runFailed = false;
    m_stored.downloadSummary = GetLngText(STR_DeviceStoredDataColon);
    m_stored.downloadedFiles.clear();
    m_streamStoredMode = true;
    // A single byte, StreamStoredData, starts the stream; the flags after it turn the live view
    // into download mode and switch real-time display and rate measurement off.
    WriteToConnection({StreamStoredData});
    m_live.streamDownload = true;
    m_stored.stopAccepting = false;
    m_live.realTimeOn = false;
    SetRateMeasurement(false);
    m_display.lastSpO2 = m_display.lastPR = m_display.lastPI = 0;
}

void CDlgManager::HandleStreamStoredFrame(int kind)
{
    StoredDataState& stored = m_stored;
    switch (kind) {
    case ReadSpO2PackInfo::StreamSampleFrame: {
        // Each sample frame carries one sample, and it is dropped until a time mark or count frame
        // has chosen the current record.
        if (stored.currentUser < 0 || stored.currentSegment < 0 || stored.stopAccepting) {
            break;
        }
        const int total = DownloadSteps::CurrentTotal(*this);
        if (stored.samples2.size() < static_cast<size_t>(total)) {
            stored.samples2.push_back(m_packInfo.GetStoredSampleTriple(0));
            const int count = static_cast<int>(stored.samples2.size());
            if (count == total) {
                DownloadSteps::PostDone(*this, false);
            }
            DownloadSteps::PostProgress(*this, count, total);
        }
        break;
    }
    case ReadSpO2PackInfo::StreamTimeMarkFrame:
        if (stored.users.empty()) {
            DownloadSteps::EnsureOneRecord(*this);
        }
        // The counter is file-level and StartStreamDownload does not reset it, so which mark is
        // the third depends on marks from earlier downloads.
        ++g_streamTimeMarks;
        if (g_streamTimeMarks % 3 == 0) {
            stored.currentUser = stored.currentSegment = 0;
            const SpO2DateTime& when = m_packInfo.GetSegmentDateTime();
            // Only the hour and minute are taken, the hour reduced modulo 24 and the seconds set
            // to 0; the parent is then notified with 0 and 4.
            DownloadSteps::EnsureSegment(*this, 0, 0).start.SetTime(when.GetHour() % 24, when.GetMinute(), 0);
            PostToParent(m_notifyMessage, 0, 4);
        }
        break;
    case ReadSpO2PackInfo::StreamCountFrame:
        if (stored.currentUser >= 0 && stored.currentSegment >= 0) {
            if (stored.users.empty()) {
                DownloadSteps::EnsureOneRecord(*this);
            }
            const int64_t bytes = m_packInfo.GetSegmentLength();
            // A count below the frame's own 12 bytes holds no samples.
            const int length = static_cast<int>(std::max<int64_t>(0, (bytes - 12) / 3));
            DownloadSteps::EnsureSegment(*this, stored.currentUser, stored.currentSegment).length = length;
        }
        break;
    default:
        break;
    }
}

// ---- New protocol ----

void CDlgManager::HandleNewStoredPacket(int type)
{
    StoredDataState& stored = m_stored;
    // Read once per packet; the variant changes what the list, the summary and each finished
    // series lead to.
    const bool variant = *GetDeviceVariantFlag() != 0;
    switch (type) {
    case NewStoredList: {
        DownloadSteps::CatalogueAlive(*this);
        const int count = m_packInfoNew.GetRecordLength();
        // List devices hold a single record at user 0, segment 0; its start is taken only when the
        // count is nonzero, but its length is always set.
        stored.currentUser = stored.currentSegment = 0;
        if (!stored.users.empty()) {
            StoredSegment& segment = DownloadSteps::EnsureSegment(*this, 0, 0);
            if (count != 0) {
                segment.start = m_packInfoNew.GetListStart();
            }
            segment.length = count;
        }
        m_hasStoredData = count != 0;
        // List kind 4 decides whether a PI series follows, and the variant then always turns it
        // off.
        if (m_packInfoNew.GetListKind() == 4) {
            m_live.seriesWithPI = count != 0;
        }
        if (variant) {
            stored.recordCounts[StoredDataKind::Recording] = count;
            m_live.seriesWithPI = false;
        }
        stored.stopAccepting = false;
        break;
    }
    case NewStoredSummary: {
        DownloadSteps::CatalogueAlive(*this);
        const int kind = m_packInfoNew.GetSummaryKind();
        const int a = m_packInfoNew.GetSummaryCount(0);
        const int b = m_packInfoNew.GetSummaryCount(1);
        // The first count decides whether stored data exists, except for kind 6, where the second
        // count decides instead.
        m_hasStoredData = a > 0;
        switch (kind) {
        case 0:
            if (!stored.users.empty()) {
                DownloadSteps::EnsureSegment(*this, 0, 0).length = b;
            }
            if (variant) {
                stored.recordCounts[StoredDataKind::SpotCheck] = b;
            }
            break;
        case 6:
            m_hasStoredData = b != 0;
            if (b != 0) {
                // A nonzero kind 6 count starts the header loop, and each header that follows asks
                // for the next one.
                SendNewCommand(NewCmd9C, 1);
            } else if (m_download.catalogueWatch) {
                // No header will follow: the (empty) catalogue is complete.
                DownloadSteps::CatalogueDone(*this);
            }
            break;
        case 1:
        case 2:
        case 3:
            // Kinds 1 to 3 store their counts directly; kind 3 is the last summary a variant
            // device sends, so it ends its catalogue.
            stored.recordCounts[kind] = b;
            if (kind == 3 && variant) {
                DownloadSteps::CatalogueDone(*this);
            }
            break;
        default:
            break;
        }
        break;
    }
    case NewReplyEC: {
        DownloadSteps::CatalogueAlive(*this);
        const int user = m_packInfoNew.GetFirstSelector();
        const int segmentNumber = m_packInfoNew.GetSecondSelector();
        // Users and segments count from 1; a header naming 0 fills nothing.
        if (user >= 1 && segmentNumber >= 1) {
            stored.currentUser = user - 1;
            stored.currentSegment = segmentNumber - 1;
            StoredSegment& segment = DownloadSteps::EnsureSegment(*this, user - 1, segmentNumber - 1);
            stored.users[static_cast<size_t>(user - 1)].name = DeviceText(m_packInfoNew.GetReplyECText());
            segment.start = m_packInfoNew.GetRecordStart();
            segment.length = m_packInfoNew.GetRecordCounter();
        }
        // This is set even by a header with zero selectors, and the flag then either ends the
        // catalogue or asks for the next header.
        m_live.seriesWithPI = m_packInfoNew.GetReplyECNumber() == 1;
        if (m_packInfoNew.GetReplyECFlag() != 0) {
            DownloadSteps::CatalogueDone(*this);
        } else {
            SendNewCommand(NewCmd9C, 1);
        }
        break;
    }
    case NewStoredSpO2Block:
        DownloadSteps::OnSeriesBlock(*this, StoredSeries::SpO2);
        break;
    case NewStoredPulseBlock:
        DownloadSteps::OnSeriesBlock(*this, StoredSeries::Pulse);
        break;
    case NewStoredPIBlock:
        DownloadSteps::OnSeriesBlock(*this, StoredSeries::PI);
        break;
    case NewStoredBlock:
        DownloadSteps::OnSegmentBlock(*this);
        break;
    case NewReplyD8:
        DownloadSteps::OnVerification(*this);
        break;
    default:
        break;
    }
}

void DownloadSteps::OnSeriesBlock(CDlgManager& view, int series)
{
    StoredDataState& stored = view.m_stored;
    // Blocks for a series that is already full, or arriving with no total or after a stop, are
    // dropped.
    const int total = CurrentTotal(view);
    const size_t held = SeriesSize(stored, series);
    if (stored.stopAccepting || total <= 0 || held >= static_cast<size_t>(total)) {
        return;
    }
    SeriesTracker& tracker = view.m_download.trackers[static_cast<size_t>(series)];
    // The block number to expect is worked out from the samples held, and a block that does not
    // match is never stored; the series is asked for again only when the tracker agrees, and the
    // gap check is then armed.
    const int expected = ExpectedBlock(held);
    if (view.m_packInfoNew.GetBlockNumber() != expected) {
        if (tracker.ShouldAsk(expected, Clock::TickMs(), view.m_resendCount)) {
            ReRequest(view, series);
            ArmGapCheck(view, series);
        }
        return;
    }
    AppendBlock(stored, view.m_packInfoNew.GetStoredBlocks(), series,
                std::min<int>(SamplesPerBlock, total - static_cast<int>(held)));
    tracker.Progressed();
    const size_t size = SeriesSize(stored, series);
    const bool variant = *GetDeviceVariantFlag() != 0;
    const bool withPI = view.m_live.seriesWithPI;
    if (size < static_cast<size_t>(total)) {
        const int k = withPI ? 3 : 2;
        // Progress runs across all series. For example, with total 1000 and no PI, the series at
        // index 1 with 400 samples reports 1400 of 2000.
        PostProgress(view, series * total + static_cast<int>(size), k * total);
        return;
    }
    // Variant devices go straight on to the next series; other devices first ask for a
    // verification whose argument (1, 0 or 4) is the list kind that OnVerification maps back to
    // this series.
    tracker.Reset();
    switch (series) {
    case StoredSeries::SpO2:
        if (variant) {
            view.SendNewCommand(NewCmdGetStoredList, 0);
            view.SendNewCommand(NewCmdStoredPulse, 0, 0, 0);
        } else {
            view.m_download.verifying = StoredSeries::SpO2;
            view.SendNewCommand(NewCmdA7, 1);
        }
        break;
    case StoredSeries::Pulse:
        if (variant) {
            // The device's copy is deleted only after the recording is saved.
            if (withPI) {
                view.SendNewCommand(NewCmdStoredPI, 0, 0, 0);
            } else {
                PostDone(view, true);
            }
        } else {
            view.m_download.verifying = StoredSeries::Pulse;
            view.SendNewCommand(NewCmdA7, 0);
        }
        break;
    default:
        if (variant) {
            if (withPI) {
                PostDone(view, true);
            }
        } else {
            view.m_download.verifying = StoredSeries::PI;
            view.SendNewCommand(NewCmdA7, 4);
        }
        break;
    }
}

void DownloadSteps::OnSegmentBlock(CDlgManager& view)
{
    StoredDataState& stored = view.m_stored;
    const ReadSpO2PackInfoNew& decoder = view.m_packInfoNew;
    const int subType = decoder.GetStoredBlockSubType();
    // The packet's data kind counts series from 1. Sub-types other than 1, 3 and 4, or kinds out
    // of range, are ignored.
    const int series = decoder.GetDataKind() - 1;
    if ((subType != 1 && subType != 3 && subType != 4) || series < 0 || series >= StoredSeries::Count) {
        return;
    }
    const int total = CurrentTotal(view);
    const size_t held = SeriesSize(stored, series);
    if (stored.stopAccepting || total <= 0 || held >= static_cast<size_t>(total)) {
        return;
    }
    SeriesTracker& tracker = view.m_download.trackers[static_cast<size_t>(series)];
    const int block = decoder.GetBlockNumber();
    // Sub-type 1 blocks are always full; sub-types 3 and 4 carry their own sample count.
    const int samples = subType == 1 ? SamplesPerBlock : decoder.GetSampleCount();
    // Only the block after the last accepted one is stored, so every block after a gap is dropped
    // until the resend catches up.
    if (block == NextBlock(tracker.lastAccepted)) {
        AppendBlock(stored, decoder.GetStoredBlocks(), series, std::min<int>(samples, total - static_cast<int>(held)));
        tracker.lastAccepted = block;
        tracker.Progressed();
    } else {
        const int method = view.m_download.fragmentMethod;
        // In offset mode the tracker is keyed by the number of samples held, and lastAccepted = -1
        // restarts the block numbering for the resent data.
        const bool byOffset = *GetSegmentDataFlag() != 0 && (method == 2 || method == 4);
        if (byOffset) {
            const int offset = static_cast<int>(held);
            if (tracker.ShouldAsk(offset, Clock::TickMs(), view.m_resendCount)) {
                tracker.gapBlock = block;
                ReRequest(view, series);
                ArmGapCheck(view, series);
            }
            tracker.lastAccepted = -1;
        } else {
            const int expected = ExpectedBlock(held);
            if (tracker.ShouldAsk(expected, Clock::TickMs(), view.m_resendCount)) {
                ReRequest(view, series);
                ArmGapCheck(view, series);
            }
            // The block just before the expected one, wrapping around: an expected 0 gives
            // BlockNumberModulus - 1.
            tracker.lastAccepted = (expected + BlockNumberModulus - 1) % BlockNumberModulus;
        }
        return;
    }

    const size_t size = SeriesSize(stored, series);
    const bool withPI = view.m_live.seriesWithPI;
    const int k = withPI ? 3 : 2;
    if (size < static_cast<size_t>(total)) {
        PostProgress(view, series * total + static_cast<int>(size), k * total);
        return;
    }
    tracker.Reset();
    const int method = view.m_download.fragmentMethod;
    // Each finished series asks for the next one with the same sub-type rule that ReRequest uses.
    const int nextSubType = method == 2 || method == 4 ? FragmentSubType(method) : 1;
    const int user = stored.currentUser + 1;
    const int segment = stored.currentSegment + 1;
    switch (series) {
    case StoredSeries::SpO2:
        view.SendNewCommand(NewCmdStoredTransfer, StoredPulseData, 0, nextSubType, user, segment);
        // After SpO2, held equals total, so the report is total of k times total: 1000 of 2000, or
        // 1000 of 3000 with PI.
        PostProgress(view, static_cast<int>(size), k * total);
        break;
    case StoredSeries::Pulse:
        if (withPI) {
            view.SendNewCommand(NewCmdStoredTransfer, StoredPIData, 0, nextSubType, user, segment);
        } else {
            PostDone(view, true);
        }
        break;
    default:
        PostDone(view, false);
        // The PI series ends without the end message but reports the full 3 times total, for
        // example 3000 of 3000.
        PostProgress(view, 2 * total + static_cast<int>(size), k * total);
        break;
    }
}

void DownloadSteps::OnVerification(CDlgManager& view)
{
    int series = -1;
    // Maps list kind 1 to SpO2, kind 0 to pulse and kind 4 to PI, matching the arguments
    // OnSeriesBlock sends; other kinds are ignored.
    switch (view.m_packInfoNew.GetListKind()) {
    case 1:
        series = StoredSeries::SpO2;
        break;
    case 0:
        series = StoredSeries::Pulse;
        break;
    case 4:
        series = StoredSeries::PI;
        break;
    default:
        return;
    }
    DownloadState& download = view.m_download;
    // Only the verification asked for counts; a late or repeated answer changes nothing.
    if (download.verifying != series || view.m_stored.stopAccepting) {
        return;
    }
    download.verifying = -1;
    int& attempts = download.attempts[static_cast<size_t>(series)];
    // A failed check clears the series and downloads it again. Traced from 1: a failure makes it
    // 2, another makes it 3, and the next gives round 0, so it goes on. A negative count goes on
    // at once.
    if (!view.m_packInfoNew.GetReplyFlag() && attempts >= 0) {
        const int round = attempts % 3;
        if (round != 0) {
            ClearSeries(view.m_stored, series);
            download.trackers[static_cast<size_t>(series)].Reset();
            view.SendNewCommand(SeriesCommand(series), 0, 0, 0);
            attempts = round + 1;
            return;
        }
    }
    GoOnAfterVerification(view, series);
}

void DownloadSteps::GoOnAfterVerification(CDlgManager& view, int series)
{
    DownloadState& download = view.m_download;
    const bool withPI = view.m_live.seriesWithPI;
    switch (series) {
    case StoredSeries::SpO2:
        view.SendNewCommand(NewCmdStoredPulse, 0, 0, 0);
        download.attempts[StoredSeries::Pulse] = 1;
        break;
    case StoredSeries::Pulse:
        if (!withPI) {
            if (download.attempts[StoredSeries::Pulse] != -1) {
                PostDone(view, true);
                download.attempts[StoredSeries::Pulse] = -1;
            }
        } else {
            view.SendNewCommand(NewCmdStoredPI, 0, 0, 0);
            download.attempts[StoredSeries::PI] = 1;
        }
        break;
    default:
        if (withPI && download.attempts[StoredSeries::PI] != -1) {
            PostDone(view, true);
            download.attempts[StoredSeries::PI] = -1;
        }
        break;
    }
}

void CDlgManager::MarkStoredSeriesFinished()
{
    // The verification went unanswered: the command queue's failure handler goes on as a
    // match would; the state here follows it (and, with a PI series after the pulse, asks
    // for the PI series, which that handler leaves out).
    const int series = m_download.verifying;
    // The answer expected is cleared first, so a late D8 reply is ignored by OnVerification.
    m_download.verifying = -1;
    const bool withPI = m_live.seriesWithPI;
    switch (series) {
    case StoredSeries::SpO2:
        m_download.attempts[StoredSeries::Pulse] = 1;
        break;
    case StoredSeries::Pulse:
        if (withPI) {
            SendNewCommand(NewCmdStoredPI, 0, 0, 0);
            m_download.attempts[StoredSeries::PI] = 1;
        } else {
            m_download.attempts[StoredSeries::Pulse] = -1;
            // Setting the flags directly, with no message posted, makes any later PostDone return
            // early and mirrors the -1 guard of GoOnAfterVerification.
            m_download.donePosted = m_download.endPending = true;
        }
        break;
    case StoredSeries::PI:
        if (withPI) {
            m_download.attempts[StoredSeries::PI] = -1;
            m_download.donePosted = m_download.endPending = true;
        }
        break;
    default:
        break;
    }
}

bool CDlgManager::RecordingsCarryPISeries() const
{
    // This value is last set by a list of kind 4, a variant list or summary, or a catalogue
    // header.
    return m_live.seriesWithPI;
}
