// Drevik's step chart as a user waits on it, on the dialog shown offscreen at its size, with
// step.db holding a year of daily rows (366 with today):
// - Redraw: the year chart drawn again (the kind toggle's work: the search, the chart
//   filled, and the view painted once), the labels unchanged;
// - WeekToYear: the range list switched from week to year, so the category labels are built
//   anew, and the view painted once;
// - BareYear, the reference: the same search and the same content drawn straight with
//   QPainter into an image of the chart's size, piece by piece (title, scales, grid, 31 row
//   labels turned upright, the line segment by segment, anti-aliased).
// Targets, in processor time: the redraw within 2 times the reference, the switch within 4.
// The counter "paints" is the view's paints per iteration, which must be 1.
#include "chart/ChartData.h"
#include "chart/ChartDrawing.h"
#include "chart/ChartStart.h"
#include "chart/ChartText.h"
#include "chart/dialogs/ChartDlg.h"
#include "common/files/Paths.h"
#include "common/text/CodePage.h"
#include "spo2/recording/StepStore.h"

#include "bench/KeepHeap.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int YearRows = 366;

struct ChartCase {
    std::filesystem::path folder;
    std::unique_ptr<CChartDlg> dialog;
};

ChartCase& TheCase()
{
    static ChartCase c;
    return c;
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

PaintCounter& Paints()
{
    static PaintCounter counter;
    return counter;
}

void WriteTexts(const std::filesystem::path& folder)
{
    const std::wstring text = L"[english]\r\ncharttitle=Step and SpO2 charts\r\ntime=Time\r\nstep=Steps\r\n"
                              L"calorie=Calories\r\nlastyearchart=Last year\r\nlastweekchart=Last week\r\n"
                              L"lastmonthchart=Last month\r\n";
    std::ofstream out(folder / "english.ini", std::ios::binary);
    const std::string bytes = "\xFF\xFE" + CodePage::WideToUtf16Le(text);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Lets the chart lay out and the view paint, as the event loop does after a handler.
void Settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

CChartDlg& Dialog()
{
    return *TheCase().dialog;
}

void ChooseRange(int range)
{
    Dialog().GetDlgItem<QComboBox>(CChartDlg::IDC_STEP_RANGE)->setCurrentIndex(range);
    Dialog().OnSelchangeStepRange();
    Settle();
}

// A program folder whose step.db, written by SpO2's store, ends today with a year of days;
// the dialog shown with the year chart.
void MakeCase()
{
    ChartCase& c = TheCase();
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
        for (int i = YearRows - 1; i >= 0; --i) {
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
    // Shown on the offscreen platform: the view paints into its window as on a screen.
    c.dialog->show();
    Settle();
    c.dialog->ChartControlItem().View()->viewport()->installEventFilter(&Paints());
    ChooseRange(2);
}

// What the reference needs of the chart's look: where the plot stands and the fonts, pens
// and colours of its parts, read once from the chart as it stands.
struct Look {
    QSize size;
    QColor frame;      // the view around the chart
    QRectF chartRect;  // the chart's rounded background
    qreal roundness = 0;
    QBrush chartBrush;
    QRectF plot;
    QFont titleFont;
    QFont labelFont;
    QFont axisTitleFont;
    QPen gridPen;
    QPen axisPen;
    QPen seriesPen;
    QColor textColor;
    bool uprightLabels = false;
};

Look ReadLook()
{
    QtChartControl& control = Dialog().ChartControlItem();
    Look look;
    look.size = control.View()->viewport()->size();
    look.frame = control.View()->viewport()->grab().toImage().pixelColor(1, 1);
    look.chartRect = control.Chart()->geometry();
    look.roundness = control.Chart()->backgroundRoundness();
    look.chartBrush = control.Chart()->backgroundBrush();
    look.plot = control.Chart()->plotArea().translated(control.Chart()->pos());
    look.titleFont = control.Chart()->titleFont();
    look.labelFont = control.CategoryAxisItem()->labelsFont();
    look.axisTitleFont = control.CategoryAxisItem()->titleFont();
    look.gridPen = control.ValueAxisItem()->gridLinePen();
    look.axisPen = control.ValueAxisItem()->linePen();
    look.seriesPen = control.Series(1)->pen();
    look.textColor = control.ValueAxisItem()->labelsColor();
    look.uprightLabels = control.CategoryAxisItem()->labelsAngle() != 0;
    return look;
}

std::string DaysAgo(int days)
{
    return ChartDrawing::DayText(
        std::chrono::year_month_day{std::chrono::sys_days(ChartDrawing::Today()) - std::chrono::days(days)});
}

bool SearchYear(std::vector<StepDayRow>& rows, StepMaxima& maxima)
{
    Drevik::CDbStepInfo db(".\\step.db");
    return db.SearchStepAllDay(rows, DaysAgo(365), DaysAgo(0), 0, maxima);
}

// The year chart's content drawn straight: each text, line and segment on its own.
void DrawBare(QPainter& painter, const Look& look, const std::vector<StepDayRow>& rows, const StepMaxima& maxima)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(QPoint(0, 0), look.size), look.frame);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.chartBrush);
    painter.drawRoundedRect(look.chartRect, look.roundness, look.roundness);
    painter.setBrush(Qt::NoBrush);
    const QRectF& plot = look.plot;
    painter.setPen(look.textColor);
    painter.setFont(look.titleFont);
    painter.drawText(QRectF(0, 0, look.size.width(), plot.top() - 10), Qt::AlignCenter, QStringLiteral("Last year"));

    // The value scale: five divisions, grid lines, ticks and their numbers.
    const double top = static_cast<double>(StepScaleTop(maxima.step));
    painter.setFont(look.labelFont);
    for (int i = 0; i <= 5; ++i) {
        const double y = plot.bottom() - plot.height() * i / 5;
        painter.setPen(look.gridPen);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(look.axisPen);
        painter.drawLine(QPointF(plot.left() - 5, y), QPointF(plot.left(), y));
        painter.setPen(look.textColor);
        painter.drawText(QRectF(0, y - 10, plot.left() - 8, 20), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(top * i / 5, 'f', 0));
    }
    painter.setFont(look.axisTitleFont);
    painter.save();
    painter.translate(12, plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-plot.height() / 2, -10, plot.height(), 20), Qt::AlignCenter, QStringLiteral("Steps"));
    painter.restore();

    // The rows: a label, a tick and a grid line every twelfth row, the labels upright.
    const int count = static_cast<int>(rows.size());
    const int step = std::max(count / 30, 1);
    const auto xOf = [&](int row) { return plot.left() + plot.width() * (row - 0.5) / std::max(count, 1); };
    painter.setFont(look.labelFont);
    for (int row = 1; row <= count; row += step) {
        const double x = xOf(row);
        painter.setPen(look.gridPen);
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setPen(look.axisPen);
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 5));
        painter.setPen(look.textColor);
        const QString label = QString::fromStdString(rows[static_cast<size_t>(row - 1)].date);
        if (look.uprightLabels) {
            painter.save();
            painter.translate(x, plot.bottom() + 8);
            painter.rotate(-90);
            painter.drawText(QRectF(-80, -10, 80, 20), Qt::AlignRight | Qt::AlignVCenter, label);
            painter.restore();
        } else {
            painter.drawText(QRectF(x - 40, plot.bottom() + 8, 80, 20), Qt::AlignCenter, label);
        }
    }
    painter.setPen(look.axisPen);
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    painter.drawLine(plot.bottomLeft(), plot.topLeft());
    painter.setPen(look.textColor);
    painter.setFont(look.axisTitleFont);
    painter.drawText(QRectF(plot.left(), look.size.height() - 24, plot.width(), 20), Qt::AlignCenter,
                     QStringLiteral("Time"));

    // The line, segment by segment.
    painter.setPen(look.seriesPen);
    QPointF last;
    for (int i = 0; i < count; ++i) {
        const QPointF point(xOf(i + 1), plot.bottom() - plot.height() * rows[static_cast<size_t>(i)].step / top);
        if (i > 0)
            painter.drawLine(last, point);
        last = point;
    }
}

void Search(benchmark::State& state)
{
    std::vector<StepDayRow> rows;
    for (auto _ : state) {
        StepMaxima maxima;
        benchmark::DoNotOptimize(SearchYear(rows, maxima));
    }
    if (static_cast<int>(rows.size()) != YearRows)
        state.SkipWithError("the search found other rows");
}

void Redraw(benchmark::State& state)
{
    ChooseRange(2);
    const int before = Paints().paints;
    for (auto _ : state) {
        Dialog().DrawStepChart();
        Settle();
    }
    state.counters["paints"] = static_cast<double>(Paints().paints - before) / static_cast<double>(state.iterations());
}

void WeekToYear(benchmark::State& state)
{
    int paints = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ChooseRange(0);
        const int before = Paints().paints;
        state.ResumeTiming();
        ChooseRange(2);
        paints += Paints().paints - before;
    }
    state.counters["paints"] = static_cast<double>(paints) / static_cast<double>(state.iterations());
}

void BareYear(benchmark::State& state)
{
    ChooseRange(2);
    const Look look = ReadLook();
    QImage image(look.size, QImage::Format_ARGB32_Premultiplied);
    std::vector<StepDayRow> rows;
    for (auto _ : state) {
        StepMaxima maxima;
        SearchYear(rows, maxima);
        QPainter painter(&image);
        DrawBare(painter, look, rows, maxima);
    }
    if (static_cast<int>(rows.size()) != YearRows)
        state.SkipWithError("the search found other rows");
}

BENCHMARK(Search)->Unit(benchmark::kMillisecond);
BENCHMARK(BareYear)->Unit(benchmark::kMillisecond);
BENCHMARK(Redraw)->Unit(benchmark::kMillisecond);
BENCHMARK(WeekToYear)->Unit(benchmark::kMillisecond);

// Collects the processor time of each run for the ratios: on a busy machine the wall time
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
    KeepFreedHeap();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    GetChartOptions().spo2 = false;
    SetChartLanguage(0);
    MakeCase();
    std::printf("chart size %dx%d pixels\n", Dialog().ChartControlItem().View()->width(),
                Dialog().ChartControlItem().View()->height());

    // The chart and its reference, for a person to compare.
    if (const char* shots = std::getenv("SUITE_SHOTS")) {
        std::filesystem::create_directories(shots);
        const std::filesystem::path folder(shots);
        ChooseRange(2);
        Dialog().ChartControlItem().View()->viewport()->grab().save(
            QString::fromStdString((folder / "ChartBench-Year.png").string()));
        const Look look = ReadLook();
        QImage image(look.size, QImage::Format_ARGB32_Premultiplied);
        std::vector<StepDayRow> rows;
        StepMaxima maxima;
        SearchYear(rows, maxima);
        {
            QPainter painter(&image);
            DrawBare(painter, look, rows, maxima);
        }
        image.save(QString::fromStdString((folder / "ChartBench-BareYear.png").string()));
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double bare = reporter.Seconds("BareYear");
    const double redraw = reporter.Seconds("Redraw");
    const double weekToYear = reporter.Seconds("WeekToYear");
    if (bare > 0 && redraw > 0 && weekToYear > 0) {
        std::printf("against the same search and bare QPainter drawing (processor time):\n"
                    "  redraw of the year chart:   %.2fx (target within 2x)\n"
                    "  switch from week to year:   %.2fx (target within 4x)\n",
                    redraw / bare, weekToYear / bare);
    }
    TheCase().dialog.reset();
    std::error_code ec;
    std::filesystem::remove_all(TheCase().folder, ec);
    Paths::SetProgramFolder({});
    benchmark::Shutdown();
    return 0;
}
