/*
 * Works out scroll bar limits and moves in long long before narrowing to int, so sums such as pos
 * + page or max - min + 1 cannot wrap.
 */
#include "platform/ScrollInfo.h"

#include <algorithm>

int ScrollLimit(const ScrollInfo& info)
{
    // Worked in 64 bits: a range near the ends of int must not wrap.
    const long long last = static_cast<long long>(info.max) - std::max(info.page - 1, 0);
    // With min 0 and max 99: page 10 gives 90, page 0 gives 99, and page 200 gives -100, which is
    // raised to min 0.
    return static_cast<int>(std::max<long long>(last, info.min));
}

ScrollInfo NormalizeScrollInfo(ScrollInfo info)
{
    // With min 5 and max 3 the range is -1, raised to 0, so the page becomes 0.
    const long long range = std::max(static_cast<long long>(info.max) - info.min + 1, 0LL);
    info.page = static_cast<int>(std::clamp<long long>(info.page, 0, range));
    // The page is clamped first, because ScrollLimit reads it. ScrollLimit is never below min, so
    // the clamp bounds stay ordered.
    info.pos = std::clamp(info.pos, info.min, ScrollLimit(info));
    return info;
}

int ScrollTarget(const ScrollInfo& info, int code, int line)
{
    const int limit = ScrollLimit(info);
    const long long pos = info.pos;
    long long target = pos;
    switch (code) {
    case SB_LINEUP:
        target = static_cast<long long>(info.min) + line < pos ? pos - line : info.min;
        break;
    case SB_LINEDOWN:
        target = pos < static_cast<long long>(limit) - line ? pos + line : limit;
        break;
    case SB_PAGEUP:
        if (pos > info.min)
            target = std::max(pos - info.page, static_cast<long long>(info.min));
        break;
    case SB_PAGEDOWN:
        if (pos < limit)
            target = std::min(pos + info.page, static_cast<long long>(limit));
        break;
    case SB_TOP:
        target = info.min;
        break;
    case SB_BOTTOM:
        target = limit;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        target = info.trackPos;
        break;
    default:
        break;
    }
    // This final clamp also brings a track position outside the range back within min..limit.
    return static_cast<int>(std::clamp(target, static_cast<long long>(info.min), static_cast<long long>(limit)));
}
