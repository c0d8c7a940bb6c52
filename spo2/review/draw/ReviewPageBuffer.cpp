/*
 * Render makes sure the buffer covers the page, marks it as rendered and draws the current page
 * into it. CopyTo then copies the page rectangle to the window, but only after a render since the
 * last Forget. DrawPage has two paths: the strip chart, drawn in the review's client-area layout,
 * and the other kinds, drawn inside the report frame with title, user block and signature. The
 * static helpers take all their state from the review and the page set.
 */
#include "spo2/review/draw/ReviewPageBuffer.h"

#include "platform/painting/Dc.h"
#include "spo2/recording/Spo2Data.h"
#include "spo2/report/FullStudyDisplay.h"
#include "spo2/report/OxiReportDisplay.h"
#include "spo2/report/ReportFrame.h"
#include "spo2/report/ReportHeader.h"
#include "spo2/report/StripChartDisplay.h"
#include "spo2/report/SumReportDisplay.h"
#include "spo2/review/ReviewCore.h"
#include "spo2/review/ReviewPageSet.h"

#include <QRegion>

#include <algorithm>

namespace {

constexpr COLORREF White = RGB(255, 255, 255);

} // namespace

ReviewPageBuffer::ReviewPageBuffer() = default;
ReviewPageBuffer::~ReviewPageBuffer() = default;

CCompatibleDC& ReviewPageBuffer::Prepare(const RECT& pageRect)
{
    // Right and bottom are used, not the width and height, so the buffer covers from 0,0 to the
    // page's far corner. The minimum of 1 still makes a buffer for an empty rectangle.
    const int width = std::max(pageRect.right, 1);
    const int height = std::max(pageRect.bottom, 1);
    // The buffer only grows: each side keeps the larger of its old and new sizes. A buffer of
    // 800×1100 asked for 1200×900 becomes 1200×1100. Remaking it drops what was drawn before.
    if (!m_buffer || width > m_size.cx || height > m_size.cy) {
        m_size = {std::max(width, m_size.cx), std::max(height, m_size.cy)};
        m_buffer = std::make_unique<CCompatibleDC>(nullptr, m_size.cx, m_size.cy);
    }
    return *m_buffer;
}

void ReviewPageBuffer::Render(const ReviewCore& review, ReviewPageSet& pages)
{
    // With no report, nothing is drawn and the rendered flag keeps its old value.
    if (review.GetReportKind() == ReportNone)
        return;
    CCompatibleDC& dc = Prepare(review.PageRect());
    m_rendered = true;
    // The origin is reset so the page lands at buffer coordinates that match CopyTo's source
    // rectangle.
    dc.SetWindowOrg(0, 0);
    DrawPage(dc, review, pages);
}

void ReviewPageBuffer::DrawPage(CDC& dc, const ReviewCore& review, ReviewPageSet& pages)
{
    const int kind = review.GetReportKind();
    if (kind == ReportNone)
        return;
    const std::shared_ptr<SpO2Data>& recording = review.GetRecording();
    if (kind == ReportStripChart) {
        // The screen's strip chart fills the client area below a larger title, without a
        // signature: the layout the review computed, not the printed page's.
        // The strips paint the whole of their rectangles, so the page's white goes only
        // around them: most of the page would otherwise be filled twice.
        const CStripChartDisplay& strips = pages.StripChart();
        QRegion white(ToQRect(review.ContentRect()));
        for (const RECT* strip : {&strips.GetSpO2Rect(), &strips.GetPulseRect(), &strips.GetPIRect()}) {
            // Strips of zero or negative size are skipped, so they take nothing out of the white
            // region.
            if (strip->right > strip->left && strip->bottom > strip->top) {
                white -= QRegion(ToQRect(*strip));
            }
        }
        // Iterating a QRegion yields rectangles that do not overlap, so each pixel is filled once.
        for (const QRect& part : white) {
            dc.FillSolidRect(part.x(), part.y(), part.width(), part.height(), White);
        }
        dc.SetBkColor(White);
        // Transparent background for the label, title and user block texts; the previous mode is
        // restored before the strips are drawn.
        const int mode = dc.SetBkMode(TRANSPARENT);
        DrawRightAlignedText(dc, ReportName(kind), review.KindLabelRect());
        review.TitleDrawer().Draw(dc, review.TitleRect().left, review.TitleRect().top, review.GetTitleHeight());
        review.UserDrawer().Draw(dc, review.UserBlockRect(), review.GetFontHeight(), false);
        dc.SetBkMode(mode);
        // The strips are drawn last, over the rectangles that were left unfilled.
        pages.StripChart().Draw(dc, false);
        return;
    }
    dc.FillSolidRect(review.PageRect(), White);
    ReportFrameParts parts;
    parts.kind = kind;
    parts.title = &review.TitleDrawer();
    parts.user = &review.UserDrawer();
    parts.signature = ReadReportSignature();
    // DrawReportFrame calls back with the content area. The page is laid out there even without a
    // recording, but drawn only with one.
    DrawReportFrame(dc, review.ContentRect(), parts, [&](CDC& page, const RECT& area) {
        CReportDisplay* display = pages.Page(kind);
        display->Layout(area, false);
        if (!recording)
            return;
        switch (kind) {
        case ReportOximetry:
            pages.Oximetry().Draw(page, *recording, false);
            break;
        case ReportFullStudy:
            pages.FullStudy().Draw(page, *recording, false);
            break;
        case ReportSummary:
            pages.Summary().Draw(page, *recording, false);
            break;
        // The strip chart was handled above; any other kind draws nothing inside the frame.
        default:
            break;
        }
    });
}

int ReviewPageBuffer::MeasureUserBlock(const ReviewCore& review, const RECT& room, int fontHeight)
{
    // The block is measured by drawing it into a measuring context and keeping the height of the
    // size Draw returns.
    CMeasuringDC measure;
    return review.UserDrawer().Draw(measure, room, fontHeight, false).cy;
}

void ReviewPageBuffer::CopyTo(CDC& target, const ReviewCore& review) const
{
    // Nothing is copied before a render, since a Forget, or without a report kind.
    if (!m_buffer || !m_rendered || review.GetReportKind() == ReportNone)
        return;
    const RECT& page = review.PageRect();
    const bool pageKind = review.GetReportKind() != ReportStripChart;
    // The strip chart fills the client area and is copied at 0,0; page kinds are shifted by the
    // scroll origin.
    const POINT origin = pageKind ? review.ScrollOrigin() : POINT{0, 0};
    // The target's own origin is put back afterwards, so its later drawing is not shifted.
    const POINT previous = target.SetWindowOrg(origin.x, origin.y);
    // Source and destination use the same page coordinates; the target's shifted origin decides
    // which part of the page becomes visible.
    target.BitBlt(page.left, page.top, page.Width(), page.Height(), m_buffer.get(), page.left, page.top, SRCCOPY);
    target.SetWindowOrg(previous.x, previous.y);
}

void ReviewPageBuffer::DrawSelection(CDC& target, ReviewPageSet& pages, POINT current)
{
    // The band runs from the anchor the strip chart keeps itself to the current point.
    pages.StripChart().DrawSelection(target, current.x, current.y);
}
