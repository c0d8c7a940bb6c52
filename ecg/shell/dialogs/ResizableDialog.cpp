/*
 * Builds a frameless skinned dialog from its template. The constructor creates hidden caption and
 * page image buttons and reads the title picture when asked. OnInitDialog, which derived dialogs
 * call after registering their pages, places, wires and anchors those buttons and shows the first
 * page. Each resize moves the anchored controls, recomputes the title band and page rectangles and
 * marks the cached band image dirty. Painting rebuilds that image when needed, hands it to the
 * transparent buttons as their background, then draws the caption and the page border. Clicks go
 * through OnCommand, which handles the system commands itself and passes tab clicks to the virtual
 * SwitchPage.
 */
#include "ecg/shell/dialogs/ResizableDialog.h"

#include "common/files/Paths.h"
#include "ecg/shell/ControlTexts.h"
#include "platform/WindowMessage.h"
#include "platform/dialogs/DialogFonts.h"
#include "platform/dialogs/WindowPlace.h"
#include "platform/painting/Dc.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace {

// Every instance shares this function-local static. Zero means no close message has been set, and
// event() then lets every window message pass.
unsigned& CloseMessage()
{
    static unsigned message = 0;
    return message;
}

// Gives an exclusive right and bottom edge. A QRect at x=0 that is 10 wide yields left 0 and right
// 10, whereas QRect::right() would report 9.
RECT ToRect(const QRect& r)
{
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

constexpr int kHandCursor = 148;

// How one caption button is dressed: its command id, the two icon ids passed to SetIcon, and the
// key of its tooltip text.
struct CaptionDress {
    int id;
    int iconIn;
    int iconOut;
    const char* tooltip;   // null: none
};

// In CaptionButton order: close, minimise, settings, help, maximise.
constexpr CaptionDress kCaptionDress[kCaptionButtonCount] = {
    {SC_CLOSE, 174, 164, "IDS_TXT_0072"},
    {SC_MINIMIZE, 176, 166, "IDS_TXT_0071"},
    {CResizableDialog::kSettingsButtonId, 179, 180, "IDS_TXT_0070"},
    {CResizableDialog::kHelpButtonId, 181, 182, "IDS_TXT_0075"},
    {SC_MAXIMIZE, 175, 167, nullptr},
};

} // namespace

// pageCount is clamped to 0..kMaxPages: a larger count is cut to the limit and a negative one
// gives no tabs. Both button arrays are filled completely here, so indexing them later never meets
// a null pointer.
CResizableDialog::CResizableDialog(const QString& templateName, QWidget* parent, int pageCount, bool titleImageUsed,
                                   const QString& caption, int titleBandHeight, COLORREF background)
    : TemplateDialog(templateName, parent), m_pageCount(std::clamp(pageCount, 0, kMaxPages)),
      m_background(background), m_titleBandHeight(titleBandHeight), m_titleImageUsed(titleImageUsed),
      m_caption(caption)
{
    // Without a frame there is no system caption, which is why the dialog draws its own caption
    // buttons and moves itself in the mouse handlers.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Without a frame, the window manager may report the window at its frame's origin; the
    // drop-down lists of its controls open where the window really is.
    KeepWindowPlaceKnown(*this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ToQColor(background));
    setPalette(palette);
    // All buttons exist from construction but stay hidden until OnInitDialog gives them ids,
    // geometry and icons. Page buttons beyond m_pageCount are never shown.
    for (auto& button : m_captionButtons) {
        button = new CImageButton(this);
        button->hide();
    }
    for (auto& button : m_pageButtons) {
        button = new CImageButton(this);
        button->hide();
    }
    if (m_titleImageUsed) {
        // The format is recognised from the content; a failed read is not reported.
        QImageReader reader(QString::fromStdWString(Paths::Reached(Paths::ProgramFolder() / "title.png").wstring()));
        reader.setDecideFormatFromContent(true);
        m_titleImage = reader.read();
    }
}

// The id is stored process-wide, so one call applies to every dialog of this kind, including
// dialogs already open.
void CResizableDialog::SetCloseMessage(unsigned message)
{
    CloseMessage() = message;
}

RECT CResizableDialog::Client() const
{
    return ToRect(rect());
}

// Must run after the derived dialog has called SetPage, because the page widgets are positioned
// here. The template's initial size becomes the minimum size, so the dialog can grow but never
// shrink below its layout.
bool CResizableDialog::OnInitDialog()
{
    TemplateDialog::OnInitDialog();
    setMinimumSize(size());
    const RECT client = Client();
    m_titleRect = TitleBandRect(client, m_titleBandHeight);
    m_pageRect = PageAreaRect(client, m_titleBandHeight);

    // Caption buttons are placed from the client rectangle by CaptionButton index and anchored
    // top-right, so they follow the right edge on resize. The help button stays hidden unless a
    // derived dialog shows it.
    for (int i = 0; i < kCaptionButtonCount; ++i) {
        CImageButton* button = m_captionButtons[static_cast<size_t>(i)];
        const CaptionDress& dress = kCaptionDress[i];
        SetControlId(button, dress.id);
        button->setGeometry(ToQRect(CaptionButtonRect(static_cast<CaptionButton>(i), client)));
        button->setText(QString());
        button->SetDrawBorder(false);
        button->DrawTransparent();
        button->SetBtnCursor(kHandCursor);
        button->SetIcon(dress.iconIn, dress.iconOut);
        if (dress.tooltip) {
            button->SetTooltipText(QString::fromStdWString(ControlText(dress.tooltip)));
        }
        button->setFocusPolicy(Qt::NoFocus);
        button->setVisible(dress.id != kHelpButtonId);
        // The id is captured by value, so each click reaches OnCommand with that button's own
        // system command or custom id.
        connect(button, &QAbstractButton::clicked, this, [this, id = dress.id] { OnCommand(id); });
        AnchorControl(button, ANCHOR_TOP_RIGHT, ANCHOR_TOP_RIGHT);
    }

    // Page button i gets id kFirstPageButtonId + i, e.g. 1002 for the third, which OnCommand maps
    // back to index 2. As a check-box it toggles itself before the click reaches OnCommand.
    for (int i = 0; i < m_pageCount; ++i) {
        CImageButton* button = m_pageButtons[static_cast<size_t>(i)];
        SetControlId(button, kFirstPageButtonId + i);
        button->SetCheckBoxMode(true);
        button->setGeometry(ToQRect(PageButtonRect(i, client, m_titleBandHeight)));
        button->setText(QString());
        // The stock GUI font, whatever the dialog's own.
        button->setFont(DialogFont());
        button->SetDrawBorder(false);
        button->DrawTransparent();
        button->SetBtnCursor(kHandCursor);
        button->show();
        connect(button, &QAbstractButton::clicked, this, [this, id = kFirstPageButtonId + i] { OnCommand(id); });
        AnchorControl(button, ANCHOR_TOP_LEFT, ANCHOR_TOP_LEFT);
        if (QWidget* page = m_pages[static_cast<size_t>(i)]) {
            page->setGeometry(ToQRect(m_pageRect));
        }
    }
    // When there are more pages than the current index, the first tab is checked and the first
    // page is shown and enabled. Other pages keep whatever visibility the derived dialog gave
    // them.
    if (m_pageCount > m_nCurrentPage) {
        m_pageButtons[0]->SetCheck(1);
        if (QWidget* page = m_pages[0]) {
            page->show();
            page->setEnabled(true);
        }
    }
    const QFont font = this->font();
    // The caption font copies the dialog font's pixel size, passed as a negative height, and its
    // boldness.
    m_captionFont.CreateFont(-QFontInfo(font).pixelSize(), font.bold() ? FW_BOLD : FW_NORMAL,
                             font.family().toStdWString());
    // Forces the first paint to build the band image now that the button geometry is final.
    m_initialised = true;
    m_backgroundDirty = true;
    return true;
}

// Takes a snapshot of the control's current geometry against the current client size. Call it only
// once the control sits in its initial place, because every later position is derived from this
// snapshot.
void CResizableDialog::AnchorControl(QWidget* control, Anchor topLeft, Anchor bottomRight)
{
    const QSize client = size();
    m_layout.push_back(
        Layout{control, MakeAnchorEntry(ToRect(control->geometry()), SIZE{client.width(), client.height()}, topLeft,
                                        bottomRight)});
}

// Only controls whose computed rectangle differs from their current one are moved.
void CResizableDialog::RepositionAnchored()
{
    const SIZE client{width(), height()};
    for (const Layout& layout : m_layout) {
        const QRect wanted = ToQRect(AnchoredRect(layout.entry, client));
        if (layout.control->geometry() != wanted) {
            layout.control->setGeometry(wanted);
        }
    }
}

// The base class handles the resize first, then the anchored controls move. The band and page
// rectangles are recomputed before the dirty flag makes paintEvent rebuild the band image at the
// new width.
void CResizableDialog::resizeEvent(QResizeEvent* event)
{
    TemplateDialog::resizeEvent(event);
    RepositionAnchored();
    const RECT client = Client();
    m_titleRect = TitleBandRect(client, m_titleBandHeight);
    m_pageRect = PageAreaRect(client, m_titleBandHeight);
    m_backgroundDirty = true;
    update();
}

void CResizableDialog::RefreshBackground()
{
    // Only the band: every caption and page button lies in it. Below it the window's own
    // background (the palette's window colour) is all there is.
    const int band = std::clamp(m_titleBandHeight, 1, std::max(height(), 1));
    // The image is reallocated only when its size changes; otherwise the same image is refilled.
    if (m_painted.size() != QSize(width(), band)) {
        m_painted = QImage(width(), band, QImage::Format_RGB32);
    }
    m_painted.fill(ToQColor(m_background));
    {
        QPainter painter(&m_painted);
        if (m_titleImageUsed && !m_titleImage.isNull()) {
            // The scaled picture is cached and rescaled only when the band's width or height
            // changes. It is stretched without keeping the aspect ratio.
            if (m_scaledTitle.size() != QSize(m_titleRect.right - m_titleRect.left, m_titleBandHeight)) {
                m_scaledTitle = m_titleImage.scaled(m_titleRect.right - m_titleRect.left, m_titleBandHeight);
            }
            painter.drawImage(m_titleRect.left, m_titleRect.top, m_scaledTitle);
        }
        // Checked tabs get a white fill, so the current tab stands out from the band colour.
        for (int i = 0; i < m_pageCount; ++i) {
            if (m_pageButtons[static_cast<size_t>(i)]->GetCheck()) {
                painter.fillRect(m_pageButtons[static_cast<size_t>(i)]->geometry(), Qt::white);
            }
        }
    }
    // The inner scope ends the painter before the buttons copy their part of the finished image.
    for (int i = 0; i < m_pageCount; ++i) {
        m_pageButtons[static_cast<size_t>(i)]->CaptureBackground(&m_painted);
    }
    // The maximise button is not in this list, so it takes no background from this image.
    for (CaptionButton which : {CaptionButton::Minimise, CaptionButton::Settings, CaptionButton::Help,
                                CaptionButton::Close}) {
        GetCaptionButton(which).CaptureBackground(&m_painted);
    }
    m_backgroundDirty = false;
}

void CResizableDialog::paintEvent(QPaintEvent*)
{
    // The image is also rebuilt when the width changed without a resize having marked it dirty.
    if (m_backgroundDirty || m_painted.width() != width()) {
        RefreshBackground();
    }
    QPainter painter(this);
    painter.drawImage(0, 0, m_painted);
    CDC dc(painter);
    if (m_titleImageUsed) {
        dc.SelectObject(m_captionFont);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(255, 255, 255));
        RECT text{m_titleRect.left + 5, m_titleRect.top + 5, m_titleRect.right + 5, m_titleRect.bottom + 5};
        dc.DrawText(m_caption.toStdWString(), text, DT_SINGLELINE);
    }
    // The border round the page area: its left, bottom and right edges.
    const RECT& page = m_pageRect;
    // The top edge is left open where the tabs meet the page, and the side lines start two pixels
    // above the page top.
    dc.MoveTo(page.left - 1, page.top - 2);
    dc.LineTo(page.left - 1, page.bottom);
    dc.LineTo(page.right, page.bottom);
    dc.LineTo(page.right, page.top - 2);
}

// Returns false for ids it does not own, so a derived override can fall through to its own
// handling.
bool CResizableDialog::OnCommand(int id)
{
    switch (id) {
    case SC_MINIMIZE:
    case SC_RESTORE:
        SystemCommand(id);
        return true;
    case SC_MAXIMIZE:
        // m_maximised is read before SystemCommand flips it, so the icon pair set here is chosen
        // by the state being left.
        if (m_maximised) {
            SystemCommand(SC_RESTORE);
            GetCaptionButton(CaptionButton::Maximise).SetIcon(177, 171);
        } else {
            SystemCommand(SC_MAXIMIZE);
            GetCaptionButton(CaptionButton::Maximise).SetIcon(175, 167);
        }
        update();
        return true;
    case SC_CLOSE:
        reject();
        return true;
    default:
        break;
    }
    // Only ids within the created page count are treated as tabs. With three pages, id 1003 falls
    // through and returns false.
    if (id >= kFirstPageButtonId && id < kFirstPageButtonId + m_pageCount) {
        CImageButton* button = m_pageButtons[static_cast<size_t>(id - kFirstPageButtonId)];
        // The button has toggled itself already: unchecked now means it was the current one.
        if (!button->GetCheck()) {
            // Checks the button again, so the current tab cannot be unchecked and no page switch
            // happens.
            button->SetCheck(1);
            return true;
        }
        // The band is rebuilt so that the white fill follows the newly checked tab.
        m_backgroundDirty = true;
        update();
        SwitchPage(id);
        return true;
    }
    return false;
}

// Emulates a frame's system commands for the frameless window. Any command other than the three
// listed is ignored.
void CResizableDialog::SystemCommand(int command)
{
    switch (command) {
    case SC_MINIMIZE:
        showMinimized();
        break;
    case SC_MAXIMIZE:
        Maximise();
        break;
    case SC_RESTORE:
        // A minimised window is first shown normally, so that Restore can then put back the
        // geometry saved before maximising.
        if (isMinimized()) {
            showNormal();
        }
        Restore();
        break;
    default:
        break;
    }
}

void CResizableDialog::Maximise()
{
    // The work area, so the task bar stays visible.
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    // Geometry is saved only on the first maximise. Maximising twice therefore cannot overwrite
    // the normal size with the maximised one.
    if (!m_maximised) {
        m_normalGeometry = geometry();
    }
    m_maximised = true;
    setGeometry(screen->availableGeometry());
    update();
}

// Does nothing unless maximised. An invalid saved geometry still clears the flag but leaves the
// window where it is.
void CResizableDialog::Restore()
{
    if (!m_maximised) {
        return;
    }
    m_maximised = false;
    if (m_normalGeometry.isValid()) {
        setGeometry(m_normalGeometry);
    }
    update();
}

// Only left presses inside the title band start a drag. A manual drag stores m_dragFrom as the
// grab offset from the window's top-left corner.
void CResizableDialog::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && InTitleBand(POINT{at.x(), at.y()}, Client(), m_titleBandHeight)) {
        // The window system moves the window with the mouse; where it cannot, we do.
        QWindow* window = windowHandle();
        if (!window || !window->startSystemMove()) {
            m_dragFrom = event->globalPosition().toPoint() - pos();
        }
    }
    TemplateDialog::mousePressEvent(event);
}

void CResizableDialog::mouseMoveEvent(QMouseEvent* event)
{
    // Moves only while the left button is held during a manual drag. Grabbing at offset (40,10)
    // and moving the cursor to (500,300) puts the window at (460,290).
    if (m_dragFrom && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - *m_dragFrom);
    }
    TemplateDialog::mouseMoveEvent(event);
}

void CResizableDialog::mouseReleaseEvent(QMouseEvent* event)
{
    // Any button release ends a manual drag.
    m_dragFrom.reset();
    TemplateDialog::mouseReleaseEvent(event);
}

void CResizableDialog::keyPressEvent(QKeyEvent* event)
{
    // Neither key closes a skinned dialog or presses a default button.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    TemplateDialog::keyPressEvent(event);
}

// Window messages are checked before normal dispatch. An unset id of zero never matches, so
// nothing cancels until SetCloseMessage provides one.
bool CResizableDialog::event(QEvent* event)
{
    if (const WindowMessage* message = WindowMessage::From(event)) {
        if (CloseMessage() != 0 && message->Message() == CloseMessage()) {
            OnCancel();
            return true;
        }
    }
    return TemplateDialog::event(event);
}
