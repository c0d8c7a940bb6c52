// Talvix's skinned dialog at 1280 x 800: a size change (every anchored control moved, the
// band and tabs repainted and handed to the transparent buttons) with the repaint of the
// whole window, and the repaint alone. A 60 Hz frame is 16.7 ms; the target is a tenth.
#include "common/files/Paths.h"
#include "tests/ecg/shell/dialogs/SkinDialog.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QTableWidget>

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

// The floor: a plain dialog of the same size with a plain table of the same rows.
void PlainQtRepaint(benchmark::State& state)
{
    App();
    QDialog dialog;
    auto* table = new QTableWidget(30, 3, &dialog);
    table->setGeometry(12, 97, 1200, 600);
    for (int r = 0; r < 30; ++r) {
        for (int c = 0; c < 3; ++c) {
            table->setItem(r, c, new QTableWidgetItem(QStringLiteral("Patient %1").arg(r)));
        }
    }
    dialog.resize(1280, 800);
    dialog.show();
    QCoreApplication::processEvents();
    QImage frame(1280, 800, QImage::Format_RGB32);
    for (auto _ : state) {
        dialog.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}

BENCHMARK(RelayoutAndRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(RepaintOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(RelayoutAndRepaintOnScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainQtRepaint)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
