// The one way the programs reach a file below a folder other users may write: the program
// folder's Data and data, and the folders a user exports or prints into. Every name is
// reached from a held folder descriptor. Where a folder should be, a link is followed only
// when it is the user's own or root's, stands in a folder no one else may write, and leads
// along a way no one else may rename (a Data folder moved to a bigger disk and linked back
// from the user's own program folder); where a file should be, no link is ever followed.
// Folders made here are the user's alone; a file is made new, replaced in one rename, or
// opened again only as the very file first read, and written in place only when it is the
// user's own with no other name. Every failure leaves errno telling why (SystemErrorText
// words it): ELOOP for a link in a file's place (or links leading round in a loop),
// kOthersLinkError for another user's link where a folder should be, kSharedFolderLinkError
// for a link in a folder others may write or whose target's way crosses one (RefusedName names
// them), kOthersFolderError for a folder of another user's, kOthersFileError and
// kSecondNameError for a file that is not the user's to write in place, kSharedStoreFolderError
// for a store's folder others may write or rename, kOthersMayReadError for a store file found
// that others may open.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

// errno of a folder that is the programs' to make but was found made by another user.
inline constexpr int kOthersFolderError = 0x10001;
// errno of a link of another user's where a folder should be: never followed.
inline constexpr int kOthersLinkError = 0x10002;
// errno of a link where a folder should be that stands in a folder others may write (a rename
// keeps a link's owner, so there even the user's own link may have been moved in by another
// user), or whose target's way crosses one (there another user may have swapped the folder it
// leads to with another of the user's). Never followed.
inline constexpr int kSharedFolderLinkError = 0x10003;
// errno of a file of another user's where only the user's own is written in place: what is
// written would be theirs to read.
inline constexpr int kOthersFileError = 0x10004;
// errno of a file with a second name (a hard link) where only a file of one name is written in
// place: whoever holds the other name reads what is written.
inline constexpr int kSecondNameError = 0x10005;

// errno of a folder a store would be written in (an SQLite database, which makes its journals
// there itself, by name, with the bits of whatever stands under the store's name) while another
// user may write it, or rename it or a folder on its way: what they put or swap there would take
// the user's rows. Nothing is written there.
inline constexpr int kSharedStoreFolderError = 0x10006;

// errno of a file of the user's that a store would be written into (a database, its journal or
// write-ahead log, found there rather than made) while its bits let someone else open it: what
// is written would be theirs to read, by its name or through a descriptor they opened while they
// could, which no change of the bits closes. Nothing is written into it.
inline constexpr int kOthersMayReadError = 0x10007;

// Which file a descriptor holds: what a later open must find again under the name.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of an open file; none when fstat fails.
std::optional<FileIdentity> IdentityOf(int fd);

// The path the system knows an open file or folder by, its links resolved as they are now;
// empty when it cannot tell. For messages, and for a file's place as it is now.
std::filesystem::path PathOfDescriptor(int fd);

// A held folder: an open descriptor of it, closed when the last copy goes. Empty when the
// folder could not be reached (errno tells why).
class FolderHandle {
public:
    FolderHandle() = default;
    ~FolderHandle();
    FolderHandle(const FolderHandle& other);
    FolderHandle& operator=(const FolderHandle& other);
    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;

    bool IsOpen() const { return m_fd >= 0; }
    explicit operator bool() const { return IsOpen(); }
    int Fd() const { return m_fd; }
    // The folder's path as it was reached, for messages: through a link, the link's path
    // (the name the user knows), not its target's.
    const std::filesystem::path& Path() const { return m_path; }

    // Takes ownership of an open folder descriptor.
    FolderHandle(int fd, std::filesystem::path path) : m_fd(fd), m_path(std::move(path)) {}

private:
    int m_fd = -1;
    std::filesystem::path m_path;
};

namespace Below {

// Whether a folder found where the programs make one may be used.
enum class Owner {
    Anyone, // a real folder of any owner (Data, data: installed for everyone)
    User,   // only the user's own (per-user and per-item folders the programs make)
};

// The folder a walk starts from, reached by its path with its links followed: the program
// folder, or a folder the user chose.
FolderHandle OpenRoot(const std::filesystem::path& folder);

// The existing folder `relative` below `from`. A part that is a link is followed only when the
// link is the user's own or root's (kOthersLinkError otherwise) and the folder holding it is
// the user's own or root's with no write bit for others and a group write bit only for the
// user's own private group (kSharedFolderLinkError otherwise); its target's parts under the
// same rule and at most 40 links on one step (ELOOP past them), and every folder on its
// target's way one whose entries no one else may rename: of that kind, or a sticky folder of
// the user's or root's whose entry on the way is the user's or root's, as in /tmp (else
// kSharedFolderLinkError; ".." only from a folder of that kind). With Owner::User every folder
// reached must be the user's own too. ".." in `relative` is refused (EINVAL); in a link's
// target it climbs as the kernel climbs.
FolderHandle Walk(const FolderHandle& from, const std::filesystem::path& relative, Owner owner = Owner::Anyone);

// The folder `name` in `from`: made for the user alone (0700), or, when the name is taken,
// the folder found there (through a link as Walk follows one; with Owner::User, the user's
// own). A dangling link is not made good: ENOENT.
FolderHandle MakeFolder(const FolderHandle& from, const std::filesystem::path& name, Owner owner);
// The same for every part of `relative`, each part under the same rule.
FolderHandle MakeFolders(const FolderHandle& from, const std::filesystem::path& relative, Owner owner);

// Where a path lies: the held folder that holds it and its last name. A path below the
// program folder is walked from there; any other is taken in its own folder, which the user
// chose. Empty folder (errno set) when a part of the way is refused.
struct Place {
    FolderHandle folder;
    std::filesystem::path name;
    // When the folder could not be had, what a refusal names with errno's reason: the part of
    // the way refused (a Data link of another user's is refused as Data, not as the file in
    // it; RefusedName's words for a link refused for others' writes), or the path itself when
    // its name is at fault.
    std::filesystem::path refused;
    explicit operator bool() const { return folder.IsOpen() && !name.empty(); }
    std::filesystem::path Path() const { return folder.Path() / name; }
};
Place Locate(const std::filesystem::path& path);

// Whether a store may be written in the folder: only while no one but the user or root may
// change what it holds. No one else may write it (the user's or root's, no write bit for others,
// a group write bit only for the user's own private group with no access list), and no one else
// may rename it or any folder on its way up to the root (each folder above of that kind, or
// sticky, the user's or root's, with the user's or root's entry on the way, as in /tmp): the
// very rule a link's way passes. 0 when it holds, else kSharedStoreFolderError with `atFault`
// the folder others may write or rename in (the error of looking at it, when that fails).
int StoreFolderRefusal(const FolderHandle& folder, std::filesystem::path& atFault);

// What the refusal of a walk that just failed names (asked at once, as errno is): for a link
// refused for a folder others may write (kSharedFolderLinkError), that folder with the link at
// fault in brackets, "<folder> (<link>)": the folder holding the link, or the one on its
// target's way, and the link itself, not the first of a chain; for another user's link
// (kOthersLinkError), that link, wherever it stands in a chain; else `walked`, the part of the
// way the caller names.
std::filesystem::path RefusedName(const std::filesystem::path& walked, int error);
// The same, making the missing folders on the way (owner-only, Owner::Anyone for those found).
Place LocateMaking(const std::filesystem::path& path);

// The descriptor of a regular file opened for reading, never through a link and without
// waiting on a FIFO or a device; -1 with errno (ENOENT, ELOOP, EISDIR, EINVAL for what is no
// regular file).
int OpenRegular(const FolderHandle& folder, const std::filesystem::path& name);

// Whether a file of root's may be written in place as the user's own: only one installed with
// the program for every user of the machine (the case store), which no other user can have
// put there.
enum class Installed { Refused, Taken };

// Why the file may not be written in place, or 0 when it may: only a regular file of the
// user's own (or, with Installed::Taken, of root's) with no other name is (kOthersFileError,
// kSecondNameError; EISDIR or EINVAL for what is no regular file). The one rule of every
// writer that opens a file it did not make itself, asked of the descriptor it writes through.
int InPlaceRefusal(const struct stat& st, Installed installed = Installed::Refused);

// The same for a file that is to hold only what the user alone may read (a store and its
// journals), asked of the descriptor `fd` it was found and opened by (`st` its fstat): a file of
// the user's own is taken only when no one else has any bit on it, no bit for others and group
// bits only for the user's own private group with no access list on the file (one that cannot be
// looked at counts against); else kOthersMayReadError. Root's file that Installed::Taken lets
// through (delivered with the program, which the user does not own) keeps its bits.
int PrivateInPlaceRefusal(int fd, const struct stat& st, Installed installed = Installed::Refused);

// The same file opened again for reading and writing: only the file of that identity, never
// what another user put in its place since (ESTALE then), and only while InPlaceRefusal finds
// nothing against it.
int OpenSameForUpdate(const FolderHandle& folder, const std::filesystem::path& name, const FileIdentity& identity);

// A new file of the user's alone, opened for reading and writing; EEXIST when the name is
// taken by anything, a link included.
int CreateNew(const FolderHandle& folder, const std::filesystem::path& name);

// The name emptied and made new: whatever held it goes (only the name: a link's target or a
// hard link's other names keep their bytes) and a new file of the user's alone takes it.
int CreateFresh(const FolderHandle& folder, const std::filesystem::path& name);

// Opens the file for appending (reading too), made new for the user alone when missing; only
// a file InPlaceRefusal finds nothing against.
int OpenForAppend(const FolderHandle& folder, const std::filesystem::path& name);

// The permission bits of a file written in place of `old` (what the name held; none when
// nothing): the old file's own only when InPlaceRefusal finds nothing against it, else the
// user's alone (0600). A second name may be another user's hard link to a file
// of the user's that anyone may read, there to read whatever is written under the name next.
mode_t ModeReplacing(const std::optional<struct stat>& old);
// The same, the old file's bits kept only while it is the file of `keepModeOf` (none kept
// without an identity).
mode_t ModeReplacing(const std::optional<struct stat>& old, const std::optional<FileIdentity>& keepModeOf);

// Replaces the file with the bytes in one rename. The old file's permission bits stay by
// ModeReplacing; a new file, or one in place of another user's or of a second name, is the
// user's alone. A link or folder under the name is refused (ELOOP, EISDIR), the old file
// untouched.
bool Replace(const FolderHandle& folder, const std::filesystem::path& name, std::span<const std::string_view> pieces);
bool Replace(const FolderHandle& folder, const std::filesystem::path& name, std::string_view bytes);
// The same, the old file's bits kept only when it is the file of `keepModeOf` (the file
// first read, still the user's own and its only name): anything else under the name, or
// anything at all without an identity, gives way to a new file of the user's alone. Once
// replaced, keepModeOf holds the new file, for the next replace.
bool ReplaceKeepingModeOf(const FolderHandle& folder, const std::filesystem::path& name, std::string_view bytes,
                          std::optional<FileIdentity>& keepModeOf);

// Makes a file that does not exist yet: written and synced under a temporary name, then
// moved to its name only when whole and never over anything (EEXIST).
bool Create(const FolderHandle& folder, const std::filesystem::path& name, std::span<const std::string_view> pieces);
bool Create(const FolderHandle& folder, const std::filesystem::path& name, std::string_view bytes);

// Whether a temporary's bytes reach the disk before it takes its name, and the rename after.
enum class Durable { Yes, No };
// How a temporary takes its name: over whatever file stands there, or only where nothing does
// (EEXIST).
enum class Move { Over, NeverOver };

// A file written under a temporary name beside its own and then renamed to it, so that the
// name never holds a file half written: the one way a file is written and then put in place.
// The temporary's name is one no other writer uses ("<name>.tmp", the process id, "-" and a
// counter), made new for the user alone; temporaries of that naming left by the user's killed
// processes go when the next one is made. Until it has its name it goes again on every way
// out, and only while the temporary name still holds it.
class TemporaryFile {
public:
    // An empty temporary beside `name`; not open (errno set) when none could be made.
    TemporaryFile(const FolderHandle& folder, const std::filesystem::path& name);
    ~TemporaryFile();
    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Made, and not yet finished.
    bool IsOpen() const { return m_fd >= 0; }
    // The folder it is written in, the name's own.
    const FolderHandle& Folder() const { return m_folder; }
    // The file being written, which is the file the name holds once moved.
    const std::optional<FileIdentity>& Identity() const { return m_identity; }
    // Appends the bytes.
    bool Write(std::string_view bytes);
    // Gives the file its permission bits (the umask may have taken some away) and closes it;
    // with Durable::Yes its bytes reach the disk first.
    bool Finish(mode_t mode, Durable durable);
    // Renames the finished file to its name; its folder's entry is not synced here.
    bool MoveTo(Move move);

private:
    void Discard();

    FolderHandle m_folder;
    std::string m_name;
    std::string m_temporary;
    int m_fd = -1;
    std::optional<FileIdentity> m_identity;
    bool m_moved = false;
};

// The whole step: the pieces written into a temporary beside the name, given `mode` and moved
// to the name; with Durable::Yes the bytes are synced before the rename and the rename after it.
// The file placed, or none (errno set) with no temporary left.
std::optional<FileIdentity> WriteThenMove(const FolderHandle& folder, const std::filesystem::path& name,
                                          std::span<const std::string_view> pieces, mode_t mode, Move move,
                                          Durable durable);

// Temporary files of TemporaryFile's naming whose process is gone, the user's own regular
// files only.
void RemoveStaleTemporaries(const FolderHandle& folder);

// Renames within or between held folders; never over an existing name with noReplace.
bool Rename(const FolderHandle& from, const std::filesystem::path& fromName, const FolderHandle& to,
            const std::filesystem::path& toName, bool noReplace);

// Removes the name (a link goes as a link). With an identity, only while the name still holds
// that file (ESTALE otherwise); a folder is never removed here (EISDIR).
bool Remove(const FolderHandle& folder, const std::filesystem::path& name,
            const std::optional<FileIdentity>& identity = std::nullopt);

// What the name holds, never following a link; none (errno set) when nothing.
std::optional<struct stat> StatOf(const FolderHandle& folder, const std::filesystem::path& name);

// Why the name in the folder is no program to start through it, or 0 when it is one: a regular
// file the user may run, never a link (ENOENT when nothing is there, ELOOP for a link, EISDIR
// for a folder, EACCES for anything else or a file the user may not run).
int ProgramRefusal(const FolderHandle& folder, const std::filesystem::path& name);

// Makes renames in the folder durable.
void Sync(const FolderHandle& folder);

} // namespace Below
