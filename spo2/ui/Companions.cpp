#include "spo2/ui/Companions.h"

#include "common/files/Paths.h"
#include "spo2/app/Folders.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/live/StoredDataChoice.h"

#include <QFile>
#include <QSharedMemory>

#include <array>
#include <cstring>
#include <optional>
#include <utility>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

int LanguageIndexOf(const std::wstring& languageFile)
{
    static constexpr std::array<const wchar_t*, 8> files{L"English.lng", L"Chinese_Simplified.lng", L"Dutch.lng",
                                                         L"French.lng",  L"German.lng",             L"Italian.lng",
                                                         L"Spanish.lng", L"Russian.lng"};
    for (size_t index = 0; index < files.size(); ++index) {
        if (languageFile == files[index]) {
            return static_cast<int>(index);
        }
    }
    return 0;
}

int GetLanguageIndex()
{
    std::wstring language;
    GetSpO2Ini().GetValue(IniName::General, IniName::Language, language);
    return LanguageIndexOf(language);
}

std::optional<int> CompanionKindOfButton(int button)
{
    switch (button) {
    case KindButton::SpotCheck:
        return CompanionKind::SpO2Charts;
    case KindButton::Steps:
        return CompanionKind::StepCharts;
    case KindButton::Ecg:
        return CompanionKind::Ecg;
    case KindButton::Recording:
        return CompanionKind::OpenHere;
    default:
        return std::nullopt;
    }
}

std::optional<CompanionStart> CompanionLaunch(int kind, int languageIndex)
{
    const std::wstring index = std::to_wstring(languageIndex);
    switch (kind) {
    case CompanionKind::SpO2Charts:
    case CompanionKind::StepCharts:
        return PrepareCompanion(Paths::FromWide(GetStepFolder() + L"Drevik"), {std::to_wstring(kind), index});
    case CompanionKind::Ecg:
        return PrepareCompanion(Paths::FromWide(GetHX37Folder() + L"Talvix"), {index});
    default:
        return std::nullopt;
    }
}

std::wstring LaunchCompanion(int kind, Launcher& launcher, const std::function<void()>& openHere)
{
    if (kind == CompanionKind::OpenHere) {
        if (openHere) {
            openHere();
        }
        return {};
    }
    if (std::optional<CompanionStart> start = CompanionLaunch(kind, GetLanguageIndex())) {
        return StartCompanion(std::move(*start), launcher, false);
    }
    return {};
}

namespace {

// The System V segment Qt keeps behind a QSharedMemory of this key on Linux: its key is the
// ftok of the native key, a file Qt makes in the temporary folder. None when no such
// segment is there.
std::optional<int> HostSegment(const QString& key)
{
    const QByteArray keyFile = QFile::encodeName(QSharedMemory(key).nativeKey());
    if (keyFile.isEmpty()) {
        return std::nullopt;
    }
    const key_t systemKey = ::ftok(keyFile.constData(), 'Q');
    if (systemKey == -1) {
        return std::nullopt;
    }
    const int id = ::shmget(systemKey, 0, 0);
    if (id < 0) {
        return std::nullopt;
    }
    return id;
}

// Whether the segment was made by the user: the key file lies in a folder every user may
// write, so another user can make a segment under the host's name first.
bool MadeByUser(int id, size_t& size)
{
    struct shmid_ds state {};
    if (::shmctl(id, IPC_STAT, &state) != 0 || state.shm_perm.cuid != ::geteuid()) {
        return false;
    }
    size = state.shm_segsz;
    return true;
}

} // namespace

bool AcknowledgeHost(const QString& key)
{
    // The host creates the memory; SpO2 only attaches to it, and only to the user's own host's.
    const std::optional<int> id = HostSegment(key);
    size_t size = 0;
    if (!id || !MadeByUser(*id, size) || size < static_cast<size_t>(HostMappingMinSize)) {
        return false;
    }
    void* const mapped = ::shmat(*id, nullptr, 0);
    if (mapped == reinterpret_cast<void*>(-1)) {
        return false;
    }
    // Attached, the id cannot pass to another segment: checked again, it is the one written.
    if (MadeByUser(*id, size) && size >= static_cast<size_t>(HostMappingMinSize)) {
        const std::array<unsigned char, 4> one{1, 0, 0, 0}; // int32 1, little-endian
        std::memcpy(static_cast<unsigned char*>(mapped) + HostAcknowledgeOffset, one.data(), one.size());
        ::shmdt(mapped);
        return true;
    }
    ::shmdt(mapped);
    return false;
}
