// Drawing of the full-study page of spo2/report/FullStudyDisplay.h.
#include "spo2/report/FullStudyDisplay.h"

#include "platform/painting/Dc.h"
#include "spo2/graphs/TrendGraph.h"
#include "spo2/recording/Spo2Data.h"

namespace {

void MoveDown(RECT& rect, int dy)
{
    rect.top += dy;
    rect.bottom += dy;
}

} // namespace

void CFullStudyDisplay::Draw(CDC& dc, const SpO2Data& data, bool print)
{
    const int length = SliceLength();
    const int64_t samples = data.GetSampleCount();
    const int index = m_currentPage - 1;
    // A page the page starts do not reach has no slices of its own; without any page starts
    // yet, the first page begins at the recording's start.
    const bool hasStart = (index >= 0 && index < static_cast<int>(m_pageStarts.size())) ||
                          (m_pageStarts.empty() && index == 0);
    int64_t start = hasStart && !m_pageStarts.empty() ? std::max(m_pageStarts[static_cast<size_t>(index)], 0) : 0;
    int slices = hasStart ? m_slicesPerPage : 0;
    if (length == samples) {
        // The whole recording is one slice.
        start = 0;
        slices = std::min(slices, 1);
    }

    RECT rects[3] = {m_spo2Rect, m_pulseRect, m_piRect};
    dc.FillSolidRect(m_pageRect, RGB(255, 255, 255));
    const bool anyShown = rects[0] != m_emptyRect || rects[1] != m_emptyRect ||
                          rects[2] != m_emptyRect;
    const int tickStep = m_spo2Graph->GetTimeStep();
    for (int s = 0; anyShown && s < slices && start < samples; ++s) {
        SetDataWindow(&data, static_cast<unsigned>(length), tickStep, static_cast<int>(start), true);
        m_spo2Graph->Draw(&dc, rects[0], true, true, print);
        m_pulseGraph->Draw(&dc, rects[1], false, true, print);
        m_piGraph->Draw(&dc, rects[2], false, true, print);
        for (RECT& rect : rects) {
            if (rect != m_emptyRect) {
                MoveDown(rect, m_sliceHeight);
            }
        }
        start += length;
    }

    const int footerHeight = m_footerRect.bottom - m_footerRect.top;
    CFont font;
    font.CreateFont(footerHeight / 2, FW_NORMAL, L"Tahoma", FF_SWISS);
    CGdiSelector selected(dc, font);
    const std::wstring text = FooterText();
    // The text ends at half the footer's right coordinate.
    dc.TextOut(m_footerRect.right / 2 - dc.GetTextExtent(text).cx, m_footerRect.top + footerHeight / 4, text);
}
