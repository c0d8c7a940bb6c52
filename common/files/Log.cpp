#include "common/files/Log.h"

#include "common/files/AtomicFile.h"
#include "common/files/FolderHandle.h"
#include "common/base/Clock.h"
#include "common/text/CodePage.h"
#include "common/files/Paths.h"
#include "common/files/WholeFile.h"
#include "platform/Descriptor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <unistd.h>

namespace {

// Never destroyed: the settings stores may log while the process exits.
std::mutex& LogMutex()
{
    static auto* const m = new std::mutex;
    return *m;
}

// Set once by the program; read by whichever thread words a failure.
std::mutex& OwnWordsMutex()
{
    static auto* const m = new std::mutex;
    return *m;
}

std::function<std::wstring(int)>& OwnWords()
{
    static auto* const words = new std::function<std::wstring(int)>;
    return *words;
}

std::wstring OwnErrorWords(int error)
{
    std::function<std::wstring(int)> words;
    {
        std::lock_guard lock(OwnWordsMutex());
        words = OwnWords();
    }
    return words ? words(error) : std::wstring();
}

// The day's log opened for appending, only a file of the user's alone: the log names files
// and carries what the programs were told, patients' names among it. A file found under its
// name that anyone else may open (another user could have opened it while they could, and
// reads it through that however its bits change), a link, a second name or another user's file
// gives way to a new file of the user's alone; it keeps the entries of the user's own file it
// replaces. -1 when no such file could be had: the entry is dropped.
int OpenLogForAppend(const FolderHandle& folder, const std::filesystem::path& name)
{
    std::string kept;
    {
        Descriptor found(Below::OpenForAppend(folder, name));
        if (found.Get() >= 0) {
            struct stat st {};
            if (::fstat(found.Get(), &st) != 0) {
                return -1;
            }
            const int refusal = Below::PrivateInPlaceRefusal(found.Get(), st);
            if (refusal == 0) {
                return found.Release();
            }
            if (refusal != kOthersMayReadError) {
                return -1;
            }
            kept = ReadAllFrom(found.Get());
        } else if (errno != ELOOP && errno != kOthersFileError && errno != kSecondNameError && errno != EINVAL) {
            return -1;
        }
    }
    Below::TemporaryFile fresh(folder, name);
    if (!fresh.IsOpen() || !fresh.Write(kept) || !fresh.Finish(AtomicFile::kNewFileMode, Below::Durable::No) ||
        !fresh.MoveTo(Below::Move::Over)) {
        return -1;
    }
    // Opened again by its name, and taken only as the user's alone: in a folder others may
    // write, something else may stand there by now.
    Descriptor placed(Below::OpenForAppend(folder, name));
    struct stat st {};
    if (placed.Get() < 0 || ::fstat(placed.Get(), &st) != 0 || Below::PrivateInPlaceRefusal(placed.Get(), st) != 0) {
        return -1;
    }
    return placed.Release();
}

} // namespace

void SetOwnErrorWords(std::function<std::wstring(int error)> words)
{
    std::lock_guard lock(OwnWordsMutex());
    OwnWords() = std::move(words);
}

std::span<const WordedError> WordedErrors()
{
    static constexpr WordedError kErrors[] = {
        {ENOENT, L"NoSuchFile"}, {ENOTDIR, L"NotAFolder"},   {EISDIR, L"IsAFolder"},
        {EACCES, L"NoPermission"}, {EPERM, L"NotPermitted"}, {ENOSPC, L"DiskFull"},
        {EROFS, L"ReadOnlyDisk"}, {EEXIST, L"FileExists"},   {EIO, L"InputOutput"},
        {kOthersFileError, L"OthersFile"}, {kSecondNameError, L"SecondName"},
    };
    return kErrors;
}

const wchar_t* WordedErrorName(int error)
{
    for (const WordedError& worded : WordedErrors()) {
        if (worded.error == error) {
            return worded.name;
        }
    }
    return nullptr;
}

std::wstring SystemErrorText(int error)
{
    // The seam's refusals (no link is followed where a file should be below a shared folder,
    // so ELOOP is one there) and the common system errors, in the program's language where it words them.
    if (error == ELOOP || error == kOthersFolderError || error == kOthersLinkError || error == kSharedFolderLinkError ||
        error == kSharedStoreFolderError || error == kOthersMayReadError || error == ESTALE || WordedErrorName(error)) {
        if (std::wstring own = OwnErrorWords(error); !own.empty()) {
            return own;
        }
    }
    if (error == ELOOP) {
        return L"a symbolic link is in its place";
    }
    if (error == kOthersFolderError) {
        return L"a folder of another user's is in its place";
    }
    if (error == kOthersLinkError) {
        return L"a link of another user's is in its place";
    }
    if (error == kSharedFolderLinkError) {
        return L"other users may write this folder, which holds the link in brackets or lies on its way, so the link is not followed; make the folder writable by you alone, or put a real folder in the link's place";
    }
    if (error == kSharedStoreFolderError) {
        return L"other users may write this folder, which holds the database or lies on its way, so the database is not written; make the folder writable by you alone";
    }
    // Changing the bits is not enough: a descriptor opened before stays open.
    if (error == kOthersMayReadError) {
        return L"other users may open this file, so nothing is written into it; changing its permissions does not close it for anyone who has it open: copy it into a new file only you may read and put that in its place, or remove it if it is empty";
    }
    // A file opened again only as the file first read (Below::OpenSameForUpdate).
    if (error == ESTALE) {
        return L"another file is in its place";
    }
    // A file written in place only when it is the user's own of one name (Below::InPlaceRefusal).
    if (error == kOthersFileError) {
        return L"the file is another user's";
    }
    if (error == kSecondNameError) {
        return L"the file has a second name (a hard link)";
    }
    return CodePage::Utf8ToWide(std::strerror(error));
}

void WriteLog(std::wstring text)
{
    // One clock reading gives both the file's date and the stamp.
    const std::tm t = Clock::LocalTime(Clock::Now());
    char fileName[32];
    std::strftime(fileName, sizeof fileName, "%Y-%m-%d.txt", &t);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &t);

    std::wstring entry = CodePage::Utf8ToWide(stamp);
    entry += L"\r\n";
    entry += text;
    entry += L"\r\n";
    const std::string bytes = CodePage::WideToUtf16Le(entry);

    const std::filesystem::path path = Paths::ProgramFolder() / "log" / fileName;

    // Several threads log; one entry at a time keeps entries whole.
    std::lock_guard lock(LogMutex());
    // Never into a file another user put under the day's name, nor through a link, nor into
    // one anyone else may read.
    const Below::Place place = Below::Locate(path);
    const Descriptor fd(place ? OpenLogForAppend(place.folder, place.name) : -1);
    if (fd.Get() < 0) {
        return;
    }
    if (::lseek(fd.Get(), 0, SEEK_END) == 0) {
        AtomicFile::WriteAll(fd.Get(), std::string_view("\xFF\xFE", 2));
    }
    AtomicFile::WriteAll(fd.Get(), bytes);
}
