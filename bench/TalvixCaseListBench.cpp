// The review page's case list with 10,000 stored cases.
//
// BM_BareQuery: the list's query opened on the case store and its rows stepped through, nothing
// read. BM_QueryReadingFields: the same with the list's 11 fields read as texts.
// BM_FillCaseList: the page's FillCaseList of the same query (rows, cells, total, widths).
// BM_FillOverBare: both back to back, the fill's share as "ratio" (steadier on a busy machine).
// The fill must stay within 3 x the bare query.
#include "ecg/review/dialogs/CaseReviewDlg.h"

#include "bench/MedianReporter.h"
#include "common/files/Paths.h"
#include "common/store/AdoDatabase.h"
#include "common/store/AdoRecordset.h"
#include "common/store/CaseStore.h"
#include "common/store/CppSQLite3.h"
#include "ecg/review/CaseFilter.h"
#include "ecg/review/CaseList.h"
#include "ecg/shell/AppState.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/Settings.h"
#include "ecg/shell/dialogs/ReportListCtrl.h"
#include "platform/dialogs/DialogFonts.h"
#include "tests/support/TempFolder.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kCases = 10000;

QApplication& App()
{
    static int argc = 1;
    static char name[] = "TalvixCaseListBench";
    static char* argv[] = {name, nullptr};
    static QApplication* const app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

struct Fixture {
    TempFolder folder;
    CEcgAppState app;
    std::unique_ptr<CCaseReviewDlg> page;

    Fixture()
    {
        const std::string store = (folder / "CaseManage.mdb").string();
        CreateCaseStoreFile(store);
        CppSQLite3DB db;
        db.Open(store.c_str());
        db.ExecuteUpdate("BEGIN");
        {
            CppSQLite3Statement insert = db.CompileStatement(
                "INSERT INTO CaseManage (CaseID, CaseName, CaseSex, CaseAge, CaseType, CaseSmpTime, CaseLength, "
                "CaseRemark, CaseHR, CaseMark, Doctor) VALUES (?, ?, ?, ?, 0, ?, '7500', ?, '72', ?, 'Dr Who')");
            for (int i = 0; i < kCases; ++i) {
                char time[32];
                std::snprintf(time, sizeof time, "2013-%02d-%02d %02d:%02d:00", 1 + i % 12, 1 + i % 28, i % 24,
                              i % 60);
                insert.Bind(1, std::to_string(100000 + i).c_str());
                insert.Bind(2, ("Patient " + std::to_string(i)).c_str());
                insert.Bind(3, (i % 3 == 2) ? "2" : std::to_string(i % 3).c_str());
                insert.Bind(4, 20 + i % 70);
                insert.Bind(5, time);
                insert.Bind(6, "sinus rhythm");
                insert.Bind(7, "normal");
                insert.ExecuteUpdate();
                insert.Reset();
            }
        }
        db.ExecuteUpdate("COMMIT");
        db.Close();
        app.m_strExeDir = Paths::ToWide(folder.Path()) + L"/";
        app.m_strDataDir = app.m_strExeDir + L"data/";
        app.m_nAnalyze = 1;
        app.m_db.Open(MakeCaseStoreConnectionString(app.m_strExeDir));
        SetLanguageFolder(Paths::ToWide(std::filesystem::path(SUITE_SOURCE_DIR) / "res/talvix/language"));
        ScanLanguages();
        g_strLanguage = L"English";
        LoadCurrentLanguage();
        page = std::make_unique<CCaseReviewDlg>();
        page->InitDialog();
        page->resize(900, 480);
        page->show();
    }
};

Fixture& TheFixture()
{
    static Fixture* const fixture = new Fixture;
    return *fixture;
}

int StepBareQuery(CEcgAppState& app)
{
    CADOCommand command(&app.m_db);
    BindCaseQuery(command, AllCasesQuery());
    CADORecordset rs(&app.m_db);
    rs.Open(command);
    int rows = 0;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        ++rows;
    }
    rs.Close();
    return rows;
}

void BM_BareQuery(benchmark::State& state)
{
    CEcgAppState& app = TheFixture().app;
    for (auto _ : state) {
        if (StepBareQuery(app) != kCases) {
            state.SkipWithError("rows missing");
        }
    }
}
BENCHMARK(BM_BareQuery)->Name("BareQuery")->Unit(benchmark::kMillisecond);

void BM_QueryReadingFields(benchmark::State& state)
{
    CEcgAppState& app = TheFixture().app;
    for (auto _ : state) {
        CADOCommand command(&app.m_db);
        BindCaseQuery(command, AllCasesQuery());
        CADORecordset rs(&app.m_db);
        rs.Open(command);
        std::wstring text;
        size_t length = 0;
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
            for (const wchar_t* field : kCaseListFields) {
                rs.GetFieldValue(field, text);
                length += text.size();
            }
        }
        rs.Close();
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK(BM_QueryReadingFields)->Name("QueryReadingFields")->Unit(benchmark::kMillisecond);

void BM_FillCaseList(benchmark::State& state)
{
    CCaseReviewDlg& page = *TheFixture().page;
    for (auto _ : state) {
        page.FillCaseList(AllCasesQuery());
        QCoreApplication::processEvents();
        if (page.List().rowCount() != kCases) {
            state.SkipWithError("rows missing");
        }
    }
}
BENCHMARK(BM_FillCaseList)->Name("FillCaseList")->Unit(benchmark::kMillisecond);

// The two back to back in every iteration, so a busy machine slows both alike: "ratio" is
// the fill's time over the bare query's.
void BM_FillOverBare(benchmark::State& state)
{
    Fixture& fixture = TheFixture();
    double bare = 0;
    double fill = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        StepBareQuery(fixture.app);
        const auto t1 = std::chrono::steady_clock::now();
        fixture.page->FillCaseList(AllCasesQuery());
        QCoreApplication::processEvents();
        const auto t2 = std::chrono::steady_clock::now();
        bare += std::chrono::duration<double>(t1 - t0).count();
        fill += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = bare > 0 ? fill / bare : 0;
}
BENCHMARK(BM_FillOverBare)->Name("FillOverBare")->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    App();
    RegisterDialogFonts();
    TheFixture();
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double bare = reporter.Time("BareQuery");
    const double read = reporter.Time("QueryReadingFields");
    const double fill = reporter.Time("FillCaseList");
    if (bare > 0 && fill > 0) {
        std::printf("\nFillCaseList of %d cases: %.1f ms, %.2f x the bare query (%.1f ms); target 3 x\n", kCases, fill,
                    fill / bare, bare);
    }
    if (read > 0 && fill > 0) {
        std::printf("the query reading the list's fields: %.1f ms (fill %.2f x)\n", read, fill / read);
    }
    return 0;
}
