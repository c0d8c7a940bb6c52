// What the stored-data download keeps for itself beside the shared stored-data state: the
// gap trackers and verification attempts of the record in hand, the progress window and the
// end of a record; and the small rules of the download that need no session.
#pragma once

#include "spo2/live/LiveViewUi.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// The three series of a new-protocol recording, in the order they are fetched.
namespace StoredSeries {
inline constexpr int SpO2 = 0;
inline constexpr int Pulse = 1;
inline constexpr int PI = 2;
inline constexpr int Count = 3;
} // namespace StoredSeries

// Block numbers travel in two 7-bit groups.
inline constexpr int BlockNumberModulus = 16384;
// Samples in a delta block.
inline constexpr int SamplesPerBlock = 27;
// How long a re-request may go unanswered before it is sent again.
inline constexpr uint64_t ReRequestWaitMs = 2000;

// One series' block bookkeeping for the record in hand.
struct SeriesTracker {
    // Segmented devices: the last block accepted (-1: none yet, or restart after an offset
    // re-request).
    int lastAccepted = -1;
    // The block (fragment method 1, devices without segments) or sample offset (methods 2
    // and 4) last asked for again; -1: no gap open.
    int gapKey = -1;
    // The block number seen when the gap was last asked for.
    int gapBlock = -1;
    uint64_t askedAtMs = 0;
    int asks = 0;

    void Reset() { *this = SeriesTracker{}; }
    // Data moved on: the gap, if any, is closed.
    void Progressed()
    {
        gapKey = -1;
        gapBlock = -1;
        asks = 0;
    }
    // A gap at `key` was seen at `nowMs`: true when it is to be asked for (now). A new gap is
    // asked for at once; the same gap again only after ReRequestWaitMs without progress and
    // at most `maxAsks` times in all.
    bool ShouldAsk(int key, uint64_t nowMs, int maxAsks);
};

struct DownloadState {
    std::array<SeriesTracker, StoredSeries::Count> trackers;
    // Verification attempts by series; -1 once the series' completion has been reported.
    std::array<int, StoredSeries::Count> attempts{0, 0, 0};
    // The series whose verification (0xA7) is awaited; -1 none.
    int verifying = -1;
    // The series whose gap timer 10 watches; -1 none.
    int gapSeries = -1;
    // Fragment method in use: 0 none, 1, 2 or 4.
    int fragmentMethod = 0;
    // WM_DOWNLOAD_DONE was posted for the record in hand and not yet acted on.
    bool donePosted = false;
    // The record in hand waits for its end message ((100, 100) or Cancel).
    bool endPending = false;
    // A progress window is shown (also when the widgets gave none).
    bool progressShown = false;
    std::unique_ptr<ProgressView> progress;
    // The catalogue is being fetched: the data watchdog runs on its replies.
    bool catalogueWatch = false;
    // Records saved in the run, so the run's end can be reported when the rest held nothing.
    int savedInRun = 0;

    // What one record collects and tracks starts afresh.
    void StartRecord()
    {
        for (SeriesTracker& tracker : trackers) {
            tracker.Reset();
        }
        attempts = {0, 0, 0};
        verifying = -1;
        gapSeries = -1;
        donePosted = false;
        endPending = false;
    }
};

// The fragment method a segmented device is asked to use: `option` is the command-line
// choice (0: none), `mask` the methods the device offers. A chosen method counts only when
// the device offers all of its bits and it is 1, 2 or 4; without a choice the first of 4, 1,
// 2 the device offers. 0: no usable method.
int ChooseFragmentMethod(int option, int mask);
// The 0x9D sub-type that requests a fragment method (1 -> 1, 2 -> 3, 4 -> 4); 0 for none.
int FragmentSubType(int method);
// The block number a series of `held` samples expects next.
inline int ExpectedBlock(size_t held)
{
    return static_cast<int>((held / SamplesPerBlock) % BlockNumberModulus);
}
// The block after `block`, with the 14-bit wrap.
inline int NextBlock(int block)
{
    return (block + 1) % BlockNumberModulus;
}
// The dated download folder name for a local time: "yyyymmddhhmmss\".
std::wstring DatedFolderName(int year, int month, int day, int hour, int minute, int second);
