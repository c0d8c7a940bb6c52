// Opening a case in the review page: the derived sample files made from ecg.dat.
//
// Derive/7500, /16383 and /524288: DeriveCaseFiles in a fresh case folder for a 30 s strip,
// the longest record a device describes (kMaxEcgSamples) and a 1 MB ecg.dat (refused now);
// "files_MB" is what the derived files take on disk, "peak_MB" the peak memory above what was
// in use before. OpenCase: the page's Case Review button on the longest record, from the click
// until the trace panel is there, the derivation included: the user's wait, which must stay well
// under a second.
#include "ecg/review/dialogs/CaseReviewDlg.h"

#include "bench/PeakMemory.h"
#include "common/files/Paths.h"
#include "common/store/CaseStore.h"
#include "common/store/CppSQLite3.h"
#include "ecg/review/EcgFiles.h"
#include "ecg/shell/AppState.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/Settings.h"
#include "ecg/shell/dialogs/ReportListCtrl.h"
#include "platform/dialogs/DialogFonts.h"
#include "tests/ecg/review/EcgStrip.h"
#include "tests/support/TempFolder.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <system_error>

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "TalvixCaseOpenBench";
    static char* argv[] = {name, nullptr};
    static QApplication* const app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// n samples of a plausible strip, repeated as needed.
std::vector<int16_t> Samples(size_t n)
{
    const std::vector<int16_t> strip = EcgStrip(30);
    std::vector<int16_t> samples(n);
    for (size_t i = 0; i < n; ++i) {
        samples[i] = strip[i % strip.size()];
    }
    return samples;
}

void RemoveDerived(const CaseSampleFiles& files)
{
    std::error_code ignored;
    std::filesystem::remove(files.ecg1k, ignored);
    std::filesystem::remove(files.tmpEcg, ignored);
}

double DerivedMb(const CaseSampleFiles& files)
{
    std::error_code error;
    double bytes = 0;
    for (const auto& path : {files.ecg1k, files.tmpEcg}) {
        const auto size = std::filesystem::file_size(path, error);
        bytes += error ? 0 : static_cast<double>(size);
    }
    return bytes / (1024.0 * 1024.0);
}

void BM_Derive(benchmark::State& state)
{
    TempFolder folder;
    const CaseSampleFiles files = SampleFilesIn(Below::OpenRoot(folder.Path()));
    WriteEcgSamples(files.ecg, Samples(static_cast<size_t>(state.range(0))));
    double peak = 0;
    double size = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RemoveDerived(files);
        const double before = PeakMemory::CurrentMb();
        PeakMemory::Reset();
        state.ResumeTiming();
        const DeriveResult result = DeriveCaseFiles(files);
        state.PauseTiming();
        peak = std::max(peak, PeakMemory::PeakMb() - before);
        size = DerivedMb(files);
        state.counters["ready"] = result == DeriveResult::Ready ? 1 : 0;
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    state.counters["files_MB"] = size;
}
BENCHMARK(BM_Derive)->Name("Derive")->Arg(7500)->Arg(static_cast<int64_t>(kMaxEcgSamples))->Arg(524288)
    ->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenCase(benchmark::State& state)
{
    TempFolder folder;
    CEcgAppState app;
    app.m_strExeDir = Paths::ToWide(folder.Path()) + L"/";
    app.m_strDataDir = app.m_strExeDir + L"data/";
    app.m_nAnalyze = 1;
    const std::string store = (folder / "CaseManage.mdb").string();
    CreateCaseStoreFile(store);
    {
        CppSQLite3DB db;
        db.Open(store.c_str());
        db.ExecuteUpdate("INSERT INTO CaseManage (CaseName, CaseSmpTime, CaseLength, CaseType) "
                         "VALUES ('Longest', '2013-05-06 10:00:00', '16383', -1)");
    }
    const CaseFolder made = MakeCaseFolder(app.m_strDataDir, L"2013-05-06 10:00:00", 1);
    const CaseSampleFiles files = SampleFilesIn(made.folder);
    WriteEcgSamples(files.ecg, Samples(kMaxEcgSamples));
    app.m_db.Open(MakeCaseStoreConnectionString(app.m_strExeDir));
    SetLanguageFolder(Paths::ToWide(std::filesystem::path(SUITE_SOURCE_DIR) / "res/talvix/language"));
    ScanLanguages();
    g_strLanguage = L"English";
    LoadCurrentLanguage();
    CCaseReviewDlg page;
    page.InitDialog();
    page.resize(900, 480);
    page.show();
    page.grab();
    for (auto _ : state) {
        state.PauseTiming();
        RemoveDerived(files);
        page.SetWaveMode(false);
        page.List().selectRow(0);
        state.ResumeTiming();
        page.OnCaseReview();
        page.grab();
        if (!page.IsWaveMode()) {
            state.SkipWithError("the case did not open");
        }
    }
}
BENCHMARK(BM_OpenCase)->Name("OpenCase")->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    App();
    RegisterDialogFonts();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
