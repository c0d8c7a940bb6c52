// Merlix and Drevik as SpO2 starts them: the built programs on a virtual display with a
// window manager, with the command lines SpO2 gives them, driven through the X server.
#include "tests/display/DisplayHarness.h"

#include "common/files/Paths.h"
#include "common/files/RecordFile.h"
#include "tests/support/OtherUser.h"
#include "tests/support/Planted.h"
#include "tests/support/SegmentBuilder.h"
#include "tests/support/StepFileBuilder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace display;

class CompanionFlow : public ::testing::Test {
protected:
    explicit CompanionFlow(QSize screen = QSize(1280, 1024)) : m_screen(screen) {}

    void SetUp() override
    {
        ASSERT_TRUE(m_screen.Ready()) << m_screen.Failure();
        ASSERT_TRUE(m_tree.Ready()) << m_tree.Failure();
    }

    std::string Name() const { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
    QImage Shot(const std::string& step, QRect area = QRect()) const { return m_screen.Shot(Name() + "-" + step, area); }
    std::string State(Program& program)
    {
        const std::string shot = "failure-" + std::to_string(++m_failures);
        Shot(shot);
        return program.Report() + "\nwindows:" + Describe(m_screen.Windows()) + "\nshot: " + Name() + "-" + shot +
               ".png";
    }

    // Answers a box with Return, as a user does; true once it has gone.
    bool Ok(const TopWindow& box) const
    {
        if (!m_screen.Activate(box)) {
            return false;
        }
        m_screen.Key("Return");
        return m_screen.Gone(box.id);
    }

    // A click on a button of Drevik's dialog, at a point in the dialog's 507 by 387 units,
    // brings a box titled "Drevik" that refuses a step file: wide enough for the file's path on
    // its line (a box of only "No data found.", `noData`, is not); Drevik answers while it
    // shows, and OK takes it away.
    void ExpectStepFileRefused(Program& drevik, const TopWindow& window, const TopWindow& noData, QPoint button,
                               const std::string& shot)
    {
        const std::vector<TopWindow> before = m_screen.Windows(drevik.Pid());
        m_screen.Click(window.rect.topLeft() +
                       QPoint(window.rect.width() * button.x() / 507, window.rect.height() * button.y() / 387));
        const std::optional<TopWindow> box = m_screen.WaitForWindow(NotAmong(drevik.Pid(), before));
        ASSERT_TRUE(box) << "no box\n" << State(drevik);
        ASSERT_TRUE(m_screen.Drawn(*box)) << State(drevik);
        Shot(shot, box->frame);
        EXPECT_EQ(box->title, "Drevik") << State(drevik);
        EXPECT_GT(box->rect.width(), noData.rect.width()) << State(drevik);
        EXPECT_TRUE(m_screen.Answers(*box)) << State(drevik);
        ASSERT_TRUE(Ok(*box)) << State(drevik);
    }

    // The program runs on with its window, and the window's close button ends it well.
    void ExpectRunsAndClosesWell(Program& program, const TopWindow& window, const char* title)
    {
        EXPECT_TRUE(RunsWithItsWindow(m_screen, program, window, title)) << State(program);
        m_screen.CloseWindow(window);
        EXPECT_TRUE(program.WaitForExit(kPatienceMs)) << State(program);
        EXPECT_EQ(program.Report().substr(0, 6), "exit 0") << State(program);
    }

    VirtualDisplay m_screen;
    ProgramTree m_tree;
    int m_failures = 0;
};

// The same on the smallest screen the programs are made for.
class CompanionFlowOnASmallScreen : public CompanionFlow {
protected:
    CompanionFlowOnASmallScreen() : CompanionFlow(QSize(1024, 768)) {}
};

// Today's and tomorrow's step file for the five-minute chart (a flow may run over midnight),
// each holding these bytes.
void WriteStepFilesOfTodayAndTomorrow(const fs::path& data, const std::string& bytes)
{
    fs::create_directories(data);
    for (int later : {0, 1}) {
        const std::time_t when = std::time(nullptr) + later * 24 * 3600;
        std::tm local{};
        localtime_r(&when, &local);
        char day[16];
        std::strftime(day, sizeof day, "%Y%m%d", &local);
        WriteFileBytes(data / (std::string(day) + "000000_" + day + "080000.step"), bytes);
    }
}

// Merlix on a folder of one night's two segments: Merge joins them into the folder above,
// says where, and Merlix ends.
TEST_F(CompanionFlow, MerlixMergesTwoSegmentsAndEnds)
{
    const fs::path data = m_tree.Folder("SpO2") / "Data" / "Seg";
    std::vector<fs::path> segments;
    for (const SpO2DateTime& start : {SpO2DateTime{2021, 6, 1, 22, 0, 0}, SpO2DateTime{2021, 6, 2, 1, 0, 0}}) {
        Segment segment = Segment::FourByte(120, start, start.GetHour());
        segment.userName = L"Ann";
        segments.push_back(segment.Write(data));
    }
    Program merlix(m_screen, m_tree, "Merlix", {data.string(), "English.lng"});
    const std::optional<TopWindow> window = m_screen.WaitForWindow(Titled(merlix.Pid(), "Merlix"));
    ASSERT_TRUE(window) << State(merlix);
    ASSERT_TRUE(m_screen.Drawn(*window)) << State(merlix);
    Shot("window", window->rect);
    // The first user, day and length are chosen already; Merge sits at the bottom right.
    const std::vector<TopWindow> before = m_screen.Windows(merlix.Pid());
    m_screen.Click(window->rect.topLeft() + QPoint(window->rect.width() - 70, window->rect.height() - 37));
    const auto isNew = NotAmong(merlix.Pid(), before);
    const std::optional<TopWindow> box = m_screen.WaitForWindow(isNew);
    ASSERT_TRUE(box) << "no message\n" << State(merlix);
    ASSERT_TRUE(m_screen.Drawn(*box)) << State(merlix);
    Shot("done", box->rect);
    std::vector<fs::path> joints;
    for (const auto& entry : fs::directory_iterator(data.parent_path())) {
        if (entry.path().filename().string().find("joint.SpO2") != std::string::npos) {
            joints.push_back(entry.path());
        }
    }
    ASSERT_EQ(joints.size(), 1u) << State(merlix);
    // Both segments' samples, behind one header.
    EXPECT_GT(fs::file_size(joints[0]), fs::file_size(segments[0]) + 100 * 4) << State(merlix);
    ASSERT_TRUE(m_screen.Activate(*box)) << State(merlix);
    m_screen.Key("Return");
    EXPECT_TRUE(merlix.WaitForExit(kPatienceMs)) << State(merlix);
    EXPECT_EQ(merlix.Report().substr(0, 6), "exit 0") << State(merlix);
}

// "yyyymmddhhmmss" of the local time so many seconds from now: the stamp of a joint name.
std::string StampIn(int seconds)
{
    const std::time_t when = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) + seconds;
    std::tm local{};
    ::localtime_r(&when, &local);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    return stamp;
}

// Merlix on a folder both users write, as a second user finds it: a segment of each fault (no
// samples, no valid start, no indexes in its name, one sample past four weeks, bytes of no
// recording, a recording cut short, a link in a segment's place), two that overlap, and the
// other user's text files under every joint name Merlix could take in the next minutes. The
// first box names each bad segment with its own cause; Merge writes the
// joint recording under the next free set of names and says where, with the segment the overlap
// set aside; the other user's files stay as they were, and Merlix ends.
TEST_F(CompanionFlow, MerlixMergesPastTakenNamesAndNamesEachSegmentSetAside)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "the other user's files need a test running as root";
    }
    const fs::path shared = m_tree.Folder("SpO2") / "Shared";
    ASSERT_TRUE(MakeFolderBothMayWrite(shared, true));
    const fs::path data = shared / "Seg";
    for (const auto& [start, index] : {std::pair{SpO2DateTime{2021, 6, 1, 22, 0, 0}, 1},
                                       std::pair{SpO2DateTime{2021, 6, 1, 22, 1, 0}, 2}}) {
        Segment segment = Segment::FourByte(120, start, index);
        segment.userName = L"Ann";
        segment.dataIndex = index;
        segment.Write(data);
    }
    Segment empty = Segment::FourByte(0, {2021, 6, 1, 23, 0, 0});
    empty.userIndex = 2;
    empty.Write(data);
    Segment leap = Segment::FourByte(5, {2021, 2, 29, 22, 0, 0});
    leap.userIndex = 3;
    leap.Write(data);
    WriteFileBytes(data / "noindex_20210601_1.part", "x");
    // One sample past four weeks, the samples a hole of the length they ask for.
    Segment tooLong = Segment::FourByte(1, {2021, 6, 2, 22, 0, 0});
    tooLong.userIndex = 4;
    tooLong.countOverride = kMostRecordingSamples + 1LL;
    fs::resize_file(tooLong.Write(data), 1084 + 4 * static_cast<std::uintmax_t>(kMostRecordingSamples + 1LL));
    Segment random = Segment::FourByte(10, {2021, 6, 3, 22, 0, 0});
    random.userIndex = 5;
    std::string noise(2000, 'R');
    for (size_t i = 1; i < noise.size(); ++i) {
        noise[i] = static_cast<char>(i * 131 % 251);
    }
    WriteFileBytes(data / Paths::FromWide(random.FileName()), noise);
    Segment cut = Segment::FourByte(10, {2021, 6, 4, 22, 0, 0});
    cut.userIndex = 6;
    WriteFileBytes(data / Paths::FromWide(cut.FileName()), cut.Bytes().substr(0, 1084 + 4 * 9 + 1));
    Segment linked = Segment::FourByte(10, {2021, 6, 5, 22, 0, 0});
    linked.userIndex = 7;
    fs::create_symlink(linked.Write(m_tree.Root()), data / Paths::FromWide(linked.FileName()));
    // Every second of the next six minutes, far past what the flow takes.
    std::vector<fs::path> theirs;
    for (int second = 0; second < 360; ++second) {
        theirs.push_back(shared / ("Ann_1_0_Seg-" + StampIn(second) + "joint.txt"));
    }
    ASSERT_TRUE(OtherUser::Run([&theirs] {
        for (const fs::path& path : theirs) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0 || ::write(fd, "theirs", 6) != 6 || ::close(fd) != 0) {
                return false;
            }
        }
        return true;
    }));

    Program merlix(m_screen, m_tree, "Merlix", {data.string(), "English.lng"});
    // The bad segments, each named with why, before the window.
    const std::optional<TopWindow> setAside = m_screen.WaitForWindow(Of(merlix.Pid()));
    ASSERT_TRUE(setAside) << State(merlix);
    ASSERT_TRUE(m_screen.Drawn(*setAside)) << State(merlix);
    Shot("set-aside", setAside->frame);
    ASSERT_TRUE(m_screen.Activate(*setAside)) << State(merlix);
    m_screen.Key("Return");
    ASSERT_TRUE(m_screen.Gone(setAside->id)) << State(merlix);
    for (const char* renamed : {"Bob_2_1_20210601230000_1.part.data_err", "Bob_3_1_20210229220000_1.part.starttime_err",
                                "noindex_20210601_1.part.filename_err", "Bob_4_1_20210602220000_1.part.data_err",
                                "Bob_5_1_20210603220000_1.part.data_err", "Bob_6_1_20210604220000_1.part.data_err",
                                "Bob_7_1_20210605220000_1.part.data_err"}) {
        EXPECT_TRUE(fs::exists(data / renamed)) << renamed << "\n" << State(merlix);
    }
    EXPECT_TRUE(fs::is_symlink(data / "Bob_7_1_20210605220000_1.part.data_err")) << "the link itself set aside";

    const std::optional<TopWindow> window = m_screen.WaitForWindow(Titled(merlix.Pid(), "Merlix"));
    ASSERT_TRUE(window) << State(merlix);
    ASSERT_TRUE(m_screen.Drawn(*window)) << State(merlix);
    const std::vector<TopWindow> before = m_screen.Windows(merlix.Pid());
    m_screen.Click(window->rect.topLeft() + QPoint(window->rect.width() - 70, window->rect.height() - 37));
    const std::optional<TopWindow> box = m_screen.WaitForWindow(NotAmong(merlix.Pid(), before));
    ASSERT_TRUE(box) << "no message\n" << State(merlix);
    ASSERT_TRUE(m_screen.Drawn(*box)) << State(merlix);
    Shot("merged", box->frame);

    // The joint recording of the next set: "<first stem>-<six characters>.SpO2", with its side
    // files, beside a first stem whose text file is the other user's.
    std::vector<fs::path> joints;
    for (const auto& entry : fs::directory_iterator(shared)) {
        if (entry.path().extension() == ".SpO2") {
            joints.push_back(entry.path());
        }
    }
    ASSERT_EQ(joints.size(), 1u) << State(merlix);
    const std::string stem = joints[0].stem().string();
    ASSERT_GT(stem.size(), 7u) << stem;
    ASSERT_EQ(stem[stem.size() - 7], '-') << stem;
    const fs::path first = shared / (stem.substr(0, stem.size() - 7) + ".txt");
    EXPECT_NE(std::find(theirs.begin(), theirs.end(), first), theirs.end()) << stem << " was no taken name's next";
    for (const char* tail : {".txt", "_60.csv", ".csv"}) {
        EXPECT_TRUE(fs::exists(shared / (stem + tail))) << tail << "\n" << State(merlix);
    }
    EXPECT_TRUE(fs::exists(data / "Ann_1_1_20210601220000_1.part.overlap_err")) << State(merlix);
    for (const fs::path& path : theirs) {
        ASSERT_EQ(ReadFileBytes(path), "theirs") << path;
    }
    ASSERT_TRUE(m_screen.Activate(*box)) << State(merlix);
    m_screen.Key("Return");
    EXPECT_TRUE(merlix.WaitForExit(kPatienceMs)) << State(merlix);
    EXPECT_EQ(merlix.Report().substr(0, 6), "exit 0") << State(merlix);
}

// Drevik on SpO2's step folder: the chart switches from steps to SpO2, and the window's
// close button ends Drevik.
TEST_F(CompanionFlow, DrevikSwitchesItsChartAndCloses)
{
    Program drevik(m_screen, m_tree, "Drevik", {"0", "0"});
    const std::optional<TopWindow> window = m_screen.WaitForWindow(Of(drevik.Pid()));
    ASSERT_TRUE(window) << State(drevik);
    ASSERT_TRUE(m_screen.Drawn(*window)) << State(drevik);
    const QRect chart = window->rect.adjusted(30, 110, -30, -30);
    const QImage spo2 = m_screen.Grab(chart);
    Shot("spo2", window->rect);
    // The button at the top right switches the chart to the pulse rate: another chart, in
    // the window mapped before and after the look (where a window has gone, the screen
    // behind it differs as well).
    m_screen.Click(window->rect.topLeft() + QPoint(window->rect.width() - 60, 71));
    const auto switched = [&] {
        const std::optional<QImage> now = m_screen.GrabMapped(window->id, chart);
        return now && *now != spo2;
    };
    WaitUntil([&] { return switched() || !drevik.Running(); });
    ASSERT_TRUE(switched()) << State(drevik);
    Shot("pulse", window->rect);
    // Drevik has had its chance to end after the switch (see Settle); it runs with its window.
    ExpectRunsAndClosesWell(drevik, *window, "Drevik");
}

// Drevik's step charts without any step data: "No data found." comes before the window, in a
// box centred on the screen (Qt puts a box without an owner a guessed frame's height, 40
// pixels, above the middle, and the window manager's frame goes above that); after OK the
// window comes, and its close button ends Drevik.
TEST_F(CompanionFlow, DrevikSaysNoDataInABoxCentredOnTheScreen)
{
    Program drevik(m_screen, m_tree, "Drevik", {"1", "0"});
    const std::optional<TopWindow> box = m_screen.WaitForWindow(Of(drevik.Pid()));
    ASSERT_TRUE(box) << State(drevik);
    ASSERT_TRUE(m_screen.Drawn(*box)) << State(drevik);
    Shot("no-data", box->frame);
    Shot("no-data-on-the-screen");
    EXPECT_EQ(box->title, "Drevik") << State(drevik);
    EXPECT_TRUE(CentredOverOnTheScreen(*box, QRect(QPoint(0, 0), m_screen.ScreenSize()), m_screen.ScreenSize(), 64))
        << State(drevik);
    ASSERT_TRUE(Ok(*box)) << State(drevik);
    const std::optional<TopWindow> window = m_screen.WaitForWindow(Of(drevik.Pid()));
    ASSERT_TRUE(window) << State(drevik);
    ASSERT_TRUE(m_screen.Drawn(*window)) << State(drevik);
    Shot("window", window->rect);
    ExpectRunsAndClosesWell(drevik, *window, "Drevik");
}

// A step file for the five-minute chart of today and of tomorrow (a flow may run over
// midnight) whose header claims a million values where the file holds none: a hole of the
// length they ask for, which takes no room on the disk. Drevik refuses it in a box that names
// the file, answers while the box shows and after OK, and its close button ends it.
TEST_F(CompanionFlow, DrevikRefusesAStepFileThatClaimsMoreValuesThanARecordHolds)
{
    constexpr int32_t claimed = 1000000;
    const fs::path data = m_tree.Folder("Drevik") / "Data";
    fs::create_directories(data);
    for (int later : {0, 1}) {
        const std::time_t when = std::time(nullptr) + later * 24 * 3600;
        std::tm local{};
        localtime_r(&when, &local);
        char day[16];
        std::strftime(day, sizeof day, "%Y%m%d", &local);
        const fs::path file = data / (std::string(day) + "000000_" + day + "080000.step");
        WriteFileBytes(file, StepFileBuilder::Day(0, claimed).Bytes());
        fs::resize_file(file, 28 + 4 * std::uintmax_t{claimed});
    }
    Program drevik(m_screen, m_tree, "Drevik", {"1", "0"});
    // Without step.db the daily chart says "No data found." first (see above).
    const std::optional<TopWindow> noData = m_screen.WaitForWindow(Of(drevik.Pid()));
    ASSERT_TRUE(noData) << State(drevik);
    ASSERT_TRUE(Ok(*noData)) << State(drevik);
    const std::optional<TopWindow> window = m_screen.WaitForWindow(Of(drevik.Pid()));
    ASSERT_TRUE(window) << State(drevik);
    ASSERT_TRUE(m_screen.Drawn(*window)) << State(drevik);
    // "Five minutes", the second button of the top row: 134, 7, 107, 21 of the dialog's units.
    ASSERT_NO_FATAL_FAILURE(ExpectStepFileRefused(drevik, *window, *noData, QPoint(187, 17), "refused"));
    Shot("window", window->rect);
    ExpectRunsAndClosesWell(drevik, *window, "Drevik");
}

// Step files damaged in their header, in turn: one that ends inside it, and one whose count is
// below zero. Each is refused in a box that names the file, first on the five-minute view and
// then on the calorie chart of the same day (the kind toggle reads the file again); Drevik
// answers while each box shows and after OK, and its close button ends it.
TEST_F(CompanionFlow, DrevikRefusesAStepFileCutInItsHeaderOrCountingBelowZero)
{
    const fs::path data = m_tree.Folder("Drevik") / "Data";
    WriteStepFilesOfTodayAndTomorrow(data, StepFileBuilder::Day(3).Bytes().substr(0, 13));
    Program drevik(m_screen, m_tree, "Drevik", {"1", "0"});
    // Without step.db the daily chart says "No data found." first.
    const std::optional<TopWindow> noData = m_screen.WaitForWindow(Of(drevik.Pid()));
    ASSERT_TRUE(noData) << State(drevik);
    ASSERT_TRUE(Ok(*noData)) << State(drevik);
    const std::optional<TopWindow> window = m_screen.WaitForWindow(Of(drevik.Pid()));
    ASSERT_TRUE(window) << State(drevik);
    ASSERT_TRUE(m_screen.Drawn(*window)) << State(drevik);
    struct Step {
        const char* shot;
        QPoint button; // of the dialog's 507 by 387 units
        std::string bytes;
    };
    const Step steps[] = {
        // "Five minutes", the second button of the top row: 134, 7, 107, 21.
        {"cut-header", QPoint(187, 17), ""},
        // The kind toggle: 431, 26, 73, 19.
        {"count-below-zero", QPoint(467, 35), StepFileBuilder::Day(3, -1).Bytes()},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.shot);
        if (!step.bytes.empty()) {
            WriteStepFilesOfTodayAndTomorrow(data, step.bytes);
        }
        ASSERT_NO_FATAL_FAILURE(ExpectStepFileRefused(drevik, *window, *noData, step.button, step.shot));
    }
    Shot("window", window->rect);
    ExpectRunsAndClosesWell(drevik, *window, "Drevik");
}

// In a program folder other users may write Drevik opens no store: its first chart says so in a
// box (the folder, why, and what to do), it answers after OK, and nothing is made there.
TEST_F(CompanionFlow, DrevikInAProgramFolderOthersMayWriteMakesNoStore)
{
    const fs::path folder = m_tree.Folder("Drevik");
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    Program drevik(m_screen, m_tree, "Drevik", {"1", "0"});
    const std::optional<TopWindow> box = m_screen.WaitForWindow(Of(drevik.Pid()));
    ASSERT_TRUE(box) << State(drevik);
    ASSERT_TRUE(m_screen.Drawn(*box)) << State(drevik);
    Shot("box", box->rect);
    ASSERT_TRUE(Ok(*box)) << State(drevik);
    const std::optional<TopWindow> window = m_screen.WaitForWindow(Of(drevik.Pid()));
    ASSERT_TRUE(window) << State(drevik);
    ASSERT_TRUE(m_screen.Drawn(*window)) << State(drevik);
    EXPECT_FALSE(fs::exists(folder / "step.db"));
    EXPECT_FALSE(fs::exists(folder / "step.db-journal"));
    Shot("window", window->rect);
    ExpectRunsAndClosesWell(drevik, *window, "Drevik");
}

// Drevik's window, laid out in the units of its font, is taller than a 1024 by 768 screen. Once
// the window manager has framed it, it lies wholly on the screen, frame and all, and stays so;
// the chart keeps its margin below, the dialog's face, and most of the window's height.
TEST_F(CompanionFlowOnASmallScreen, DrevikFitsItsWholeWindowOnTheScreen)
{
    Program drevik(m_screen, m_tree, "Drevik", {"0", "0"});
    const std::optional<TopWindow> window = m_screen.WaitForWindow(Of(drevik.Pid()));
    ASSERT_TRUE(window) << State(drevik);
    ASSERT_TRUE(m_screen.Drawn(*window)) << State(drevik);
    const QRect screen(QPoint(0, 0), m_screen.ScreenSize());
    const auto framedOnTheScreen = [&] {
        const std::optional<TopWindow> now = m_screen.Window(window->id);
        return now && now->frame != now->rect && screen.contains(now->frame);
    };
    WaitUntil([&] { return framedOnTheScreen() || !drevik.Running(); });
    ASSERT_TRUE(framedOnTheScreen()) << State(drevik);
    // Drevik has had its chance to move or grow the window again (see Settle).
    EXPECT_TRUE(RunsWithItsWindow(m_screen, drevik, *window, "Drevik")) << State(drevik);
    const std::optional<TopWindow> fitted = m_screen.Window(window->id);
    ASSERT_TRUE(fitted) << State(drevik);
    EXPECT_TRUE(screen.contains(fitted->frame)) << Describe(*fitted) << "\n" << State(drevik);
    EXPECT_GT(fitted->rect.height(), 600) << Describe(*fitted);
    Shot("fitted");
    // The chart ends 30 pixels above the window's bottom edge: the strip below it is the face.
    const QRect below(fitted->rect.left() + 5, fitted->rect.bottom() - 24, fitted->rect.width() - 10, 20);
    const std::optional<QImage> margin = m_screen.GrabMapped(window->id, below);
    ASSERT_TRUE(margin) << State(drevik);
    EXPECT_GT(ColourShare(*margin, qRgb(239, 239, 239)), 0.95) << State(drevik);
    m_screen.CloseWindow(*fitted);
    EXPECT_TRUE(drevik.WaitForExit(kPatienceMs)) << State(drevik);
    EXPECT_EQ(drevik.Report().substr(0, 6), "exit 0") << State(drevik);
}

} // namespace
