// A program folder for the chart viewer's tests: today fixed by the one clock, data written
// by SpO2's own stores, step files from the layout builder, and language files.
#pragma once

#include "chart/ChartStart.h"
#include "chart/ChartText.h"
#include "common/store/CppSQLite3.h"
#include "common/base/Clock.h"
#include "common/text/CodePage.h"
#include "common/files/Paths.h"
#include "spo2/recording/Spo2SingleStore.h"
#include "spo2/recording/StepStore.h"
#include "tests/support/LocalTimePoint.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/StepFileBuilder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>


// The texts every core test reads: each key's text names the key, the formats keep their
// "%s".
inline std::vector<std::pair<std::wstring, std::wstring>> MarkerTexts()
{
    std::vector<std::pair<std::wstring, std::wstring>> texts;
    for (const wchar_t* key : {L"charttitle", L"time", L"nodata", L"lastweekchart", L"lastmonthchart",
                               L"lastyearchart", L"fiveminutechart", L"step", L"calorie", L"spo2", L"pulse",
                               L"spo2unit", L"pulseunit", L"btn_day", L"btn_min", L"cmbw", L"cmbm", L"cmby",
                               L"cmdd", L"btn_ok"}) {
        texts.emplace_back(key, std::wstring(L"<") + key + L">");
    }
    texts.emplace_back(L"hour", L"h");
    texts.emplace_back(L"onedayspo2chart", L"<day %s>");
    texts.emplace_back(L"fiveminutechart1", L"<five %s>");
    texts.emplace_back(L"toomanyvalues", L"<many %s of %s>");
    texts.emplace_back(L"cutheader", L"<cut %s of %s>");
    texts.emplace_back(L"negativecount", L"<below %s>");
    texts.emplace_back(L"sharedstorefolder", L"<shared store folder>");
    texts.emplace_back(L"othersmayread", L"<others may read>");
    return texts;
}

class ChartFolder : public ::testing::Test {
protected:
    // Today is fixed before anything of the test is made, so a drawing's picked day is it.
    ChartFolder() { SetToday(2021, 6, 3); }

    void SetUp() override
    {
        GetChartOptions() = ChartStartOptions{};
        SetChartLanguage(0);
        WriteLanguage(L"english", "english.ini", MarkerTexts());
    }
    void TearDown() override
    {
        Clock::SetNowSource({});
        GetChartOptions() = ChartStartOptions{};
        CodePage::SetAnsiCodePage("");
    }

    static void SetToday(int year, int month, int day, int hour = 12)
    {
        const Clock::TimePoint now = LocalTimePoint(year, month, day, hour);
        Clock::SetNowSource([now] { return now; });
    }

    std::wstring FolderText() const { return Paths::ToWide(m_folder.Path()) + L"/"; }

    // A UTF-16LE language file with byte-order mark.
    void WriteLanguage(const std::wstring& section, const std::string& file,
                       const std::vector<std::pair<std::wstring, std::wstring>>& texts) const
    {
        std::wstring text = L"[" + section + L"]\r\n";
        for (const auto& [key, value] : texts) {
            text += key + L"=" + value + L"\r\n";
        }
        WriteFileBytes(m_folder / file, "\xFF\xFE" + CodePage::WideToUtf16Le(text));
    }

    // The shipped language files, as the program folder holds them.
    void CopyShippedLanguages() const
    {
        for (const auto& entry : std::filesystem::directory_iterator(SourceFolder() / "res" / "drevik")) {
            if (entry.path().extension() == ".ini") {
                std::filesystem::copy_file(entry.path(), m_folder / entry.path().filename().string(),
                                           std::filesystem::copy_options::overwrite_existing);
            }
        }
    }

    // One daily total, written by SpO2's step store.
    void AddStepDay(const std::wstring& date, int calorie, int step) const
    {
        CDbStepInfo store(FolderText());
        int id = 0;
        ASSERT_TRUE(store.InsertStepAllDay(0, date, calorie, step, id));
    }

    // One spot-check reading, written by SpO2's spot-check store.
    void AddReading(const std::wstring& dateTime, int spo2, int pulse) const
    {
        CDbSpo2SingleInfo store(FolderText());
        int id = 0;
        ASSERT_TRUE(store.InsertSpo2SingleData(0, dateTime, spo2, pulse, id));
    }

    struct Row {
        std::wstring date;
        int first;  // calorie or SpO2
        int second; // step or pulse
    };

    // Many rows: SpO2's store makes the file, its table and the first row; the rest go in
    // one transaction with the store's own insert text, where one row at a time would cost a
    // disk flush each.
    void AddStepDays(const std::vector<Row>& rows) const
    {
        AddMany(rows, "step.db", "insert into StepInfo (patientId, date, calorie, step) values (0, ?, ?, ?)",
                [this](const Row& row) { AddStepDay(row.date, row.first, row.second); });
    }
    void AddReadings(const std::vector<Row>& rows) const
    {
        AddMany(rows, "spo2.db", "insert into Spo2Info (patientId, date, spo2, pulse) values (0, ?, ?, ?)",
                [this](const Row& row) { AddReading(row.date, row.first, row.second); });
    }

    void WriteStepFile(const std::string& name, const StepFileBuilder& file) const
    {
        WriteFileBytes(m_folder / "Data" / name, file.Bytes());
    }

    TempProgramFolder m_folder;

private:
    template <class AddOne>
    void AddMany(const std::vector<Row>& rows, const char* file, const char* insert, AddOne addOne) const
    {
        if (rows.empty()) {
            return;
        }
        addOne(rows.front());
        CppSQLite3DB db;
        db.Open((m_folder / file).string().c_str());
        db.ExecuteUpdate("begin");
        CppSQLite3Statement statement = db.CompileStatement(insert);
        for (size_t i = 1; i < rows.size(); ++i) {
            statement.Bind(1, std::string_view(CodePage::WideToUtf8(rows[i].date)));
            statement.Bind(2, rows[i].first);
            statement.Bind(3, rows[i].second);
            statement.ExecuteUpdate();
        }
        db.ExecuteUpdate("commit");
    }
};
