/*
 * Lays out the full-study page and computes its paging from a sample count. Layout fixes the band
 * rectangles, the slice height and the slices per page. ComputePageCount reads the slices per
 * page, and BuildPageOffsets reads the page count it stored. These three must therefore run in
 * that order again after any change to the area, the bands shown or the time window.
 */
#include "spo2/report/FullStudyDisplay.h"

#include "spo2/app/LanguageKeys.h"
#include "spo2/graphs/TrendGraph.h"
#include "spo2/report/ReportState.h"

#include <algorithm>
#include <cstdint>

void CFullStudyDisplay::Layout(const RECT& area, bool print)
{
    m_pageRect = area;
    const bool shown[3] = {GetShowSpO2Trend(), GetShowPulseTrend(), GetShowPITrend()};
    RECT* const rects[3] = {&m_spo2Rect, &m_pulseRect, &m_piRect};
    CTrendGraph* const graphs[3] = {m_spo2Graph.get(), m_pulseGraph.get(), m_piGraph.get()};
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    // The number of visible bands decides how many slices fit on a page.
    const int count = static_cast<int>(std::count(std::begin(shown), std::end(shown), true));
    for (int band = 0; band < 3; ++band) {
        if (!shown[band]) {
            *rects[band] = m_emptyRect;
        }
    }
    if (count > 0) {
        // The area less its footer of a 25th of the height, divided into six rows; a height of
        // 1000 gives (1000 - 40) / 6 = 160.
        const int row = (height - height / 25) / 6;
        // The right edge is the area's width, not its right coordinate, as on every page.
        m_bandSize = SIZE{width - area.left, row};
        int above = 0;
        for (int band = 0; band < 3; ++band) {
            if (!shown[band]) {
                continue;
            }
            *rects[band] = RECT{area.left, area.top + row * above, width, area.top + row * (above + 1)};
            graphs[band]->SetSize(m_bandSize.cx, m_bandSize.cy, print);
            ++above;
        }
        m_sliceHeight = count * row;
        // One band gives 6 slices per page, two bands give 3 and three bands give 2.
        m_slicesPerPage = 6 / count;
    } else {
        // With no band shown, 0 slices per page makes ComputePageCount return one page.
        m_slicesPerPage = 0;
    }
    m_footerRect = RECT{area.left, area.top + height - height / 25, area.right, area.bottom};
}

int CFullStudyDisplay::SliceLength() const
{
    // Never less than 1, so the divisions in paging can never be by zero.
    return std::max(GetTimeSpan(), 1);
}

int CFullStudyDisplay::ComputePageCount(unsigned samples)
{
    if (samples == 0) {
        // An empty recording is still one (blank) page, whatever was counted before.
        m_pageCount = 1;
        return m_pageCount;
    }
    const int64_t length = SliceLength();
    // Slices are rounded up in 64 bits; 10000 samples with a 3600-second window give 3 slices,
    // which at 2 slices per page make 2 pages.
    const int64_t rows = (static_cast<int64_t>(samples) + length - 1) / length;
    if (m_slicesPerPage <= 0) {
        m_pageCount = 1;
    } else {
        m_pageCount = static_cast<int>((rows + m_slicesPerPage - 1) / m_slicesPerPage);
    }
    return m_pageCount;
}

void CFullStudyDisplay::BuildPageOffsets()
{
    m_pageStarts.clear();
    const int64_t pageLength = static_cast<int64_t>(SliceLength()) * m_slicesPerPage;
    for (int i = 0; i < m_pageCount; ++i) {
        // Page i starts at i × slice length × slices per page, capped at INT32_MAX so the start
        // fits its int entry.
        m_pageStarts.push_back(static_cast<int>(std::min<int64_t>(i * pageLength, INT32_MAX)));
    }
}

std::wstring CFullStudyDisplay::FooterText() const
{
    return GetLngText(STR_Page) + std::to_wstring(m_currentPage) + L"/" + std::to_wstring(m_pageCount);
}
