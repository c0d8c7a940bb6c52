// SQLite's files lie in folders other users may write: the database, and beside it what SQLite
// makes and opens again by name (the rollback journal, the write-ahead log and its index,
// super-journals), writing in place whatever file stands under the name, or rolling a
// database back from it. A store is opened through its held folder (HeldStoreFolder): SQLite
// is given the path of that very folder's descriptor, "/proc/self/fd/<n>/<name>", which
// leads to the folder held whatever is renamed or linked on the way to it since, and keeps
// that path as it is, so that the journals it names after the database lie in the same
// folder. Every file SQLite opens there is checked on the descriptor SQLite is handed: no link
// is followed in its place, and a file the open did not make itself is taken only when
// Below::PrivateInPlaceRefusal finds nothing against it (another user's would read what the
// user's transactions write, or write the user's database through a rollback; one of the user's
// that others may open would be read through a descriptor they hold, whatever its bits become).
// Anything else fails SQLite's open, and the thread keeps what was refused.
#pragma once

#include "common/files/FolderHandle.h"

#include <filesystem>
#include <optional>
#include <string>

// Puts the checks in front of SQLite's own file handling, for every connection of the process
// from then on; once is enough, and more calls do nothing.
void CheckJournalFiles();

// A folder a store lies in, held for SQLite: from construction to destruction the files SQLite
// opens in it through PathOf are checked, the database's own rule (`installed`) applied to each.
class HeldStoreFolder {
public:
    HeldStoreFolder(FolderHandle folder, Below::Installed installed);
    ~HeldStoreFolder();
    HeldStoreFolder(const HeldStoreFolder&) = delete;
    HeldStoreFolder& operator=(const HeldStoreFolder&) = delete;

    // The path SQLite opens the name in the held folder by.
    std::string PathOf(const std::filesystem::path& name) const;
    // SQLite opened the database in it for reading only, its open for writing refused for
    // `error`: every write the connection is refused is told with that reason (ReadOnlyDatabase).
    void KeepReadOnlyReason(int error);
    // The folder's path as it was reached, for messages.
    const std::filesystem::path& Shown() const { return m_folder.Path(); }

private:
    FolderHandle m_folder;
};

// A file SQLite was not let open (or could not open: not there, not a file), by the path the
// user knows, and why (errno, worded by SystemErrorText).
struct RefusedFile {
    // What was refused: the file's open (nothing of it used), only writing it (a database SQLite
    // could open for reading only), or making it (a journal its folder would not take).
    enum class Step { Open, Write, Make };

    std::filesystem::path path;
    int error = 0;
    Step step = Step::Open;
};

// The file the calling thread's last SQLite step was refused, taken once; none when nothing was
// refused since.
std::optional<RefusedFile> TakeRefusedFile();

// A database SQLite holds open whose name no longer leads to it (renamed away, and perhaps
// another file put under the name): SQLite writes it no more, since a journal made by the name
// would roll back the wrong file. The name, by the path the user knows, and what stands there
// (ENOENT: nothing; ELOOP: a link; ESTALE: another file); none for a database not opened
// through a held folder. `opened` is the path SQLite opened it by.
std::optional<RefusedFile> MovedDatabase(const char* opened);

// A database SQLite opened for reading only, its open for writing refused (EACCES: not the
// user's to write; EROFS: a read-only file system): SQLite refuses every write with a read-only
// database's words. The database, by the path the user knows, and why, as a refused write; none
// for one opened for writing or not through a held folder. `opened` is the path SQLite opened it
// by.
std::optional<RefusedFile> ReadOnlyDatabase(const char* opened);
