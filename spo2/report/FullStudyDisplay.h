// The full-study report: the whole recording as consecutive time slices, page after page.
// A page has six strip rows; each shown trend band (SpO2, pulse rate, PI) takes one row per
// slice, so a page holds 6, 3 or 2 slices for one, two or three bands. The slice length is
// the graphs' time window as the caller last set it; a footer gives «Page<n>/<count>».
//
// Callers lay the page out, then ComputePageCount with the recording's sample count, then
// BuildPageOffsets, then per page SetCurrentPage and Draw. Draw only reads what those set,
// so a page count and page starts stay as they were computed however often it runs, and a
// page without a start of its own (the page starts not built again after a change) comes out
// blank with its footer instead of drawing some other part of the recording.
//
// Layout and paging are headless; Draw is in the drawing library (spo2/report/draw).
#pragma once

#include "spo2/report/ReportDisplay.h"

#include <vector>

class CFullStudyDisplay : public CReportDisplay {
public:
    CFullStudyDisplay() = default;

    // Six rows in the area less its footer (a 25th of the height); the shown bands of one
    // slice are stacked from the top, a hidden band's strip is the empty rectangle.
    void Layout(const RECT& area, bool print) override;
    // Slices (rounded up) over slices per page (rounded up); 1 for no samples or no band.
    // Stored and returned.
    int ComputePageCount(unsigned samples);
    // The start second of every page for the current page count.
    void BuildPageOffsets();
    // 1-based; stored as given.
    void SetCurrentPage(int page) { m_currentPage = page; }
    int GetCurrentPage() const { return m_currentPage; }
    // The current page: the page white, its slices, and its footer.
    void Draw(CDC& dc, const SpO2Data& data, bool print);

    int GetSlicesPerPage() const { return m_slicesPerPage; }
    int GetSliceHeight() const { return m_sliceHeight; }
    int GetPageCount() const { return m_pageCount; }
    const std::vector<int>& GetPageStarts() const { return m_pageStarts; }
    const RECT& GetFooterRect() const { return m_footerRect; }
    // «Page<n>/<count>» in the current language.
    std::wstring FooterText() const;

private:
    // The graphs' window length, at least one second.
    int SliceLength() const;

    int m_currentPage = 1;
    int m_slicesPerPage = 0;
    int m_sliceHeight = 0;
    RECT m_emptyRect{0, 0, 0, 0};
    RECT m_footerRect{0, 0, 0, 0};
    std::vector<int> m_pageStarts;
    int m_pageCount = 1;
};
