/*
 * Draws the two layers of the trace panel. DrawGrid paints the background with minor and major
 * lines once. DrawTrace reads only the samples the visible rows need and draws each row through
 * the anti-aliasing layer, placing time labels directly on the work buffer. It then ANDs the layer
 * onto the buffer, so white leaves the grid showing, and writes a centred header of patient texts,
 * speed and gain. The caller provides the grid-filled buffer, the layer and the window DC through
 * TraceDrawTarget.
 */
#include "ecg/review/draw/TraceDraw.h"

#include "ecg/review/AntiAliasLine.h"
#include "ecg/review/EcgFiles.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/draw/BufferDC.h"
#include "platform/painting/Dc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

void DrawGrid(CDC* dc, RECT rc, const CPen& minor, const CPen& major)
{
    dc->FillSolidRect(rc, kGridBackground);
    const int width = rc.right - rc.left;
    const int height = rc.bottom - rc.top;
    {
        CGdiSelector pen(*dc, minor);
        // Minor lines every 4 px, skipping every fifth index where a major line falls. For width
        // 601 there are (601 + 4) / 4 = 151 indices, with lines at offsets 4, 8, 12, 16, 24 and so
        // on up to 600.
        for (int i = 0; i < (width + 4) / 4; ++i) {
            if (i % 5 != 0) {
                dc->MoveTo(rc.left + 4 * i, rc.top);
                dc->LineTo(rc.left + 4 * i, rc.bottom);
            }
        }
        for (int i = 0; i < (height + 4) / 4; ++i) {
            if (i % 5 != 0) {
                dc->MoveTo(rc.left, rc.top + 4 * i);
                dc->LineTo(rc.right, rc.top + 4 * i);
            }
        }
    }
    CGdiSelector pen(*dc, major);
    // Major lines every 20 px; width 601 gives (601 + 20) / 20 = 31 lines at offsets 0 to 600.
    for (int i = 0; i < (width + 20) / 20; ++i) {
        dc->MoveTo(rc.left + 20 * i, rc.top);
        dc->LineTo(rc.left + 20 * i, rc.bottom);
    }
    for (int i = 0; i < (height + 20) / 20; ++i) {
        dc->MoveTo(rc.left, rc.top + 20 * i);
        dc->LineTo(rc.right, rc.top + 20 * i);
    }
}

void DrawTrace(CDC* dc, const TraceDrawTarget& target, const HeldFile& ecg1k, int firstSample, int speedIndex,
               int gainIndex, int lines)
{
    if (!target.patient || !target.layer || lines <= 0) {
        return;
    }
    CAntiAliasLine& layer = *target.layer;
    layer.Clear();
    layer.SetDC(dc);
    layer.SetColor(RGB(0, 0, 0));

    const RECT& rc = target.rcTrace;
    const int w = rc.right - rc.left;
    const int h = rc.bottom - rc.top;
    const double spp = SamplesPerPixel(SpeedOf(speedIndex));
    const float g = VerticalFactor(GainOf(gainIndex));

    const long long available = SampleCount(ecg1k) - firstSample;
    // Rows share their boundary column, so lines rows need (w - 1) * lines + 1 columns. With w
    // 601, 3 lines and 2 samples per pixel that is (1800 + 1) * 2 = 3602 samples.
    long long count = static_cast<long long>(((w - 1) * static_cast<double>(lines) + 1) * spp);
    // Bounded by what remains after firstSample, and 0 when firstSample lies past the end.
    count = std::max(0LL, std::min(count, available));
    const std::vector<int16_t> samples = ReadSamplesAt(ecg1k, firstSample, count);
    // Recounted from what was actually read, which may be fewer.
    count = static_cast<long long>(samples.size());

    dc->SetBkMode(TRANSPARENT);
    const int step = static_cast<int>(spp);
    for (int r = 0; r < lines; ++r) {
        const long long rowStart = static_cast<long long>(spp * (w - 1) * r);
        const int rowHeight = h / lines;
        // With h 400 and 2 lines, rowHeight is 200 and the baselines fall at top + 110 and top +
        // 310.
        const int y0 = rc.top + 10 + (2 * r + 1) * (rowHeight / 2);
        const double columnsLeft = static_cast<double>(count - rowStart) / spp;
        // At most w columns; a partly filled last row stops early, and a row with no columns ends
        // the loop.
        const int ncol = static_cast<int>(columnsLeft <= w ? columnsLeft : w);
        if (ncol < 1) {
            break;
        }
        auto yOf = [&](int i) {
            const long long start = rowStart + static_cast<long long>(i) * step;
            // A column's run never reaches past the samples read.
            const int run = static_cast<int>(std::min<long long>(step, count - start));
            const short value = run > 0 ? PickPixelValue(samples.data(), static_cast<int>(start), run) : 2048;
            return y0 - SampleOffset(value, g);
        };
        layer.MoveTo(rc.left, yOf(0));
        for (int i = 0; i < ncol; ++i) {
            layer.LineTo(rc.left + i, yOf(i));
        }
        // The label sits w/50 px right of the left edge and h/60 + 40 px above the row's baseline.
        dc->TextOut(rc.left + w / 50, y0 - h / 60 - 40, RowTimeLabel(firstSample + rowStart));
    }

    // The layer goes onto the grid through a buffer: white leaves the grid, the trace darkens it.
    if (target.windowDC) {
        CBufferDC compose(target.windowDC, &rc);
        DrawDibDraw(target.drawDib, &compose, 0, 0, rc.right, rc.bottom, &layer.GetBitmapInfo(), layer.GetBits(), 0, 0,
                    rc.right, rc.bottom, DDF_BACKGROUNDPAL);
        dc->BitBlt(rc.left, rc.top, w, h, &compose, rc.left, rc.top, SRCAND);
    }

    const std::wstring info = PatientText(*target.patient, GetLanguageText(L"List_Name"), GetLanguageText(L"List_Sex"),
                                          GetLanguageText(L"List_Age"));
    wchar_t numbers[64];
    // Speed keeps one decimal, as in 12.5, and gain none, as in 10.
    std::swprintf(numbers, 64, L"%0.1f", static_cast<double>(SpeedOf(speedIndex)));
    const std::wstring speed = numbers;
    std::swprintf(numbers, 64, L"%0.0f", static_cast<double>(GainOf(gainIndex)));
    const std::wstring gain = numbers;
    const std::wstring header = info + L"  " + GetLanguageText(L"Speed") + L": " + speed + L" mm/s  " +
                                GetLanguageText(L"Gain") + L": " + gain + L" mm/mV";
    RECT textRect = rc;
    // The header is centred at the top of the trace rectangle and wraps at its width.
    dc->DrawText(header, textRect, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
}
