/*
 * An owner-drawn button that paints its own background, 3D frame, icon and caption. It also offers
 * a check-box mode, hover tracking, and a transparent mode that draws a captured snapshot of the
 * parent. paintEvent draws through a CDC over the QPainter: it collects the pressed, hovered,
 * focused, disabled and default flags through State, then draws background, frame, icon and
 * caption in that order, and the icon step narrows the rectangle left for the caption. CSkinButton
 * supplies its own gradient background. Setters return 0 on success and a small nonzero code when
 * they refuse.
 */
#include "ecg/shell/dialogs/ImageButton.h"

#include "ecg/shell/SystemColors.h"
#include "platform/painting/Dc.h"
#include "platform/painting/FitText.h"

#include <QApplication>
#include <QCheckBox>
#include <QEnterEvent>
#include <QIcon>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace {

QPixmap LoadIcon(int id, int width, int height)
{
    // Icons are resources named by their numeric id. An icon is scaled, ignoring aspect, only when
    // both requested sizes are positive and differ from the loaded size.
    QPixmap pixmap(QStringLiteral(":/talvix/%1.png").arg(id));
    if (!pixmap.isNull() && width > 0 && height > 0 && pixmap.size() != QSize(width, height)) {
        pixmap = pixmap.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return pixmap;
}

RECT ToRect(const QRect& r)
{
    // QRect's right() is one less than left + width, so the exclusive right edge is computed from
    // the width: x 0 with width 10 gives right 10, not 9.
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void Draw3dRect(QPainter& painter, const RECT& r, COLORREF topLeft, COLORREF bottomRight)
{
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    // The top-left colour draws the top and left edges one pixel short, so the bottom-right colour
    // owns both far corners.
    painter.fillRect(r.left, r.top, w - 1, 1, ToQColor(topLeft));
    painter.fillRect(r.left, r.top, 1, h - 1, ToQColor(topLeft));
    painter.fillRect(r.right - 1, r.top, 1, h, ToQColor(bottomRight));
    painter.fillRect(r.left, r.bottom - 1, w, 1, ToQColor(bottomRight));
}

// GDI's vertical gradient fill over [left, right) x [top, bottom).
void GradientFill(QPainter& painter, int left, int top, int right, int bottom, COLORREF start, COLORREF end)
{
    const int rows = bottom - top;
    // Each pixel row gets GradientRowColor for its index out of rows; an empty or inverted range
    // draws nothing.
    for (int i = 0; i < rows; ++i) {
        painter.fillRect(left, top + i, right - left, 1, ToQColor(GradientRowColor(start, end, i, rows)));
    }
}

} // namespace

CImageButton::CImageButton(QWidget* parent) : QAbstractButton(parent)
{
    // Hover is kept in m_hovered by the enter, leave, focus and change handlers rather than by
    // Qt's hover attribute.
    setAttribute(Qt::WA_Hover, false);
    setMouseTracking(true);
    // Every click takes focus, and in check-box mode it flips m_checked, the button's own flag
    // rather than QAbstractButton's checkable state.
    connect(this, &QAbstractButton::clicked, this, [this] {
        setFocus(Qt::MouseFocusReason);
        if (m_checkBoxMode) {
            m_checked = !m_checked;
            update();
        }
    });
}

void CImageButton::PreSubclassWindow(QWidget* old)
{
    // Check-box mode and the default flag are taken from the widget being replaced; any other
    // widget type leaves both as they were.
    if (qobject_cast<QCheckBox*>(old)) {
        m_checkBoxMode = true;
    }
    if (auto* push = qobject_cast<QPushButton*>(old)) {
        m_isDefault = push->isDefault();
    }
}

void CImageButton::SetDefault(bool isDefault)
{
    m_isDefault = isDefault;
    update();
}

int CImageButton::SetIcon(int inId, int inWidth, int inHeight, int outId, int outWidth, int outHeight)
{
    const QPixmap in = LoadIcon(inId, inWidth, inHeight);
    const QPixmap out = outId != 0 ? LoadIcon(outId, outWidth, outHeight) : QPixmap();
    // If either requested icon fails to load, both icons are cleared and 1 is returned, so the
    // button never shows half a pair.
    if (in.isNull() || (outId != 0 && out.isNull())) {
        m_iconIn = {};
        m_iconOut = {};
        update();
        return 1;
    }
    return SetIcon(in, out);
}

int CImageButton::SetIcon(const QPixmap& in, const QPixmap& out)
{
    m_iconIn = in;
    m_iconOut = out;
    update();
    return in.isNull() ? 1 : 0;
}

int CImageButton::SetAlign(int alignment, bool repaint)
{
    // Only alignments 0 to 3 are accepted; any other value returns 4 and keeps the current
    // alignment.
    if (alignment < 0 || alignment > 3) {
        return 4;
    }
    m_alignment = alignment;
    if (repaint) {
        update();
    }
    return 0;
}

int CImageButton::SetCheck(int check, bool repaint)
{
    // Outside check-box mode the call changes nothing but still returns 0.
    if (m_checkBoxMode) {
        m_checked = check != 0;
        if (repaint) {
            update();
        }
    }
    return 0;
}

int CImageButton::SetDrawBorder(bool drawBorder, bool repaint)
{
    m_drawBorder = drawBorder;
    if (repaint) {
        update();
    }
    return 0;
}

int CImageButton::SetBtnCursor(int cursorId, bool)
{
    // Any earlier custom cursor is dropped first, so id 0 or a failed load leaves the default
    // cursor in place.
    m_cursor.reset();
    unsetCursor();
    if (cursorId == 0) {
        return 0;
    }
    const QImage image(QStringLiteral(":/talvix/%1.png").arg(cursorId));
    if (image.isNull()) {
        return 1;
    }
    // The hotspot comes from the image's "hotspot" text entry as "x,y"; anything other than
    // exactly two parts falls back to 0,0.
    const QStringList hotspot = image.text(QStringLiteral("hotspot")).split(QLatin1Char(','));
    const int x = hotspot.size() == 2 ? hotspot[0].toInt() : 0;
    const int y = hotspot.size() == 2 ? hotspot[1].toInt() : 0;
    m_cursor = QCursor(QPixmap::fromImage(image), x, y);
    setCursor(*m_cursor);
    return 0;
}

int CImageButton::SetTooltipText(const QString& text, bool activate)
{
    // A null string leaves the tooltip untouched, while an empty one clears it. With activate
    // false no tooltip shows, but the text is still kept in the property.
    if (text.isNull()) {
        return 0;
    }
    setToolTip(activate ? text : QString());
    setProperty("tooltipText", text);
    return 0;
}

int CImageButton::DrawTransparent(bool repaint)
{
    m_transparent = true;
    // The old snapshot is dropped, so nothing is drawn beneath the button until CaptureBackground
    // runs.
    m_saved = {};
    if (repaint) {
        update();
    }
    return 0;
}

int CImageButton::CaptureBackground(const QImage* parentPixels)
{
    if (!m_transparent || !parentPixels) {
        return 5;
    }
    // geometry() is in the parent's coordinates, so parentPixels must be the parent's image at
    // that same origin. Returns 5 when the button is not transparent or no image is given.
    m_saved = parentPixels->copy(geometry());
    update();
    return 0;
}

ButtonState CImageButton::State() const
{
    ButtonState state;
    // DrawnPressed combines the real press with the check-box state, so a checked check-box button
    // draws as pressed.
    state.pressed = DrawnPressed(isDown(), m_checkBoxMode, m_checked);
    state.hovered = m_hovered;
    state.focused = hasFocus();
    state.disabled = !isEnabled();
    state.isDefault = m_isDefault;
    return state;
}

void CImageButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    CDC dc(painter);
    dc.SelectObject(CFont());
    dc.SetBkMode(TRANSPARENT);
    const ButtonState state = State();
    const RECT item = ToRect(rect());
    if (m_transparent) {
        // Without a snapshot the parent's own pixels are already under the button.
        if (!m_saved.isNull()) {
            painter.drawImage(0, 0, m_saved);
        }
    } else {
        DrawBackground(dc, item);
    }
    DrawFrame(dc, item);
    // The caption starts as the whole button; DrawIconImage narrows it to the space the icon
    // leaves.
    RECT caption = item;
    if (!m_iconIn.isNull()) {
        DrawIconImage(dc, !text().isEmpty(), item, caption, state.pressed, state.disabled);
    }
    if (!text().isEmpty()) {
        DrawCaption(dc, text(), item, caption, state.pressed, state.disabled);
    }
}

QRect CImageButton::CaptionRect() const
{
    const RECT item = ToRect(rect());
    RECT caption = item;
    if (!m_iconIn.isNull()) {
        // This uses the same placement as painting but with pressed false, so the reported caption
        // rectangle does not shift during a press.
        PlaceButtonImage(m_alignment, item, caption, SIZE{m_iconIn.width(), m_iconIn.height()}, !text().isEmpty(), false,
                         m_checkBoxMode);
    }
    return QRect(caption.left, caption.top, caption.right - caption.left, caption.bottom - caption.top);
}

int CImageButton::DrawBackground(CDC& dc, const RECT& rect)
{
    dc.FillSolidRect(rect, ButtonBackColor(m_colors, State()));
    return 0;
}

int CImageButton::DrawFrame(CDC& dc, const RECT& rect)
{
    // Sunken puts the shadow colour on the top-left edges, and Raised swaps the two colours.
    switch (FrameFor(State(), m_drawBorder)) {
    case ButtonFrame::Sunken:
        Draw3dRect(dc.GetPainter(), rect, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        break;
    case ButtonFrame::Raised:
        Draw3dRect(dc.GetPainter(), rect, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        break;
    case ButtonFrame::None:
        break;
    }
    return 0;
}

int CImageButton::DrawIconImage(CDC& dc, bool hasText, const RECT& item, RECT& caption, bool pressed, bool disabled)
{
    const bool out = UseOutIcon(!m_iconOut.isNull(), m_checkBoxMode, pressed, m_hovered);
    const QPixmap& icon = out ? m_iconOut : m_iconIn;
    const SIZE size{icon.width(), icon.height()};
    const RECT place = PlaceButtonImage(m_alignment, item, caption, size, hasText, pressed, m_checkBoxMode);
    if (disabled) {
        // A disabled button draws QIcon's greyed disabled variant of whichever icon was chosen.
        dc.GetPainter().drawPixmap(place.left, place.top, QIcon(icon).pixmap(icon.size(), QIcon::Disabled));
    } else {
        dc.GetPainter().drawPixmap(place.left, place.top, icon);
    }
    return 0;
}

int CImageButton::DrawCaption(CDC& dc, const QString& text, const RECT& item, RECT& caption, bool pressed,
                              bool disabled)
{
    // The caption's room at rest: beside the icon, inside the frame and a pixel clear of it.
    const int clear = FrameWidth() + 1;
    const RECT room{std::max(caption.left, item.left + clear), std::max(caption.top, item.top + clear),
                    std::min(caption.right, item.right - clear), std::min(caption.bottom, item.bottom - clear)};
    // The sizes are clamped at zero for when the frame and icon leave no room.
    const int roomWidth = std::max(0, room.right - room.left);
    const int roomHeight = std::max(0, room.bottom - room.top);
    const int weight = this->font().bold() ? FW_BOLD : FW_NORMAL;
    const std::wstring family = this->font().family().toStdWString();
    const auto fontOf = [weight, &family](int height) {
        CFont font;
        font.CreateFont(-height, weight, family);
        return font;
    };
    // Wrapped at the room's width as drawn: the widest line, or more than the room when the
    // lines are too many for its height.
    const TextWidthAt wrappedWidth = [&](const std::wstring& candidate, int height) {
        const CFont font = fontOf(height);
        CGdiSelector selected(dc, font);
        RECT measured{0, 0, roomWidth, 0};
        dc.DrawText(candidate, measured, DT_WORDBREAK | DT_CENTER | DT_CALCRECT);
        // A wrap taller than the room reports roomWidth + 1, so the fitting treats it as too wide
        // and keeps looking.
        return measured.bottom <= roomHeight ? measured.right : roomWidth + 1;
    };
    const int height = QFontInfo(this->font()).pixelSize();
    // The fit receives the font's pixel height and three quarters of it (for example 16 and 12),
    // together with the room's width and the wrapped-width measure.
    const FittedText fitted = FitTextToWidth(text.toStdWString(), height, height * 3 / 4, roomWidth, wrappedWidth);
    const CFont font = fontOf(fitted.height);
    dc.SelectObject(font);
    const std::wstring& wide = fitted.text;
    RECT measured{room.left, room.top, room.left + roomWidth, room.top};
    // The fitted text is measured again in the chosen font to get the wrapped block's size, which
    // is then centred in the room.
    dc.DrawText(wide, measured, DT_WORDBREAK | DT_CENTER | DT_CALCRECT);
    RECT place = CentreIn(room, SIZE{measured.right - measured.left, measured.bottom - measured.top});
    // A pressed push button moves its caption one pixel down and right; check-box mode does not
    // move it.
    if (pressed && !m_checkBoxMode) {
        place.left += 1;
        place.top += 1;
        place.right += 1;
        place.bottom += 1;
    }
    if (disabled) {
        // Disabled text looks engraved: the highlight colour is drawn one pixel down and right,
        // then the shadow colour on top at the caption's place.
        RECT engraved{place.left + 1, place.top + 1, place.right + 1, place.bottom + 1};
        dc.SetTextColor(GetSysColor(COLOR_3DHILIGHT));
        dc.DrawText(wide, engraved, DT_WORDBREAK | DT_CENTER);
        dc.SetTextColor(GetSysColor(COLOR_3DSHADOW));
        dc.DrawText(wide, place, DT_WORDBREAK | DT_CENTER);
    } else {
        dc.SetTextColor(ButtonTextColor(m_colors, State()));
        dc.DrawText(wide, place, DT_WORDBREAK | DT_CENTER);
    }
    return 0;
}

void CImageButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // A drag that started elsewhere does not light the button up.
    if ((QApplication::mouseButtons() & Qt::LeftButton) && !m_hovered) {
        return;
    }
    if (!m_hovered) {
        m_hovered = true;
        update();
    }
}

void CImageButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    CancelHover();
}

void CImageButton::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    CancelHover();
}

void CImageButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // Disabling the button or deactivating its window drops the hover, since no leave event may
    // follow.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        CancelHover();
    } else if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        CancelHover();
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // The system colours changed: a new snapshot at the next capture.
        m_saved = {};
        m_colors = DefaultButtonColors();
        update();
    }
}

bool CImageButton::event(QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        // A fast second click is a click.
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The double click is re-sent as a press, so the second click of a fast pair presses and
        // clicks like the first.
        QMouseEvent press(QEvent::MouseButtonPress, mouse->position(), mouse->scenePosition(),
                          mouse->globalPosition(), mouse->button(), mouse->buttons(), mouse->modifiers());
        return QAbstractButton::event(&press);
    }
    return QAbstractButton::event(event);
}

void CImageButton::CancelHover()
{
    if (m_hovered) {
        m_hovered = false;
        update();
    }
}

int CSkinButton::DrawBackground(CDC& dc, const RECT& a)
{
    QPainter& painter = dc.GetPainter();
    painter.save();
    // The top-right corner pixel keeps what is under the button.
    QRegion keep(a.left, a.top, a.right - a.left, a.bottom - a.top);
    keep -= QRegion(a.right - 1, a.top, 1, 1);
    painter.setClipRegion(keep, Qt::IntersectClip);
    // The captured parent snapshot goes down first, inside the clip, as the base for the skin.
    if (!SavedBackground().isNull()) {
        painter.drawImage(0, 0, SavedBackground());
    }
    const ButtonState state = State();
    // The left and bottom shadow lines and the well gradient are drawn only on an enabled button.
    if (!state.disabled) {
        CPen left(PS_SOLID, 1, kSkinShadowLeft);
        dc.SelectObject(left);
        dc.MoveTo(a.left, a.top + 1);
        dc.LineTo(a.left, a.bottom - 1);
        dc.SelectObject(CPen(PS_SOLID, 1, kSkinShadowBottom));
        dc.MoveTo(a.left + 2, a.bottom - 1);
        dc.LineTo(a.right - 1, a.bottom - 1);
        GradientFill(painter, a.left + 1, a.top, a.right, a.bottom - 1, kSkinWellStart, kSkinWellEnd);
    }
    const SkinColors skin = SkinColorsFor(state);
    GradientFill(painter, a.left + 2, a.top + 2, a.right - 2, a.bottom - 2, skin.faceStart, skin.faceEnd);
    // The inner gradient starts innerLeftInset further right and is inset 4 pixels from the top,
    // right and bottom.
    const RECT b{a.left + skin.innerLeftInset, a.top, a.right, a.bottom};
    GradientFill(painter, b.left + 2, b.top + 4, b.right - 4, b.bottom - 4, skin.innerStart, skin.innerEnd);
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (state.focused) {
        QPen dots(Qt::black, 0, Qt::DotLine);
        painter.setPen(dots);
        painter.setBrush(Qt::NoBrush);
        // The focus mark is a dotted rectangle three pixels inside the button.
        painter.drawRect(QRect(a.left + 3, a.top + 3, a.right - a.left - 7, a.bottom - a.top - 7));
    }
    const QRect edge(a.left + 1, a.top + 1, a.right - a.left - 3, a.bottom - a.top - 3);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ToQColor(skin.outerEdge), 0));
    // Two rounded rectangles are drawn on the same edge, with radii 2 and 3, in the outer and
    // inner edge colours.
    painter.drawRoundedRect(edge, 2, 2);
    painter.setPen(QPen(ToQColor(skin.innerEdge), 0));
    painter.drawRoundedRect(edge, 3, 3);
    // restore undoes the clip, pen and brush changes, and a default pen then replaces the skin's
    // pens in the dc.
    painter.restore();
    dc.SelectObject(CPen());
    return 0;
}
