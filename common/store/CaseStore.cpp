/*
 * Names the case database and builds its connection string, creates its table, and maps each case
 * to a folder data/yyyy-mm-dd/ID using its start text and row ID. ReachCaseFolder is the single
 * walk behind opening and making case folders: it opens the data folder, then the day folder, then
 * the case folder, each from the handle of the one before. It records in a CaseFolder how far it
 * got and the errno that stopped it. Removal works from those held handles too: entries are
 * listed, then removed by name, and a folder goes only while its name still leads to the same held
 * folder. ECG sample files are raw little-endian 16-bit samples, with a size cap checked before
 * and during each read.
 */
#include "common/store/CaseStore.h"

#include "common/files/AtomicFile.h"
#include "common/files/MakeFolders.h"
#include "common/files/Paths.h"
#include "common/store/CppSQLite3.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

const wchar_t* const kCaseStoreFileName = L"CaseManage.mdb";

// A function-local static, made on first call and returned by reference, so start-up code can
// assign the setting once and every later connection string reads the new value.
std::wstring& GetCaseStorePassword()
{
    static std::wstring password = L"4926031";
    return password;
}

std::wstring MakeCaseStoreConnectionString(const std::wstring& folder)
{
    // The password is read on each call, so a string built after the setting changes carries the
    // new one; folder and file name are joined with no separator added between them.
    return L"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + folder + kCaseStoreFileName +
        L";Persist Security Info=False;Jet OLEDB:DataBase Password=" + GetCaseStorePassword() + L";";
}

const char* CaseManageCreateSql()
{
    // Text columns get generous sizes: the finding texts of six codes in any language fit.
    return "CREATE TABLE CaseManage ("
           "ID INTEGER PRIMARY KEY AUTOINCREMENT, "
           "CaseID TEXT(50), "
           "CaseName TEXT(255), "
           "CaseSex TEXT(10), "
           "CaseAge INTEGER, "
           "CaseType SMALLINT, "
           "CaseSmpTime TEXT(50), "
           "CaseLength TEXT(50), "
           "CaseRemark LONGTEXT, "
           "CaseHR TEXT(50), "
           "CaseMark LONGTEXT, "
           "Doctor LONGTEXT)";
}

const char* CaseManageIdIndexSql()
{
    // The IDs alone, in a few pages: the list reads every case's ID for its count and
    // order, which over the table itself means a page of the file for every case.
    return "CREATE INDEX IF NOT EXISTS CaseManageIDs ON CaseManage (ID)";
}

void CreateCaseStoreFile(const std::filesystem::path& path)
{
    CppSQLite3DB db;
    db.Open(path.string().c_str());
    // CREATE TABLE fails on an existing table, so it runs only when the table is missing; the
    // index statement carries IF NOT EXISTS, so it runs on every call and also adds the index to
    // an older file that lacks it.
    if (!db.TableExists("CaseManage")) {
        db.ExecuteUpdate(CaseManageCreateSql());
    }
    db.ExecuteUpdate(CaseManageIdIndexSql());
    // Every statement used here has already been finalized (TableExists destroys its own before
    // returning), so Close can release the connection instead of throwing.
    db.Close();
}

const wchar_t* const kCaseSampleFileName = L"ecg.dat";

namespace {

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// Reads count decimal digits starting at from; callers have already checked that each one is a
// digit. The widest use is four digits, at most 9999, so the int cannot overflow.
int Number(const std::wstring& text, size_t from, size_t count)
{
    int value = 0;
    for (size_t i = from; i < from + count; ++i) {
        value = value * 10 + (text[i] - L'0');
    }
    return value;
}

// The first ten characters as "yyyy-mm-dd" of a real day.
std::optional<std::wstring> CaseDate(const std::wstring& caseSmpTime)
{
    // Only the first ten characters must follow the pattern dddd-dd-dd; anything after them, such
    // as a time, is ignored.
    if (caseSmpTime.size() < 10) {
        return std::nullopt;
    }
    for (size_t i = 0; i < 10; ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? caseSmpTime[i] != L'-' : !IsDigit(caseSmpTime[i])) {
            return std::nullopt;
        }
    }
    const int year = Number(caseSmpTime, 0, 4);
    const int month = Number(caseSmpTime, 5, 2);
    const int day = Number(caseSmpTime, 8, 2);
    // The table allows February 29 in every year; the leap-year test below then rejects it in
    // other years.
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) {
        return std::nullopt;
    }
    // Gregorian rule: a leap year is divisible by 4 and not by 100, or divisible by 400, so a year
    // divisible by 100 but not by 400 has no February 29.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap) {
        return std::nullopt;
    }
    // The day folder's name is exactly the first ten characters as written.
    return caseSmpTime.substr(0, 10);
}

} // namespace

std::optional<std::filesystem::path> CaseFolderPath(const std::wstring& dataDir, const std::wstring& caseSmpTime,
                                                    const std::wstring& id)
{
    // Digits only, no sign, no blanks, no leading zero: the ID as the database counts it.
    if (id.empty() || id.size() > 18 || id[0] == L'0') {
        return std::nullopt;
    }
    for (const wchar_t c : id) {
        if (!IsDigit(c)) {
            return std::nullopt;
        }
    }
    const std::optional<std::wstring> date = CaseDate(caseSmpTime);
    if (!date || dataDir.empty()) {
        return std::nullopt;
    }
    // Joins the data folder, the day and the ID: a start beginning with a valid date and ID "42"
    // give a path ending in <date>/42.
    return Paths::FromWide(dataDir) / Paths::FromWide(*date) / Paths::FromWide(id);
}

std::optional<std::filesystem::path> CaseFolderPath(const std::wstring& dataDir, const std::wstring& caseSmpTime,
                                                    long long id)
{
    // Zero and negative values are rejected here. std::to_wstring of a positive value has no sign
    // and no leading zero, so it passes the text checks whenever it has at most 18 digits.
    if (id <= 0) {
        return std::nullopt;
    }
    return CaseFolderPath(dataDir, caseSmpTime, std::to_wstring(id));
}

FolderHandle OpenDataFolder(const std::wstring& dataDir)
{
    std::filesystem::path path = Paths::Resolve(dataDir).lexically_normal();
    // A text ending in a separator normalizes to a path whose last name is empty, so the parent is
    // taken to name the data folder itself.
    if (path.filename().empty()) {
        path = path.parent_path(); // the empty name after the trailing separator
    }
    // Locate reaches the folder that holds the last name; that name is then walked with any owner
    // accepted, since the data folder may belong to another user.
    const Below::Place place = Below::Locate(path);
    return place ? Below::Walk(place.folder, place.name, Below::Owner::Anyone) : FolderHandle();
}

std::filesystem::path CaseAsideName(const std::filesystem::path& id)
{
    // ID "42" gives "42.deleting"; the suffix is appended to the native string, so no separator
    // comes between.
    return id.native() + ".deleting";
}

namespace {

// The way to the case folder stopped at `where`, for the reason errno gives.
CaseFolder Stopped(CaseFolder found, const std::filesystem::path& where)
{
    // errno is read first, while it still holds the failing step's error; the stopped name is
    // derived from that value.
    found.error = errno;
    found.stopped = Below::RefusedName(where, found.error);
    return found;
}

// The path is built first. An invalid start or ID gives EINVAL with an empty path, which is what
// Unnamed tests. Otherwise the walk goes through data, day and case folder in that order, and a
// failing step records the path of its own level in stopped, so a caller can tell which level
// refused.
CaseFolder ReachCaseFolder(const std::wstring& dataDir, const std::wstring& caseSmpTime, const std::wstring& id,
                           bool make)
{
    CaseFolder found;
    const std::optional<std::filesystem::path> path = CaseFolderPath(dataDir, caseSmpTime, id);
    if (!path) {
        found.error = EINVAL;
        return found;
    }
    found.path = *path;
    found.name = path->filename();
    found.dayName = path->parent_path().filename();
    const auto reach = [make](const FolderHandle& from, const std::filesystem::path& name) {
        // make decides between creating each missing level and only walking to an existing one;
        // both accept only folders of the user's own.
        return make ? Below::MakeFolder(from, name, Below::Owner::User) : Below::Walk(from, name, Below::Owner::User);
    };
    if (make) {
        // The data folder itself is any folder (all users' in a shared installation), real or
        // reached through a link of the user's own.
        std::error_code ignored;
        // Errors are ignored here because OpenDataFolder, called right after, reports any data
        // folder that could not be made or reached.
        MakeFolders(path->parent_path().parent_path(), ignored);
    }
    found.data = OpenDataFolder(dataDir);
    if (!found.data) {
        // Taking parent_path twice strips the ID and the day, naming the data folder as the place
        // the walk stopped.
        return Stopped(std::move(found), path->parent_path().parent_path());
    }
    found.day = reach(found.data, found.dayName);
    if (!found.day) {
        return Stopped(std::move(found), path->parent_path());
    }
    found.folder = reach(found.day, found.name);
    if (!found.folder) {
        return Stopped(std::move(found), *path);
    }
    return found;
}

bool IsEmptyFolder(const FolderHandle& folder)
{
    // A fresh descriptor is opened on "." because fdopendir takes over the descriptor it is given
    // and closedir closes it; the held folder's own descriptor must stay open.
    const int listFd = ::openat(folder.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0) {
            ::close(listFd);
        }
        // A folder that cannot be listed counts as not empty, and errno from openat or fdopendir
        // is left in place.
        return false;
    }
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view entryName = entry->d_name;
        if (entryName != "." && entryName != "..") {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    if (!empty) {
        // Callers report errno, so they get the same reason rmdir would give for a folder with
        // entries.
        errno = ENOTEMPTY;
    }
    return empty;
}

// Removes the empty folder `name` of `parent` while the name still holds the folder `held`;
// false, errno set (ESTALE for anything else in its place), when it stays. Where the user's
// own link led to the folder, the link goes once the folder is empty; the emptied folder it
// led to stays where it is.
bool RemoveEmptyFolder(const FolderHandle& parent, const std::filesystem::path& name, const FolderHandle& held)
{
    // The held folder's device and inode are what the name must still lead to. When they cannot be
    // read, st stays empty and the removal is refused below as ESTALE.
    const std::optional<FileIdentity> identity = IdentityOf(held.Fd());
    const std::optional<struct stat> st = identity ? Below::StatOf(parent, name) : std::nullopt;
    // A link of the user's own that leads to the held folder is unlinked only when that folder is
    // empty; the folder itself stays where it is.
    if (st && S_ISLNK(st->st_mode) && IdentityOf(Below::Walk(parent, name, Below::Owner::User).Fd()) == identity) {
        return IsEmptyFolder(held) && ::unlinkat(parent.Fd(), name.c_str(), 0) == 0;
    }
    // Anything else under the name, or nothing at all, is checked by device and inode, so a folder
    // or file that took the name after it was held is left alone.
    if (!st || FileIdentity{st->st_dev, st->st_ino} != *identity) {
        errno = ESTALE;
        return false;
    }
    // AT_REMOVEDIR removes only an empty directory and fails with ENOTEMPTY otherwise, so entries
    // added after the contents went keep the folder.
    return ::unlinkat(parent.Fd(), name.c_str(), AT_REMOVEDIR) == 0;
}

} // namespace

CaseFolder OpenCaseFolder(const std::wstring& dataDir, const std::wstring& caseSmpTime, const std::wstring& id)
{
    CaseFolder found = ReachCaseFolder(dataDir, caseSmpTime, id, false);
    // The restore is tried only when the day folder was reached and the case folder is simply
    // missing; a refusal or an opened folder is returned as it is.
    if (found.folder || !found.day || found.error != ENOENT) {
        return found;
    }
    // Only a folder of the user's own comes back, and never over anything that took the name.
    const std::filesystem::path aside = CaseAsideName(found.name);
    // The aside name is looked up and renamed back within the same held day folder, so the move
    // never leaves that folder.
    if (!Below::Walk(found.day, aside, Below::Owner::User) ||
        !Below::Rename(found.day, aside, found.day, found.name, true)) {
        // Either failure returns the first result; errno is set back to ENOENT because Walk or
        // Rename may have changed it.
        errno = ENOENT;
        return found;
    }
    // The walk is redone from the start, so the returned handles are for the folder now under the
    // case's name.
    return ReachCaseFolder(dataDir, caseSmpTime, id, false);
}

CaseFolder MakeCaseFolder(const std::wstring& dataDir, const std::wstring& caseSmpTime, long long id)
{
    // Checked before to_wstring, so a non-positive ID gives EINVAL with no path, just as an
    // invalid text ID does.
    if (id <= 0) {
        CaseFolder none;
        none.error = EINVAL;
        return none;
    }
    return ReachCaseFolder(dataDir, caseSmpTime, std::to_wstring(id), true);
}

DayFolder FindDayFolder(const std::wstring& dataDir, const std::wstring& caseSmpTime)
{
    DayFolder found;
    // Uses the same date check and the same path as CaseFolderPath without the ID, so this is the
    // folder that case folders with this start lie in.
    const std::optional<std::wstring> date = CaseDate(caseSmpTime);
    if (!date || dataDir.empty()) {
        found.error = EINVAL;
        return found;
    }
    found.path = Paths::FromWide(dataDir) / Paths::FromWide(*date);
    found.data = OpenDataFolder(dataDir);
    if (!found.data) {
        found.error = errno;
        // The data folder is named as the stop point, as in ReachCaseFolder.
        found.stopped = Below::RefusedName(found.path.parent_path(), found.error);
        return found;
    }
    // The day folder is walked, never made, and only a folder of the user's own is taken; a
    // missing day leaves ENOENT, which Refused does not count.
    found.day = Below::Walk(found.data, found.path.filename(), Below::Owner::User);
    if (!found.day) {
        found.error = errno;
        found.stopped = Below::RefusedName(found.path, found.error);
    }
    return found;
}

bool RemoveFolderContents(const FolderHandle& folder, std::vector<LeftBehind>& left)
{
    // Only entries added by this call decide the result, so a caller may pass a list that already
    // holds earlier failures.
    const size_t before = left.size();
    const int listFd = folder ? ::openat(folder.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        // An empty handle has no descriptor to list, so it is reported as EBADF under its path.
        const int error = folder ? errno : EBADF;
        if (listFd >= 0) {
            ::close(listFd);
        }
        left.push_back({folder.Path(), error});
        return false;
    }
    // All names are collected before any is removed, because removing entries while reading the
    // same directory stream can make readdir skip or repeat some.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        const std::optional<struct stat> st = Below::StatOf(folder, name);
        if (!st) {
            // ENOENT means the entry went in the meantime, which is what removal wanted, so
            // nothing is recorded.
            if (errno != ENOENT) {
                left.push_back({folder.Path() / name, errno});
            }
            continue;
        }
        if (!S_ISDIR(st->st_mode)) {
            // A link goes as a name: what it leads to stays.
            if (::unlinkat(folder.Fd(), name.c_str(), 0) != 0 && errno != ENOENT) {
                left.push_back({folder.Path() / name, errno});
            }
            continue;
        }
        // A read-only folder of the user's own is the user's to open up and empty.
        if (st->st_uid == ::geteuid() && (st->st_mode & S_IRWXU) != S_IRWXU) {
            ::fchmodat(folder.Fd(), name.c_str(), (st->st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
        }
        // Walk accepts only the user's own folders, so another user's folder is recorded here and
        // left with everything it holds.
        const FolderHandle sub = Below::Walk(folder, name, Below::Owner::User);
        if (!sub) {
            left.push_back({folder.Path() / name, errno});
            continue;
        }
        // The recursion adds whatever stays to left, and the size comparison at the end counts
        // those entries too.
        RemoveFolder(folder, name, sub, left);
    }
    return left.size() == before;
}

bool RemoveFolder(const FolderHandle& parent, const std::filesystem::path& name, const FolderHandle& held,
                  std::vector<LeftBehind>& left)
{
    // A folder that still holds entries keeps them, so its own removal is not tried.
    if (!RemoveFolderContents(held, left)) {
        return false; // what stayed keeps its folder
    }
    if (!RemoveEmptyFolder(parent, name, held)) {
        // errno from RemoveEmptyFolder goes with the folder: ESTALE when something else took the
        // name, ENOTEMPTY when entries appeared.
        left.push_back({held.Path(), errno});
        return false;
    }
    return true;
}

// The result is dropped: a day that still holds cases fails with ENOTEMPTY and stays, and a day
// whose name now leads elsewhere stays as well.
void RemoveDayFolderIfEmpty(const CaseFolder& found)
{
    // Only an empty folder goes; one with anything in it stays as it is.
    RemoveEmptyFolder(found.data, found.dayName, found.day);
}

std::string EncodeEcgSamples(const std::vector<int16_t>& samples)
{
    std::string bytes;
    bytes.reserve(samples.size() * 2);
    // Each sample becomes two bytes, low byte first: -2 is 0xFFFE and is written as 0xFE, 0xFF.
    for (const int16_t sample : samples) {
        const auto value = static_cast<uint16_t>(sample);
        bytes.push_back(static_cast<char>(value & 0xFF));
        bytes.push_back(static_cast<char>(value >> 8));
    }
    return bytes;
}

std::vector<int16_t> DecodeEcgSamples(std::string_view bytes)
{
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto low = static_cast<uint8_t>(bytes[2 * i]);
        const auto high = static_cast<uint8_t>(bytes[2 * i + 1]);
        // The two bytes are joined as unsigned before the cast back: 0xFE | 0xFF << 8 = 0xFFFE,
        // which reads as -2. Five bytes give two samples.
        samples[i] = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
    }
    return samples;
}

std::optional<std::vector<int16_t>> ReadEcgSamples(const HeldFile& file, EcgReadStatus* status)
{
    // Missing is the default, so every path that does not set TooLong reports Missing, including a
    // failed ReadAt.
    EcgReadStatus result = EcgReadStatus::Missing;
    std::optional<std::vector<int16_t>> samples;
    struct stat st {};
    // The status stays Missing when the file is not open, cannot be stat'ed, or is not a regular
    // file, such as a folder or a device under the name.
    if (file.IsOpen() && ::fstat(file.Fd(), &st) == 0 && S_ISREG(st.st_mode)) {
        // The fstat size rejects an oversized file without reading it; the cap is 2 * 16383 + 1 =
        // 32767 bytes, and up to 32768 are then read.
        if (static_cast<std::uintmax_t>(st.st_size) > kMaxEcgSampleBytes) {
            result = EcgReadStatus::TooLong;
        } else if (const std::optional<std::string> bytes = file.ReadAt(0, kMaxEcgSampleBytes + 1)) {
            // One byte more than a file may hold tells a file that grew past it meanwhile.
            if (bytes->size() > kMaxEcgSampleBytes) {
                result = EcgReadStatus::TooLong;
            } else {
                result = EcgReadStatus::Read;
                samples = DecodeEcgSamples(*bytes);
            }
        }
    }
    if (status) {
        *status = result;
    }
    return samples;
}

std::optional<std::vector<int16_t>> ReadEcgSamples(const FolderHandle& folder, const std::filesystem::path& name,
                                                   EcgReadStatus* status)
{
    // The file is opened by name within the held folder, not through a full path.
    return ReadEcgSamples(HeldFile(Below::OpenRegular(folder, name)), status);
}

std::optional<std::vector<int16_t>> ReadEcgSamples(const std::filesystem::path& file, EcgReadStatus* status)
{
    return ReadEcgSamples(HeldFile::OpenRegular(file), status);
}

bool WriteEcgSamples(const FolderHandle& folder, const std::filesystem::path& name, const std::vector<int16_t>& samples)
{
    // Below::Replace writes within the held folder, while the path overload below uses
    // AtomicFile::Replace on the full path; both write the same encoding that ReadEcgSamples
    // decodes.
    return Below::Replace(folder, name, EncodeEcgSamples(samples));
}

bool WriteEcgSamples(const std::filesystem::path& file, const std::vector<int16_t>& samples)
{
    return AtomicFile::Replace(file, EncodeEcgSamples(samples));
}
