// Talvix's CSV export of a case store of 10,000 cases: ExportCsv (bound query, the nine
// fields quoted, the new file made whole through the atomic writer) against the same query
// with the same fields read and the same text written as plain UTF-16 into a stream. Target:
// the export within 3 times the bare query and write.
#include "ecg/review/CsvExport.h"

#include "common/files/Paths.h"
#include "common/store/AdoDatabase.h"
#include "common/store/AdoRecordset.h"
#include "common/store/CaseStore.h"
#include "common/store/CppSQLite3.h"
#include "common/text/CodePage.h"

#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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

void QueryAndWriteBench(benchmark::State& state)
{
    int n = 0;
    for (auto _ : state) {
        CADOCommand command(&Database());
        BindCaseQuery(command, CaseSearchQuery({}));
        CADORecordset rs(&Database());
        rs.Open(command);
        std::wstring text = CsvTitleLine(kTexts);
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
            CsvCase row;
            rs.GetFieldValue(L"CaseName", row.name);
            rs.GetFieldValue(L"CaseSex", row.sex);
            rs.GetFieldValue(L"CaseAge", row.age);
            rs.GetFieldValue(L"CaseSmpTime", row.smpTime);
            rs.GetFieldValue(L"CaseLength", row.length);
            rs.GetFieldValue(L"CaseRemark", row.remark);
            rs.GetFieldValue(L"CaseHR", row.hr);
            rs.GetFieldValue(L"CaseMark", row.mark);
            rs.GetFieldValue(L"Doctor", row.doctor);
            text += CsvCaseLine(row, kTexts);
        }
        rs.Close();
        const fs::path path = Folder() / ("plain" + std::to_string(n++) + ".csv");
        {
            std::ofstream file(path, std::ios::binary);
            file << "\xFF\xFE" << CodePage::WideToUtf16Le(text);
        }
        state.PauseTiming();
        fs::remove(path);
        state.ResumeTiming();
    }
}
BENCHMARK(QueryAndWriteBench)->Name("QueryAndPlainWrite")->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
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
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double exportTime = reporter.Time("ExportCsv");
    const double plain = reporter.Time("QueryAndPlainWrite");
    if (exportTime > 0 && plain > 0) {
        std::printf("\n%d cases; ExportCsv / query and plain UTF-16 write: %.3f (target at most 3.00)\n", kCases,
                    exportTime / plain);
    }
    Database().Close();
    fs::remove_all(Folder());
    return 0;
}
