// Talvix as a user meets it: the built program on a virtual display with a window manager,
// its case list and trace panel driven by clicks and keys through the X server.
#include "tests/display/DisplayHarness.h"

#include "common/store/CaseStore.h"
#include "common/store/CppSQLite3.h"
#include "tests/ecg/review/EcgStrip.h"
#include "tests/support/FailingOpener.h"
#include "tests/support/OtherUser.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempFolder.h"

#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace display;

// The names of the files in a folder, sorted.
std::vector<std::string> FilesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A folder marked immutable for the life of the object: nobody, root included, may rename
// it or change what it holds.
class Immutable {
public:
    explicit Immutable(fs::path folder) : m_folder(std::move(folder)) {}
    ~Immutable() { Change(false); }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    bool Set() const { return Change(true); }

private:
    bool Change(bool on) const
    {
        const int fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    fs::path m_folder;
};

class TalvixFlow : public ::testing::Test {
protected:
    explicit TalvixFlow(QSize screen = QSize(1280, 1024)) : m_screen(screen) {}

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
        WriteFileBytes(Folder() / "Settings.ini", "[PAMA]\r\nLANGUAGE=" + m_language + "\r\nAnalyze=1\r\n");
        m_talvix.emplace(m_screen, m_tree, "Talvix");
        const std::optional<TopWindow> main = m_screen.WaitForWindow(Titled(Pid(), "Talvix"));
        ASSERT_TRUE(main) << m_talvix->Report() << Describe(m_screen.Windows());
        m_main = *main;
        // Its face is white below the blue title band.
        ASSERT_TRUE(m_screen.Drawn(m_main, qRgb(255, 255, 255), 0.3)) << State();
    }

    // A flow that keeps Talvix to its end closes it as a user does, and it exits cleanly.
    void TearDown() override
    {
        if (m_talvix && m_talvix->Running() && !HasFailure()) {
            EXPECT_TRUE(Ends());
        }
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
    std::optional<TopWindow> Main() const { return m_screen.Window(m_main.id); }
    QRect MainRect() const
    {
        const std::optional<TopWindow> main = Main();
        return main ? main->rect : QRect();
    }
    // Waits for the condition while Talvix runs: a program that has ended fails at once.
    template <typename Condition>
    bool Wait(Condition condition, int timeoutMs = kPatienceMs)
    {
        // The answer of the last look: a second look could differ (a database read while the
        // program writes it), and the look that ended the wait is the one that counts.
        bool met = false;
        WaitUntil([&] { return (met = condition()) || !m_talvix->Running(); }, timeoutMs);
        return met;
    }
    // The trace panel: the trace on its pink grid where the case list was, in the main
    // window mapped before and after the look.
    bool ShowsTrace() const
    {
        const std::optional<QImage> trace = m_screen.GrabMapped(m_main.id, QRect(At(20, 110), QSize(580, 380)));
        return trace && ColourShare(*trace, qRgb(255, 224, 223), 0) > 0.05;
    }
    // Every flow's end, unless Talvix is to end: it has had its chance to end after the last
    // step (see Settle), and it still runs with its main window mapped.
    ::testing::AssertionResult RunsWithItsWindow()
    {
        ::testing::AssertionResult result = display::RunsWithItsWindow(m_screen, *m_talvix, m_main, "Talvix");
        if (!result) {
            result << State();
        }
        return result;
    }
    // The user ends Talvix with the close button of its own caption, at the top right: it
    // exits with 0, which in the sanitizer build says too that it left no leak (a leak report
    // makes the exit another).
    ::testing::AssertionResult Ends()
    {
        if (!m_screen.Activate(m_main)) {
            return ::testing::AssertionFailure() << "Talvix does not take the focus\n" << State();
        }
        m_screen.Click(At(MainRect().width() - 17, 12));
        if (!m_talvix->WaitForExit(kPatienceMs)) {
            return ::testing::AssertionFailure() << "Talvix did not end\n" << State();
        }
        const std::string report = m_talvix->Report();
        if (report.rfind("exit 0;", 0) != 0) {
            return ::testing::AssertionFailure() << "Talvix ended badly: " << report;
        }
        return ::testing::AssertionSuccess();
    }
    // Double-click the first case of the list.
    void OpenTrace()
    {
        m_screen.DoubleClick(At(60, 130));
        ASSERT_TRUE(Wait([&] { return ShowsTrace(); })) << "no trace\n" << State();
    }
    // The remarks in the database, one a line.
    std::string Remarks() const { return Query("SELECT CaseRemark FROM CaseManage ORDER BY ID"); }
    // What the query gives on the database, as sqlite3 prints it.
    std::string Query(const std::string& sql) const
    {
        const ProgramResult result = RunProgram(FindProgram("sqlite3"), {(Folder() / "CaseManage.mdb").string(), sql});
        std::string text = result.output;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        return text;
    }
    // Types after the text of the trace panel's diagnosis edit.
    void TypeRemark(std::string_view text)
    {
        m_screen.Click(At(750, 250));
        m_screen.Key("ctrl+End");
        m_screen.Type(text);
    }
    // A new window of Talvix's (a message box, a dialog) once it is drawn.
    std::optional<TopWindow> NewWindow(const std::vector<TopWindow>& before)
    {
        const auto isNew = NotAmong(Pid(), before);
        std::optional<TopWindow> window =
            m_screen.WaitForWindow([&](const TopWindow& w) { return isNew(w) && !w.popup; });
        if (window) {
            m_screen.Drawn(*window);
        }
        return window;
    }
    // Clicks a point and answers the message box it opens with its first button (Return).
    std::optional<TopWindow> ClickAndAnswer(QPoint at)
    {
        const std::vector<TopWindow> before = m_screen.Windows(Pid());
        m_screen.Click(at);
        std::optional<TopWindow> box = NewWindow(before);
        if (box) {
            m_screen.Activate(*box);
            m_screen.Key("Return");
            m_screen.Gone(box->id);
        }
        return box;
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
    // The help button of the title band.
    QPoint HelpButton() const { return At(MainRect().width() - 89, 12); }
    // Waits until the window lies over the main window, wholly on the screen (see
    // CentredOverOnTheScreen); the last look.
    ::testing::AssertionResult OverTheMainWindow(unsigned long id)
    {
        const auto placed = [&] {
            const std::optional<TopWindow> window = m_screen.Window(id);
            const std::optional<TopWindow> main = Main();
            return window && main ? CentredOverOnTheScreen(*window, main->frame, m_screen.ScreenSize())
                                  : ::testing::AssertionFailure() << "a window has gone\n";
        };
        Wait([&] { return bool(placed()); });
        return placed();
    }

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
    std::string m_language = "English"; // the one Settings.ini names
    std::optional<Program> m_talvix;
    TopWindow m_main;
    int m_failures = 0;
};

TEST_F(TalvixFlow, PrintPreviewKeepsTheRemarkAndTalvixRuns)
{
    Shot("list", m_main.rect);
    OpenTrace();
    // A remark typed after the recorder's "HR:72", with the keyboard on Talvix's window.
    ASSERT_TRUE(m_screen.Activate(m_main)) << State();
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
    EXPECT_TRUE(RunsWithItsWindow());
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
            m_screen.Click(settings->rect.bottomRight() - QPoint(61, 33)); // Cancel, at the bottom right
            ASSERT_TRUE(m_screen.Gone(settings->id)) << State();
        }
    }
    EXPECT_TRUE(RunsWithItsWindow());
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
    EXPECT_TRUE(RunsWithItsWindow());
}

// Closing the window from the trace panel stores what was typed there.
TEST_F(TalvixFlow, ClosingFromTheTracePanelKeepsTheRemark)
{
    OpenTrace();
    TypeRemark(" then closed");
    ASSERT_TRUE(Ends());
    EXPECT_NE(Remarks().find("HR:72 then closed"), std::string::npos) << Remarks();
}

// Without a printer queue, Print offers a PDF file in the home folder; OK writes the report
// there, with the remark typed just before, which the case holds already while the dialog
// shows. Talvix runs on with the trace panel.
TEST_F(TalvixFlow, PrintWithoutAPrinterQueueWritesAPdfFile)
{
    OpenTrace();
    TypeRemark(" printed");
    const std::vector<TopWindow> before = m_screen.Windows(Pid());
    m_screen.Click(At(815, 474));
    const std::optional<TopWindow> dialog = NewWindow(before);
    ASSERT_TRUE(dialog) << "no print dialog\n" << State();
    Shot("print-dialog", dialog->rect);
    EXPECT_NE(Remarks().find("HR:72 printed"), std::string::npos) << Remarks();
    m_screen.Activate(*dialog);
    m_screen.Key("Return");
    ASSERT_TRUE(m_screen.Gone(dialog->id)) << State();
    const fs::path pdf = m_tree.Home() / "ECG Report.pdf";
    ASSERT_TRUE(Wait([&] { return fs::exists(pdf) && fs::file_size(pdf) > 0; })) << State();
    const ProgramResult text = RunProgram(FindProgram("pdftotext"), {pdf.string(), "-"});
    EXPECT_NE(text.output.find("Li Wei"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("HR:72 printed"), std::string::npos) << text.output;
    EXPECT_TRUE(Wait([&] { return ShowsTrace(); })) << State();
    EXPECT_TRUE(RunsWithItsWindow());
}

// A case whose folder cannot be moved (an immutable folder, which not even root may rename)
// stays in the list whole, and a box says so; Delete All then removes the other cases whole,
// hidden files and all, and only cases: the download buffer and other files under data/ stay.
TEST_F(TalvixFlow, DeleteKeepsTheCaseWhoseFilesStayAndDeleteAllOnlyCases)
{
    const fs::path data = Folder() / "data";
    const std::optional<fs::path> held = CaseFolderPath(data.wstring() + L"/", L"2026-12-13 08:15:30", 1);
    ASSERT_TRUE(held);
    const std::optional<fs::path> hidden = CaseFolderPath(data.wstring() + L"/", L"2026-12-14 09:00:00", 2);
    ASSERT_TRUE(hidden);
    WriteFileBytes(*hidden / ".hidden", "x");
    WriteFileBytes(data / "tmp.dat", "buffer");
    const std::vector<std::string> heldFiles = FilesIn(*held);
    ASSERT_FALSE(heldFiles.empty());
    const Immutable immutable(*held);
    if (!immutable.Set()) {
        GTEST_SKIP() << "this file system keeps no immutable folders";
    }
    // Delete on the first case: the question, then the box that it stays.
    m_screen.Click(At(60, 130));
    ASSERT_TRUE(ClickAndAnswer(At(695, 512))) << "no question\n" << State();
    const std::optional<TopWindow> kept = NewWindow({m_main});
    ASSERT_TRUE(kept) << "no box about the case that stays\n" << State();
    Shot("case-kept", kept->rect);
    m_screen.Activate(*kept);
    m_screen.Key("Return");
    ASSERT_TRUE(m_screen.Gone(kept->id)) << State();
    EXPECT_EQ(Query("SELECT ID FROM CaseManage ORDER BY ID"), "1\n2\n3");
    Shot("list-after-delete", MainRect());

    // Delete All: the question names three cases; the first stays again.
    ASSERT_TRUE(ClickAndAnswer(At(818, 512))) << "no question\n" << State();
    const std::optional<TopWindow> keptAgain = NewWindow({m_main});
    ASSERT_TRUE(keptAgain) << "no box about the case that stays\n" << State();
    m_screen.Activate(*keptAgain);
    m_screen.Key("Return");
    ASSERT_TRUE(m_screen.Gone(keptAgain->id)) << State();
    EXPECT_EQ(Query("SELECT ID FROM CaseManage ORDER BY ID"), "1");
    EXPECT_TRUE(fs::exists(data / "tmp.dat"));
    EXPECT_EQ(FilesIn(*held), heldFiles) << "the kept case lost files";
    EXPECT_FALSE(fs::exists(data / "2026-12-14"));
    EXPECT_FALSE(fs::exists(data / "2026-12-15"));
    Shot("list-after-delete-all", MainRect());
    EXPECT_TRUE(RunsWithItsWindow());
}


// Delete All over many cases that all stay for one cause (a link of another user's where
// their day's folder belongs): one box says the cause once with the count of its cases, fits the screen with its
// caption and its button on it, and Return closes it.
TEST_F(TalvixFlow, DeleteAllOfManyKeptCasesSaysTheCauseOnceInABoxThatFits)
{
    constexpr int kKept = 109;
    for (int i = 0; i < kKept; ++i) {
        AddCase("Kim Holm", "2026-12-16 07:00:00", 1);
    }
    const fs::path day = Folder() / "data" / "2026-12-16";
    fs::rename(day, Folder() / "elsewhere");
    fs::create_directory_symlink(Folder() / "elsewhere", day);
    // The link another user's: a link of the user's own where a folder belongs is followed.
    ASSERT_EQ(::lchown(day.c_str(), 65534, 65534), 0);
    ASSERT_TRUE(ClickAndAnswer(At(818, 512))) << "no question\n" << State();
    const std::optional<TopWindow> kept = NewWindow({m_main});
    ASSERT_TRUE(kept) << "no box about the cases that stay\n" << State();
    const QRect screen(QPoint(0, 0), m_screen.ScreenSize());
    // The box with its title bar above it.
    const QRect framed = kept->rect.adjusted(-8, -32, 8, 8).intersected(screen);
    Shot("kept-box", framed);
    EXPECT_TRUE(screen.contains(kept->rect)) << Describe(*kept);
    EXPECT_GE(kept->rect.top(), 20) << "the title bar is on the screen\n" << Describe(*kept);
    EXPECT_LE(kept->rect.height(), 1000 - 40) << "a screen 1000 pixels high holds it\n" << Describe(*kept);
    EXPECT_LE(kept->rect.height(), 200) << "one line for the cause, not one for each case\n" << Describe(*kept);
    m_screen.Activate(*kept);
    m_screen.Key("Return");
    ASSERT_TRUE(m_screen.Gone(kept->id)) << State();
    EXPECT_EQ(Query("SELECT count(*) FROM CaseManage"), std::to_string(kKept));
    EXPECT_TRUE(RunsWithItsWindow());
}

// Delete All while the cases of one day, then of two, stay for one cause (a link of another
// user's where each day's folder belongs): the second box gives each day's folder a line of
// its own, so it stands taller than the first by a line at least. Return closes each.
TEST_F(TalvixFlow, DeleteAllGivesEachDayFolderThatKeptCasesItsOwnLine)
{
    // The day's folder moved aside and another user's link put in its place.
    const auto othersLinkFor = [&](const char* day) {
        const fs::path folder = Folder() / "data" / day;
        const fs::path aside = Folder() / (std::string("elsewhere-") + day);
        fs::rename(folder, aside);
        fs::create_directory_symlink(aside, folder);
        return ::lchown(folder.c_str(), 65534, 65534) == 0;
    };
    // Delete All answered Yes; the box about the cases that stay, shot and closed.
    const auto keptBox = [&](const std::string& step) -> std::optional<TopWindow> {
        if (!ClickAndAnswer(At(818, 512))) {
            return std::nullopt;
        }
        const std::optional<TopWindow> kept = NewWindow({m_main});
        if (kept) {
            const QRect screen(QPoint(0, 0), m_screen.ScreenSize());
            Shot(step, kept->rect.adjusted(-8, -32, 8, 8).intersected(screen));
            m_screen.Activate(*kept);
            m_screen.Key("Return");
            m_screen.Gone(kept->id);
        }
        return kept;
    };
    AddCase("Kim Holm", "2026-12-16 07:00:00", 1);
    AddCase("Kim Holm", "2026-12-16 07:30:00", 1);
    ASSERT_TRUE(othersLinkFor("2026-12-16"));
    const std::optional<TopWindow> oneDay = keptBox("one-day-kept");
    ASSERT_TRUE(oneDay) << "no box about the cases that stay\n" << State();
    EXPECT_EQ(Query("SELECT count(*) FROM CaseManage"), "2");

    AddCase("Eva Berg", "2026-12-17 08:00:00", 1);
    ASSERT_TRUE(othersLinkFor("2026-12-17"));
    const std::optional<TopWindow> twoDays = keptBox("two-days-kept");
    ASSERT_TRUE(twoDays) << "no box about the cases that stay\n" << State();
    EXPECT_GE(twoDays->rect.height(), oneDay->rect.height() + 10)
        << "the second day's folder has no line of its own\n" << Describe(*oneDay) << Describe(*twoDays);
    EXPECT_EQ(Query("SELECT count(*) FROM CaseManage"), "3");
    EXPECT_TRUE(RunsWithItsWindow());
}

// Delete All while sixty cases of one day stay for one cause, their own folders this time (a
// link of another user's where each case's folder belongs): the box names the day's folder
// once with the count of its cases, a line rather than sixty. Return closes it.
TEST_F(TalvixFlow, DeleteAllOfSixtyCaseFoldersOfOneDayNamesTheDayFolderOnce)
{
    constexpr int kKept = 60;
    for (int i = 0; i < kKept; ++i) {
        AddCase("Kim Holm", "2026-12-16 07:00:00", 1);
    }
    const fs::path day = Folder() / "data" / "2026-12-16";
    const fs::path elsewhere = Folder() / "elsewhere";
    fs::create_directory(elsewhere);
    std::vector<fs::path> cases;
    for (const auto& entry : fs::directory_iterator(day)) {
        cases.push_back(entry.path());
    }
    ASSERT_EQ(cases.size(), static_cast<size_t>(kKept));
    for (const fs::path& folder : cases) {
        const fs::path aside = elsewhere / folder.filename();
        fs::rename(folder, aside);
        fs::create_directory_symlink(aside, folder);
        ASSERT_EQ(::lchown(folder.c_str(), 65534, 65534), 0);
    }
    ASSERT_TRUE(ClickAndAnswer(At(818, 512))) << "no question\n" << State();
    const std::optional<TopWindow> kept = NewWindow({m_main});
    ASSERT_TRUE(kept) << "no box about the cases that stay\n" << State();
    const QRect screen(QPoint(0, 0), m_screen.ScreenSize());
    Shot("kept-box", kept->rect.adjusted(-8, -32, 8, 8).intersected(screen));
    EXPECT_TRUE(screen.contains(kept->rect)) << Describe(*kept);
    EXPECT_LE(kept->rect.height(), 200) << "one line for the day's folder, not one for each case\n"
                                        << Describe(*kept);
    m_screen.Activate(*kept);
    m_screen.Key("Return");
    ASSERT_TRUE(m_screen.Gone(kept->id)) << State();
    EXPECT_EQ(Query("SELECT count(*) FROM CaseManage"), std::to_string(kKept));
    EXPECT_TRUE(RunsWithItsWindow());
}

// The About entry of the main window's menu (a right click on its title band) opens the About
// box, captioned in the user's language; Return closes it and Talvix runs on.
struct AboutLanguage {
    const char* language;
    const char* caption;
};

void PrintTo(const AboutLanguage& c, std::ostream* os)
{
    *os << c.language;
}

class TalvixAbout : public TalvixFlow, public ::testing::WithParamInterface<AboutLanguage> {
protected:
    void SetUp() override
    {
        m_language = GetParam().language;
        TalvixFlow::SetUp();
    }
};

TEST_P(TalvixAbout, TheMenusAboutEntryOpensTheBoxInTheUsersLanguage)
{
    m_screen.Click(At(400, 40), 3);
    const std::optional<TopWindow> menu = m_screen.WaitForWindow(PopupOf(Pid()));
    ASSERT_TRUE(menu) << "no menu\n" << State();
    // Shots by the language: the test's own name holds a '/'.
    const std::string shot = std::string("talvix-About-") + GetParam().language;
    m_screen.Shot(shot + "-menu");
    m_screen.Key("Down");
    m_screen.Key("Return");
    const std::optional<TopWindow> about = m_screen.WaitForWindow([&](const TopWindow& w) {
        return w.pid == Pid() && !w.popup && w.id != m_main.id;
    });
    ASSERT_TRUE(about) << "no About box\n" << State();
    m_screen.Drawn(*about);
    const QRect screen(QPoint(0, 0), m_screen.ScreenSize());
    m_screen.Shot(shot + "-box", about->frame.adjusted(-4, -4, 4, 4).intersected(screen));
    EXPECT_EQ(about->title, GetParam().caption) << Describe(*about);
    m_screen.Activate(*about);
    m_screen.Key("Return");
    ASSERT_TRUE(m_screen.Gone(about->id)) << State();
    EXPECT_TRUE(RunsWithItsWindow());
}

INSTANTIATE_TEST_SUITE_P(Languages, TalvixAbout,
                         ::testing::Values(AboutLanguage{"English", "About Talvix"},
                                           AboutLanguage{"German", "Über Talvix"},
                                           AboutLanguage{"Chinese", "关于 Talvix"}),
                         [](const ::testing::TestParamInfo<AboutLanguage>& info) { return info.param.language; });

// Talvix started without its case database, or in another language with something in the
// database's place that it cannot open, or its database in a folder others may write: one box
// names the file and why (in that language: the offscreen tests read its words), wide enough
// for it and whole on the screen, no main window shown, and Return on it ends Talvix cleanly;
// in the folder others may write nothing was written, Settings.ini neither.
enum class InTheStoresPlace { Nothing, Folder, OthersFile, SharedFolder };

struct UnopenedStore {
    const char* name;
    const char* languageIndex; // the command line's; none: the language last chosen
    InTheStoresPlace inPlace;
};

void PrintTo(const UnopenedStore& c, std::ostream* os)
{
    *os << c.name;
}

class TalvixWithAStoreItCannotOpen : public ::testing::TestWithParam<UnopenedStore> {};

TEST_P(TalvixWithAStoreItCannotOpen, NamesTheFileAndWhyThenEnds)
{
    const UnopenedStore& c = GetParam();
    if (c.inPlace == InTheStoresPlace::OthersFile && !OtherUser::Possible()) {
        GTEST_SKIP() << "another user's file needs a test running as root";
    }
    VirtualDisplay screen(QSize(1280, 1024));
    ASSERT_TRUE(screen.Ready()) << screen.Failure();
    ProgramTree tree;
    ASSERT_TRUE(tree.Ready()) << tree.Failure();
    const fs::path store = tree.Folder("Talvix") / "CaseManage.mdb";
    ASSERT_FALSE(fs::exists(store));
    if (c.inPlace == InTheStoresPlace::Folder) {
        ASSERT_TRUE(fs::create_directory(store));
    } else if (c.inPlace == InTheStoresPlace::OthersFile) {
        CreateCaseStoreFile(store);
        ASSERT_EQ(::chown(store.c_str(), OtherUser::kUid, OtherUser::kUid), 0);
    } else if (c.inPlace == InTheStoresPlace::SharedFolder) {
        CreateCaseStoreFile(store);
        ASSERT_EQ(::chmod(store.parent_path().c_str(), 0777), 0);
    }
    const fs::path settings = tree.Folder("Talvix") / "Settings.ini";
    const std::optional<std::string> settingsBefore =
        fs::exists(settings) ? std::optional<std::string>(ReadFileBytes(settings)) : std::nullopt;
    std::vector<std::string> arguments;
    if (c.languageIndex) {
        arguments.emplace_back(c.languageIndex);
    }
    Program talvix(screen, tree, "Talvix", arguments);
    const pid_t pid = talvix.Pid();
    const std::optional<TopWindow> box =
        screen.WaitForWindow([&](const TopWindow& w) { return w.pid == pid && !w.popup; });
    ASSERT_TRUE(box) << talvix.Report() << Describe(screen.Windows());
    screen.Drawn(*box);
    const QRect whole(QPoint(0, 0), screen.ScreenSize());
    screen.Shot(std::string("talvix-") + c.name + "-box", box->frame.adjusted(-4, -4, 4, 4).intersected(whole));
    EXPECT_TRUE(whole.contains(box->frame)) << Describe(*box);
    EXPECT_EQ(screen.Windows(pid).size(), 1u) << Describe(screen.Windows());
    screen.Activate(*box);
    screen.Key("Return");
    ASSERT_TRUE(talvix.WaitForExit(kPatienceMs)) << talvix.Report() << Describe(screen.Windows());
    EXPECT_EQ(talvix.Report().rfind("exit 0;", 0), 0u) << talvix.Report();
    switch (c.inPlace) {
    case InTheStoresPlace::Nothing:
        EXPECT_FALSE(fs::exists(store));
        break;
    case InTheStoresPlace::Folder:
        EXPECT_TRUE(fs::is_directory(store));
        break;
    case InTheStoresPlace::OthersFile:
        EXPECT_TRUE(fs::is_regular_file(store));
        break;
    case InTheStoresPlace::SharedFolder:
        EXPECT_EQ(fs::exists(settings), settingsBefore.has_value());
        if (settingsBefore) {
            EXPECT_EQ(ReadFileBytes(settings), *settingsBefore);
        }
        EXPECT_FALSE(fs::exists(store.parent_path() / "data"));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Places, TalvixWithAStoreItCannotOpen,
                         ::testing::Values(UnopenedStore{"NoDatabase", nullptr, InTheStoresPlace::Nothing},
                                           UnopenedStore{"FolderForDatabase-German", "4", InTheStoresPlace::Folder},
                                           UnopenedStore{"OthersDatabase-Chinese", "1", InTheStoresPlace::OthersFile},
                                           UnopenedStore{"FolderOthersMayWrite-German", "4",
                                                         InTheStoresPlace::SharedFolder}),
                         [](const ::testing::TestParamInfo<UnopenedStore>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// A machine without a browser: no program on the PATH opens a manual.
class TalvixWithoutABrowser : public TalvixFlow {
protected:
    void SetUp() override
    {
        // The program takes its PATH with it; the test's own stays as it was.
        const ScopedEnvironment noPrograms("PATH", m_noPrograms.Path().string());
        TalvixFlow::SetUp();
    }

    TempFolder m_noPrograms;
};

// Help shows the shipped manual in a window of Talvix's own; the main window stays usable
// meanwhile (its list opens a case's trace), a second Help brings the same window forward,
// and closing it leaves Talvix as it was.
TEST_F(TalvixWithoutABrowser, HelpOpensTheManualInItsOwnWindowWhileTheMainWindowStaysUsable)
{
    m_screen.Click(HelpButton());
    const std::optional<TopWindow> manual = m_screen.WaitForWindow(Titled(Pid(), "Talvix user manual"));
    ASSERT_TRUE(manual) << "no manual window\n" << State();
    ASSERT_TRUE(m_screen.Drawn(*manual, qRgb(255, 255, 255), 0.5)) << State();
    Shot("manual", manual->rect);
    ASSERT_TRUE(OverTheMainWindow(manual->id)) << State();
    // No "Can't find help topics!" beside it: the main window and the manual, nothing else.
    EXPECT_EQ(m_screen.Windows(Pid()).size(), 2u) << State();
    // The user moves it down, out of the way of the list, through the window manager. The
    // window places itself once, when its frame is first known, which on a busy machine can
    // come after a move this early: the move is asked again until it holds (to the same place).
    const TopWindow over = m_screen.Window(manual->id).value_or(*manual);
    const int below = At(60, 130).y() + 40;
    const std::vector<std::string> move = {"windowmove", std::to_string(manual->id), std::to_string(over.rect.left()),
                                           std::to_string(below + over.rect.top() - over.frame.top())};
    ASSERT_TRUE(Wait([&] {
        const std::optional<TopWindow> now = m_screen.Window(manual->id);
        if (now && now->frame.top() >= below - 1) {
            return true;
        }
        RunProgram(FindProgram("xdotool"), move, {"DISPLAY=" + m_screen.Name()});
        return false;
    })) << "the manual did not move\n" << State();
    OpenTrace();
    Shot("both", MainRect().united(manual->rect));
    // A second Help: the same window, no message box.
    m_screen.Click(HelpButton());
    EXPECT_TRUE(Wait([&] { return m_screen.ActiveWindow() == manual->id; })) << State();
    EXPECT_EQ(m_screen.Windows(Pid()).size(), 2u) << State();
    m_screen.CloseWindow(*manual);
    ASSERT_TRUE(m_screen.Gone(manual->id)) << State();
    // What the manual covered is drawn again by Talvix after the window has gone.
    EXPECT_TRUE(Wait([&] { return ShowsTrace(); })) << State();
    EXPECT_TRUE(RunsWithItsWindow());
}

// A machine whose desktop opener finds no method for the manual, as xdg-open does without a
// browser: it says so on its standard error and ends with 3. Its screen is 1000 pixels high.
class TalvixWithAFailingOpener : public TalvixFlow {
protected:
    TalvixWithAFailingOpener() : TalvixFlow(QSize(1280, 1000)) {}

    void SetUp() override
    {
        // The program takes its PATH with it: the opener alone.
        const ScopedEnvironment onlyTheOpener("PATH", m_opener.Folder().string());
        TalvixFlow::SetUp();
    }

    FailingOpener m_opener;
};

// Help hands the manual to the desktop's opener and does not wait for it: while the opener
// runs, Talvix's list opens a case's trace. Once the opener has failed the manual shows in
// Talvix's own window over the main window, wholly on the screen, with no message beside it,
// and closing it leaves Talvix as it was.
TEST_F(TalvixWithAFailingOpener, HelpShowsTheManualInItsOwnWindowOnceTheOpenerFailed)
{
    m_screen.Click(HelpButton());
    ASSERT_TRUE(Wait([&] { return m_opener.Waiting(); })) << "the opener never ran\n" << State();
    EXPECT_EQ(m_screen.Windows(Pid()).size(), 1u) << State();
    OpenTrace();
    Shot("trace-while-the-opener-runs", MainRect());
    ASSERT_TRUE(m_opener.Release());
    const std::optional<TopWindow> manual = m_screen.WaitForWindow(Titled(Pid(), "Talvix user manual"));
    ASSERT_TRUE(manual) << "no manual window\n" << State();
    ASSERT_TRUE(m_screen.Drawn(*manual, qRgb(255, 255, 255), 0.5)) << State();
    Shot("manual", manual->rect);
    EXPECT_TRUE(OverTheMainWindow(manual->id)) << State();
    Shot("over-the-main-window");
    // No "Can't find help topics!" beside it: the main window and the manual, nothing else.
    EXPECT_EQ(m_screen.Windows(Pid()).size(), 2u) << State();
    // Handed as a copy of the user's own in the private runtime folder, the manual of the
    // folder Talvix holds since its start, which a viewer reads after Talvix has ended too.
    const std::string asked = m_opener.Asked();
    const fs::path copy = m_tree.Runtime() / "manuals" / "TalvixHelp.html";
    EXPECT_EQ(asked, copy.string() + "\n");
    EXPECT_EQ(ReadFileBytes(copy), ReadFileBytes(Folder() / "TalvixHelp.html"));
    m_screen.CloseWindow(*manual);
    ASSERT_TRUE(m_screen.Gone(manual->id)) << State();
    // What the manual covered is drawn again by Talvix after the window has gone.
    EXPECT_TRUE(Wait([&] { return ShowsTrace(); })) << State();
    EXPECT_TRUE(RunsWithItsWindow());
}

// Without a printer queue Print goes to a PDF file in the documents folder; on a full disk a
// box names the file and the reason, the older report there stays whole, and Talvix goes on
// with the trace panel. The full disk is a real small file system (root only).
TEST_F(TalvixFlow, PrintOntoAFullDiskSaysSoAndKeepsTheOlderReport)
{
    SmallDisk disk(256 * 1024);
    if (!disk.Ready()) {
        GTEST_SKIP() << "a small file system of its own needs root (tmpfs)";
    }
    fs::create_directory_symlink(disk.Path(), m_tree.Home() / "Documents");
    const fs::path pdf = disk / "ECG Report.pdf";
    const std::string older = "%PDF-1.4 the report printed last week";
    WriteFileBytes(pdf, older);
    ASSERT_TRUE(disk.FillLeaving(8 * 1024));
    OpenTrace();
    const std::vector<TopWindow> before = m_screen.Windows(Pid());
    m_screen.Click(At(815, 474));
    const std::optional<TopWindow> dialog = NewWindow(before);
    ASSERT_TRUE(dialog) << "no print dialog\n" << State();
    m_screen.Activate(*dialog);
    m_screen.Key("Return");
    // The print dialog asks first whether the older file may be replaced: Yes.
    std::vector<TopWindow> shown = before;
    shown.push_back(*dialog);
    const std::optional<TopWindow> replace = NewWindow(shown);
    ASSERT_TRUE(replace) << "no question about the older file\n" << State();
    m_screen.Activate(*replace);
    m_screen.Key("alt+y");
    ASSERT_TRUE(m_screen.Gone(replace->id)) << State();
    ASSERT_TRUE(m_screen.Gone(dialog->id)) << State();
    const std::optional<TopWindow> box = NewWindow(before);
    ASSERT_TRUE(box) << "nothing said\n" << State();
    Shot("full-disk", box->rect);
    EXPECT_EQ(box->title, "Talvix") << State();
    m_screen.Activate(*box);
    m_screen.Key("Return");
    ASSERT_TRUE(m_screen.Gone(box->id)) << State();
    EXPECT_EQ(ReadFileBytes(pdf), older);
    EXPECT_EQ(FilesIn(disk.Path()), (std::vector<std::string>{".filler", "ECG Report.pdf"}))
        << "a file was left beside the report";
    EXPECT_TRUE(Wait([&] { return ShowsTrace(); })) << State();
    EXPECT_TRUE(RunsWithItsWindow());
}

} // namespace
