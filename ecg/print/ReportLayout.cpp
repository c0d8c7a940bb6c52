/*
 * Computes every coordinate of the printed ECG page as plain integers, so that drawing only
 * forwards them. ComputeReportGeometry splits the page into margins, trace box and bottom box. The
 * grid functions fill the trace box with dots or 5 mm lines. ReportCells, ReportSamplesPerCell and
 * ReportSampleCount size the read, and ReportRows, ReportSampleX and ReportSampleY place each
 * sample in one of six rows.
 */
#include "ecg/print/ReportLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>

namespace {

int Trunc(double value)
{
    return static_cast<int>(std::trunc(value));
}

// Rounding half away from zero.
int Round(double value)
{
    return static_cast<int>(std::lround(value));
}

} // namespace

ReportGeometry ComputeReportGeometry(const ReportRect& page, double scale)
{
    ReportGeometry g;
    g.page = page;
    // At scale 1.0 the side margins are 100 px and the top and bottom margins 200 px; at 0.5 they
    // are 50 and 100.
    const int side = Trunc(100 * scale);
    const int topBottom = Trunc(200 * scale);
    g.inner = {page.left + side, page.top + topBottom, page.right - side, page.bottom - topBottom};
    const ReportRect& r = g.inner;
    const int c = Trunc(591 * scale);
    // c is five 118.2 px cells at this scale, and k is the width left over after whole blocks of
    // c; c is zero below scale 1/591, and the modulo is skipped then. Example: width 4500 and c
    // 591 give k 363 and h 181, so the box spans left+181 to right-181, which is 4138 px
    // (7×591+1).
    const int k = c > 0 ? (r.right - r.left) % c : 0;
    const int h = k / 2;
    g.traceBox = {r.left + h, Trunc(r.top + 200 * scale), r.right + h - k + 1, Trunc(r.bottom - 1500 * scale)};
    g.bottomBox = {g.traceBox.left, g.traceBox.bottom, g.traceBox.right, r.bottom};
    g.diagnosisArea = {(g.traceBox.right - g.traceBox.left) / 5, g.bottomBox.top + 200, g.traceBox.right - 50,
                       r.bottom - 200};
    return g;
}

std::vector<ReportDot> ReportGridDots(const ReportRect& box)
{
    std::vector<ReportDot> dots;
    const int nx = Round(box.Width() / kReportPixelsPer5mm);
    const int ny = Round(box.Height() / kReportPixelsPer5mm);
    for (int i = 0; i <= 10 * nx; ++i) {
        for (int j = 0; j <= 10 * ny; ++j) {
            if (i == 0 && j == 0) {
                continue;
            }
            // Indices step 0.5 mm (11.82 px). Odd columns keep dots only on 5 mm rows, and the
            // next test keeps odd rows only on 5 mm columns, leaving 1 mm dots everywhere and 0.5
            // mm dots along the 5 mm lines.
            if (i % 2 == 1 && j % 10 != 0) {
                continue;
            }
            if (i % 10 != 0 && j % 2 != 0) {
                continue;
            }
            const int size = (i % 10 == 0 || j % 10 == 0) ? 3 : 2;
            const int x = box.left + Round(11.82 * i);
            const int y = box.top + Round(11.82 * j);
            // Rounding the cell count can overshoot the box; break ends only this column, since
            // its later dots lie lower still.
            if (y >= box.bottom || x >= box.right) {
                break;
            }
            dots.push_back({x, y, size});
        }
    }
    return dots;
}

std::vector<ReportLine> ReportGridLines(const ReportRect& box)
{
    std::vector<ReportLine> lines;
    const int nx = Round(box.Width() / kReportPixelsPer5mm);
    const int ny = Round(box.Height() / kReportPixelsPer5mm);
    for (int i = 0; i < nx; ++i) {
        const int x = box.left + Round(kReportPixelsPer5mm * i);
        lines.push_back({x, box.top + 1, x, box.bottom - 1});
    }
    for (int j = 0; j < ny; ++j) {
        const int y = box.top + Round(kReportPixelsPer5mm * j);
        lines.push_back({box.left + 1, y, box.right - 1, y});
    }
    return lines;
}

int ReportCells(int width)
{
    return Trunc(width / kReportPixelsPer5mm);
}

float ReportSamplesPerCell(float speed)
{
    // A 5 mm cell lasts 5/speed seconds, and this multiplies it by 1000: 25 mm/s gives 200.
    return 5.0f / speed * 1000.0f;
}

int ReportSampleCount(int cells, float samplesPerCell, int fileSamples, int firstSample)
{
    // Example: 35 cells at 200 per cell want 42000 samples, capped by what follows firstSample.
    const int wanted = Trunc(static_cast<float>(cells) * samplesPerCell * 6.0f);
    return std::max(0, std::min(wanted, fileSamples - firstSample));
}

std::vector<ReportRow> ReportRows(const ReportRect& box, int cells, float samplesPerCell, int count, int firstSample)
{
    std::vector<ReportRow> rows;
    const int w = box.Width();
    const int h = box.Height();
    // Each row gets h/6 rounded down to an even number of pixels, so six rows fit in the box; the
    // first zero line sits half that pitch plus 50 below the top.
    const int pitch = 2 * (h / 6 / 2);
    int y0 = box.top + h / 6 / 2 + 50;
    for (int r = 0; r < 6; ++r) {
        ReportRow row;
        row.start = Trunc(static_cast<float>(r * cells) * samplesPerCell);
        const double perRow = static_cast<double>(samplesPerCell * static_cast<float>(w)) / kReportPixelsPer5mm;
        // A row takes one box width of samples or whatever remains of count; the first row left
        // with none ends the loop.
        row.count = Trunc(std::min(static_cast<double>(count - row.start), perRow));
        if (row.count <= 0) {
            break;
        }
        row.zeroLine = y0;
        row.label = ReportTimeLabel(firstSample + row.start);
        row.labelX = box.left + w / 50;
        row.labelY = y0 - h / 60 - 200;
        rows.push_back(row);
        y0 += pitch;
    }
    return rows;
}

int ReportSampleY(int value, float g, int zeroLine, const ReportRect& box)
{
    // Values are measured from 2048 (the zero line), scaled by g and then by 4.728 px per unit; y
    // grows downward, so larger values rise.
    const float scaled = static_cast<float>(value - 2048) * g;
    const int y = zeroLine - Round(static_cast<double>(scaled) * 4.728);
    // std::max keeps clamp's bounds ordered when the box is inverted.
    return std::clamp(y, box.top, std::max(box.top, box.bottom));
}

int ReportSampleX(int i, float samplesPerCell, const ReportRect& box)
{
    return box.left + Round(static_cast<double>(static_cast<float>(i) / samplesPerCell) * kReportPixelsPer5mm);
}

std::wstring ReportTimeLabel(int milliseconds)
{
    const int t = milliseconds;
    wchar_t text[32];
    // Hours are not wrapped at 24: 3723500 ms gives "01:02:03".
    std::swprintf(text, 32, L"%02d:%02d:%02d", t / 3600000, (t / 1000 % 3600) / 60, t / 1000 % 60);
    return text;
}

std::wstring ReportHeaderText(const std::wstring& info, const std::wstring& speedText, float speed,
                              const std::wstring& gainText, float gain)
{
    // The buffer is the three texts plus 64 for the fixed words and numbers; swprintf writes at
    // most text.size() characters.
    std::vector<wchar_t> text(info.size() + speedText.size() + gainText.size() + 64);
    std::swprintf(text.data(), text.size(), L"%ls %ls:%0.1fmm/s %ls:%0.0f mm/mV", info.c_str(), speedText.c_str(),
                  static_cast<double>(speed), gainText.c_str(), static_cast<double>(gain));
    return text.data();
}
