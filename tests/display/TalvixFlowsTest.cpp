// Talvix as a user meets it: the built program on a virtual display with a window manager,
// its case list and trace panel driven by clicks and keys through the X server.
#include "tests/display/DisplayHarness.h"

#include "common/store/CaseStore.h"
#include "common/store/CppSQLite3.h"
#include "tests/ecg/review/EcgStrip.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace display;

class TalvixFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_screen.Ready()) << m_screen.Failure();
        ASSERT_TRUE(m_tree.Ready()) << m_tree.Failure();
        // The case database with one case and its strip, as SpO2 stores a recorder's case.
        try {
            CreateCaseStoreFile(Folder() / "CaseManage.mdb");
            AddCase("Li Wei", "2026-12-13 08:15:30", 10);
            AddCase("Ana Ruiz", "2026-12-14 09:00:00", 10);
            AddCase("Bo Lind", "2026-12-15 10:30:00", 10);
        } catch (const CppSQLite3Exception& e) {
            FAIL() << e.ErrorMessage() << " in " << Folder();
        }
        // Analyze=1: the case list opens a case's trace.
        WriteFileBytes(Folder() / "Settings.ini", "[PAMA]\r\nLANGUAGE=English\r\nAnalyze=1\r\n");
        m_talvix.emplace(m_screen, m_tree, "Talvix");
        const std::optional<TopWindow> main = m_screen.WaitForWindow(Titled(Pid(), "Talvix"));
        ASSERT_TRUE(main) << m_talvix->Report() << Describe(m_screen.Windows());
        m_main = *main;
        // Its face is white below the blue title band.
        ASSERT_TRUE(m_screen.Drawn(m_main, qRgb(255, 255, 255), 0.3)) << State();
    }

    pid_t Pid() const { return m_talvix->Pid(); }
    fs::path Folder() const { return m_tree.Folder("Talvix"); }
    std::string Name() const { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
    QImage Shot(const std::string& step, QRect area = QRect()) const
    {
        return m_screen.Shot("talvix-" + Name() + "-" + step, area);
    }
    std::string State()
    {
        const std::string shot = "failure-" + std::to_string(++m_failures);
        Shot(shot);
        return "Talvix: " + m_talvix->Report() + "\nwindows:" + Describe(m_screen.Windows()) + "\nshot: talvix-" +
               Name() + "-" + shot + ".png";
    }
    std::optional<TopWindow> Main() const
    {
        return m_screen.Find([id = m_main.id](const TopWindow& window) { return window.id == id; });
    }
    QRect MainRect() const
    {
        const std::optional<TopWindow> main = Main();
        return main ? main->rect : QRect();
    }
    // Waits for the condition while Talvix runs: a program that has ended fails at once.
    template <typename Condition>
    bool Wait(Condition condition, int timeoutMs = 15000)
    {
        WaitUntil([&] { return condition() || !m_talvix->Running(); }, timeoutMs);
        return condition();
    }
    // The trace panel: the trace on its pink grid where the case list was.
    bool ShowsTrace() const
    {
        const QRect trace(At(20, 110), QSize(580, 380));
        return ColourShare(m_screen.Grab(trace), qRgb(255, 224, 223), 0) > 0.05;
    }
    // Double-click the first case of the list.
    void OpenTrace()
    {
        m_screen.DoubleClick(At(60, 130));
        ASSERT_TRUE(Wait([&] { return ShowsTrace(); })) << "no trace\n" << State();
    }
    // The remarks in the database, one a line.
    std::string Remarks() const
    {
        const ProgramResult result = RunProgram(
            FindProgram("sqlite3"), {(Folder() / "CaseManage.mdb").string(), "SELECT CaseRemark FROM CaseManage ORDER BY ID"});
        std::string text = result.output;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        return text;
    }
    // The middle of the highlighted row of a list (Fusion's highlight), from its top.
    static std::optional<int> HighlightedRow(const QImage& list)
    {
        long long sum = 0;
        long long count = 0;
        for (int y = 0; y < list.height(); ++y) {
            for (int x = 0; x < list.width(); ++x) {
                const QRgb pixel = list.pixel(x, y);
                if (qBlue(pixel) > 150 && qRed(pixel) < 100 && qGreen(pixel) > 100 && qGreen(pixel) < 180) {
                    sum += y;
                    ++count;
                }
            }
        }
        return count > list.width() ? std::optional<int>(static_cast<int>(sum / count)) : std::nullopt;
    }
    // A point of the main window, from its top left corner.
    QPoint At(int x, int y) const { return MainRect().topLeft() + QPoint(x, y); }

    void AddCase(const char* name, const char* start, int seconds)
    {
        CppSQLite3DB db;
        db.Open((Folder() / "CaseManage.mdb").string().c_str());
        {
            CppSQLite3Statement insert = db.CompileStatement(
                "INSERT INTO CaseManage (CaseName, CaseSex, CaseAge, CaseSmpTime, CaseLength, CaseRemark, CaseType) "
                "VALUES (?, '0', '52', ?, ?, 'HR:72', 0)");
            insert.Bind(1, name);
            insert.Bind(2, start);
            insert.Bind(3, std::to_string(seconds * 250).c_str());
            insert.ExecuteUpdate();
        }
        const int id = db.ExecuteScalar("SELECT max(ID) FROM CaseManage");
        db.Close();
        const std::wstring dataDir = (Folder() / "data").wstring() + L"/";
        const std::optional<fs::path> folder = CaseFolderPath(dataDir, QString::fromUtf8(start).toStdWString(), id);
        ASSERT_TRUE(folder);
        fs::create_directories(*folder);
        ASSERT_TRUE(WriteEcgSamples(*folder / "ecg.dat", EcgStrip(seconds)));
    }

    VirtualDisplay m_screen;
    ProgramTree m_tree;
    std::optional<Program> m_talvix;
    TopWindow m_main;
    int m_failures = 0;
};

TEST_F(TalvixFlow, PrintPreviewKeepsTheRemarkAndTalvixRuns)
{
    Shot("list", m_main.rect);
    OpenTrace();
    // A remark typed after the recorder's "HR:72".
    m_screen.Click(At(750, 250));
    m_screen.Key("ctrl+End");
    m_screen.Type(" sinus rhythm");

    // Print Preview: the page in a window of its own; its close button back to the trace.
    const std::vector<TopWindow> before = m_screen.Windows(Pid());
    m_screen.Click(At(695, 474));
    const auto isNew = NotAmong(Pid(), before);
    const std::optional<TopWindow> preview =
        m_screen.WaitForWindow([&](const TopWindow& w) { return isNew(w) && !w.popup && w.title == "Print Preview"; });
    ASSERT_TRUE(preview) << "no preview\n" << State();
    ASSERT_TRUE(m_screen.Drawn(*preview, qRgb(255, 255, 255), 0.1)) << State();
    Shot("preview", preview->rect);
    m_screen.CloseWindow(*preview);
    ASSERT_TRUE(m_screen.Gone(preview->id)) << State();

    // Talvix runs on with the trace panel; leaving it stores the remark typed before.
    ASSERT_TRUE(Wait([&] { return Main().has_value(); })) << "no main window\n" << State();
    ASSERT_TRUE(Wait([&] { return ShowsTrace(); })) << "no trace\n" << State();
    Shot("after-preview", MainRect());
    m_screen.DoubleClick(At(300, 400));
    EXPECT_TRUE(Wait([&] { return Remarks().find("HR:72 sinus rhythm") != std::string::npos; }))
        << Remarks() << "\n" << State();
    EXPECT_TRUE(m_talvix->Running()) << State();
}

// Each drop-down list opens at its control: clicked at a point of the control, the list
// spans that point's column and, as Qt's style places it, its current item (the highlighted
// row) lies over the control.
TEST_F(TalvixFlow, DropDownListsOpenAtTheirControls)
{
    enum class Where { ListPanel, TracePanel, Settings };
    struct DropDown {
        const char* name;
        QPoint at; // in its window
        Where where;
    };
    const DropDown dropDowns[] = {
        {"sex", {804, 205}, Where::ListPanel},    {"length", {804, 260}, Where::ListPanel},
        {"gain", {793, 340}, Where::TracePanel},  {"speed", {793, 368}, Where::TracePanel},
        {"lines", {793, 396}, Where::TracePanel}, {"language", {300, 78}, Where::Settings},
    };
    for (const DropDown& dropDown : dropDowns) {
        SCOPED_TRACE(dropDown.name);
        std::optional<TopWindow> settings;
        if (dropDown.where == Where::TracePanel && !ShowsTrace()) {
            OpenTrace();
        }
        if (dropDown.where == Where::Settings) {
            // The caption's settings button, left of the minimise button.
            const std::vector<TopWindow> before = m_screen.Windows(Pid());
            m_screen.Click(At(m_main.rect.width() - 65, 12));
            const auto isNew = NotAmong(Pid(), before);
            settings = m_screen.WaitForWindow([&](const TopWindow& w) { return isNew(w) && !w.popup; });
            ASSERT_TRUE(settings) << "no settings dialog\n" << State();
            ASSERT_TRUE(m_screen.Drawn(*settings, qRgb(255, 255, 255), 0.3)) << State();
            // It opens over the middle of the main window.
            EXPECT_LE((settings->rect.center() - MainRect().center()).manhattanLength(), 80) << Describe(*settings);
        }
        const QPoint at = (settings ? settings->rect.topLeft() : MainRect().topLeft()) + dropDown.at;
        m_screen.Click(at);
        const std::optional<TopWindow> list = m_screen.WaitForWindow(PopupOf(Pid()));
        ASSERT_TRUE(list) << "no list\n" << State();
        ASSERT_TRUE(WaitUntil([&] { return !m_screen.Grab(list->rect).isNull(); }));
        const QImage shot = Shot(std::string("list-") + dropDown.name);
        EXPECT_TRUE(list->rect.left() <= at.x() && at.x() <= list->rect.right())
            << "clicked at " << at.x() << "," << at.y() << "; the list: " << Describe(*list);
        EXPECT_TRUE(list->rect.adjusted(0, -30, 0, 30).contains(at))
            << "clicked at " << at.x() << "," << at.y() << "; the list: " << Describe(*list);
        const std::optional<int> current = HighlightedRow(m_screen.Grab(list->rect));
        if (current) {
            EXPECT_NEAR(list->rect.top() + *current, at.y(), 15)
                << "the current item lies elsewhere; the list: " << Describe(*list);
        }
        m_screen.Key("Escape");
        ASSERT_TRUE(m_screen.Gone(list->id)) << State();
        if (settings) {
            m_screen.Click(settings->rect.topLeft() + QPoint(377, 342)); // Cancel
            ASSERT_TRUE(m_screen.Gone(settings->id)) << State();
        }
    }
    EXPECT_TRUE(m_talvix->Running()) << State();
}

// The row menu of several selected rows opens where the right button was pressed.
TEST_F(TalvixFlow, RowMenuOpensAtThePointer)
{
    m_screen.Click(At(60, 130));
    m_screen.Key("ctrl+a");
    const QPoint at = At(200, 150);
    m_screen.Click(at, 3);
    const std::optional<TopWindow> menu = m_screen.WaitForWindow(PopupOf(Pid()));
    ASSERT_TRUE(menu) << "no menu\n" << State();
    Shot("menu");
    EXPECT_LE((menu->rect.topLeft() - at).manhattanLength(), 12) << Describe(*menu);
    m_screen.Key("Escape");
    ASSERT_TRUE(m_screen.Gone(menu->id)) << State();
    EXPECT_TRUE(m_talvix->Running()) << State();
}

} // namespace
