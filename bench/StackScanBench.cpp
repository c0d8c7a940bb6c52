// A forced wireless scan through both third-party stack bindings over their fake libraries,
// scripted to take their time: the Widcomm inquiry never completes (the cycle ends at its
// limit, 1 s) and the IVT inquiry never completes (the scan goes on after its wait, 1 s),
// after which the IVT stack connects one device. Measured on the user-interface thread,
// which runs the scan's messages between 1 ms event-loop passes: the longest stall of all
// seven scans (wall clock between two passes, which on a loaded machine includes time given
// to other programs), the thread's own CPU time inside that stall, the most CPU time of any
// one pass, and the stall's share of the scan's length. The same loop without a scan runs in
// the same program as the control: its longest stall is the machine's own noise. Target: the
// scan's own work in its longest stall below 50 ms.
#include "bench/ThreadCpu.h"
#include "spo2/app/Options.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/links/BsSdk.h"
#include "spo2/links/ScanEngine.h"
#include "spo2/links/WidcommBt.h"
#include "tests/spo2/links/StackMachine.h"
#include "tests/spo2/links/fakes/FakeBsSdkScript.h"
#include "tests/spo2/links/fakes/FakeWidcommScript.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/links/FakeScan.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <time.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

namespace {

void BM_StackScanStall(benchmark::State& state)
{
    CoreTestApp();
    TempProgramFolder folder;
    GetSpO2Ini().AddSection(IniName::General);
    GetSpO2Ini().AddSection(IniName::Scan);
    void* ivtLibrary = dlopen(FAKE_BSSDK_PATH, RTLD_NOW | RTLD_LOCAL);
    void* widcommLibrary = dlopen(FAKE_WIDCOMM_PATH, RTLD_NOW | RTLD_LOCAL);
    FakeBsSdkScript& ivt = *reinterpret_cast<FakeBsSdk_Script_t>(dlsym(ivtLibrary, "FakeBsSdk_Script"))();
    FakeWidcommScript& widcomm = *reinterpret_cast<FakeWidcomm_Script_t>(dlsym(widcommLibrary, "FakeWidcomm_Script"))();

    // Over all scans: the longest stall, with the CPU time inside it and the scan's length.
    double longestMs = 0;
    double longestStallCpuMs = 0;
    double longestStallScanMs = 0;
    double busiestMs = 0;
    for (auto _ : state) {
        ivt.Reset();
        widcomm.Reset();
        ivt.inquiryCompletes = false;
        FakeBtDevice device;
        device.handle = 11;
        device.services = {BtsdkSerialPortClass};
        ivt.devices = {device};
        widcomm.inquiryCompletes = false;
        GetSpO2Ini().SetValue(IniName::General, IniName::BthDriverProvider, L"", true);

        StackMachine machine;
        machine.ivtStack.SetInquiryWait(std::chrono::seconds(1));
        machine.widcommStack.SetInquiryLimit(std::chrono::seconds(1));
        machine.presentPorts = {20};
        FakeScanOwner owner;
        owner.choice = {false, true, true, false, L""};
        ScanMemory memory;
        auto engine = std::make_unique<ScanEngine>(owner, machine, memory);

        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        Clock::time_point last = start;
        double cpuLast = ThreadCpuMs();
        double stall = 0;
        double stallCpu = 0;
        double busy = 0;
        const auto pass = [&] {
            const Clock::time_point now = Clock::now();
            const double cpuNow = ThreadCpuMs();
            const double gap = std::chrono::duration<double, std::milli>(now - last).count();
            if (gap > stall) {
                stall = gap;
                stallCpu = cpuNow - cpuLast;
            }
            busy = std::max(busy, cpuNow - cpuLast);
            last = now;
            cpuLast = cpuNow;
        };
        const bool scan = state.range(0) != 0;
        if (scan) {
            engine->Refresh(true);
        }
        pass();
        while (scan ? owner.discovered.empty() || engine->WorkersRunning()
                    : Clock::now() - start < std::chrono::seconds(2)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            pass();
        }
        const double length = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (scan && engine->Ports() != std::vector<int>{20}) {
            state.SkipWithError("the scan did not connect the IVT device");
            break;
        }
        engine->StopAndClear();
        engine.reset();
        if (stall > longestMs) {
            longestMs = stall;
            longestStallCpuMs = stallCpu;
            longestStallScanMs = length;
        }
        busiestMs = std::max(busiestMs, busy);
    }
    ivt.Reset();
    widcomm.Reset();
    dlclose(ivtLibrary);
    dlclose(widcommLibrary);
    state.counters["longest_stall_ms"] = longestMs;
    state.counters["cpu_in_longest_stall_ms"] = longestStallCpuMs;
    state.counters["busiest_pass_cpu_ms"] = busiestMs;
    state.counters["scan_ms"] = longestStallScanMs;
    state.counters["stall_share_percent"] = longestStallScanMs > 0 ? 100.0 * longestMs / longestStallScanMs : 0;
}

} // namespace

// Argument 0: the same event loop for two seconds without a scan, the machine's own noise.
BENCHMARK(BM_StackScanStall)->Arg(0)->Arg(1)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
