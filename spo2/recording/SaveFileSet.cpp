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

// The name an older file waits under while the new one takes its place.
bool SetAside(const std::filesystem::path& path, std::filesystem::path& aside)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        aside = path;
        aside += ".old" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        if (AtomicFile::RenameNoReplace(path, aside)) {
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

} // namespace

SaveFileSet::~SaveFileSet()
{
    Keep();
}

void SaveFileSet::Add(std::filesystem::path path, std::vector<std::string_view> pieces)
{
    Add(std::move(path), [pieces = std::move(pieces)](const PieceSink& sink) {
        for (const std::string_view piece : pieces) {
            if (!sink(piece)) {
                return false;
            }
        }
        return true;
    });
}

void SaveFileSet::Add(std::filesystem::path path, FileWriter writer)
{
    m_paths.push_back(std::move(path));
    m_writers.push_back(std::move(writer));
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
    Keep();
    m_placed.clear();
    m_failedFile.clear();
    std::vector<std::filesystem::path> temps;
    const auto fail = [&](size_t index) {
        for (const std::filesystem::path& temp : temps) {
            if (!temp.empty()) {
                ::unlink(temp.c_str());
            }
        }
        Undo();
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
        bool ok = m_writers[i]([fd](std::string_view piece) { return AtomicFile::WriteAll(fd, piece); });
        ok = ok && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        if (!ok) {
            return fail(i);
        }
    }

    // Every new file is written: the older files of their names step aside, kept until the
    // caller knows the new set is good, and the new ones move in, never over anything.
    for (size_t i = 0; i < m_paths.size(); ++i) {
        struct stat st {};
        const bool taken = ::lstat(m_paths[i].c_str(), &st) == 0;
        if (taken && existing == Existing::Replace && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
            std::filesystem::path aside;
            if (!SetAside(m_paths[i], aside)) {
                return fail(i);
            }
            m_aside.emplace_back(m_paths[i], aside);
        }
        if (!AtomicFile::RenameNoReplace(temps[i], m_paths[i])) {
            return fail(i);
        }
        temps[i].clear();
        m_placed.push_back(m_paths[i]);
    }
    std::set<std::filesystem::path> folders;
    for (const std::filesystem::path& path : m_paths) {
        if (folders.insert(path.parent_path()).second) {
            AtomicFile::SyncFolderOf(path);
        }
    }
    return true;
}

void SaveFileSet::Keep()
{
    for (const auto& [path, aside] : m_aside) {
        ::unlink(aside.c_str());
    }
    m_aside.clear();
    m_placed.clear();
}

void SaveFileSet::Undo()
{
    for (const std::filesystem::path& path : m_placed) {
        ::unlink(path.c_str());
    }
    m_placed.clear();
    for (const auto& [path, aside] : m_aside) {
        // Should the way back fail, the older file stays under its waiting name: never lost.
        AtomicFile::RenameNoReplace(aside, path);
    }
    m_aside.clear();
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
