// The Connect Device dialog shown over scripted devices on pseudo-terminals: a new-protocol
// device, an old device, a five-byte stream device and the BLE dongle with a finger and a wrist
// device. A 1 ms timer on the user-interface thread measures the longest gap between two of its
// ticks (the longest stall) while the dialog scans, from showing until every device is listed
// and the scan is complete; with it, the thread's own CPU time within that gap (on a loaded
// machine a gap may be mostly time the thread was not scheduled). Targets: the stall below
// 50 ms and below 2 % of the scan's length. The figures are the worst of the runs.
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

    double worstStallMs = 0;
    double worstBusyMs = 0;
    double worstShare = 0;
    double longestScanMs = 0;
    for (auto _ : state) {
        ScanPtyWorld world;
        CDlgScanCom dialog(nullptr, world.machine, world.memory);
        dialog.InitDialog();

        QElapsedTimer clock;
        double lastTickMs = 0;
        double lastCpuMs = 0;
        double stallMs = 0;
        double busyMs = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QEventLoop loop;
        bool complete = false;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            const double cpu = ThreadCpuMs();
            stallMs = std::max(stallMs, now - lastTickMs);
            busyMs = std::max(busyMs, cpu - lastCpuMs);
            lastTickMs = now;
            lastCpuMs = cpu;
            const ScanListControls& c = dialog.DeviceList().Controls();
            if (c.rows.size() == 5 && c.progress == 100) {
                complete = true;
                loop.quit();
            }
        });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        clock.start();
        lastCpuMs = ThreadCpuMs();
        ticker.start();
        dialog.show();
        loop.exec();
        const double scanMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        ticker.stop();
        if (!complete) {
            state.SkipWithError("the scan did not list every device");
            break;
        }
        state.SetIterationTime(scanMs / 1000.0);
        worstStallMs = std::max(worstStallMs, stallMs);
        worstBusyMs = std::max(worstBusyMs, busyMs);
        worstShare = std::max(worstShare, 100.0 * stallMs / scanMs);
        longestScanMs = std::max(longestScanMs, scanMs);
        dialog.hide();
    }
    state.counters["scan_ms"] = longestScanMs;
    state.counters["longest_stall_ms"] = worstStallMs;
    state.counters["stall_percent_of_scan"] = worstShare;
    state.counters["longest_busy_ms"] = worstBusyMs;
    GetSpO2Ini().Save();
    GetCustomIni().Save();
}

BENCHMARK(BM_ConnectDeviceScanStall)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
