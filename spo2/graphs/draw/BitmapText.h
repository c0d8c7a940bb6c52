// Text drawn from glyphs cut out of bitmap strips: the large coloured digits and the icons of
// the live view. A strip of n characters is cut into n cells of equal width.
#pragma once

#include "platform/painting/Dc.h"

#include <map>
#include <string>
#include <vector>

class CBitmapText {
public:
    CBitmapText() = default;
    ~CBitmapText() = default;
    CBitmapText(const CBitmapText&) = delete;
    CBitmapText& operator=(const CBitmapText&) = delete;

    // Keeps a private copy of the strip and gives character i the cell (i * w, 0, (i + 1) *
    // w, height) of it, w = width / n; a later strip overrides a character's earlier glyph.
    // False, and nothing added, when the width does not divide into the characters.
    bool AddStrip(CDC* compatibleDC, const CBitmap& bitmap, const std::wstring& characters);
    // The same with a bitmap compiled into the program; false when it does not load.
    bool AddStripFromResource(CDC* compatibleDC, int resourceId, const std::wstring& characters);
    // Drawn whole for characters without a glyph (none by default: they are skipped).
    void SetFallbackGlyph(const CBitmap& bitmap) { m_fallback = bitmap; }

    // Each character's glyph at (x, y), x advancing by its cell width. False without a
    // context.
    bool Draw(CDC* dc, const std::wstring& text, int x, int y) const;

    // The glyph's cell in its strip, or nothing.
    const RECT* FindGlyph(wchar_t character) const;

private:
    struct Glyph {
        size_t strip;
        RECT cell;
    };

    CBitmap m_fallback;
    std::vector<CBitmap> m_strips;
    std::map<wchar_t, Glyph> m_glyphs;
};
