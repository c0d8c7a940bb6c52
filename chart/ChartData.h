// Drevik's data sources: the daily totals of step.db, the spot-check readings of spo2.db and
// the five-minute values of the step files, all written by SpO2 into the folder Drevik runs
// in. Drevik only reads them, except that it creates the spot-check table when it is missing.
//
// Drevik's texts are ANSI text in the run's code page (ChartText.h); SQLite takes UTF-8.
#pragma once

#include "common/store/CppSQLite3.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text converted from the ANSI code page to UTF-8.
std::string AnsiToUtf8(std::string_view ansiText);

// One row of step.db. The counts are kept whole: the devices count in 16 bits, but a day
// above 65,535 steps must not wrap.
struct StepDayRow {
    std::string date; // "%04d-%02d-%02d" as stored (UTF-8)
    uint32_t step = 0;
    uint32_t calorie = 0;
};

struct StepMaxima {
    uint32_t step = 0;
    uint32_t calorie = 0;
};

// One group of spot-check readings: its key (the day, or the day and hour "%Y-%m-%d %H") and
// the averages with their fraction dropped.
struct Spo2AverageRow {
    std::string date;
    int spo2 = 0;
    int pulse = 0;
};

// The chart viewer's own readers of the two stores, apart from SpO2's writers of the same name.
namespace Drevik {

// Reads step.db. Nothing is created: without the StepInfo table every search fails.
class CDbStepInfo {
public:
    // Opens the database at a Windows-style ANSI path (relative paths start in the program
    // folder). A failure leaves it closed, and every search then fails.
    explicit CDbStepInfo(const std::string& ansiPath);
    ~CDbStepInfo();
    CDbStepInfo(const CDbStepInfo&) = delete;
    CDbStepInfo& operator=(const CDbStepInfo&) = delete;

    bool IsOpen() const { return m_db.IsOpen(); }
    // The file or folder the store was refused for, with why; none when it was not.
    const std::optional<RefusedFile>& Refused() const { return m_refused; }

    // The distinct (date, calorie, step) rows with lower <= date <= upper (texts compared;
    // an empty bound is no bound), in date order. `rows` is emptied first; the maxima are
    // those of the rows read. False on any database error; the rows read so far stay.
    bool SearchStepAllDay(std::vector<StepDayRow>& rows, const std::string& lower, const std::string& upper,
                          int unused, StepMaxima& maxima);

private:
    CppSQLite3DB m_db;
    std::optional<RefusedFile> m_refused;
};

// Reads spo2.db; creates its Spo2Info table when missing.
class CDbSpo2SingleInfo {
public:
    explicit CDbSpo2SingleInfo(const std::string& ansiPath);
    ~CDbSpo2SingleInfo();
    CDbSpo2SingleInfo(const CDbSpo2SingleInfo&) = delete;
    CDbSpo2SingleInfo& operator=(const CDbSpo2SingleInfo&) = delete;

    bool IsOpen() const { return m_db.IsOpen(); }
    // The file or folder the store was refused for, with why; none when it was not.
    const std::optional<RefusedFile>& Refused() const { return m_refused; }

    // Average SpO2 and pulse of the readings with lower <= date <= upper, grouped by hour
    // when the two bounds begin with the same day, by day otherwise, in key order. `rows`
    // is emptied first; true also without rows; false on any database error.
    bool SearchSpo2Average(std::vector<Spo2AverageRow>& rows, const std::string& lower, const std::string& upper);

private:
    CppSQLite3DB m_db;
    std::optional<RefusedFile> m_refused;
};

} // namespace Drevik

// Shows one message to the user (OK button, no icon).
using ChartMessageSink = std::function<void(const std::wstring& text)>;

// The step files of one day: the names (ANSI, without folder) in ".\Data" that begin with
// `day` ("%Y%m%d") and end in ".step", both ignoring case, sorted so that the last is the
// latest record. Empty when the folder is missing or nothing matches.
std::vector<std::string> FindStepFiles(const std::string& day);

// The record day of a step file's header (the first three values, not checked).
struct StepFileDay {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
};

// Reads a step file at a Windows-style ANSI path. `values` is emptied, then holds the
// values the file holds, at most its header's count. `minute` and `second` receive the
// header's fifth and sixth values. True only when the header's count is above 0 and every
// value is there. A file that cannot be opened shows "Open file failed!" through `message`.
// A damaged header is refused before any value is read, shown through `message` with the
// file's path and why: a file that ends inside its header ("cutheader"), a count below 0
// ("negativecount") or beyond the most a step record holds, StepFile::MostValues
// ("toomanyvalues"). A count of 0 is a record without values: false, and no message.
bool ReadStepFile(const std::string& ansiPath, StepFileDay& day, int32_t& minute, int32_t& second,
                  std::vector<int32_t>& values, const ChartMessageSink& message);
