/*
 * Opens a path only when it is a regular file, reads it whole under a byte limit, and stamps files
 * so a reader can tell when to read again. OpenRegularFile either goes through Below, where links
 * are refused, or opens without blocking and checks the type with fstat. ReadWholeInto takes that
 * descriptor, turns errno into a Missing or Refused result with a reason, sizes the buffer from
 * fstat and keeps reading past that size, so growth is still held to the limit. ReadWholeKept
 * empties the buffer on failure while keeping errno. The three ReadWholeFile overloads differ only
 * in where the bytes end up.
 */
#include "common/files/WholeFile.h"

#include "common/files/FolderHandle.h"
#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "common/text/CodePage.h"
#include "platform/Descriptor.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

WholeFile Refused(std::wstring reason)
{
    WholeFile result;
    result.status = WholeFile::Status::Refused;
    result.reason = std::move(reason);
    return result;
}

long long Nanoseconds(const timespec& time)
{
    // A timespec becomes one count of nanoseconds: 2 s and 5 ns give 2000000005.
    return static_cast<long long>(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

} // namespace

std::string ReadAllFrom(int fd)
{
    std::string bytes;
    char buffer[65536];
    for (off_t at = 0;;) {
        // pread at an explicit offset leaves the descriptor's own offset untouched. Any return of
        // zero or less ends the loop with the bytes gathered so far.
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n <= 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<size_t>(n));
        at += n;
    }
}

std::optional<FileStamp> StampOf(const std::filesystem::path& path)
{
    struct stat st {};
    // stat follows links, so the stamp is that of the file a link finally names.
    if (::stat(Paths::Reached(path).c_str(), &st) != 0) {
        return std::nullopt;
    }
    return FileStamp{st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
}

bool IsSettled(const FileStamp& stamp)
{
    // The file system's own clock, not the programs' settable one.
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    constexpr long long kTwoSecondsNs = 2000000000LL;
    // A file changed 1.5 s ago gives 1500000000, which is not above the limit, so it is not
    // settled; one changed 3 s ago is.
    return Nanoseconds(now) - stamp.changedNs > kTwoSecondsNs;
}

int OpenRegularFile(const std::filesystem::path& path, Links links)
{
    if (links == Links::Refused) {
        const Below::Place place = Below::Locate(path);
        // Where links are refused the open goes through Below; a path it cannot locate gives -1.
        return place ? Below::OpenRegular(place.folder, place.name) : -1;
    }
    // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer.
    const int fd = ::open(Paths::Reached(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        // A FIFO, device or socket gets EINVAL, so callers can tell it apart from a folder.
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    }
    if (error != 0) {
        ::close(fd);
        // close may overwrite errno, so the saved error is put back for the caller.
        errno = error;
        return -1;
    }
    return fd;
}

namespace {

// The file's bytes into buffer; the result's own bytes stay empty.
template <typename Buffer>
WholeFile ReadWholeInto(const std::filesystem::path& path, Buffer& buffer, std::uintmax_t maxBytes, Links links)
{
    const Descriptor file(OpenRegularFile(path, links));
    if (file.Get() < 0) {
        // errno is taken at once, before anything else can change it.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            WholeFile missing;
            missing.reason = L"no such file";
            return missing;
        }
        if (error == EISDIR) {
            return Refused(L"it is a folder, not a file");
        }
        if (error == EINVAL) {
            return Refused(L"it is not a regular file");
        }
        return Refused(SystemErrorText(error));
    }
    struct stat st {};
    if (::fstat(file.Get(), &st) != 0) {
        return Refused(SystemErrorText(errno));
    }
    const auto tooLarge = [maxBytes] { return Refused(L"it is larger than " + std::to_wstring(maxBytes) + L" bytes"); };
    // The size is checked before any allocation, so an oversized file never claims memory.
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        return tooLarge();
    }

    WholeFile result;
    result.status = WholeFile::Status::Read;
    result.identity = FileIdentity{st.st_dev, st.st_ino};
    buffer.clear();
    // The buffer is sized to what fstat reported. If the file shrinks, read returns 0 early and
    // the resize after the loop trims the unused tail.
    buffer.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    // The size it had, then whatever it grew by since, only up to the limit.
    char more[512];
    for (;;) {
        const bool intoResult = done < buffer.size();
        // Once the buffer is full, reads go into the 512-byte scratch and are appended after a
        // limit check. For example, with maxBytes 100, stat size 90 and 20 bytes added after
        // fstat, 110 exceeds 100 and the read is refused.
        char* const into = intoResult ? buffer.data() + done : more;
        const size_t room = intoResult ? buffer.size() - done : sizeof more;
        const ssize_t n = ::read(file.Get(), into, room);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return Refused(SystemErrorText(errno));
        }
        if (n == 0) {
            break;
        }
        if (!intoResult) {
            if (done + static_cast<size_t>(n) > maxBytes) {
                return tooLarge();
            }
            buffer.append(more, static_cast<size_t>(n));
        }
        done += static_cast<size_t>(n);
    }
    // Trims the buffer to the bytes actually read, for a file that got shorter after fstat.
    buffer.resize(done);
    return result;
}

// Read into the caller's buffer, which comes back empty when the file was not read.
template <typename Buffer>
WholeFile ReadWholeKept(const std::filesystem::path& path, Buffer& buffer, std::uintmax_t maxBytes, Links links)
{
    WholeFile result = ReadWholeInto(path, buffer, maxBytes, links);
    if (result.status != WholeFile::Status::Read) {
        // Clearing the buffer must not disturb the errno that callers read for the failure.
        const int error = errno; // what the caller reads of the failure
        buffer.clear();
        errno = error;
    }
    return result;
}

} // namespace

WholeFile ReadWholeFile(const std::filesystem::path& path, std::uintmax_t maxBytes, Links links)
{
    // Starts from an empty string, so no earlier memory is reused.
    return ReadWholeFile(path, std::string(), maxBytes, links);
}

WholeFile ReadWholeFile(const std::filesystem::path& path, std::string buffer, std::uintmax_t maxBytes, Links links)
{
    WholeFile result = ReadWholeKept(path, buffer, maxBytes, links);
    const int error = errno;
    // The buffer was cleared on failure, so bytes holds the contents only when the status is Read;
    // errno is kept across the move.
    result.bytes = std::move(buffer);
    errno = error;
    return result;
}

WholeFile ReadWholeFile(const std::filesystem::path& path, LargeBytes& buffer, std::uintmax_t maxBytes, Links links)
{
    // The bytes stay in the caller's LargeBytes, and result.bytes stays empty.
    return ReadWholeKept(path, buffer, maxBytes, links);
}
