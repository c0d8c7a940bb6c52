// Links where a folder should be below a shared folder: the user's own (or root's) are followed
// to the folder they lead to where no one else could have put them (the folder holding the link
// the user's own or root's, no one else may write it) and along a way no one else may rename
// (each folder on the target's way of that kind, or sticky with the user's or root's entry on
// the way), every link on the way under the same rule; another user's, any in a folder others
// may write, and any whose target's way crosses one, are refused with reasons of their own (the
// last named by the folder at fault and the link); a link to a file, a dangling link and a loop
// are refused with the system's reason. The folder reached keeps the name it was reached by.
#include "common/files/FolderHandle.h"

#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "common/text/CodePage.h"
#include "tests/support/AccessList.h"
#include "tests/support/CaseTestName.h"
#include "tests/support/OtherUser.h"
#include "tests/support/Planted.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <optional>
#include <string>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

// Run once just before the next read of a link's target: what another user sharing the
// folder could do between the check of a link and the read of where it leads.
std::function<void()> g_beforeLinkRead;

// How many times the account database was walked from its start.
std::atomic<int> g_accountWalks{0};

} // namespace

// Every read of a link's target in this test program passes here first.
extern "C" ssize_t readlinkat(int dirFd, const char* __restrict path, char* __restrict buffer, size_t size) noexcept
{
    using Real = ssize_t (*)(int, const char*, char*, size_t);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "readlinkat"));
    if (const std::function<void()> before = std::exchange(g_beforeLinkRead, nullptr)) {
        before();
    }
    return real(dirFd, path, buffer, size);
}

// Every walk of the account database in this test program starts here.
extern "C" void setpwent()
{
    using Real = void (*)();
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "setpwent"));
    ++g_accountWalks;
    real();
}

namespace {

namespace fs = std::filesystem;

// The folders of one case: the folder holding the name "Data" (the user's program folder, which
// others may pass but not write unless a case opens it to them), the user's disk elsewhere
// with the folder Data was moved to, a decoy where a target read as text rather than walked
// would lead, a folder both users may write where the other user keeps a folder of theirs, and
// one everyone may write, sticky, as /tmp is.
class Layout {
public:
    Layout() : m_rootPath(fs::canonical(m_root.Path()))
    {
        ::chmod(m_root.Path().c_str(), 0711);
        fs::create_directory(Program());
        ::chmod(Program().c_str(), 0755);
        MakeFolderBothMayWrite(Others(), false);
        for (const fs::path& folder : {Disk() / "Data", Disk() / "far/sub", Disk() / "far/real", Program() / "real"}) {
            fs::create_directories(folder);
        }
        WriteFileBytes(Disk() / "notes.txt", "the user's notes");
        // The other user may pass through the user's disk (walking as that user below).
        for (const fs::path& folder : {Disk(), Disk() / "Data", Disk() / "far", Disk() / "far/sub", Disk() / "far/real"}) {
            ::chmod(folder.c_str(), 0755);
        }
        const std::string theirs = Theirs().string();
        m_othersFolder = OtherUser::Possible() &&
            OtherUser::Run([&] { return ::mkdir(theirs.c_str(), 0777) == 0 && ::chmod(theirs.c_str(), 0777) == 0; });
        fs::create_directories(Sticky() / "mine/Data");
        ::chmod(Sticky().c_str(), 01777);
    }

    fs::path Root() const { return m_rootPath; }
    fs::path Program() const { return m_rootPath / "program"; }
    fs::path Disk() const { return m_rootPath / "disk"; }
    fs::path Others() const { return m_rootPath / "others"; }
    fs::path Sticky() const { return m_rootPath / "sticky"; }
    fs::path Theirs() const { return Others() / "theirs"; }
    fs::path Name() const { return Program() / "Data"; }
    bool OthersFolderMade() const { return m_othersFolder; }

    // Makes the link as the user, or as the other user.
    static bool Link(const fs::path& target, const fs::path& at, bool asOtherUser = false)
    {
        const std::string targetText = target.string();
        const std::string atText = at.string();
        const auto make = [&] { return ::symlink(targetText.c_str(), atText.c_str()) == 0; };
        return asOtherUser ? OtherUser::Run(make) : make();
    }

    // Gives the program folder the mode (and group) of a case.
    bool ProgramMode(mode_t mode, gid_t group = ::getegid()) const
    {
        return ::chown(Program().c_str(), ::geteuid(), group) == 0 && ::chmod(Program().c_str(), mode) == 0;
    }

    // The user's own link to the user's Data on the disk, made where both users may write and
    // moved to program/Data by the other user, as a rename keeps a link's owner.
    bool OwnLinkMovedInByTheOtherUser() const
    {
        const fs::path staged = Others() / "mydata";
        const std::string from = staged.string();
        const std::string to = Name().string();
        return Link(Disk() / "Data", staged) && OtherUser::Run([&] { return ::rename(from.c_str(), to.c_str()) == 0; });
    }

    // The user's folder and an older copy of it beside it in a folder shared with the other
    // user's group (root's, mode 2770), the two swapped by the other user: a rename in a
    // folder needs no write on the folders moved. "team/current" holds the older copy then.
    bool SwappedInSharedFolder() const
    {
        const fs::path team = m_rootPath / "team";
        const fs::path current = team / "current";
        const fs::path backup = team / "current-backup";
        fs::create_directories(current);
        fs::create_directories(backup / "2026-12-04/1");
        WriteFileBytes(backup / "2026-12-04/1/ecg.dat", "an older sample");
        return ::chown(team.c_str(), 0, OtherUser::kUid) == 0 && ::chmod(team.c_str(), 02770) == 0 &&
            ::chmod(current.c_str(), 0700) == 0 && ::chmod(backup.c_str(), 0700) == 0 && OtherUser::Run([&] {
                return ::renameat2(AT_FDCWD, current.c_str(), AT_FDCWD, backup.c_str(), RENAME_EXCHANGE) == 0;
            });
    }

    // A real other file system (a tmpfs) mounted on a folder of root's that others may pass but
    // not write, "mnt/disk".
    bool MountOtherDisk()
    {
        fs::create_directories(m_rootPath / "mnt");
        ::chmod((m_rootPath / "mnt").c_str(), 0755);
        m_otherDisk.emplace(m_rootPath / "mnt/disk", 1 << 20);
        return m_otherDisk->Ready() && fs::create_directory(m_rootPath / "mnt/disk/Data");
    }

private:
    TempFolder m_root;
    fs::path m_rootPath;
    bool m_othersFolder = false;
    // Unmounted before the root goes.
    std::optional<SmallDisk> m_otherDisk;
};

struct LinkCase {
    const char* name;
    // Plants what stands under program/Data; false when it could not.
    std::function<bool(Layout&)> plant;
    // Where the walk ends below the layout's root, or empty when it is refused with `error`.
    const char* reached;
    int error;
    Below::Owner owner = Below::Owner::Anyone;
    bool asOtherUser = false; // the walk runs as the other user, the links being root's
    bool needsOtherUser = false;
    // A link refused for a folder others may write: that folder and the link at fault, below
    // the layout's root, as a file's refusal in Data names them; another user's link refused:
    // that link alone.
    const char* faultFolder = nullptr;
    const char* faultLink = nullptr;
};

void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.name;
}

// What a walk gave, in words a failure shows: the folder reached by its place below the
// layout (only the one expected is known by name) and the name it was reached by, or the
// reason it was refused.
std::string Outcome(const FolderHandle& folder, int error, const Layout& layout, const LinkCase& c)
{
    if (!folder) {
        return "refused: " + std::to_string(error) + " " + CodePage::WideToUtf8(SystemErrorText(error));
    }
    const std::optional<FileIdentity> reached = IdentityOf(folder.Fd());
    struct stat expected {};
    const bool known = c.reached && ::stat((layout.Root() / c.reached).c_str(), &expected) == 0 &&
        reached == FileIdentity{expected.st_dev, expected.st_ino};
    return std::string("reached ") + (known ? c.reached : "another folder") + " as " + folder.Path().string();
}

std::string Expected(const LinkCase& c, const fs::path& as)
{
    if (!c.reached) {
        return "refused: " + std::to_string(c.error) + " " + CodePage::WideToUtf8(SystemErrorText(c.error));
    }
    return std::string("reached ") + c.reached + " as " + as.string();
}

// The walk, the make over a name that is taken, and the make of a folder below it, each
// against what the case expects; the same words from every one. Empty when all agree.
std::string Mismatches(const Layout& layout, const LinkCase& c)
{
    std::string mismatches;
    const FolderHandle program = Below::OpenRoot(layout.Program());
    const auto check = [&](const char* step, const FolderHandle& folder, const fs::path& as) {
        const int error = errno;
        const std::string got = Outcome(folder, error, layout, c);
        const std::string want = Expected(c, as);
        if (got != want) {
            mismatches += std::string("\n  ") + step + ": " + got + "\n    expected " + want;
        }
    };
    check("Walk", Below::Walk(program, "Data", c.owner), layout.Name());
    check("MakeFolder", Below::MakeFolder(program, "Data", c.owner), layout.Name());
    // On from the folder reached, as a dated folder is made below Data.
    const FolderHandle dated = Below::MakeFolders(program, "Data/2026-12-02", c.owner);
    const int error = errno;
    const bool madeThere = dated && c.reached && fs::is_directory(layout.Root() / c.reached / "2026-12-02");
    if (dated.IsOpen() != (c.reached != nullptr) || (dated && !madeThere) || (dated && dated.Path() != layout.Name() / "2026-12-02")) {
        mismatches += "\n  MakeFolders Data/2026-12-02: " +
            (dated ? "made at " + dated.Path().string() + (madeThere ? " in the folder reached" : " elsewhere")
                   : "refused: " + CodePage::WideToUtf8(SystemErrorText(error)));
    }
    // A file in Data, as the programs reach one below the program folder: a refusal on the way
    // names the folder at fault and the link.
    if (c.faultLink) {
        const fs::path previous = Paths::ProgramFolder();
        Paths::SetProgramFolder(layout.Program());
        const Below::Place place = Below::Locate(layout.Name() / "night.SpO2");
        Paths::SetProgramFolder(previous);
        const std::string named = place.refused.string();
        const std::string link = (layout.Root() / c.faultLink).string();
        const std::string expected = c.faultFolder ? (layout.Root() / c.faultFolder).string() + " (" + link + ")" : link;
        if (place || named != expected) {
            mismatches += "\n  Locate Data/night.SpO2: " + (place ? "reached" : "refused naming " + named) +
                "\n    expected refused naming " + expected;
        }
    }
    return mismatches;
}

class FolderLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(FolderLinks, AreFollowedOnlyWhenTheUsersOwn)
{
    const LinkCase& c = GetParam();
    if ((c.asOtherUser || c.needsOtherUser) && !OtherUser::Possible()) {
        GTEST_SKIP() << "another user needs a test running as root";
    }
    Layout layout;
    ASSERT_TRUE(c.plant(layout));
    if (c.asOtherUser) {
        EXPECT_TRUE(OtherUser::Run([&] { return Mismatches(layout, c).empty(); }))
            << "walked as the other user: " << c.name;
    } else {
        EXPECT_EQ(Mismatches(layout, c), "");
    }
    // Nothing is ever made in a folder the way was refused to, nor in the decoy.
    if (layout.OthersFolderMade()) {
        EXPECT_TRUE(fs::is_empty(layout.Theirs()));
    }
    EXPECT_TRUE(fs::is_empty(layout.Program() / "real"));
    if (!c.reached) {
        EXPECT_FALSE(fs::exists(layout.Disk() / "gone"));
        EXPECT_TRUE(fs::is_empty(layout.Disk() / "Data"));
    }
}

const LinkCase kLinkCases[] = {
    {"a real folder", [](const Layout& l) { return fs::create_directory(l.Name()); }, "program/Data", 0},
    {"the user's own link, absolute", [](const Layout& l) { return Layout::Link(l.Disk() / "Data", l.Name()); },
     "disk/Data", 0},
    {"the user's own link, relative", [](const Layout& l) { return Layout::Link("../disk/Data", l.Name()); },
     "disk/Data", 0},
    {"a chain of two of the user's links",
     [](const Layout& l) {
         return Layout::Link("../disk/Data", l.Program() / "hop") && Layout::Link("hop", l.Name());
     },
     "disk/Data", 0},
    // ".." climbs from where the link before it led, not from the text of the target.
    {"a target whose .. follows a link first",
     [](const Layout& l) {
         return Layout::Link(l.Disk() / "far/sub", l.Program() / "away") && Layout::Link("away/../real", l.Name());
     },
     "disk/far/real", 0},
    {"the user's own link to a folder of the user's, for a folder of the user's own",
     [](const Layout& l) { return Layout::Link(l.Disk() / "Data", l.Name()); }, "disk/Data", 0, Below::Owner::User},
    {"root's link, walked by another user",
     [](const Layout& l) {
         // The other user makes the dated folder there.
         return ::chmod((l.Disk() / "Data").c_str(), 0777) == 0 && Layout::Link(l.Disk() / "Data", l.Name());
     },
     "disk/Data", 0,
     Below::Owner::Anyone, true},
    {"another user's link to a folder of theirs",
     [](const Layout& l) {
         return l.OthersFolderMade() && l.ProgramMode(0777) && Layout::Link(l.Theirs(), l.Name(), true);
     },
     nullptr, kOthersLinkError, Below::Owner::Anyone, false, true},
    {"another user's link to the user's own folder",
     [](const Layout& l) { return l.ProgramMode(0777) && Layout::Link(l.Disk() / "Data", l.Name(), true); }, nullptr,
     kOthersLinkError, Below::Owner::Anyone, false, true, nullptr, "program/Data"},
    // Another user's link deep in a chain is named itself, not the user's own first one.
    {"the user's link on to another user's link",
     [](const Layout& l) {
         return l.OthersFolderMade() && Layout::Link(l.Theirs(), l.Others() / "hop", true) &&
             Layout::Link(l.Others() / "hop", l.Name());
     },
     nullptr, kOthersLinkError, Below::Owner::Anyone, false, true, nullptr, "others/hop"},
    {"the user's link on to another user's link in a folder of the user's",
     [](const Layout& l) {
         return Layout::Link(l.Theirs(), l.Program() / "hop") &&
             ::lchown((l.Program() / "hop").c_str(), OtherUser::kUid, OtherUser::kUid) == 0 &&
             Layout::Link("hop", l.Name());
     },
     nullptr, kOthersLinkError, Below::Owner::Anyone, false, true, nullptr, "program/hop"},
    // Their folder on the user's disk, whose way no one else may rename.
    {"the user's own link to another user's folder, for a folder of the user's own",
     [](const Layout& l) {
         const fs::path theirs = l.Disk() / "theirs";
         return fs::create_directory(theirs) && ::chown(theirs.c_str(), OtherUser::kUid, OtherUser::kUid) == 0 &&
             Layout::Link(theirs, l.Name());
     },
     nullptr, kOthersFolderError, Below::Owner::User, false, true},
    // Where another user may write, even the user's own link may have been moved in by them.
    {"the user's own link moved in by another user, in a folder both may write",
     [](const Layout& l) { return l.ProgramMode(0777) && l.OwnLinkMovedInByTheOtherUser(); }, nullptr,
     kSharedFolderLinkError, Below::Owner::Anyone, false, true, "program", "program/Data"},
    {"the user's own link in a folder everyone may write, sticky",
     [](const Layout& l) { return l.ProgramMode(01777) && Layout::Link(l.Disk() / "Data", l.Name()); }, nullptr,
     kSharedFolderLinkError, Below::Owner::Anyone, false, false, "program", "program/Data"},
    {"the user's own link in a folder shared with another user's group",
     [](const Layout& l) { return OtherUser::ShareWithGroup(l.Program()) && Layout::Link(l.Disk() / "Data", l.Name()); },
     nullptr, kSharedFolderLinkError, Below::Owner::Anyone, false, true, "program", "program/Data"},
    // A umask of 002 makes the user's folders group-writable for the user's own private group.
    {"the user's own link in a folder group-writable for the user's private group",
     [](const Layout& l) { return l.ProgramMode(0775) && Layout::Link(l.Disk() / "Data", l.Name()); }, "disk/Data", 0},
    {"the user's own link in a folder of the user's private group that an access list opens to another user",
     [](const Layout& l) {
         return l.ProgramMode(0775) && GrantUser(l.Program(), OtherUser::kUid, 7) && Layout::Link(l.Disk() / "Data", l.Name());
     },
     nullptr, kSharedFolderLinkError, Below::Owner::Anyone, false, false, "program", "program/Data"},
    {"the other user's own link in root's folder, walked by them",
     [](const Layout& l) {
         return ::chmod((l.Disk() / "Data").c_str(), 0777) == 0 && Layout::Link(l.Disk() / "Data", l.Name()) &&
             ::lchown(l.Name().c_str(), OtherUser::kUid, OtherUser::kUid) == 0;
     },
     "disk/Data", 0, Below::Owner::Anyone, true},
    // The link at fault is named, not the first of the chain.
    {"a link of the user's own in a folder both may write, on the way of a target",
     [](const Layout& l) {
         return Layout::Link(l.Disk() / "Data", l.Others() / "hop") && Layout::Link(l.Others() / "hop", l.Name());
     },
     nullptr, kSharedFolderLinkError, Below::Owner::Anyone, false, false, "others", "others/hop"},
    // No one else may rename anything on a target's way: another user who may write a folder on
    // it could swap the folder the link leads to with another of the user's.
    {"the user's own link to a folder the other user swapped with its older copy, in a folder shared with their group",
     [](Layout& l) { return l.SwappedInSharedFolder() && Layout::Link(l.Root() / "team/current", l.Name()); },
     nullptr, kSharedFolderLinkError, Below::Owner::Anyone, false, true, "team", "program/Data"},
    {"the user's own link to a folder of the user's in a folder both may write",
     [](const Layout& l) {
         return fs::create_directory(l.Others() / "mine") && Layout::Link(l.Others() / "mine", l.Name());
     },
     nullptr, kSharedFolderLinkError, Below::Owner::Anyone, false, false, "others", "program/Data"},
    {"a target climbing out of a folder both may write",
     [](const Layout& l) { return Layout::Link(l.Others() / "../disk/Data", l.Name()); }, nullptr,
     kSharedFolderLinkError, Below::Owner::Anyone, false, false, "others", "program/Data"},
    {"a target of a link on a target's way, through a folder both may write",
     [](const Layout& l) {
         return fs::create_directory(l.Others() / "mine") && Layout::Link(l.Others() / "mine", l.Program() / "hop") &&
             Layout::Link("hop", l.Name());
     },
     nullptr, kSharedFolderLinkError, Below::Owner::Anyone, false, false, "others", "program/hop"},
    // In a sticky folder only an entry's owner, the folder's and root may rename the entry.
    {"a target through a sticky folder whose next entry is the user's",
     [](const Layout& l) { return Layout::Link(l.Sticky() / "mine/Data", l.Name()); }, "sticky/mine/Data", 0},
    {"a target through a sticky folder whose next entry is another user's",
     [](const Layout& l) {
         const fs::path theirs = l.Sticky() / "theirs";
         return OtherUser::Run([&] { return ::mkdir(theirs.c_str(), 0755) == 0 && ::chmod(theirs.c_str(), 0755) == 0; }) &&
             fs::create_directory(theirs / "Data") && Layout::Link(theirs / "Data", l.Name());
     },
     nullptr, kSharedFolderLinkError, Below::Owner::Anyone, false, true, "sticky", "program/Data"},
    // Nor in a sticky folder whose owner is another user: the folder's owner may rename any
    // entry in it.
    {"a target through a sticky folder of another user's whose next entry is the user's",
     [](const Layout& l) {
         const fs::path sticky = l.Root() / "their-sticky";
         return fs::create_directories(sticky / "mine/Data") &&
             ::chown(sticky.c_str(), OtherUser::kUid, OtherUser::kUid) == 0 && ::chmod(sticky.c_str(), 01777) == 0 &&
             Layout::Link(sticky / "mine/Data", l.Name());
     },
     nullptr, kSharedFolderLinkError, Below::Owner::Anyone, false, true, "their-sticky", "program/Data"},
    {"a target on another disk below a folder of root's",
     [](Layout& l) { return l.MountOtherDisk() && Layout::Link(l.Root() / "mnt/disk/Data", l.Name()); },
     "mnt/disk/Data", 0, Below::Owner::Anyone, false, true},
    {"the user's own link to a file", [](const Layout& l) { return Layout::Link(l.Disk() / "notes.txt", l.Name()); },
     nullptr, ENOTDIR},
    {"a dangling link of the user's", [](const Layout& l) { return Layout::Link(l.Disk() / "gone", l.Name()); },
     nullptr, ENOENT},
    {"a loop of two links",
     [](const Layout& l) { return Layout::Link("Data", l.Program() / "loop") && Layout::Link("loop", l.Name()); },
     nullptr, ELOOP},
    {"a link to itself", [](const Layout& l) { return Layout::Link("Data", l.Name()); }, nullptr, ELOOP},
};

INSTANTIATE_TEST_SUITE_P(Plants, FolderLinks, ::testing::ValuesIn(kLinkCases), CaseTestName<LinkCase>);

// The link whose owner was checked is the link whose target is walked: a link of another
// user's put under the name between the check and the read of the target (here by the test
// itself, as no one else may write where a followed link stands) changes nothing, the walk goes
// on to where the user's own link led.
TEST(FolderLinkSwap, TheLinkCheckedIsTheLinkFollowed)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user needs a test running as root";
    }
    const Layout layout;
    ASSERT_TRUE(layout.OthersFolderMade());
    ASSERT_TRUE(Layout::Link(layout.Disk() / "Data", layout.Name()));
    const fs::path swapped = layout.Others() / "swapped";
    ASSERT_TRUE(Layout::Link(layout.Theirs(), swapped, true));
    bool swappedIn = false;
    g_beforeLinkRead = [&] { swappedIn = ::rename(swapped.c_str(), layout.Name().c_str()) == 0; };

    const FolderHandle program = Below::OpenRoot(layout.Program());
    const FolderHandle data = Below::MakeFolders(program, "Data/2026-12-02", Below::Owner::Anyone);
    g_beforeLinkRead = nullptr;

    ASSERT_TRUE(swappedIn) << "the link was not swapped between its check and its read";
    ASSERT_TRUE(data) << CodePage::WideToUtf8(SystemErrorText(errno));
    EXPECT_TRUE(fs::is_directory(layout.Disk() / "Data/2026-12-02"));
    EXPECT_TRUE(fs::is_empty(layout.Theirs()));
    // The name holds the other user's link now: the next walk refuses it.
    EXPECT_FALSE(Below::Walk(program, "Data"));
    EXPECT_EQ(errno, kOthersLinkError);
}


// A child of the test that sees account files of the test's own as /etc/passwd and /etc/group
// (bind-mounted over them in a mount namespace of its own, the machine's never touched) and runs
// a step as the user "ann" of those files (4242, primary group 4242): the step's answer, or -1
// when the child could not become ann.
int AsAnnWithAccounts(const fs::path& folder, const std::string& passwd, const std::string& group,
                      const std::function<int()>& step)
{
    const fs::path passwdFile = folder / "passwd";
    const fs::path groupFile = folder / "group";
    WriteFileBytes(passwdFile, "root:x:0:0:root:/root:/bin/sh\n" + passwd);
    WriteFileBytes(groupFile, "root:x:0:\n" + group);
    ::chmod(passwdFile.c_str(), 0644);
    ::chmod(groupFile.c_str(), 0644);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const bool ann = ::unshare(CLONE_NEWNS) == 0 &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount(passwdFile.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) == 0 &&
            ::mount(groupFile.c_str(), "/etc/group", nullptr, MS_BIND, nullptr) == 0 && ::setgroups(0, nullptr) == 0 &&
            ::setgid(4242) == 0 && ::setuid(4242) == 0;
        ::_exit(ann ? step() : 255);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 255) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Ann's program folder, group-writable for the group, with Ann's own link Data to a folder of
// hers on her disk; no one else may write anything else on the way.
struct AnnsFolders {
    explicit AnnsFolders(gid_t group)
    {
        ::chmod(root.Path().c_str(), 0711);
        fs::create_directories(Program());
        fs::create_directories(Disk());
        fs::create_directory_symlink(Disk(), Program() / "Data");
        made = ::chown(Program().c_str(), 4242, group) == 0 && ::chmod(Program().c_str(), 0775) == 0 &&
            ::lchown((Program() / "Data").c_str(), 4242, 4242) == 0 && ::chown(Disk().c_str(), 4242, 4242) == 0;
    }

    fs::path Program() const { return root / "program"; }
    fs::path Disk() const { return root / "disk"; }

    // What Ann's walk to Data gave: 0 reached, 1 refused as a link in a folder others may
    // write, 2 anything else.
    int Walk() const
    {
        const FolderHandle data = Below::Walk(Below::OpenRoot(Program()), "Data");
        return data ? 0 : errno == kSharedFolderLinkError ? 1 : 2;
    }

    TempFolder root;
    TempFolder accounts;
    bool made = false;
};

struct GroupCase {
    const char* name;
    const char* passwd; // the accounts after root's
    const char* group;  // the groups after root's
    gid_t folderGroup;  // the group that may write the folder holding the link
    bool followed;
};

void PrintTo(const GroupCase& c, std::ostream* os)
{
    *os << c.name;
}

class FolderLinkGroups : public ::testing::TestWithParam<GroupCase> {
protected:
    void SetUp() override
    {
        if (!OtherUser::Possible()) {
            GTEST_SKIP() << "account files of the test's own need a test running as root";
        }
    }
};

// A group write bit on the folder holding the user's link is taken only for the user's private
// group: the user's primary group, no one else named in it, no other account's primary group.
TEST_P(FolderLinkGroups, LetTheLinkBeFollowedOnlyForTheUsersPrivateGroup)
{
    const GroupCase& c = GetParam();
    const AnnsFolders folders(c.folderGroup);
    ASSERT_TRUE(folders.made);
    const int walked = AsAnnWithAccounts(folders.accounts.Path(), c.passwd, c.group, [&] { return folders.Walk(); });
    ASSERT_NE(walked, -1) << "the child could not become ann of the test's account files";
    EXPECT_EQ(walked, c.followed ? 0 : 1) << "0 reached, 1 refused for a folder others may write, 2 otherwise";
}

const GroupCase kGroupCases[] = {
    {"the user's private group", "ann:x:4242:4242::/:/bin/false\n", "ann:x:4242:\n", 4242, true},
    {"the user's private group naming the user", "ann:x:4242:4242::/:/bin/false\n", "ann:x:4242:ann\n", 4242, true},
    {"the user's primary group naming another member",
     "ann:x:4242:4242::/:/bin/false\nbob:x:4243:4243::/:/bin/false\n", "ann:x:4242:ann,bob\nbob:x:4243:\n", 4242,
     false},
    {"the user's primary group, another account's primary group too",
     "ann:x:4242:4242::/:/bin/false\nbob:x:4243:4242::/:/bin/false\n", "ann:x:4242:\n", 4242, false},
    {"a group other than the user's primary one, of no one else",
     "ann:x:4242:4242::/:/bin/false\n", "ann:x:4242:\nteam:x:4300:\n", 4300, false},
};

INSTANTIATE_TEST_SUITE_P(Accounts, FolderLinkGroups, ::testing::ValuesIn(kGroupCases), CaseTestName<GroupCase>);

// Whether a group is the user's private one is decided once in a process: the decision walks
// the whole account database, and every link met in a folder a umask of 002 made asks it.
TEST(FolderLinkGroupDecision, WalksTheAccountsOncePerGroup)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "account files of the test's own need a test running as root";
    }
    const AnnsFolders folders(4242);
    ASSERT_TRUE(folders.made);
    const int walks = AsAnnWithAccounts(folders.accounts.Path(), "ann:x:4242:4242::/:/bin/false\n", "ann:x:4242:\n", [&] {
        g_accountWalks = 0;
        for (int i = 0; i < 5; ++i) {
            if (folders.Walk() != 0) {
                return 100;
            }
        }
        return g_accountWalks.load();
    });
    ASSERT_NE(walks, -1) << "the child could not become ann of the test's account files";
    ASSERT_NE(walks, 100) << "a walk to Data was refused";
    EXPECT_EQ(walks, 1) << "the account database was walked on every link";
}

} // namespace
