/*
 * Cuts bitmap strips into glyph cells of equal width and draws strings by copying each character's
 * cell in turn. AddStrip keeps its own copy of each strip and maps every character to a strip
 * index and a cell, so later strips override earlier glyphs. Draw selects the right strip into one
 * memory context for each glyph.
 */
#include "spo2/graphs/draw/BitmapText.h"

bool CBitmapText::AddStrip(CDC* compatibleDC, const CBitmap& bitmap, const std::wstring& characters)
{
    const SIZE size = bitmap.GetSize();
    const int n = static_cast<int>(characters.size());
    if (bitmap.IsNull() || n == 0 || size.cx % n != 0) {
        return false;
    }
    // A 564-pixel strip of 12 characters gives 47-pixel cells; the checks above require an exact
    // division, and nothing is added when one fails.
    const int cell = size.cx / n;
    // The strip stays the caller's: we draw from a copy of our own.
    CBitmap copy;
    if (!copy.CreateCompatibleBitmap(compatibleDC, size.cx, size.cy)) {
        return false;
    }
    {
        CCompatibleDC source(compatibleDC);
        CGdiSelector sourceSelected(source, bitmap);
        CCompatibleDC target(compatibleDC);
        CGdiSelector targetSelected(target, copy);
        target.BitBlt(0, 0, size.cx, size.cy, &source, 0, 0, SRCCOPY);
    }
    m_strips.push_back(copy);
    for (int i = 0; i < n; ++i) {
        m_glyphs[characters[static_cast<size_t>(i)]] = {m_strips.size() - 1, RECT{i * cell, 0, (i + 1) * cell, size.cy}};
    }
    return true;
}

bool CBitmapText::AddStripFromResource(CDC* compatibleDC, int resourceId, const std::wstring& characters)
{
    CBitmap loaded;
    if (!loaded.LoadBitmap(resourceId)) {
        return false;
    }
    return AddStrip(compatibleDC, loaded, characters);
}

const RECT* CBitmapText::FindGlyph(wchar_t character) const
{
    const auto found = m_glyphs.find(character);
    return found == m_glyphs.end() ? nullptr : &found->second.cell;
}

bool CBitmapText::Draw(CDC* dc, const std::wstring& text, int x, int y) const
{
    if (!dc) {
        return false;
    }
    CCompatibleDC glyphs(dc);
    for (const wchar_t character : text) {
        const auto found = m_glyphs.find(character);
        if (found != m_glyphs.end()) {
            const RECT& cell = found->second.cell;
            CGdiSelector selected(glyphs, m_strips[found->second.strip]);
            dc->BitBlt(x, y, cell.Width(), cell.Height(), &glyphs, cell.left, cell.top, SRCCOPY);
            x += cell.Width();
        } else if (!m_fallback.IsNull()) {
            const SIZE size = m_fallback.GetSize();
            CGdiSelector selected(glyphs, m_fallback);
            dc->BitBlt(x, y, size.cx, size.cy, &glyphs, 0, 0, SRCCOPY);
            x += size.cx;
        }
    }
    return true;
}
