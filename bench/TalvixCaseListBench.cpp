// The review page's case list over large case stores.
//
// The fill reads the IDs of the search (and so its count) and the cells of the first run of
// rows, those the list shows first; the list reads other rows when it shows them.
// BareRead: the same reads straight through SQLite on a connection of its own: the IDs of
// "Select * from CaseManage order by ID" stepped with sqlite3_step into a vector, then the 11
// columns of the first run of them by the same bound statement, each cell made the text the
// list shows (sqlite3_column_text into a QString, the sex and length as shown). FillCaseList:
// the page's fill of that query, which does those reads and hands the cells to the list (no
// paint). FillOverBare: both back to back in each iteration, the fill's share as "ratio" of
// wall time and "cpu_ratio" of the thread's CPU time (target: within 3 x).
// QueryReadingFields and ForwardOnlyReadingFields: the recordset reading the 11 fields of every
// row, as a static cursor and forward only.
//
// PageStartSmall/20 and PageStartLarge/20000: a new page over a store of that many cases with
// 4 kB remarks (about 90 MB at 20,000): set-up, search and first paint, as the window's start
// does it, on a connection opened just before, as the program's start opens it; "peak_MB" is
// the peak memory above what was in use before. PageStartLargeOverSmall: the two back to back
// in each iteration, the 20,000 cases' share as "ratio" and "cpu_ratio" (target: within 1.5 x).
//
// Run pinned to one core: taskset -c 7 build/bench/TalvixCaseListBench --benchmark_repetitions=5
#include "ecg/review/dialogs/CaseReviewDlg.h"

#include "bench/KeepHeap.h"
#include "bench/MedianReporter.h"
#include "bench/PeakMemory.h"
#include "bench/ThreadCpu.h"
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

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>
#include <memory>
#include <string>

namespace {

constexpr int kCases = 10000;
// The rows the list reads at a time (its run), from the first: those it shows first.
constexpr int kFirstRun = 64;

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

// The fill's reads straight through SQLite, on a connection of its own that stays open as the
// page's does: the IDs of the list's query, then the list's cells of the first run of them.
int BareRead(const Store& store)
{
    static sqlite3* const db = [&] {
        sqlite3* opened = nullptr;
        sqlite3_open_v2((store.folder / "CaseManage.mdb").string().c_str(), &opened, SQLITE_OPEN_READONLY, nullptr);
        return opened;
    }();
    std::vector<int> ids;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "Select ID from CaseManage order by ID", -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ids.push_back(sqlite3_column_int(statement, 0));
    }
    sqlite3_finalize(statement);

    const size_t run = std::min<size_t>(ids.size(), kFirstRun);
    std::string sql = "Select ID, CaseID, CaseName, CaseSex, CaseAge, CaseLength, CaseSmpTime, CaseHR, CaseMark, "
                      "CaseRemark, Doctor from CaseManage where ID in (";
    for (size_t i = 0; i < run; ++i) {
        sql += i ? ", ?" : "?";
    }
    sql += ") order by ID";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    for (size_t i = 0; i < run; ++i) {
        sqlite3_bind_int(statement, static_cast<int>(i + 1), ids[i]);
    }
    static const QString sex[] = {QStringLiteral("Male"), QStringLiteral("Female")};
    std::vector<std::vector<QString>> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<QString>& row = rows.emplace_back();
        row.reserve(11);
        for (int c = 0; c < 11; ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
            QString cell = QString::fromUtf8(text, sqlite3_column_bytes(statement, c));
            if (c == 3) {
                cell = cell == QLatin1String("0") ? sex[0] : cell == QLatin1String("1") ? sex[1] : QString();
            } else if (c == 5) {
                cell = QString::number(cell.toInt() / 250) + QLatin1Char('s');
            }
            row.push_back(std::move(cell));
        }
    }
    sqlite3_finalize(statement);
    benchmark::DoNotOptimize(rows.data());
    return static_cast<int>(ids.size() + rows.size());
}

// The page's fill: the rows found, the first run of them read.
int Fill(CCaseReviewDlg& page)
{
    page.FillCaseList(AllCasesQuery());
    return page.List().rowCount() + page.List().LoadedRowCount();
}

void BM_BareRead(benchmark::State& state)
{
    Fixture& f = TheFixture();
    BareRead(f.store); // the bare connection opens
    for (auto _ : state) {
        if (BareRead(f.store) != kCases + kFirstRun) {
            state.SkipWithError("rows missing");
        }
    }
}
BENCHMARK(BM_BareRead)->Name("BareRead")->Unit(benchmark::kMillisecond);

void BM_FillCaseList(benchmark::State& state)
{
    CCaseReviewDlg& page = *TheFixture().page;
    for (auto _ : state) {
        if (Fill(page) != kCases + kFirstRun) {
            state.SkipWithError("rows missing");
        }
    }
}
BENCHMARK(BM_FillCaseList)->Name("FillCaseList")->Unit(benchmark::kMillisecond);

// The two back to back in every iteration, so a busy machine slows both alike.
void BM_FillOverBare(benchmark::State& state)
{
    Fixture& f = TheFixture();
    // Once untimed: the bare connection opens, and both find the store's pages at hand.
    BareRead(f.store);
    Fill(*f.page);
    PairTimer pair;
    for (auto _ : state) {
        pair.Time([&] { BareRead(f.store); }, [&] { Fill(*f.page); });
    }
    pair.Report(state);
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

// A store of that many cases with 4 kB remarks, made once.
const Store& LargeStore(int cases)
{
    static std::map<int, std::unique_ptr<Store>> stores;
    auto& store = stores[cases];
    if (!store) {
        store = std::make_unique<Store>(cases, 4096);
    }
    return *store;
}

// A new page over the store, up to its first paint.
std::unique_ptr<CCaseReviewDlg> StartPage()
{
    auto page = std::make_unique<CCaseReviewDlg>();
    page->InitDialog();
    page->resize(900, 480);
    page->show();
    page->grab();
    return page;
}

void BM_PageStart(benchmark::State& state)
{
    Fixture& f = TheFixture();
    const int cases = static_cast<int>(state.range(0));
    const Store& store = LargeStore(cases);
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.UseStore(store);
        const double before = PeakMemory::CurrentMb();
        PeakMemory::Reset();
        state.ResumeTiming();
        std::unique_ptr<CCaseReviewDlg> page = StartPage();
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
BENCHMARK(BM_PageStart)->Name("PageStartSmall")->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PageStart)->Name("PageStartLarge")->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The page over 20 and over 20,000 cases back to back in every iteration.
void BM_PageStartLargeOverSmall(benchmark::State& state)
{
    Fixture& f = TheFixture();
    const Store& small = LargeStore(20);
    const Store& large = LargeStore(20000);
    // Once untimed: what the first page of a run sets up once.
    f.UseStore(small);
    StartPage().reset();
    QCoreApplication::processEvents();
    PairTimer pair;
    for (auto _ : state) {
        // Each on a connection opened just before, as the program's start opens it.
        std::unique_ptr<CCaseReviewDlg> smallPage;
        std::unique_ptr<CCaseReviewDlg> largePage;
        pair.Time([&] { f.UseStore(small); }, [&] { smallPage = StartPage(); }, [&] { f.UseStore(large); },
                  [&] { largePage = StartPage(); });
        if (smallPage->List().rowCount() != 20 || largePage->List().rowCount() != 20000) {
            state.SkipWithError("rows missing");
        }
        smallPage.reset();
        largePage.reset();
        QCoreApplication::processEvents();
    }
    pair.Report(state);
    f.UseStore(f.store);
}
BENCHMARK(BM_PageStartLargeOverSmall)->Name("PageStartLargeOverSmall")->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    KeepFreedHeap();
    benchmark::Initialize(&argc, argv);
    App();
    RegisterDialogFonts();
    TheFixture();
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double bare = reporter.Time("BareRead");
    const double fill = reporter.Time("FillCaseList");
    const double small = reporter.Time("PageStartSmall");
    const double large = reporter.Time("PageStartLarge");
    if (bare > 0 && fill > 0) {
        std::printf("\nFillCaseList of %d cases: %.2f ms, %.2f x the bare SQLite reads of the same rows (%.2f ms); "
                    "target 3 x\n",
                    kCases, fill, fill / bare, bare);
    }
    if (small > 0 && large > 0) {
        std::printf("a new page over 20,000 cases: %.1f ms, %.2f x over 20 cases (%.1f ms); target 1.5 x\n", large,
                    large / small, small);
    }
    return 0;
}
