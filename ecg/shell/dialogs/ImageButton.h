// Talvix's buttons. CImageButton draws itself: an icon pair (one at rest, one while hovered
// or pressed) and its text, a flat frame on hover and press, a check state when it was made
// from a check box, a tooltip and a cursor of its own, and, when transparent, the snapshot of
// its parent's pixels under it as its background. The caption keeps inside the frame: a
// translation too long for its room is drawn smaller, then cut short, as the report pages fit
// theirs. CSkinButton paints the rounded gradient face of the ordinary push buttons over it.
#pragma once

#include "ecg/shell/ButtonLook.h"

#include <QAbstractButton>
#include <QCursor>
#include <QImage>
#include <QPixmap>

#include <optional>

class CDC;

class CImageButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit CImageButton(QWidget* parent = nullptr);

    // Takes the check-box mode and the default-button flag from the widget it replaces.
    void PreSubclassWindow(QWidget* old);
    // In place of the style a button is created with: check-box mode, default push button.
    void SetCheckBoxMode(bool on) { m_checkBoxMode = on; }
    void SetDefault(bool isDefault);
    bool IsDefault() const { return m_isDefault; }
    bool IsCheckBoxMode() const { return m_checkBoxMode; }

    // Icons compiled in as ":/talvix/<id>.png"; sizes of 0 keep the image's own; out 0 for
    // none. 1 when an icon cannot be loaded (the button then holds none).
    int SetIcon(int inId, int inWidth, int inHeight, int outId, int outWidth, int outHeight);
    int SetIcon(int inId, int outId) { return SetIcon(inId, 0, 0, outId, 0, 0); }
    int SetIcon(const QPixmap& in, const QPixmap& out);
    // 4 for an alignment above 3 (nothing changes).
    int SetAlign(int alignment, bool repaint = true);
    int SetCheck(int check, bool repaint = true);
    int GetCheck() const { return m_checked ? 1 : 0; }
    int SetDrawBorder(bool drawBorder, bool repaint = true);
    // The cursor ":/talvix/<id>.png" (hot spot from its "hotspot" text); 0 for none. 1 when it
    // cannot be loaded.
    int SetBtnCursor(int cursorId, bool repaint = true);
    int SetTooltipText(const QString& text, bool activate = true);
    int DrawTransparent(bool repaint = true);
    // The parent's freshly painted pixels (its client area); the part under the button
    // becomes the background. 5 when the button is not transparent or there is no image.
    int CaptureBackground(const QImage* parentPixels);

    // Where the caption is drawn at rest: the button less the icon's place.
    QRect CaptionRect() const;

    bool IsHovered() const { return m_hovered; }
    ButtonState State() const;
    bool HasSavedBackground() const { return !m_saved.isNull(); }

protected:
    // The drawing steps, in this order; each returns 0.
    virtual int DrawBackground(CDC& dc, const RECT& rect);
    virtual int DrawFrame(CDC& dc, const RECT& rect);
    virtual int DrawIconImage(CDC& dc, bool hasText, const RECT& item, RECT& caption, bool pressed, bool disabled);
    virtual int DrawCaption(CDC& dc, const QString& text, const RECT& item, RECT& caption, bool pressed,
                            bool disabled);
    // How far in from the button's edges its frame reaches: the caption keeps a pixel clear of it.
    virtual int FrameWidth() const { return 1; }

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

    const QImage& SavedBackground() const { return m_saved; }
    ButtonColors m_colors = DefaultButtonColors();

private:
    void CancelHover();

    bool m_hovered = false;
    bool m_isDefault = false;
    bool m_checkBoxMode = false;
    bool m_checked = false;
    int m_alignment = kImageLeft;
    bool m_drawBorder = true;
    bool m_transparent = false;
    QPixmap m_iconIn;
    QPixmap m_iconOut;
    std::optional<QCursor> m_cursor;
    QImage m_saved;
};

class CSkinButton : public CImageButton {
    Q_OBJECT

public:
    using CImageButton::CImageButton;

protected:
    int DrawBackground(CDC& dc, const RECT& rect) override;
    int DrawFrame(CDC&, const RECT&) override { return 0; }
    // The rounded edges, two pixels wide.
    int FrameWidth() const override { return 2; }
};
