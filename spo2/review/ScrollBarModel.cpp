/*
 * Holds a headless scroll bar's range, page and position, and works out where scroll codes take
 * the position. SetRange orders the bounds, bounds the page and pulls the old position back in
 * through SetPos. Moved only computes a target, which the caller stores.
 */
#include "spo2/review/ScrollBarModel.h"

#include <algorithm>
#include <cstdint>

void ScrollBarModel::SetRange(int minimum, int maximum, int page)
{
    m_min = minimum;
    m_max = std::max(minimum, maximum);
    // Counted in 64 bits so a range spanning all of int cannot overflow; 0 .. 99 gives 100, so a
    // page of 150 becomes 100.
    const int64_t range = static_cast<int64_t>(m_max) - m_min + 1;
    m_page = static_cast<int>(std::clamp<int64_t>(page, 0, range));
    SetPos(m_pos);
}

void ScrollBarModel::SetPos(int position)
{
    m_pos = std::clamp(position, m_min, Limit());
}

int ScrollBarModel::Limit() const
{
    // Maximum 99 with page 10 gives 90; page 0 gives 99.
    const int64_t last = static_cast<int64_t>(m_max) - std::max(m_page - 1, 0);
    return static_cast<int>(std::max<int64_t>(last, m_min));
}

int ScrollBarModel::Moved(int code, int step, int trackPosition) const
{
    const int64_t position = m_pos;
    const int64_t limit = Limit();
    switch (static_cast<ScrollCode>(code)) {
    case ScrollCode::LineUp:
        // Position 3, step 5, minimum 0 gives 0.
        return static_cast<int>(m_min + static_cast<int64_t>(step) < position ? position - step : m_min);
    case ScrollCode::LineDown:
        return static_cast<int>(position < limit - step ? position + step : limit);
    case ScrollCode::Top:
        return m_min;
    case ScrollCode::Bottom:
        return static_cast<int>(limit);
    case ScrollCode::PageUp:
        return position > m_min ? static_cast<int>(std::max<int64_t>(position - m_page, m_min)) : m_pos;
    case ScrollCode::PageDown:
        return position < limit ? static_cast<int>(std::min<int64_t>(position + m_page, limit)) : m_pos;
    case ScrollCode::ThumbPosition:
    case ScrollCode::ThumbTrack:
        return trackPosition;
    default:
        return m_pos;
    }
}
