// Generate Report as the full study with all three outputs, of a 24-hour night (with PI,
// events and missing runs; 12 pages) and of a week (84 pages, the wait users meet longest):
// the portable pages (PNG at 300 dpi, bundled and LZMA-compressed), the PNG pages (150 dpi,
// bundled) and the PDF, through the printer with its wait box over a window and the real
// bundler, as the main window runs it. Beside each, in the same run, the bare work those
// outputs need: the same pages drawn into images at both resolutions and the PDF written, on
// one thread, without encoding a page or making a bundle. While the report is made, a 1 ms
// timer on the user-interface thread measures the longest gap between two of its ticks: the
// longest stall, over every run, with the thread's own CPU time within it (on a busy machine
// a gap may be mostly time the thread was not given). Targets: each report within 2 times its
// bare work, the longest stall below 100 ms.
//
// Beside them, the compression of the night's portable bundle alone, the report's longest
// step on one thread: the report's own encoder against liblzma's quickest LZMA-Alone search
// (fast mode, a 4-byte hash chain followed one link, matches taken at 16 bytes, the same
// window).
//
// The report's pages are encoded on threads of their own beside the drawing of the next ones:
// run it on four cores, with interleaved repetitions so that a machine that slows down for a
// while slows both sides of a ratio (the ratios are then of the medians):
// taskset -c 4-7 build/bench/GenerateReportBench --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true
// The CPU time of all threads, printed beside, is the whole work against the bare work, what one
// core would take.
#include "spo2/report/dialogs/SmpPrinter.h"

#include "platform/cpu/VectorState.h"
#include "common/files/Paths.h"
#include "common/language/LngTable.h"
#include "common/text/CodePage.h"
#include "platform/painting/Dc.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/recording/Spo2Data.h"
#include "spo2/report/FullStudyDisplay.h"
#include "spo2/report/PngHandle.h"
#include "spo2/report/ReportFrame.h"
#include "spo2/report/ReportState.h"
#include "spo2/report/draw/PrintTarget.h"
#include "spo2/report/draw/ReportWorker.h"
#include "tests/support/LongRecording.h"
#include "tests/support/LzmaAloneDecode.h"
#include "tests/support/TempFolder.h"

#include "bench/MedianReporter.h"
#include "bench/ReportNight.h"
#include "bench/ThreadCpu.h"

#include <benchmark/benchmark.h>
#include <lzma.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

// A recording beside its report type file in the data folder, and its full study's pages.
struct Study {
    const char* name; // the recording's file name without its extension
    int seconds;
    std::shared_ptr<const SpO2Data> data;
    int pages = 0;
};

Study& Night()
{
    static Study study{"night", 24 * 3600, nullptr};
    return study;
}

Study& Week()
{
    static Study study{"week", 7 * 24 * 3600, nullptr};
    return study;
}

fs::path& Data()
{
    static fs::path folder;
    return folder;
}

struct Stall {
    double ms = 0;
    double cpuMs = 0;
    double busiestCpuMs = 0;
    bool operator<(const Stall& other) const { return ms < other.ms; }
};

Stall& LongestStall()
{
    static Stall longest;
    return longest;
}

std::shared_ptr<ReportWorker> Renderer(const Study& study)
{
    SpO2UserInfo user;
    user.SetName(std::wstring(L"Benchmark"));
    return std::make_shared<ReportWorker>(ReportFullStudy, study.data, user, SpO2DateTime{2024, 1, 1, 22, 30, 0},
                                          3600, RECT{40, 20, 768, 1086}, 22 * 3600 + 30 * 60, 0);
}

fs::path StudyFile(const Study& study, const char* extension)
{
    return Data() / (std::string(study.name) + extension);
}

// The report as the main window makes it; false when it failed.
bool GenerateReport(QWidget& window, const Study& study)
{
    SmpPrinter printer(&window, study.pages, Renderer(study), Paths::ToWide(StudyFile(study, ".SpO2")));
    printer.SetPageBundler(&CPngHandle::MakeBundleFile);
    return printer.Print();
}

void BM_GenerateReport(benchmark::State& state, Study& study)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    // Over every run: the longest gap between two ticks, the thread's own CPU time within it
    // (on a busy machine a gap may be mostly time the thread was not given), and the most CPU
    // time between any two ticks.
    double longest = 0;
    double longestCpu = 0;
    double busiest = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        double lastTickMs = 0;
        double lastCpuMs = 0;
        const auto tick = [&] {
            const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            const double cpu = ThreadCpuMs();
            if (now - lastTickMs > longest) {
                longest = now - lastTickMs;
                longestCpu = cpu - lastCpuMs;
            }
            busiest = std::max(busiest, cpu - lastCpuMs);
            lastTickMs = now;
            lastCpuMs = cpu;
        };
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, tick);
        clock.start();
        lastCpuMs = ThreadCpuMs();
        ticker.start();
        // The timer runs in the wait box's loop; the time before its first tick and after its
        // last count too.
        const bool done = GenerateReport(window, study);
        tick();
        ticker.stop();
        if (!done) {
            state.SkipWithError("the report was not made");
            break;
        }
    }
    state.counters["pages"] = 3 * study.pages;
    state.counters["longest_stall_ms"] = longest;
    state.counters["cpu_in_longest_stall_ms"] = longestCpu;
    state.counters["busiest_tick_cpu_ms"] = busiest;
    state.counters["PDF kB"] = static_cast<double>(fs::file_size(StudyFile(study, ".pdf"))) / 1e3;
    state.counters["bundle kB"] = static_cast<double>(fs::file_size(StudyFile(study, ".pngunite"))) / 1e3;
    state.counters["lzma kB"] = static_cast<double>(fs::file_size(StudyFile(study, ".pngunite.lzma"))) / 1e3;
    LongestStall() = std::max(LongestStall(), Stall{longest, longestCpu, busiest});
}

// Pages drawn into an A4 image at the resolution (made as the report's own page images are)
// and left there: no encoding, no file.
class BareImageTarget : public PrintTarget {
public:
    explicit BareImageTarget(int dpi)
        : m_image(NewPageImage(QSize(static_cast<int>(210 / 25.4 * dpi + 0.5), static_cast<int>(297 / 25.4 * dpi + 0.5)),
                               dpi))
    {
    }
    bool StartDoc() override { return true; }
    PrintPageMetrics Metrics() const override { return {m_image.width(), m_image.height(), 210, 297}; }
    bool StartPage() override
    {
        m_image.fill(Qt::white);
        ClearUpperVectorState();
        if (!m_painter.begin(&m_image)) {
            return false;
        }
        m_dc = std::make_unique<CDC>(m_painter);
        return true;
    }
    CDC& Dc() override { return *m_dc; }
    bool EndPage(int) override
    {
        m_dc.reset();
        return m_painter.end();
    }
    bool EndDoc() override { return true; }
    void Abort() override
    {
        m_dc.reset();
        if (m_painter.isActive()) {
            m_painter.end();
        }
    }

private:
    QImage m_image;
    QPainter m_painter;
    std::unique_ptr<CDC> m_dc;
};

void BM_BareWork(benchmark::State& state, Study& study)
{
    const PrintJobPages pages{1, 1, study.pages};
    for (auto _ : state) {
        const std::shared_ptr<ReportWorker> renderer = Renderer(study);
        for (const int dpi : {300, 150}) {
            BareImageTarget images(dpi);
            if (RunPrintJob(images, renderer.get(), pages) != PrintJobEnd::Done) {
                state.SkipWithError("the pages were not drawn");
                return;
            }
        }
        std::vector<std::wstring> none;
        const std::unique_ptr<PrintTarget> pdf =
            CreateFileTarget(Paths::ToWide(Data() / (std::string("bare-") + study.name)), 0, 0, none);
        if (RunPrintJob(*pdf, renderer.get(), pages) != PrintJobEnd::Done) {
            state.SkipWithError("the PDF was not written");
            return;
        }
    }
    state.counters["pages"] = 3 * study.pages;
}

std::string& PortableBundle()
{
    static std::string bundle;
    return bundle;
}

void BM_CompressBundle(benchmark::State& state)
{
    size_t packed = 0;
    for (auto _ : state) {
        const std::optional<std::string> file = CPngHandle::CompressLzmaAlone(PortableBundle());
        if (!file) {
            state.SkipWithError("the bundle was not compressed");
            return;
        }
        packed = file->size();
    }
    state.counters["bundle kB"] = static_cast<double>(PortableBundle().size()) / 1e3;
    state.counters["lzma kB"] = static_cast<double>(packed) / 1e3;
}

// liblzma in one call with the options of its quickest search; false when it failed.
bool CompressWithLiblzma(const std::string& bytes, std::string& out)
{
    lzma_options_lzma options{};
    if (lzma_lzma_preset(&options, 0) != 0)
        return false;
    options.mode = LZMA_MODE_FAST;
    options.mf = LZMA_MF_HC4;
    options.nice_len = 16;
    options.depth = 1;
    options.dict_size = LzmaAloneEncoder::kSearchWindow;
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&stream, &options) != LZMA_OK)
        return false;
    out.resize(bytes.size() + bytes.size() / 2 + 4096);
    stream.next_in = reinterpret_cast<const uint8_t*>(bytes.data());
    stream.avail_in = bytes.size();
    stream.next_out = reinterpret_cast<uint8_t*>(out.data());
    stream.avail_out = out.size();
    const bool done = lzma_code(&stream, LZMA_FINISH) == LZMA_STREAM_END;
    out.resize(stream.total_out);
    lzma_end(&stream);
    return done;
}

void BM_CompressBundleWithLiblzma(benchmark::State& state)
{
    std::string file;
    for (auto _ : state) {
        if (!CompressWithLiblzma(PortableBundle(), file)) {
            state.SkipWithError("liblzma failed");
            return;
        }
    }
    state.counters["bundle kB"] = static_cast<double>(PortableBundle().size()) / 1e3;
    state.counters["lzma kB"] = static_cast<double>(file.size()) / 1e3;
}

// CPU time is the whole process's: every thread's work counts.
BENCHMARK_CAPTURE(BM_GenerateReport, night, Night())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_BareWork, night, Night())->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_GenerateReport, week, Week())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_BareWork, week, Week())->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_CompressBundle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompressBundleWithLiblzma)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    // A program folder as the report finds it: the shared settings turn the PNG output on,
    // the ".bas" file beside the recording the portable one.
    const TempFolder root;
    fs::create_directories(root / "SpO2/Data");
    fs::create_directories(root / "Common");
    WriteFileBytes(root / "SpO2/SpO2.ini",
                   std::string("\xFF\xFE", 2) + CodePage::WideToUtf16Le(L"[General]\r\nLanguage=English.lng\r\n"));
    WriteFileBytes(root / "Common/Settings.ini", "[REPORT]\r\nPNG=1\r\n");
    Paths::SetProgramFolder(root / "SpO2");
    GetSpO2Ini().Parse();
    LoadLanguage(L"");
    Data() = root / "SpO2/Data";
    for (Study* study : {&Night(), &Week()}) {
        WriteFileBytes(StudyFile(*study, ".SpO2"), "the recording");
        WriteFileBytes(StudyFile(*study, ".bas"), "ID=1;TYPE=Portable;");
        study->data = MakeReportRecording(study->seconds);
        study->pages = FullStudyPageCount(*Renderer(*study), 2480, 3508, 300); // A4
    }
    {
        // The process's first wait box and page load fonts and style: not the report's cost.
        QWidget window;
        window.show();
        if (!GenerateReport(window, Night())) {
            std::fprintf(stderr, "the report could not be made\n");
            return 1;
        }
    }
    PortableBundle() = DecodeLzmaAlone(ReadFileBytes(StudyFile(Night(), ".pngunite.lzma"))).value_or("");
    if (PortableBundle().empty()) {
        std::fprintf(stderr, "the portable bundle could not be read back\n");
        return 1;
    }

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const Study* study : {&Night(), &Week()}) {
        const std::string suffix = std::string("/") + study->name;
        const double report = reporter.Time("BM_GenerateReport" + suffix);
        const double bare = reporter.Time("BM_BareWork" + suffix);
        if (report > 0 && bare > 0) {
            std::printf("\n%s: %d pages three times; Generate Report / bare work: %.2f in time (target at most 2.00), "
                        "%.2f in CPU time of all threads; the report %.1f s",
                        study->name, study->pages, report / bare,
                        reporter.CpuTime("BM_GenerateReport" + suffix) / reporter.CpuTime("BM_BareWork" + suffix),
                        report / 1e3);
        }
    }
    const Stall& stall = LongestStall();
    std::printf("\nthe user-interface thread's longest stall: %.1f ms, its own CPU time in it %.1f ms, the most CPU "
                "time between two ticks %.1f ms (target below 100 ms)\n",
                stall.ms, stall.cpuMs, stall.busiestCpuMs);
    const double ours = reporter.Time("BM_CompressBundle");
    const double liblzma = reporter.Time("BM_CompressBundleWithLiblzma");
    if (ours > 0 && liblzma > 0) {
        std::printf("the portable bundle's compression: %.2f of liblzma's quickest in time\n", ours / liblzma);
    }
    Paths::SetProgramFolder({});
    return 0;
}
