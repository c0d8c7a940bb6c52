// The review core over fake pages and window: the time window from SpO2.ini, loading with
// its log texts (what is no regular file refused without waiting, the longest recording and
// a count past it), the layout, scrolling, paging, selection, the close question and what is
// redrawn against what is only copied from the buffer.
#include "spo2/review/ReviewCore.h"

#include "common/files/Paths.h"
#include "common/files/RecordFile.h"
#include "spo2/recording/ReportStatistics.h"
#include "spo2/report/ReportHeader.h"
#include "spo2/review/ReviewFormats.h"
#include "tests/spo2/review/FakeReviewHost.h"
#include "tests/spo2/review/ReviewTestFiles.h"
#include "tests/support/BytesRead.h"
#include "tests/support/CaseTestName.h"
#include "tests/support/LogOn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Found by the test framework beside RECT, in the global namespace.
[[maybe_unused]] static void PrintTo(const RECT& r, std::ostream* out)
{
    *out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// ---- The time window.

struct WindowCase {
    const char* name;
    const wchar_t* hour;   // null: no key
    const wchar_t* minute; // null: no key
    // The window expected, in seconds, from both the core and the free function.
    int seconds;
};
void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }

class TimeWindowTest : public testing::TestWithParam<WindowCase> {};

TEST_P(TimeWindowTest, ReadFromTheSettings)
{
    const WindowCase& c = GetParam();
    // The ini is written with CRLF line ends under the Display Setting section. Each key is added
    // only when the case gives it.
    std::wstring lines = L"[Display Setting]\r\n";
    if (c.hour)
        lines += std::wstring(L"Hour=") + c.hour + L"\r\n";
    if (c.minute)
        lines += std::wstring(L"Minute=") + c.minute + L"\r\n";
    ReviewProgramFolder folder(lines);
    FakeReviewHost host;
    // The core reads the window when it is constructed, so the folder and its ini must exist
    // first.
    const ReviewCore review(host, host, &host);
    EXPECT_EQ(review.GetTimeWindow(), c.seconds);
    // A missing key reaches the free function as an empty string, which gives the same result as
    // an empty value.
    EXPECT_EQ(TimeWindowFromSettings(c.hour ? c.hour : L"", c.minute ? c.minute : L""), c.seconds);
}

// The window is hour*3600 + minute*60: 1 and 30 give 5400, and minutes are not capped at 59 (1 and
// 90 give 9000). Text that is no number counts 0 (x and 5 give 300), but an empty or missing hour
// or minute gives 3600. Results under 60, over 86400, or that overflow become 3600: 596524*3600 =
// 2147486400 and 35791395*60 = 2147483700 both exceed INT_MAX.
INSTANTIATE_TEST_SUITE_P(Cases, TimeWindowTest,
                         testing::Values(WindowCase{"one and a half hours", L"1", L"30", 5400},
                                         WindowCase{"empty minute", L"2", L"", 3600},
                                         WindowCase{"no minute key", L"2", nullptr, 3600},
                                         WindowCase{"empty hour", L"", L"30", 3600},
                                         WindowCase{"nothing set", nullptr, nullptr, 3600},
                                         WindowCase{"one minute", L"0", L"1", 60},
                                         WindowCase{"a whole day", L"24", L"0", 86400},
                                         WindowCase{"text that is no number counts 0", L"x", L"5", 300},
                                         WindowCase{"minutes beyond an hour", L"1", L"90", 9000},
                                         WindowCase{"zero is mended", L"0", L"0", 3600},
                                         WindowCase{"under a minute is mended", L"0", L"0x", 3600},
                                         WindowCase{"negative is mended", L"-1", L"0", 3600},
                                         WindowCase{"negative minutes are mended", L"0", L"-5", 3600},
                                         WindowCase{"a day and a minute is mended", L"24", L"1", 3600},
                                         WindowCase{"an hour that overflows is mended", L"596524", L"0", 3600},
                                         WindowCase{"beyond 64 bits is mended", L"99999999999999999999", L"0", 3600},
                                         WindowCase{"minutes that overflow are mended", L"0", L"35791395", 3600}),
    CaseTestName<WindowCase>);

TEST(ReviewSettings, AllDataMakesTheWindowTheRecordingOnRefresh)
{
    ReviewProgramFolder folder(L"[Display Setting]\r\nHour=1\r\nMinute=0\r\nAllData=true\r\n");
    FakeReviewHost host;
    ReviewCore review(host, host, &host);
    EXPECT_TRUE(review.GetAllData());
    ASSERT_TRUE(review.LoadRecording(folder.Write("a.SpO2", ReviewTestRecording(5000))));
    // Loading keeps the ini window. Only RefreshReport replaces it with the sample count.
    EXPECT_EQ(review.GetTimeWindow(), 3600);
    review.SetReportKind(ReportStripChart);
    review.RefreshReport();
    EXPECT_EQ(review.GetTimeWindow(), 5000);
    ASSERT_FALSE(host.windows.empty());
    // The strip chart gets the whole recording as one absolute window.
    EXPECT_EQ(host.windows.back().count, 5000u);
    EXPECT_EQ(host.windows.back().tick, 1800);
    EXPECT_TRUE(host.windows.back().absolute);

    folder.SetIni(L"[Display Setting]\r\nAllData=TRUE\r\n");
    // The value is matched case-sensitively, so TRUE leaves AllData off for a core built after the
    // ini is rewritten.
    EXPECT_FALSE(ReviewCore(host, host, &host).GetAllData());
}

// ---- Loading.

struct LoadCase {
    const char* name;
    std::function<std::string()> bytes; // null: no file at all
    ReviewLoadFailure failure;
};
void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

// Cut keeps the first n bytes of a ten-sample recording. WithCount overwrites the four bytes at
// 1080, which the case names place at the sample count.
std::string Cut(size_t n) { return ReviewTestRecording(10).substr(0, n); }
std::string WithCount(int32_t count)
{
    std::string bytes = ReviewTestRecording(10);
    bytes.replace(1080, 4, Int32Bytes(count));
    return bytes;
}

class LoadFailureTest : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadFailureTest, EndsTheLoadWithItsLogTextOnlyUnderOptionLog)
{
    const LoadCase& c = GetParam();
    // Each case runs twice, without and with logging, on a fresh folder and core.
    for (const bool log : {false, true}) {
        SCOPED_TRACE(log ? "Log=true" : "no log");
        ReviewProgramFolder folder;
        std::optional<LogOn> logOn;
        if (log)
            logOn.emplace();
        FakeReviewHost host;
        ReviewCore review(host, host, &host);
        // A good recording first: a failed load leaves it in place.
        const std::wstring good = folder.Write("good.SpO2", ReviewTestRecording(120));
        ASSERT_TRUE(review.LoadRecording(good));
        const auto recording = review.GetRecording();
        // With no bytes the path is a name beside the good file that does not exist.
        const std::wstring path = c.bytes ? folder.Write("bad.SpO2", c.bytes()) : good + L".missing";
        EXPECT_FALSE(review.LoadRecording(path));
        EXPECT_EQ(review.GetLastLoadFailure(), c.failure);
        EXPECT_EQ(review.GetRecording(), recording);
        EXPECT_EQ(review.GetSampleCount(), 120);
        EXPECT_EQ(review.GetPath(), good);
        EXPECT_EQ(host.redraws + host.blits, 0) << "a load draws nothing";
        if (log) {
            // The failure's log text must stand on a line of its own, between CRLF pairs.
            EXPECT_NE(logOn->Text().find(std::wstring(L"\r\n") + ReviewLoadLogText(c.failure) + L"\r\n"), std::wstring::npos);
        } else {
            // Without logging, nothing at all is written to the log folder.
            EXPECT_TRUE(std::filesystem::is_empty(folder.Path() / "log"));
        }
    }
}

// By the case names, the user block ends at 856, the device block at 1056 and the start time at
// 1080, and the count fills 1080 to 1084 with the samples after it. A cut at or inside a block
// fails as that block. A count of INT32_MAX fails as TooLong, while -1 fails as Samples.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadFailureTest,
    testing::Values(LoadCase{"no such file", nullptr, ReviewLoadFailure::Open},
                    LoadCase{"empty file", [] { return std::string(); }, ReviewLoadFailure::UserInfo},
                    LoadCase{"cut in the user block", [] { return Cut(700); }, ReviewLoadFailure::UserInfo},
                    LoadCase{"wrong user block size", [] { return Int32Bytes(855) + Cut(1104).substr(4); },
                             ReviewLoadFailure::UserInfo},
                    LoadCase{"cut at the device block", [] { return Cut(856); }, ReviewLoadFailure::DeviceInfo},
                    LoadCase{"cut in the device block", [] { return Cut(1000); }, ReviewLoadFailure::DeviceInfo},
                    LoadCase{"cut at the start time", [] { return Cut(1056); }, ReviewLoadFailure::StartTime},
                    LoadCase{"cut in the start time", [] { return Cut(1070); }, ReviewLoadFailure::StartTime},
                    LoadCase{"cut at the count", [] { return Cut(1080); }, ReviewLoadFailure::SampleCount},
                    LoadCase{"cut in the count", [] { return Cut(1082); }, ReviewLoadFailure::SampleCount},
                    LoadCase{"cut at the samples", [] { return Cut(1084); }, ReviewLoadFailure::Samples},
                    LoadCase{"cut in the samples", [] { return Cut(1090); }, ReviewLoadFailure::Samples},
                    LoadCase{"a count that overflows", [] { return WithCount(INT32_MAX); }, ReviewLoadFailure::TooLong},
                    LoadCase{"a negative count", [] { return WithCount(-1); }, ReviewLoadFailure::Samples},
                    LoadCase{"a count past the longest recording", [] { return WithCount(kMostRecordingSamples + 1); },
                             ReviewLoadFailure::TooLong},
                    LoadCase{"a count of 0", [] { return ReviewTestRecording(0); }, ReviewLoadFailure::NoSamples},
                    LoadCase{"an invalid sample",
                             [] {
                                 std::string bytes = ReviewTestRecording(10);
                                 bytes[1084 + 2 * 4 + 1] = 0; // pulse 0
                                 return bytes;
                             },
                             ReviewLoadFailure::NoSamples}),
    CaseTestName<LoadCase>);

// The longest recording opens whole; one sample more and the load is refused before a sample
// is read, however long the (sparse) file is.
TEST(LongestRecordingLoad, TheLongestOpensAndOnePastItIsRefusedUnread)
{
    struct Case {
        const char* what;
        int32_t count;
        bool opens;
    };
    const Case cases[] = {
        {"the longest recording", kMostRecordingSamples, true},
        {"one sample past it", kMostRecordingSamples + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReviewProgramFolder folder;
        FakeReviewHost host;
        ReviewCore review(host, host, &host);
        std::wstring path;
        if (c.opens) {
            path = folder.Write("long.SpO2", ReviewTestRecording(c.count, SpO2DateTime(2019, 5, 3, 8, 0, 0), true));
        } else {
            // Only the header is written first, with zero samples. Its count is then overwritten.
            std::string header = ReviewTestRecording(0, SpO2DateTime(2019, 5, 3, 8, 0, 0), true);
            header.replace(SampleCountOffset, 4, Int32Bytes(c.count));
            path = folder.Write("long.SpO2", header);
            // The file is stretched to the full length the count claims, SamplesOffset plus four
            // bytes a sample, without writing them. A short file is therefore not what makes the
            // load fail.
            std::filesystem::resize_file(Paths::FromWide(path), SamplesOffset + std::uintmax_t{4} * static_cast<uint32_t>(c.count));
        }
        // The difference of BytesReadSoFar around the load measures what the load itself read.
        const long long before = BytesReadSoFar();
        EXPECT_EQ(review.LoadRecording(path), c.opens);
        const long long read = BytesReadSoFar() - before;
        if (c.opens) {
            EXPECT_EQ(review.GetLastLoadFailure(), ReviewLoadFailure::None);
            EXPECT_EQ(review.GetSampleCount(), c.count);
        } else {
            EXPECT_EQ(review.GetLastLoadFailure(), ReviewLoadFailure::TooLong);
            EXPECT_EQ(review.GetRecording(), nullptr);
            // Less than 64 KiB read shows the count was refused before the sample data was read.
            EXPECT_LT(read, 64 * 1024) << read << " bytes read";
        }
    }
}

// What stands under a recording's name but is no regular file is refused at the open, at
// once, as a file that cannot be opened. A FIFO above all: opened to be read, it would hold
// the program until some writer came.
struct NotAFileCase {
    const char* name;
    std::function<bool(const std::filesystem::path&)> make;
};
void PrintTo(const NotAFileCase& c, std::ostream* out) { *out << c.name; }

class NotAFileTest : public testing::TestWithParam<NotAFileCase> {};

TEST_P(NotAFileTest, IsRefusedAtOnceAsAFileThatCannotBeOpened)
{
    ReviewProgramFolder folder;
    const LogOn logOn;
    FakeReviewHost host;
    ReviewCore review(host, host, &host);
    // The entry sits in the folder's Data subfolder.
    const std::filesystem::path path = folder.Path() / "Data" / "x.SpO2";
    ASSERT_TRUE(GetParam().make(path));

    // The load runs on its own thread, so an open that blocks cannot stop this loop from running.
    std::atomic<bool> done{false};
    bool loaded = true;
    std::thread load([&] {
        loaded = review.LoadRecording(path.wstring());
        done = true;
    });
    // Should the load wait in the open for a writer, one comes (and goes at once) as soon as
    // the load waits there: the test then ends, failed, instead of waiting for ever.
    while (!done) {
        // A non-blocking write-only open of a FIFO fails while no reader holds it and succeeds
        // once one does. Success therefore means the load opened the FIFO to read, and this writer
        // lets that open return. For the folder, the open fails on every try until done; the
        // device link opens at once and ends the loop.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) {
            ::close(writer);
            break;
        }
        // Yields between tries so the loop does not starve the loading thread.
        std::this_thread::yield();
    }
    // Joining before reading loaded orders its write by the other thread before the check.
    load.join();
    EXPECT_FALSE(loaded);
    EXPECT_EQ(review.GetLastLoadFailure(), ReviewLoadFailure::Open);
    EXPECT_EQ(review.GetRecording(), nullptr);
    EXPECT_NE(logOn.Text().find(std::wstring(L"\r\n") + ReviewLoadLogText(ReviewLoadFailure::Open) + L"\r\n"), std::wstring::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotAFileTest,
    testing::Values(NotAFileCase{"a FIFO", [](const std::filesystem::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
                    NotAFileCase{"a folder", [](const std::filesystem::path& p) { return std::filesystem::create_directory(p); }},
                    NotAFileCase{"a link to a device",
                                 [](const std::filesystem::path& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }}),
    [](const testing::TestParamInfo<NotAFileCase>& info) {
        // Test names may hold only letters, digits and underscores, so spaces become underscores.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(ReviewLoad, TakesTheFilesBlocksAndDrawsNothing)
{
    ReviewProgramFolder folder;
    FakeReviewHost host;
    ReviewCore review(host, host, &host);
    EXPECT_EQ(review.GetReportKind(), ReportNone);
    const SpO2DateTime start(2021, 11, 30, 23, 59, 30);
    // The third argument writes a recording with PI, which turns all three trends on.
    const std::wstring path = folder.Write("pi.SpO2", ReviewTestRecording(7200, start, true));
    ASSERT_TRUE(review.LoadRecording(path));
    EXPECT_EQ(review.GetSampleCount(), 7200);
    EXPECT_EQ(review.GetPath(), path);
    EXPECT_EQ(review.StartTimeBlock(), start);
    EXPECT_EQ(RecordBytes(review.UserBlock()), RecordBytes(ReviewTestUser()));
    // 7200 samples give a duration of two hours.
    EXPECT_EQ(review.UserDrawer().GetDuration(), L"02:00:00");
    EXPECT_EQ(host.trends, (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(review.HasPI());
    EXPECT_EQ(host.currentPage, 1);
    // The load also refreshes the shared report statistics.
    EXPECT_EQ(GetReportStatistics().GetMinSpO2(), 95);
    EXPECT_EQ(host.redraws + host.blits, 0);

    ASSERT_TRUE(review.LoadRecording(folder.Write("nopi.SpO2", ReviewTestRecording(60))));
    EXPECT_EQ(host.trends, (std::vector<bool>{true, true, false}));
    EXPECT_FALSE(review.UpdateHasPI());

    review.SetReportKind(ReportStripChart);
    review.RefreshReport();
    // The second recording uses the helper's default start, which after the refresh stands at
    // 8*3600 seconds of the day.
    EXPECT_EQ(host.startTime[ReportStripChart], 8 * 3600);
    EXPECT_EQ(review.GetStartTimeOfDay(), 8 * 3600);
}

// ---- Layout.

struct LayoutCase {
    const char* name;
    int kind;
    RECT client;
    RECT content;
    int title;
    int font;
    RECT titleRect;
    RECT kindLabel;
    RECT room;
    RECT userBlock;
    RECT pageDisplay;
};
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, RectanglesOfTheKind)
{
    const LayoutCase& c = GetParam();
    ReviewProgramFolder folder;
    FakeReviewHost host;
    host.client = c.client;
    ReviewCore review(host, host, &host);
    ASSERT_TRUE(review.LoadRecording(folder.Write("a.SpO2", ReviewTestRecording(600))));
    review.SetReportKind(c.kind);
    review.RefreshReport();
    EXPECT_EQ(review.ContentRect(), c.content);
    EXPECT_EQ(review.GetTitleHeight(), c.title);
    EXPECT_EQ(review.GetFontHeight(), c.font);
    EXPECT_EQ(host.measuredFont, c.font);
    EXPECT_EQ(review.TitleRect(), c.titleRect);
    EXPECT_EQ(review.KindLabelRect(), c.kindLabel);
    EXPECT_EQ(host.measuredIn, c.room);
    EXPECT_EQ(review.UserBlockRect(), c.userBlock);
    EXPECT_EQ(review.PageDisplayRect(), c.pageDisplay);
    EXPECT_EQ(host.layoutArea[c.kind], c.pageDisplay);
    if (c.kind != ReportStripChart) {
        // For the page kinds the page is 768 by 1086. The bar maxima are one less than width and
        // height, and the signature sits near the bottom.
        EXPECT_EQ(review.SignatureRect(), (RECT{40, 1048, 728, 1076}));
        EXPECT_EQ(review.VertBar().max, 1085);
        EXPECT_EQ(review.HorzBar().max, 767);
    }
    // A kind change empties the page-display rectangle and the heights until the refresh.
    review.SetReportKind(ReportOximetry);
    EXPECT_EQ(review.PageDisplayRect(), RECT{});
    EXPECT_EQ(review.GetTitleHeight(), 0);
}

// The strip chart fills the client and scales its title and font with the client height: 700 gives
// 29 and 16, 480 gives 20 and 15, 300 gives 12 and 14. The user block is the fake's 60 rows under
// the title (29+60=89), and the page display runs from there to the bottom, 10 in from the left.
// The page kinds use a fixed content rectangle whatever the client, as the 300 by 200 full study
// shows.
INSTANTIATE_TEST_SUITE_P(
    Kinds, LayoutTest,
    testing::Values(
        LayoutCase{"strip chart", ReportStripChart, {0, 0, 1000, 700}, {0, 0, 1000, 700}, 29, 16, {20, 0, 1000, 29},
                   {20, 0, 980, 19}, {20, 29, 1000, 700}, {20, 29, 1000, 89}, {10, 89, 1000, 700}},
        LayoutCase{"small strip chart", ReportStripChart, {0, 0, 600, 300}, {0, 0, 600, 300}, 12, 14, {20, 0, 600, 12},
                   {20, 0, 580, 8}, {20, 12, 600, 300}, {20, 12, 600, 72}, {10, 72, 600, 300}},
        LayoutCase{"medium strip chart", ReportStripChart, {0, 0, 800, 480}, {0, 0, 800, 480}, 20, 15, {20, 0, 800, 20},
                   {20, 0, 780, 13}, {20, 20, 800, 480}, {20, 20, 800, 80}, {10, 80, 800, 480}},
        LayoutCase{"oximetry", ReportOximetry, {0, 0, 1000, 700}, {40, 20, 768, 1086}, 19, 14, {40, 20, 768, 39},
                   {40, 0, 728, 12}, {40, 39, 768, 1086}, {40, 39, 768, 99}, {40, 99, 768, 1086}},
        LayoutCase{"full study", ReportFullStudy, {0, 0, 300, 200}, {40, 20, 768, 1086}, 19, 14, {40, 20, 768, 39},
                   {40, 0, 728, 12}, {40, 39, 768, 1086}, {40, 39, 768, 99}, {40, 99, 768, 1086}},
        LayoutCase{"summary", ReportSummary, {0, 0, 1000, 700}, {40, 20, 768, 1086}, 19, 14, {40, 20, 768, 39},
                   {40, 0, 728, 12}, {40, 39, 768, 1086}, {40, 39, 768, 99}, {40, 99, 768, 1086}}),
    CaseTestName<LayoutCase>);

TEST(ReviewBuffer, CoversTheScreenWidthAndTheClientArea)
{
    ReviewProgramFolder folder;
    FakeReviewHost host;
    ReviewCore review(host, host, &host);
    // Before any layout, the buffer is the page size. After the refresh it widens to the screen
    // width of 1920, and the Redraw after the client grows to 2560 by 1400 makes it cover the
    // client.
    EXPECT_EQ(review.PageRect(), (RECT{0, 0, 768, 1086}));
    ASSERT_TRUE(review.LoadRecording(folder.Write("a.SpO2", ReviewTestRecording(600))));
    review.SetReportKind(ReportOximetry);
    review.RefreshReport();
    EXPECT_EQ(review.PageRect(), (RECT{0, 0, 1920, 1086}));
    host.client = {0, 0, 2560, 1400};
    review.Redraw();
    EXPECT_EQ(review.PageRect(), (RECT{0, 0, 2560, 1400}));
}

// ---- Fixture over a loaded recording.

class ReviewTest : public testing::Test {
protected:
    void Load(int samples, int kind)
    {
        ASSERT_TRUE(m_review.LoadRecording(m_folder.Write("r.SpO2", ReviewTestRecording(samples))));
        m_review.SetReportKind(kind);
        m_review.RefreshReport();
        m_review.OnSize(host.client.right, host.client.bottom); // the first size only records
        host.ResetCounts();
    }

    // A ten-minute window, which is 600 seconds. Members are built in declaration order, so the
    // folder and its ini exist before the core reads them, and host exists before the core takes
    // references to it.
    ReviewProgramFolder m_folder{L"[Display Setting]\r\nHour=0\r\nMinute=10\r\n"};
    FakeReviewHost host;
    ReviewCore m_review{host, host, &host};
};

TEST_F(ReviewTest, StripChartScrollsInSecondsByAQuarterTick)
{
    Load(3600, ReportStripChart);
    // The bar's maximum is the last second and its page is the window, so scrolling stops at
    // 3600-600=3000.
    EXPECT_EQ(m_review.HorzBar().max, 3599);
    EXPECT_EQ(m_review.HorzBar().page, 600);
    EXPECT_EQ(ScrollLimit(m_review.HorzBar()), 3000);
    m_review.OnHScroll(SB_LINEDOWN, 0);
    EXPECT_EQ(m_review.HorzBar().pos, 15) << "a tick of 60 s for 10 minutes, a quarter of it";
    EXPECT_EQ(host.scrolls, (std::vector<int>{15}));
    EXPECT_EQ(host.stripFirst, 15);
    EXPECT_EQ(host.redraws, 1);
    m_review.OnHScroll(SB_BOTTOM, 0);
    EXPECT_EQ(host.stripFirst, 3000);
    EXPECT_EQ(host.redraws, 2);
    m_review.OnHScroll(SB_LINEDOWN, 0);
    EXPECT_EQ(host.redraws, 2) << "no move, no redraw";
    m_review.OnHScroll(SB_THUMBTRACK, 100);
    // A thumb at 100, reached from 3000, asks the host for a relative move of 100-3000.
    EXPECT_EQ(host.scrolls.back(), -2900);
    EXPECT_EQ(host.stripFirst, 100);
    // Strip chart scrolls redraw and never only copy the buffer.
    EXPECT_EQ(host.blits, 0);
}

TEST_F(ReviewTest, PageKindsScrollThePageInPixels)
{
    host.client = {0, 0, 500, 400};
    Load(3600, ReportOximetry);
    // A 500 by 400 client against the 768 by 1086 page gives limits of 768-500=268 and
    // 1086-400=686.
    EXPECT_EQ(ScrollLimit(m_review.HorzBar()), 268);
    EXPECT_EQ(ScrollLimit(m_review.VertBar()), 686);
    m_review.OnHScroll(SB_PAGEDOWN, 0);
    EXPECT_EQ(m_review.ScrollOrigin().x, 268);
    m_review.OnVScroll(SB_LINEDOWN, 0);
    // One line scrolls 10 pixels.
    EXPECT_EQ(m_review.ScrollOrigin().y, 10);
    m_review.OnMouseWheel(-240);
    // Each 120 of wheel delta moves 120 pixels, so -240 from 10 gives 250.
    EXPECT_EQ(m_review.ScrollOrigin().y, 250);
    m_review.OnMouseWheel(-120 * 20);
    EXPECT_EQ(m_review.ScrollOrigin().y, 686);
    m_review.OnMouseWheel(0x10000 + 120); // only the low 16 bits count
    // 0x10000+120 reads as +120, one notch up: 686-120=566.
    EXPECT_EQ(m_review.ScrollOrigin().y, 566);
    m_review.OnMouseWheel(120 * 20);
    EXPECT_EQ(m_review.ScrollOrigin().y, 0);
    EXPECT_EQ(host.redraws, 0);
    // Six moves (page right, line down and four wheel turns) each copied the buffer once, and
    // nothing was redrawn.
    EXPECT_EQ(host.blits, 6);
    EXPECT_TRUE(host.scrolls.empty());
}

TEST_F(ReviewTest, SizeChangesKeepThePagePositionsInRange)
{
    host.client = {0, 0, 500, 400};
    ASSERT_TRUE(m_review.LoadRecording(m_folder.Write("r.SpO2", ReviewTestRecording(600))));
    m_review.SetReportKind(ReportSummary);
    m_review.RefreshReport();
    host.ResetCounts();
    m_review.OnSize(500, 400);
    EXPECT_EQ(host.redraws + host.blits, 0) << "the first size only records";
    m_review.OnHScroll(SB_BOTTOM, 0);
    m_review.OnVScroll(SB_BOTTOM, 0);
    EXPECT_EQ(m_review.ScrollOrigin().x, 268);
    EXPECT_EQ(m_review.ScrollOrigin().y, 686);
    host.ResetCounts();
    m_review.OnSize(500, 400);
    EXPECT_EQ(host.blits, 0) << "the same size does nothing";
    host.client = {0, 0, 700, 900};
    m_review.OnSize(700, 900);
    // A 700 by 900 client lowers the limits to 768-700=68 and 1086-900=186. The positions are
    // clamped to them, and a single blit shows the result.
    EXPECT_EQ(m_review.ScrollOrigin().x, 68);
    EXPECT_EQ(m_review.ScrollOrigin().y, 186);
    EXPECT_EQ(host.blits, 1);
    EXPECT_EQ(host.redraws, 0);
}

// ---- What is drawn when.

// Redraws and blits per kind: strip chart, oximetry, full study, summary.
struct DrawCase {
    const char* name;
    std::function<void(ReviewCore&, FakeReviewHost&)> event;
    std::array<int, 4> redraws;
    std::array<int, 4> blits;
};
void PrintTo(const DrawCase& c, std::ostream* out) { *out << c.name; }

class RedrawOrBlitTest : public testing::TestWithParam<DrawCase> {};

TEST_P(RedrawOrBlitTest, PerKind)
{
    const DrawCase& c = GetParam();
    // Kinds 1 to 4 in this order, so kind-1 indexes the expected arrays.
    for (const int kind : {ReportStripChart, ReportOximetry, ReportFullStudy, ReportSummary}) {
        SCOPED_TRACE(kind);
        ReviewProgramFolder folder(L"[Display Setting]\r\nHour=0\r\nMinute=10\r\n");
        FakeReviewHost host;
        // 600 seconds a page gives the full study six pages for 3600 samples, so Page Down can
        // turn.
        host.pageSeconds = 600;
        ReviewCore review(host, host, &host);
        ASSERT_TRUE(review.LoadRecording(folder.Write("r.SpO2", ReviewTestRecording(3600))));
        review.SetReportKind(kind);
        review.RefreshReport();
        review.OnSize(host.client.right, host.client.bottom);
        host.ResetCounts();
        c.event(review, host);
        EXPECT_EQ(host.redraws, c.redraws[static_cast<size_t>(kind - 1)]);
        EXPECT_EQ(host.blits, c.blits[static_cast<size_t>(kind - 1)]);
    }
}

// Drags from second 10 to second 50. Counts are reset before the exclusion, so only the
// exclusion's own drawing is counted.
void DragAndExclude(ReviewCore& r, FakeReviewHost& h)
{
    r.OnLButtonDown(h.ClientAt(r, 10));
    r.OnMouseMove(h.ClientAt(r, 50), true);
    r.OnLButtonUp(h.ClientAt(r, 50));
    h.ResetCounts();
    r.ExcludeSelection();
}

// On the strip chart, moves redraw; on the page kinds they blit, and the horizontal bar blits even
// without a move. The left key at the start still redraws the strip chart where the bar does not.
// Up and down keys redraw every kind, while the wheel and vertical bar only copy. Page Down
// redraws only the full study, and paint only copies.
INSTANTIATE_TEST_SUITE_P(
    Events, RedrawOrBlitTest,
    testing::Values(
        DrawCase{"refresh", [](ReviewCore& r, FakeReviewHost&) { r.RefreshReport(); }, {1, 1, 1, 1}, {0, 0, 0, 0}},
        DrawCase{"new size",
                 [](ReviewCore& r, FakeReviewHost& h) {
                     h.client = {0, 0, 900, 650};
                     r.OnSize(900, 650);
                 },
                 {1, 0, 0, 0}, {0, 1, 1, 1}},
        DrawCase{"horizontal bar", [](ReviewCore& r, FakeReviewHost&) { r.OnHScroll(SB_LINEDOWN, 0); },
                 {1, 0, 0, 0}, {0, 1, 1, 1}},
        DrawCase{"horizontal bar without a move",
                 [](ReviewCore& r, FakeReviewHost&) { r.OnHScroll(SB_LINEUP, 0); }, {0, 0, 0, 0},
                 {0, 1, 1, 1}},
        DrawCase{"right key", [](ReviewCore& r, FakeReviewHost&) { r.OnKeyDown(ReviewKeyRight); }, {1, 0, 0, 0}, {0, 1, 1, 1}},
        DrawCase{"left key at the start", [](ReviewCore& r, FakeReviewHost&) { r.OnKeyDown(ReviewKeyLeft); }, {1, 0, 0, 0},
                 {0, 1, 1, 1}},
        DrawCase{"vertical bar", [](ReviewCore& r, FakeReviewHost&) { r.OnVScroll(SB_LINEDOWN, 0); },
                 {0, 0, 0, 0}, {1, 1, 1, 1}},
        DrawCase{"wheel", [](ReviewCore& r, FakeReviewHost&) { r.OnMouseWheel(-120); }, {0, 0, 0, 0}, {0, 1, 1, 1}},
        DrawCase{"down key", [](ReviewCore& r, FakeReviewHost&) { r.OnKeyDown(ReviewKeyDown); }, {1, 1, 1, 1}, {0, 0, 0, 0}},
        DrawCase{"up key", [](ReviewCore& r, FakeReviewHost&) { r.OnKeyDown(ReviewKeyUp); }, {1, 1, 1, 1}, {0, 0, 0, 0}},
        DrawCase{"page down", [](ReviewCore& r, FakeReviewHost&) { r.OnKeyDown(ReviewKeyPageDown); }, {0, 0, 1, 0},
                 {0, 0, 0, 0}},
        DrawCase{"paint", [](ReviewCore& r, FakeReviewHost&) { r.OnPaint(); }, {0, 0, 0, 0}, {1, 1, 1, 1}},
        DrawCase{"exclusion", DragAndExclude, {1, 0, 0, 0}, {0, 0, 0, 0}},
        DrawCase{"undo all", [](ReviewCore& r, FakeReviewHost&) { r.UndoAll(); }, {1, 1, 1, 1}, {0, 0, 0, 0}}),
    CaseTestName<DrawCase>);

TEST_F(ReviewTest, UpAndDownKeysMoveThePageTwentyPixels)
{
    host.client = {0, 0, 500, 400};
    Load(600, ReportOximetry);
    m_review.OnKeyDown(ReviewKeyDown);
    m_review.OnKeyDown(ReviewKeyDown);
    // Each key moves 20 pixels. A third up stops at 0, and forty downs (800 pixels) stop at the
    // limit of 686.
    EXPECT_EQ(m_review.ScrollOrigin().y, 40);
    m_review.OnKeyDown(ReviewKeyUp);
    m_review.OnKeyDown(ReviewKeyUp);
    m_review.OnKeyDown(ReviewKeyUp);
    EXPECT_EQ(m_review.ScrollOrigin().y, 0);
    for (int i = 0; i < 40; ++i)
        m_review.OnKeyDown(ReviewKeyDown);
    EXPECT_EQ(m_review.ScrollOrigin().y, 686);
    m_review.OnKeyDown(0x0D); // Enter: nothing
    m_review.OnKeyDown(0x1B); // Esc: nothing
    EXPECT_EQ(m_review.ScrollOrigin().y, 686);
}

// ---- Paging.

TEST_F(ReviewTest, PageKeysTurnTheFullStudyWithinItsPages)
{
    host.pageSeconds = 600;
    Load(1800, ReportFullStudy);
    // 1800/600 gives 3 pages, and the page offsets were built once while loading.
    EXPECT_EQ(m_review.GetFullStudyPageCount(), 3);
    EXPECT_EQ(host.pageOffsetBuilds, 1);
    EXPECT_TRUE(m_review.IsMultiPage());
    EXPECT_FALSE(m_review.HasPrevPage());
    m_review.OnKeyDown(ReviewKeyPageUp);
    EXPECT_EQ(host.currentPage, 1);
    EXPECT_EQ(host.notifies, 0) << "Page Up on the first page posts nothing";
    m_review.OnKeyDown(ReviewKeyPageDown);
    m_review.OnKeyDown(ReviewKeyPageDown);
    EXPECT_EQ(host.currentPage, 3);
    // Each page turned notifies the parent once and redraws once.
    EXPECT_EQ(host.notifies, 2);
    EXPECT_EQ(host.redraws, 2);
    EXPECT_FALSE(m_review.HasNextPage());
    m_review.OnKeyDown(ReviewKeyPageDown);
    EXPECT_EQ(host.currentPage, 3);
    EXPECT_EQ(host.notifies, 2) << "Page Down on the last page posts nothing";
    // TurnPage reports whether a page was turned: back from 3 to 2 succeeds, and back from 1 does
    // not.
    EXPECT_TRUE(m_review.TurnPage(false));
    EXPECT_EQ(host.currentPage, 2);
    EXPECT_FALSE(m_review.TurnPage(false)) << "back on page 1";
    EXPECT_TRUE(m_review.TurnPage(true));
    EXPECT_FALSE(m_review.TurnPage(true)) << "on the last page";
}

TEST_F(ReviewTest, OneFullStudyPageDoesNotTurn)
{
    host.pageSeconds = 3600;
    Load(1800, ReportFullStudy);
    EXPECT_FALSE(m_review.IsMultiPage());
    EXPECT_FALSE(m_review.TurnPage(true));
    EXPECT_EQ(host.currentPage, 1);
    EXPECT_EQ(host.redraws, 0);
}

TEST_F(ReviewTest, PageKeysDoNothingOnOtherKinds)
{
    // At 60 seconds a page the recording has pages to turn, yet on these kinds the page keys
    // change nothing.
    host.pageSeconds = 60;
    for (const int kind : {ReportOximetry, ReportSummary, ReportStripChart}) {
        Load(1800, kind);
        m_review.OnKeyDown(ReviewKeyPageDown);
        m_review.OnKeyDown(ReviewKeyPageUp);
        EXPECT_EQ(host.currentPage, 1);
        EXPECT_EQ(host.notifies, 0);
        EXPECT_EQ(host.redraws + host.blits, 0);
    }
}

// ---- Selection.

TEST_F(ReviewTest, AClickWithoutMovingShowsTheValuesOfThatSecond)
{
    Load(600, ReportStripChart);
    const POINT click = host.ClientAt(m_review, 42);
    m_review.OnLButtonDown(click);
    // A press on the plot starts select mode 1, with begin and end both at the second under the
    // mouse.
    EXPECT_EQ(m_review.GetSelectMode(), 1);
    EXPECT_EQ(m_review.GetSelectionBegin(), 42);
    EXPECT_EQ(m_review.GetSelectionEnd(), 42);
    ASSERT_EQ(host.selectionAnchors.size(), 1u);
    // The anchor is handed to the pages in page coordinates, not client coordinates.
    EXPECT_EQ(host.selectionAnchors[0], m_review.ToPagePoint(click));
    m_review.OnLButtonUp(click);
    ASSERT_EQ(host.valuesShown.size(), 1u);
    // A release without a move shows the values at that point instead of leaving a selection.
    EXPECT_EQ(host.valuesShown[0], m_review.ToPagePoint(click));
    EXPECT_EQ(m_review.GetSelectMode(), 1);
}

TEST_F(ReviewTest, ADragBeyondTheEndEndsAtTheSampleCount)
{
    host.plotWidth = 900;
    Load(600, ReportStripChart);
    m_review.OnLButtonDown(host.ClientAt(m_review, 500));
    m_review.OnMouseMove(host.ClientAt(m_review, 550), true);
    EXPECT_EQ(host.drawnSelections.size(), 1u);
    m_review.OnMouseMove(host.ClientAt(m_review, 800), true);
    // The end is clamped to the sample count, 600, not the second under the mouse, 800.
    EXPECT_EQ(m_review.GetSelectionEnd(), 600);
    EXPECT_EQ(host.drawnSelections.size(), 1u) << "nothing drawn beyond the end";
    m_review.OnLButtonUp(host.ClientAt(m_review, 800));
    // A release after a drag shows no values.
    EXPECT_TRUE(host.valuesShown.empty());
    EXPECT_EQ(m_review.GetSelectMode(), 1);
    EXPECT_EQ(m_review.GetSelectionBegin(), 500);
    EXPECT_EQ(m_review.GetSelectionEnd(), 600);

    // The paint redraws the band over the copied page.
    host.ResetCounts();
    m_review.OnPaint();
    EXPECT_EQ(host.blits, 1);
    EXPECT_EQ(host.drawnSelections.size(), 1u);
}

TEST_F(ReviewTest, TheSelectionEndsWithTheseEvents)
{
    // Each event must clear a finished selection. The press at PlotLeft - 10 lands left of the
    // plot.
    const std::pair<const char*, std::function<void()>> events[] = {
        {"button down outside the strips", [&] { m_review.OnLButtonDown({FakeReviewHost::PlotLeft - 10, 900}); }},
        {"horizontal scroll", [&] { m_review.OnHScroll(SB_LINEDOWN, 0); }},
        {"left key", [&] { m_review.OnKeyDown(ReviewKeyLeft); }},
        {"double click", [&] { m_review.OnLButtonDblClk(); }},
        {"kind change", [&] { m_review.SetReportKind(ReportOximetry); }},
        {"resize", [&] { host.client = {0, 0, 990, 690}; m_review.OnSize(990, 690); }},
    };
    for (const auto& [name, event] : events) {
        SCOPED_TRACE(name);
        // The resize case changes the client, so each run restores it before loading again into
        // the same fixture core.
        host.client = {0, 0, 1000, 700};
        Load(1200, ReportStripChart);
        m_review.OnLButtonDown(host.ClientAt(m_review, 100));
        m_review.OnMouseMove(host.ClientAt(m_review, 200), true);
        m_review.OnLButtonUp(host.ClientAt(m_review, 200));
        ASSERT_EQ(m_review.GetSelectionEnd(), 200);
        event();
        EXPECT_EQ(m_review.GetSelectionBegin(), 0);
        EXPECT_EQ(m_review.GetSelectionEnd(), 0);
    }
}

// The same presses that select on a loaded strip chart do nothing here: no selection starts, no
// menu opens and nothing is drawn.
TEST_F(ReviewTest, WithoutARecordingTheMouseDoesNothing)
{
    m_review.SetReportKind(ReportStripChart);
    m_review.RefreshReport();
    host.ResetCounts();
    m_review.OnLButtonDown({100, 200});
    m_review.OnMouseMove({150, 200}, true);
    m_review.OnLButtonUp({150, 200});
    m_review.OnRButtonUp({150, 200}, {0, 0});
    EXPECT_EQ(m_review.GetSelectMode(), 0);
    EXPECT_TRUE(host.valuesShown.empty());
    EXPECT_TRUE(host.menus.empty());
    EXPECT_EQ(host.blits + host.redraws, 0);
}

// ---- Close permission.

TEST_F(ReviewTest, ClosingAsksOnlyWithExcludedRanges)
{
    Load(600, ReportStripChart);
    EXPECT_TRUE(m_review.CanClose());
    EXPECT_TRUE(host.boxes.empty());
    ASSERT_TRUE(m_review.GetRecording()->AddExcludedRange(10, 20));
    host.answers = {IDNO, IDYES};
    EXPECT_FALSE(m_review.CanClose());
    // Only one box was shown, so GetClosePermission gives the last answer without asking again.
    EXPECT_FALSE(m_review.GetClosePermission());
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, L"Close review session?");
    EXPECT_EQ(host.boxes[0].caption, std::optional<std::wstring>(L"Venmora"));
    EXPECT_EQ(host.boxes[0].type, MB_YESNO | MB_ICONQUESTION);
    // A second CanClose asks again and takes the queued yes.
    EXPECT_TRUE(m_review.CanClose());
}

TEST_F(ReviewTest, AFailedLoadKeepsTheExclusionsAndTheQuestion)
{
    Load(600, ReportStripChart);
    ASSERT_TRUE(m_review.GetRecording()->AddExcludedRange(10, 20));
    // A zero-sample file fails the load, which leaves the loaded recording and its excluded range
    // in place.
    EXPECT_FALSE(m_review.LoadRecording(m_folder.Write("empty.SpO2", ReviewTestRecording(0))));
    host.answers = {IDNO};
    EXPECT_FALSE(m_review.CanClose()) << "the exclusions are not dropped by a failed load";
}

} // namespace
