// Talvix's CSV export of a case store of 10,000 cases: ExportCsv (bound query, the nine
// fields quoted, the new file made whole through the atomic writer) against a bare SQLite read
// with the same output: the same statement prepared and stepped with sqlite3_step on a
// connection of its own, the nine columns as UTF-8 (sqlite3_column_text) written straight into
// the same UTF-16LE lines by the bench's own plain code (not the export's line builders, so
// that a slower builder shows in the ratio), and the same bytes written as a new file of the
// owner's alone and made durable (write, fsync of the file and of its folder), as the atomic
// writer makes it. The two files are compared once before timing. Target: the export within
// 3 times the bare read and write.
#include "ecg/review/CsvExport.h"

#include "common/files/Paths.h"
#include "common/store/AdoDatabase.h"
#include "common/store/CaseStore.h"
#include "common/store/CppSQLite3.h"
#include "common/text/CodePage.h"

#include "bench/KeepHeap.h"
#include "bench/MedianReporter.h"
#include "bench/ThreadCpu.h"
#include "tests/support/TempFolder.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kCases = 10000;

fs::path& Folder()
{
    static fs::path folder;
    return folder;
}

CADODatabase& Database()
{
    static CADODatabase db;
    return db;
}

const CsvTexts kTexts{{L"Name", L"Sex", L"Age", L"Length", L"Check time", L"HR", L"Mark", L"Remark", L"Doctor"},
                      L"Male",
                      L"Female"};

void MakeStore()
{
    const fs::path file = Folder() / "CaseManage.mdb";
    CreateCaseStoreFile(file);
    CppSQLite3DB db;
    db.Open(file.string().c_str());
    db.ExecuteUpdate("BEGIN");
    CppSQLite3Statement insert = db.CompileStatement(
        "INSERT INTO CaseManage (CaseName, CaseSex, CaseAge, CaseLength, CaseSmpTime, CaseHR, CaseRemark, CaseMark, "
        "Doctor, CaseType) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0)");
    for (int i = 0; i < kCases; ++i) {
        const std::string name = "Patient \"" + std::to_string(i) + "\"";
        insert.Bind(1, name.c_str());
        insert.Bind(2, i % 3 == 2 ? "2" : (i % 2 ? "1" : "0"));
        insert.Bind(3, 20 + i % 70);
        insert.Bind(4, std::to_string(2500 + i % 5000).c_str());
        insert.Bind(5, "2013-05-06 10:20:30");
        insert.Bind(6, std::to_string(60 + i % 40).c_str());
        insert.Bind(7, "Sinus rhythm, no ST change");
        insert.Bind(8, "Normal");
        insert.Bind(9, "Dr Wang");
        insert.ExecuteUpdate();
        insert.Reset();
    }
    insert.Finalize();
    db.ExecuteUpdate("COMMIT");
    db.Close();
}

void ExportCsvBench(benchmark::State& state)
{
    int n = 0;
    for (auto _ : state) {
        const fs::path path = Folder() / ("export" + std::to_string(n++) + ".csv");
        if (!ExportCsv(Database(), CaseSearchQuery({}), Paths::ToWide(path), kTexts)) {
            state.SkipWithError("export failed");
            break;
        }
        state.PauseTiming();
        fs::remove(path);
        state.ResumeTiming();
    }
}
BENCHMARK(ExportCsvBench)->Name("ExportCsv")->Unit(benchmark::kMillisecond)->Iterations(10);

sqlite3* BareConnection()
{
    static sqlite3* const db = [] {
        sqlite3* opened = nullptr;
        sqlite3_open_v2((Folder() / "CaseManage.mdb").string().c_str(), &opened, SQLITE_OPEN_READONLY, nullptr);
        return opened;
    }();
    return db;
}

// The export's lines written plainly, straight from SQLite's UTF-8 into UTF-16LE bytes,
// without the export's own line builders: the same columns and rules (quotes doubled, a text
// cell starting with = + - @ behind an apostrophe, plain numbers as they are, the length in
// seconds, the sex as its text), so the two do the same work and the ratio shows what the
// export's own way costs.
class PlainLines {
public:
    explicit PlainLines(std::string& out) : m_out(out) {}

    void Unit(char16_t unit)
    {
        m_out += static_cast<char>(unit & 0xFF);
        m_out += static_cast<char>(unit >> 8);
    }

    void Character(char32_t c)
    {
        if (c >= 0x10000) {
            c -= 0x10000;
            Unit(static_cast<char16_t>(0xD800 + (c >> 10)));
            Unit(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            Unit(static_cast<char16_t>(c));
        }
    }

    // Wide text (the titles and sex texts), its quotes doubled when asked.
    void Wide(std::wstring_view text, bool doubleQuotes)
    {
        for (const wchar_t c : text) {
            Character(static_cast<char32_t>(c));
            if (doubleQuotes && c == L'"') {
                Unit(u'"');
            }
        }
    }

    // UTF-8 text with its quotes doubled; a byte that starts no character stands as U+FFFD.
    void Utf8(std::string_view text)
    {
        for (size_t i = 0; i < text.size();) {
            const auto b = static_cast<unsigned char>(text[i]);
            const size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
            if (length == 0 || i + length > text.size()) {
                Unit(0xFFFD);
                ++i;
                continue;
            }
            char32_t c = length == 1 ? b : b & (0x7F >> length);
            for (size_t k = 1; k < length; ++k) {
                c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
            Character(c);
            if (c == U'"') {
                Unit(u'"');
            }
            i += length;
        }
    }

    void TextCell(std::string_view text)
    {
        Unit(u'"');
        if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@')) {
            Unit(u'\'');
        }
        Utf8(text);
        Unit(u'"');
        Unit(u'\t');
    }

    void NumberCell(std::string_view text)
    {
        size_t i = 0;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
            ++i;
        }
        const auto digits = [&] {
            const size_t start = i;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                ++i;
            }
            return i > start;
        };
        bool number = digits();
        if (number && i < text.size() && text[i] == '.') {
            ++i;
            number = digits();
        }
        if (!number || i != text.size()) {
            TextCell(text);
            return;
        }
        Unit(u'"');
        Utf8(text);
        Unit(u'"');
        Unit(u'\t');
    }

    void SexCell(std::string_view stored)
    {
        const std::wstring& sex = stored == "0" ? kTexts.sex0 : stored == "1" ? kTexts.sex1 : std::wstring();
        Unit(u'"');
        if (!sex.empty() && (sex[0] == L'=' || sex[0] == L'+' || sex[0] == L'-' || sex[0] == L'@')) {
            Unit(u'\'');
        }
        Wide(sex, true);
        Unit(u'"');
        Unit(u'\t');
    }

    // The samples at 250 a second, in whole seconds.
    void LengthCell(const char* stored)
    {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%ds", static_cast<int>(std::strtoll(stored, nullptr, 10) / 250));
        Unit(u'"');
        Utf8(seconds);
        Unit(u'"');
        Unit(u'\t');
    }

private:
    std::string& m_out;
};

// The export's file made plainly: the filter's statement stepped, each row's nine fields read
// as UTF-8 by their names' places and written as the export's line, then the bytes as a new
// durable file.
bool BareExport(const fs::path& path)
{
    const CaseQuery query = CaseSearchQuery({});
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(BareConnection(), CodePage::WideToUtf8(query.text).c_str(), -1, &statement, nullptr) !=
        SQLITE_OK) {
        return false;
    }
    enum Field { Name, Sex, Age, SmpTime, Length, Remark, Hr, Mark, Doctor };
    static const char* const kFields[] = {"CaseName", "CaseSex", "CaseAge",   "CaseSmpTime", "CaseLength",
                                          "CaseRemark", "CaseHR", "CaseMark", "Doctor"};
    int index[9];
    for (int f = 0; f < 9; ++f) {
        index[f] = -1;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            if (sqlite3_stricmp(sqlite3_column_name(statement, i), kFields[f]) == 0) {
                index[f] = i;
            }
        }
    }
    const auto text = [&](Field f) {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, index[f]));
        return std::string_view(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(statement, index[f])));
    };
    std::string bytes = "\xFF\xFE";
    PlainLines out(bytes);
    for (const std::wstring& title : kTexts.titles) {
        out.Wide(title, false);
        out.Unit(u'\t');
    }
    out.Unit(u'\n');
    while (sqlite3_step(statement) == SQLITE_ROW) {
        out.TextCell(text(Name));
        out.SexCell(text(Sex));
        out.NumberCell(text(Age));
        out.LengthCell(text(Length).data());
        out.TextCell(text(SmpTime));
        out.NumberCell(text(Hr));
        out.TextCell(text(Mark));
        out.TextCell(text(Remark));
        out.TextCell(text(Doctor));
        out.Unit(u'\n');
    }
    sqlite3_finalize(statement);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    written = ::fsync(fd) == 0 && written;
    ::close(fd);
    const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return written;
}

void BareExportBench(benchmark::State& state)
{
    int n = 0;
    for (auto _ : state) {
        const fs::path path = Folder() / ("bare" + std::to_string(n++) + ".csv");
        if (!BareExport(path)) {
            state.SkipWithError("bare export failed");
            break;
        }
        state.PauseTiming();
        fs::remove(path);
        state.ResumeTiming();
    }
}
BENCHMARK(BareExportBench)->Name("BareReadAndWrite")->Unit(benchmark::kMillisecond)->Iterations(10);

// The two back to back in every iteration, so a busy machine slows both alike: the export's
// share as "ratio" of wall time and "cpu_ratio" of the thread's CPU time.
void ExportOverBareBench(benchmark::State& state)
{
    int n = 0;
    PairTimer pair;
    for (auto _ : state) {
        const fs::path bareFile = Folder() / ("pair-bare" + std::to_string(n) + ".csv");
        const fs::path exportFile = Folder() / ("pair-export" + std::to_string(n++) + ".csv");
        pair.Time([&] { BareExport(bareFile); },
                  [&] { ExportCsv(Database(), CaseSearchQuery({}), Paths::ToWide(exportFile), kTexts); });
        state.PauseTiming();
        fs::remove(bareFile);
        fs::remove(exportFile);
        state.ResumeTiming();
    }
    pair.Report(state);
}
BENCHMARK(ExportOverBareBench)->Name("ExportOverBare")->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    KeepFreedHeap();
    benchmark::Initialize(&argc, argv);
    Folder() = fs::temp_directory_path() / "TalvixExportBench";
    fs::remove_all(Folder());
    fs::create_directories(Folder());
    try {
        MakeStore();
    } catch (const CppSQLite3Exception& e) {
        std::fprintf(stderr, "the case store was not made: %s\n", e.ErrorMessage());
        return 1;
    }
    if (!Database().Open(MakeCaseStoreConnectionString(Paths::ToWide(Folder()) + L"/"))) {
        std::fprintf(stderr, "the case store did not open\n");
        return 1;
    }
    // The bare read and write gives the export's very bytes.
    if (!ExportCsv(Database(), CaseSearchQuery({}), Paths::ToWide(Folder() / "check-export.csv"), kTexts) ||
        !BareExport(Folder() / "check-bare.csv") ||
        ReadFileBytes(Folder() / "check-export.csv") != ReadFileBytes(Folder() / "check-bare.csv")) {
        std::fprintf(stderr, "the bare read and write does not give the export's file\n");
        return 1;
    }
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double exportTime = reporter.Time("ExportCsv");
    const double bare = reporter.Time("BareReadAndWrite");
    if (exportTime > 0 && bare > 0) {
        std::printf("\n%d cases; ExportCsv / the bare read and write of the same file: %.3f (target at most 3.00)\n",
                    kCases, exportTime / bare);
    }
    Database().Close();
    fs::remove_all(Folder());
    return 0;
}
