// Merlix and Drevik as SpO2 starts them: the built programs on a virtual display with a
// window manager, with the command lines SpO2 gives them, driven through the X server.
#include "tests/display/DisplayHarness.h"

#include "tests/support/SegmentBuilder.h"
#include "tests/support/StepFileBuilder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace display;

class CompanionFlow : public ::testing::Test {
protected:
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

    VirtualDisplay m_screen;
    ProgramTree m_tree;
    int m_failures = 0;
};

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
    EXPECT_TRUE(RunsWithItsWindow(m_screen, drevik, *window, "Drevik")) << State(drevik);
    m_screen.CloseWindow(*window);
    EXPECT_TRUE(drevik.WaitForExit(kPatienceMs)) << State(drevik);
    EXPECT_EQ(drevik.Report().substr(0, 6), "exit 0") << State(drevik);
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
    EXPECT_TRUE(RunsWithItsWindow(m_screen, drevik, *window, "Drevik")) << State(drevik);
    m_screen.CloseWindow(*window);
    EXPECT_TRUE(drevik.WaitForExit(kPatienceMs)) << State(drevik);
    EXPECT_EQ(drevik.Report().substr(0, 6), "exit 0") << State(drevik);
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
    // "Five minutes", the second button of the top row: 134, 7, 107, 21 of the dialog's
    // 507 by 387 units.
    const std::vector<TopWindow> before = m_screen.Windows(drevik.Pid());
    m_screen.Click(window->rect.topLeft() +
                   QPoint(window->rect.width() * 187 / 507, window->rect.height() * 17 / 387));
    const std::optional<TopWindow> box = m_screen.WaitForWindow(NotAmong(drevik.Pid(), before));
    ASSERT_TRUE(box) << "no box\n" << State(drevik);
    ASSERT_TRUE(m_screen.Drawn(*box)) << State(drevik);
    Shot("refused", box->frame);
    EXPECT_EQ(box->title, "Drevik") << State(drevik);
    // Wide enough for the file's path on its line (a box of only "No data found." is not).
    EXPECT_GT(box->rect.width(), noData->rect.width()) << State(drevik);
    EXPECT_TRUE(m_screen.Answers(*box)) << State(drevik);
    ASSERT_TRUE(Ok(*box)) << State(drevik);
    Shot("window", window->rect);
    EXPECT_TRUE(RunsWithItsWindow(m_screen, drevik, *window, "Drevik")) << State(drevik);
    m_screen.CloseWindow(*window);
    EXPECT_TRUE(drevik.WaitForExit(kPatienceMs)) << State(drevik);
    EXPECT_EQ(drevik.Report().substr(0, 6), "exit 0") << State(drevik);
}

} // namespace
