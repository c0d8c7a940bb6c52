// The Connect Device dialog shown over scripted devices on pseudo-terminals: a new-protocol
// device, an old device, a five-byte stream device and the BLE dongle with a finger and a wrist
// device. A 1 ms timer on the user-interface thread measures the longest gap between two of its
// ticks (the longest stall) while the dialog scans, from showing until every device is listed
// and the scan is complete; with it, the thread's own CPU time within that gap (on a loaded
// machine a gap may be mostly time the thread was not scheduled) and the most CPU time between
// any two ticks. The figures are those of the longest stall of all runs. The same timer runs
// for two seconds without a dialog or a scan in the same program as the control: its longest
// stall is the machine's own noise. Target: the scan's own work in its longest stall below
// 50 ms.
#include "spo2/ui/dialogs/DlgScanCom.h"

#include "bench/ThreadCpu.h"
#include "common/language/LngTable.h"
#include "spo2/app/Options.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "tests/spo2/links/ScanPtyWorld.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

void BM_ConnectDeviceScanStall(benchmark::State& state)
{
    TestApp();
    TempProgramFolder folder;
    LoadLanguage(L"");
    SerialOnlyScanSettings();

    {
        // The process's first dialog loads fonts and style: not the scan's cost.
        FakeScanMachine idle;
        ScanMemory memory;
        CDlgScanCom warmUp(nullptr, idle, memory);
        warmUp.InitDialog();
        warmUp.show();
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();
        warmUp.hide();
    }

    // Over all runs: the longest stall, with the CPU time inside it and the scan's length.
    double longestMs = 0;
    double longestStallCpuMs = 0;
    double longestStallScanMs = 0;
    double busiestMs = 0;
    const bool scan = state.range(0) != 0;
    for (auto _ : state) {
        std::unique_ptr<ScanPtyWorld> world;
        std::unique_ptr<CDlgScanCom> dialog;
        if (scan) {
            world = std::make_unique<ScanPtyWorld>();
            dialog = std::make_unique<CDlgScanCom>(nullptr, world->machine, world->memory);
            dialog->InitDialog();
        }

        QElapsedTimer clock;
        double lastTickMs = 0;
        double lastCpuMs = 0;
        double stallMs = 0;
        double stallCpuMs = 0;
        double busyMs = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QEventLoop loop;
        bool complete = false;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            const double cpu = ThreadCpuMs();
            if (now - lastTickMs > stallMs) {
                stallMs = now - lastTickMs;
                stallCpuMs = cpu - lastCpuMs;
            }
            busyMs = std::max(busyMs, cpu - lastCpuMs);
            lastTickMs = now;
            lastCpuMs = cpu;
            if (!scan) {
                if (now >= 2000) {
                    complete = true;
                    loop.quit();
                }
                return;
            }
            const ScanListControls& c = dialog->DeviceList().Controls();
            if (c.rows.size() == 5 && c.progress == 100) {
                complete = true;
                loop.quit();
            }
        });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        clock.start();
        lastCpuMs = ThreadCpuMs();
        ticker.start();
        if (dialog) {
            dialog->show();
        }
        loop.exec();
        const double scanMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        ticker.stop();
        if (!complete) {
            state.SkipWithError("the scan did not list every device");
            break;
        }
        state.SetIterationTime(scanMs / 1000.0);
        if (stallMs > longestMs) {
            longestMs = stallMs;
            longestStallCpuMs = stallCpuMs;
            longestStallScanMs = scanMs;
        }
        busiestMs = std::max(busiestMs, busyMs);
        if (dialog) {
            dialog->hide();
        }
    }
    state.counters["scan_ms"] = longestStallScanMs;
    state.counters["longest_stall_ms"] = longestMs;
    state.counters["cpu_in_longest_stall_ms"] = longestStallCpuMs;
    state.counters["busiest_tick_cpu_ms"] = busiestMs;
    state.counters["stall_percent_of_scan"] = longestStallScanMs > 0 ? 100.0 * longestMs / longestStallScanMs : 0;
    GetSpO2Ini().Save();
    GetCustomIni().Save();
}

// Argument 0: the same timer for two seconds without a dialog or a scan, the machine's noise.
BENCHMARK(BM_ConnectDeviceScanStall)->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
