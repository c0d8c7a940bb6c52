// The review view: one stored recording on screen as one of the four report pages, inside
// the main window. A thin window over ReviewCore: it forwards the window's events (size,
// scroll bars, keys, wheel, mouse) to the core and gives the core its page displays, its
// window (the page buffer blitted in the paint event, the scroll bars) and its user (message
// boxes, dialogs, context menu, the parent's notification).
#pragma once

#include "spo2/review/ReviewCore.h"
#include "spo2/review/ReviewPageSet.h"
#include "spo2/review/dialogs/ReviewDialogs.h"
#include "spo2/review/dialogs/ReviewPrint.h"
#include "spo2/review/draw/ReviewPageBuffer.h"

#include <QWidget>

#include <memory>
#include <optional>

class CDC;
class CScrollBar;
class QScrollBar;
class WindowToken;

class CDlgReview : public QWidget, private ReviewCanvas {
public:
    // Built from the CDlgReview template as a child of the parent; notifyMessage (0, 0) is
    // posted to the parent after a page turned by key. The page buffer is the caller's when
    // given (the main window keeps one for its life), else the view's own.
    CDlgReview(QWidget* parent, unsigned notifyMessage, std::shared_ptr<ReviewPageBuffer> buffer = nullptr);
    // The same with the notification going to a token of the caller's (may be null).
    CDlgReview(QWidget* parent, std::shared_ptr<WindowToken> notify, unsigned notifyMessage,
               std::shared_ptr<ReviewPageBuffer> buffer = nullptr);
    ~CDlgReview() override;

    // What the main window drives: load, kind, refresh, paging, settings, editing, CanClose.
    ReviewCore& Review() { return m_review; }
    const ReviewCore& Review() const { return m_review; }
    ReviewPageSet& Pages() { return m_pages; }
    const ReviewPageBuffer& PageBuffer() const { return *m_buffer; }
    CScrollBar& HorzScrollBar() const { return *m_hBar; }
    CScrollBar& VertScrollBar() const { return *m_vBar; }

    // The client area: the window without its scroll bars.
    QRect ClientArea() const;

    // The Report menu's settings: the report title, the recording's interpretation and the
    // oximetry page's distribution bounds. Each runs its dialog; OK applies the result and
    // redraws, Cancel changes nothing.
    void EditReportTitle();
    void EditInterpretation();
    void EditDistributionRanges();

    // Writes the diagnosis of the loaded recording into a folder named after the user under
    // the chosen folder: the XML document, then the oximetry picture. True when both were
    // written; an XML file that cannot be written shows its path and makes no picture.
    bool Export(const std::wstring& folder);

    // Prints the current report through the print dialog (the result is not used).
    void Print();
    // Writes the current report's files beside the loaded recording, the page files joined
    // by the bundler; true when they were all written.
    bool GenerateReport(const PageBundler& bundler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // ReviewCanvas.
    RECT ClientRect() const override;
    int ScreenWidth() const override;
    int MeasureUserBlock(const RECT& room, int fontHeight) override;
    void Redraw(const ReviewCore& review) override;
    void Blit(const ReviewCore& review) override;
    void DrawSelection(const ReviewCore& review, POINT current) override;
    void ShowValuesAt(const ReviewCore& review, POINT point) override;
    void ScrollBarsChanged(const ReviewCore& review) override;

    void PlaceScrollBars();

    ReviewPageSet m_pages;
    std::shared_ptr<ReviewPageBuffer> m_buffer;
    ReviewDialogs m_dialogs;
    ReviewCore m_review;
    QScrollBar* m_hBarWidget;
    QScrollBar* m_vBarWidget;
    CScrollBar* m_hBar;
    CScrollBar* m_vBar;
    // The paint event's context while it runs: copies and bands go there, else they wait for it.
    CDC* m_paintDc = nullptr;
    // The second's read-out of the last click, shown over the page until it is copied again.
    std::optional<POINT> m_valuesAt;
};

// The view as the main window holds it: letting go of the last copy destroys the window once
// the events under way are done with it. It draws into the given page buffer.
std::shared_ptr<CDlgReview> CreateReviewView(QWidget* parent, unsigned notifyMessage,
                                             std::shared_ptr<ReviewPageBuffer> buffer = nullptr);
