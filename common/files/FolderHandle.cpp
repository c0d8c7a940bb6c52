#include "common/files/FolderHandle.h"

#include "common/files/AtomicFile.h"
#include "common/files/MakeFolders.h"
#include "common/files/Paths.h"
#include "platform/Descriptor.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

std::filesystem::path PathOfDescriptor(int fd)
{
    const std::string proc = ProcDescriptorPath(fd);
    char path[PATH_MAX];
    const ssize_t length = ::readlink(proc.c_str(), path, sizeof path);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof path) {
        return {};
    }
    return std::string(path, static_cast<size_t>(length));
}

namespace {

int Fail(int error)
{
    errno = error;
    return -1;
}

// A name of one part that stays in its folder; ".." would climb out of it.
bool IsPlainName(const std::filesystem::path& name)
{
    const std::string& text = name.native();
    return !text.empty() && text != "." && text != ".." && text.find('/') == std::string::npos;
}

// The folder holding a name of one or more parts below `folder`, and the last part.
struct Leaf {
    FolderHandle held; // set only when the name had parts before its last
    const FolderHandle* folder = nullptr;
    std::string name;
};

bool FindLeaf(const FolderHandle& folder, const std::filesystem::path& name, Leaf& leaf)
{
    if (!folder.IsOpen()) {
        errno = EBADF;
        return false;
    }
    const std::filesystem::path last = name.filename();
    if (!IsPlainName(last)) {
        errno = EINVAL;
        return false;
    }
    leaf.name = last.native();
    const std::filesystem::path parent = name.parent_path();
    if (parent.empty()) {
        leaf.folder = &folder;
        return true;
    }
    leaf.held = Below::Walk(folder, parent);
    leaf.folder = &leaf.held;
    return leaf.held.IsOpen();
}

// How many links one step down may follow before it is taken for a loop: the kernel's own
// bound.
constexpr int kMostLinksFollowed = 40;

// An entry of the user database, its texts in a buffer grown while too small: 0 when found,
// ENOENT when there is none (or no more), else the look-up's error.
template <class Entry, class Lookup>
int LookUp(Entry& entry, std::vector<char>& texts, Lookup lookup)
{
    texts.resize(std::max<size_t>(texts.size(), 1024));
    for (;;) {
        Entry* found = nullptr;
        const int error = lookup(&entry, texts.data(), texts.size(), &found);
        if (error == ERANGE && texts.size() < (1u << 20)) {
            texts.resize(texts.size() * 2);
            continue;
        }
        return error != 0 ? error : found != nullptr ? 0 : ENOENT;
    }
}

// Whether the group is the user's own private group: the user's primary group with no other
// account in it, none named in the group's entry and none having it as its primary group (what
// a umask of 002 makes folders group-writable for). None when that cannot be told.
std::optional<bool> DecidePrivateGroup(uid_t uid, gid_t gid)
{
    const auto userEntry = [uid](passwd* e, char* t, size_t n, passwd** f) { return ::getpwuid_r(uid, e, t, n, f); };
    const auto groupEntry = [gid](group* e, char* t, size_t n, group** f) { return ::getgrgid_r(gid, e, t, n, f); };
    std::vector<char> userTexts;
    passwd user {};
    if (const int error = LookUp(user, userTexts, userEntry); error != 0) {
        return error == ENOENT ? std::optional<bool>(false) : std::nullopt;
    }
    if (user.pw_gid != gid) {
        return false;
    }
    const std::string name = user.pw_name ? user.pw_name : "";
    std::vector<char> groupTexts;
    group entry {};
    if (const int error = LookUp(entry, groupTexts, groupEntry); error != 0) {
        return error == ENOENT ? std::optional<bool>(false) : std::nullopt;
    }
    for (char** member = entry.gr_mem; member && *member; ++member) {
        if (name != *member) {
            return false;
        }
    }
    // The accounts are walked on one cursor for the process: one walk at a time.
    static auto* const walking = new std::mutex;
    const std::lock_guard lock(*walking);
    ::setpwent();
    std::vector<char> texts;
    passwd account {};
    int error = 0;
    do {
        error = LookUp(account, texts, ::getpwent_r);
    } while (error == 0 && (account.pw_gid != gid || account.pw_uid == user.pw_uid));
    ::endpwent();
    // Only a walk to the end finds no one else; one that failed knows nothing.
    if (error == ENOENT) {
        return true;
    }
    return error == 0 ? std::optional<bool>(false) : std::nullopt;
}

// The same, decided once per user and group in a process: the decision walks the whole account
// database, and every link met in a group-writable folder asks it (every link under a umask of
// 002). False when it cannot be told, and asked again next time.
bool IsPrivateGroupOfUser(gid_t gid)
{
    static auto* const decidedLock = new std::mutex;
    static auto* const decided = new std::map<std::pair<uid_t, gid_t>, bool>;
    const std::pair<uid_t, gid_t> key(::geteuid(), gid);
    {
        const std::lock_guard lock(*decidedLock);
        if (const auto found = decided->find(key); found != decided->end()) {
            return found->second;
        }
    }
    const std::optional<bool> answer = DecidePrivateGroup(key.first, gid);
    if (!answer) {
        return false;
    }
    const std::lock_guard lock(*decidedLock);
    decided->emplace(key, *answer);
    return *answer;
}

// Whether the file or folder has an access list, which may let other users in past its group
// bits (they are then the list's mask). Fails safe: a list that cannot be looked at may. Asked
// through the descriptor's path, which a folder held for walking only (O_PATH) answers too.
bool HasAccessList(int fd)
{
    const std::string path = ProcDescriptorPath(fd);
    if (::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) >= 0) {
        return true;
    }
    return errno != ENODATA && errno != ENOTSUP;
}

bool IsUserOrRoot(uid_t uid)
{
    return uid == ::geteuid() || uid == 0;
}

// Whether no one but the user or root could have put a link into the folder, or renamed what
// is in it: it is theirs, others have no write bit, and a group write bit is the user's own
// private group's.
bool NoOneElseMayWrite(int folderFd)
{
    struct stat folder {};
    if (::fstat(folderFd, &folder) != 0) {
        return false;
    }
    if (!IsUserOrRoot(folder.st_uid) || (folder.st_mode & S_IWOTH) != 0) {
        return false;
    }
    return (folder.st_mode & S_IWGRP) == 0 ||
        (IsPrivateGroupOfUser(folder.st_gid) && !HasAccessList(folderFd));
}

// Whether no one but the user or root could have renamed the entry `entryFd` holds in the
// folder: no one else may write the folder, or the folder, the user's or root's, is sticky and
// the entry is the user's or root's (the kernel lets only the entry's owner, the folder's and
// root rename in a sticky folder, as in /tmp).
bool NoOneElseMayRename(int folderFd, int entryFd)
{
    if (NoOneElseMayWrite(folderFd)) {
        return true;
    }
    struct stat folder {};
    struct stat entry {};
    return ::fstat(folderFd, &folder) == 0 && ::fstat(entryFd, &entry) == 0 && (folder.st_mode & S_ISVTX) != 0 &&
        IsUserOrRoot(folder.st_uid) && IsUserOrRoot(entry.st_uid);
}

// The folder others may write and the link refused for it, of the last such refusal on the
// thread (Below::RefusedName).
struct LinkFault {
    std::filesystem::path folder;
    std::filesystem::path link;
};

LinkFault& LastLinkFault()
{
    thread_local LinkFault fault;
    return fault;
}

// A link by the folder holding it and its name there: named only when a refusal is told, by
// the folder's name as it was reached where that is known, else by the system's.
struct LinkAt {
    int folderFd;
    const std::filesystem::path& folderName;
    const std::string& name;

    std::filesystem::path Folder() const { return folderName.empty() ? PathOfDescriptor(folderFd) : folderName; }
};

// Refuses a link for a folder others may write: the one it stands in, or one on its target's
// way. kSharedFolderLinkError, the folder and the link noted for the refusal's message.
int RefuseForOthersWrites(const std::filesystem::path& folder, const LinkAt& link)
{
    LastLinkFault() = LinkFault{folder, link.Folder() / link.name};
    return Fail(kSharedFolderLinkError);
}

// A link where a folder should be is followed only when it is the user's own or root's: another
// user's link would lead the programs' files into a folder of that user's choosing. And only
// where no one else could have put it: a rename keeps a link's owner, so the user's own link
// to a private folder, moved into a folder others may write under a name the programs walk,
// would lead them to empty that folder. 0 when it may be followed, else the errno to refuse
// with.
int LinkRefusal(int folderFd, const struct stat& link)
{
    if (!IsUserOrRoot(link.st_uid)) {
        return kOthersLinkError;
    }
    return NoOneElseMayWrite(folderFd) ? 0 : kSharedFolderLinkError;
}

// Refuses another user's link, noted by itself: deep in a chain of links it is that link the
// refusal names, not the user's own first one.
int RefuseOthersLink(const LinkAt& link)
{
    LastLinkFault() = LinkFault{{}, link.Folder() / link.name};
    return Fail(kOthersLinkError);
}

int OpenFolderFollowingOwnLinks(int dirFd, const std::filesystem::path& dirName, const std::string& name, int flags,
                                int& linksFollowed);

// The folder a link's target names: an absolute target from "/", a relative one from the
// folder holding the link. Every part is a folder reached under the same rule, and ".."
// climbs from the folder reached so far, as the kernel climbs. And no one else may have
// renamed anything on the way: where another user could swap the folder the link leads to
// with another of the user's (a rename in a folder needs no write on the folders moved), the
// programs would write into, or empty, the wrong one.
int OpenLinkTarget(const LinkAt& link, const std::string& target, int flags, int& linksFollowed)
{
    if (target.empty()) {
        return Fail(ENOENT);
    }
    std::vector<std::string> parts;
    for (size_t start = 0; start <= target.size();) {
        const size_t end = std::min(target.find('/', start), target.size());
        std::string part = target.substr(start, end - start);
        if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    Descriptor at(target.front() == '/' ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                : ::fcntl(link.folderFd, F_DUPFD_CLOEXEC, 0));
    if (at.Get() < 0) {
        return -1;
    }
    if (parts.empty()) {
        return ::openat(at.Get(), ".", flags | O_DIRECTORY | O_CLOEXEC);
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        // Only the folder reached is opened as the caller asks; the way there only needs passing.
        const int partFlags = i + 1 == parts.size() ? flags : O_PATH;
        if (parts[i] == "..") {
            // Where the folder climbed from leads depends on where it stands: only one no one
            // else may write can be moved by no one else.
            if (!NoOneElseMayWrite(at.Get())) {
                return RefuseForOthersWrites(PathOfDescriptor(at.Get()), link);
            }
            at.Reset(::openat(at.Get(), "..", partFlags | O_DIRECTORY | O_CLOEXEC));
            if (at.Get() < 0) {
                return -1;
            }
            continue;
        }
        Descriptor next(OpenFolderFollowingOwnLinks(at.Get(), {}, parts[i], partFlags, linksFollowed));
        if (next.Get() < 0) {
            return -1;
        }
        if (!NoOneElseMayRename(at.Get(), next.Get())) {
            return RefuseForOthersWrites(PathOfDescriptor(at.Get()), link);
        }
        at.Reset(next.Release());
    }
    return at.Release();
}

// The folder `name` in dirFd (known as dirName for messages; empty: as the system knows it). A
// link under the name is opened itself, never followed by the kernel: its owner is checked on
// that descriptor and its target read from the same one, so the link checked is the link
// followed, whatever takes its name meanwhile.
int OpenFolderFollowingOwnLinks(int dirFd, const std::filesystem::path& dirName, const std::string& name, int flags,
                                int& linksFollowed)
{
    const int fd = ::openat(dirFd, name.c_str(), flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || (errno != ELOOP && errno != ENOTDIR)) {
        return fd;
    }
    const Descriptor link(::openat(dirFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (link.Get() < 0 || ::fstat(link.Get(), &st) != 0) {
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        // A folder took the name between the two opens: that folder is the one there.
        return ::openat(link.Get(), ".", flags | O_DIRECTORY | O_CLOEXEC);
    }
    if (!S_ISLNK(st.st_mode)) {
        return Fail(ENOTDIR);
    }
    const LinkAt at{dirFd, dirName, name};
    if (const int refusal = LinkRefusal(dirFd, st); refusal != 0) {
        return refusal == kSharedFolderLinkError ? RefuseForOthersWrites(at.Folder(), at) : RefuseOthersLink(at);
    }
    if (++linksFollowed > kMostLinksFollowed) {
        return Fail(ELOOP);
    }
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(link.Get(), "", target, sizeof target);
    if (length < 0) {
        return -1;
    }
    if (static_cast<size_t>(length) >= sizeof target) {
        return Fail(ENAMETOOLONG);
    }
    return OpenLinkTarget(at, std::string(target, static_cast<size_t>(length)), flags, linksFollowed);
}

// One step down: the folder `name` in dirFd (known as dirName), through a link only when it is
// the user's or root's own. The folder reached must be a folder, and with Owner::User the
// user's own.
int OpenChildFolder(int dirFd, const std::filesystem::path& dirName, const std::string& name, Below::Owner owner,
                    int flags)
{
    int linksFollowed = 0;
    Descriptor fd(OpenFolderFollowingOwnLinks(dirFd, dirName, name, flags, linksFollowed));
    if (fd.Get() < 0) {
        return -1;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        return -1;
    }
    if (!S_ISDIR(st.st_mode)) {
        return Fail(ENOTDIR);
    }
    if (owner == Below::Owner::User && st.st_uid != ::geteuid()) {
        return Fail(kOthersFolderError);
    }
    return fd.Release();
}

bool IsPlainNumber(std::string_view digits)
{
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) {
        return false;
    }
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// The process that made a temporary file of this name ("<name>.tmp<pid>-<counter>"); 0 for
// any other name.
pid_t TemporaryOwner(std::string_view name)
{
    const size_t tmp = name.rfind(".tmp");
    if (tmp == std::string_view::npos || tmp == 0) {
        return 0;
    }
    const std::string_view rest = name.substr(tmp + 4);
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos || !IsPlainNumber(rest.substr(0, dash)) || !IsPlainNumber(rest.substr(dash + 1))) {
        return 0;
    }
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + dash, pid);
    return error == std::errc() && end == rest.data() + dash ? pid : 0;
}

bool RenameNoReplaceAt(int fromDir, const std::string& from, int toDir, const std::string& to)
{
    if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the flag: a hard link is never made over an existing name.
    if (::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) != 0) {
        return false;
    }
    if (::unlinkat(fromDir, from.c_str(), 0) != 0) {
        const int error = errno;
        ::unlinkat(toDir, to.c_str(), 0);
        errno = error;
        return false;
    }
    return true;
}

// The mode a file written under the name gets (ModeReplacing; with `only`, that of the file
// it names). False (errno set) when the name holds no regular file that may be replaced.
bool ModeForReplace(int dirFd, const std::string& name, mode_t& mode,
                    const std::optional<std::optional<FileIdentity>>& only = std::nullopt)
{
    mode = AtomicFile::kNewFileMode;
    struct stat old {};
    if (::fstatat(dirFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT;
    }
    if (S_ISLNK(old.st_mode)) {
        errno = ELOOP;
        return false;
    }
    if (S_ISDIR(old.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (!S_ISREG(old.st_mode)) {
        errno = EINVAL;
        return false;
    }
    mode = only ? Below::ModeReplacing(old, *only) : Below::ModeReplacing(old);
    return true;
}

} // namespace

std::optional<FileIdentity> IdentityOf(int fd)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        return std::nullopt;
    }
    return FileIdentity{st.st_dev, st.st_ino};
}

FolderHandle::~FolderHandle()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

FolderHandle::FolderHandle(const FolderHandle& other)
    : m_fd(other.m_fd >= 0 ? ::fcntl(other.m_fd, F_DUPFD_CLOEXEC, 0) : -1), m_path(other.m_path)
{
}

FolderHandle& FolderHandle::operator=(const FolderHandle& other)
{
    if (this != &other) {
        *this = FolderHandle(other);
    }
    return *this;
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept : m_fd(other.m_fd), m_path(std::move(other.m_path))
{
    other.m_fd = -1;
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = other.m_fd;
        m_path = std::move(other.m_path);
        other.m_fd = -1;
    }
    return *this;
}

namespace Below {

FolderHandle OpenRoot(const std::filesystem::path& folder)
{
    const std::filesystem::path path = folder.empty() ? std::filesystem::path(".") : folder;
    const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    return FolderHandle(fd, folder);
}

namespace {

// From `from` through each part of relative, step(at, part) giving the folder of the part;
// the part refused, when one is, goes into `refused`.
template <typename Step>
FolderHandle StepThrough(const FolderHandle& from, const std::filesystem::path& relative, Step step,
                         std::filesystem::path* refused)
{
    if (!from.IsOpen()) {
        errno = EBADF;
        return {};
    }
    FolderHandle at = from;
    for (const std::filesystem::path& part : relative) {
        if (part.empty() || part == "." || part == "/") {
            continue;
        }
        FolderHandle next = step(at, part);
        if (!next.IsOpen()) {
            const int error = errno;
            if (refused) {
                *refused = RefusedName(at.Path() / part, error);
            }
            errno = error;
            return {};
        }
        at = std::move(next);
    }
    return at;
}

FolderHandle WalkNoting(const FolderHandle& from, const std::filesystem::path& relative, Owner owner,
                        std::filesystem::path* refused)
{
    return StepThrough(
        from, relative,
        [owner](const FolderHandle& at, const std::filesystem::path& part) {
            if (!IsPlainName(part)) {
                errno = EINVAL;
                return FolderHandle();
            }
            const int fd = OpenChildFolder(at.Fd(), at.Path(), part.native(), owner, O_PATH);
            return fd < 0 ? FolderHandle() : FolderHandle(fd, at.Path() / part);
        },
        refused);
}

FolderHandle MakeFoldersNoting(const FolderHandle& from, const std::filesystem::path& relative, Owner owner,
                               std::filesystem::path* refused)
{
    return StepThrough(
        from, relative,
        [owner](const FolderHandle& at, const std::filesystem::path& part) { return MakeFolder(at, part, owner); },
        refused);
}

} // namespace

std::filesystem::path RefusedName(const std::filesystem::path& walked, int error)
{
    const LinkFault& fault = LastLinkFault();
    if (error == kOthersLinkError && fault.folder.empty() && !fault.link.empty()) {
        return fault.link;
    }
    if (error == kSharedFolderLinkError && !fault.folder.empty() && !fault.link.empty()) {
        return fault.folder.native() + " (" + fault.link.native() + ")";
    }
    return walked;
}

int StoreFolderRefusal(const FolderHandle& folder, std::filesystem::path& atFault)
{
    if (!folder.IsOpen()) {
        atFault = folder.Path();
        return EBADF;
    }
    if (!NoOneElseMayWrite(folder.Fd())) {
        atFault = folder.Path();
        return kSharedStoreFolderError;
    }
    // Up the way by "..", from the folder held: the way it stands on now, whatever its path.
    Descriptor at(::fcntl(folder.Fd(), F_DUPFD_CLOEXEC, 0));
    if (at.Get() < 0) {
        atFault = folder.Path();
        return errno;
    }
    for (;;) {
        Descriptor above(::openat(at.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat here {};
        struct stat up {};
        if (above.Get() < 0 || ::fstat(at.Get(), &here) != 0 || ::fstat(above.Get(), &up) != 0) {
            const int error = errno;
            atFault = PathOfDescriptor(at.Get());
            return error;
        }
        if (here.st_dev == up.st_dev && here.st_ino == up.st_ino) {
            return 0; // the root
        }
        if (!NoOneElseMayRename(above.Get(), at.Get())) {
            atFault = PathOfDescriptor(above.Get());
            return kSharedStoreFolderError;
        }
        at.Reset(above.Release());
    }
}

FolderHandle Walk(const FolderHandle& from, const std::filesystem::path& relative, Owner owner)
{
    return WalkNoting(from, relative, owner, nullptr);
}

FolderHandle MakeFolder(const FolderHandle& from, const std::filesystem::path& name, Owner owner)
{
    if (!from.IsOpen()) {
        errno = EBADF;
        return {};
    }
    if (!IsPlainName(name)) {
        errno = EINVAL;
        return {};
    }
    if (::mkdirat(from.Fd(), name.c_str(), kNewFolderMode) != 0) {
        if (errno != EEXIST) {
            return {};
        }
        const int fd = OpenChildFolder(from.Fd(), from.Path(), name.native(), owner, O_PATH);
        return fd < 0 ? FolderHandle() : FolderHandle(fd, from.Path() / name);
    }
    // Made just now, so it must be the user's: anything else was put in its place since.
    Descriptor fd(OpenChildFolder(from.Fd(), from.Path(), name.native(), Owner::User, O_RDONLY));
    if (fd.Get() < 0) {
        return {};
    }
    // The umask may take bits away; it never adds any.
    if (::fchmod(fd.Get(), kNewFolderMode) != 0) {
        return {};
    }
    return FolderHandle(fd.Release(), from.Path() / name);
}

FolderHandle MakeFolders(const FolderHandle& from, const std::filesystem::path& relative, Owner owner)
{
    return MakeFoldersNoting(from, relative, owner, nullptr);
}

namespace {

std::filesystem::path Absolute(const std::filesystem::path& path)
{
    std::error_code ignored;
    const std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path, ignored);
    return absolute.lexically_normal();
}

// The folder `relative` below the folder `root` (made where missing when making); what was
// refused on the way goes into `refused`: `start`, the root's path, when it could not be opened.
FolderHandle ReachFrom(const FolderHandle& root, const std::filesystem::path& start,
                       const std::filesystem::path& relative, bool making, std::filesystem::path& refused)
{
    if (!root) {
        const int error = errno;
        refused = start;
        errno = error;
        return {};
    }
    return making ? MakeFoldersNoting(root, relative, Owner::Anyone, &refused)
                  : WalkNoting(root, relative, Owner::Anyone, &refused);
}

Place LocateIn(const std::filesystem::path& path, bool making)
{
    const std::filesystem::path absolute = Absolute(path);
    Place place;
    place.name = absolute.filename();
    // The path itself, unless a folder on the way is what was refused.
    place.refused = absolute;
    if (!IsPlainName(place.name)) {
        errno = EINVAL;
        return place;
    }
    const std::filesystem::path parent = absolute.parent_path();
    if (const std::optional<Paths::HeldBelow> held = Paths::HeldFolderOf(parent)) {
        // From the folder the program started in (or was handed), whatever has been renamed
        // since.
        place.folder = ReachFrom(held->folder, held->root, held->relative, making, place.refused);
    } else if (!making) {
        place.folder = ReachFrom(OpenRoot(parent), parent, {}, false, place.refused);
    } else {
        // Outside the program folder the folders that exist are the user's choice; only those
        // made here are walked without links.
        std::filesystem::path existing = parent;
        std::error_code ignored;
        while (!existing.empty() && existing != existing.root_path() &&
               !std::filesystem::is_directory(existing, ignored)) {
            existing = existing.parent_path();
        }
        place.folder = ReachFrom(OpenRoot(existing), existing, parent.lexically_relative(existing), true, place.refused);
    }
    if (place.folder) {
        place.refused.clear();
    }
    return place;
}

} // namespace

Place Locate(const std::filesystem::path& path)
{
    return LocateIn(path, false);
}

Place LocateMaking(const std::filesystem::path& path)
{
    return LocateIn(path, true);
}

namespace {

// Opens the name never through a link and without waiting on a FIFO or a device, then keeps
// the descriptor only when it holds a regular file that `refusal` finds nothing against (it
// answers the errno to fail with, or 0).
template <class Refusal>
int OpenRegularWith(const FolderHandle& folder, const std::filesystem::path& name, int flags, Refusal refusal)
{
    Leaf leaf;
    if (!FindLeaf(folder, name, leaf)) {
        return -1;
    }
    Descriptor fd(::openat(leaf.folder->Fd(), leaf.name.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                   AtomicFile::kNewFileMode));
    if (fd.Get() < 0) {
        return -1;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        return Fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    if (const int error = refusal(st); error != 0) {
        return Fail(error);
    }
    // A regular file's reads never wait; the flag goes all the same.
    const int kept = ::fcntl(fd.Get(), F_GETFL);
    if (kept < 0 || ::fcntl(fd.Get(), F_SETFL, kept & ~O_NONBLOCK) != 0) {
        return -1;
    }
    return fd.Release();
}

} // namespace

int OpenRegular(const FolderHandle& folder, const std::filesystem::path& name)
{
    return OpenRegularWith(folder, name, O_RDONLY, [](const struct stat&) { return 0; });
}

int InPlaceRefusal(const struct stat& st, Installed installed)
{
    if (!S_ISREG(st.st_mode)) {
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    }
    if (st.st_uid != ::geteuid() && !(installed == Installed::Taken && st.st_uid == 0)) {
        return kOthersFileError;
    }
    return st.st_nlink == 1 ? 0 : kSecondNameError;
}

int PrivateInPlaceRefusal(int fd, const struct stat& st, Installed installed)
{
    if (const int refusal = InPlaceRefusal(st, installed); refusal != 0) {
        return refusal;
    }
    if (st.st_uid != ::geteuid()) {
        return 0; // root's, delivered with the program: the user only writes what root let them
    }
    // Bits taken away later close no descriptor opened while they were there: only a file no
    // one else could ever open is the user's alone.
    if ((st.st_mode & S_IRWXO) != 0) {
        return kOthersMayReadError;
    }
    if ((st.st_mode & S_IRWXG) == 0) {
        return 0;
    }
    return IsPrivateGroupOfUser(st.st_gid) && !HasAccessList(fd) ? 0 : kOthersMayReadError;
}

int OpenSameForUpdate(const FolderHandle& folder, const std::filesystem::path& name, const FileIdentity& identity)
{
    return OpenRegularWith(folder, name, O_RDWR, [&identity](const struct stat& st) {
        return FileIdentity{st.st_dev, st.st_ino} == identity ? InPlaceRefusal(st) : ESTALE;
    });
}

int CreateNew(const FolderHandle& folder, const std::filesystem::path& name)
{
    Leaf leaf;
    if (!FindLeaf(folder, name, leaf)) {
        return -1;
    }
    // With O_EXCL the name must be new: a link there, even a dangling one, is never followed.
    Descriptor fd(::openat(leaf.folder->Fd(), leaf.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, AtomicFile::kNewFileMode));
    if (fd.Get() < 0) {
        return -1;
    }
    // The umask may take bits away; it never adds any.
    if (::fchmod(fd.Get(), AtomicFile::kNewFileMode) != 0) {
        return -1;
    }
    return fd.Release();
}

int CreateFresh(const FolderHandle& folder, const std::filesystem::path& name)
{
    Leaf leaf;
    if (!FindLeaf(folder, name, leaf)) {
        return -1;
    }
    if (::unlinkat(leaf.folder->Fd(), leaf.name.c_str(), 0) != 0 && errno != ENOENT) {
        return -1;
    }
    return CreateNew(*leaf.folder, leaf.name);
}

int OpenForAppend(const FolderHandle& folder, const std::filesystem::path& name)
{
    return OpenRegularWith(folder, name, O_RDWR | O_APPEND | O_CREAT, [](const struct stat& st) { return InPlaceRefusal(st); });
}

mode_t ModeReplacing(const std::optional<struct stat>& old)
{
    // Only a file the user alone names is the user's to have given its bits.
    if (old && InPlaceRefusal(*old) == 0) {
        return old->st_mode & 07777;
    }
    return AtomicFile::kNewFileMode;
}

mode_t ModeReplacing(const std::optional<struct stat>& old, const std::optional<FileIdentity>& keepModeOf)
{
    if (old && keepModeOf && *keepModeOf == FileIdentity{old->st_dev, old->st_ino}) {
        return ModeReplacing(old);
    }
    return AtomicFile::kNewFileMode;
}

TemporaryFile::TemporaryFile(const FolderHandle& folder, const std::filesystem::path& name)
{
    Leaf leaf;
    if (!FindLeaf(folder, name, leaf)) {
        return;
    }
    if (leaf.held.IsOpen()) {
        m_folder = std::move(leaf.held);
    } else {
        m_folder = folder;
    }
    m_name = leaf.name;
    RemoveStaleTemporaries(m_folder);
    // A name no other writer uses: the process id and a counter, created exclusively.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = m_name + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        Descriptor fd(CreateNew(m_folder, temporary));
        if (fd.Get() < 0) {
            if (errno != EEXIST) {
                return;
            }
            continue;
        }
        m_identity = IdentityOf(fd.Get());
        if (!m_identity) {
            // Made just now under a name of this process's own: nothing else can stand there.
            fd.Reset();
            const int error = errno;
            ::unlinkat(m_folder.Fd(), temporary.c_str(), 0);
            errno = error;
            return;
        }
        m_fd = fd.Release();
        m_temporary = std::move(temporary);
        return;
    }
}

TemporaryFile::~TemporaryFile()
{
    Discard();
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : m_folder(std::move(other.m_folder)), m_name(std::move(other.m_name)), m_temporary(std::move(other.m_temporary)),
      m_fd(other.m_fd), m_identity(other.m_identity), m_moved(other.m_moved)
{
    other.m_fd = -1;
    other.m_temporary.clear();
}

void TemporaryFile::Discard()
{
    const int error = errno;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty() && !m_moved) {
        Remove(m_folder, m_temporary, m_identity);
    }
    m_temporary.clear();
    errno = error;
}

bool TemporaryFile::Write(std::string_view bytes)
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    return AtomicFile::WriteAll(m_fd, bytes);
}

bool TemporaryFile::Finish(mode_t mode, Durable durable)
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    Descriptor fd(m_fd);
    m_fd = -1;
    // The umask may have taken bits away; the mode is what the file must have.
    if (::fchmod(fd.Get(), mode) != 0 || (durable == Durable::Yes && ::fsync(fd.Get()) != 0)) {
        return false;
    }
    return ::close(fd.Release()) == 0;
}

bool TemporaryFile::MoveTo(Move move)
{
    if (m_fd >= 0 || m_temporary.empty() || m_moved) {
        errno = EBADF;
        return false;
    }
    const int dirFd = m_folder.Fd();
    m_moved = move == Move::NeverOver ? RenameNoReplaceAt(dirFd, m_temporary, dirFd, m_name)
                                      : ::renameat(dirFd, m_temporary.c_str(), dirFd, m_name.c_str()) == 0;
    return m_moved;
}

std::optional<FileIdentity> WriteThenMove(const FolderHandle& folder, const std::filesystem::path& name,
                                          std::span<const std::string_view> pieces, mode_t mode, Move move,
                                          Durable durable)
{
    TemporaryFile temporary(folder, name);
    if (!temporary.IsOpen()) {
        return std::nullopt;
    }
    for (const std::string_view piece : pieces) {
        if (!temporary.Write(piece)) {
            return std::nullopt;
        }
    }
    if (!temporary.Finish(mode, durable) || !temporary.MoveTo(move)) {
        return std::nullopt;
    }
    if (durable == Durable::Yes) {
        // Make the rename itself durable; the data already is.
        Sync(temporary.Folder());
    }
    return temporary.Identity();
}

namespace {

// keepModeOf: unset keeps the bits of any file of the user's own under the name; set, only
// those of that file (none when it holds no identity).
bool ReplaceWith(const FolderHandle& folder, const std::filesystem::path& name, std::span<const std::string_view> pieces,
                 const std::optional<std::optional<FileIdentity>>& keepModeOf, std::optional<FileIdentity>* written = nullptr)
{
    Leaf leaf;
    if (!FindLeaf(folder, name, leaf)) {
        return false;
    }
    mode_t mode = AtomicFile::kNewFileMode;
    if (!ModeForReplace(leaf.folder->Fd(), leaf.name, mode, keepModeOf)) {
        return false;
    }
    const std::optional<FileIdentity> placed = WriteThenMove(*leaf.folder, leaf.name, pieces, mode, Move::Over, Durable::Yes);
    if (!placed) {
        return false;
    }
    if (written) {
        *written = placed;
    }
    return true;
}

} // namespace

bool Replace(const FolderHandle& folder, const std::filesystem::path& name, std::span<const std::string_view> pieces)
{
    return ReplaceWith(folder, name, pieces, std::nullopt);
}

bool Replace(const FolderHandle& folder, const std::filesystem::path& name, std::string_view bytes)
{
    return Replace(folder, name, std::span<const std::string_view>(&bytes, 1));
}

bool ReplaceKeepingModeOf(const FolderHandle& folder, const std::filesystem::path& name, std::string_view bytes,
                          std::optional<FileIdentity>& keepModeOf)
{
    // Engaged: only that file's bits are kept, none when it is empty.
    return ReplaceWith(folder, name, std::span<const std::string_view>(&bytes, 1),
                       std::optional<std::optional<FileIdentity>>(std::in_place, keepModeOf), &keepModeOf);
}

bool Create(const FolderHandle& folder, const std::filesystem::path& name, std::span<const std::string_view> pieces)
{
    Leaf leaf;
    if (!FindLeaf(folder, name, leaf)) {
        return false;
    }
    // A taken name fails before anything is written; the move below is what guarantees it.
    struct stat st {};
    if (::fstatat(leaf.folder->Fd(), leaf.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return WriteThenMove(*leaf.folder, leaf.name, pieces, AtomicFile::kNewFileMode, Move::NeverOver, Durable::Yes)
        .has_value();
}

bool Create(const FolderHandle& folder, const std::filesystem::path& name, std::string_view bytes)
{
    return Create(folder, name, std::span<const std::string_view>(&bytes, 1));
}

void RemoveStaleTemporaries(const FolderHandle& folder)
{
    if (!folder.IsOpen()) {
        return;
    }
    const int listFd = ::openat(folder.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) {
        return;
    }
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = TemporaryOwner(entry->d_name);
        if (owner <= 0 || owner == self || ::kill(owner, 0) == 0 || errno != ESRCH) {
            continue;
        }
        struct stat st {};
        if (::fstatat(folder.Fd(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid()) {
            ::unlinkat(folder.Fd(), entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

bool Rename(const FolderHandle& from, const std::filesystem::path& fromName, const FolderHandle& to,
            const std::filesystem::path& toName, bool noReplace)
{
    Leaf source;
    Leaf target;
    if (!FindLeaf(from, fromName, source) || !FindLeaf(to, toName, target)) {
        return false;
    }
    if (noReplace) {
        return RenameNoReplaceAt(source.folder->Fd(), source.name, target.folder->Fd(), target.name);
    }
    return ::renameat(source.folder->Fd(), source.name.c_str(), target.folder->Fd(), target.name.c_str()) == 0;
}

bool Remove(const FolderHandle& folder, const std::filesystem::path& name, const std::optional<FileIdentity>& identity)
{
    Leaf leaf;
    if (!FindLeaf(folder, name, leaf)) {
        return false;
    }
    struct stat st {};
    if (::fstatat(leaf.folder->Fd(), leaf.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (identity && FileIdentity{st.st_dev, st.st_ino} != *identity) {
        errno = ESTALE;
        return false;
    }
    return ::unlinkat(leaf.folder->Fd(), leaf.name.c_str(), 0) == 0;
}

std::optional<struct stat> StatOf(const FolderHandle& folder, const std::filesystem::path& name)
{
    Leaf leaf;
    if (!FindLeaf(folder, name, leaf)) {
        return std::nullopt;
    }
    struct stat st {};
    if (::fstatat(leaf.folder->Fd(), leaf.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return st;
}

int ProgramRefusal(const FolderHandle& folder, const std::filesystem::path& name)
{
    const std::optional<struct stat> st = StatOf(folder, name);
    if (!st) {
        return errno != 0 ? errno : ENOENT;
    }
    if (S_ISLNK(st->st_mode)) {
        return ELOOP;
    }
    if (S_ISDIR(st->st_mode)) {
        return EISDIR;
    }
    // The system's own answer whether the user may run it; its name is no link, as just seen.
    if (!S_ISREG(st->st_mode) || ::faccessat(folder.Fd(), name.c_str(), X_OK, AT_EACCESS) != 0) {
        return EACCES;
    }
    return 0;
}

void Sync(const FolderHandle& folder)
{
    if (!folder.IsOpen()) {
        return;
    }
    const int fd = ::openat(folder.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace Below
