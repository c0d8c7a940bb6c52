#include "spo2/recording/SaveFileSet.h"

#include "common/files/AtomicFile.h"
#include "common/files/Paths.h"
#include "spo2/recording/ReadFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Renames without ever replacing an existing file.
bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the flag: a hard link fails as well when the name is taken.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

void SyncFolder(const std::filesystem::path& file)
{
    const std::filesystem::path folder = file.parent_path();
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace

void SaveFileSet::Add(std::filesystem::path path, std::vector<std::string_view> pieces)
{
    m_paths.push_back(std::move(path));
    m_pieces.push_back(std::move(pieces));
}

void SaveFileSet::Add(std::filesystem::path path, std::string bytes)
{
    m_owned.push_back(std::move(bytes));
    Add(std::move(path), std::vector<std::string_view>{m_owned.back()});
}

bool SaveFileSet::AnyExists() const
{
    for (const std::filesystem::path& path : m_paths) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) {
            return true;
        }
    }
    return false;
}

bool SaveFileSet::Commit(Existing existing)
{
    m_placed.clear();
    m_failedFile.clear();
    std::vector<std::filesystem::path> temps;
    const auto fail = [&](size_t index) {
        for (const std::filesystem::path& temp : temps) {
            ::unlink(temp.c_str());
        }
        RemovePlaced();
        m_failedFile = Paths::ToWide(m_paths[index]);
        return false;
    };

    for (size_t i = 0; i < m_paths.size(); ++i) {
        std::filesystem::path temp;
        const int fd = AtomicFile::CreateTemporaryBeside(m_paths[i], temp);
        if (fd < 0) {
            return fail(i);
        }
        temps.push_back(temp);
        bool ok = true;
        for (const std::string_view piece : m_pieces[i]) {
            ok = ok && AtomicFile::WriteAll(fd, piece);
        }
        ok = ok && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        if (!ok) {
            return fail(i);
        }
    }

    for (size_t i = 0; i < m_paths.size(); ++i) {
        const bool moved = existing == Existing::Refuse ? RenameNoReplace(temps[i], m_paths[i])
                                                        : ::rename(temps[i].c_str(), m_paths[i].c_str()) == 0;
        if (!moved) {
            temps.erase(temps.begin(), temps.begin() + static_cast<std::ptrdiff_t>(i));
            return fail(i);
        }
        m_placed.push_back(m_paths[i]);
    }
    std::set<std::filesystem::path> folders;
    for (const std::filesystem::path& path : m_paths) {
        if (folders.insert(path.parent_path()).second) {
            SyncFolder(path);
        }
    }
    return true;
}

void SaveFileSet::RemovePlaced()
{
    for (const std::filesystem::path& path : m_placed) {
        ::unlink(path.c_str());
    }
    m_placed.clear();
}

std::string RecordingHeader(const SpO2UserInfo& user, const SpO2DeviceInfo& device, const SpO2DateTime& start, int32_t count)
{
    std::string header(SamplesOffset, '\0');
    std::memcpy(header.data() + UserInfoOffset, &user, sizeof user);
    std::memcpy(header.data() + DeviceInfoOffset, &device, sizeof device);
    std::memcpy(header.data() + StartTimeOffset, &start, sizeof start);
    std::memcpy(header.data() + SampleCountOffset, &count, sizeof count);
    return header;
}

bool RecordingReadsBack(const std::filesystem::path& path, const SpO2UserInfo& user, const SpO2DeviceInfo& device,
                        const SpO2DateTime& start, int32_t count, std::string_view sampleBytes)
{
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        return false;
    }
    CReadFile reader;
    if (!ReadRecording(reader, file.get()) || reader.GetSampleCount() != count) {
        return false;
    }
    if (std::memcmp(&reader.GetUserInfo(), &user, sizeof user) != 0 ||
        std::memcmp(&reader.GetDeviceInfo(), &device, sizeof device) != 0 || !(reader.GetStartTime() == start)) {
        return false;
    }
    // The reader judges the values too; the bytes themselves must be the ones received.
    if (std::fseek(file.get(), SamplesOffset, SEEK_SET) != 0) {
        return false;
    }
    std::string buffer(64 * 1024, '\0');
    size_t done = 0;
    while (done < sampleBytes.size()) {
        const size_t want = std::min(buffer.size(), sampleBytes.size() - done);
        if (std::fread(buffer.data(), 1, want, file.get()) != want || std::memcmp(buffer.data(), sampleBytes.data() + done, want) != 0) {
            return false;
        }
        done += want;
    }
    return std::fgetc(file.get()) == EOF;
}
