// Talvix's skinned dialog at 1280 x 800: a size change (every anchored control moved, the
// band and tabs repainted and handed to the transparent buttons) with the repaint of the
// whole window, and the repaint alone. Beside it, in the same run, a plain Qt dialog of the
// same size and the same number of controls (a table of the same rows, a progress bar,
// labels and buttons) laid out by Qt's layouts, with the same size change and repaint.
// Target: the skinned relayout and repaint within 1.2 times the plain dialog's (CPU time).
#include "common/files/Paths.h"
#include "tests/ecg/shell/dialogs/SkinDialog.h"

#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <cstdio>

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "TalvixShellBench";
    static char* argv[] = {name, nullptr};
    static QApplication* const app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

struct Fixture {
    Fixture()
    {
        App();
        Paths::SetProgramFolder(std::filesystem::path(SUITE_SOURCE_DIR) / "res" / "talvix");
        dialog = std::make_unique<SkinDialog>(2);
        dialog->InitDialog();
        dialog->resize(1280, 800);
        dialog->show();
        QCoreApplication::processEvents();
        frame = QImage(1280, 800, QImage::Format_RGB32);
    }
    std::unique_ptr<SkinDialog> dialog;
    QImage frame;
};

void RelayoutAndRepaint(benchmark::State& state)
{
    Fixture f;
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        f.dialog->resize(odd ? 1279 : 1280, odd ? 799 : 800);
        f.dialog->render(&f.frame);
        benchmark::DoNotOptimize(f.frame.constBits());
    }
}

void RepaintOnly(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state) {
        f.dialog->render(&f.frame);
        benchmark::DoNotOptimize(f.frame.constBits());
    }
}

// The same through the window's own backing store, as on screen.
void RelayoutAndRepaintOnScreen(benchmark::State& state)
{
    Fixture f;
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        f.dialog->resize(odd ? 1279 : 1280, odd ? 799 : 800);
        f.dialog->repaint();
    }
}

// The number of controls the skinned dialog holds (its direct child widgets), visible or not.
int SkinControlCount()
{
    static const int count = [] {
        Fixture f;
        return static_cast<int>(f.dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size());
    }();
    return count;
}

// A plain Qt dialog of the same size and number of controls: a table of the same 30 rows of
// three columns, a progress bar, a label, and buttons for the rest, in Qt's layouts.
struct PlainDialog {
    PlainDialog()
    {
        App();
        auto* layout = new QVBoxLayout(&dialog);
        auto* top = new QHBoxLayout;
        auto* bottom = new QHBoxLayout;
        auto* table = new QTableWidget(30, 3, &dialog);
        for (int r = 0; r < 30; ++r) {
            for (int c = 0; c < 3; ++c) {
                table->setItem(r, c, new QTableWidgetItem(QStringLiteral("Patient %1").arg(r)));
            }
        }
        auto* bar = new QProgressBar(&dialog);
        bar->setValue(60);
        auto* label = new QLabel(QStringLiteral("Ready"), &dialog);
        layout->addLayout(top);
        layout->addWidget(table, 1);
        layout->addWidget(bar);
        layout->addLayout(bottom);
        bottom->addWidget(label, 1);
        const int buttons = std::max(SkinControlCount() - 3, 0);
        for (int i = 0; i < buttons; ++i) {
            auto* button = new QPushButton(QStringLiteral("Button %1").arg(i + 1), &dialog);
            (i < 2 ? bottom : top)->addWidget(button);
        }
        dialog.resize(1280, 800);
        dialog.show();
        QCoreApplication::processEvents();
    }
    QDialog dialog;
    QImage frame{1280, 800, QImage::Format_RGB32};
};

void PlainQtRelayoutAndRepaint(benchmark::State& state)
{
    PlainDialog plain;
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        plain.dialog.resize(odd ? 1279 : 1280, odd ? 799 : 800);
        plain.dialog.render(&plain.frame);
        benchmark::DoNotOptimize(plain.frame.constBits());
    }
    state.counters["controls"] = static_cast<double>(plain.dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size());
}

void PlainQtRepaint(benchmark::State& state)
{
    PlainDialog plain;
    for (auto _ : state) {
        plain.dialog.render(&plain.frame);
        benchmark::DoNotOptimize(plain.frame.constBits());
    }
}

// The two compared are repeated and their medians taken: the machine may be shared.
BENCHMARK(RelayoutAndRepaint)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(RepaintOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(RelayoutAndRepaintOnScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainQtRelayoutAndRepaint)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(PlainQtRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Before any benchmark: the plain dialog's widgets are made before its body runs, and
    // interleaved repetitions may run it first.
    App();
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double skin = reporter.CpuTime("RelayoutAndRepaint");
    const double plain = reporter.CpuTime("PlainQtRelayoutAndRepaint");
    if (skin > 0 && plain > 0) {
        std::printf("\nCPU time; skinned relayout and repaint: %.3f ms, plain Qt dialog of %d controls: %.3f ms (%.2f x); "
                    "target within 1.2 x\n"
                    "repaint alone: skinned %.3f ms, plain %.3f ms\n",
                    skin, SkinControlCount(), plain, skin / plain, reporter.CpuTime("RepaintOnly"),
                    reporter.CpuTime("PlainQtRepaint"));
    }
    return 0;
}
