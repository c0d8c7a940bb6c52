// The device contexts everything draws through: CDC over any QPainter (an image on screen,
// a printer or a PDF writer when printing) with the GDI rules the drawing code counts on,
// CCompatibleDC as a memory context over its own bitmap, and CGdiSelector for scoped
// selection of pens, fonts, brushes and bitmaps.
//
// The rules kept: coordinates are whole device pixels, a pixel lying right of and below its
// coordinate; LineTo, Rectangle and FillRect leave out their right and bottom (end) pixel;
// one-pixel pens may be dashed, wider pens draw solid; text is placed by its cell's top-left
// corner, and an opaque background mode fills the cell (and the gaps of dashes and hatches)
// with the background colour; the window origin shifts every logical coordinate; R2_XORPEN
// combines pen and brush with the pixels by exclusive or, on image targets, without
// anti-aliasing, so a shape drawn twice leaves the image as it was (printers draw it plainly).
#pragma once

#include "platform/painting/GdiObjects.h"
#include "platform/painting/GdiTypes.h"
#include "platform/painting/TextMetrics.h"

#include <QPainter>
#include <QTransform>

#include <optional>
#include <string>
#include <variant>

class CDC {
public:
    // Draws through the caller's painter, which must be active; its state is restored when
    // the context goes. A new context holds the defaults of a Windows device context: black
    // one-pixel pen, white brush, the System font, black text on an opaque white background,
    // copy mode, window origin (0, 0).
    explicit CDC(QPainter& painter);
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    QPainter& GetPainter() { return *m_painter; }
    // The image drawn into, or null for a printer or PDF writer.
    QImage* GetImage() const;

    // Selection returns what was selected before.
    CPen SelectObject(const CPen& pen);
    CBrush SelectObject(const CBrush& brush);
    CFont SelectObject(const CFont& font);
    const CPen& GetCurrentPen() const { return m_pen; }
    const CBrush& GetCurrentBrush() const { return m_brush; }
    const CFont& GetCurrentFont() const { return m_font; }

    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const { return m_textColor; }
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const { return m_bkColor; }
    int SetBkMode(int mode);
    int GetBkMode() const { return m_bkMode; }
    int SetROP2(int mode);
    int GetROP2() const { return m_rop2; }
    // Logical (x, y) lands on device (0, 0). Returns the previous origin.
    POINT SetWindowOrg(int x, int y);
    POINT GetWindowOrg() const { return m_origin; }

    POINT MoveTo(int x, int y);
    POINT GetCurrentPosition() const { return m_position; }
    // Draws from the current position up to, not including, (x, y), which becomes current.
    bool LineTo(int x, int y);
    // Win32's PolyPolyline: `polylines` polylines one after another in `points`, counts[i]
    // points each, all in the selected pen. Each is a figure of its own with its own ends,
    // drawn as MoveTo and LineTo along it would (no end pixel), except that dashes run on
    // around its corners. The current position is neither used nor moved. Many two-point
    // lines go to the painter in one call, which matters on paper, where every call costs
    // output of its own.
    bool PolyPolyline(const POINT* points, const int* counts, int polylines);
    // Outline with the pen over [left, right) x [top, bottom), inside with the brush.
    bool Rectangle(int left, int top, int right, int bottom);
    bool Rectangle(const RECT& rect) { return Rectangle(rect.left, rect.top, rect.right, rect.bottom); }
    // Fills [left, right) x [top, bottom) with the brush; the mix mode does not apply.
    void FillRect(const RECT& rect, const CBrush& brush);
    // Fills with the colour, which also becomes the background colour.
    void FillSolidRect(const RECT& rect, COLORREF color);
    void FillSolidRect(int x, int y, int width, int height, COLORREF color);

    // The text's cell has its top-left corner at (x, y).
    bool TextOut(int x, int y, const std::wstring& text);
    // Advance width and cell height of the text in the selected font.
    SIZE GetTextExtent(const std::wstring& text) const;
    // Lines broken at line feeds (single line with DT_SINGLELINE), placed in the rectangle by
    // the DT_ flags, clipped to it unless DT_NOCLIP; DT_WORDBREAK also breaks them between
    // words to fit the rectangle's width; DT_END_ELLIPSIS ends a line that does not fit with
    // "..."; without DT_NOPREFIX "&x" is written "x" and "&&" as "&". DT_EDITCONTROL draws as
    // a multiline edit control does: a word wider than the rectangle is broken between
    // characters, and a last line that would show only in part is not drawn. With
    // DT_CALCRECT nothing is drawn and the rectangle becomes the text's size. Returns the
    // height of the text drawn (with DT_VCENTER or DT_BOTTOM, from the rectangle's top to the
    // text's bottom).
    int DrawText(const std::wstring& text, RECT& rect, unsigned format);

    // Draws the image scaled smoothly into the rectangle, over what is there (an image's
    // transparency shows through).
    void DrawImage(const RECT& target, const QImage& image);

    // Copies the source context's pixels (logical coordinates of each context): SRCCOPY as
    // they are, SRCAND combined with this context's pixels by a bitwise AND (only when this
    // context draws into an image). Only from a context that draws into an image; false
    // otherwise.
    bool BitBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY, unsigned rop);

protected:
    // For memory contexts: the painter is attached once it is active.
    CDC();
    void AttachPainter(QPainter* painter, bool own);
    // Reapplies the window origin after the painter was restarted.
    void ApplyTransform();
    // Texts and lines are measured and placed, not drawn.
    bool m_measureOnly = false;

private:
    void PrepareShape(bool mixed);
    void FillSpan(int x, int y, int width, int height, COLORREF color);
    // One line of text in the selected font and the painter's pen, its baseline at y.
    void DrawLineOfText(int x, int baseline, const QString& line);
    void StrokeCosmetic(const POINT* points, int count);
    void StrokeWide(const POINT* points, int count);
    void UseWidePen();
    const TextMetrics& Metrics() const;
    void FillWithBrush(const QRect& rect, const CBrush& brush);

    QPainter* m_painter = nullptr;
    bool m_ownPainter = false;
    QTransform m_base;
    CPen m_pen;
    CBrush m_brush;
    CFont m_font;
    mutable std::optional<TextMetrics> m_metrics;
    COLORREF m_textColor = RGB(0, 0, 0);
    COLORREF m_bkColor = RGB(255, 255, 255);
    int m_bkMode = OPAQUE;
    int m_rop2 = R2_COPYPEN;
    POINT m_origin;
    POINT m_position;
};

// A memory context over its own bitmap, of the fast format of the layer. It starts with a
// one-pixel bitmap of its own selected, as CreateCompatibleDC does.
class CCompatibleDC : public CDC {
public:
    explicit CCompatibleDC(CDC* compatibleWith = nullptr);
    // With a new bitmap of that size selected (filled black).
    CCompatibleDC(CDC* compatibleWith, int width, int height);
    ~CCompatibleDC() override;

    using CDC::SelectObject;
    // Draws into the bitmap from now on; returns the one selected before.
    CBitmap SelectObject(const CBitmap& bitmap);
    const CBitmap& GetCurrentBitmap() const { return m_bitmap; }

private:
    QPainter m_ownPainter;
    CBitmap m_bitmap;
};

// A memory context for layouts that find out how high a block comes before they draw it:
// texts are measured and broken into lines within the rectangles given, as when drawing,
// and neither texts nor lines are drawn, which is most of what measuring by drawing would
// cost. Its bitmap is the one pixel every memory context starts with.
class CMeasuringDC : public CCompatibleDC {
public:
    CMeasuringDC();
};

// Selects a pen, font, brush or bitmap for its own lifetime and then selects back what was
// selected before. The object stays the caller's. Selecting again through the same selector
// first puts back what it replaced.
class CGdiSelector {
public:
    CGdiSelector(CDC& dc, const CPen& pen);
    CGdiSelector(CDC& dc, const CFont& font);
    CGdiSelector(CDC& dc, const CBrush& brush);
    CGdiSelector(CCompatibleDC& dc, const CBitmap& bitmap);
    ~CGdiSelector();
    CGdiSelector(const CGdiSelector&) = delete;
    CGdiSelector& operator=(const CGdiSelector&) = delete;

    void SelectPen(const CPen& pen);
    void SelectFont(const CFont& font);
    void SelectBrush(const CBrush& brush);
    void SelectBitmap(const CBitmap& bitmap);

private:
    void Restore();

    CDC* m_dc;
    std::variant<std::monostate, CPen, CFont, CBrush, CBitmap> m_previous;
};
