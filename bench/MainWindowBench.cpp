// The main window's own share of a live session.
//
// BM_MainWindowDemoMinute: the main window with the demonstration running for 60 seconds of
// the clock (timers on the manual clock, every posted message delivered as the event loop
// would). The main window's own work is what it does for the live view's messages (status
// panes, menu and toolbar state, title); everything else of the run (decoding, drawing,
// trends, alarms) is the live view's. "main_percent" is the main window's processor time as a share of
// the live view's; it must stay under 2.
#include "spo2/ui/dialogs/DlgSpO2Main.h"

#include "platform/DialogCodes.h"
#include "platform/PrivateMessages.h"
#include "spo2/live/DlgManager.h"
#include "spo2/live/dialogs/DlgManagerView.h"
#include "tests/support/ManualTimerService.h"
#include "tests/support/TempFolder.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "MainWindowBench";
    static char* argv[] = {name, nullptr};
    static QApplication* const app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

class NoUserUi : public MainWindowUi {
public:
    ConnectChoice RunConnectDialog(QWidget*) override { return {}; }
    std::optional<std::wstring> ChooseRecordingFile(QWidget*, const std::wstring&, const std::wstring&) override
    {
        return std::nullopt;
    }
    int RunUserFileQuery(const std::wstring&, std::wstring&) override { return IDCANCEL; }
    int SelectLanguage() override { return 0; }
    int RunUserInfo(QWidget*, SpO2UserInfo&, std::wstring&) override { return IDCANCEL; }
    std::optional<std::wstring> AskDeviceUniqueId(QWidget*, const std::wstring&) override { return std::nullopt; }
};

// The main window with a stopwatch on the messages it handles for the live view.
class TimedMain : public CDlgSpO2Main {
public:
    TimedMain() : CDlgSpO2Main(nullptr, std::make_unique<NoUserUi>()) {}

    double ownSeconds = 0;
    long messages = 0;

protected:
    bool event(QEvent* event) override
    {
        const auto type = static_cast<unsigned>(event->type());
        const bool mine = type >= WM_USER && type < PrivateMessageId(PrivateMessage::Count);
        if (!mine) {
            return CDlgSpO2Main::event(event);
        }
        const double start = ThreadSeconds();
        const bool handled = CDlgSpO2Main::event(event);
        ownSeconds += ThreadSeconds() - start;
        ++messages;
        return handled;
    }
};

void BM_MainWindowDemoMinute(benchmark::State& state)
{
    App();
    TempProgramFolder folder;
    double mainSeconds = 0;
    double totalSeconds = 0;
    long messages = 0;
    for (auto _ : state) {
        ManualTimerService timers;
        TimedMain main;
        main.show();
        const double start = ThreadSeconds();
        main.OnCommand(MainCommand::StartDemo);
        timers.Advance(60 * 1000);
        main.OnCommand(MainCommand::Close);
        ManualTimerService::DeliverPostedEvents();
        totalSeconds += ThreadSeconds() - start;
        mainSeconds += main.ownSeconds;
        messages += main.messages;
    }
    const double liveSeconds = totalSeconds - mainSeconds;
    state.counters["main_ms"] = mainSeconds * 1000.0 / static_cast<double>(state.iterations());
    state.counters["live_ms"] = liveSeconds * 1000.0 / static_cast<double>(state.iterations());
    state.counters["messages"] = static_cast<double>(messages) / static_cast<double>(state.iterations());
    state.counters["main_percent"] = liveSeconds > 0 ? 100.0 * mainSeconds / liveSeconds : 0;
}
BENCHMARK(BM_MainWindowDemoMinute)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
