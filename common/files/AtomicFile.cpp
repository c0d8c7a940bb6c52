/*
 * Writes bytes to descriptors in full, and hands whole-file replacement, creation and no-replace
 * renames on to Below once Below::Locate has resolved each path to a folder and a name. Each
 * public function returns only success or failure; on failure errno keeps the cause, and the
 * Replace that takes `refused` also names the path it stopped at.
 */
#include "common/files/AtomicFile.h"

#include "common/files/FolderHandle.h"

#include <cerrno>
#include <csignal>
#include <optional>
#include <unistd.h>

namespace AtomicFile {

namespace {

// Every byte from the descriptor's position, or from `at` when given (its position then stays).
bool WriteFrom(int fd, std::optional<off_t> at, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const char* const from = bytes.data() + done;
        const size_t count = bytes.size() - done;
        // With an offset, each pwrite lands at the offset plus the bytes already done: 10 of 30
        // bytes written at 100 puts the rest at 110. Without one, write moves the descriptor on by
        // itself.
        const ssize_t n = at ? ::pwrite(fd, from, count, *at + static_cast<off_t>(done)) : ::write(fd, from, count);
        // An interrupted call is retried with the same remaining count.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0) {
            errno = ENOSPC; // nothing written and no error given: no room
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool WriteAll(int fd, std::string_view bytes)
{
    return WriteFrom(fd, std::nullopt, bytes);
}

bool WriteAllAt(int fd, off_t offset, std::string_view bytes)
{
    return WriteFrom(fd, offset, bytes);
}

void FailWritesPastSizeLimit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    const Below::Place source = Below::Locate(from);
    const Below::Place target = Below::Locate(to);
    return source && target && Below::Rename(source.folder, source.name, target.folder, target.name, true);
}

bool Replace(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::path refused;
    return Replace(path, bytes, refused);
}

bool Replace(const std::filesystem::path& path, std::string_view bytes, std::filesystem::path& refused)
{
    const Below::Place place = Below::Locate(path);
    if (!place) {
        // errno is saved before refused is assigned and restored after, so the copy cannot change
        // what the caller reads.
        const int error = errno;
        refused = place.refused;
        errno = error;
        return false;
    }
    if (Below::Replace(place.folder, place.name, bytes)) {
        return true;
    }
    const int error = errno;
    refused = path;
    errno = error;
    return false;
}

bool Create(const std::filesystem::path& path, std::string_view bytes)
{
    return Create(path, std::span<const std::string_view>(&bytes, 1));
}

bool Create(const std::filesystem::path& path, std::span<const std::string_view> pieces)
{
    const Below::Place place = Below::Locate(path);
    return place && Below::Create(place.folder, place.name, pieces);
}

} // namespace AtomicFile
