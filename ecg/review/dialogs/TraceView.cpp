/*
 * Implements the trace panel widget. It lays out the page's trace controls and fills them by id,
 * opens a case's derived sample file, and paints the trace from two off-screen buffers. InitTrace
 * draws the grid buffer once. The work buffer is the grid copied over with the trace drawn on top.
 * It is rebuilt lazily: RedrawTrace or OpenCase sets m_workDirty, and the next paint or WorkBuffer
 * call redraws it. Gain, speed and lines selections update the indexes; speed and lines also reset
 * the scroll range, because both change how the samples fill the rows. A one-second timer repaints
 * when the list moves, and mouse events go to an optional handler in page coordinates.
 */
#include "ecg/review/dialogs/TraceView.h"

#include "common/files/Paths.h"
#include "common/store/CaseStore.h"
#include "ecg/review/AntiAliasLine.h"
#include "ecg/review/EcgFiles.h"
#include "ecg/review/dialogs/BackgroundDerivation.h"
#include "ecg/review/draw/TraceDraw.h"
#include "ecg/shell/AppState.h"
#include "ecg/shell/FileHelpers.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/dialogs/DialogTexts.h"
#include "ecg/shell/dialogs/ShellMessageBox.h"
#include "ecg/shell/draw/BufferDC.h"
#include "platform/TimerService.h"
#include "platform/dialogs/DialogTemplate.h"
#include "platform/dialogs/ScrollBar.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>

#include <cstdio>

namespace {

// Id of the only timer OnTimer acts on; the set holding it is created in InitTrace.
constexpr int kTraceTimer = 1;

using Talvix::Text;
using Talvix::SetControlText;

// Sets the text of whichever edit kind the template produced; a null control or one of any other
// kind is left untouched, since every qobject_cast fails.
void SetEditText(QWidget* control, const std::wstring& text)
{
    const QString value = QString::fromStdWString(text);
    if (auto* line = qobject_cast<QLineEdit*>(control)) {
        line->setText(value);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
        plain->setPlainText(value);
    } else if (auto* rich = qobject_cast<QTextEdit*>(control)) {
        rich->setPlainText(value);
    }
}

// Reads the same three edit kinds; a missing or unknown control gives an empty string.
std::wstring EditText(const QWidget* control)
{
    if (auto* line = qobject_cast<const QLineEdit*>(control)) {
        return line->text().toStdWString();
    }
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(control)) {
        return plain->toPlainText().toStdWString();
    }
    if (auto* rich = qobject_cast<const QTextEdit*>(control)) {
        return rich->toPlainText().toStdWString();
    }
    return {};
}

// Right and bottom are exclusive: a QRect at (10, 20) sized 100x50 gives right 110 and bottom 70,
// where QRect::right() would give 109.
RECT ToRect(const QRect& rect)
{
    return RECT{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

} // namespace

CTraceView::CTraceView(QWidget* page)
    : QWidget(page), m_page(page), m_clientDC(std::make_unique<CCompatibleDC>()),
      m_penGridMinor(PS_SOLID, 1, kGridMinorColor), m_penGridMajor(PS_SOLID, 1, kGridMajorColor),
      m_hDrawDib(DrawDibOpen()), m_pAntiAlias(std::make_unique<CAntiAliasLine>())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    hide();
    // The anti-alias layer reports a missing device context through a message box on the page.
    m_pAntiAlias->SetNullDcNotice([this](const std::wstring& text) { ShellMessageBox(m_page, text); });
    // Templates have no scroll-bar kind: a placeholder control 1558 becomes a vertical bar in
    // its place.
    if (QWidget* placeholder = FindControl(m_page, 1558); placeholder && !qobject_cast<QScrollBar*>(placeholder)) {
        auto* bar = new QScrollBar(Qt::Vertical, placeholder->parentWidget());
        bar->setGeometry(placeholder->geometry());
        bar->setVisible(!placeholder->isHidden());
        // The placeholder's id is cleared before the bar takes 1558, so later lookups of 1558 find
        // the new bar and not the hidden placeholder.
        SetControlId(placeholder, 0);
        placeholder->hide();
        SetControlId(bar, 1558);
    }
    if (auto* bar = FindControl<QScrollBar>(m_page, 1558)) {
        // Without a bar 1558 m_scroll stays null, and UpdateScrollRange and OnVScroll then leave
        // the bar alone.
        m_scroll = new CScrollBar(bar);
        m_scroll->SetHandler([this](int code, int trackPos) { OnVScroll(code, trackPos); });
    }
    // Only the user's choices arrive, as CBN_SELCHANGE does.
    if (QComboBox* gain = Combo(1550)) {
        connect(gain, &QComboBox::activated, this, [this] { OnSelchangeGain(); });
    }
    if (QComboBox* speed = Combo(1551)) {
        connect(speed, &QComboBox::activated, this, [this] { OnSelchangeSpeed(); });
    }
    if (QComboBox* lines = Combo(1552)) {
        connect(lines, &QComboBox::activated, this, [this] { OnSelchangeLines(); });
    }
}

CTraceView::~CTraceView()
{
    // The timer set, whose callback captures this, is released before the DrawDib handle opened in
    // the constructor is closed.
    m_timers.reset();
    DrawDibClose(m_hDrawDib);
}

QComboBox* CTraceView::Combo(int id) const
{
    return FindControl<QComboBox>(m_page, id);
}

void CTraceView::LayoutTracePanel()
{
    // Maps a control's origin into page coordinates, so controls nested in group boxes are
    // compared in one space.
    auto placeOf = [this](QWidget* control) { return QRect(control->mapTo(m_page, QPoint(0, 0)), control->size()); };
    QWidget* query = FindControl(m_page, 1560);
    QWidget* diagnosis = FindControl(m_page, 1563);
    // Aligns the diagnosis group with the query group; if either is missing nothing moves. Query
    // at x 12 and diagnosis at x 620 give shift -608, moving each listed control 608 px left.
    const int shift = query && diagnosis ? placeOf(query).left() - placeOf(diagnosis).left() : 0;
    for (const int id : {1563, 1564, 1558, 1571, 1550, 1572, 1551, 1573, 1552, 1553, 1548, 1549, 1614, 1613}) {
        if (QWidget* control = FindControl(m_page, id)) {
            control->move(control->pos() + QPoint(shift, 0));
        }
    }
    QWidget* list = FindControl(m_page, 1507);
    if (!list) {
        return;
    }
    const QRect listPlace = placeOf(list);
    m_rcTrace = ToRect(listPlace);
    // The trace width is fixed at 601 px whatever the list's width, giving 600 column steps per
    // row; a list at left 12 gives right 613.
    m_rcTrace.right = m_rcTrace.left + 601;
    // The view is a child of the page, so this places it exactly over the trace rectangle in page
    // coordinates.
    setGeometry(m_rcTrace.left, m_rcTrace.top, m_rcTrace.right - m_rcTrace.left, m_rcTrace.bottom - m_rcTrace.top);
    if (QWidget* bar = FindControl(m_page, 1558)) {
        // The bar's left edge is put on the trace's right edge; the list then takes the bar's top
        // and height and spans from the trace's left to the bar's right.
        bar->move(bar->pos() + QPoint(m_rcTrace.right - placeOf(bar).left(), 0));
        const QRect barPlace = placeOf(bar);
        list->setGeometry(QRect(list->pos() + QPoint(0, barPlace.top() - listPlace.top()),
                                QSize(barPlace.left() + barPlace.width() - m_rcTrace.left, barPlace.height())));
    }
}

void CTraceView::ApplyTexts()
{
    static const struct {
        int id;
        const wchar_t* key;
        bool colon;
    } captions[] = {
        {1547, L"IDC_TXT_0045", false}, {1519, L"IDC_TXT_0037", false},  {1520, L"IDC_TXT_0038", false},
        {1553, L"IDC_TXT_0047", false}, {1548, L"Print Preview", false}, {1549, L"Print", false},
        {1560, L"IDC_TXT_0046", false}, {1531, L"IDC_TXT_0046", false},  {1586, L"List_Name", true},
        {1588, L"List_Sex", true},      {1592, L"List_Age", true},       {1595, L"List_ID", true},
        {1561, L"List_CaseID", true},   {1589, L"List_TimeLenth", true}, {1590, L"List_Remart", true},
        {1522, L"Time", false},         {1562, L"to", false},            {1571, L"Gain", true},
        {1572, L"Speed", true},         {1573, L"Lines", true},          {1585, L"Pampa", false},
        {1563, L"List_Remart", false},  {1566, L"IDC_TXT_0050", false},  {1532, L"IDC_TXT_0049", false},
        {1614, L"Doctor", true},        {1533, L"IDC_TXT_0108", false},
    };
    // Each key is looked up in the language table; entries marked colon get a trailing ":".
    for (const auto& caption : captions) {
        if (QWidget* control = FindControl(m_page, caption.id)) {
            SetControlText(control, Text(caption.key) + (caption.colon ? QStringLiteral(":") : QString()));
        }
    }
    if (QComboBox* sex = Combo(1546)) {
        // Inserting at 0 and 1 puts the two sexes ahead of whatever the combo already holds.
        sex->insertItem(0, Text(L"sex0"));
        sex->insertItem(1, Text(L"sex1"));
    }
    if (QWidget* total = FindControl(m_page, 1535)) {
        // Shows the count 20, then the "Items" text, a slash and the "page" text.
        SetControlText(total, QStringLiteral("%1 %2/%3").arg(20).arg(Text(L"Items"), Text(L"page")));
    }
}

void CTraceView::InitTrace(int defWaveLines)
{
    // Templates carry no combo items: the tables' texts.
    const std::pair<int, QStringList> items[] = {
        {1550, {QStringLiteral("5 mm/mV"), QStringLiteral("10 mm/mV"), QStringLiteral("20 mm/mV")}},
        {1551, {QStringLiteral("12.5 mm/s"), QStringLiteral("25.0 mm/s"), QStringLiteral("50.0 mm/s")}},
        {1552, {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}},
    };
    for (const auto& [id, texts] : items) {
        // Only an empty combo is filled, so a second InitTrace does not duplicate the items.
        if (QComboBox* combo = Combo(id); combo && combo->count() == 0) {
            combo->addItems(texts);
        }
    }
    if (QComboBox* gain = Combo(1550)) {
        gain->setCurrentIndex(1);
    }
    if (QComboBox* speed = Combo(1551)) {
        speed->setCurrentIndex(1);
    }
    // Index 1 is the middle entry: 10 mm/mV and 25.0 mm/s.
    m_nGainIndex = 1;
    m_nSpeedIndex = 1;
    // Out-of-range defaults are clamped: -1 selects the "2" entry and 5 the "4" entry.
    m_nLinesIndex = std::clamp(defWaveLines, 0, 2);
    if (QComboBox* lines = Combo(1552)) {
        lines->setCurrentIndex(m_nLinesIndex);
    }
    // The buffers take m_rcTrace, so LayoutTracePanel must have run; the grid goes into buffer 0
    // once and is only copied afterwards.
    CreateBufferDCs(m_rcTrace);
    DrawGrid(m_pBufferDC[0].get(), m_rcTrace, m_penGridMinor, m_penGridMajor);
    m_timers = GetTimerService().CreateTimerSet([this](int id) { OnTimer(id); });
    m_timers->Set(kTraceTimer, 1000);
}

void CTraceView::CreateBufferDCs(const RECT& rc)
{
    // The buffers are made once, with the first rectangle given; later calls keep them even if the
    // rectangle has changed.
    if (m_pBufferDC[0]) {
        return;
    }
    for (auto& buffer : m_pBufferDC) {
        buffer = std::make_unique<CBufferDC>(m_clientDC.get(), &rc);
    }
}

CBufferDC& CTraceView::GridBuffer()
{
    CreateBufferDCs(m_rcTrace);
    return *m_pBufferDC[0];
}

CBufferDC& CTraceView::WorkBuffer()
{
    CreateBufferDCs(m_rcTrace);
    // Whoever draws on it draws over the trace as it is now.
    if (m_workDirty) {
        DrawWork();
    }
    return *m_pBufferDC[1];
}

bool CTraceView::OpenCase(const TraceCase* selected)
{
    if (!selected) {
        ShellMessageBox(m_page, GetLanguageText(L"IDC_TXT_0005"));
        return false;
    }
    // The held file is dropped first, so every failure below leaves no case file held.
    m_ecg1k = HeldFile();
    // Only a case folder of the user's own is read or written; a row whose date or ID names no
    // folder has no samples either.
    const CaseFolder found = OpenCaseFolder(TheApp().m_strDataDir, selected->checkTime, selected->id);
    // A refused folder is reported; a folder that simply is not there converts to false and is
    // treated below as NoSamples without deriving.
    if (found.Refused()) {
        ShellMessageBox(m_page, FolderRefusedText(Paths::ToWide(found.stopped), found.error), MsgBoxIcon::Exclamation);
        return false;
    }
    const CaseSampleFiles files = SampleFilesIn(found.folder);
    DeriveFailure failure;
    // failure is filled by the derivation and is read only in the NoSamples and WriteFailed
    // branches.
    const DeriveResult derived = found ? DeriveCaseFilesInBackground(files, &failure) : DeriveResult::NoSamples;
    if (derived == DeriveResult::TooLong) {
        ShellMessageBox(m_page,
                        FormatText(GetLanguageText(L"SampleFileTooLong"),
                                   {Paths::ToWide(files.ecg), static_cast<int>(kMaxEcgSamples)}),
                        MsgBoxIcon::Exclamation);
        return false;
    }
    if (derived == DeriveResult::NoSamples) {
        // Something else in the sample file's place is named with why; a missing one is said so.
        ShellMessageBox(m_page, failure.error != 0 ? FileRefusedText(Paths::ToWide(failure.file), failure.error)
                                                   : GetLanguageText(L"IDC_TXT_0008"));
        return false;
    }
    // The trace and the report read the file opened now, whatever takes its name later.
    m_ecg1k = derived == DeriveResult::Ready ? OpenEcg1k(files) : HeldFile();
    if (derived == DeriveResult::WriteFailed && failure.error != 0) {
        // A derived file that could not be written (a link or a folder in its place) is named.
        ShellMessageBox(m_page, FileRefusedText(Paths::ToWide(failure.file), failure.error), MsgBoxIcon::Exclamation);
        return false;
    }
    // A write failure with no error code, or a derived file that would not open, gets the general
    // failure text.
    if (derived == DeriveResult::WriteFailed || !m_ecg1k.IsOpen()) {
        ShellMessageBox(m_page, GetLanguageText(L"IDC_TXT_FAIL"), MsgBoxIcon::Exclamation);
        return false;
    }
    // The texts are read from the database by case id, and the diagnosis edit gets the text
    // composed from them.
    const CaseTexts texts = ReadCaseTexts(TheApp().m_db, selected->id);
    SetEditText(FindControl(m_page, 1564), ComposeDiagnosis(texts));
    SetEditText(FindControl(m_page, 1613), texts.doctor);
    // m_case changes only after every check has passed; the dirty flag makes the next paint draw
    // the new case.
    m_case = *selected;
    m_workDirty = true;
    return true;
}

void CTraceView::SetPatient(const TracePatient& patient)
{
    // Without an opened case the patient texts are dropped.
    if (m_case) {
        m_case->patient = patient;
        RedrawTrace();
    }
}

std::wstring CTraceView::GetDiagnosis() const
{
    return EditText(FindControl(m_page, 1564));
}

std::wstring CTraceView::GetDoctor() const
{
    return EditText(FindControl(m_page, 1613));
}

void CTraceView::SetWaveMode(bool wave)
{
    m_bWaveMode = wave;
    setVisible(wave);
    if (wave) {
        // The view overlaps the list, so it is raised above it when shown.
        raise();
        RedrawTrace();
    }
}

void CTraceView::UpdateScrollRange(int width)
{
    // Any range change returns to the top row.
    m_nScrollRow = 0;
    const long long samples = SampleCount(m_ecg1k);
    const int rows = ScrollRows(samples, SamplesPerPixel(), width);
    if (m_scroll) {
        ScrollInfo info;
        info.min = 0;
        info.max = rows;
        info.page = LinesOf(m_nLinesIndex);
        info.pos = 0;
        m_scroll->SetScrollInfo(info);
        // Disabled rather than hidden when there is nothing to scroll.
        m_scroll->Bar()->setEnabled(info.page <= info.max - info.min);
        m_scroll->Bar()->update();
    }
}

void CTraceView::OnVScroll(int code, int trackPos)
{
    if (!m_scroll) {
        return;
    }
    const ScrollInfo info = m_scroll->GetScrollInfo();
    const int pos = m_scroll->GetScrollPos();
    std::optional<int> row;
    // Line steps move one row and page steps move by the page size, bounded to 0..max. Other
    // codes, such as SB_ENDSCROLL, keep the row but still redraw.
    switch (code) {
    case SB_LINEUP: row = std::max(pos - 1, 0); break;
    case SB_LINEDOWN: row = std::min(pos + 1, info.max); break;
    // Example: pos 1 and page 3 give max(-2, 0) = 0.
    case SB_PAGEUP: row = std::max(pos - info.page, 0); break;
    case SB_PAGEDOWN: row = std::min(pos + info.page, info.max); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: row = trackPos; break;
    default: break;
    }
    if (row) {
        // The row may lie past where the bar stops, so the last rows can reach the top line.
        m_nScrollRow = *row;
        m_scroll->SetScrollPos(*row);
    }
    RedrawTrace();
}

void CTraceView::OnSelchangeGain()
{
    if (QComboBox* gain = Combo(1550)) {
        // The clamp keeps the index inside 0..2 even when the combo reports -1.
        m_nGainIndex = std::clamp(gain->currentIndex(), 0, 2);
    }
    RedrawTrace();
}

void CTraceView::OnSelchangeSpeed()
{
    if (QComboBox* speed = Combo(1551)) {
        m_nSpeedIndex = std::clamp(speed->currentIndex(), 0, 2);
    }
    // Speed changes samples per pixel, so the rows are recounted and scrolling restarts at row 0.
    UpdateScrollRange(TraceWidth());
    RedrawTrace();
}

void CTraceView::OnSelchangeLines()
{
    if (QComboBox* lines = Combo(1552)) {
        m_nLinesIndex = std::clamp(lines->currentIndex(), 0, 2);
    }
    UpdateScrollRange(TraceWidth());
    RedrawTrace();
}

void CTraceView::OnTimer(int id)
{
    if (id != kTraceTimer) {
        return;
    }
    QWidget* list = FindControl(m_page, 1507);
    if (!list) {
        return;
    }
    // Taken in global coordinates, so moving the whole window counts as well as moving the list
    // within the page.
    const QRect place(list->mapToGlobal(QPoint(0, 0)), list->size());
    // Repaints the page and the trace only when the list's place has changed since the last tick.
    if (place != m_lastListRect) {
        m_lastListRect = place;
        m_page->update();
        RedrawTrace();
    }
}

int CTraceView::FirstSample() const
{
    return FirstSampleOfRow(SamplesPerPixel(), TraceWidth(), m_nScrollRow);
}

void CTraceView::DrawWork()
{
    CreateBufferDCs(m_rcTrace);
    // The flag is cleared first. Copying the grid then wipes the old trace and anything a handler
    // drew on the buffer.
    m_workDirty = false;
    CBufferDC& work = *m_pBufferDC[1];
    const RECT& rc = m_rcTrace;
    work.BitBlt(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, &GridBuffer(), rc.left, rc.top, SRCCOPY);
    // Without wave mode, an opened case or an open file, the work buffer holds just the grid.
    if (m_bWaveMode && m_case && m_ecg1k.IsOpen()) {
        TraceDrawTarget target;
        target.rcTrace = rc;
        target.patient = &m_case->patient;
        target.layer = m_pAntiAlias.get();
        target.windowDC = m_clientDC.get();
        target.drawDib = m_hDrawDib;
        DrawTrace(&work, target, m_ecg1k, FirstSample(), m_nSpeedIndex, m_nGainIndex, LinesOf(m_nLinesIndex));
    }
}

void CTraceView::Invalidate(const RECT* rect)
{
    if (rect) {
        // The view's origin sits at the trace's top-left: page (112, 50) with the trace at (12,
        // 20) becomes view (100, 30).
        update(QRect(rect->left - m_rcTrace.left, rect->top - m_rcTrace.top, rect->right - rect->left,
                     rect->bottom - rect->top));
    } else {
        update();
    }
}

void CTraceView::RedrawTrace(const RECT* rect)
{
    // Only marks and invalidates; the drawing happens when the paint asks WorkBuffer.
    m_workDirty = true;
    Invalidate(rect);
}

void CTraceView::ShowWorkBuffer(const RECT* rect)
{
    // Unlike RedrawTrace, leaves m_workDirty alone, so the paint shows what was drawn on the
    // buffer.
    Invalidate(rect);
}

QImage CTraceView::RenderTrace()
{
    // copy() detaches the image, so later drawing on the buffer does not change what was returned.
    return WorkBuffer().GetCurrentBitmap().GetImage()->copy();
}

void CTraceView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    CDC dc(painter);
    // Moving the window origin to the trace's top-left lets the blit use page coordinates while
    // landing at the view's (0, 0).
    dc.SetWindowOrg(m_rcTrace.left, m_rcTrace.top);
    dc.BitBlt(m_rcTrace.left, m_rcTrace.top, m_rcTrace.right - m_rcTrace.left, m_rcTrace.bottom - m_rcTrace.top,
              &WorkBuffer(), m_rcTrace.left, m_rcTrace.top, SRCCOPY);
}

unsigned CTraceView::Flags(const QMouseEvent* event) const
{
    unsigned flags = 0;
    const Qt::MouseButtons buttons = event->buttons();
    // Left held with Shift gives 0x0001 | 0x0004 = 0x0005.
    flags |= buttons & Qt::LeftButton ? MK_LBUTTON : 0;
    flags |= buttons & Qt::RightButton ? MK_RBUTTON : 0;
    flags |= buttons & Qt::MiddleButton ? MK_MBUTTON : 0;
    flags |= event->modifiers() & Qt::ShiftModifier ? MK_SHIFT : 0;
    flags |= event->modifiers() & Qt::ControlModifier ? MK_CONTROL : 0;
    return flags;
}

QPoint CTraceView::PagePoint(const QMouseEvent* event) const
{
    // A point at view (5, 7) with the trace at (12, 20) becomes page (17, 27).
    return event->position().toPoint() + QPoint(m_rcTrace.left, m_rcTrace.top);
}

void CTraceView::mousePressEvent(QMouseEvent* event)
{
    // Only left-button presses and releases are forwarded; moves are forwarded whatever buttons
    // are held.
    if (event->button() == Qt::LeftButton && m_mouseHandler) {
        m_mouseHandler->OnLButtonDown(Flags(event), PagePoint(event));
    }
    QWidget::mousePressEvent(event);
}

void CTraceView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_mouseHandler) {
        m_mouseHandler->OnMouseMove(Flags(event), PagePoint(event));
    }
    QWidget::mouseMoveEvent(event);
}

void CTraceView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_mouseHandler) {
        m_mouseHandler->OnLButtonUp(Flags(event), PagePoint(event));
    }
    QWidget::mouseReleaseEvent(event);
}

void CTraceView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint point = PagePoint(event);
    // Right and bottom are exclusive. An accepted double-click is consumed without the base
    // handler.
    if (event->button() == Qt::LeftButton && m_bWaveMode && point.x() >= m_rcTrace.left &&
        point.x() < m_rcTrace.right && point.y() >= m_rcTrace.top && point.y() < m_rcTrace.bottom) {
        emit traceDoubleClicked(point);
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}
