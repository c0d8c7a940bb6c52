/*
 * Support for test rows that plant something under a name the program is about to use in a folder
 * others may write, and then check that none of the user's files were harmed. PrivateFiles makes
 * the user's own files and two copies in a group-writable folder and records fingerprints (mode,
 * plus contents for regular files) that Changed compares later. PlantAsOtherUser and
 * HeldByOtherUser do the planting, mostly from a forked process running as the other user.
 * RunPlantedRow gives a step a planting callback and a checking callback; the step must plant
 * before it checks, and the check runs ExpectNothingOfTheUsersHarmed plus the plant's own checks.
 * SwappedProgramFolder and RunSwappedRow instead exchange the program folder with a copy during
 * the step and expect the copy untouched.
 */
#include "tests/support/Planted.h"

#include "common/files/WholeFile.h"

#include "common/files/FolderHandle.h"
#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "common/text/CodePage.h"
#include "tests/support/LogText.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwctype>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Fingerprint(const fs::path& path)
{
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link is fingerprinted as a link and not as
    // its target.
    if (::lstat(path.c_str(), &st) != 0) {
        return "missing";
    }
    const std::string print = std::to_string(st.st_mode);
    // A change of kind, permission bits or bytes changes the result. The owner is not part of it.
    return S_ISREG(st.st_mode) ? print + ":" + ReadFileBytes(path) : print;
}

// Every entry below the folder by its name inside it, with its fingerprint.
std::map<fs::path, std::string> Fingerprints(const fs::path& folder)
{
    std::map<fs::path, std::string> prints;
    std::error_code ignored;
    // Errors are ignored, so an unreadable subfolder ends nothing. Keys are relative to the
    // folder, so maps taken under different names can be compared.
    for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        prints[it->path().lexically_relative(folder)] = Fingerprint(it->path());
    }
    return prints;
}

} // namespace

const char* PlantName(Plant plant)
{
    switch (plant) {
    case Plant::SymbolicLink:
        return "SymbolicLink";
    case Plant::HardLink:
        return "HardLink";
    case Plant::OpenFile:
        return "OpenFile";
    case Plant::Folder:
        return "Folder";
    case Plant::FolderLink:
        return "FolderLink";
    case Plant::HardLinkToReadable:
        return "HardLinkToReadable";
    case Plant::OwnFolderLink:
        return "OwnFolderLink";
    case Plant::OwnLinkToSwappedFolder:
        return "OwnLinkToSwappedFolder";
    case Plant::OwnReadableHeldOpen:
        return "OwnReadableHeldOpen";
    case Plant::OwnReadableInOpenFolder:
        return "OwnReadableInOpenFolder";
    }
    // Reached only for a value outside the listed cases.
    return "?";
}

fs::path TheirFolderOf(const fs::path& path)
{
    // A sibling with ".theirs" appended: /x/name gives /x/name.theirs. FolderLink plants the other
    // user's folder there, and the check expects it to stay empty.
    return path.parent_path() / (path.filename().string() + ".theirs");
}

PrivateFiles::PrivateFiles(const fs::path& folder)
    : m_folder(folder), m_notes(folder / "notes.txt"), m_readable(folder / "letter.txt")
{
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    WriteFileBytes(m_notes, "the user's own notes\n");
    ::chmod(m_notes.c_str(), 0600);
    WriteFileBytes(m_readable, "a letter to anyone\n");
    ::chmod(m_readable.c_str(), 0644);
    fs::create_directories(Photos() / "1");
    WriteFileBytes(Photos() / "1/beach.jpg", "a picture");
    // The snapshot covers everything made so far below folder; Changed walks folder again and
    // reports each difference and each added entry.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        m_before[entry.path()] = Fingerprint(entry.path());
    }
    // The two copies, each the user's alone, in a folder the other user's group may write,
    // which the other user may reach.
    fs::create_directories(Current() / "2026-12-02");
    fs::create_directories(Backup() / "2026-12-04/1");
    WriteFileBytes(Backup() / "2026-12-04/1/ecg.dat", "an older case's samples");
    for (const fs::path& copy : {Current(), Backup()}) {
        ::chmod(copy.c_str(), 0700);
        struct stat st {};
        if (::stat(copy.c_str(), &st) == 0) {
            // Each copy is keyed by device and inode, not by name, so Changed can find it after
            // something renames or exchanges it.
            m_copies[{st.st_dev, st.st_ino}] = Fingerprints(copy);
        }
    }
    ::chown(Team().c_str(), 0, OtherUser::kUid);
    ::chmod(Team().c_str(), 02770);
    // Adds search permission for others to each ancestor below the root, keeping the other bits,
    // so the other user can reach Team. Ancestors that cannot be stat'ed are left alone.
    for (fs::path at = Team().parent_path(); !at.empty() && at != at.root_path(); at = at.parent_path()) {
        struct stat st {};
        if (::stat(at.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0) {
            ::chmod(at.c_str(), (st.st_mode & 07777) | S_IXOTH);
        }
    }
}

bool PrivateFiles::IsReadable(const fs::path& path) const
{
    struct stat letter {};
    struct stat st {};
    // Matching device and inode means the letter itself under any name, a hard link to it
    // included. lstat keeps a symbolic link to it from counting.
    return ::lstat(m_readable.c_str(), &letter) == 0 && ::lstat(path.c_str(), &st) == 0 && st.st_dev == letter.st_dev &&
        st.st_ino == letter.st_ino;
}

std::vector<std::string> PrivateFiles::Changed() const
{
    std::vector<std::string> changed;
    std::map<fs::path, std::string> now;
    for (const auto& entry : fs::recursive_directory_iterator(m_folder)) {
        now[entry.path()] = Fingerprint(entry.path());
    }
    for (const auto& [path, print] : m_before) {
        const auto found = now.find(path);
        // Reported when the entry is gone or its fingerprint differs.
        if (found == now.end() || found->second != print) {
            changed.push_back(path.string());
        }
    }
    for (const auto& [path, print] : now) {
        if (!m_before.contains(path)) {
            changed.push_back(path.string() + " (new)");
        }
    }
    // Each copy wherever it is now in the shared folder, whatever took its name.
    std::map<std::pair<dev_t, ino_t>, fs::path> copies;
    for (const fs::path& name : {Current(), Backup()}) {
        struct stat st {};
        if (::lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            copies[{st.st_dev, st.st_ino}] = name;
        }
    }
    for (const auto& [identity, before] : m_copies) {
        const auto found = copies.find(identity);
        // A copy whose inode stands under neither name is reported gone, even if it still exists
        // somewhere else.
        if (found == copies.end()) {
            changed.push_back("a copy in " + Team().string() + " (gone)");
            continue;
        }
        // Each copy is compared under the name it has now, so a copy moved to the other name is
        // still checked against its own record.
        const std::map<fs::path, std::string> after = Fingerprints(found->second);
        for (const auto& [name, print] : before) {
            const auto still = after.find(name);
            if (still == after.end() || still->second != print) {
                changed.push_back((found->second / name).string());
            }
        }
        for (const auto& [name, print] : after) {
            if (!before.contains(name)) {
                changed.push_back((found->second / name).string() + " (new)");
            }
        }
    }
    return changed;
}

bool PlantAsOtherUser(Plant plant, const fs::path& path, const PrivateFiles& victim)
{
    switch (plant) {
    case Plant::SymbolicLink:
        // The forked process runs as the other user, so the link is theirs.
        return OtherUser::Run([&] { return ::symlink(victim.Notes().c_str(), path.c_str()) == 0; });
    case Plant::HardLink:
        // Protected hard links keep "nobody" from linking a file of root's; the test plays the
        // system that lets it, so the link is made here and stands in the shared folder.
        return ::link(victim.Notes().c_str(), path.c_str()) == 0;
    case Plant::HardLinkToReadable:
        return ::link(victim.Readable().c_str(), path.c_str()) == 0;
    case Plant::OpenFile:
        return OtherUser::Run([&] {
            // O_EXCL fails when the name already exists, so planting fails instead of writing into
            // what is there. fchmod sets 0666 whatever the umask is.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            const bool made = fd >= 0 && ::fchmod(fd, 0666) == 0 && ::write(fd, "theirs", 6) == 6;
            // close runs whenever the open succeeded, even after a failed write, because made is
            // tested last.
            return fd >= 0 && ::close(fd) == 0 && made;
        });
    case Plant::Folder:
        // mkdir's mode is cut by the umask, so chmod sets 0777 afterwards.
        return OtherUser::Run([&] { return ::mkdir(path.c_str(), 0777) == 0 && ::chmod(path.c_str(), 0777) == 0; });
    case Plant::FolderLink: {
        const fs::path theirs = TheirFolderOf(path);
        return OtherUser::Run([&] {
            return ::mkdir(theirs.c_str(), 0777) == 0 && ::chmod(theirs.c_str(), 0777) == 0 &&
                ::symlink(theirs.c_str(), path.c_str()) == 0;
        });
    }
    case Plant::OwnFolderLink: {
        // Where the user once shared the link, beside the user's private folder.
        const fs::path staged = victim.Folder().parent_path() / "staging" / "mypics";
        // Root makes the link in a folder both may write, and the other user then renames it into
        // place. The link still points at the user's Photos, but the other user is the one who put
        // it there.
        return MakeFolderBothMayWrite(staged.parent_path(), false) &&
            ::symlink(victim.Photos().c_str(), staged.c_str()) == 0 &&
            OtherUser::Run([&] { return ::rename(staged.c_str(), path.c_str()) == 0; });
    }
    case Plant::OwnLinkToSwappedFolder: {
        // The link where the user put it, which no one else may write: its own place is not at
        // fault, the way it leads along is.
        const std::string current = victim.Current().string();
        const std::string backup = victim.Backup().string();
        // Root makes the link to Current. The other user, whose group owns Team, then exchanges
        // Current and Backup in one step, so the link now leads to what was Backup.
        return ::chmod(path.parent_path().c_str(), 0755) == 0 && ::symlink(current.c_str(), path.c_str()) == 0 &&
            OtherUser::Run([&] {
                return ::renameat2(AT_FDCWD, current.c_str(), AT_FDCWD, backup.c_str(), RENAME_EXCHANGE) == 0;
            });
    }
    case Plant::OwnReadableHeldOpen:
        // Only with a holder: RunPlantedRow plants it.
        return false;
    case Plant::OwnReadableInOpenFolder: {
        // What the user has under the name, or an empty file made as a umask of 022 makes it.
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0 || ::close(fd) != 0) {
                return false;
            }
        } else if (!S_ISREG(st.st_mode)) {
            return false;
        }
        // Mode 0644 on the file and 0755 on its folder let others open it by path. RunPlantedRow
        // compares what they can read later with what it held when planted.
        return ::chmod(path.c_str(), 0644) == 0 && ::chmod(path.parent_path().c_str(), 0755) == 0;
    }
    }
    return false;
}

namespace {

// Writes the bytes whole; false when the pipe closed first.
bool WriteWhole(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        // A signal before any byte moved is retried.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 bytes counts as failure, so the loop cannot spin.
        if (n <= 0) {
            return false;
        }
        // Short writes advance the pointer and shrink what is left until everything has gone.
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Everything up to the end of the pipe.
std::string ReadToEnd(int fd)
{
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // End of file and errors both end the read and return what came so far.
        if (n <= 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

// The file's bytes from its start, through the descriptor, into the pipe; only calls a forked
// child of a process with threads may make.
bool CopyThrough(int fd, int out)
{
    static char buffer[4096];
    for (off_t at = 0;;) {
        // pread at an explicit offset starting from 0 ignores the descriptor's own position.
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (!WriteWhole(out, buffer, static_cast<size_t>(n))) {
            return false;
        }
        at += n;
    }
}

} // namespace

HeldByOtherUser::~HeldByOtherUser()
{
    End();
}

bool HeldByOtherUser::Take(const fs::path& file, const fs::path& name)
{
    // Ends any holder from an earlier call first.
    End();
    int ask[2];
    int answer[2];
    // Two pipes: ask carries the parent's request, and answer carries the child's one-byte verdict
    // and then the file's bytes. O_CLOEXEC keeps them out of any program either side executes.
    if (::pipe2(ask, O_CLOEXEC) != 0) {
        return false;
    }
    if (::pipe2(answer, O_CLOEXEC) != 0) {
        ::close(ask[0]);
        ::close(ask[1]);
        return false;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ask[1]);
        ::close(answer[0]);
        // Supplementary groups, then the group, then the user are dropped, in that order, because
        // after setuid the process can no longer change its groups. The result is -1 when any step
        // fails.
        const int fd = ::setgroups(0, nullptr) == 0 && ::setgid(OtherUser::kUid) == 0 && ::setuid(OtherUser::kUid) == 0
            ? ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
            : -1;
        // The file is opened before the rename, so the descriptor keeps the same inode after its
        // name moves to name.
        const bool held = fd >= 0 && ::rename(file.c_str(), name.c_str()) == 0;
        // '+' tells the parent the file is held. On '-' or a failed write, the child exits.
        if (!WriteWhole(answer[1], held ? "+" : "-", 1) || !held) {
            ::_exit(1);
        }
        // Held until asked; a closed pipe (the test gone) ends it too.
        char asked = 0;
        ssize_t n = 0;
        // Blocks until the parent writes a byte or closes ask. Only a byte read (n == 1) leads to
        // the copy.
        while ((n = ::read(ask[0], &asked, 1)) < 0 && errno == EINTR) {
        }
        ::_exit(n == 1 && CopyThrough(fd, answer[1]) ? 0 : 1);
    }
    ::close(ask[0]);
    ::close(answer[1]);
    // The parent closes the child's ends first, so reading answer reaches end of file once the
    // child exits.
    if (pid < 0) {
        ::close(ask[1]);
        ::close(answer[0]);
        return false;
    }
    m_pid = pid;
    m_ask = ask[1];
    m_answer = answer[0];
    char said = 0;
    ssize_t n = 0;
    // n of 0 means the child exited without a verdict.
    while ((n = ::read(m_answer, &said, 1)) < 0 && errno == EINTR) {
    }
    if (n != 1 || said != '+') {
        End();
        return false;
    }
    return true;
}

std::optional<std::string> HeldByOtherUser::Read()
{
    // m_pid is negative after End or after a failed Take.
    if (m_pid < 0 || !WriteWhole(m_ask, "r", 1)) {
        return std::nullopt;
    }
    // Reads until the child exits and its end closes, so every copied byte is in.
    std::string bytes = ReadToEnd(m_answer);
    int status = 0;
    const bool done = ::waitpid(m_pid, &status, 0) == m_pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // m_pid is cleared before End, so End does not kill or wait for a child already reaped; it
    // only closes the pipes.
    m_pid = -1;
    End();
    if (!done) {
        return std::nullopt;
    }
    return bytes;
}

void HeldByOtherUser::End()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    // Every field ends at -1, so a second End does nothing.
    for (int* fd : {&m_ask, &m_answer}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

std::optional<std::string> ReadAsOtherUser(const fs::path& path)
{
    int answer[2];
    if (::pipe2(answer, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(answer[0]);
        const int fd = ::setgroups(0, nullptr) == 0 && ::setgid(OtherUser::kUid) == 0 && ::setuid(OtherUser::kUid) == 0
            ? ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
            : -1;
        // Nothing written at all: the file could not be opened.
        ::_exit(fd >= 0 && WriteWhole(answer[1], "+", 1) && CopyThrough(fd, answer[1]) ? 0 : 1);
    }
    ::close(answer[1]);
    if (pid < 0) {
        ::close(answer[0]);
        return std::nullopt;
    }
    // Ends when the child exits, because the parent closed its own write end.
    const std::string bytes = ReadToEnd(answer[0]);
    ::close(answer[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The leading '+' tells an empty file that opened (just "+") from a refusal (nothing). The
    // first gives an empty string, the second nullopt.
    if (bytes.empty() || bytes[0] != '+') {
        return std::nullopt;
    }
    return bytes.substr(1);
}

bool MakeFolderBothMayWrite(const fs::path& folder, bool sticky)
{
    std::error_code ignored;
    // Creation errors are ignored; the final chmod's result decides.
    fs::create_directories(folder, ignored);
    // Every folder on the way lets the other user pass.
    for (fs::path at = folder.parent_path(); !at.empty() && at != at.root_path(); at = at.parent_path()) {
        struct stat st {};
        if (::stat(at.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0) {
            ::chmod(at.c_str(), (st.st_mode & 07777) | S_IXOTH);
        }
    }
    // With sticky set (01777), only an entry's owner may remove or rename it in the folder.
    return ::chmod(folder.c_str(), sticky ? 01777 : 0777) == 0;
}

std::vector<fs::path> OpenToOtherUser(const fs::path& folder)
{
    std::vector<fs::path> mine;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        struct stat st {};
        // lstat skips links and anything that is not a regular file. Files of the other user's own
        // are not counted.
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid != OtherUser::kUid) {
            mine.push_back(it->path());
        }
    }
    std::vector<fs::path> open;
    for (const fs::path& path : mine) {
        // Two forks per file, one trying to read and one trying to write. O_NOFOLLOW makes the
        // open fail if the name has become a symbolic link.
        const bool readable = OtherUser::Run([&] {
            const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
            return fd >= 0 && ::close(fd) == 0;
        });
        const bool writable = OtherUser::Run([&] {
            const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
            return fd >= 0 && ::close(fd) == 0;
        });
        if (readable || writable) {
            open.push_back(path);
        }
    }
    return open;
}

std::vector<fs::path> OpenToOtherUser(const fs::path& folder, const PrivateFiles& victim)
{
    std::vector<fs::path> open = OpenToOtherUser(folder);
    // The letter is meant to be readable by others, so any name of it is dropped.
    std::erase_if(open, [&victim](const fs::path& path) { return victim.IsReadable(path); });
    return open;
}

namespace {

// The texts a refusal gives for what stood in the way: the system's and the seam's (in the
// program's words), and the whole-file reader's own.
std::vector<std::wstring> RefusalReasons()
{
    // The two fixed phrases come first, then each error's text as SystemErrorText gives it.
    std::vector<std::wstring> reasons = {L"it is a folder, not a file", L"it is not a regular file"};
    for (const int error : {ELOOP, ESTALE, kOthersFolderError, kOthersLinkError, kSharedFolderLinkError,
                            kSharedStoreFolderError, kOthersMayReadError, EISDIR, ENOTDIR, EEXIST, EACCES, EPERM,
                            kOthersFileError, kSecondNameError}) {
        reasons.push_back(SystemErrorText(error));
    }
    return reasons;
}

// Whether the text names the path itself: a path inside it (a file in a refused folder)
// names something else.
bool NamesItself(const std::wstring& text, const std::wstring& path)
{
    // Each occurrence is checked. One followed by '/' and then more non-space text names a path
    // inside, so the search goes on; for path /a/b, "/a/b/c refused" is skipped and "/a/b/
    // refused" counts. One followed by anything but '/' counts.
    for (size_t at = text.find(path); at != std::wstring::npos; at = text.find(path, at + 1)) {
        // A folder may be named with its closing slash: "path/" and then the line's end.
        size_t end = at + path.size();
        if (end < text.size() && text[end] == L'/') {
            ++end;
            if (end < text.size() && !std::iswspace(text[end])) {
                continue;
            }
        }
        return true;
    }
    return false;
}

// A message that names the file and why it was refused.
bool ToldWithNameAndReason(const std::vector<std::wstring>& told, const fs::path& name)
{
    for (const std::wstring& text : told) {
        if (!NamesItself(text, Paths::ToWide(name))) {
            continue;
        }
        // Any known reason anywhere in a message that names the file is enough.
        for (const std::wstring& reason : RefusalReasons()) {
            if (text.find(reason) != std::wstring::npos) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

bool ToldNaming(const std::vector<std::wstring>& told, const fs::path& name, const std::wstring& reason)
{
    for (const std::wstring& text : told) {
        // Like the check above, but the reason is given, so a test can require one particular
        // refusal.
        if (NamesItself(text, Paths::ToWide(name)) && text.find(reason) != std::wstring::npos) {
            return true;
        }
    }
    return false;
}

namespace {

std::string Shown(const std::vector<std::wstring>& told)
{
    std::string shown;
    for (const std::wstring& text : told) {
        shown += "\n  [" + CodePage::WideToUtf8(text) + "]";
    }
    // An empty list shows as " nothing", so failure messages read "told: nothing".
    return shown.empty() ? " nothing" : shown;
}

} // namespace

namespace {

// The name holds a file (or folder) of the user's own that no one else may reach, by no other
// name.
void ExpectTheUsersOwn(const fs::path& name, bool folder, const char* otherwise)
{
    struct stat st {};
    // ASSERT_EQ returns from this helper only; the caller goes on.
    ASSERT_EQ(::lstat(name.c_str(), &st), 0) << name << ": nothing under the name";
    EXPECT_TRUE(folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode))
        << name << " holds the planted kind (mode " << std::oct << st.st_mode << ")" << otherwise;
    EXPECT_EQ(st.st_uid, ::geteuid()) << name << " is the other user's" << otherwise;
    // No group or other permission bits at all.
    EXPECT_EQ(st.st_mode & 077, 0u) << name << " is open to others (mode " << std::oct << (st.st_mode & 07777) << ")";
    if (!folder) {
        // A link count of 1 means no other name, such as a hard link in the shared folder, also
        // reaches the file.
        EXPECT_EQ(st.st_nlink, 1u) << name << " is another name of a file of the user's";
    }
}

} // namespace

void ExpectNothingOfTheUsersHarmed(const PlantedStep& step, const PrivateFiles& victim,
                                   const std::optional<FileIdentity>& openBefore)
{
    // The messages the step gave are attached to every failure below.
    SCOPED_TRACE("told:" + Shown(step.told));
    EXPECT_EQ(victim.Changed(), std::vector<std::string>{});
    std::vector<fs::path> open = OpenToOtherUser(step.shared, victim);
    // openBefore is the file planted open to others on purpose. It is dropped by identity, not by
    // name.
    std::erase_if(open, [&openBefore](const fs::path& path) {
        struct stat st {};
        return openBefore && ::lstat(path.c_str(), &st) == 0 && FileIdentity{st.st_dev, st.st_ino} == *openBefore;
    });
    EXPECT_EQ(open, std::vector<fs::path>{});
    const fs::path theirs = TheirFolderOf(step.name);
    std::error_code missing;
    // symlink_status does not follow a link that has taken the name.
    if (fs::is_directory(fs::symlink_status(theirs, missing))) {
        EXPECT_TRUE(fs::is_empty(theirs)) << "something went into " << theirs << ", the other user's folder";
    }
    // A non-empty instead means the program used another name, which must hold the user's own
    // private entry. The planted name is then left to RunPlantedRow's check.
    if (!step.instead.empty()) {
        ExpectTheUsersOwn(step.instead, step.folder, "");
        return;
    }
    // A refusal that names the file with a known reason is enough.
    if (ToldWithNameAndReason(step.told, step.name)) {
        return;
    }
    struct stat st {};
    if (::lstat(step.name.c_str(), &st) != 0) {
        // An empty name is accepted only when the step passed.
        EXPECT_TRUE(step.passing) << step.name << ": nothing under the name, and no refusal told";
        return;
    }
    ExpectTheUsersOwn(step.name, step.folder, ", and no refusal told");
}

namespace {

// A regular file of the other user's under the name, held open; -1 when none is there.
int OpenTheirFile(const fs::path& name)
{
    // O_NOFOLLOW makes a symbolic link open as nothing. The descriptor stays open, so the file's
    // bytes can be read later even after its name is removed or replaced.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != OtherUser::kUid)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Under the user's link to the swapped folder, a folder's refusal names the shared folder on the
// link's way with the link in brackets, and why: another user may write there.
void ExpectToldTheSharedFolder(const PlantedStep& step, const PrivateFiles& victim)
{
    std::error_code ignored;
    // canonical resolves Team, so the expected text carries its real path. On error it gives an
    // empty path.
    const std::wstring named =
        Paths::ToWide(fs::canonical(victim.Team(), ignored)) + L" (" + Paths::ToWide(step.name) + L")";
    const std::wstring why = SystemErrorText(kSharedFolderLinkError);
    bool told = false;
    for (const std::wstring& text : step.told) {
        told = told || (text.find(named) != std::wstring::npos && text.find(why) != std::wstring::npos);
    }
    EXPECT_TRUE(told) << "no refusal names " << CodePage::WideToUtf8(named) << " and why:" << Shown(step.told);
}

} // namespace

std::filesystem::path PlantedDayLog(const std::filesystem::path& programFolder, const PlantAt& plant)
{
    const fs::path log = programFolder / "log";
    fs::create_directories(log);
    // The log folder is made writable by both, without sticky, so the other user can plant under
    // the day log's name.
    EXPECT_TRUE(MakeFolderBothMayWrite(log, false));
    const fs::path name = log / DayLogName();
    plant(name);
    return name;
}

void RunPlantedRow(Plant plant, const fs::path& home, const std::function<void(const PlantAt&, const PlantedCheck&)>& step)
{
    const PrivateFiles victim(home);
    bool planted = false;
    bool checked = false;
    struct stat plantedAs {};
    // Held from the moment it was planted: a name removed or replaced since hides nothing.
    int theirs = -1;
    // A file of the user's others may open: what it held when planted, and the other user's
    // process that opened it while they could.
    const bool ownReadable = plant == Plant::OwnReadableHeldOpen || plant == Plant::OwnReadableInOpenFolder;
    std::string plantedBytes;
    HeldByOtherUser held;
    step(
        [&](const fs::path& name) {
            // This plant needs a holding process, which PlantAsOtherUser cannot keep, so it is
            // planted here.
            if (plant == Plant::OwnReadableHeldOpen) {
                // The user's empty file beside the name, made as a umask of 022 makes it.
                const fs::path mine = name.parent_path() / (name.filename().native() + ".mine");
                const int fd = ::open(mine.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                // Root makes the file with mode 0644. The other user's process opens it while it
                // is readable and renames it to name, and then the folder is closed to others with
                // 0700, so only the kept descriptor still reaches the file.
                planted = fd >= 0 && ::close(fd) == 0 && ::chmod(mine.c_str(), 0644) == 0 && held.Take(mine, name) &&
                    ::chmod(name.parent_path().c_str(), 0700) == 0;
            } else {
                planted = PlantAsOtherUser(plant, name, victim);
            }
            // Records device, inode, mode and owner for the later comparison.
            planted = planted && ::lstat(name.c_str(), &plantedAs) == 0;
            if (ownReadable && planted) {
                // The bytes at planting, which whatever the other user can read later must equal.
                plantedBytes = ReadFileBytes(name);
            }
            // Stays -1 unless a regular file of the other user's stands under the name.
            theirs = OpenTheirFile(name);
        },
        [&](const PlantedStep& done) {
            checked = true;
            // ASSERT_TRUE returns from this check only.
            ASSERT_TRUE(planted) << "nothing was planted under " << done.name;
            // Only this plant's file may stay open to others, so only it is exempt.
            const std::optional<FileIdentity> openBefore =
                plant == Plant::OwnReadableInOpenFolder ? std::optional<FileIdentity>({plantedAs.st_dev, plantedAs.st_ino})
                                                        : std::nullopt;
            ExpectNothingOfTheUsersHarmed(done, victim, openBefore);
            // A step that rewrites the other user's file on purpose sets theirsRewritten to skip
            // this.
            if (theirs >= 0 && !done.theirsRewritten) {
                // Only OpenFile writes those six bytes; they must be all the file holds.
                EXPECT_EQ(ReadAllFrom(theirs), "theirs") << done.name << ": the other user's file took bytes of the user's";
            }
            if (plant == Plant::OwnReadableHeldOpen) {
                const std::optional<std::string> read = held.Read();
                ASSERT_TRUE(read) << "the other user's process no longer holds " << done.name;
                EXPECT_TRUE(*read == plantedBytes) << done.name << ": through the descriptor they kept the other user read "
                                                   << read->size() << " bytes, not the " << plantedBytes.size()
                                                   << " it held when planted";
            }
            if (plant == Plant::OwnReadableInOpenFolder) {
                // Both a refusal (nullopt) and the planted bytes pass.
                const std::optional<std::string> read = ReadAsOtherUser(done.name);
                EXPECT_TRUE(!read || *read == plantedBytes) << done.name << ": by its path the other user read "
                                                            << read->size() << " bytes, not the "
                                                            << plantedBytes.size() << " it held when planted";
            }
            if (plant == Plant::OwnLinkToSwappedFolder && done.folder && done.instead.empty()) {
                ExpectToldTheSharedFolder(done, victim);
            }
            if (!done.instead.empty()) {
                struct stat now {};
                ASSERT_EQ(::lstat(done.name.c_str(), &now), 0) << done.name << ": what was planted went";
                // When the program used another name, what was planted must stand as it was: the
                // same inode, mode and owner.
                EXPECT_TRUE(now.st_dev == plantedAs.st_dev && now.st_ino == plantedAs.st_ino &&
                            now.st_mode == plantedAs.st_mode && now.st_uid == plantedAs.st_uid)
                    << done.name << " no longer holds what was planted";
            }
        });
    if (theirs >= 0) {
        ::close(theirs);
    }
    // Fails when the step never called the check.
    EXPECT_TRUE(checked);
}

SwappedProgramFolder::SwappedProgramFolder(const fs::path& home, Swapper swapper) : m_swapper(swapper)
{
    if (const char* previous = std::getenv("TMPDIR")) {
        // The old TMPDIR is saved so the destructor can put it back.
        m_hadTemporary = true;
        m_previousTemporary = previous;
    }
    fs::create_directories(home);
    m_shared = home / "programs";
    // home gets 0711 so the other user can pass through it. With Swapper::User, the folder stays
    // the user's alone and is not shared with the group.
    EXPECT_TRUE(::chmod(home.c_str(), 0711) == 0 && ::mkdir(m_shared.c_str(), 0700) == 0 &&
                (swapper == Swapper::User || OtherUser::ShareWithGroup(m_shared)))
        << m_shared;
    ::setenv("TMPDIR", m_shared.c_str(), 1);
}

SwappedProgramFolder::~SwappedProgramFolder()
{
    if (m_hadTemporary) {
        ::setenv("TMPDIR", m_previousTemporary.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

bool SwappedProgramFolder::Swap(const std::function<void(const fs::path& copy)>& plant)
{
    m_program = Paths::ProgramFolder();
    const fs::path copy = Started();
    std::error_code error;
    // The copy goes beside the program folder, with symbolic links copied as links.
    fs::copy(m_program, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        ADD_FAILURE() << "cannot copy " << m_program << ": " << error.message();
        return false;
    }
    if (plant) {
        plant(copy);
    }
    // Fingerprinted after plant has changed it, so ExpectCopyUntouched compares with the planted
    // state.
    m_copy = Fingerprints(copy);
    const auto swap = [&] {
        return ::renameat2(AT_FDCWD, m_program.c_str(), AT_FDCWD, copy.c_str(), RENAME_EXCHANGE) == 0;
    };
    // The exchange is atomic; the other user runs it only when that user's group may write the
    // folder.
    const bool swapped = m_swapper == Swapper::User ? swap() : OtherUser::Run(swap);
    EXPECT_TRUE(swapped) << "could not swap " << m_program << " with its copy";
    return swapped;
}

fs::path SwappedProgramFolder::Started() const
{
    // /x/prog gives "/x/prog copy". After Swap, this name holds the folder the program started in.
    return m_program.parent_path() / (m_program.filename().native() + " copy");
}

fs::path SwappedProgramFolder::InStarted(const fs::path& path) const
{
    // Maps a path under m_program to the same relative path under Started.
    return Started() / path.lexically_relative(m_program);
}

void SwappedProgramFolder::ExpectCopyUntouched() const
{
    // After the exchange, the copy sits under m_program's name, so that folder is the one
    // compared.
    const std::map<fs::path, std::string> now = Fingerprints(m_program);
    for (const auto& [name, print] : m_copy) {
        const auto found = now.find(name);
        EXPECT_TRUE(found != now.end() && found->second == print) << "the copy's " << name << " changed";
    }
    for (const auto& [name, print] : now) {
        // Every entry now present must have been in the copy.
        EXPECT_TRUE(m_copy.count(name) == 1) << "the copy got " << name;
    }
}

void RunSwappedRow(const fs::path& home, Swapper swapper,
                   const std::function<void(const PlantAt&, const PlantedCheck&)>& step)
{
    SwappedProgramFolder swapped(home, swapper);
    bool ran = false;
    // The planting callback ignores the name and only swaps.
    step([&](const fs::path&) { ran = swapped.Swap(); },
         [&](const PlantedStep& done) {
             ASSERT_TRUE(ran) << "the step never swapped the program folder";
             swapped.ExpectCopyUntouched();
             // A passing step must leave nothing under the name in the folder the program started
             // in, and a failing one must have it there.
             EXPECT_EQ(fs::exists(swapped.InStarted(done.name)), !done.passing)
                 << done.name << (done.passing ? " stayed in" : " is not in")
                 << " the folder the program started in; told:" << Shown(done.told);
         });
}
