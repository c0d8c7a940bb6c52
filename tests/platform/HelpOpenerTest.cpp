#include "platform/dialogs/HelpOpener.h"
#include "platform/dialogs/HelpWindow.h"

#include "platform/Diagnostics.h"
#include "platform/Launcher.h"
#include "tests/support/FailingOpener.h"
#include "tests/support/FakeLauncher.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RunProgram.h"
#include "tests/support/RunUntil.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>

#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdio.h>
#include <sys/stat.h>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The help windows that are up.
std::vector<CHelpWindow*> HelpWindows()
{
    std::vector<CHelpWindow*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = dynamic_cast<CHelpWindow*>(widget); window && window->isVisible()) {
            windows.push_back(window);
        }
    }
    return windows;
}

// For a help file that must show: a "no help" message would be wrong.
void Unexpected()
{
    ADD_FAILURE() << "no help was said";
}

void CloseHelpWindows()
{
    for (CHelpWindow* window : HelpWindows()) {
        window->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Only an existing file inside the program folder is opened; everything else answers false,
// so the caller shows its "no help" message.
TEST(HelpOpener, OpensOnlyAnExistingFileInsideTheProgramFolder)
{
    TestApp();
    TempFolder root;
    const fs::path program = root / "program";
    fs::create_directories(program / "Help");
    fs::create_directories(root / "elsewhere");
    WriteFileBytes(program / "Help" / "SpO2.pdf", "help");
    WriteFileBytes(program / "Readme.txt", "readme");
    WriteFileBytes(root / "elsewhere" / "tool.sh", "#!/bin/sh\n");
    fs::create_symlink(root / "elsewhere" / "tool.sh", program / "Help" / "link.pdf");

    struct Case {
        const char* name;
        std::wstring file;
        std::string opened; // relative to the program folder; empty: nothing opened
    };
    const std::wstring outside = (root / "elsewhere" / "tool.sh").wstring();
    const std::wstring insideAbsolute = (program / "Readme.txt").wstring();
    const Case cases[] = {
        {"relative with backslashes", L"Help\\SpO2.pdf", "Help/SpO2.pdf"},
        {"relative with slashes", L"Help/SpO2.pdf", "Help/SpO2.pdf"},
        {"absolute, inside", insideAbsolute, "Readme.txt"},
        {"through .. back inside", L"Help\\..\\Readme.txt", "Readme.txt"},
        {"missing file", L"Help\\Missing.pdf", ""},
        {"empty name", L"", ""},
        {"a folder", L"Help", ""},
        {"the folder itself", L".", ""},
        {"absolute, outside", outside, ""},
        {".. out of the folder", L"..\\elsewhere\\tool.sh", ""},
        {"a link that leads outside", L"Help\\link.pdf", ""},
    };
    std::vector<QUrl> opened;
    ScopedUrlOpener opener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    QWidget owner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        int noHelp = 0;
        OpenHelpFile(&owner, program, c.file, [&noHelp] { ++noHelp; });
        EXPECT_EQ(noHelp, c.opened.empty() ? 1 : 0);
        if (c.opened.empty()) {
            EXPECT_TRUE(opened.empty());
        } else {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(fs::canonical(program / c.opened).string())));
        }
    }
    EXPECT_TRUE(HelpWindows().empty());
}

// A program folder given by its held descriptor's path stays the folder the manual is taken
// from, though the folder is renamed and another takes its name: the manual of the folder the
// program started in.
TEST(HelpOpener, AHeldFoldersPathLeadsToItAfterARename)
{
    TestApp();
    TempFolder root;
    const fs::path program = root / "program";
    WriteFileBytes(program / "Help" / "SpO2.pdf", "started");
    const int held = ::open(program.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const fs::path through = "/proc/self/fd/" + std::to_string(held);
    fs::rename(program, root / "program.old");
    WriteFileBytes(program / "Help" / "SpO2.pdf", "another");
    std::vector<QUrl> opened;
    ScopedUrlOpener opener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    QWidget owner;
    OpenHelpFile(&owner, through, L"Help\\SpO2.pdf", [] { ADD_FAILURE() << "no help shown"; });
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toLocalFile().toStdString(), (through / "Help" / "SpO2.pdf").string());
    EXPECT_EQ(ReadFileBytes(opened[0].toLocalFile().toStdString()), "started");
    ::close(held);
}

// Where no program opens the manual (a machine without a browser), an HTML manual shows in
// the program's own help window, a window of the owner's; any other file is not shown there,
// so the caller says that there is no help.
TEST(HelpOpener, WithoutAViewerAnHtmlManualOpensInTheProgramsOwnWindow)
{
    TestApp();
    TempFolder program;
    fs::create_directories(program / "Help");
    WriteFileBytes(program / "Help" / "Manual.html",
                   "<html><head><title>The user manual</title></head><body><h1>Manual</h1></body></html>");
    WriteFileBytes(program / "Help" / "OLD.HTM", "<html><body><p>An old page without a title</p></body></html>");
    WriteFileBytes(program / "help.txt", "help");
    WriteFileBytes(program / "help.pdf", "%PDF-1.4");
    struct Case {
        const wchar_t* file;
        bool shown;
        const char* title;
    };
    const Case cases[] = {
        {L"Help\\Manual.html", true, "The user manual"},
        {L"Help/OLD.HTM", true, "OLD.HTM"},
        {L"help.txt", false, ""},
        {L"help.pdf", false, ""},
        {L"Help\\Missing.html", false, ""},
    };
    int asked = 0;
    ScopedUrlOpener noViewer([&asked](const QUrl&) {
        ++asked;
        return false;
    });
    QWidget owner;
    owner.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(fs::path(c.file).string());
        asked = 0;
        int noHelp = 0;
        OpenHelpFile(&owner, program.Path(), c.file, [&noHelp] { ++noHelp; });
        EXPECT_EQ(noHelp, c.shown ? 0 : 1);
        const std::vector<CHelpWindow*> windows = HelpWindows();
        if (!c.shown) {
            EXPECT_TRUE(windows.empty());
            continue;
        }
        EXPECT_EQ(asked, 1); // the desktop first
        ASSERT_EQ(windows.size(), 1u);
        CHelpWindow& window = *windows.front();
        EXPECT_EQ(window.windowTitle().toStdString(), c.title);
        EXPECT_TRUE(window.isWindow());
        EXPECT_EQ(window.parentWidget(), &owner);
        EXPECT_FALSE(window.isModal());
        EXPECT_FALSE(window.Browser().toPlainText().isEmpty());
        CloseHelpWindows();
    }
}

// The shipped manuals show whole in the window: their title, their sections, and a link of
// the contents moves to its section.
TEST(HelpOpener, TheShippedManualsShowInTheWindow)
{
    TestApp();
    struct Case {
        const char* folder;
        const wchar_t* file;
        const char* title;
        const char* section;
        const char* lastAnchor; // of the contents; empty: the manual has no contents
    };
    const Case cases[] = {
        {"res/spo2", L"Help\\SpO2.html", "SpO2 user manual", "Printing reports", "#files"},
        {"res/talvix", L"TalvixHelp.html", "Talvix user manual", "Printing", ""},
    };
    ScopedUrlOpener noViewer([](const QUrl&) { return false; });
    QWidget owner;
    owner.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        OpenHelpFile(&owner, SourceFolder() / c.folder, c.file, Unexpected);
        const std::vector<CHelpWindow*> windows = HelpWindows();
        ASSERT_EQ(windows.size(), 1u);
        CHelpWindow& window = *windows.front();
        EXPECT_EQ(window.windowTitle().toStdString(), c.title);
        EXPECT_TRUE(window.Browser().toPlainText().contains(QString::fromLatin1(c.section)));
        window.show();
        QCoreApplication::processEvents();
        SaveShot(window, QStringLiteral("help-window-") + fs::path(c.folder).filename().c_str());
        if (*c.lastAnchor) {
            window.FollowLink(QUrl(QString::fromLatin1(c.lastAnchor)));
            QCoreApplication::processEvents();
            EXPECT_GT(window.Browser().verticalScrollBar()->value(), 0);
        }
        CloseHelpWindows();
    }
}

// A second Help brings the window already open forward instead of a second one; links move
// within the manual and to pages inside the program folder, never out of it.
TEST(HelpOpener, HelpWindowIsOneAndFollowsOnlyLinksInsideTheProgramFolder)
{
    TestApp();
    TempFolder root;
    const fs::path program = root / "program";
    fs::create_directories(program / "Help");
    fs::create_directories(root / "elsewhere");
    std::string manual = "<html><head><title>Manual</title></head><body><p>Top</p>";
    for (int i = 0; i < 200; ++i) {
        manual += "<p>Filler line " + std::to_string(i) + "</p>";
    }
    manual += "<h2><a name=\"end\"></a>End</h2></body></html>";
    WriteFileBytes(program / "Help" / "Manual.html", manual);
    WriteFileBytes(program / "Help" / "More.html", "<html><head><title>More</title></head><body>More</body></html>");
    WriteFileBytes(program / "Help" / "notes.txt", "notes");
    WriteFileBytes(root / "elsewhere" / "Outside.html", "<html><body>Outside</body></html>");
    fs::create_symlink(root / "elsewhere" / "Outside.html", program / "Help" / "Link.html");

    ScopedUrlOpener noViewer([](const QUrl&) { return false; });
    QWidget owner;
    owner.show();
    OpenHelpFile(&owner, program, L"Help\\Manual.html", Unexpected);
    OpenHelpFile(&owner, program, L"Help/Manual.html", Unexpected);
    std::vector<CHelpWindow*> windows = HelpWindows();
    ASSERT_EQ(windows.size(), 1u);
    CHelpWindow& window = *windows.front();
    window.showMinimized();
    OpenHelpFile(&owner, program, L"Help\\Manual.html", Unexpected);
    EXPECT_EQ(HelpWindows().size(), 1u);
    EXPECT_FALSE(window.isMinimized());

    const QUrl manualUrl = QUrl::fromLocalFile(QString::fromStdString(fs::canonical(program / "Help" / "Manual.html").string()));
    struct Case {
        const char* link;
        const char* shows; // the page shown after it: "Manual", "More"
    };
    const Case cases[] = {
        {"#end", "Manual"},
        {"More.html", "More"},
        {"Manual.html", "Manual"},
        {"../../elsewhere/Outside.html", "Manual"},
        {"Link.html", "Manual"},
        {"notes.txt", "Manual"},
        {"https://example.org/manual.html", "Manual"},
        {"file:///etc/hostname", "Manual"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        window.Browser().setSource(manualUrl);
        window.FollowLink(QUrl(QString::fromLatin1(c.link)));
        EXPECT_EQ(window.Browser().documentTitle().toStdString(), c.shows);
    }
    // The anchor scrolled the page down to its section.
    window.resize(400, 300);
    window.Browser().setSource(manualUrl);
    QCoreApplication::processEvents();
    window.FollowLink(QUrl(QStringLiteral("#end")));
    QCoreApplication::processEvents();
    EXPECT_GT(window.Browser().verticalScrollBar()->value(), 0);
    CloseHelpWindows();
}

// The help window opens centred over its owner's window, moved in from an edge of the screen
// it would cross, and made smaller where the screen is smaller than it: it lies wholly, its
// frame too, within the screen's available area.
TEST(HelpOpener, HelpWindowOpensOverItsOwnerWithinTheScreen)
{
    TestApp();
    TempFolder program;
    WriteFileBytes(program / "Manual.html", "<html><head><title>Manual</title></head><body>Manual</body></html>");
    ScopedUrlOpener noViewer([](const QUrl&) { return false; });
    const QRect available = QApplication::primaryScreen()->availableGeometry();
    const QPoint middle = available.center();
    struct Case {
        const char* name;
        QRect owner;        // the owner's client area
        bool centred;       // the window's middle is the owner's
    };
    const Case cases[] = {
        {"an owner in the middle", QRect(QPoint(0, 0), QSize(300, 200)).translated(middle - QPoint(150, 100)), true},
        {"an owner at the top left corner", QRect(available.topLeft() + QPoint(10, 30), QSize(200, 150)), false},
        {"an owner at the bottom right corner", QRect(available.bottomRight() - QPoint(210, 160), QSize(200, 150)),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget owner;
        owner.setGeometry(c.owner);
        owner.show();
        QCoreApplication::processEvents();
        OpenHelpFile(&owner, program.Path(), L"Manual.html", Unexpected);
        const std::vector<CHelpWindow*> windows = HelpWindows();
        ASSERT_EQ(windows.size(), 1u);
        QCoreApplication::processEvents();
        const QRect outer = windows[0]->frameGeometry();
        EXPECT_TRUE(available.contains(outer)) << outer.x() << "," << outer.y() << " " << outer.width() << "x"
                                               << outer.height() << " in " << available.width() << "x"
                                               << available.height();
        EXPECT_TRUE(outer.contains(owner.frameGeometry().center()));
        if (c.centred) {
            EXPECT_LE((outer.center() - owner.frameGeometry().center()).manhattanLength(), 2);
        }
        CloseHelpWindows();
    }
}

// The place of a window with its frame, over another, within an area, in turn: centred, moved
// in from each edge, made smaller where it is larger than the area.
TEST(HelpOpener, HelpWindowPlaceKeepsTheFrameWithinTheArea)
{
    const QRect area(0, 0, 1280, 1000);
    const QMargins frame(1, 24, 1, 5);
    struct Case {
        const char* name;
        QSize size;
        QRect over;
        QRect placed;  // the client area
    };
    const Case cases[] = {
        {"centred over the owner", QSize(400, 300), QRect(300, 200, 600, 500), QRect(400, 309, 400, 300)},
        {"past the left and top edges", QSize(400, 300), QRect(0, 0, 100, 100), QRect(1, 24, 400, 300)},
        {"past the right and bottom edges", QSize(400, 300), QRect(1200, 950, 80, 50), QRect(879, 695, 400, 300)},
        {"no owner: the area's middle", QSize(400, 300), QRect(), QRect(440, 359, 400, 300)},
        {"taller than the area", QSize(900, 1000), QRect(190, 100, 900, 800), QRect(190, 24, 900, 971)},
        {"wider than the area", QSize(1400, 300), QRect(190, 100, 900, 800), QRect(1, 359, 1278, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = HelpWindowPlace(c.size, frame, c.over, area);
        EXPECT_EQ(placed, c.placed) << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
        EXPECT_TRUE(area.contains(placed.marginsAdded(frame)));
    }
}

// How the desktop's opener fares, as the scripted launcher plays it.
enum class OpenerEnd { Opens, Fails, CannotStart, NotOnThePath };

struct DesktopCase {
    const char* name;
    const char* file; // below the program folder
    OpenerEnd end;
    bool ownerStays;  // false: the owner goes while the opener runs
    bool window;      // the file shows in the help window
    int noHelp;       // how often "no help" is said
};

void PrintTo(const DesktopCase& c, std::ostream* os)
{
    *os << c.name;
}

// The user's private runtime folder, a folder of the test's own, where the viewer's copies go.
class OwnRuntimeFolder {
public:
    OwnRuntimeFolder() { ::chmod(m_folder.Path().c_str(), 0700); }
    const fs::path& Path() const { return m_folder.Path(); }
    fs::path Manuals() const { return m_folder / "manuals"; }

private:
    TempFolder m_folder;
    ScopedEnvironment m_variable{"XDG_RUNTIME_DIR", m_folder.Path().string()};
};

class DesktopOpener : public ::testing::TestWithParam<DesktopCase> {};

// Help hands the file to the desktop's opener, xdg-open on the PATH, started watched and never
// waited for. Where it cannot be started or ends in failure (without a browser it finds no
// method for the file and ends with 3), the HTML manual shows in the help window and any other
// file is said to have no help; an owner that has gone meanwhile hears of nothing.
TEST_P(DesktopOpener, WhereItFailsTheManualShowsInTheHelpWindow)
{
    const DesktopCase& c = GetParam();
    TestApp();
    TempFolder program;
    TempFolder programs;
    fs::create_directories(program / "Help");
    WriteFileBytes(program / "Help" / "Manual.html", "<html><head><title>Manual</title></head><body>Manual</body></html>");
    WriteFileBytes(program / "Help" / "Manual.pdf", "%PDF-1.4");
    const fs::path opener = programs / "xdg-open";
    if (c.end != OpenerEnd::NotOnThePath) {
        WriteFileBytes(opener, "#!/bin/sh\nexit 0\n");
        fs::permissions(opener, fs::perms::owner_all);
    }
    const ScopedEnvironment path("PATH", programs.Path().string());
    const OwnRuntimeFolder runtime;
    FakeLauncher launcher;
    launcher.SetResult(c.end != OpenerEnd::CannotStart);
    const ScopedLauncher launcherInForce(launcher);
    auto owner = std::make_unique<QWidget>();
    owner->show();

    int noHelp = 0;
    OpenHelpFile(owner.get(), program.Path(), fs::path(c.file).wstring(), [&noHelp] { ++noHelp; });
    const fs::path file = fs::canonical(program / c.file);
    if (c.end == OpenerEnd::NotOnThePath) {
        EXPECT_TRUE(launcher.Launches().empty());
    } else {
        // The viewer's own copy, in the user's private runtime folder.
        const fs::path copy = runtime.Manuals() / file.filename();
        const LaunchRequest request{opener, {copy.wstring()}, runtime.Manuals()};
        EXPECT_EQ(launcher.Launches(), (std::vector<FakeLauncher::Launch>{{request, false, true}}));
        EXPECT_EQ(ReadFileBytes(copy), ReadFileBytes(file));
    }
    if (launcher.WatchedRunning() > 0) {
        // While the opener runs nothing shows and nothing is said: it may yet open the file.
        EXPECT_TRUE(HelpWindows().empty());
        EXPECT_EQ(noHelp, 0);
        if (!c.ownerStays) {
            owner.reset();
        }
        ASSERT_TRUE(launcher.EndWatched(c.end == OpenerEnd::Opens));
    }
    const std::vector<CHelpWindow*> windows = HelpWindows();
    EXPECT_EQ(windows.size(), c.window ? 1u : 0u);
    if (c.window && windows.size() == 1) {
        EXPECT_EQ(windows[0]->File(), file);
        EXPECT_EQ(windows[0]->parentWidget(), owner.get());
    }
    EXPECT_EQ(noHelp, c.noHelp);
    CloseHelpWindows();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopOpener,
    ::testing::Values(DesktopCase{"OpensTheManual", "Help/Manual.html", OpenerEnd::Opens, true, false, 0},
                      DesktopCase{"FailsOnTheManual", "Help/Manual.html", OpenerEnd::Fails, true, true, 0},
                      DesktopCase{"CannotStartForTheManual", "Help/Manual.html", OpenerEnd::CannotStart, true, true, 0},
                      DesktopCase{"NotOnThePath", "Help/Manual.html", OpenerEnd::NotOnThePath, true, true, 0},
                      DesktopCase{"FailsOnAPdf", "Help/Manual.pdf", OpenerEnd::Fails, true, false, 1},
                      DesktopCase{"CannotStartForAPdf", "Help/Manual.pdf", OpenerEnd::CannotStart, true, false, 1},
                      DesktopCase{"FailsAfterTheOwnerWent", "Help/Manual.html", OpenerEnd::Fails, false, false, 0},
                      DesktopCase{"FailsOnAPdfAfterTheOwnerWent", "Help/Manual.pdf", OpenerEnd::Fails, false, false, 0}),
    [](const ::testing::TestParamInfo<DesktopCase>& info) { return std::string(info.param.name); });

// A real xdg-open without a method for the file, as on a machine without a browser: it says
// so and ends with 3. Help returns while it still runs (it waits at a gate the test opens),
// the program's events go on meanwhile, and once it has ended the manual shows in the help
// window; no "no help" is said.
TEST(HelpOpener, AnOpenerWithoutAMethodEndsInTheHelpWindowWithoutBeingWaitedFor)
{
    TestApp();
    TempFolder program;
    fs::create_directories(program / "Help");
    WriteFileBytes(program / "Help" / "Manual.html", "<html><head><title>Manual</title></head><body>Manual</body></html>");
    FailingOpener opener;
    const ScopedEnvironment path("PATH", opener.Folder().string());
    const OwnRuntimeFolder runtime;
    std::vector<std::wstring> log;
    SetPlatformLogSink([&log](const std::wstring& line) { log.push_back(line); });
    QWidget owner;
    owner.show();

    OpenHelpFile(&owner, program.Path(), L"Help\\Manual.html", Unexpected);
    ASSERT_TRUE(RunUntil([&] { return opener.Waiting(); }, 20000)) << "the opener never ran";
    // The opener waits at its gate while events run: nothing shows yet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(HelpWindows().empty());
    ASSERT_TRUE(opener.Release());
    ASSERT_TRUE(RunUntil([] { return !HelpWindows().empty(); }, 20000)) << "no help window";
    const std::vector<CHelpWindow*> windows = HelpWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->windowTitle().toStdString(), "Manual");
    EXPECT_EQ(opener.Asked(), (runtime.Manuals() / "Manual.html").string() + "\n");
    EXPECT_EQ(log, std::vector<std::wstring>{(opener.Folder() / "xdg-open").wstring() + L" ended with exit status 3"});
    SetPlatformLogSink({});
    CloseHelpWindows();
}

// The viewer, a process of its own, gets a copy of the manual of the folder the program holds,
// in the user's private runtime folder: owner-only, it reads the same after the program folder
// is swapped with another and after the program has ended (a path through the program's
// descriptor leads nowhere then). A later copy takes the name in one rename: a viewer still
// reading the older one keeps it.
TEST(HelpOpener, TheViewersCopyIsTheHeldFoldersManualAndOutlastsTheProgram)
{
    TestApp();
    TempFolder root;
    const OwnRuntimeFolder runtime;
    const fs::path program = root / "program";
    WriteFileBytes(program / "Help" / "SpO2.html", "started");
    WriteFileBytes(root / "other" / "Help" / "SpO2.html", "another");
    const int held = ::open(program.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::renameat2(AT_FDCWD, program.c_str(), AT_FDCWD, (root / "other").c_str(), RENAME_EXCHANGE), 0);
    const fs::path through = "/proc/self/fd/" + std::to_string(held);

    const std::optional<fs::path> copy = CopyForViewer(through / "Help" / "SpO2.html");
    ::close(held);
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, runtime.Manuals() / "SpO2.html");
    EXPECT_EQ(ReadFileBytes(*copy), "started");
    struct stat st {};
    ASSERT_EQ(::lstat(copy->c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::lstat(runtime.Manuals().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Read by another process after this descriptor is gone, as by a viewer after the end.
    EXPECT_EQ(RunProgram("/bin/cat", {copy->string()}).output, "started");

    const int reading = ::open(copy->c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reading, 0);
    WriteFileBytes(root / "newer.html", "newer");
    fs::rename(root / "newer.html", root / "SpO2.html");
    ASSERT_EQ(CopyForViewer(root / "SpO2.html"), copy);
    EXPECT_EQ(ReadFileBytes(*copy), "newer");
    char older[16] = {};
    EXPECT_EQ(::read(reading, older, sizeof older), 7);
    EXPECT_STREQ(older, "started");
    ::close(reading);
    EXPECT_EQ(FileNamesIn(runtime.Manuals()), std::vector<std::string>{"SpO2.html"}) << "no temporary is left";
}

// No copy is made of what is no file, or where the copies' folder is not the user's alone.
TEST(HelpOpener, NoCopyIsMadeOfWhatIsNoFileOrIntoAFolderOpenToOthers)
{
    TestApp();
    TempFolder root;
    const OwnRuntimeFolder runtime;
    WriteFileBytes(root / "SpO2.html", "manual");
    EXPECT_FALSE(CopyForViewer(root.Path()));
    EXPECT_FALSE(CopyForViewer(root / "missing.html"));
    fs::create_directories(runtime.Manuals());
    ::chmod(runtime.Manuals().c_str(), 0755);
    EXPECT_FALSE(CopyForViewer(root / "SpO2.html"));
    fs::remove(runtime.Manuals());
    fs::create_directories(root / "elsewhere");
    fs::create_directory_symlink(root / "elsewhere", runtime.Manuals());
    EXPECT_FALSE(CopyForViewer(root / "SpO2.html"));
    EXPECT_TRUE(FileNamesIn(root / "elsewhere").empty());
}

} // namespace
