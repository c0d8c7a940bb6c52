// Writes the seeds of PagePngFuzz into the folder named: report pages as the program draws
// them, each kind whole at a small resolution, and parts of pages at the page files' own
// resolution, each as an input of the fuzz target (see PagePngFuzz.cpp): eight-bit colours
// with a table where the page has at most 256 colours, three-byte RGB otherwise. Beside them
// one image no page gives, whose block needs the coder's longest codes (LongestCodesImage).
// scripts/make-page-png-seeds runs it.
#include "platform/painting/Dc.h"
#include "platform/painting/Fonts.h"
#include "common/language/LngTable.h"
#include "spo2/recording/ReportStatistics.h"
#include "spo2/report/ReportFrame.h"
#include "spo2/report/ReportState.h"
#include "spo2/report/draw/ReportWorker.h"
#include "tests/spo2/report/NightBuilder.h"

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kA4WidthMm = 210;
constexpr int kA4HeightMm = 297;

int Pixels(int mm, int dpi)
{
    return static_cast<int>(std::lround(mm * dpi / 25.4));
}

// Page page of the report kind on an A4 sheet at the resolution.
QImage Page(int kind, int page, int dpi)
{
    // Six hours with two desaturations and a stretch without values.
    NightBuilder night;
    night.Steady(2 * 3600).Dip(80).Steady(1800).Missing(600).Steady(1800).Dip(84).Steady(3600 - 107);
    const std::shared_ptr<const SpO2Data> data(night.Build());
    ComputeReportStatistics(GetReportStatistics(), *data);
    SpO2UserInfo user;
    user.SetName(std::wstring(L"Grace Hopper"));
    user.SetAge(71);
    user.SetSex(2);
    user.SetHeight(168000);
    const SpO2DateTime start{2024, 3, 5, 23, 10, 0};
    ReportWorker worker(kind, data, user, start, 3600, RECT{40, 20, 768, 1086}, 23 * 3600 + 600, 0);
    const int width = Pixels(kA4WidthMm, dpi);
    const int height = Pixels(kA4HeightMm, dpi);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(image.dotsPerMeterX());
    QPainter painter(&image);
    CDC dc(painter);
    worker.SetPageMetrics(width, height, dpi, dpi);
    worker.RenderPage(dc, page);
    return image;
}

// Two rows of RGB pixels whose bytes, each less the byte above as the coder filters them, make
// one block of many distinct symbols with counts that call for codes longer than deflate's 15
// bits: most byte values about a hundred times each, and a few as rare as the counts that make
// a Huffman code deepest, each the sum of the two before. The code is 16 bits deep at the
// rarest, so the coder must shorten it; the pages' blocks, of few symbols with skewed counts,
// never need it, and a fuzzer seldom finds such counts by chance. No byte comes twice in a
// row, so every byte stays a symbol of its own.
QImage LongestCodesImage()
{
    constexpr int kWidth = 4096;
    constexpr int kRows = 2;
    constexpr size_t kBytes = 3 * size_t{kWidth} * kRows;
    // The rows' filter type, which the coder adds once a row: the pixels never give it.
    constexpr int kFilterType = 2;
    // The rare counts: 1 the block's end, 1 the value 1, 2 the filter type, then 3, 5, 8 ... 89
    // the values 3 to 10.
    constexpr int kFirstRare = 3;
    constexpr int kRareValues = 8;
    std::array<size_t, 256> counts{};
    counts[1] = 1;
    size_t older = counts[1];
    size_t old = kRows;
    for (int value = kFirstRare; value < kFirstRare + kRareValues; ++value) {
        counts[value] = older + old;
        older = old;
        old = counts[value];
    }
    size_t rare = 0;
    for (const size_t count : counts) {
        rare += count;
    }
    // What is left, shared by 0 and the values from 11 up.
    const size_t common = 256 - (kFirstRare + kRareValues) + 1;
    size_t share = 0;
    for (int value = 0; value < 256; ++value) {
        if (value == 0 || value >= kFirstRare + kRareValues) {
            counts[value] = (kBytes - rare) / common + (share++ < (kBytes - rare) % common ? 1 : 0);
        }
    }
    // The value with most left that is not the one before, the lowest of equals.
    std::vector<uint8_t> bytes;
    bytes.reserve(kBytes);
    int last = kFilterType;
    while (bytes.size() < kBytes) {
        int next = -1;
        for (int value = 0; value < 256; ++value) {
            if (value != last && counts[value] > 0 && (next < 0 || counts[value] > counts[next])) {
                next = value;
            }
        }
        --counts[next];
        bytes.push_back(static_cast<uint8_t>(next));
        last = next;
    }
    // The first row is filtered against zeros, the second against the first.
    QImage image(kWidth, kRows, QImage::Format_RGB32);
    for (int y = 0; y < kRows; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const auto* above = y > 0 ? reinterpret_cast<const QRgb*>(image.constScanLine(y - 1)) : nullptr;
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* own = bytes.data() + 3 * (size_t{kWidth} * y + x);
            const QRgb up = above ? above[x] : qRgb(0, 0, 0);
            line[x] = qRgb((qRed(up) + own[0]) & 0xFF, (qGreen(up) + own[1]) & 0xFF, (qBlue(up) + own[2]) & 0xFF);
        }
    }
    return image;
}

void PutWord(std::string& out, int value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8 & 0xFF));
}

// The image as the fuzz target's input.
std::string Seed(const QImage& page)
{
    const QImage image = page.convertToFormat(QImage::Format_RGB32);
    QList<QRgb> table;
    QHash<QRgb, int> number;
    for (int y = 0; y < image.height() && table.size() <= 256; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width() && table.size() <= 256; ++x) {
            const QRgb colour = line[x] | 0xFF000000u;
            if (!number.contains(colour)) {
                number.insert(colour, static_cast<int>(table.size()));
                table.push_back(colour);
            }
        }
    }
    const bool indexed = table.size() <= 256;
    std::string out;
    out.push_back(indexed ? 0 : 1);
    PutWord(out, image.width() - 1);
    PutWord(out, image.height() - 1);
    PutWord(out, image.dotsPerMeterX());
    if (indexed) {
        out.push_back(static_cast<char>(table.size() - 1));
        for (const QRgb colour : table) {
            out.push_back(static_cast<char>(qRed(colour)));
            out.push_back(static_cast<char>(qGreen(colour)));
            out.push_back(static_cast<char>(qBlue(colour)));
        }
    }
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (indexed) {
                out.push_back(static_cast<char>(number.value(line[x] | 0xFF000000u)));
            } else {
                out.push_back(static_cast<char>(qRed(line[x])));
                out.push_back(static_cast<char>(qGreen(line[x])));
                out.push_back(static_cast<char>(qBlue(line[x])));
            }
        }
    }
    return out;
}

bool Write(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    RegisterDialogFonts();
    LoadLanguage(L"");
    ResetReportState();

    const std::filesystem::path folder = argv[1];
    // The pages are mostly white: rows like the row above, long runs of zeros once filtered.
    // The parts at 150 dots per inch, the page files' resolution, hold the texts, rules and
    // traces as a page file has them.
    const QImage fullStudy = Page(ReportFullStudy, 1, 150);
    const QImage summary = Page(ReportSummary, 1, 150);
    const struct {
        const char* name;
        QImage image;
    } seeds[] = {
        {"full-study-page-40dpi", Page(ReportFullStudy, 1, 40)},
        {"oximetry-page-40dpi", Page(ReportOximetry, 1, 40)},
        {"full-study-header-150dpi", fullStudy.copy(60, 40, 320, 240)},
        {"full-study-traces-150dpi", fullStudy.copy(180, 700, 320, 240)},
        {"summary-table-150dpi", summary.copy(180, 500, 320, 240)},
        {"many-symbols-longest-codes", LongestCodesImage()},
    };
    for (const auto& seed : seeds) {
        if (!Write(folder / seed.name, Seed(seed.image))) {
            std::fprintf(stderr, "cannot write %s\n", (folder / seed.name).c_str());
            return 1;
        }
    }
    return 0;
}
