// A scroll bar's range, page and position as Windows keeps them, headless: the position
// stays within minimum .. maximum - page + 1 whatever sets it, and the scroll codes move it
// by the review's rules. The view mirrors it onto its widget.
#pragma once

// The Windows scroll codes (SB_LINEUP ...), by their values: a code from any scroll bar
// passes as its number.
enum class ScrollCode : int {
    LineUp = 0, // also line left
    LineDown = 1,
    PageUp = 2,
    PageDown = 3,
    ThumbPosition = 4,
    ThumbTrack = 5,
    Top = 6,
    Bottom = 7,
    EndScroll = 8,
};

class ScrollBarModel {
public:
    // A page below 0 counts as 0, one beyond the range as the whole range; the position is
    // pulled into the new range.
    void SetRange(int minimum, int maximum, int page);
    // Pulled into minimum .. Limit().
    void SetPos(int position);

    int Min() const { return m_min; }
    int Max() const { return m_max; }
    int Page() const { return m_page; }
    int Pos() const { return m_pos; }
    // The last position: maximum - page + 1 (the maximum without a page), not below the
    // minimum.
    int Limit() const;

    // Where a scroll code takes the position: a line by step (to the end when less than a
    // step is left), a page by the page size, the ends, or the tracked thumb; other codes
    // leave it. The caller sets the result.
    int Moved(int code, int step, int trackPosition) const;

private:
    int m_min = 0;
    int m_max = 0;
    int m_page = 0;
    int m_pos = 0;
};
