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
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Moves the older file of the name aside to a waiting name of its own; its waiting name.
std::optional<std::filesystem::path> SetAside(const FolderHandle& folder, const std::filesystem::path& name)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path aside = name;
        aside += ".old" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        if (Below::Rename(folder, name, folder, aside, true)) {
            return aside;
        }
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

FileIdentity IdentityOfStat(const struct stat& st)
{
    return FileIdentity{st.st_dev, st.st_ino};
}

} // namespace

SaveFileSet::SaveFileSet(FolderHandle folder) : m_folder(std::move(folder)) {}

SaveFileSet::~SaveFileSet()
{
    Keep();
}

void SaveFileSet::Add(std::filesystem::path name, std::vector<std::string_view> pieces)
{
    Add(std::move(name), [pieces = std::move(pieces)](const PieceSink& sink) {
        for (const std::string_view piece : pieces) {
            if (!sink(piece)) {
                return false;
            }
        }
        return true;
    });
}

void SaveFileSet::Add(std::filesystem::path name, FileWriter writer)
{
    m_names.push_back(std::move(name));
    m_writers.push_back(std::move(writer));
}

void SaveFileSet::Add(std::filesystem::path name, std::string bytes)
{
    m_owned.push_back(std::move(bytes));
    Add(std::move(name), std::vector<std::string_view>{m_owned.back()});
}

bool SaveFileSet::AnyExists() const
{
    return FirstTaken().has_value();
}

std::optional<std::filesystem::path> SaveFileSet::FirstTaken() const
{
    for (const std::filesystem::path& name : m_names) {
        if (Below::StatOf(m_folder, name)) {
            return name;
        }
    }
    return std::nullopt;
}

std::optional<FileIdentity> SaveFileSet::Placed(const std::filesystem::path& name) const
{
    for (const Held& placed : m_placed) {
        if (placed.name == name) {
            return placed.identity;
        }
    }
    return std::nullopt;
}

bool SaveFileSet::Commit(Existing existing)
{
    Keep();
    m_placed.clear();
    m_failedFile.clear();
    std::vector<Below::TemporaryFile> temps;
    temps.reserve(m_names.size());
    const auto fail = [&](size_t index) {
        const int error = errno;
        temps.clear();
        Undo();
        m_failedFile = Paths::ToWide(m_folder.Path() / m_names[index]);
        errno = error;
        return false;
    };

    for (size_t i = 0; i < m_names.size(); ++i) {
        Below::TemporaryFile& temp = temps.emplace_back(m_folder, m_names[i]);
        bool ok = temp.IsOpen() && m_writers[i]([&temp](std::string_view piece) { return temp.Write(piece); });
        mode_t mode = AtomicFile::kNewFileMode;
        if (ok && existing == Existing::Replace) {
            // The bits the user gave the file it replaces stay; another user's file, or a second
            // name of a file of the user's, gives none. A link under the name is refused, not
            // replaced: whoever put it there, it is no file of the save's to take away.
            const std::optional<struct stat> old = Below::StatOf(m_folder, m_names[i]);
            if (old && S_ISLNK(old->st_mode)) {
                errno = ELOOP;
                ok = false;
            } else {
                mode = Below::ModeReplacing(old);
            }
        }
        if (!ok || !temp.Finish(mode, Below::Durable::Yes)) {
            return fail(i);
        }
    }

    // Every new file is written: the older files of their names step aside, kept until the
    // caller knows the new set is good, and the new ones move in, never over anything.
    for (size_t i = 0; i < m_names.size(); ++i) {
        const std::optional<struct stat> old = Below::StatOf(m_folder, m_names[i]);
        if (old && existing == Existing::Replace && S_ISREG(old->st_mode)) {
            const std::optional<std::filesystem::path> aside = SetAside(m_folder, m_names[i]);
            if (!aside) {
                return fail(i);
            }
            m_aside.push_back({m_names[i], {*aside, IdentityOfStat(*old)}});
        }
        if (!temps[i].MoveTo(Below::Move::NeverOver)) {
            return fail(i);
        }
        m_placed.push_back({m_names[i], *temps[i].Identity()});
    }
    Below::Sync(m_folder);
    return true;
}

void SaveFileSet::Keep()
{
    for (const Aside& aside : m_aside) {
        Below::Remove(m_folder, aside.waiting.name, aside.waiting.identity);
    }
    m_aside.clear();
    m_placed.clear();
}

void SaveFileSet::Undo()
{
    // Only the files this set placed go; whatever stands under a name now stays.
    for (const Held& placed : m_placed) {
        Below::Remove(m_folder, placed.name, placed.identity);
    }
    m_placed.clear();
    for (const Aside& aside : m_aside) {
        // Should the way back fail, the older file stays under its waiting name: never lost.
        Below::Rename(m_folder, aside.waiting.name, m_folder, aside.name, true);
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

bool RecordingReadsBack(const FolderHandle& folder, const std::filesystem::path& name,
                        const std::optional<FileIdentity>& identity, const SpO2UserInfo& user, const SpO2DeviceInfo& device,
                        const SpO2DateTime& start, int32_t count, std::string_view sampleBytes)
{
    const int fd = Below::OpenRegular(folder, name);
    if (fd < 0) {
        return false;
    }
    const std::unique_ptr<FILE, int (*)(FILE*)> file(::fdopen(fd, "rb"), &std::fclose);
    if (!file) {
        ::close(fd);
        return false;
    }
    if (identity && IdentityOf(fd) != identity) {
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
