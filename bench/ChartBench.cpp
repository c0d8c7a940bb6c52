// Drevik's year step chart: step.db searched, the chart built over Qt Charts and rendered
// offscreen at the dialog's chart size, with a year of daily rows (366) and with one row, in
// one run. The target: the whole year within 1.5 times the one row, since the data adds
// little to the drawing. Prints the ratio after the table.
#include "chart/ChartData.h"
#include "chart/ChartStart.h"
#include "chart/ChartText.h"
#include "chart/dialogs/ChartDlg.h"
#include "common/text/CodePage.h"
#include "common/files/Paths.h"
#include "spo2/recording/StepStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr int YearRows = 366;

struct ChartCase {
    std::filesystem::path folder;
    std::unique_ptr<CChartDlg> dialog;
};

std::map<int, ChartCase>& Cases()
{
    static std::map<int, ChartCase> cases;
    return cases;
}

void WriteTexts(const std::filesystem::path& folder)
{
    const std::wstring text = L"[english]\r\ncharttitle=Step and SpO2 charts\r\ntime=Time\r\nstep=Steps\r\n"
                              L"calorie=Calories\r\nlastyearchart=Last year\r\nlastweekchart=Last week\r\n";
    std::ofstream out(folder / "english.ini", std::ios::binary);
    const std::string bytes = "\xFF\xFE" + CodePage::WideToUtf16Le(text);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A program folder whose step.db, written by SpO2's store, ends today with `rows` days.
ChartCase MakeCase(int rows)
{
    ChartCase c;
    std::string pattern = (std::filesystem::temp_directory_path() / "chart-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "cannot create a scratch folder\n");
        std::exit(1);
    }
    c.folder = pattern;
    WriteTexts(c.folder);
    {
        CDbStepInfo store(Paths::ToWide(c.folder) + L"/");
        const auto today = ChartDrawing::Today();
        for (int i = rows - 1; i >= 0; --i) {
            const std::chrono::year_month_day day{std::chrono::sys_days(today) - std::chrono::days(i)};
            // Busier weekends and a spread of a few thousand steps from day to day.
            const int steps = 7000 + (i % 7 >= 5 ? 2500 : 0) + (i * 7919) % 4001 - 2000;
            int id = 0;
            store.InsertStepAllDay(0, Paths::ToWide(ChartDrawing::DayText(day)), steps / 40, steps, id);
        }
    }
    Paths::SetProgramFolder(c.folder);
    c.dialog = std::make_unique<CChartDlg>();
    c.dialog->InitDialog();
    // Shown on the offscreen platform, so the chart takes its place in the dialog.
    c.dialog->show();
    QCoreApplication::processEvents();
    c.dialog->GetDlgItem<QComboBox>(CChartDlg::IDC_STEP_RANGE)->setCurrentIndex(2);
    c.dialog->OnSelchangeStepRange();
    return c;
}

ChartCase& Use(int rows)
{
    ChartCase& c = Cases().at(rows);
    Paths::SetProgramFolder(c.folder);
    return c;
}

void Render(CChartDlg& dialog, QImage& image)
{
    QCoreApplication::sendPostedEvents();
    QChartView* view = dialog.ChartControlItem().View();
    image.fill(Qt::white);
    QPainter painter(&image);
    view->render(&painter);
}

QImage ChartImage(CChartDlg& dialog)
{
    return QImage(dialog.ChartControlItem().View()->size(), QImage::Format_ARGB32_Premultiplied);
}

void Search(benchmark::State& state)
{
    Use(static_cast<int>(state.range(0)));
    const std::string lower = ChartDrawing::DayText(
        std::chrono::year_month_day{std::chrono::sys_days(ChartDrawing::Today()) - std::chrono::days(365)});
    const std::string upper = ChartDrawing::DayText(ChartDrawing::Today());
    std::vector<StepDayRow> rows;
    for (auto _ : state) {
        Drevik::CDbStepInfo db(".\\step.db");
        StepMaxima maxima;
        benchmark::DoNotOptimize(db.SearchStepAllDay(rows, lower, upper, 0, maxima));
    }
    if (static_cast<int>(rows.size()) != state.range(0))
        state.SkipWithError("the search found other rows");
}

// The drawing with the chart's own deferred updates (its items' geometry), short of painting.
void SearchAndBuild(benchmark::State& state)
{
    ChartCase& c = Use(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        c.dialog->DrawStepChart();
        QCoreApplication::sendPostedEvents();
    }
}

void Render(benchmark::State& state)
{
    ChartCase& c = Use(static_cast<int>(state.range(0)));
    QImage image = ChartImage(*c.dialog);
    for (auto _ : state) {
        Render(*c.dialog, image);
    }
}

void Whole(benchmark::State& state)
{
    ChartCase& c = Use(static_cast<int>(state.range(0)));
    QImage image = ChartImage(*c.dialog);
    for (auto _ : state) {
        c.dialog->DrawStepChart();
        Render(*c.dialog, image);
    }
}

BENCHMARK(Search)->Arg(YearRows)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchAndBuild)->Arg(YearRows)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Render)->Arg(YearRows)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Whole)->Arg(YearRows)->Arg(1)->Unit(benchmark::kMillisecond);

// Collects the processor time of each run for the ratio: on a busy machine the wall time
// mostly measures the other processes.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.iterations > 0 && !run.error_occurred)
                seconds[run.benchmark_name()] = run.cpu_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median of repetitions when there are any, else the one run.
    double Seconds(const std::string& name) const
    {
        for (const std::string& key : {name + "_median", name}) {
            if (const auto it = seconds.find(key); it != seconds.end())
                return it->second;
        }
        return 0;
    }
};

} // namespace

int main(int argc, char** argv)
{
    // glibc hands freed heap back to the system between iterations and faults it in again in
    // the next, which swamps the figures with page faults; keep the heap instead.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    GetChartOptions().spo2 = false;
    SetChartLanguage(0);
    Cases().emplace(YearRows, MakeCase(YearRows));
    Cases().emplace(1, MakeCase(1));
    std::printf("chart size %dx%d pixels\n", Cases().at(1).dialog->ChartControlItem().View()->width(),
                Cases().at(1).dialog->ChartControlItem().View()->height());

    // The pictures the benchmark renders, for a person to look at.
    if (const char* shots = std::getenv("SUITE_SHOTS")) {
        for (auto& [rows, c] : Cases()) {
            Use(rows);
            QImage image = ChartImage(*c.dialog);
            Render(*c.dialog, image);
            std::filesystem::create_directories(shots);
            image.save(QString::fromStdString((std::filesystem::path(shots) / ("ChartBench-" + std::to_string(rows) + ".png")).string()));
        }
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double year = reporter.Seconds("Whole/366");
    const double one = reporter.Seconds("Whole/1");
    if (year > 0 && one > 0) {
        std::printf("year chart / one-row chart, searched, built and rendered (processor time): %.2fx (target within "
                    "1.5x)\n",
                    year / one);
    }
    for (auto& [rows, c] : Cases()) {
        c.dialog.reset();
        std::error_code ec;
        std::filesystem::remove_all(c.folder, ec);
    }
    Paths::SetProgramFolder({});
    benchmark::Shutdown();
    return 0;
}
