// What the report tests share: the language files of the source tree, a derived sample
// file of a made-up case and the page data over it. Header only.
#pragma once

#include "ecg/print/ReportLayout.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/Settings.h"

#include "tests/support/SourceFolder.h"

#include "common/files/HeldFile.h"
#include "common/files/Paths.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline void UseTalvixLanguage(const std::wstring& language)
{
    SetLanguageFolder(Paths::ToWide(SourceFolder() / "res/talvix/language"));
    ScanLanguages();
    g_strLanguage = language;
    LoadCurrentLanguage();
}

// ecg1k.dat of `count` samples: the zero line 2048 with a beat every second (a 100-unit
// spike over 40 ms, 1 mV at 10 mm/mV, and a small dip after it).
inline std::filesystem::path WriteReportCase(const std::filesystem::path& folder, int count)
{
    std::vector<int16_t> samples(static_cast<size_t>(count), 2048);
    for (int i = 0; i < count; ++i) {
        const int inBeat = i % 1000;
        if (inBeat >= 200 && inBeat < 220) {
            samples[static_cast<size_t>(i)] = static_cast<int16_t>(2048 + (inBeat - 200) * 5);
        } else if (inBeat >= 220 && inBeat < 240) {
            samples[static_cast<size_t>(i)] = static_cast<int16_t>(2148 - (inBeat - 220) * 5);
        } else if (inBeat >= 260 && inBeat < 300) {
            samples[static_cast<size_t>(i)] = 2028;
        }
    }
    const std::filesystem::path path = folder / "ecg1k.dat";
    std::ofstream file(path, std::ios::binary);
    for (const int16_t v : samples) {
        const char bytes[2] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
        file.write(bytes, 2);
    }
    return path;
}

// The report's data for Li's case, its ecg1k.dat written into folder and held.
inline ReportPageData ReportCaseData(const std::filesystem::path& folder)
{
    ReportPageData data;
    data.ecg1k = HeldFile::OpenRegular(WriteReportCase(folder, 9997));
    data.patientInfo = L"Name:Li";
    data.checkTime = L"2013-05-06 10:20:30";
    return data;
}
