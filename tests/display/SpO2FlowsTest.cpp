// SpO2 as a user meets it: the built program on a virtual display with a window manager,
// driven by keys and clicks through the X server and by the requests other processes send.
#include "tests/display/DisplayHarness.h"

#include "common/text/CodePage.h"
#include "platform/PrivateMessages.h"
#include "tests/support/LongRecording.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace display;

// The window property SpO2's single-instance socket is named after.
constexpr const char* kInstanceProperty = "tolvek_ble_spo2";
constexpr const char* kTitle = "Venmora";
// The start picture's sky, at its top.
constexpr QRgb kStartSky = qRgb(232, 242, 250);

class SpO2Flow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_screen.Ready()) << m_screen.Failure();
        ASSERT_TRUE(m_tree.Ready()) << m_tree.Failure();
        // English chosen and no password asked: the main window comes up at once.
        const std::wstring settings = L"[General]\r\nLanguage=English.lng\r\n\r\n[Password]\r\nShowPassword=0\r\n\r\n";
        WriteFileBytes(Folder() / "SpO2.ini", std::string("\xFF\xFE", 2) + CodePage::WideToUtf16Le(settings));
        fs::create_directories(Folder() / "Data");
        m_spo2.emplace(m_screen, m_tree, "SpO2");
        const std::optional<TopWindow> main = m_screen.WaitForWindow(Titled(Pid(), kTitle));
        ASSERT_TRUE(main) << m_spo2->Report() << Describe(m_screen.Windows());
        m_main = *main;
        ASSERT_TRUE(Wait([&] { return ShowsStartPicture(); })) << "no start picture\n" << State();
    }

    // Waits for the condition while SpO2 runs: a program that has ended fails at once.
    template <typename Condition>
    bool Wait(Condition condition, int timeoutMs = 15000)
    {
        WaitUntil([&] { return condition() || !m_spo2->Running(); }, timeoutMs);
        return condition();
    }

    pid_t Pid() const { return m_spo2->Pid(); }
    fs::path Folder() const { return m_tree.Folder("SpO2"); }
    std::string Name() const { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
    QImage Shot(const std::string& step, QRect area = QRect()) const
    {
        return m_screen.Shot("spo2-" + Name() + "-" + step, area);
    }

    // The main window as it is now (place and title); nothing once it has gone.
    std::optional<TopWindow> Main() const
    {
        return m_screen.Find([id = m_main.id](const TopWindow& window) { return window.id == id; });
    }
    QRect MainRect() const
    {
        const std::optional<TopWindow> main = Main();
        return main ? main->rect : QRect();
    }
    // Waits until the main window's title is the text (or contains it).
    bool MainTitled(const std::string& text, bool whole, int timeoutMs = 15000)
    {
        const auto titled = [&] {
            const std::optional<TopWindow> main = Main();
            return main && (whole ? main->title == text : main->title.find(text) != std::string::npos);
        };
        WaitUntil([&] { return titled() || !m_spo2->Running(); }, timeoutMs);
        return titled();
    }
    std::string State()
    {
        return "SpO2: " + m_spo2->Report() + "\nwindows:" + Describe(m_screen.Windows());
    }

    // Opens a menu of the menu bar by its key and picks items by theirs ("\n" for Return).
    void Menu(char menuKey, const std::string& keys)
    {
        ASSERT_TRUE(m_screen.Activate(m_main)) << State();
        m_screen.Key(std::string("alt+") + menuKey);
        ASSERT_TRUE(m_screen.WaitForWindow(PopupOf(Pid()))) << "the menu did not open\n" << State();
        m_screen.Type(keys);
    }

    // File > Close: the item before Exit, the last one (a key would stop at the disabled
    // Connect Device, whose key it shares).
    void CloseView()
    {
        Menu('f', "");
        m_screen.Key("Up");
        m_screen.Key("Up");
        m_screen.Key("Return");
    }

    // The dialog that opens next: a new top-level window of SpO2, given the focus.
    std::optional<TopWindow> NextDialog(const std::vector<TopWindow>& before, int timeoutMs = 15000)
    {
        const auto isNew = NotAmong(Pid(), before);
        std::optional<TopWindow> dialog =
            m_screen.WaitForWindow([&](const TopWindow& w) { return isNew(w) && !w.popup; }, timeoutMs);
        if (dialog) {
            m_screen.Activate(*dialog);
        }
        return dialog;
    }

    // File > Open File (or whatever opens the file dialog), then the path typed into it.
    void ChooseFile(const fs::path& path, const std::vector<TopWindow>& before)
    {
        const std::optional<TopWindow> dialog = NextDialog(before);
        ASSERT_TRUE(dialog) << "no file dialog\n" << State();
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
    bool ShowsStartPicture() const { return ColourShare(m_screen.Grab(ViewArea()), kStartSky, 12) > 0.05; }

    VirtualDisplay m_screen;
    ProgramTree m_tree;
    std::optional<Program> m_spo2;
    TopWindow m_main;
};

TEST_F(SpO2Flow, OpenFileShowsTheReviewItsPagesPrintsAndCloses)
{
    const fs::path recording = WriteRecording("Halvorsen.SpO2", 3 * 3600);
    const QImage start = Shot("start", m_main.rect);

    Menu('f', "o");
    ChooseFile(recording, m_screen.Windows(Pid()));
    ASSERT_TRUE(MainTitled(recording.filename().string(), false)) << "no review of the recording\n" << State();
    ASSERT_TRUE(m_spo2->Running()) << State();
    const QImage strip = Shot("strip-chart", MainRect());

    // The other three report pages, each one different.
    std::vector<QImage> pages{strip};
    for (const char* page : {"s", "f", "o"}) {
        Menu('r', page);
        ASSERT_TRUE(Wait([&] {
            const QImage now = m_screen.Grab(MainRect());
            return std::none_of(pages.begin(), pages.end(), [&](const QImage& seen) { return seen == now; });
        })) << "report page " << page << " did not show\n" << State();
        ASSERT_TRUE(m_spo2->Running()) << State();
        pages.push_back(Shot(std::string("page-") + page, MainRect()));
    }

    // File > Print into a PDF file.
    {
        const std::vector<TopWindow> before = m_screen.Windows(Pid());
        Menu('f', "p");
        const std::optional<TopWindow> dialog = NextDialog(before);
        ASSERT_TRUE(dialog) << "no print dialog\n" << State();
        WaitUntil([] { return false; }, 1000);
        Shot("print-dialog", dialog->rect);
    }

    // Close: back to the start picture.
    CloseView();
    ASSERT_TRUE(MainTitled(kTitle, true)) << State();
    EXPECT_TRUE(Wait([&] { return ShowsStartPicture(); }))
        << "no start picture\n" << State();
    Shot("closed", MainRect());
    EXPECT_TRUE(m_spo2->Running()) << State();
}

TEST_F(SpO2Flow, DamagedFileShowsItsBoxAndTheStartPicture)
{
    const fs::path damaged = Folder() / "Data" / "Damaged.SpO2";
    WriteFileBytes(damaged, std::string("not a recording at all"));

    const std::vector<TopWindow> before = m_screen.Windows(Pid());
    Menu('f', "o");
    ChooseFile(damaged, before);
    const std::optional<TopWindow> box = m_screen.WaitForWindow(Titled(Pid(), "Open file failed!"));
    ASSERT_TRUE(box) << "no box\n" << State();
    ASSERT_TRUE(m_screen.Activate(*box));
    Shot("box", box->rect);
    m_screen.Key("Return");
    ASSERT_TRUE(m_screen.Gone(box->id)) << State();

    ASSERT_TRUE(MainTitled(kTitle, true)) << State();
    EXPECT_TRUE(Wait([&] { return ShowsStartPicture(); }))
        << "no start picture\n" << State();
    Shot("after", MainRect());
    EXPECT_TRUE(m_spo2->Running()) << State();
}

TEST_F(SpO2Flow, OpenFileRequestOfAnotherProcessShowsTheReview)
{
    const fs::path recording = WriteRecording("Request.SpO2", 2 * 3600);
    const std::vector<TopWindow> before = m_screen.Windows(Pid());
    ASSERT_TRUE(SendInstanceMessage(m_tree.InstanceSocket(kInstanceProperty), WM_EXT_OPEN_FILE)) << State();
    ChooseFile(recording, before);
    ASSERT_TRUE(MainTitled(recording.filename().string(), false)) << "no review of the recording\n" << State();
    Shot("review", MainRect());
    EXPECT_TRUE(m_spo2->Running()) << State();
}

TEST_F(SpO2Flow, ConnectRequestOfAnotherProcessThenCloseInConnectDevice)
{
    const std::vector<TopWindow> before = m_screen.Windows(Pid());
    ASSERT_TRUE(SendInstanceMessage(m_tree.InstanceSocket(kInstanceProperty), WM_EXT_CONNECT)) << State();
    std::optional<TopWindow> dialog = NextDialog(before);
    ASSERT_TRUE(dialog) << "no Connect Device dialog\n" << State();
    // The scan finds nothing here and says so in the title.
    dialog = m_screen.WaitForWindow(Titled(Pid(), "No available device(s) found!"), 30000);
    ASSERT_TRUE(dialog) << State();
    Shot("connect", dialog->rect);
    // Close: the last of the four buttons in the row under the device list.
    const QRect r = dialog->rect;
    const int band = r.height() / 5;
    const QPoint close(r.x() + 4 * (r.width() / 5), r.y() + band + 16 + 2 * band + 8 + 12);
    m_screen.Click(close);
    ASSERT_TRUE(m_screen.Gone(dialog->id)) << State();

    EXPECT_TRUE(m_spo2->Running()) << State();
    EXPECT_TRUE(MainTitled(kTitle, true)) << State();
    Shot("after", MainRect());
}

TEST_F(SpO2Flow, DemoShowsTheLiveViewAndCloseTheStartPicture)
{
    Menu('f', "d\n");
    EXPECT_TRUE(Wait([&] { return !ShowsStartPicture(); }))
        << "the start picture stayed\n" << State();
    ASSERT_TRUE(m_spo2->Running()) << State();
    Shot("live", MainRect());

    CloseView();
    EXPECT_TRUE(Wait([&] { return ShowsStartPicture(); }))
        << "no start picture\n" << State();
    Shot("closed", MainRect());
    EXPECT_TRUE(m_spo2->Running()) << State();
}

} // namespace
