#include "spo2/ui/Companions.h"

#include "common/files/Paths.h"
#include "spo2/app/Folders.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/live/StoredDataChoice.h"

#include <QSharedMemory>

#include <array>
#include <cstring>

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

std::optional<LaunchRequest> CompanionLaunch(int kind, int languageIndex)
{
    const std::wstring index = std::to_wstring(languageIndex);
    switch (kind) {
    case CompanionKind::SpO2Charts:
    case CompanionKind::StepCharts:
        return LaunchRequest{Paths::FromWide(GetStepFolder() + L"Drevik"), {std::to_wstring(kind), index},
                             Paths::FromWide(GetStepFolder())};
    case CompanionKind::Ecg:
        return LaunchRequest{Paths::FromWide(GetHX37Folder() + L"Talvix"), {index}, Paths::FromWide(GetHX37Folder())};
    default:
        return std::nullopt;
    }
}

void LaunchCompanion(int kind, Launcher& launcher, const std::function<void()>& openHere)
{
    if (kind == CompanionKind::OpenHere) {
        if (openHere) {
            openHere();
        }
        return;
    }
    if (const std::optional<LaunchRequest> request = CompanionLaunch(kind, GetLanguageIndex())) {
        // The launcher logs a failed start; nothing is shown.
        launcher.Start(*request);
    }
}

bool AcknowledgeHost(const QString& key)
{
    // The host creates the memory; SpO2 only attaches to it.
    QSharedMemory mapping(key);
    if (!mapping.attach(QSharedMemory::ReadWrite)) {
        return false;
    }
    if (mapping.size() < HostMappingMinSize) {
        mapping.detach();
        return false;
    }
    const std::array<unsigned char, 4> one{1, 0, 0, 0}; // int32 1, little-endian
    std::memcpy(static_cast<unsigned char*>(mapping.data()) + HostAcknowledgeOffset, one.data(), one.size());
    mapping.detach();
    return true;
}
