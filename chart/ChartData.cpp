#include "chart/ChartData.h"

#include "chart/ChartText.h"
#include "common/text/CodePage.h"
#include "common/files/FileHandle.h"
#include "common/files/Paths.h"
#include "common/store/Spo2InfoTable.h"
#include "common/files/StepFile.h"
#include "common/text/TextCase.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <system_error>

namespace {

// A Windows-style ANSI path as a path on this machine, matched ignoring case as Windows does.
std::filesystem::path NativePath(const std::string& ansiPath)
{
    return Paths::ResolveExisting(CodePage::Utf8ToWide(AnsiToUtf8(ansiPath)));
}

void OpenDatabase(CppSQLite3DB& db, const std::string& ansiPath)
{
    db.Open(NativePath(ansiPath).string().c_str());
}

// A stored count as a whole count: SpO2 stores the devices' unsigned 16-bit counts, so
// anything negative is damage and counts as nothing.
uint32_t WholeCount(int64_t stored)
{
    if (stored < 0) {
        return 0;
    }
    return static_cast<uint32_t>(std::min<int64_t>(stored, std::numeric_limits<uint32_t>::max()));
}

// A step file refused: its path, then why, in the run's language. The reason is a language
// text whose "%s" take the numbers in order.
void RefuseStepFile(const ChartMessageSink& message, const std::filesystem::path& path, const wchar_t* key,
                    std::initializer_list<int64_t> numbers)
{
    if (!message) {
        return;
    }
    std::wstring reason = LoadChartText(key);
    for (const int64_t number : numbers) {
        reason = FillTitleFormat(reason, std::to_wstring(number));
    }
    message(Paths::ToWide(path) + L"\n\n" + reason);
}

} // namespace

std::string AnsiToUtf8(std::string_view ansiText)
{
    // Through UTF-16 (wide text), as the conversion always goes; a zero ends the text.
    const std::string utf8 = CodePage::WideToUtf8(CodePage::AnsiToWide(ansiText));
    return utf8.substr(0, utf8.find('\0'));
}

namespace Drevik {

CDbStepInfo::CDbStepInfo(const std::string& ansiPath)
{
    try {
        OpenDatabase(m_db, ansiPath);
    } catch (const CppSQLite3Exception& failure) {
        // Left closed: the search reports the failure.
        m_refused = failure.Refused();
    }
}

CDbStepInfo::~CDbStepInfo()
{
    try {
        m_db.Close();
    } catch (const CppSQLite3Exception&) {
    }
}

bool CDbStepInfo::SearchStepAllDay(std::vector<StepDayRow>& rows, const std::string& lower, const std::string& upper,
                                   int /*unused*/, StepMaxima& maxima)
{
    rows.clear();
    StepMaxima largest;
    bool ok = true;
    try {
        const char* sql = "select distinct date, calorie, step from StepInfo";
        if (!lower.empty() && !upper.empty()) {
            sql = "select distinct date, calorie, step from StepInfo where date >= ? and date <= ? order by  date";
        } else if (!lower.empty()) {
            sql = "select distinct date, calorie, step from StepInfo where date >= ? order by  date";
        } else if (!upper.empty()) {
            sql = "select distinct date, calorie, step from StepInfo where date <= ? order by  date";
        }
        CppSQLite3Statement statement = m_db.CompileStatement(sql);
        int parameter = 1;
        for (const std::string* bound : {&lower, &upper}) {
            if (!bound->empty()) {
                statement.Bind(parameter++, std::string_view(AnsiToUtf8(*bound)));
            }
        }
        CppSQLite3Query query = statement.ExecuteQuery();
        const int dateColumn = query.ColumnIndex("date");
        const int calorieColumn = query.ColumnIndex("calorie");
        const int stepColumn = query.ColumnIndex("step");
        for (; !query.IsDone(); query.NextRow()) {
            StepDayRow row;
            row.date = query.GetText(dateColumn, "");
            row.calorie = WholeCount(query.GetInt64(calorieColumn, 0));
            row.step = WholeCount(query.GetInt64(stepColumn, 0));
            largest.step = std::max(largest.step, row.step);
            largest.calorie = std::max(largest.calorie, row.calorie);
            rows.push_back(std::move(row));
        }
    } catch (const CppSQLite3Exception& failure) {
        // A file beside the store (its journal) SQLite was not let open is told as the store's.
        if (failure.Refused()) {
            m_refused = failure.Refused();
        }
        ok = false;
    }
    maxima = largest;
    return ok;
}

CDbSpo2SingleInfo::CDbSpo2SingleInfo(const std::string& ansiPath)
{
    try {
        OpenDatabase(m_db, ansiPath);
        if (!m_db.TableExists("Spo2Info")) {
            m_db.ExecuteUpdate(kSpo2InfoCreateSql);
        }
    } catch (const CppSQLite3Exception& failure) {
        m_refused = failure.Refused();
        try {
            m_db.Close();
        } catch (const CppSQLite3Exception&) {
        }
    }
}

CDbSpo2SingleInfo::~CDbSpo2SingleInfo()
{
    try {
        m_db.Close();
    } catch (const CppSQLite3Exception&) {
    }
}

bool CDbSpo2SingleInfo::SearchSpo2Average(std::vector<Spo2AverageRow>& rows, const std::string& lower,
                                          const std::string& upper)
{
    rows.clear();
    // One day asks for hours; anything longer for days.
    const bool hourly = lower.substr(0, 10) == upper.substr(0, 10);
    const char* sql = hourly ? "select avg(spo2) as spo2, avg(pulse) as pulse, substr(date, 1, 13) as date"
                               " from Spo2Info where Spo2Info.date >= ? and Spo2Info.date <= ?"
                               " group by substr(Spo2Info.date, 1, 13) order by substr(Spo2Info.date, 1, 13)"
                             : "select avg(spo2) as spo2, avg(pulse) as pulse, substr(date, 1, 10) as date"
                               " from Spo2Info where Spo2Info.date >= ? and Spo2Info.date <= ?"
                               " group by substr(Spo2Info.date, 1, 10) order by substr(Spo2Info.date, 1, 10)";
    try {
        CppSQLite3Statement statement = m_db.CompileStatement(sql);
        statement.Bind(1, std::string_view(AnsiToUtf8(lower)));
        statement.Bind(2, std::string_view(AnsiToUtf8(upper)));
        CppSQLite3Query query = statement.ExecuteQuery();
        for (; !query.IsDone(); query.NextRow()) {
            Spo2AverageRow row;
            row.date = query.GetText("date", "");
            row.pulse = query.GetInt("pulse", 0);
            row.spo2 = query.GetInt("spo2", 0);
            rows.push_back(std::move(row));
        }
    } catch (const CppSQLite3Exception& failure) {
        if (failure.Refused()) {
            m_refused = failure.Refused();
        }
        return false;
    }
    return true;
}

} // namespace Drevik

std::vector<std::string> FindStepFiles(const std::string& day)
{
    std::vector<std::string> names;
    const std::wstring prefix = TextCase::Lower(CodePage::AnsiToWide(day));
    const std::wstring extension = L".step";
    std::error_code ec;
    std::filesystem::directory_iterator it(Paths::Reached(Paths::ResolveExisting(L".\\Data")), ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) {
            continue;
        }
        const std::wstring name = TextCase::Lower(Paths::ToWide(it->path().filename()));
        if (name.size() >= prefix.size() + extension.size() && name.starts_with(prefix) &&
            name.ends_with(extension)) {
            names.push_back(CodePage::WideToAnsi(Paths::ToWide(it->path().filename())));
        }
    }
    // The names begin with the record's start and then its saving time, so in name order
    // the last is the latest.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::wstring la = TextCase::Lower(CodePage::AnsiToWide(a));
        const std::wstring lb = TextCase::Lower(CodePage::AnsiToWide(b));
        return la != lb ? la < lb : a < b;
    });
    return names;
}

bool ReadStepFile(const std::string& ansiPath, StepFileDay& day, int32_t& minute, int32_t& second,
                  std::vector<int32_t>& values, const ChartMessageSink& message)
{
    values.clear();
    const std::filesystem::path path = NativePath(ansiPath);
    const FileHandle file = OpenFileHandle(Paths::ToWide(path), L"rb");
    if (!file) {
        if (message) {
            message(L"Open file failed!");
        }
        return false;
    }
    std::string header(static_cast<size_t>(StepFile::HeaderBytes), '\0');
    const size_t got = std::fread(header.data(), 1, header.size(), file.get());
    StepFile::Header fields;
    if (got != header.size() || !StepFile::DecodeHeader(header, fields)) {
        // A file that ends inside its header is damaged (a read that failed says nothing of
        // the file): without a word, its empty chart would pass for a day without steps.
        if (!std::ferror(file.get())) {
            RefuseStepFile(message, path, L"cutheader", {static_cast<int64_t>(got), StepFile::HeaderBytes});
        }
        return false;
    }
    day = {fields.start.year, fields.start.month, fields.start.day};
    minute = fields.start.minute;
    second = fields.start.second;
    // No record counts fewer than no values; a record of none is charted empty.
    if (fields.count < 0) {
        RefuseStepFile(message, path, L"negativecount", {fields.count});
        return false;
    }
    if (fields.count == 0) {
        return false;
    }
    // A count no step record reaches is refused before a value is read: a sparse file of the
    // length it claims would be read to its end, as zeros, and charted.
    if (StepFile::IsBeyondMostValues(fields.count)) {
        RefuseStepFile(message, path, L"toomanyvalues", {fields.count, StepFile::MostValues});
        return false;
    }
    // Within that, only what the file holds is read: intervals it lacks are not zeros.
    int64_t length = -1;
    if (::fseeko(file.get(), 0, SEEK_END) == 0) {
        length = ::ftello(file.get());
    }
    if (length < 0 || ::fseeko(file.get(), StepFile::HeaderBytes, SEEK_SET) != 0) {
        return false;
    }
    const int64_t present = std::min<int64_t>(fields.count, StepFile::ValuesInLength(length));
    std::vector<unsigned char> bytes(static_cast<size_t>(present * StepFile::ValueBytes));
    const size_t read = std::fread(bytes.data(), static_cast<size_t>(StepFile::ValueBytes),
                                   static_cast<size_t>(present), file.get());
    values.reserve(read);
    for (size_t i = 0; i < read; ++i) {
        values.push_back(StepFile::DecodeValue(bytes.data() + i * StepFile::ValueBytes));
    }
    return static_cast<int64_t>(read) == fields.count;
}
