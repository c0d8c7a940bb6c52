// A program folder with its log folder, a data folder "<root>/A/Seg" for segment files, the
// built-in texts and a fixed clock, for the tests of the merge core.
#pragma once

#include "common/base/Clock.h"
#include "common/language/LngTable.h"
#include "common/files/Paths.h"
#include "merge/MergeKeys.h"
#include "merge/SegmentMerge.h"
#include "tests/support/LocalTimePoint.h"
#include "tests/support/LogText.h"
#include "tests/support/SegmentBuilder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

class MergeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_program.Path() / "log");
        std::filesystem::create_directories(DataFolder());
        LoadLanguage(L"");
        CodePage::SetAnsiCodePage("WINDOWS-1252");
        // The stamp of every joint name.
        const auto now = LocalTimePoint(2024, 3, 5, 14, 7, 9);
        Clock::SetNowSource([now] { return now; });
    }
    void TearDown() override
    {
        Clock::SetNowSource({});
        CodePage::SetAnsiCodePage("WINDOWS-1252");
    }

    std::filesystem::path DataFolder() const { return m_root.Path() / "A" / "Seg"; }
    std::filesystem::path Joint(const std::string& user = "Bob_1_0_Seg") const
    {
        return m_root.Path() / "A" / (user + "-20240305140709joint.SpO2");
    }

    // A merge on the data folder.
    std::unique_ptr<CSegmentMerge> NewMerge() { return std::make_unique<CSegmentMerge>(Paths::ToWide(DataFolder())); }
    // Scan and parse as the dialog does.
    std::unique_ptr<CSegmentMerge> Scanned()
    {
        auto merge = NewMerge();
        merge->ScanPartFiles(merge->DataFolder());
        merge->ParsePartFiles(true, true, true);
        return merge;
    }

    // Every log entry so far, without the time stamps: one line per entry.
    std::vector<std::wstring> LogLines() const
    {
        std::vector<std::wstring> lines;
        const std::wstring text = LogText(m_program.Path());
        size_t at = 0;
        bool stamp = true;
        while (at < text.size()) {
            const size_t end = text.find(L"\r\n", at);
            if (!stamp)
                lines.push_back(text.substr(at, end - at));
            stamp = !stamp;
            at = end == std::wstring::npos ? text.size() : end + 2;
        }
        return lines;
    }

    static std::wstring Wide(const std::filesystem::path& path) { return Paths::ToWide(path); }

    TempProgramFolder m_program;
    TempFolder m_root;
};
