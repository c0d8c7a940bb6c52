/*
 * Runs tests against real programs on a private X server. VirtualDisplay starts Xvfb, which picks
 * its own display number and reports it through a pipe, and then openbox. It finds top-level
 * windows by walking the window tree for _NET_WM_PID, drives them with XTEST input and reads
 * pixels back from the root window. ProgramTree lays out a temporary copy of each built program
 * with its own home and runtime folders. Program starts one of those copies in its own process
 * group, against that display and tree, with its output going to a file. Children are forked with
 * a parent-death signal and reaped only in EndProcess, so their ids stay valid for group kills;
 * further helpers turn window checks, picture stillness and colour shares into waits and gtest
 * assertions.
 */
#include "tests/display/DisplayHarness.h"

#include "platform/SingleInstance.h"
#include "tests/support/RunProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Xlib last: its macros (None, Status, Bool, ...) would clash with what comes before.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

// The process's own environment block, which Environment walks to build each child's environment.
extern char** environ;

namespace display {

namespace fs = std::filesystem;

namespace {

// A window that goes between a query and the next is no error worth stopping for.
int IgnoreXErrors(Display*, XErrorEvent*)
{
    // Returning from the handler makes Xlib drop the error, so a query on a window that has
    // vanished just fails instead of ending the test process through the default handler.
    return 0;
}

// The test process's own Qt core (local sockets want one).
void EnsureQtCore()
{
    // Only one QCoreApplication may exist, so it is created once, on the heap, and kept for the
    // rest of the process's life.
    if (!QCoreApplication::instance()) {
        // argc and argv are static because QCoreApplication keeps referring to them for as long as
        // it lives.
        static int argc = 1;
        static char name[] = "display_tests";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

fs::path MakeTempFolder(const char* prefix)
{
    // mkdtemp replaces the trailing XXXXXX in place, for example turning /tmp/display-logs-XXXXXX
    // into /tmp/display-logs-a1B2c3, so afterwards pattern holds the path of the folder it
    // created.
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
        // An empty path stands for failure; ProgramTree checks for it.
        return {};
    }
    return pattern;
}

// This process's environment with some names removed and some entries added.
std::vector<std::string> Environment(const std::vector<std::string>& removed, const std::vector<std::string>& added)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // The name is everything before the first '='. An entry with no '=' takes its whole text
        // as its name, since find then returns npos.
        const std::string name = text.substr(0, text.find('='));
        // An inherited entry is dropped when any added entry sets the same name. With added
        // {"DISPLAY=:5"}, an inherited DISPLAY=:0 disappears and only the new value remains.
        // Comparing the name together with its '=' keeps DISPLAY from also matching DISPLAY_X.
        const bool replaced = std::any_of(added.begin(), added.end(), [&](const std::string& a) {
            return a.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (!replaced && std::find(removed.begin(), removed.end(), name) == removed.end()) {
            entries.push_back(text);
        }
    }
    // Added entries come last, in the order they were given.
    entries.insert(entries.end(), added.begin(), added.end());
    return entries;
}

// Everything Spawn needs to start one child; the first argument is looked up as execvpe looks up a
// program name.
struct SpawnOptions {
    std::vector<std::string> arguments; // the program first
    std::vector<std::string> environment;
    fs::path workingFolder;
    fs::path output; // standard output and error; /dev/null when empty
    // ownGroup makes the child the leader of a new process group, so that EndProcess can signal
    // the program together with everything it starts.
    bool ownGroup = false;
};

// fork and exec rather than posix_spawn: the child asks to be killed when the test process
// goes, so that a test ended by a timeout leaves no server or program behind.
pid_t Spawn(const SpawnOptions& options)
{
    // All strings are copied, and their char* views built, before fork, so the child does not have
    // to allocate; argv and envp point into these local copies.
    std::vector<std::string> arguments = options.arguments;
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment = options.environment;
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    // The path strings are also built before fork, for the same reason.
    const std::string output = options.output.empty() ? std::string("/dev/null") : options.output.string();
    const std::string folder = options.workingFolder.string();
    // The parent's id is taken before fork so that the child can tell whether it was orphaned
    // before its death signal was armed.
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid != 0) {
        // In the parent, a failed fork (-1) is reported as 0, which callers treat as "not
        // started".
        return pid < 0 ? 0 : pid;
    }
    // The child: only calls that are safe after fork.
    if (options.ownGroup) {
        ::setpgid(0, 0);
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died between fork and prctl, the death signal would never fire, so the child
    // quits instead.
    if (::getppid() != parent) {
        ::_exit(127);
    }
    // Signals blocked in the test process stay blocked across fork and exec, so the child clears
    // its mask before starting the program.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Standard input becomes /dev/null. Standard output and standard error both go to one file,
    // opened for appending and created with owner-only permissions.
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Every failure in the child ends it with exit code 127, which the parent sees only through
    // the wait status.
    if (in < 0 || out < 0) {
        ::_exit(127);
    }
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    // An empty working folder leaves the child in the test process's current folder.
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
        ::_exit(127);
    }
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

// How the process ended, as a wait status, once it has; it is not reaped, so that its id
// (and the id of its process group) stays ours until EndProcess.
std::optional<int> Ended(pid_t pid)
{
    // WNOWAIT leaves the child a zombie, so it can be asked about again and again and its pid is
    // not freed for reuse. WNOHANG returns at once; while the child is still running, si_pid stays
    // 0 from the zeroing.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid) {
        return std::nullopt;
    }
    // The siginfo is rebuilt into the shape waitpid reports, so WIFEXITED and its relatives work
    // on it: exit code 3 gives 3 << 8 = 768.
    if (info.si_code == CLD_EXITED) {
        return (info.si_status & 0xff) << 8;
    }
    // Killed by signal 9, it gives 9, or 9 | 0x80 = 137 when a core was dumped.
    return (info.si_status & 0x7f) | (info.si_code == CLD_DUMPED ? 0x80 : 0);
}

// Ends a process (with its group: what a program started itself goes with it) and reaps it:
// SIGTERM, then SIGKILL after a while. The group is killed before the leader is reaped,
// while its id cannot have been given to anybody else.
void EndProcess(pid_t pid, bool group, int graceMs = 3000)
{
    // A pid of 0 (never started) or below is ignored, so a failed spawn can be passed here.
    if (pid <= 0) {
        return;
    }
    ::kill(group ? -pid : pid, SIGTERM);
    // Gives the process up to graceMs to end on its own; a process that has already ended is seen
    // at once by Ended.
    WaitUntil([&] { return Ended(pid).has_value(); }, graceMs);
    ::kill(group ? -pid : pid, SIGKILL);
    int status = 0;
    // Reaps the child, retrying after EINTR; a failure for any other reason ends the loop.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Returns the file's bytes, or an empty string when the file cannot be opened, so a missing output
// file reads as no output.
std::string ReadWhole(const fs::path& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return {};
    }
    std::string text;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
    }
    std::fclose(file);
    return text;
}

// Renders a wait status for failure messages: 768 becomes "exit 3" and 9 becomes "signal 9
// (Killed)".
std::string StatusText(int status)
{
    if (WIFEXITED(status)) {
        return "exit " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "signal " + std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) + ")";
    }
    return "status " + std::to_string(status);
}

// What the build passes in: "<name>|<executable>|<resource folder>" per program.
struct BuiltProgram {
    std::string name;
    fs::path executable;
    fs::path resources;
};

// Parses the four specs the build defines, anew on each call. A spec with fewer parts leaves the
// missing fields empty.
std::vector<BuiltProgram> BuiltPrograms()
{
    std::vector<BuiltProgram> programs;
    for (const char* spec : {DISPLAY_SPO2, DISPLAY_TALVIX, DISPLAY_MERLIX, DISPLAY_DREVIK}) {
        std::stringstream parts(spec);
        BuiltProgram program;
        std::string executable;
        std::string resources;
        std::getline(parts, program.name, '|');
        std::getline(parts, executable, '|');
        std::getline(parts, resources, '|');
        program.executable = executable;
        program.resources = resources;
        programs.push_back(program);
    }
    return programs;
}

// Reads up to 4096 32-bit units (16 KiB) of an 8-bit property of the given type, so a longer text
// is cut at that length. A property of another format, or one that is absent, reads as empty.
std::string TextProperty(Display* display, Window window, Atom property, Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format, &count, &after,
                           &data) == Success &&
        data) {
        if (format == 8) {
            text.assign(reinterpret_cast<const char*>(data), count);
        }
        XFree(data);
    }
    return text;
}

// A property of 32-bit values of that type and count; nothing where it has another shape.
std::optional<std::vector<unsigned long>> CardinalsProperty(Display* display, Window window, Atom property, Atom type,
                                                            unsigned long wanted)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<std::vector<unsigned long>> values;
    // Asks for exactly wanted items. A longer property still returns count equal to wanted, with
    // the rest counted in after, so it is accepted with its first values.
    if (XGetWindowProperty(display, window, property, 0, static_cast<long>(wanted), False, type, &actualType, &format,
                           &count, &after, &data) == Success &&
        data) {
        // Format-32 values arrive in Xlib as one C long each, even where long is 64 bits wide, so
        // the buffer is read as unsigned longs.
        if (format == 32 && count == wanted) {
            const auto* first = reinterpret_cast<unsigned long*>(data);
            values.emplace(first, first + count);
        }
        XFree(data);
    }
    return values;
}

// Reads a single 32-bit value of that type, such as a window id or a pid; it returns nothing when
// the property is absent or has another shape.
std::optional<unsigned long> CardinalProperty(Display* display, Window window, Atom property, Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType, &format, &count, &after,
                           &data) == Success &&
        data) {
        if (format == 32 && count == 1) {
            value = *reinterpret_cast<unsigned long*>(data);
        }
        XFree(data);
    }
    return value;
}

} // namespace

// ---- TopWindow ----

std::string Describe(const TopWindow& window)
{
    // Writes one line per window, for example: 0x400007 pid 1234 "Title" 10,20 640x480 NORMAL
    // (framed 9,0 642x502).
    std::ostringstream out;
    out << "0x" << std::hex << window.id << std::dec << " pid " << window.pid << " \"" << window.title << "\" "
        << window.rect.x() << "," << window.rect.y() << " " << window.rect.width() << "x" << window.rect.height()
        << " " << (window.popup ? "popup " : "") << window.type;
    if (window.frame != window.rect) {
        out << " (framed " << window.frame.x() << "," << window.frame.y() << " " << window.frame.width() << "x"
            << window.frame.height() << ")";
    }
    return out.str();
}

// Puts each window on its own indented line, for messages after a failed wait; an empty list reads
// "(no windows)".
std::string Describe(const std::vector<TopWindow>& windows)
{
    std::string text;
    for (const TopWindow& window : windows) {
        text += "\n  " + Describe(window);
    }
    return windows.empty() ? std::string("(no windows)") : text;
}

std::function<bool(const TopWindow&)> Of(pid_t pid)
{
    return [pid](const TopWindow& window) { return window.pid == pid; };
}

// The part is copied into the lambda, since the string_view argument may not outlive the returned
// matcher.
std::function<bool(const TopWindow&)> Titled(pid_t pid, std::string_view part)
{
    return [pid, part = std::string(part)](const TopWindow& window) {
        return window.pid == pid && window.title.find(part) != std::string::npos;
    };
}

std::function<bool(const TopWindow&)> PopupOf(pid_t pid)
{
    return [pid](const TopWindow& window) { return window.pid == pid && window.popup; };
}

// before is copied, so windows that existed at that moment are recognised by id later on. The
// matcher accepts only the program's windows that have appeared since then.
std::function<bool(const TopWindow&)> NotAmong(pid_t pid, const std::vector<TopWindow>& before)
{
    return [pid, before](const TopWindow& window) {
        return window.pid == pid && std::none_of(before.begin(), before.end(), [&](const TopWindow& old) {
                   return old.id == window.id;
               });
    };
}

// ---- VirtualDisplay ----

VirtualDisplay::VirtualDisplay(QSize screen)
    : m_size(screen)
{
    // The handler is process-wide, so it also covers the extra connections that Answers and
    // CopiedText open.
    XSetErrorHandler(IgnoreXErrors);
    m_logs = MakeTempFolder("display-logs");
    // The server picks a free display itself and writes its number into the pipe.
    int fds[2];
    if (::pipe(fds) != 0) {
        Fail("no pipe");
        return;
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    SpawnOptions server;
    // A 1280x800 screen gives "-screen 0 1280x800x24". -nolisten tcp keeps the server to local
    // sockets, and -noreset keeps it up when its last client leaves.
    server.arguments = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                        std::to_string(screen.width()) + "x" + std::to_string(screen.height()) + "x24",
                        "-nolisten", "tcp", "-noreset", "-dpi", "96"};
    server.environment = Environment({}, {});
    server.output = m_logs / "Xvfb.log";
    // Right after spawning, the parent closes its copy of the write end, so a Xvfb that dies
    // leaves the pipe at end of file and the read loop stops early.
    m_server = Spawn(server);
    ::close(fds[1]);
    if (m_server == 0) {
        ::close(fds[0]);
        Fail("Xvfb could not be started (scripts/setup installs it)");
        return;
    }
    std::string number;
    // Reads until a newline arrives or kPatienceMs passes, polling 100 ms at a time; a read of 0
    // (end of file) or an error ends the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd descriptor{fds[0], POLLIN, 0};
        if (::poll(&descriptor, 1, 100) > 0) {
            char buffer[32];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            number.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        Fail("Xvfb named no display: " + ReadWhole(m_logs / "Xvfb.log"));
        return;
    }
    // Xvfb writes the number followed by a newline: "3\n" gives the display name ":3".
    m_name = ":" + number.substr(0, number.find('\n'));
    m_display = XOpenDisplay(m_name.c_str());
    if (!m_display) {
        Fail("cannot connect to " + m_name);
        return;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // Every input method below fakes events with XTEST, so a server without it fails here.
    if (!XTestQueryExtension(m_display, &eventBase, &errorBase, &major, &minor)) {
        Fail("the server has no XTEST");
        return;
    }

    SpawnOptions manager;
    manager.arguments = {"openbox", "--sm-disable"};
    // openbox gets the new display and no session manager address.
    manager.environment = Environment({"SESSION_MANAGER"}, {"DISPLAY=" + m_name});
    manager.output = m_logs / "openbox.log";
    m_windowManager = Spawn(manager);
    if (m_windowManager == 0) {
        Fail("openbox could not be started (scripts/setup installs it)");
        return;
    }
    // A window manager sets _NET_SUPPORTING_WM_CHECK on the root once it manages the screen.
    // Waiting for it keeps tests from mapping windows before frames and focus handling are in
    // place.
    const Atom check = AtomOf("_NET_SUPPORTING_WM_CHECK");
    const bool managed = WaitUntil([&] {
        return CardinalProperty(m_display, DefaultRootWindow(m_display), check, XA_WINDOW).has_value();
    });
    if (!managed) {
        Fail("openbox did not take the screen: " + ReadWhole(m_logs / "openbox.log"));
    }
}

VirtualDisplay::~VirtualDisplay()
{
    // The connection closes before the window manager and the server are ended. Each is ended by
    // its own pid only, since neither was started in a group of its own.
    if (m_display) {
        XCloseDisplay(m_display);
    }
    EndProcess(m_windowManager, false);
    EndProcess(m_server, false);
    std::error_code ec;
    // Removal errors go into ec and are ignored.
    fs::remove_all(m_logs, ec);
}

void VirtualDisplay::Fail(const std::string& why)
{
    // Only the first failure is kept; later calls leave it unchanged.
    if (m_failure.empty()) {
        m_failure = why;
    }
}

unsigned long VirtualDisplay::AtomOf(const char* name) const
{
    // With only_if_exists False, the server creates the atom if it does not know it yet, so
    // lookups work even before any client has set the property.
    return XInternAtom(m_display, name, False);
}

std::vector<TopWindow> VirtualDisplay::Windows(pid_t pid) const
{
    std::vector<TopWindow> found;
    if (!m_display) {
        return found;
    }
    // The sync makes the server process the requests already queued on this connection, such as
    // faked input, before the tree is read.
    XSync(m_display, False);
    const Atom pidAtom = AtomOf("_NET_WM_PID");
    const Atom nameAtom = AtomOf("_NET_WM_NAME");
    const Atom utf8 = AtomOf("UTF8_STRING");
    const Atom typeAtom = AtomOf("_NET_WM_WINDOW_TYPE");
    const Atom extentsAtom = AtomOf("_NET_FRAME_EXTENTS");
    const ::Window root = DefaultRootWindow(m_display);
    // Managed windows sit inside the window manager's frames; popups are the root's own.
    const std::function<void(::Window, int)> walk = [&](::Window parent, int depth) {
        ::Window rootReturn = 0;
        ::Window parentReturn = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        // A window destroyed since its parent was listed fails the query, and its subtree is
        // skipped.
        if (!XQueryTree(m_display, parent, &rootReturn, &parentReturn, &children, &count)) {
            return;
        }
        for (unsigned int i = 0; i < count; ++i) {
            const ::Window child = children[i];
            XWindowAttributes attributes;
            // Windows that are not viewable, or have vanished so that the attribute query fails,
            // are left out.
            if (!XGetWindowAttributes(m_display, child, &attributes) || attributes.map_state != IsViewable) {
                continue;
            }
            const std::optional<unsigned long> owner = CardinalProperty(m_display, child, pidAtom, XA_CARDINAL);
            // A window without _NET_WM_PID is taken for a frame or container, and its children are
            // searched, but only while depth is below 3.
            if (!owner) {
                if (depth < 3) {
                    walk(child, depth + 1);
                }
                continue;
            }
            TopWindow window;
            window.id = child;
            window.pid = static_cast<pid_t>(*owner);
            // A window that has a pid becomes a result, or is skipped by the pid filter; either
            // way, its own children are never searched.
            if (pid != 0 && window.pid != pid) {
                continue;
            }
            window.title = TextProperty(m_display, child, nameAtom, utf8);
            // When there is no UTF-8 _NET_WM_NAME, the title falls back to the older WM_NAME of
            // any type.
            if (window.title.empty()) {
                window.title = TextProperty(m_display, child, XA_WM_NAME, AnyPropertyType);
            }
            int x = 0;
            int y = 0;
            ::Window unused = 0;
            // The attributes give a position relative to the parent frame; translating the
            // window's origin to the root gives screen coordinates.
            XTranslateCoordinates(m_display, child, root, 0, 0, &x, &y, &unused);
            window.rect = QRect(x, y, attributes.width, attributes.height);
            window.frame = window.rect;
            // Left, right, top, bottom.
            if (const auto extents = CardinalsProperty(m_display, child, extentsAtom, XA_CARDINAL, 4)) {
                const auto side = [&](size_t i) { return static_cast<int>((*extents)[i]); };
                // For example, extents 1,1,20,2 turn a rect at 100,100 of 400x300 into a frame at
                // 99,80 of 402x322.
                window.frame = window.rect.adjusted(-side(0), -side(2), side(1), side(3));
            }
            // Override-redirect windows bypass the window manager, and are marked here as popups.
            window.popup = attributes.override_redirect;
            // Only the first listed type is read, and its name loses the standard prefix, so
            // _NET_WM_WINDOW_TYPE_DIALOG becomes DIALOG.
            if (const std::optional<unsigned long> type = CardinalProperty(m_display, child, typeAtom, XA_ATOM)) {
                if (char* name = XGetAtomName(m_display, static_cast<Atom>(*type))) {
                    std::string text = name;
                    XFree(name);
                    const std::string prefix = "_NET_WM_WINDOW_TYPE_";
                    window.type = text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
                }
            }
            ::Window transient = 0;
            if (XGetTransientForHint(m_display, child, &transient)) {
                window.transientFor = transient;
            }
            // XQueryTree lists children bottom first in stacking order, so found keeps that order,
            // which Find relies on.
            found.push_back(window);
        }
        if (children) {
            XFree(children);
        }
    };
    walk(root, 0);
    return found;
}

// Lists all windows afresh on every call and returns a copy of the match, so the result reflects
// the screen at that moment.
std::optional<TopWindow> VirtualDisplay::Find(const std::function<bool(const TopWindow&)>& match) const
{
    const std::vector<TopWindow> windows = Windows();
    // The topmost first: a new dialog comes before the window it covers.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (match(*it)) {
            return *it;
        }
    }
    return std::nullopt;
}

std::optional<TopWindow> VirtualDisplay::WaitForWindow(const std::function<bool(const TopWindow&)>& match,
                                                       int timeoutMs) const
{
    std::optional<TopWindow> found;
    // found holds the result of the last poll: the window once it matched, or nothing after the
    // timeout.
    WaitUntil([&] { return (found = Find(match)).has_value(); }, timeoutMs);
    return found;
}

std::optional<TopWindow> VirtualDisplay::Window(unsigned long id) const
{
    return Find([id](const TopWindow& window) { return window.id == id; });
}

bool VirtualDisplay::Gone(unsigned long id, int timeoutMs) const
{
    // True once no viewable window with that id remains, so a window that is merely unmapped
    // counts as gone, just like a destroyed one.
    return WaitUntil([&] { return !Window(id); }, timeoutMs);
}

unsigned long VirtualDisplay::ActiveWindow() const
{
    if (!m_display) {
        return 0;
    }
    // Returns 0 when the window manager has not set _NET_ACTIVE_WINDOW, or when the property has
    // another shape.
    XSync(m_display, False);
    return CardinalProperty(m_display, DefaultRootWindow(m_display), AtomOf("_NET_ACTIVE_WINDOW"), XA_WINDOW)
        .value_or(0);
}

namespace {

// True when the keyboard's focus is on the window or on a window inside it.
// Polls the condition until it has held for that many polls in a row (a state the window
// manager or a program may still leave again has to stay), or the time is up.
template <typename Condition>
bool WaitSteady(Condition condition, int polls, int timeoutMs = kPatienceMs)
{
    // steady counts polls in a row that return true and falls back to 0 on any false one. With
    // polls 4, the sequence true, true, false, true, true, true, true succeeds only at the seventh
    // poll.
    int steady = 0;
    return WaitUntil([&] {
        steady = condition() ? steady + 1 : 0;
        return steady >= polls;
    }, timeoutMs);
}

bool FocusWithin(Display* display, Window window)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // Values up to PointerRoot (None is 0, PointerRoot is 1) are not windows. The loop climbs from
    // the focus window through its parents.
    while (focus > PointerRoot) {
        if (focus == window) {
            return true;
        }
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, focus, &root, &parent, &children, &count)) {
            return false;
        }
        if (children) {
            XFree(children);
        }
        // Reaching a top-level window without meeting the one asked about means the focus is in
        // another top-level tree.
        if (parent == root) {
            return false;
        }
        focus = parent;
    }
    return false;
}

} // namespace

bool VirtualDisplay::Activate(const TopWindow& window, int timeoutMs) const
{
    if (!m_display) {
        return false;
    }
    // The request is sent only when the window is not already active; the steady wait runs either
    // way.
    if (ActiveWindow() != window.id) {
        AskToActivate(window);
    }
    // The window manager names the window active before its hand-over of the focus is done,
    // and the focus can move once more (a program hands it back when its dialog closes): it
    // has to be in the window, and stay there for a while. Then the program has to have taken
    // it in, or the keys that follow go where it still thinks the focus is: it answers a ping
    // only after the focus events sent before.
    const bool focused =
        WaitSteady([&] { return ActiveWindow() == window.id && FocusWithin(m_display, window.id); }, 4, timeoutMs);
    // Each of the two waits may take up to timeoutMs, so the whole call can take twice that.
    return focused && Answers(window, timeoutMs);
}

void VirtualDisplay::AskToActivate(const TopWindow& window) const
{
    // A _NET_ACTIVE_WINDOW client message sent to the root, which the window manager intercepts
    // through its substructure redirect; data.l[1] is the timestamp.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.id;
    event.xclient.message_type = AtomOf("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // from a pager: the window manager does not second-guess it
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_display, DefaultRootWindow(m_display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    // Flushed rather than synced, because callers observe the result by polling.
    XFlush(m_display);
}

void VirtualDisplay::CloseWindow(const TopWindow& window) const
{
    if (!m_display) {
        return;
    }
    // This is only a request; the window goes when the manager and the program act on it, which
    // callers can wait for with Gone.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.id;
    event.xclient.message_type = AtomOf("_NET_CLOSE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2; // from a pager, as a user's click
    XSendEvent(m_display, DefaultRootWindow(m_display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(m_display);
}

bool VirtualDisplay::Answers(const TopWindow& window, int timeoutMs) const
{
    if (!m_display) {
        return false;
    }
    // A connection of its own: the root's events asked for here are read here only, and the
    // answer cannot be taken by any other wait.
    Display* display = XOpenDisplay(m_name.c_str());
    if (!display) {
        return false;
    }
    const ::Window root = DefaultRootWindow(display);
    // The program sends its answer to the root for the window manager's redirect; a client
    // listening for the root's structure or substructure gets it as well.
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    // The time field of the ping comes back as it went: it tells this ping's answer apart.
    static std::atomic<long> pings{0};
    // Tokens start above 1000 and grow with every ping in the process (1001, then 1002, and so
    // on), so a late answer to an earlier ping never matches.
    const long token = 1000 + ++pings;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.id;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(ping);
    event.xclient.data.l[1] = token;
    event.xclient.data.l[2] = static_cast<long>(window.id);
    // With an empty event mask, the event goes to the client that created the window.
    XSendEvent(display, window.id, False, NoEventMask, &event);
    XFlush(display);
    bool answered = false;
    bool destroyed = false;
    WaitUntil([&] {
        // Drains every queued event and discards each one that is not the matching reply.
        while (!answered && XPending(display) > 0) {
            XEvent reply;
            XNextEvent(display, &reply);
            answered = reply.type == ClientMessage && reply.xclient.message_type == protocols &&
                       reply.xclient.format == 32 && reply.xclient.data.l[0] == static_cast<long>(ping) &&
                       reply.xclient.data.l[1] == token &&
                       static_cast<unsigned long>(reply.xclient.data.l[2]) == window.id;
        }
        XWindowAttributes attributes;
        // A window that no longer exists fails the attribute query, which ends the wait early with
        // false.
        destroyed = !answered && !XGetWindowAttributes(display, window.id, &attributes);
        return answered || destroyed;
    }, timeoutMs);
    // The private connection is closed after the wait whatever its outcome, which also drops its
    // selection on the root.
    XCloseDisplay(display);
    return answered;
}

bool VirtualDisplay::Settle(const TopWindow& window) const
{
    // A first ping shows that the program's event loop is running, the still picture gives drawing
    // time to finish, and a second ping checks that the program still answers afterwards.
    if (!Answers(window)) {
        return false;
    }
    // Still: eleven looks a tenth of a second apart agree. A picture that keeps moving (a
    // live view) is given five seconds.
    StillPicture([&] { return Grab(window.rect); }, 10, 5000);
    return Answers(window);
}

bool VirtualDisplay::Drawn(const TopWindow& window, QRgb face, double share, int timeoutMs) const
{
    // Waits until more than share of the window's rect is exactly the face colour (tolerance 0).
    // For example, share 0.5 on a 400x300 window needs over 60000 such pixels.
    return WaitUntil([&] { return ColourShare(Grab(window.rect), face, 0) > share; }, timeoutMs);
}

void VirtualDisplay::MoveTo(QPoint point) const
{
    if (!m_display) {
        return;
    }
    // Screen -1 means the current screen; the sync makes the server act on the motion before the
    // next event is faked.
    XTestFakeMotionEvent(m_display, -1, point.x(), point.y(), CurrentTime);
    XSync(m_display, False);
}

void VirtualDisplay::Click(QPoint point, int button) const
{
    if (!m_display) {
        return;
    }
    MoveTo(point);
    XTestFakeButtonEvent(m_display, static_cast<unsigned>(button), True, CurrentTime);
    XTestFakeButtonEvent(m_display, static_cast<unsigned>(button), False, CurrentTime);
    XSync(m_display, False);
}

void VirtualDisplay::Drag(QPoint from, QPoint to) const
{
    if (!m_display) {
        return;
    }
    MoveTo(from);
    XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
    // In steps, as a hand moves: past the window manager's threshold for a drag, then on.
    constexpr int kSteps = 10;
    for (int i = 1; i <= kSteps; ++i) {
        // Each step's point is (to - from) * i / 10 from the start, rounded: going from 0,0 to
        // 100,50 passes 10,5, then 20,10, and so on.
        MoveTo(from + (to - from) * i / kSteps);
    }
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    XSync(m_display, False);
}

void VirtualDisplay::DoubleClick(QPoint point) const
{
    if (!m_display) {
        return;
    }
    MoveTo(point);
    // Both clicks go out back to back, with no delay between them.
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    }
    XSync(m_display, False);
}

namespace {

// A keycode, and whether Shift must be held to get the wanted symbol from it; code 0 means the
// keyboard has no key for the symbol.
struct KeyStroke {
    KeyCode code = 0;
    bool shift = false;
};

KeyStroke StrokeFor(Display* display, KeySym symbol)
{
    KeyStroke stroke;
    stroke.code = XKeysymToKeycode(display, symbol);
    // Shift is needed when the symbol is the key's second level rather than its first. On a US
    // layout, for instance, '!' sits on the key whose first symbol is '1'.
    if (stroke.code != 0 && XkbKeycodeToKeysym(display, stroke.code, 0, 0) != symbol &&
        XkbKeycodeToKeysym(display, stroke.code, 0, 1) == symbol) {
        stroke.shift = true;
    }
    return stroke;
}

KeySym SymbolOf(const std::string& name)
{
    // Newline and tab map to Return and Tab; longer names such as "Escape" or "F5" go through
    // XStringToKeysym.
    if (name.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(name[0]);
        if (c == '\n') {
            return XK_Return;
        }
        if (c == '\t') {
            return XK_Tab;
        }
        return c; // printable ASCII: the keysym is the character
    }
    return XStringToKeysym(name.c_str());
}

} // namespace

void VirtualDisplay::Key(std::string_view combination) const
{
    if (!m_display) {
        return;
    }
    std::vector<KeyCode> modifiers;
    std::string key;
    std::string rest(combination);
    // Splits at each '+', and every part but the last is a modifier, so "ctrl+shift+t" holds
    // Control and Shift while t is pressed. In "ctrl++", the final "+" is the key.
    for (;;) {
        const size_t plus = rest.find('+');
        if (plus == std::string::npos || plus + 1 == rest.size()) {
            key = rest;
            break;
        }
        const std::string modifier = rest.substr(0, plus);
        rest = rest.substr(plus + 1);
        // Any name other than ctrl, shift or alt gives the Super key.
        const KeySym symbol = modifier == "ctrl"    ? XK_Control_L
                              : modifier == "shift" ? XK_Shift_L
                              : modifier == "alt"   ? XK_Alt_L
                                                    : XK_Super_L;
        modifiers.push_back(XKeysymToKeycode(m_display, symbol));
    }
    const KeyStroke stroke = StrokeFor(m_display, SymbolOf(key));
    // A symbol with no key on the keyboard sends nothing at all, modifiers included.
    if (stroke.code == 0) {
        return;
    }
    if (stroke.shift) {
        modifiers.push_back(XKeysymToKeycode(m_display, XK_Shift_L));
    }
    // Modifiers go down in order, the key is pressed and released, then the modifiers come up in
    // reverse order. A Shift added for a second-level symbol goes down last and comes up first.
    for (KeyCode modifier : modifiers) {
        XTestFakeKeyEvent(m_display, modifier, True, CurrentTime);
    }
    XTestFakeKeyEvent(m_display, stroke.code, True, CurrentTime);
    XTestFakeKeyEvent(m_display, stroke.code, False, CurrentTime);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
        XTestFakeKeyEvent(m_display, *it, False, CurrentTime);
    }
    XSync(m_display, False);
}

void VirtualDisplay::Type(std::string_view text) const
{
    // A click hands the focus over through the window manager, which holds it for a moment
    // on its own: keys typed then are lost. Typing starts once the focus has stayed on one
    // window for a while.
    if (m_display) {
        ::Window last = 0;
        // focus == last needs two reads on the same window, so with 4 steady polls the focus must
        // stay put over five reads. The wait's result is ignored, so typing starts even after a
        // timeout.
        WaitSteady([&] {
            ::Window focus = 0;
            int revert = 0;
            XGetInputFocus(m_display, &focus, &revert);
            const bool same = focus == last && focus > PointerRoot;
            last = focus;
            return same;
        }, 4);
    }
    // Each character is sent as a combination of its own, so '+' types the plus key and '\n' types
    // Return.
    for (const char c : text) {
        Key(std::string(1, c));
    }
}

QImage VirtualDisplay::Grab(QRect area) const
{
    if (!m_display) {
        return {};
    }
    // A null area means the whole screen. Any other area is clipped to the screen, and an area
    // wholly off screen gives a null image.
    const QRect screen(QPoint(0, 0), m_size);
    area = area.isNull() ? screen : area.intersected(screen);
    if (area.isEmpty()) {
        return {};
    }
    // The sync makes the picture include everything this connection has already sent.
    XSync(m_display, False);
    XImage* shot = XGetImage(m_display, DefaultRootWindow(m_display), area.x(), area.y(),
                             static_cast<unsigned>(area.width()), static_cast<unsigned>(area.height()), AllPlanes,
                             ZPixmap);
    if (!shot) {
        return {};
    }
    QImage image(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < area.width(); ++x) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            // Each channel is masked and shifted down: with red mask 0xff0000, the pixel 0x336699
            // gives red 0x33, green 0x66 and blue 0x99.
            line[x] = qRgb(static_cast<int>((pixel & shot->red_mask) >> 16),
                           static_cast<int>((pixel & shot->green_mask) >> 8), static_cast<int>(pixel & shot->blue_mask));
        }
    }
    XDestroyImage(shot);
    return image;
}

std::optional<QImage> VirtualDisplay::GrabMapped(unsigned long id, QRect area) const
{
    // The window must be present both before and after the grab, so a picture taken while the
    // window was closing is not returned. The area is in screen coordinates and is not tied to the
    // window.
    if (!Window(id)) {
        return std::nullopt;
    }
    QImage image = Grab(area);
    if (image.isNull() || !Window(id)) {
        return std::nullopt;
    }
    return image;
}

std::optional<std::string> VirtualDisplay::CopiedText(const TopWindow& box) const
{
    if (!m_display) {
        return std::nullopt;
    }
    // A connection and a window of its own: the clipboard is taken here first, so that the
    // copy shows as the box's program taking it over, and the answer comes to this window.
    Display* display = XOpenDisplay(m_name.c_str());
    if (!display) {
        return std::nullopt;
    }
    const ::Window own = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom pasted = XInternAtom(display, "SUITE_PASTED", False);
    XSetSelectionOwner(display, clipboard, own, CurrentTime);
    XSync(display, False);
    std::optional<std::string> text;
    // Activate and Key work on the main connection, while clipboard ownership is watched on this
    // one.
    if (XGetSelectionOwner(display, clipboard) == own && Activate(box)) {
        Key("ctrl+c");
        // Waits until another client owns the clipboard or the box's window goes. The second owner
        // check means a vanished window counts as no copy.
        const bool copied = WaitUntil([&] {
            return XGetSelectionOwner(display, clipboard) != own || !Window(box.id);
        }) && XGetSelectionOwner(display, clipboard) != own;
        if (copied) {
            // Asks the new owner to convert the clipboard to UTF-8 into this window's SUITE_PASTED
            // property; the owner answers with a SelectionNotify event.
            XConvertSelection(display, clipboard, utf8, pasted, own, CurrentTime);
            XFlush(display);
            XEvent event{};
            bool answered = false;
            WaitUntil([&] {
                answered = answered || XCheckTypedWindowEvent(display, own, SelectionNotify, &event);
                return answered;
            });
            // A notification whose property is not SUITE_PASTED means the owner did not convert,
            // and the result stays empty.
            if (answered && event.xselection.property == pasted) {
                text = TextProperty(display, own, pasted, utf8);
            }
        }
    }
    XDestroyWindow(display, own);
    XCloseDisplay(display);
    return text;
}

QImage VirtualDisplay::Shot(const std::string& name, QRect area) const
{
    const QImage image = Grab(area);
    // When SUITE_SHOTS names a folder, the picture is also saved as <folder>/display/<name>.png;
    // the grab is returned either way.
    if (const char* shots = std::getenv("SUITE_SHOTS")) {
        const QString folder = QDir(QString::fromLocal8Bit(shots)).filePath(QStringLiteral("display"));
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(QString::fromStdString(name) + QStringLiteral(".png")));
    }
    return image;
}

// ---- ProgramTree ----

ProgramTree::ProgramTree(const fs::path& programs)
{
    m_root = MakeTempFolder("display-tree");
    if (m_root.empty()) {
        m_failure = "no temporary folder";
        return;
    }
    m_programs = m_root / programs;
    m_home = m_root / "home";
    m_runtime = m_root / "run";
    std::error_code ec;
    fs::create_directories(m_home, ec);
    fs::create_directories(m_runtime, ec);
    // The runtime folder gets owner-only permissions (0700), as XDG_RUNTIME_DIR requires.
    fs::permissions(m_runtime, fs::perms::owner_all, ec);
    for (const BuiltProgram& program : BuiltPrograms()) {
        const fs::path folder = Folder(program.name);
        // The build's own layout of the folder, then its executable (linked where it can be,
        // for speed: programs never write to their executable).
        const ProgramResult laid = RunProgram(DISPLAY_CMAKE, {"-DSOURCE=" + program.resources.string(), "-DTARGET=" + folder.string(),
                                               "-P", DISPLAY_LAYOUT_SCRIPT});
        if (laid.exitCode != 0) {
            m_failure = "laying out " + program.name + ": " + laid.output;
            return;
        }
        const fs::path executable = folder / program.executable.filename();
        // A hard link fails across filesystems, for instance when the temporary folder is on
        // another mount, so copying the file is the fallback.
        fs::create_hard_link(program.executable, executable, ec);
        if (ec) {
            ec.clear();
            fs::copy_file(program.executable, executable, ec);
        }
        if (ec) {
            m_failure = "copying " + program.executable.string() + ": " + ec.message();
            return;
        }
    }
}

ProgramTree::~ProgramTree()
{
    std::error_code ec;
    fs::remove_all(m_root, ec);
}

fs::path ProgramTree::Folder(const std::string& program) const
{
    // The executable's folder relative to the build's program root is placed under m_programs: an
    // executable at <root>/a/b/prog goes to <m_programs>/a/b. An unknown name gives an empty path.
    for (const BuiltProgram& built : BuiltPrograms()) {
        if (built.name == program) {
            // The same place inside the tree as in build/programs.
            return m_programs / fs::path(built.executable).parent_path().lexically_relative(DISPLAY_PROGRAM_ROOT);
        }
    }
    return {};
}

fs::path ProgramTree::Executable(const std::string& program) const
{
    for (const BuiltProgram& built : BuiltPrograms()) {
        if (built.name == program) {
            return Folder(program) / built.executable.filename();
        }
    }
    return {};
}

fs::path ProgramTree::InstanceSocket(const std::string& property) const
{
    // Property "app" for user id 1000 gives <run>/app-1000.
    return m_runtime / (property + "-" + std::to_string(::getuid()));
}

// ---- Program ----

Program::Program(const VirtualDisplay& display, const ProgramTree& tree, const std::string& program,
                 std::vector<std::string> arguments)
{
    // A process-wide counter numbers the output files, so a second start of the same program
    // writes to its own file (…-2.out) instead of appending to the first run's.
    static int started = 0;
    m_output = tree.Root() / (program + "-" + std::to_string(++started) + ".out");
    SpawnOptions options;
    options.arguments.push_back(tree.Executable(program).string());
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    // Variables that name another instance, session, display server, theme or scaling are removed.
    // The added ones put the program on the virtual display, in the tree's folders, and on a bus
    // address with nothing behind it.
    options.environment = Environment(
        {"SPO2_INSTANCE_NAME", "TALVIX_INSTANCE_NAME", "TALVIX_RESTARTED", "TALVIX_SCRIPT", "WAYLAND_DISPLAY",
         "SESSION_MANAGER", "XAUTHORITY", "QT_QPA_PLATFORMTHEME", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS"},
        {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.Name(), "HOME=" + tree.Home().string(),
         "XDG_RUNTIME_DIR=" + tree.Runtime().string(), "XDG_CONFIG_HOME=" + (tree.Home() / ".config").string(),
         "XDG_DATA_HOME=" + (tree.Home() / ".local/share").string(),
         "XDG_CACHE_HOME=" + (tree.Home() / ".cache").string(),
         // There is no session bus here, and the programs are told so: without an address
         // libdbus tries to start one for the display (dbus-launch, absent here) and leaks a
         // buffer when that fails.
         "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (tree.Runtime() / "no-session-bus").string()});
    options.workingFolder = tree.Home();
    options.output = m_output;
    options.ownGroup = true;
    // m_pid is 0 when the fork failed, which Running and Report treat as "not started".
    m_pid = Spawn(options);
}

Program::~Program()
{
    Stop();
}

bool Program::Running()
{
    // Once a status is stored it stays, so later calls do not ask the kernel again; the process is
    // never reaped here.
    if (m_pid == 0 || m_status) {
        return false;
    }
    m_status = Ended(m_pid);
    return !m_status;
}

bool Program::WaitForExit(int timeoutMs)
{
    return WaitUntil([this] { return !Running(); }, timeoutMs);
}

std::string Program::Report()
{
    // Running is asked first, so an exited program's status is available for StatusText.
    const std::string state = m_pid == 0 ? std::string("not started") : Running() ? std::string("running")
                                                                                    : StatusText(*m_status);
    return state + "; output:\n" + Output();
}

std::string Program::Output() const
{
    return ReadWhole(m_output);
}

void Program::Stop()
{
    // Running first records the exit status if the program has already ended, because reaping in
    // EndProcess makes it unreadable afterwards. m_reaped makes a second call, such as the one
    // from the destructor, do nothing.
    if (m_pid != 0 && !m_reaped) {
        Running();
        EndProcess(m_pid, true);
        m_reaped = true;
    }
}

// ---- Requests of other processes ----

StillLook StillPicture(const std::function<QImage()>& look, int agreeing, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A null first picture returns at once, with still false.
    StillLook last{look(), false};
    for (int same = 0; !last.picture.isNull() && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        QImage now = look();
        // same counts equal pairs in a row, so agreeing 10 needs 11 equal looks in a row, over
        // about a second.
        same = now == last.picture ? same + 1 : 0;
        last.picture = std::move(now);
        if (same >= agreeing) {
            // When the deadline passes first, still stays false; either way, the picture returned
            // is the last one taken.
            last.still = !last.picture.isNull();
            break;
        }
    }
    return last;
}

::testing::AssertionResult RunsWithItsWindow(const VirtualDisplay& display, Program& program,
                                             const TopWindow& window, std::string_view name)
{
    // Passes only when the window settled, the program is still running and its window is still
    // viewable.
    const bool answered = display.Settle(window);
    if (answered && program.Running() && display.Window(window.id)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << (answered ? "" : std::string(name) + " did not answer\n")
                                         << (display.Window(window.id) ? "" : "its window is not mapped\n");
}

::testing::AssertionResult CentredOverOnTheScreen(const TopWindow& window, const QRect& over, QSize screen,
                                                  int slack)
{
    // It is the frame, not the client area, that is checked for centring.
    const QRect outer = window.frame;
    const QRect under = over;
    const QRect whole(QPoint(0, 0), screen);
    // Where one side starts: the middle's, moved in from the screen's edge it would cross.
    const auto expected = [](int middle, int length, int room) {
        return std::clamp(middle - length / 2, 0, std::max(0, room - length));
    };
    const int left = expected(under.center().x(), outer.width(), screen.width());
    const int top = expected(under.center().y(), outer.height(), screen.height());
    // The whole frame must lie on the screen, and its left and top edges must each be within slack
    // pixels of the expected ones.
    if (whole.contains(outer) && std::abs(outer.left() - left) <= slack && std::abs(outer.top() - top) <= slack) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the window (with its frame) " << Describe(window) << " is not over "
                                         << under.x() << "," << under.y() << " " << under.width() << "x"
                                         << under.height() << " within the " << screen.width() << "x"
                                         << screen.height() << " screen: its frame would start at " << left << ","
                                         << top << "\n";
}

bool SendInstanceMessage(const fs::path& socket, std::uint32_t id, const std::wstring& text, std::uint32_t wParam)
{
    // The message carries id, wParam, a zero and the text, in that order; the send is given 3000
    // ms.
    EnsureQtCore();
    return SingleInstance::Send(QString::fromStdString(socket.string()), InstanceMessage{id, wParam, 0, text}, 3000);
}

// ---- Pictures ----

double ColourShare(const QImage& image, QRgb colour, int tolerance, QRect area)
{
    // A null area means the whole image. An area that misses the image gives 0, so nothing is
    // divided by zero.
    area = area.isNull() ? image.rect() : area.intersected(image.rect());
    if (area.isEmpty()) {
        return 0;
    }
    long long matching = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Each channel may differ from the colour by at most tolerance; alpha is ignored.
            if (std::abs(qRed(pixel) - qRed(colour)) <= tolerance && std::abs(qGreen(pixel) - qGreen(colour)) <= tolerance &&
                std::abs(qBlue(pixel) - qBlue(colour)) <= tolerance) {
                ++matching;
            }
        }
    }
    // For example, 150 matching pixels in a 10x20 area give 0.75.
    return static_cast<double>(matching) / (static_cast<double>(area.width()) * area.height());
}

} // namespace display
