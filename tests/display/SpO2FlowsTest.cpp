// SpO2 as a user meets it: the built program on a virtual display with a window manager,
// driven by keys and clicks through the X server and by the requests other processes send.
#include "tests/display/DisplayHarness.h"

#include "common/files/RecordFile.h"
#include "common/language/LngTable.h"
#include "common/text/CodePage.h"
#include "platform/PrivateMessages.h"
#include "tests/support/FailingOpener.h"
#include "tests/support/LogText.h"
#include "tests/support/DatabaseRows.h"
#include "tests/support/FakeDevice.h"
#include "tests/support/LongRecording.h"
#include "tests/support/NewPacketBuilder.h"
#include "tests/support/OtherUser.h"
#include "tests/support/Planted.h"
#include "tests/support/PtyPair.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace display;

// The window property SpO2's single-instance socket is named after.
constexpr const char* kInstanceProperty = "tolvek_ble_spo2";
constexpr const char* kTitle = "Venmora";
// The start picture's sky, at its top.
constexpr QRgb kStartSky = qRgb(232, 242, 250);
// The navy of the program icon's emblem.
constexpr QRgb kIconNavy = qRgb(20, 50, 120);

class SpO2Flow : public ::testing::Test {
protected:
    // programs: where the tree's programs folder lies (see ProgramTree).
    explicit SpO2Flow(QSize screen = QSize(1280, 1024), const fs::path& programs = "programs")
        : m_screen(screen), m_tree(programs)
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_screen.Ready()) << m_screen.Failure();
        ASSERT_TRUE(m_tree.Ready()) << m_tree.Failure();
        fs::create_directories(Folder() / "Data");
        Start(L"English.lng");
    }

    // A flow that keeps SpO2 to its end closes it as a user does, and it exits cleanly.
    void TearDown() override
    {
        if (m_spo2 && m_spo2->Running() && !HasFailure()) {
            EXPECT_TRUE(Ends([&] { m_screen.CloseWindow(m_main); }));
        }
    }

    // SpO2 started (again) with the language chosen and no password asked: the main window
    // comes up at once, with the start picture. One that runs is closed first. Chinese asks
    // for the start-up password first, in a box of the program's title: it is typed there.
    void Start(const std::wstring& language, const std::string& password = {})
    {
        if (m_spo2 && m_spo2->Running()) {
            ASSERT_TRUE(Ends([&] { m_screen.CloseWindow(m_main); }));
        }
        m_spo2.reset();
        const std::wstring settings = L"[General]\r\nLanguage=" + language +
                                      L"\r\n\r\n[Password]\r\nShowPassword=0\r\n\r\n" + m_moreSettings;
        WriteFileBytes(Folder() / "SpO2.ini", std::string("\xFF\xFE", 2) + CodePage::WideToUtf16Le(settings));
        m_spo2.emplace(m_screen, m_tree, "SpO2");
        if (!password.empty()) {
            const std::optional<TopWindow> asked = m_screen.WaitForWindow(Titled(Pid(), kTitle));
            ASSERT_TRUE(asked) << m_spo2->Report() << Describe(m_screen.Windows());
            ASSERT_TRUE(m_screen.Activate(*asked)) << State();
            ASSERT_TRUE(m_screen.Drawn(*asked)) << State();
            m_screen.Type(password);
            m_screen.Key("Return");
            ASSERT_TRUE(m_screen.Gone(asked->id)) << "the password box stayed\n" << State();
        }
        const std::optional<TopWindow> main = m_screen.WaitForWindow(Titled(Pid(), kTitle));
        ASSERT_TRUE(main) << m_spo2->Report() << Describe(m_screen.Windows());
        m_main = *main;
        ASSERT_TRUE(Wait([&] { return ShowsStartPicture(); })) << "no start picture\n" << State();
    }

    // Waits for the condition while SpO2 runs: a program that has ended fails at once.
    template <typename Condition>
    bool Wait(Condition condition, int timeoutMs = kPatienceMs)
    {
        // The answer of the last look: a second look could differ (a database read while the
        // program writes it), and the look that ended the wait is the one that counts.
        bool met = false;
        WaitUntil([&] { return (met = condition()) || !m_spo2->Running(); }, timeoutMs);
        return met;
    }

    pid_t Pid() const { return m_spo2->Pid(); }
    fs::path Folder() const { return m_tree.Folder("SpO2"); }
    std::string Name() const { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
    QImage Shot(const std::string& step, QRect area = QRect()) const
    {
        return m_screen.Shot("spo2-" + Name() + "-" + step, area);
    }

    // The main window as it is now (place and title); nothing once it has gone.
    std::optional<TopWindow> Main() const { return m_screen.Window(m_main.id); }
    QRect MainRect() const
    {
        const std::optional<TopWindow> main = Main();
        return main ? main->rect : QRect();
    }
    // Waits until the main window's title is the text (or contains it).
    bool MainTitled(const std::string& text, bool whole, int timeoutMs = kPatienceMs)
    {
        const auto titled = [&] {
            const std::optional<TopWindow> main = Main();
            return main && (whole ? main->title == text : main->title.find(text) != std::string::npos);
        };
        WaitUntil([&] { return titled() || !m_spo2->Running(); }, timeoutMs);
        return titled();
    }
    // What a failure message tells: how SpO2 is, its windows, and a shot of the screen.
    std::string State()
    {
        const std::string shot = "failure-" + std::to_string(++m_failures);
        Shot(shot);
        return "SpO2: " + m_spo2->Report() + "\nwindows:" + Describe(m_screen.Windows()) + "\nshot: spo2-" + Name() +
               "-" + shot + ".png";
    }

    // Opens a menu of the menu bar by its key and picks items by theirs ("\n" for Return).
    void Menu(char menuKey, const std::string& keys)
    {
        ASSERT_TRUE(m_screen.Activate(m_main)) << State();
        m_screen.Key(std::string("alt+") + menuKey);
        ASSERT_TRUE(m_screen.WaitForWindow(PopupOf(Pid()))) << "the menu did not open\n" << State();
        m_screen.Type(keys);
    }
    // Menu, then the menu has closed: the keys picked an item.
    void Pick(char menuKey, const std::string& keys)
    {
        Menu(menuKey, keys);
        ASSERT_TRUE(Wait([&] { return !m_screen.Find(PopupOf(Pid())); })) << "the menu stayed open\n" << State();
    }

    // Every flow's end: SpO2 has had its chance to end after the last step (see Settle), and
    // it still runs with its main window mapped.
    ::testing::AssertionResult RunsWithItsWindow()
    {
        ::testing::AssertionResult result = display::RunsWithItsWindow(m_screen, *m_spo2, m_main, "SpO2");
        if (!result) {
            result << State();
        }
        return result;
    }

    // The user ends SpO2 (its window's close button, or File > Exit): it exits with 0, which
    // in the sanitizer build says too that it left no leak (a leak report makes the exit 1).
    template <typename Step>
    ::testing::AssertionResult Ends(Step end)
    {
        if (!m_screen.Activate(m_main)) {
            return ::testing::AssertionFailure() << "SpO2 does not take the focus\n" << State();
        }
        end();
        if (!m_spo2->WaitForExit(kPatienceMs)) {
            return ::testing::AssertionFailure() << "SpO2 did not end\n" << State();
        }
        const std::string report = m_spo2->Report();
        if (report.rfind("exit 0;", 0) != 0) {
            return ::testing::AssertionFailure() << "SpO2 ended badly: " << report;
        }
        return ::testing::AssertionSuccess();
    }
    // File > Exit: the last item (a key would stop at the disabled Connect Device, whose key
    // it shares).
    void Exit()
    {
        m_screen.Key("alt+f");
        ASSERT_TRUE(m_screen.WaitForWindow(PopupOf(Pid()))) << "the menu did not open\n" << State();
        m_screen.Key("Up");
        m_screen.Key("Return");
    }

    // SpO2 still runs and answers the user: its File menu opens and closes again.
    bool RunsAndAnswers(char fileMenuKey = 'f')
    {
        if (!m_spo2->Running() || !m_screen.Activate(m_main)) {
            return false;
        }
        m_screen.Key(std::string("alt+") + fileMenuKey);
        if (!m_screen.WaitForWindow(PopupOf(Pid()))) {
            return false;
        }
        m_screen.Key("Escape");
        return Wait([&] { return !m_screen.Find(PopupOf(Pid())); }) && m_spo2->Running();
    }

    // The report page in the view: a white sheet with the blue SpO2 and the green pulse trace.
    bool ShowsTraces() const
    {
        const std::optional<QImage> view = GrabView();
        return view && ColourShare(*view, qRgb(255, 255, 255), 0) > 0.5 &&
               ColourShare(*view, qRgb(0, 0, 255), 0) > 0.002 && ColourShare(*view, qRgb(0, 128, 0), 0) > 0.002;
    }

    // File > Close: the item before Exit, the last one (a key would stop at the disabled
    // Connect Device, whose key it shares).
    void CloseView()
    {
        Menu('f', "");
        m_screen.Key("Up");
        m_screen.Key("Up");
        m_screen.Key("Return");
        ASSERT_TRUE(Wait([&] { return !m_screen.Find(PopupOf(Pid())); })) << "the menu stayed open\n" << State();
    }

    // The dialog that opens next: a new top-level window of SpO2, given the focus.
    std::optional<TopWindow> NextDialog(const std::vector<TopWindow>& before, int timeoutMs = kPatienceMs)
    {
        const auto isNew = NotAmong(Pid(), before);
        std::optional<TopWindow> dialog =
            m_screen.WaitForWindow([&](const TopWindow& w) { return isNew(w) && !w.popup; }, timeoutMs);
        if (dialog) {
            m_screen.Activate(*dialog);
        }
        return dialog;
    }

    // Return confirms a dialog; the box it brings, drawn over the main window, is shot with its
    // title bar (the file named with why, and the offer). Nothing where a step fails.
    std::optional<TopWindow> ConfirmedIntoABox(const TopWindow& dialog)
    {
        const std::vector<TopWindow> windows = m_screen.Windows(Pid());
        m_screen.Key("Return");
        if (!m_screen.Gone(dialog.id)) {
            ADD_FAILURE() << "the dialog stayed\n" << State();
            return std::nullopt;
        }
        std::optional<TopWindow> box = NextDialog(windows);
        if (!box || !m_screen.Drawn(*box)) {
            ADD_FAILURE() << "no box\n" << State();
            return std::nullopt;
        }
        EXPECT_TRUE(MainRect().contains(box->rect.center())) << State();
        Shot("box", box->rect.adjusted(-8, -32, 8, 8));
        return box;
    }

    // File > Open File (or whatever opens the file dialog), then the path typed into it.
    void ChooseFile(const fs::path& path, const std::vector<TopWindow>& before)
    {
        const std::optional<TopWindow> dialog = NextDialog(before);
        ASSERT_TRUE(dialog) << "no file dialog\n" << State();
        ASSERT_TRUE(m_screen.Drawn(*dialog)) << State();
        Shot("file-dialog", dialog->rect);
        m_screen.Type(path.string());
        m_screen.Key("Return");
        ASSERT_TRUE(m_screen.Gone(dialog->id)) << "the file dialog stayed\n" << State();
    }

    fs::path WriteRecording(const std::string& name, int seconds)
    {
        LongRecordingOptions options;
        options.seconds = seconds;
        options.userName = L"Ingrid Halvorsen";
        options.start = SpO2DateTime{2024, 3, 4, 22, 30, 0};
        const fs::path path = Folder() / "Data" / name;
        EXPECT_TRUE(WriteLongRecording(path, options));
        return path;
    }

    // The view below the menu bar and toolbar: where the start picture or a view shows.
    QRect ViewArea() const
    {
        const std::optional<TopWindow> main = Main();
        return main ? main->rect.adjusted(0, 70, 0, -30) : QRect();
    }
    // What the screen shows of the view, or of the part of it that part() gives; nothing
    // unless the main window is mapped before and after the grab (see GrabMapped).
    std::optional<QImage> GrabView(QRect (*part)(const QRect& view) = nullptr) const
    {
        const QRect view = ViewArea();
        if (view.isEmpty()) {
            return std::nullopt;
        }
        return m_screen.GrabMapped(m_main.id, part ? part(view) : view);
    }
    // A part of the view (by default its right part, where no menu of the menu bar reaches)
    // once two looks a tenth of a second apart agree (else the last look after five seconds);
    // nothing while the main window is not mapped.
    std::optional<QImage> SettledView(QRect (*part)(const QRect& view) = nullptr) const
    {
        if (!part) {
            part = [](const QRect& view) { return view.adjusted(view.width() / 2, 0, 0, 0); };
        }
        const StillLook last = StillPicture([&] { return GrabView(part).value_or(QImage()); }, 1, 5000);
        if (last.picture.isNull()) {
            return std::nullopt;
        }
        return last.picture;
    }
    bool ShowsStartPicture() const
    {
        const std::optional<QImage> view = GrabView();
        return view && ColourShare(*view, kStartSky, 12) > 0.05;
    }

    VirtualDisplay m_screen;
    ProgramTree m_tree;
    // Sections SpO2.ini gets beside the language at each start.
    std::wstring m_moreSettings;
    std::optional<Program> m_spo2;
    TopWindow m_main;
    int m_failures = 0;
};

TEST_F(SpO2Flow, OpenFileShowsTheReviewItsPagesPrintsAndCloses)
{
    const fs::path recording = WriteRecording("Halvorsen.SpO2", 3 * 3600);
    Shot("start", m_main.rect);

    std::vector<TopWindow> before = m_screen.Windows(Pid());
    Pick('f', "o");
    ChooseFile(recording, before);
    ASSERT_TRUE(MainTitled(recording.filename().string(), false)) << "no review of the recording\n" << State();
    ASSERT_TRUE(Wait([&] { return ShowsTraces(); })) << "no strip chart\n" << State();
    Shot("strip-chart", MainRect());
    const std::optional<QImage> stripChart = SettledView();
    ASSERT_TRUE(stripChart) << State();
    std::vector<QImage> pages{*stripChart};
    // One window, where it was.
    EXPECT_EQ(m_screen.Windows(Pid()).size(), 1u) << State();
    EXPECT_EQ(MainRect().topLeft(), m_main.rect.topLeft()) << State();

    // The other three report pages, each one a picture of its own: Summary (the first item,
    // which the menu opens on), Full Study and Oximetry. Only the view's right part is
    // compared, where the menu never lay.
    for (const char* keys : {"\n", "f", "o"}) {
        Pick('r', keys);
        std::optional<QImage> page;
        ASSERT_TRUE(Wait([&] {
            page = SettledView();
            return page && std::none_of(pages.begin(), pages.end(), [&](const QImage& seen) { return seen == *page; });
        })) << "report page " << keys << " did not show\n" << State();
        pages.push_back(*page);
        Shot(std::string("page-") + (keys[0] == '\n' ? 's' : keys[0]), MainRect());
    }

    // File > Print: the dialog offers a PDF file in the home folder; Print writes it.
    {
        const std::vector<TopWindow> before = m_screen.Windows(Pid());
        Menu('f', "p");
        const std::optional<TopWindow> dialog = NextDialog(before);
        ASSERT_TRUE(dialog) << "no print dialog\n" << State();
        EXPECT_TRUE(MainRect().contains(dialog->rect.center())) << State();
        ASSERT_TRUE(m_screen.Drawn(*dialog)) << State();
        Shot("print-dialog", dialog->rect);
        m_screen.Key("Return");
        ASSERT_TRUE(m_screen.Gone(dialog->id)) << State();
        const fs::path pdf = m_tree.Home() / "print.pdf";
        std::string text;
        EXPECT_TRUE(Wait([&] {
            text = RunProgram(FindProgram("pdftotext"), {pdf.string(), "-"}).output;
            return text.find("Ingrid Halvorsen") != std::string::npos;
        })) << "the printed PDF: " << text << "\n" << State();
    }

    // Close: back to the start picture.
    CloseView();
    ASSERT_TRUE(MainTitled(kTitle, true)) << State();
    EXPECT_TRUE(Wait([&] { return ShowsStartPicture(); })) << "no start picture\n" << State();
    Shot("closed", MainRect());
    EXPECT_TRUE(RunsAndAnswers()) << State();
    EXPECT_TRUE(RunsWithItsWindow());
    // File > Exit ends SpO2 (the other flows end it with the window's close button).
    EXPECT_TRUE(Ends([&] { Exit(); }));
}

TEST_F(SpO2Flow, DamagedFileShowsItsBoxAndTheStartPicture)
{
    const fs::path damaged = Folder() / "Data" / "Damaged.SpO2";
    WriteFileBytes(damaged, std::string("not a recording at all"));

    const std::vector<TopWindow> before = m_screen.Windows(Pid());
    Pick('f', "o");
    ChooseFile(damaged, before);
    const std::optional<TopWindow> box = m_screen.WaitForWindow(Titled(Pid(), "Open file failed!"));
    ASSERT_TRUE(box) << "no box\n" << State();
    EXPECT_TRUE(MainRect().contains(box->rect.center())) << State();
    ASSERT_TRUE(m_screen.Activate(*box)) << State();
    ASSERT_TRUE(m_screen.Drawn(*box)) << State();
    // The box with its title bar: the caption whole, the file named with why.
    Shot("box", box->rect.adjusted(-8, -32, 8, 8));
    m_screen.Key("Return");
    ASSERT_TRUE(m_screen.Gone(box->id)) << State();

    ASSERT_TRUE(MainTitled(kTitle, true)) << State();
    EXPECT_TRUE(Wait([&] { return ShowsStartPicture(); })) << "no start picture\n" << State();
    Shot("after", MainRect());
    EXPECT_TRUE(RunsAndAnswers()) << State();
    EXPECT_TRUE(RunsWithItsWindow());
}

TEST_F(SpO2Flow, OpenFileRequestOfAnotherProcessShowsTheReview)
{
    const fs::path recording = WriteRecording("Request.SpO2", 2 * 3600);
    const std::vector<TopWindow> before = m_screen.Windows(Pid());
    ASSERT_TRUE(SendInstanceMessage(m_tree.InstanceSocket(kInstanceProperty), WM_EXT_OPEN_FILE)) << State();
    ChooseFile(recording, before);
    ASSERT_TRUE(MainTitled(recording.filename().string(), false)) << "no review of the recording\n" << State();
    EXPECT_TRUE(Wait([&] { return ShowsTraces(); })) << "no strip chart\n" << State();
    Shot("review", MainRect());
    EXPECT_TRUE(RunsAndAnswers()) << State();
    EXPECT_TRUE(RunsWithItsWindow());
}

TEST_F(SpO2Flow, ConnectRequestOfAnotherProcessThenCloseInConnectDevice)
{
    const std::vector<TopWindow> before = m_screen.Windows(Pid());
    ASSERT_TRUE(SendInstanceMessage(m_tree.InstanceSocket(kInstanceProperty), WM_EXT_CONNECT)) << State();
    std::optional<TopWindow> dialog = NextDialog(before);
    ASSERT_TRUE(dialog) << "no Connect Device dialog\n" << State();
    EXPECT_TRUE(MainRect().contains(dialog->rect.center())) << State();
    // The scan finds nothing here and says so in the title.
    dialog = m_screen.WaitForWindow(Titled(Pid(), "No available device(s) found!"));
    ASSERT_TRUE(dialog) << State();
    // Close: the last of the four buttons in the row under the device list.
    const QRect r = dialog->rect;
    const int band = r.height() / 5;
    const QPoint close(r.x() + 4 * (r.width() / 5), r.y() + band + 16 + 2 * band + 8 + 12);
    ASSERT_TRUE(m_screen.Drawn(*dialog)) << State();
    Shot("connect", dialog->rect);
    m_screen.Click(close);
    ASSERT_TRUE(m_screen.Gone(dialog->id)) << State();

    EXPECT_TRUE(RunsAndAnswers()) << State();
    EXPECT_TRUE(MainTitled(kTitle, true)) << State();
    Shot("after", MainRect());
    EXPECT_TRUE(RunsWithItsWindow());
}

TEST_F(SpO2Flow, DemoShowsTheLiveViewAndCloseTheStartPicture)
{
    Pick('f', "d\n");
    // The live view: black panels where the start picture was.
    EXPECT_TRUE(Wait([&] { return ColourShare(m_screen.Grab(ViewArea()), qRgb(0, 0, 0), 0) > 0.5; }))
        << "no live view\n" << State();
    Shot("live", MainRect());

    CloseView();
    EXPECT_TRUE(Wait([&] { return ShowsStartPicture(); })) << "no start picture\n" << State();
    Shot("closed", MainRect());
    EXPECT_TRUE(RunsAndAnswers()) << State();
    EXPECT_TRUE(RunsWithItsWindow());
}

// The strip chart's graphs: the view below the title and the user block, without the bars.
QRect GraphsOf(const QRect& view)
{
    return view.adjusted(0, view.height() / 4, -24, -24);
}

TEST_F(SpO2Flow, UserInfoInTheReviewKeepsTheReadersPlace)
{
    const fs::path recording = WriteRecording("Place.SpO2", 3 * 3600);
    const std::vector<TopWindow> before = m_screen.Windows(Pid());
    Pick('f', "o");
    ChooseFile(recording, before);
    ASSERT_TRUE(MainTitled(recording.filename().string(), false)) << "no review of the recording\n" << State();
    ASSERT_TRUE(Wait([&] { return ShowsTraces(); })) << "no strip chart\n" << State();
    const auto graphs = [&] { return GrabView(GraphsOf); };
    const std::optional<QImage> atStart = graphs();
    ASSERT_TRUE(atStart) << State();

    // Ten minutes on with the Right key: the graphs move. The click that gives the view the
    // keys lands on the user block: on a graph it would leave a readout of that second,
    // which is no part of the place and goes with the next repaint.
    m_screen.Click(ViewArea().topLeft() + QPoint(ViewArea().width() / 2, 30));
    for (int i = 0; i < 8; ++i) {
        m_screen.Key("Right");
    }
    std::optional<QImage> moved;
    ASSERT_TRUE(Wait([&] {
        WaitUntil([] { return false; }, 300);
        moved = graphs();
        return moved && *moved != *atStart && graphs() == moved;
    })) << "the strip chart did not move\n" << State();
    Shot("moved", MainRect());

    // Options > User Information, confirmed: the reader stays where the graphs were.
    const std::vector<TopWindow> open = m_screen.Windows(Pid());
    Menu('o', "i");
    const std::optional<TopWindow> dialog = NextDialog(open);
    ASSERT_TRUE(dialog) << "no User Information dialog\n" << State();
    ASSERT_TRUE(m_screen.Drawn(*dialog)) << State();
    Shot("user-info", dialog->rect);
    m_screen.Key("Return");
    ASSERT_TRUE(m_screen.Gone(dialog->id)) << "the dialog stayed\n" << State();
    // Where the dialog lay is painted again a moment later.
    EXPECT_TRUE(Wait([&] { return graphs() == moved; })) << "the strip chart went elsewhere\n" << State();
    Shot("after-user-info", MainRect());
    EXPECT_TRUE(RunsAndAnswers()) << State();
    EXPECT_TRUE(RunsWithItsWindow());
}

// A recording another user put in a Data folder anyone may write is theirs, and so would be
// what is written into it: User Information's OK writes nothing into it. A box over the window
// says so, with the file and why, and offers Save As; its Yes asks for a name, and the copy,
// the user's own, has the recording with the user information and is the one reviewed.
TEST_F(SpO2Flow, UserInfoOnAnotherUsersRecordingOffersSaveAs)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's recording needs a test running as root";
    }
    const fs::path theirs = WriteRecording("Theirs.SpO2", 2 * 3600);
    ASSERT_TRUE(MakeFolderBothMayWrite(Folder() / "Data", false));
    ASSERT_EQ(::chown(theirs.c_str(), OtherUser::kUid, OtherUser::kUid), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0666), 0);
    const std::string bytes = ReadFileBytes(theirs);
    struct stat before {};
    ASSERT_EQ(::stat(theirs.c_str(), &before), 0);

    std::vector<TopWindow> windows = m_screen.Windows(Pid());
    Pick('f', "o");
    ChooseFile(theirs, windows);
    ASSERT_TRUE(MainTitled(theirs.filename().string(), false)) << "no review of the recording\n" << State();
    ASSERT_TRUE(Wait([&] { return ShowsTraces(); })) << "no strip chart\n" << State();

    // Options > User Information, confirmed as it is.
    windows = m_screen.Windows(Pid());
    Menu('o', "i");
    const std::optional<TopWindow> dialog = NextDialog(windows);
    ASSERT_TRUE(dialog) << "no User Information dialog\n" << State();
    ASSERT_TRUE(m_screen.Drawn(*dialog)) << State();
    const std::optional<TopWindow> box = ConfirmedIntoABox(*dialog);
    ASSERT_TRUE(box);

    // Yes, the first button and the default: the Save As dialog, a new name typed.
    windows = m_screen.Windows(Pid());
    m_screen.Key("Return");
    ASSERT_TRUE(m_screen.Gone(box->id)) << "the box stayed\n" << State();
    const fs::path copy = Folder() / "Data" / "Mine.SpO2";
    ChooseFile(copy, windows);
    ASSERT_TRUE(MainTitled(copy.filename().string(), false)) << "no review of the copy\n" << State();
    EXPECT_TRUE(Wait([&] { return ShowsTraces(); })) << "no strip chart\n" << State();
    Shot("copy", MainRect());

    // Not a byte of theirs was written, nor was their file opened for it.
    struct stat after {};
    ASSERT_EQ(::stat(theirs.c_str(), &after), 0);
    EXPECT_TRUE(ReadFileBytes(theirs) == bytes);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    struct stat mine {};
    ASSERT_EQ(::lstat(copy.c_str(), &mine), 0);
    EXPECT_EQ(mine.st_uid, ::geteuid());
    EXPECT_EQ(mine.st_mode & 077, 0u);
    EXPECT_TRUE(ReadFileBytes(copy) == bytes) << "the copy is not the recording with its user information";
    EXPECT_TRUE(RunsAndAnswers()) << State();
    EXPECT_TRUE(RunsWithItsWindow());
}

// The user's own recording in a Data folder shared with another user's group: once it is open,
// the other user renames it aside and puts a file of theirs anyone may write under its name.
// User Information's Save writes nothing into theirs: a box names the file and why and offers
// Save As. Declined, the edits stay the review's, and File > Save As later makes a copy of the
// recording loaded that has them; the copy is the one reviewed.
TEST_F(SpO2Flow, AnEditOfARecordingRenamedUnderTheReviewGoesWithSaveAs)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's rename needs a test running as root";
    }
    const fs::path data = Folder() / "Data";
    const fs::path own = WriteRecording("Own.SpO2", 2 * 3600);
    ASSERT_EQ(::chmod(own.c_str(), 0600), 0);
    ASSERT_TRUE(MakeFolderBothMayWrite(data, false));
    ASSERT_TRUE(OtherUser::ShareWithGroup(data));
    const std::string bytes = ReadFileBytes(own);

    std::vector<TopWindow> windows = m_screen.Windows(Pid());
    Pick('f', "o");
    ChooseFile(own, windows);
    ASSERT_TRUE(MainTitled(own.filename().string(), false)) << "no review of the recording\n" << State();
    ASSERT_TRUE(Wait([&] { return ShowsTraces(); })) << "no strip chart\n" << State();

    const fs::path aside = data / "Own.old";
    ASSERT_TRUE(OtherUser::Run([&] {
        if (::rename(own.c_str(), aside.c_str()) != 0) {
            return false;
        }
        const int fd = ::open(own.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        const bool made = fd >= 0 && ::fchmod(fd, 0666) == 0 && ::write(fd, "theirs", 6) == 6;
        return fd >= 0 && ::close(fd) == 0 && made;
    }));

    // Options > User Information: a new name over the old one, then Save.
    windows = m_screen.Windows(Pid());
    Menu('o', "i");
    const std::optional<TopWindow> dialog = NextDialog(windows);
    ASSERT_TRUE(dialog) << "no User Information dialog\n" << State();
    ASSERT_TRUE(m_screen.Drawn(*dialog)) << State();
    m_screen.Key("ctrl+a");
    m_screen.Type("Jon Berg");
    // The name shot whole: the dialog has taken every key, and its picture holds still.
    ASSERT_TRUE(m_screen.Answers(*dialog)) << State();
    StillPicture([&] { return m_screen.GrabMapped(dialog->id, dialog->rect).value_or(QImage()); }, 2, 5000);
    Shot("user-information", dialog->rect);
    const std::optional<TopWindow> box = ConfirmedIntoABox(*dialog);
    ASSERT_TRUE(box);

    // No, the second button.
    m_screen.Key("Tab");
    m_screen.Key("space");
    ASSERT_TRUE(m_screen.Gone(box->id)) << "the box stayed\n" << State();
    EXPECT_TRUE(MainTitled(own.filename().string(), false)) << "the review changed\n" << State();
    EXPECT_TRUE(ReadFileBytes(own) == "theirs") << "the other user's file changed";
    EXPECT_TRUE(ReadFileBytes(aside) == bytes) << "the recording renamed aside changed";

    // File > Save As, later: the copy is the recording loaded, with the new name.
    windows = m_screen.Windows(Pid());
    Pick('f', "a");
    const fs::path copy = data / "Mine.SpO2";
    ChooseFile(copy, windows);
    ASSERT_TRUE(MainTitled(copy.filename().string(), false)) << "no review of the copy\n" << State();
    EXPECT_TRUE(Wait([&] { return ShowsTraces(); })) << "no strip chart\n" << State();
    Shot("copy", MainRect());
    const std::string copied = ReadFileBytes(copy);
    ASSERT_EQ(copied.size(), bytes.size());
    SpO2UserInfo user;
    std::memcpy(&user, copied.data(), sizeof user);
    EXPECT_EQ(user.GetNameText(), L"Jon Berg") << "the copy has not the new name";
    EXPECT_TRUE(copied.compare(sizeof user, std::string::npos, bytes, sizeof user) == 0)
        << "the copy is not the recording loaded";
    EXPECT_TRUE(ReadFileBytes(own) == "theirs") << "the other user's file changed";
    EXPECT_TRUE(RunsAndAnswers()) << State();
    EXPECT_TRUE(RunsWithItsWindow());
}

TEST_F(SpO2Flow, ALanguageChosenInTheReviewRenamesItsGraphs)
{
    const fs::path recording = WriteRecording("Language.SpO2", 3 * 3600);
    const std::vector<TopWindow> before = m_screen.Windows(Pid());
    Pick('f', "o");
    ChooseFile(recording, before);
    ASSERT_TRUE(MainTitled(recording.filename().string(), false)) << "no review of the recording\n" << State();
    ASSERT_TRUE(Wait([&] { return ShowsTraces(); })) << "no strip chart\n" << State();
    const std::optional<QImage> english = SettledView(GraphsOf);
    ASSERT_TRUE(english) << State();

    // Options > Select Language: the rows go by file name, English is the third; Russian is
    // four rows below it.
    const std::vector<TopWindow> open = m_screen.Windows(Pid());
    Menu('o', "l");
    const std::optional<TopWindow> chooser = NextDialog(open);
    ASSERT_TRUE(chooser) << "no language chooser\n" << State();
    ASSERT_TRUE(m_screen.Drawn(*chooser)) << State();
    for (int i = 0; i < 4; ++i) {
        m_screen.Key("Down");
    }
    Shot("chooser", chooser->rect);
    m_screen.Key("Return");
    ASSERT_TRUE(m_screen.Gone(chooser->id)) << "the chooser stayed\n" << State();

    // Only the graphs' captions carry words there ("per division"): they change, in the
    // main window still mapped.
    std::optional<QImage> russian;
    ASSERT_TRUE(Wait([&] {
        russian = SettledView(GraphsOf);
        return russian && *russian != *english;
    })) << "the graphs kept their captions\n" << State();
    Shot("russian", MainRect());
    // (The File menu's key is a Russian letter now: its menu is not tried.)
    EXPECT_TRUE(RunsWithItsWindow());

    // And they are Russian: the graphs are the ones SpO2 shows when it starts in Russian, with
    // the same recording opened at another process's request.
    ASSERT_NO_FATAL_FAILURE(Start(L"Russian.lng"));
    const std::vector<TopWindow> started = m_screen.Windows(Pid());
    ASSERT_TRUE(SendInstanceMessage(m_tree.InstanceSocket(kInstanceProperty), WM_EXT_OPEN_FILE)) << State();
    ChooseFile(recording, started);
    ASSERT_TRUE(MainTitled(recording.filename().string(), false)) << "no review of the recording\n" << State();
    ASSERT_TRUE(Wait([&] { return ShowsTraces(); })) << "no strip chart\n" << State();
    std::optional<QImage> inRussian;
    EXPECT_TRUE(Wait([&] {
        inRussian = SettledView(GraphsOf);
        return inRussian && *inRussian == *russian;
    })) << "the captions are not the Russian ones\n" << State();
    Shot("started-in-russian", MainRect());
    EXPECT_TRUE(RunsWithItsWindow());
}

TEST_F(SpO2Flow, TheMainWindowsMenuOpensTheAboutBox)
{
    // The right button on the window's own face: its menu holds the About entry.
    m_screen.Click(ViewArea().topLeft() + QPoint(40, 40), 3);
    const std::optional<TopWindow> menu = m_screen.WaitForWindow(PopupOf(Pid()));
    ASSERT_TRUE(menu) << "no menu\n" << State();
    Shot("menu", menu->rect.adjusted(-4, -4, 4, 4));
    m_screen.Key("a");
    const std::optional<TopWindow> box = m_screen.WaitForWindow(Titled(Pid(), "About Venmora"));
    ASSERT_TRUE(box) << "no About box\n" << State();
    ASSERT_TRUE(m_screen.Drawn(*box)) << State();
    const QImage about = Shot("about", box->rect);
    // Left of the texts, the program's icon: the navy of its emblem.
    const QRect iconColumn(0, 0, about.width() * 40 / 235, about.height());
    EXPECT_GT(ColourShare(about, kIconNavy, 8, iconColumn), 0.02) << "no icon in the About box\n" << State();
    m_screen.Key("Return");
    ASSERT_TRUE(m_screen.Gone(box->id)) << State();
    EXPECT_TRUE(RunsAndAnswers()) << State();
    EXPECT_TRUE(RunsWithItsWindow());
}

// A companion missing from the folder SpO2 started in: Z4W Data Review's chooser, then its
// first button (Single Spo2, Drevik's SpO2 charts), brings a box of SpO2's over its window
// instead of nothing; the log names Drevik's path and why. OK takes the box away and SpO2 goes
// on as it was.
TEST_F(SpO2Flow, AMissingCompanionIsSaidInABox)
{
    const fs::path drevik = m_tree.Executable("Drevik");
    ASSERT_TRUE(fs::remove(drevik));
    ASSERT_TRUE(m_screen.Activate(m_main)) << State();
    m_screen.Key("alt+f");
    m_screen.Key("w");
    const std::optional<TopWindow> chooser = m_screen.WaitForWindow(Titled(Pid(), "Z4W Data Review"));
    ASSERT_TRUE(chooser) << "no chooser\n" << State();
    ASSERT_TRUE(m_screen.Drawn(*chooser)) << State();
    Shot("chooser", chooser->frame);
    const std::vector<TopWindow> before = m_screen.Windows(Pid());
    ASSERT_TRUE(m_screen.Activate(*chooser)) << State();
    m_screen.Key("Return");
    const std::optional<TopWindow> box = m_screen.WaitForWindow(NotAmong(Pid(), before));
    ASSERT_TRUE(box) << "no box\n" << State();
    ASSERT_TRUE(m_screen.Drawn(*box)) << State();
    Shot("box", box->frame);
    EXPECT_EQ(box->title, kTitle) << State();
    EXPECT_FALSE(box->popup) << State();
    EXPECT_NE(LogText(Folder()).find(L"The program cannot be started: " + drevik.wstring() + L": No such file or directory"),
              std::wstring::npos)
        << State();
    ASSERT_TRUE(m_screen.Activate(*box)) << State();
    m_screen.Key("Return");
    ASSERT_TRUE(m_screen.Gone(box->id)) << State();
    EXPECT_TRUE(RunsAndAnswers()) << State();
    EXPECT_TRUE(RunsWithItsWindow());
}

// The program folder renamed while SpO2 runs, and another folder with a Data folder of its own
// put under its old name: File > Open File opens on Data of the folder SpO2 runs from, by its name
// now, so a recording's name typed there opens that folder's recording.
TEST_F(SpO2Flow, OpenFileAfterTheProgramFolderWasRenamedOpensOnItsDataByItsNameNow)
{
    WriteRecording("Mine.SpO2", 3600);
    const fs::path started = Folder();
    const fs::path moved = started.string() + " moved";
    fs::rename(started, moved);
    fs::create_directories(started / "Data");
    WriteFileBytes(started / "Data" / "Theirs.SpO2", "not a recording");

    const std::vector<TopWindow> before = m_screen.Windows(Pid());
    Pick('f', "o");
    const std::optional<TopWindow> dialog = NextDialog(before);
    ASSERT_TRUE(dialog) << "no file dialog\n" << State();
    ASSERT_TRUE(m_screen.Drawn(*dialog)) << State();
    Shot("chooser", dialog->rect);
    m_screen.Type("Mine.SpO2");
    m_screen.Key("Return");
    ASSERT_TRUE(m_screen.Gone(dialog->id)) << "the file dialog stayed: it is not in the folder SpO2 runs from\n" << State();
    ASSERT_TRUE(MainTitled("Mine.SpO2", false)) << "no review of the recording\n" << State();
    ASSERT_TRUE(Wait([&] { return ShowsTraces(); })) << "no strip chart\n" << State();
    EXPECT_EQ(FileNamesIn(started / "Data"), std::vector<std::string>{"Theirs.SpO2"}) << State();
    EXPECT_TRUE(RunsAndAnswers()) << State();
    EXPECT_TRUE(RunsWithItsWindow());
}

// A machine without a browser: no program on the PATH opens a manual.
class SpO2WithoutABrowser : public SpO2Flow {
protected:
    void SetUp() override
    {
        // The program takes its PATH with it; the test's own stays as it was.
        const ScopedEnvironment noPrograms("PATH", m_noPrograms.Path().string());
        SpO2Flow::SetUp();
    }
    // Manual, an item of the menu bar itself: its key runs it.
    void Manual()
    {
        ASSERT_TRUE(m_screen.Activate(m_main)) << State();
        m_screen.Key("alt+m");
    }

    TempFolder m_noPrograms;
};

// Manual shows the shipped manual in a window of SpO2's own; the main window stays usable
// meanwhile, a second Manual brings the same window forward, and closing it leaves SpO2 as
// it was.
TEST_F(SpO2WithoutABrowser, ManualOpensInItsOwnWindowWhileTheMainWindowStaysUsable)
{
    Manual();
    const std::optional<TopWindow> manual = m_screen.WaitForWindow(Titled(Pid(), "SpO2 user manual"));
    ASSERT_TRUE(manual) << "no manual window\n" << State();
    ASSERT_TRUE(m_screen.Drawn(*manual, qRgb(255, 255, 255), 0.5)) << State();
    Shot("manual", manual->rect);
    // No "Can't find help topics!" beside it: the main window and the manual, nothing else.
    EXPECT_EQ(m_screen.Windows(Pid()).size(), 2u) << State();
    EXPECT_TRUE(RunsAndAnswers()) << State();
    // A second Manual: the same window, no message box.
    Manual();
    EXPECT_TRUE(Wait([&] { return m_screen.ActiveWindow() == manual->id; })) << State();
    EXPECT_EQ(m_screen.Windows(Pid()).size(), 2u) << State();
    Shot("both", MainRect().united(manual->rect));
    m_screen.CloseWindow(*manual);
    ASSERT_TRUE(m_screen.Gone(manual->id)) << State();
    EXPECT_TRUE(RunsAndAnswers()) << State();
    EXPECT_TRUE(RunsWithItsWindow());
}

// A machine whose desktop opener finds no method for the manual, as xdg-open does without a
// browser: it says so on its standard error and ends with 3. Its screen is 1000 pixels high.
class SpO2WithAFailingOpener : public SpO2Flow {
protected:
    SpO2WithAFailingOpener() : SpO2Flow(QSize(1280, 1000)) {}

    void SetUp() override
    {
        // The program takes its PATH with it: the opener alone.
        const ScopedEnvironment onlyTheOpener("PATH", m_opener.Folder().string());
        SpO2Flow::SetUp();
    }

    FailingOpener m_opener;
};

// Manual hands the manual to the desktop's opener and does not wait for it: while the opener
// runs, SpO2 answers and its menus open. Once the opener has failed the manual shows in SpO2's
// own window over the main window, wholly on the screen, with no message beside it, and
// closing it leaves SpO2 as it was.
TEST_F(SpO2WithAFailingOpener, ManualShowsInItsOwnWindowOnceTheOpenerFailed)
{
    ASSERT_TRUE(m_screen.Activate(m_main)) << State();
    m_screen.Key("alt+m");
    ASSERT_TRUE(Wait([&] { return m_opener.Waiting(); })) << "the opener never ran\n" << State();
    EXPECT_TRUE(RunsAndAnswers()) << State();
    EXPECT_EQ(m_screen.Windows(Pid()).size(), 1u) << State();
    ASSERT_TRUE(m_opener.Release());
    const std::optional<TopWindow> manual = m_screen.WaitForWindow(Titled(Pid(), "SpO2 user manual"));
    ASSERT_TRUE(manual) << "no manual window\n" << State();
    ASSERT_TRUE(m_screen.Drawn(*manual, qRgb(255, 255, 255), 0.5)) << State();
    Shot("manual", manual->rect);
    const auto placed = [&] {
        const std::optional<TopWindow> now = m_screen.Window(manual->id);
        const std::optional<TopWindow> main = Main();
        return now && main ? CentredOverOnTheScreen(*now, main->frame, m_screen.ScreenSize())
                           : ::testing::AssertionFailure() << "a window has gone\n";
    };
    Wait([&] { return bool(placed()); });
    EXPECT_TRUE(placed()) << State();
    Shot("over-the-main-window");
    // No "Can't find help topics!" beside it: the main window and the manual, nothing else.
    EXPECT_EQ(m_screen.Windows(Pid()).size(), 2u) << State();
    // Handed as a copy of the user's own in the private runtime folder, the manual of the
    // folder SpO2 holds since its start.
    const std::string asked = m_opener.Asked();
    const fs::path copy = m_tree.Runtime() / "manuals" / "SpO2.html";
    EXPECT_EQ(asked, copy.string() + "\n");
    EXPECT_EQ(ReadFileBytes(copy), ReadFileBytes(Folder() / "Help" / "SpO2.html"));
    Shot("both", MainRect().united(manual->rect));
    m_screen.CloseWindow(*manual);
    ASSERT_TRUE(m_screen.Gone(manual->id)) << State();
    EXPECT_TRUE(RunsAndAnswers()) << State();
    EXPECT_TRUE(RunsWithItsWindow());
    // A viewer reads it after SpO2 has ended too.
    ASSERT_TRUE(Ends([&] { m_screen.CloseWindow(m_main); }));
    EXPECT_EQ(ReadFileBytes(copy), ReadFileBytes(Folder() / "Help" / "SpO2.html"));
}

// The menu's Generate Report command, as a host program sends it.
constexpr std::uint32_t kGenerateReport = 32873;

// The share of the area's pixels that two pictures of the screen agree on.
double SameWithin(const QImage& one, const QImage& other, const QRect& area)
{
    const QRect inside = area.intersected(one.rect()).intersected(other.rect());
    long long same = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            same += one.pixel(x, y) == other.pixel(x, y);
        }
    }
    const long long all = static_cast<long long>(inside.width()) * inside.height();
    return all > 0 ? static_cast<double>(same) / static_cast<double>(all) : 0;
}

// A host program's Generate Report over two nights as the full study, with the portable and
// PNG pages beside the PDF: after the question's Yes the wait box shows while the report is
// being made (before its PDF is there), and the window goes on painting meanwhile: where the
// question lay, the review shows again. Then the report's files are beside the recording and
// SpO2 answers.
TEST_F(SpO2Flow, HostsGenerateReportShowsTheWaitBoxWhileTheWindowPaints)
{
    const fs::path recording = WriteRecording("Report.SpO2", 48 * 3600);
    const fs::path data = recording.parent_path();
    WriteFileBytes(data / "Report.bas", "ID=7;TYPE=Portable;");
    WriteFileBytes(Folder().parent_path() / "Common" / "Settings.ini", "[REPORT]\r\nPNG=1\r\n");
    const std::vector<TopWindow> opening = m_screen.Windows(Pid());
    Pick('f', "o");
    ChooseFile(recording, opening);
    ASSERT_TRUE(MainTitled(recording.filename().string(), false)) << "no review of the recording\n" << State();
    ASSERT_TRUE(Wait([&] { return ShowsTraces(); })) << "no strip chart\n" << State();
    const std::optional<QImage> stripChart = SettledView();
    ASSERT_TRUE(stripChart) << State();
    Pick('r', "f");
    ASSERT_TRUE(Wait([&] {
        const std::optional<QImage> now = SettledView();
        return now && *now != *stripChart;
    })) << "no full study\n" << State();
    // The window as it stands, once two looks a tenth of a second apart agree (while SpO2
    // runs: one that has ended fails at once).
    const StillLook settled =
        StillPicture([&] { return m_spo2->Running() ? m_screen.Grab() : QImage(); }, 1, kPatienceMs);
    ASSERT_TRUE(settled.still) << "the window does not settle\n" << State();
    const QImage fullStudy = settled.picture;
    Shot("before-question", MainRect());

    // The host's request: the menu's Generate Report command.
    const std::vector<TopWindow> before = m_screen.Windows(Pid());
    ASSERT_TRUE(SendInstanceMessage(m_tree.InstanceSocket(kInstanceProperty), WM_COMMAND, {}, kGenerateReport))
        << State();
    const std::optional<TopWindow> question = NextDialog(before);
    ASSERT_TRUE(question) << "no question\n" << State();
    ASSERT_TRUE(m_screen.Drawn(*question)) << State();
    Shot("question", question->rect);
    const QRect questionArea = question->rect;
    m_screen.Key("Return"); // Yes

    const std::optional<TopWindow> wait = m_screen.WaitForWindow(Titled(Pid(), "Generate Report"));
    ASSERT_TRUE(wait) << "no wait box\n" << State();
    ASSERT_TRUE(m_screen.Drawn(*wait)) << State();
    EXPECT_TRUE(MainRect().contains(wait->rect.center())) << State();
    Shot("wait-box-shown", MainRect());
    // The user moves the box aside: where the question lay the review is painted again as it
    // was, while the box is still up and the report's PDF not yet made.
    const ProgramResult moved = RunProgram(FindProgram("xdotool"), {"windowmove", std::to_string(wait->id), "40", "40"},
                                           {"DISPLAY=" + m_screen.Name()});
    ASSERT_EQ(moved.exitCode, 0) << "xdotool: " << moved.output;
    ASSERT_TRUE(Wait([&] {
        const std::optional<TopWindow> box = m_screen.Window(wait->id);
        return !box || !box->rect.intersects(questionArea);
    })) << "the wait box did not move\n" << State();
    double same = 0;
    const bool repainted = Wait([&] {
        same = SameWithin(m_screen.Grab(), fullStudy, questionArea);
        return same > 0.95;
    });
    Shot("wait-box", MainRect());
    const bool boxStillUp = m_screen.Window(wait->id).has_value();
    const bool pdfNotYet = !fs::exists(data / "Report.pdf");
    EXPECT_TRUE(repainted) << "the question stays painted (" << same << " of its place as before)\n" << State();
    EXPECT_TRUE(boxStillUp) << "the wait box went before the window painted\n" << State();
    EXPECT_TRUE(pdfNotYet) << "the wait box came only after the report was made\n" << State();

    // The box goes with the job; the report's files are beside the recording.
    ASSERT_TRUE(m_screen.Gone(wait->id, 180000)) << "the wait box stayed\n" << State();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(data)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Report.SpO2", "Report.bas", "Report.pdf", "Report.pngunite",
                                               "Report.pngunite.lzma"}))
        << State();
    EXPECT_FALSE(m_screen.Find(Titled(Pid(), "Error"))) << "a failure was told\n" << State();
    Shot("after", MainRect());
    EXPECT_TRUE(RunsAndAnswers()) << State();
    EXPECT_TRUE(RunsWithItsWindow());
}

// SpO2 run from <home>/Z/SpO2: the file and folder choosers open in the program folder or
// below it, and the whole path of a file or folder there, typed, passes through the home
// folder, Z and the folder shown itself.
class SpO2InHomeFlow : public SpO2Flow {
protected:
    SpO2InHomeFlow() : SpO2Flow(QSize(1280, 1024), "home/Z") {}

    // Types the text into the dialog that has the focus, and waits until it has drawn what it
    // made of it (the caret blinks: a still picture is one of a fifth of a second).
    void TypeInto(const TopWindow& dialog, const std::string& text)
    {
        m_screen.Type(text);
        ASSERT_TRUE(m_screen.Answers(dialog)) << State();
        ASSERT_TRUE(Wait([&] {
            return StillPicture([&] { return m_screen.GrabMapped(dialog.id, dialog.rect).value_or(QImage()); }, 2, 5000)
                .still;
        })) << "the dialog does not hold still\n" << State();
    }
};

// File > Open File with the recording's whole path typed opens it; File > Export with the whole
// path of the program folder's Help typed (no slash after it), then Return, exports into Help,
// and the program folder gains nothing.
TEST_F(SpO2InHomeFlow, WholePathsTypedIntoTheChoosersAreTheChoice)
{
    ASSERT_EQ(Folder(), m_tree.Home() / "Z" / "SpO2");
    const fs::path help = Folder() / "Help";
    ASSERT_TRUE(fs::is_directory(help));
    const fs::path recording = WriteRecording("Typed.SpO2", 3600);
    const std::vector<TopWindow> opening = m_screen.Windows(Pid());
    Pick('f', "o");
    ChooseFile(recording, opening);
    ASSERT_TRUE(MainTitled(recording.filename().string(), false)) << "no review of the recording\n" << State();
    ASSERT_TRUE(Wait([&] { return ShowsTraces(); })) << "no strip chart\n" << State();
    const std::vector<std::string> programFolder = FileNamesIn(Folder());
    const std::vector<std::string> helpFolder = FileNamesIn(help);

    const std::vector<TopWindow> before = m_screen.Windows(Pid());
    Pick('f', "x");
    const std::optional<TopWindow> chooser = NextDialog(before);
    ASSERT_TRUE(chooser) << "no folder chooser\n" << State();
    ASSERT_TRUE(m_screen.Drawn(*chooser)) << State();
    Shot("chooser", chooser->rect);
    ASSERT_NO_FATAL_FAILURE(TypeInto(*chooser, help.string()));
    Shot("typed", chooser->rect);
    m_screen.Key("Return");
    ASSERT_TRUE(m_screen.Gone(chooser->id)) << "the chooser stayed\n" << State();
    const std::optional<TopWindow> box = m_screen.WaitForWindow(
        [&, isNew = NotAmong(Pid(), before)](const TopWindow& w) { return isNew(w) && !w.popup && w.title == kTitle; });
    ASSERT_TRUE(box) << "no box after the export\n" << State();
    ASSERT_TRUE(m_screen.Activate(*box)) << State();
    ASSERT_TRUE(m_screen.Drawn(*box)) << State();
    Shot("box", box->rect.adjusted(-8, -32, 8, 8));
    m_screen.Key("Return");
    ASSERT_TRUE(m_screen.Gone(box->id)) << "the box stayed\n" << State();

    EXPECT_EQ(FileNamesIn(Folder()), programFolder) << "the export went into the program folder\n" << State();
    std::vector<std::string> added;
    for (const std::string& name : FileNamesIn(help)) {
        if (std::find(helpFolder.begin(), helpFolder.end(), name) == helpFolder.end()) {
            added.push_back(name);
        }
    }
    ASSERT_EQ(added.size(), 1u) << "no export folder in Help\n" << State();
    EXPECT_EQ(FileNamesIn(help / added.front()).size(), 2u) << "the export's two files\n" << State();
    EXPECT_TRUE(RunsAndAnswers()) << State();
    EXPECT_TRUE(RunsWithItsWindow());
}

// A program folder both users write, and another user's link to a folder of theirs put in
// Data's place once the recording is open: Export with Data picked, Save As into Data, Print
// into a PDF file there and Generate Report beside the recording each refuse with a box that
// names the file or folder and why, and nothing reaches the other user's folder.
TEST_F(SpO2Flow, AnotherUsersLinkInDatasPlaceIsRefusedByEveryWriteIntoIt)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's link needs a test running as root";
    }
    const fs::path recording = WriteRecording("Shared.SpO2", 3600);
    const std::vector<TopWindow> opening = m_screen.Windows(Pid());
    Pick('f', "o");
    ChooseFile(recording, opening);
    ASSERT_TRUE(MainTitled(recording.filename().string(), false)) << "no review of the recording\n" << State();
    ASSERT_TRUE(Wait([&] { return ShowsTraces(); })) << "no strip chart\n" << State();

    const fs::path data = Folder() / "Data";
    const fs::path theirs = m_tree.Root() / "theirs";
    fs::rename(data, Folder() / "kept");
    ASSERT_TRUE(MakeFolderBothMayWrite(Folder(), false));
    ASSERT_TRUE(MakeFolderBothMayWrite(theirs, false));
    ASSERT_EQ(::chown(theirs.c_str(), OtherUser::kUid, OtherUser::kUid), 0);
    ASSERT_TRUE(OtherUser::Run([&] { return ::symlink(theirs.c_str(), data.c_str()) == 0; }));

    // The box a step brings up, titled so: a shot of it, then OK.
    const auto answer = [&](const std::vector<TopWindow>& before, const std::string& title, const std::string& shot,
                            int timeoutMs = kPatienceMs) {
        const std::optional<TopWindow> box = m_screen.WaitForWindow(
            [&, isNew = NotAmong(Pid(), before)](const TopWindow& w) { return isNew(w) && !w.popup && w.title == title; },
            timeoutMs);
        ASSERT_TRUE(box) << "no box titled " << title << " (" << shot << ")\n" << State();
        ASSERT_TRUE(m_screen.Activate(*box)) << State();
        ASSERT_TRUE(m_screen.Drawn(*box)) << State();
        Shot(shot, box->rect);
        m_screen.Key("Return");
        ASSERT_TRUE(m_screen.Gone(box->id)) << "the box stayed\n" << State();
    };

    // File > Export, Data picked in the folder dialog: the refusal, then "Export failed!".
    {
        const std::vector<TopWindow> before = m_screen.Windows(Pid());
        Pick('f', "x");
        ChooseFile(data, before);
        answer(before, "Filename is error!", "export-refused");
        answer(before, "Venmora", "export-failed");
    }
    // File > Save As into Data.
    {
        const std::vector<TopWindow> before = m_screen.Windows(Pid());
        Pick('f', "a");
        ChooseFile(data / "Copy.SpO2", before);
        answer(before, "Venmora", "save-as-refused");
    }
    // File > Print into a PDF file in Data: the print dialog's output file.
    {
        const std::vector<TopWindow> before = m_screen.Windows(Pid());
        Menu('f', "p");
        const std::optional<TopWindow> dialog = NextDialog(before);
        ASSERT_TRUE(dialog) << "no print dialog\n" << State();
        ASSERT_TRUE(m_screen.Drawn(*dialog)) << State();
        m_screen.Key("alt+f");
        m_screen.Key("ctrl+a");
        m_screen.Type((data / "Printed.pdf").string());
        // The file name's completions come a moment after the typing: Print once they are
        // all gone, or Return would only close their list (the caret blinks: a still picture
        // is one of a fifth of a second).
        ASSERT_TRUE(Wait([&] {
            return !m_screen.Find(PopupOf(Pid())) &&
                   StillPicture([&] { return m_screen.GrabMapped(dialog->id, dialog->rect).value_or(QImage()); }, 2,
                                5000)
                       .still &&
                   !m_screen.Find(PopupOf(Pid()));
        })) << "the output file's completions stay\n" << State();
        Shot("print-into-data", dialog->rect);
        m_screen.Key("Return");
        ASSERT_TRUE(m_screen.Gone(dialog->id)) << "the print dialog stayed\n" << State();
        answer(before, "Error", "print-refused");
    }
    // The host's Generate Report: Yes, then the refusal once the job has ended.
    {
        const std::vector<TopWindow> before = m_screen.Windows(Pid());
        ASSERT_TRUE(SendInstanceMessage(m_tree.InstanceSocket(kInstanceProperty), WM_COMMAND, {}, kGenerateReport))
            << State();
        answer(before, "Venmora", "report-question");
        answer(before, "Error", "report-refused", 180000);
    }

    std::error_code error;
    EXPECT_TRUE(fs::is_empty(theirs, error)) << "something went into the other user's folder\n" << State();
    EXPECT_EQ(fs::read_symlink(data, error), theirs) << State();
    EXPECT_TRUE(RunsAndAnswers()) << State();
    EXPECT_TRUE(RunsWithItsWindow());
}

// Data as the user's own link from the program folder, which no one else may write, to the
// user's folder in a folder shared with another user's group, where that user swapped it with
// the user's older copy beside it (a rename needs no write on the folders moved). Save As into
// Data is refused with a box that names the shared folder with the link in brackets, why and
// what to do, in the user's language; nothing goes into the older copy the link now leads to.
class SpO2DataLinkFlow : public SpO2Flow {
protected:
    void SaveAsIntoDataIsRefused(const std::wstring& language, char fileKey, const std::string& saveAsKey,
                                 const std::string& password = {})
    {
        if (!OtherUser::Possible()) {
            GTEST_SKIP() << "another user's rename needs a test running as root";
        }
        if (language != L"English.lng") {
            ASSERT_NO_FATAL_FAILURE(Start(language, password));
        }
        const fs::path recording = WriteRecording("Shared.SpO2", 3600);
        const std::vector<TopWindow> opening = m_screen.Windows(Pid());
        ASSERT_TRUE(SendInstanceMessage(m_tree.InstanceSocket(kInstanceProperty), WM_EXT_OPEN_FILE)) << State();
        ChooseFile(recording, opening);
        ASSERT_TRUE(MainTitled(recording.filename().string(), false)) << "no review of the recording\n" << State();
        ASSERT_TRUE(Wait([&] { return ShowsTraces(); })) << "no strip chart\n" << State();

        // The user's current copy and the older one, each the user's alone, in a folder of
        // root's the other user's group may write; Data leads to the current one.
        const fs::path team = m_tree.Root() / "team";
        const fs::path current = team / "current";
        const fs::path backup = team / "current-backup";
        const fs::path sample = backup / "2026-12-04/1/ecg.dat";
        ASSERT_TRUE(MakeFolderBothMayWrite(team, false));
        fs::create_directories(current);
        fs::create_directories(sample.parent_path());
        WriteFileBytes(sample, "an older case's samples");
        ASSERT_EQ(::chmod(current.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(backup.c_str(), 0700), 0);
        ASSERT_EQ(::chown(team.c_str(), 0, OtherUser::kUid), 0);
        ASSERT_EQ(::chmod(team.c_str(), 02770), 0);
        const fs::path data = Folder() / "Data";
        fs::rename(data, Folder() / "kept");
        fs::create_directory_symlink(current, data);
        ASSERT_TRUE(OtherUser::Run([&] {
            return ::renameat2(AT_FDCWD, current.c_str(), AT_FDCWD, backup.c_str(), RENAME_EXCHANGE) == 0;
        }));

        // File > Save As into Data.
        const std::vector<TopWindow> before = m_screen.Windows(Pid());
        Pick(fileKey, saveAsKey);
        ChooseFile(data / "Copy.SpO2", before);
        const std::optional<TopWindow> box = m_screen.WaitForWindow(
            [&, isNew = NotAmong(Pid(), before)](const TopWindow& w) { return isNew(w) && !w.popup && w.title == kTitle; });
        ASSERT_TRUE(box) << "no refusal\n" << State();
        ASSERT_TRUE(m_screen.Activate(*box)) << State();
        ASSERT_TRUE(m_screen.Drawn(*box)) << State();
        Shot("save-as-refused", box->rect);
        m_screen.Key("Return");
        ASSERT_TRUE(m_screen.Gone(box->id)) << "the box stayed\n" << State();

        // The older copy, under the name the link leads to now, holds what it held.
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(current)) {
            names.push_back(entry.path().lexically_relative(current).string());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"2026-12-04", "2026-12-04/1", "2026-12-04/1/ecg.dat"})) << State();
        EXPECT_EQ(ReadFileBytes(current / "2026-12-04/1/ecg.dat"), "an older case's samples");
        EXPECT_TRUE(fs::is_empty(backup)) << State();
        EXPECT_TRUE(RunsAndAnswers(fileKey)) << State();
        EXPECT_TRUE(RunsWithItsWindow());
    }
};

TEST_F(SpO2DataLinkFlow, SaveAsIntoDataLinkedAcrossAFolderOthersMayWriteIsRefusedInEnglish)
{
    SaveAsIntoDataIsRefused(L"English.lng", 'f', "a");
}

TEST_F(SpO2DataLinkFlow, SaveAsIntoDataLinkedAcrossAFolderOthersMayWriteIsRefusedInGerman)
{
    SaveAsIntoDataIsRefused(L"German.lng", 'd', "u");
}

TEST_F(SpO2DataLinkFlow, SaveAsIntoDataLinkedAcrossAFolderOthersMayWriteIsRefusedInChinese)
{
    // The start-up password a fresh SpO2.ini takes.
    SaveAsIntoDataIsRefused(L"Chinese_Simplified.lng", 'f', "a", "280719");
}

// A text of a shipped language file of the program folder, by its key, read as the programs
// read it.
std::wstring LanguageText(const fs::path& folder, const std::wstring& language, const std::wstring& key)
{
    CLngTable table;
    const int id = table.RegisterKey(key, true);
    const LngDefaultText row[] = {{key.c_str(), L""}};
    table.LoadDefaultTexts(row);
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen((folder / "Language" / (language + L".lng")).c_str(), "rb"),
                                                     &std::fclose);
    if (!file) {
        return {};
    }
    table.ParseFile(file.get());
    return table.GetText(id);
}

// A new-protocol finger oximeter (not the wrist variant) with two spot checks of today stored,
// on a pseudo-terminal SpO2.ini names as COM9, which Connect Device searches as the manual
// Bluetooth port: it answers the search and the session's start, streams live values while
// they are asked for, lists its spot checks as its stored data and sends them when asked.
class SpO2SpotCheckFlow : public SpO2Flow {
protected:
    void SetUp() override
    {
        using namespace NewPackets;
        const auto command = [](uint8_t type, std::initializer_list<int> params = {}) { return Command(type, params); };
        m_device.On(command(0x82)).Reply(ReplyF2({1, 2, 3, 4, 5, 6}));
        m_device.On(command(0x80)).Reply(BareReply());
        m_device.On({0x83}).Reply(ClockSetResult(0));
        // Stored data kept as spot checks.
        m_device.On(command(0x9F)).Reply(DeviceStatus(0, 1, {0x01, 0, 0, 0}));
        m_device.On(command(0x8E, {3})).Reply(DeviceItemId("F000001"));
        m_device.On(command(0x8E, {6})).Reply(DeviceItem(6, 0));
        m_device.On(command(0x8E, {7})).Reply(DeviceItem(7, 1));
        m_device.On(command(0x81)).Reply(DeviceInfoReply("PC-68B  "));
        m_device.On({0x8F}).Reply(ItemSetResult(0));
        m_device.On({0xB0}).Reply(ReplyC0(1));
        m_device.On(command(0x9B, {0})).Reply(RealTimeStatus(5, false, false, 64, 3, false, false));
        m_device.On(command(0x9B, {1})).Reply(RealTimeValues(false, 64, 97, 30));
        m_device.On(command(0x9B, {127})).Reply(RealTimeStopped());
        m_device.Stream(command(0x9B, {1}), command(0x9B, {127}), RealTimeValues(false, 64, 97, 30), 1000);
        m_device.On(command(0x9A)).Drop();
        const std::time_t now = std::time(nullptr);
        std::tm today{};
        localtime_r(&now, &today);
        const DateTime morning{today.tm_year + 1900, today.tm_mon + 1, today.tm_mday, 7, 30, 5};
        const DateTime noon{today.tm_year + 1900, today.tm_mon + 1, today.tm_mday, 12, 1, 40};
        m_device.On(command(0x90, {0})).Reply(StoredSummary(0, 1, 2));
        m_device.On(command(0x91, {0})).Reply(SpotCheck(0, false, morning, 96, 64)).Then(SpotCheck(1, true, noon, 98, 71), 1);
        m_device.On(command(0x91, {127})).Drop();
        m_deviceRun.emplace(m_device, m_pty.MasterFd());
        m_moreSettings = L"[Serial Ports]\r\nCOM9=" + CodePage::Utf8ToWide(m_pty.SlavePath()) +
                         L"\r\n\r\n[Scan]\r\nWired=false\r\nWireless=true\r\nWirelessMode=manual\r\nCOM=9\r\n\r\n";
        SpO2Flow::SetUp();
    }

    // The live view goes first, its recording not saved (the User Information dialog's No):
    // then the window closes as every flow's does.
    void TearDown() override
    {
        if (m_spo2 && m_spo2->Running() && !HasFailure()) {
            const std::vector<TopWindow> before = m_screen.Windows(Pid());
            // File > Close: the item before Exit, the last one.
            Menu(m_fileMenuKey, "");
            m_screen.Key("Up");
            m_screen.Key("Up");
            m_screen.Key("Return");
            const std::optional<TopWindow> asked = NextDialog(before);
            ASSERT_TRUE(asked && m_screen.Drawn(*asked)) << "no question about the recording\n" << State();
            const QRect r = asked->rect;
            m_screen.Click(QPoint(r.x() + r.width() * 155 / 310, r.y() + r.height() * 219 / 240));
            ASSERT_TRUE(m_screen.Gone(asked->id)) << State();
            ASSERT_TRUE(Wait([&] { return ShowsStartPicture(); })) << "no start picture\n" << State();
        }
        SpO2Flow::TearDown();
    }

    fs::path Store() const { return Folder() / "Z4WReview" / "Step" / "spo2.db"; }

    // What the device was sent that it had no answer for, for a failure's message.
    std::string Unanswered() const
    {
        std::string hex;
        for (const uint8_t byte : m_device.UnmatchedBytes()) {
            char digits[4];
            std::snprintf(digits, sizeof digits, "%02X ", byte);
            hex += digits;
        }
        return "the device had no answer for: " + hex + "\n";
    }

    // Connect Device (another program's request) finds the device on COM9 and connects: the
    // live view shows.
    void Connect(const std::wstring& language)
    {
        const std::vector<TopWindow> before = m_screen.Windows(Pid());
        ASSERT_TRUE(SendInstanceMessage(m_tree.InstanceSocket(kInstanceProperty), WM_EXT_CONNECT)) << State();
        const std::string found = CodePage::WideToUtf8(LanguageText(Folder(), language, L"STR_DeviceFound"));
        ASSERT_FALSE(found.empty());
        const std::optional<TopWindow> dialog = m_screen.WaitForWindow(Titled(Pid(), found + " : 1."));
        ASSERT_TRUE(dialog) << "the device was not found\n" << Unanswered() << State();
        ASSERT_TRUE(m_screen.Drawn(*dialog)) << State();
        Shot("found", dialog->rect);
        // Connect: the first of the four buttons in the row under the device list.
        const QRect r = dialog->rect;
        const int band = r.height() / 5;
        m_screen.Click(QPoint(r.x() + r.width() / 5, r.y() + band + 16 + 2 * band + 8 + 12));
        ASSERT_TRUE(m_screen.Gone(dialog->id)) << "Connect Device stayed\n" << State();
        ASSERT_TRUE(Wait([&] { return ColourShare(m_screen.Grab(ViewArea()), qRgb(0, 0, 0), 0) > 0.5; }))
            << "no live view\n" << State();
    }

    // File > Device Stored Data, Receive All Data: every box the download brings, as copied
    // from it, up to the one that ends it (which says what became of the stored data), each
    // answered with Return. The first box is read for `reading` before it is answered.
    std::vector<std::string> ReceiveAllData(const std::wstring& language, char fileMenuKey, const std::string& shot,
                                            std::chrono::seconds reading = {})
    {
        const std::vector<TopWindow> opening = m_screen.Windows(Pid());
        // The pointer away from where the menu opens, which it would pick from under it.
        m_screen.MoveTo(QPoint(0, 0));
        // Device Stored Data: the item after Query User File, the first the live view enables
        // (DEMO, which shares its key in English, lies between them but is not enabled).
        Menu(fileMenuKey, "");
        m_screen.Key("Down");
        m_screen.Key("Return");
        const std::optional<TopWindow> chooser = NextDialog(opening);
        if (!chooser || !m_screen.Drawn(*chooser)) {
            ADD_FAILURE() << "no stored-data list\n" << Unanswered() << State();
            return {};
        }
        Shot(shot + "-list", chooser->rect);
        const std::vector<TopWindow> before = m_screen.Windows(Pid());
        // Receive All Data: the first button of the upper row.
        m_screen.Click(chooser->rect.topLeft() + QPoint(30 + 67, 245 + 12));
        const std::string ended = CodePage::WideToUtf8(LanguageText(Folder(), language, L"STR_DeviceStoredDataColon"));
        std::vector<std::string> told;
        for (int box = 1; box <= 4; ++box) {
            const std::optional<TopWindow> shown = m_screen.WaitForWindow(
                [&, isNew = NotAmong(Pid(), before)](const TopWindow& w) { return isNew(w) && !w.popup && w.id != chooser->id; });
            if (!shown || !m_screen.Drawn(*shown)) {
                ADD_FAILURE() << "no box after the download's " << told.size() << " boxes\n" << Unanswered() << State();
                return told;
            }
            Shot(shot + "-box-" + std::to_string(box), shown->frame);
            if (box == 1 && reading.count() > 0) {
                // A user reads it: it stays however long that takes.
                std::this_thread::sleep_for(reading);
            }
            const std::optional<std::string> text = m_screen.CopiedText(*shown);
            if (!text) {
                ADD_FAILURE() << "box " << box << " gave no copy of its text (gone: "
                              << (m_screen.Window(shown->id) ? "no" : "yes") << ")\n" << State();
                return told;
            }
            told.push_back(*text);
            m_screen.Key("Return");
            if (!m_screen.Gone(shown->id)) {
                ADD_FAILURE() << "the box stayed\n" << State();
                return told;
            }
            if (text->find(ended) != std::string::npos) {
                return told;
            }
        }
        ADD_FAILURE() << "the download never ended\n" << State();
        return told;
    }

    // The user's own spo2.db, which others may read: the download names it with why and what
    // to do in a box, in the language, and nothing goes into it.
    void RefusedWithWhy(const std::wstring& language, char fileMenuKey, std::chrono::seconds reading)
    {
        fs::create_directories(Store().parent_path());
        WriteFileBytes(Store(), "");
        ASSERT_EQ(::chmod(Store().c_str(), 0644), 0);
        m_fileMenuKey = fileMenuKey;
        if (language != L"English") {
            ASSERT_NO_FATAL_FAILURE(Start(language + L".lng"));
        }
        ASSERT_NO_FATAL_FAILURE(Connect(language));
        const std::vector<std::string> told = ReceiveAllData(language, fileMenuKey, "refused", reading);
        const std::string why = CodePage::WideToUtf8(LanguageText(Folder(), language, L"STR_OthersMayRead"));
        ASSERT_FALSE(why.empty());
        const bool named = std::any_of(told.begin(), told.end(), [&](const std::string& text) {
            return text.find(Store().string()) != std::string::npos && text.find(why) != std::string::npos;
        });
        EXPECT_TRUE(named) << "no box named " << Store() << " with why; the boxes said:\n" << [&] {
            std::string all;
            for (const std::string& text : told) {
                all += text + "\n";
            }
            return all;
        }() << State();
        EXPECT_EQ(ReadFileBytes(Store()), "") << Store() << " took bytes";
    }

    PtyPair m_pty;
    FakeDevice m_device;
    std::optional<FakeDeviceOnFd> m_deviceRun;
    // The File menu's key in the language SpO2 runs in.
    char m_fileMenuKey = 'f';
};

// The user's own spo2.db that others may read: the download names it, why and what to do in a
// box, which stays while the user reads it, longer than the device is waited for; nothing is
// stored. Once the empty file is removed, as the box advises, the same download stores both
// readings.
TEST_F(SpO2SpotCheckFlow, AStoreOthersMayReadIsNamedOnTheScreenAndTheAdviceStoresTheReadings)
{
    ASSERT_NO_FATAL_FAILURE(RefusedWithWhy(L"English", 'f', std::chrono::seconds(12)));

    ASSERT_TRUE(fs::remove(Store()));
    const std::vector<std::string> told = ReceiveAllData(L"English", 'f', "advised");
    ASSERT_FALSE(told.empty());
    EXPECT_NE(told.back().find("Finish receiving the data!"), std::string::npos) << told.back() << State();
    EXPECT_EQ(DatabaseRows(Store(), "select spo2, pulse from Spo2Info order by id"), "96|64\n98|71\n") << State();
    EXPECT_TRUE(RunsAndAnswers()) << State();
    EXPECT_TRUE(RunsWithItsWindow());
}

TEST_F(SpO2SpotCheckFlow, AStoreOthersMayReadIsNamedOnTheScreenInGerman)
{
    ASSERT_NO_FATAL_FAILURE(RefusedWithWhy(L"German", 'd', {}));
    EXPECT_TRUE(RunsAndAnswers('d')) << State();
    EXPECT_TRUE(RunsWithItsWindow());
}

} // namespace
