// The review page's case list over large case stores.
//
// BareStep: the list's query ("Select * from CaseManage order by ID") over 10,000 cases,
// stepped with sqlite3_step and the list's 11 columns read as text (sqlite3_column_text): what
// any reading of every row costs at the least. FillCaseList: the page's fill of the same query
// with the list's paint of the rows it shows. FillOverBare: both back to back in each
// iteration, the fill's share as "ratio" (target: within 3 x). QueryReadingFields and
// ForwardOnlyReadingFields: the recordset reading the 11 fields of every row, as a static
// cursor and forward only (the CSV export's read).
//
// PageStart/20 and PageStart/20000: a new page over a store of that many cases with 4 kB
// remarks (about 90 MB at 20,000): set-up, search and first paint, as the window's start does
// it; "peak_MB" is the peak memory above what was in use before.
#include "ecg/review/dialogs/CaseReviewDlg.h"

#include "bench/MedianReporter.h"
#include "bench/PeakMemory.h"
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
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <map>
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

// A case store in its own program folder: `cases` rows, remarks of `remarkBytes`.
struct Store {
    TempFolder folder;

    Store(int cases, size_t remarkBytes)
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
            const std::string longRemark(remarkBytes, 'r');
            for (int i = 0; i < cases; ++i) {
                char time[32];
                std::snprintf(time, sizeof time, "2013-%02d-%02d %02d:%02d:00", 1 + i % 12, 1 + i % 28, i % 24,
                              i % 60);
                insert.Bind(1, std::to_string(100000 + i).c_str());
                insert.Bind(2, ("Patient " + std::to_string(i)).c_str());
                insert.Bind(3, (i % 3 == 2) ? "2" : std::to_string(i % 3).c_str());
                insert.Bind(4, 20 + i % 70);
                insert.Bind(5, time);
                insert.Bind(6, remarkBytes ? longRemark.c_str() : "sinus rhythm");
                insert.Bind(7, "normal");
                insert.ExecuteUpdate();
                insert.Reset();
            }
        }
        db.ExecuteUpdate("COMMIT");
        db.Close();
    }
    std::wstring ExeDir() const { return Paths::ToWide(folder.Path()) + L"/"; }
};

struct Fixture {
    Store store{kCases, 0};
    CEcgAppState app;
    std::unique_ptr<CCaseReviewDlg> page;

    Fixture()
    {
        UseStore(store);
        SetLanguageFolder(Paths::ToWide(std::filesystem::path(SUITE_SOURCE_DIR) / "res/talvix/language"));
        ScanLanguages();
        g_strLanguage = L"English";
        LoadCurrentLanguage();
        app.m_nAnalyze = 1;
        page = std::make_unique<CCaseReviewDlg>();
        page->InitDialog();
        page->resize(900, 480);
        page->show();
    }

    void UseStore(const Store& other)
    {
        app.m_db.Close();
        app.m_strExeDir = other.ExeDir();
        app.m_strDataDir = app.m_strExeDir + L"data/";
        app.m_db.Open(MakeCaseStoreConnectionString(app.m_strExeDir));
    }
};

Fixture& TheFixture()
{
    static Fixture* const fixture = new Fixture;
    return *fixture;
}

// The list's query and columns straight through SQLite, on a connection of its own that stays
// open as the page's does.
int BareStep(const Store& store)
{
    static sqlite3* const db = [&] {
        sqlite3* opened = nullptr;
        sqlite3_open_v2((store.folder / "CaseManage.mdb").string().c_str(), &opened, SQLITE_OPEN_READONLY, nullptr);
        return opened;
    }();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "Select * from CaseManage order by ID", -1, &statement, nullptr);
    static const char* const columns[] = {"ID", "CaseID", "CaseName", "CaseSex", "CaseAge", "CaseLength",
                                          "CaseSmpTime", "CaseHR", "CaseMark", "CaseRemark", "Doctor"};
    int index[11];
    for (int c = 0; c < 11; ++c) {
        index[c] = -1;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            if (sqlite3_stricmp(sqlite3_column_name(statement, i), columns[c]) == 0) {
                index[c] = i;
            }
        }
    }
    int rows = 0;
    size_t length = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (const int i : index) {
            const unsigned char* text = sqlite3_column_text(statement, i);
            length += text ? static_cast<size_t>(sqlite3_column_bytes(statement, i)) : 0;
        }
        ++rows;
    }
    benchmark::DoNotOptimize(length);
    sqlite3_finalize(statement);
    return rows;
}

// The fill as the user sees it: the rows found and the rows shown read.
void Fill(CCaseReviewDlg& page)
{
    page.FillCaseList(AllCasesQuery());
    page.List().grab();
}

void BM_BareStep(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state) {
        if (BareStep(f.store) != kCases) {
            state.SkipWithError("rows missing");
        }
    }
}
BENCHMARK(BM_BareStep)->Name("BareStep")->Unit(benchmark::kMillisecond);

void BM_FillCaseList(benchmark::State& state)
{
    CCaseReviewDlg& page = *TheFixture().page;
    for (auto _ : state) {
        Fill(page);
        if (page.List().rowCount() != kCases) {
            state.SkipWithError("rows missing");
        }
    }
}
BENCHMARK(BM_FillCaseList)->Name("FillCaseList")->Unit(benchmark::kMillisecond);

// The two back to back in every iteration, so a busy machine slows both alike.
void BM_FillOverBare(benchmark::State& state)
{
    Fixture& f = TheFixture();
    double bare = 0;
    double fill = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        BareStep(f.store);
        const auto t1 = std::chrono::steady_clock::now();
        Fill(*f.page);
        const auto t2 = std::chrono::steady_clock::now();
        bare += std::chrono::duration<double>(t1 - t0).count();
        fill += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = bare > 0 ? fill / bare : 0;
}
BENCHMARK(BM_FillOverBare)->Name("FillOverBare")->Unit(benchmark::kMillisecond)->Iterations(20);

template <bool kForwardOnly>
void BM_ReadingFields(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state) {
        CADOCommand command(&f.app.m_db);
        BindCaseQuery(command, AllCasesQuery());
        CADORecordset rs(&f.app.m_db);
        if constexpr (kForwardOnly) {
            rs.OpenForwardOnly(command);
        } else {
            rs.Open(command);
        }
        std::wstring text;
        size_t length = 0;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            for (const wchar_t* field : kCaseListFields) {
                rs.GetFieldValue(field, text);
                length += text.size();
            }
        }
        rs.Close();
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK(BM_ReadingFields<false>)->Name("QueryReadingFields")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadingFields<true>)->Name("ForwardOnlyReadingFields")->Unit(benchmark::kMillisecond);

// A new page over a store of that many cases with 4 kB remarks, up to its first paint.
void BM_PageStart(benchmark::State& state)
{
    Fixture& f = TheFixture();
    static std::map<int, std::unique_ptr<Store>> stores;
    const int cases = static_cast<int>(state.range(0));
    auto& store = stores[cases];
    if (!store) {
        store = std::make_unique<Store>(cases, 4096);
    }
    f.UseStore(*store);
    double peak = 0;
    for (auto _ : state) {
        const double before = PeakMemory::CurrentMb();
        PeakMemory::Reset();
        auto page = std::make_unique<CCaseReviewDlg>();
        page->InitDialog();
        page->resize(900, 480);
        page->show();
        page->grab();
        if (page->List().rowCount() != cases) {
            state.SkipWithError("rows missing");
        }
        peak = std::max(peak, PeakMemory::PeakMb() - before);
        state.PauseTiming();
        page.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    f.UseStore(f.store);
}
BENCHMARK(BM_PageStart)->Name("PageStart")->Arg(20)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(5);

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
    const double bare = reporter.Time("BareStep");
    const double fill = reporter.Time("FillCaseList");
    const double forward = reporter.Time("ForwardOnlyReadingFields");
    if (bare > 0 && fill > 0) {
        std::printf("\nFillCaseList of %d cases: %.1f ms, %.2f x the bare sqlite3_step loop (%.1f ms); target 3 x\n",
                    kCases, fill, fill / bare, bare);
    }
    if (bare > 0 && forward > 0) {
        std::printf("the forward-only recordset reading every row's 11 fields: %.1f ms (%.2f x the bare loop)\n",
                    forward, forward / bare);
    }
    return 0;
}
