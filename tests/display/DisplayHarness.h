// The display tier's harness: the built programs run as real processes on a virtual X server
// with a window manager, and a test drives them the way a user does.
//
//   VirtualDisplay screen;                       // Xvfb on a free display, openbox on it
//   ProgramTree tree;                            // a fresh program folder tree, HOME, runtime folder
//   Program spo2(screen, tree, "SpO2");          // started on the xcb platform
//   auto main = screen.WaitForWindow(Of(spo2));  // its first mapped top-level window
//   screen.Key("alt+f"); screen.Key("o");        // keys and clicks go through the X server (XTest)
//   screen.Type("/some/path\n");
//   EXPECT_TRUE(spo2.Running()) << spo2.Report();
//   screen.Shot("spo2-review", main->rect);      // build/shots/display/spo2-review.png
//   SendInstanceMessage(tree.InstanceSocket(kSpO2InstanceProperty), 0x406);  // another process's request
//
// VirtualDisplay: one Xvfb (it picks its own free display number) with openbox, ended with
// the object. Windows() lists the mapped top-level windows (a managed window's client area,
// or an override-redirect popup such as a menu or a drop-down list) with their owner's pid,
// title, type and place on the screen; WaitForWindow() polls for one that matches, Gone()
// for one that has gone, Window() gives one by its id as it is now. Input: MoveTo, Click, DoubleClick, Drag, Key ("alt+f", "Return",
// "Escape", "ctrl+a", "Down", "F4", "c"), Type (printable ASCII, "\n" is Return), Activate
// (asks the window manager to focus a window and waits until the program has the keyboard's
// focus in it), CloseWindow (the title bar's close button), Drawn (waits for a window's face
// to be painted). Grab() and Shot() take the screen or a part of it; GrabMapped() only while a
// window is mapped. Answers() tells whether a window's program still turns its event loop
// (the window manager's ping); Settle() gives a program its chance to end after a step: every
// flow then checks that the program runs and its window is mapped (RunsWithItsWindow).
// StillPicture() waits for a picture to hold still.
//
// ProgramTree: a temporary folder laid out as the build lays out the programs' folders
// (build/programs/SpO2 with its companions in SpO2/Joint, SpO2/Z4WReview/Step and
// SpO2/Z4WReview/HX37: the build's own layout script over each program's resources, and the
// built executable), beside a home folder and a runtime folder (XDG_RUNTIME_DIR) of the
// test's own. Nothing a user or another test left in build/programs is seen. The programs'
// folder may lie elsewhere in the tree: ProgramTree("home/Z") puts SpO2 at <home>/Z/SpO2.
//
// Program: one program of the tree started on the display as its own process group, with
// the tree's HOME and runtime folder, QT_QPA_PLATFORM=xcb, a session bus address that leads
// nowhere (the machine has no session bus) and its output kept in a file.
// Running() tells whether it still runs; Report() how it ended ("exit 0", "signal 11") and
// what it printed. The object ends the process group (with whatever the program started
// itself) and reaps the program.
//
// Every wait polls with a deadline (WaitUntil); no step sleeps for a fixed time (Settle's
// second of a still picture aside).
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct _XDisplay; // Xlib's Display

namespace display {

// How long a wait for a step of a flow may take: far more than a step needs on a busy machine
// (a program window comes up in a second or two alone, in several beside a parallel build and
// other flows), and only a flow that fails waits it out.
constexpr int kPatienceMs = 60000;

// Polls the condition every 20 ms until it holds or the time is up; the last answer.
template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs = kPatienceMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// One mapped top-level window.
struct TopWindow {
    unsigned long id = 0;
    pid_t pid = 0;          // _NET_WM_PID of its owner
    std::string title;      // _NET_WM_NAME, else WM_NAME (UTF-8)
    QRect rect;             // the client area on the screen (without the window manager's frame)
    QRect frame;            // with the window manager's frame (_NET_FRAME_EXTENTS), else the client area
    bool popup = false;     // override-redirect: a menu, a drop-down list, a tooltip
    std::string type;       // the last part of _NET_WM_WINDOW_TYPE: "NORMAL", "DIALOG", "COMBO", ...
    unsigned long transientFor = 0;
};
std::string Describe(const TopWindow& window);
std::string Describe(const std::vector<TopWindow>& windows);

class VirtualDisplay {
public:
    explicit VirtualDisplay(QSize screen = QSize(1280, 1024));
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // True once the server answers and the window manager runs; else Failure() says why.
    bool Ready() const { return m_display != nullptr && m_failure.empty(); }
    const std::string& Failure() const { return m_failure; }
    const std::string& Name() const { return m_name; } // ":7"
    QSize ScreenSize() const { return m_size; }

    // The mapped top-level windows, of one process when pid is not 0, bottom to top.
    std::vector<TopWindow> Windows(pid_t pid = 0) const;
    std::optional<TopWindow> Find(const std::function<bool(const TopWindow&)>& match) const;
    std::optional<TopWindow> WaitForWindow(const std::function<bool(const TopWindow&)>& match,
                                           int timeoutMs = kPatienceMs) const;
    // The window with that id as it is now (place and title); nothing unless it is mapped.
    std::optional<TopWindow> Window(unsigned long id) const;
    // True once no window with that id is mapped any more.
    bool Gone(unsigned long id, int timeoutMs = kPatienceMs) const;
    // The window that has the focus (_NET_ACTIVE_WINDOW), 0 when none.
    unsigned long ActiveWindow() const;
    // Asks the window manager to focus the window, and waits until the keyboard's focus has
    // stayed in it for a while and the program has taken it in (see Answers): keys sent then
    // reach the window.
    bool Activate(const TopWindow& window, int timeoutMs = kPatienceMs) const;
    // True once the window has painted its face: a window is mapped before it is drawn. Qt's
    // dialogs paint theirs in the window colour of the Fusion palette (#efefef); a window
    // with a face of its own names its colour and the least share of the window it covers.
    bool Drawn(const TopWindow& window, QRgb face = qRgb(239, 239, 239), double share = 0.1,
               int timeoutMs = kPatienceMs) const;

    // What the close button of the window's title bar does: the window manager asks the
    // window to close (_NET_CLOSE_WINDOW).
    void CloseWindow(const TopWindow& window) const;

    // True once the window's program has answered a ping as a window manager sends it
    // (_NET_WM_PING): its event loop has handled everything sent to it before, the last keys
    // and clicks included. False when the window is destroyed first or nothing comes back.
    bool Answers(const TopWindow& window, int timeoutMs = kPatienceMs) const;
    // Gives the window's program its chance to end after the last step: it answers a ping,
    // the window's picture then holds still for a second (what the step started has been
    // drawn, and with it done), and it answers a second ping (the loop turned again after
    // that). False when it did not answer. A flow then checks that it runs and its window is
    // mapped.
    bool Settle(const TopWindow& window) const;

    void MoveTo(QPoint point) const;
    void Click(QPoint point, int button = 1) const;
    void DoubleClick(QPoint point) const;
    // The first button held from one point to the other: a window's title bar drags it there.
    void Drag(QPoint from, QPoint to) const;
    // A key with its modifiers: "alt+f", "ctrl+shift+Tab", "Return", "F4", "c".
    void Key(std::string_view combination) const;
    // Printable ASCII typed key by key; "\n" is Return, "\t" Tab.
    void Type(std::string_view text) const;

    // The screen, or the part of it.
    QImage Grab(QRect area = QRect()) const;
    // The screen's picture of the area, only when the window is mapped before and after the
    // grab: a look counts only while the window is there. (Where a window has gone, the screen
    // behind it shows instead, which differs from every picture of it: a wait for a change
    // would take it for one.)
    std::optional<QImage> GrabMapped(unsigned long id, QRect area) const;
    // Grabs and saves <name>.png under $SUITE_SHOTS/display; returns the image.
    QImage Shot(const std::string& name, QRect area = QRect()) const;

    // What a message box says, as a user copies it: Ctrl+C in the box, then the clipboard
    // pasted (UTF-8). Nothing when the box took no copy or its program handed none over.
    std::optional<std::string> CopiedText(const TopWindow& box) const;

private:
    void Fail(const std::string& why);
    void AskToActivate(const TopWindow& window) const;
    unsigned long AtomOf(const char* name) const;

    std::string m_name;
    QSize m_size;
    std::string m_failure;
    pid_t m_server = 0;
    pid_t m_windowManager = 0;
    ::_XDisplay* m_display = nullptr;
    std::filesystem::path m_logs;
};

// Matchers for WaitForWindow and Find.
std::function<bool(const TopWindow&)> Of(pid_t pid);                                   // any window of the process
std::function<bool(const TopWindow&)> Titled(pid_t pid, std::string_view part);        // title contains part
std::function<bool(const TopWindow&)> PopupOf(pid_t pid);                              // a menu or list
std::function<bool(const TopWindow&)> NotAmong(pid_t pid, const std::vector<TopWindow>& before); // a new one

// A program folder tree of the test's own, removed afterwards.
class ProgramTree {
public:
    // programs: where build/programs goes, relative to the tree's root.
    explicit ProgramTree(const std::filesystem::path& programs = "programs");
    ~ProgramTree();
    ProgramTree(const ProgramTree&) = delete;
    ProgramTree& operator=(const ProgramTree&) = delete;

    bool Ready() const { return m_failure.empty(); }
    const std::string& Failure() const { return m_failure; }

    const std::filesystem::path& Root() const { return m_root; }       // beside the tree: scratch files
    const std::filesystem::path& Home() const { return m_home; }
    const std::filesystem::path& Runtime() const { return m_runtime; }  // XDG_RUNTIME_DIR, 0700
    // "SpO2", "Talvix", "Merlix", "Drevik".
    std::filesystem::path Folder(const std::string& program) const;
    std::filesystem::path Executable(const std::string& program) const;
    // The single-instance socket a program serves for its window property, in the runtime folder.
    std::filesystem::path InstanceSocket(const std::string& property) const;

private:
    std::filesystem::path m_root;
    std::filesystem::path m_programs;
    std::filesystem::path m_home;
    std::filesystem::path m_runtime;
    std::string m_failure;
};

class Program {
public:
    Program(const VirtualDisplay& display, const ProgramTree& tree, const std::string& program,
            std::vector<std::string> arguments = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t Pid() const { return m_pid; }
    // False once the process has ended.
    bool Running();
    bool WaitForExit(int timeoutMs);
    // How it ended: "running", "exit 0", "signal 11 (Segmentation fault)", with its output.
    std::string Report();
    std::string Output() const;
    // Ends the program's process group (SIGTERM, then SIGKILL).
    void Stop();

private:
    pid_t m_pid = 0;
    std::optional<int> m_status; // the wait status once it has ended
    bool m_reaped = false;
    std::filesystem::path m_output;
};

// A picture that holds still: looks a tenth of a second apart until agreeing looks in a row
// are the same as the one before, or the time is up, or a look finds nothing (a null image).
// The last look, and whether it held still.
struct StillLook {
    QImage picture;
    bool still = false;
};
StillLook StillPicture(const std::function<QImage()>& look, int agreeing, int timeoutMs);

// Every flow's end, unless the program is to end: it has had its chance to end after the last
// step (see Settle), and it still runs with the window mapped. The failure names the program.
::testing::AssertionResult RunsWithItsWindow(const VirtualDisplay& display, Program& program,
                                             const TopWindow& window, std::string_view name);

// Whether the window lies, its frame too, wholly on the screen, centred over the area (another
// window's frame, or the screen) as far as the screen lets it (moved in from an edge it would
// cross), to within `slack` pixels (one: the middles of odd and even lengths).
::testing::AssertionResult CentredOverOnTheScreen(const TopWindow& window, const QRect& over, QSize screen,
                                                  int slack = 1);

// Sends one record to a program's single-instance socket as another process does, then
// disconnects; false when nobody answers. A command (WM_COMMAND) carries its id in wParam.
bool SendInstanceMessage(const std::filesystem::path& socket, std::uint32_t id, const std::wstring& text = {},
                         std::uint32_t wParam = 0);

// The share of pixels in the image (or its part) whose colour is within tolerance of colour.
double ColourShare(const QImage& image, QRgb colour, int tolerance = 8, QRect area = QRect());

} // namespace display
