/*
 * Hosts the review in a Qt widget. The constructor sizes the widget from its template, adds two
 * scroll bars whose codes go to the core, and filters its own keys. The event handlers turn Qt
 * positions and keys into Windows points and key codes for ReviewCore. The core draws back through
 * the ReviewCanvas methods: a page is rendered into the page buffer. While a paint event runs
 * (m_paintDc set), the page is copied at once; otherwise a repaint is scheduled and the copy
 * happens in paintEvent.
 */
#include "spo2/review/dialogs/DlgReview.h"

#include "platform/WindowMessage.h"
#include "platform/dialogs/DialogTemplate.h"
#include "platform/dialogs/ScrollBar.h"
#include "platform/painting/Dc.h"
#include "spo2/recording/Spo2Data.h"
#include "spo2/report/StripChartDisplay.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The Windows key code of the keys the review handles; 0 for the others.
int ReviewKeyCode(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_PageUp:
        return ReviewKeyPageUp;
    case Qt::Key_PageDown:
        return ReviewKeyPageDown;
    case Qt::Key_Left:
        return ReviewKeyLeft;
    case Qt::Key_Up:
        return ReviewKeyUp;
    case Qt::Key_Right:
        return ReviewKeyRight;
    case Qt::Key_Down:
        return ReviewKeyDown;
    default:
        return 0;
    }
}

POINT ToPoint(const QPointF& point)
{
    const QPoint p = point.toPoint();
    return {p.x(), p.y()};
}

} // namespace

CDlgReview::CDlgReview(QWidget* parent, unsigned notifyMessage, std::shared_ptr<ReviewPageBuffer> buffer)
    : CDlgReview(parent, WindowToken::For(parent), notifyMessage, std::move(buffer))
{
}

// Members are built in declaration order, so m_pages and m_dialogs exist before m_review takes
// them; both bars are children of this widget.
CDlgReview::CDlgReview(QWidget* parent, std::shared_ptr<WindowToken> notify, unsigned notifyMessage,
                       std::shared_ptr<ReviewPageBuffer> buffer)
    : QWidget(parent),
      m_buffer(buffer ? std::move(buffer) : std::make_shared<ReviewPageBuffer>()),
      m_dialogs(this, std::move(notify), notifyMessage),
      m_review(m_pages, *this, &m_dialogs),
      m_hBarWidget(new QScrollBar(Qt::Horizontal, this)),
      m_vBarWidget(new QScrollBar(Qt::Vertical, this)),
      m_hBar(new CScrollBar(m_hBarWidget)),
      m_vBar(new CScrollBar(m_vBarWidget))
{
    setObjectName(QStringLiteral("CDlgReview"));
    // Without the template, the widget keeps its default size and font.
    if (const std::optional<DialogTemplate> dialog = DialogTemplate::Load(QStringLiteral("CDlgReview"))) {
        const QFont font = TemplateFont(*dialog);
        setFont(font);
        resize(DialogUnits(font).ToPixels(dialog->rect).size());
    }
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    // The strip chart has its own menu on the right button; the system's is not shown.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // The keys belong to the view, not to the bars.
    m_hBarWidget->setFocusPolicy(Qt::NoFocus);
    m_vBarWidget->setFocusPolicy(Qt::NoFocus);
    m_hBar->SetHandler([this](int code, int trackPos) { m_review.OnHScroll(code, trackPos); });
    m_vBar->SetHandler([this](int code, int trackPos) { m_review.OnVScroll(code, trackPos); });
    // Filtering its own events lets key presses reach the core before keyPressEvent sees them.
    installEventFilter(this);
    PlaceScrollBars();
    m_buffer->Forget();
}

CDlgReview::~CDlgReview()
{
    removeEventFilter(this);
}

QRect CDlgReview::ClientArea() const
{
    // At 800 by 600 with 17-pixel bars, the client area is 783 by 583; both sizes stop at 0.
    return QRect(0, 0, std::max(width() - m_vBarWidget->width(), 0), std::max(height() - m_hBarWidget->height(), 0));
}

void CDlgReview::PlaceScrollBars()
{
    // The bars take the right and bottom edges and leave the corner square empty: at 800 by 600
    // with extent 17, the horizontal bar starts at y 583 and is 783 wide, and the vertical bar
    // starts at x 783 and is 583 tall.
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int w = std::max(width() - extent, 0);
    const int h = std::max(height() - extent, 0);
    m_hBarWidget->setGeometry(0, h, w, extent);
    m_vBarWidget->setGeometry(w, 0, extent, h);
}

// ---- The window the core draws into.

RECT CDlgReview::ClientRect() const
{
    const QRect client = ClientArea();
    return {0, 0, client.width(), client.height()};
}

int CDlgReview::ScreenWidth() const
{
    const QScreen* shown = screen();
    // With no screen, the result is ReviewCore::PageWidth.
    return shown ? shown->geometry().width() : ReviewCore::PageWidth;
}

int CDlgReview::MeasureUserBlock(const RECT& room, int fontHeight)
{
    return ReviewPageBuffer::MeasureUserBlock(m_review, room, fontHeight);
}

void CDlgReview::Redraw(const ReviewCore& review)
{
    // Renders the current page into the buffer, then copies it out through Blit.
    m_buffer->Render(review, m_pages);
    Blit(review);
}

void CDlgReview::Blit(const ReviewCore& review)
{
    // Inside a paint event, the buffer is copied straight to its context.
    if (m_paintDc) {
        m_buffer->CopyTo(*m_paintDc, review);
        return;
    }
    // A copy covers the read-out as it would on the screen.
    m_valuesAt.reset();
    update();
}

void CDlgReview::DrawSelection(const ReviewCore&, POINT current)
{
    if (m_paintDc)
        ReviewPageBuffer::DrawSelection(*m_paintDc, m_pages, current);
    else
        update(); // the paint event copies the page and draws the band from its anchor again
}

void CDlgReview::ShowValuesAt(const ReviewCore&, POINT point)
{
    m_valuesAt = point;
    update();
}

void CDlgReview::ScrollBarsChanged(const ReviewCore& review)
{
    m_hBar->SetScrollInfo(review.HorzBar());
    m_vBar->SetScrollInfo(review.VertBar());
}

// ---- Window events.

void CDlgReview::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Clipped to the client area, so nothing drawn lands on the scroll bars.
    painter.setClipRect(event->rect() & ClientArea());
    CDC dc(painter);
    // The context lives only for this call; m_paintDc points at it while the drawing below runs
    // and is cleared after.
    m_paintDc = &dc;
    m_review.OnPaint();
    // The read-out is drawn after the page so it sits on top, and only on the strip chart with a
    // recording loaded.
    if (m_valuesAt && m_review.GetReportKind() == ReportStripChart && m_review.GetRecording())
        m_pages.StripChart().DrawValuesAt(m_review.GetRecording()->HasPI(), *m_valuesAt, dc);
    m_paintDc = nullptr;
}

void CDlgReview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The bars are placed before the core is told the size, so ClientArea already reflects it.
    PlaceScrollBars();
    const QRect client = ClientArea();
    m_review.OnSize(client.width(), client.height());
}

bool CDlgReview::eventFilter(QObject* watched, QEvent* event)
{
    // Every key passes the view first and goes on to its usual handling: none is consumed.
    if (watched == this && event->type() == QEvent::KeyPress) {
        if (const int key = ReviewKeyCode(static_cast<QKeyEvent*>(event)->key()))
            m_review.OnKeyDown(key);
    }
    return QWidget::eventFilter(watched, event);
}

void CDlgReview::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape stop at the view: they neither close it nor reach a dialog around it.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CDlgReview::wheelEvent(QWheelEvent* event)
{
    // The vertical angle goes to the core unscaled, in eighths of a degree (120 for one usual
    // notch).
    m_review.OnMouseWheel(event->angleDelta().y());
    event->accept();
}

void CDlgReview::mousePressEvent(QMouseEvent* event)
{
    // A click gives the view focus, so later keys reach it.
    setFocus(Qt::MouseFocusReason);
    // Only the left press goes to the core; the right button acts on release.
    if (event->button() == Qt::LeftButton)
        m_review.OnLButtonDown(ToPoint(event->position()));
    event->accept();
}

void CDlgReview::mouseMoveEvent(QMouseEvent* event)
{
    // Every move goes to the core, along with whether the left button is held.
    m_review.OnMouseMove(ToPoint(event->position()), (event->buttons() & Qt::LeftButton) != 0);
    event->accept();
}

void CDlgReview::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_review.OnLButtonUp(ToPoint(event->position()));
    else if (event->button() == Qt::RightButton)
        m_review.OnRButtonUp(ToPoint(event->position()), ToPoint(event->globalPosition()));
    event->accept();
}

void CDlgReview::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_review.OnLButtonDblClk();
    event->accept();
}

std::shared_ptr<CDlgReview> CreateReviewView(QWidget* parent, unsigned notifyMessage, std::shared_ptr<ReviewPageBuffer> buffer)
{
    // deleteLater defers destruction to the event loop, so a view released inside one of its own
    // handlers outlives that call.
    return std::shared_ptr<CDlgReview>(new CDlgReview(parent, notifyMessage, std::move(buffer)),
                                       [](CDlgReview* view) { view->deleteLater(); });
}

void CDlgReview::Print()
{
    PrintReview(m_review, m_pages, window());
}

bool CDlgReview::GenerateReport(const PageBundler& bundler)
{
    return GenerateReviewReport(m_review, m_pages, window(), bundler);
}
