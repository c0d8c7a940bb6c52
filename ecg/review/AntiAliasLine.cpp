/*
 * Draws anti-aliased polylines into the in-memory canvas. MoveTo sets the pen and clears the join
 * offset and the previous octant. Each LineTo adds the offset so far to its end and hands the
 * segment to DrawSegment. DrawSegment shifts the joint by the previous octant, turns the segment
 * into the first octant and walks it, and PlotPixel turns each point back, picks a level through
 * LevelOf and blends the colour with a table that is built again when the colour changes. Clear
 * must run before drawing, because the canvas starts uncleared.
 */
#include "ecg/review/AntiAliasLine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The intensity of a pixel at distance d from the centre of a one-pixel line: the share of
// a pixel-wide disc the line covers, in 256 steps (0 full colour, 255 none).
int Intensity(float d)
{
    // Distances outside [0, 1), NaN among them, give 255, no colour. Inside, 2t stays within
    // acos's domain: d = 0 gives a = 0 and a value near 0, full colour, and d near 1 gives a near
    // pi and 255.
    if (!(d >= 0.0f && d < 1.0f)) {
        return 255;
    }
    const float P = 3.14159f;
    const float K = 324.67636f;
    const float t = 0.5f - d;
    const double a = std::acos(2.0 * static_cast<double>(t));
    return 255 - static_cast<int>(K * (0.5 * t * std::sin(a) + 0.25 * (P - a)));
}

std::array<float, 256> MakeIndexTable()
{
    std::array<float, 256> table{};
    int next = 0;
    // Walks d upward in steps of 0.000005. Each level k gets the first d whose intensity reaches
    // k, so the table never decreases, as the binary search in LevelOf needs.
    for (float d = 0.0f; d <= 1.0f && next < 256; d += 0.000005f) {
        const int level = Intensity(d);
        while (next <= level && next < 256) {
            table[static_cast<size_t>(next++)] = d;
        }
    }
    // Levels the walk never reached start at the end of the range.
    for (; next < 256; ++next) {
        table[static_cast<size_t>(next)] = 1.0f;
    }
    return table;
}

} // namespace

CAntiAliasLine::CAntiAliasLine()
{
    InitBitmapInfo();
}

CAntiAliasLine::~CAntiAliasLine() = default;

void CAntiAliasLine::InitBitmapInfo()
{
    // A positive biHeight makes the bitmap bottom-up, the layout that PixelAt and PlotPixel index
    // by. The reset also clears the join state, as MoveTo does.
    m_bmi = BITMAPINFOHEADER{};
    m_bmi.biSize = 40;
    m_bmi.biWidth = kWidth;
    m_bmi.biHeight = kHeight;
    m_bmi.biPlanes = 1;
    m_bmi.biBitCount = 24;
    m_bmi.biCompression = BI_RGB;
    m_bmi.biSizeImage = static_cast<uint32_t>(kWidth) * kHeight;
    m_bmi.biXPelsPerMeter = 1024;
    m_bmi.biYPelsPerMeter = 768;
    m_bmi.biClrUsed = 24;
    m_bmi.biClrImportant = 0;
    m_nJoinX = 0;
    m_nJoinY = 0;
    m_nPrevOctant = -10;
    m_nAdjustJoin = 1;
}

void CAntiAliasLine::SetDC(CDC* dc)
{
    // The notice runs only when one is installed. The pointer is stored either way.
    if (!dc && m_nullDcNotice) {
        m_nullDcNotice(L"Perhaps pDC is NULL!");
    }
    m_pDC = dc;
}

void CAntiAliasLine::Clear()
{
    // 0xFF in every byte makes the canvas white, the background that the blends assume.
    m_bits.fill(0xFF);
}

void CAntiAliasLine::SetColor(COLORREF color)
{
    m_color = color;
    m_nRed = GetRValue(color);
    m_nGreen = GetGValue(color);
    m_nBlue = GetBValue(color);
}

void CAntiAliasLine::MoveTo(int x, int y)
{
    m_nCurX = x;
    m_nCurY = y;
    m_nJoinX = 0;
    m_nJoinY = 0;
    m_nPrevOctant = -10;
}

void CAntiAliasLine::LineTo(int x, int y)
{
    // The join offset so far moves the end too, so one shifted joint keeps the rest of the
    // polyline shifted until the next MoveTo.
    m_nEndX = x + m_nJoinX;
    m_nEndY = y + m_nJoinY;
    DrawSegment(m_nCurX, m_nCurY, m_nEndX, m_nEndY);
    m_nCurX = m_nEndX;
    m_nCurY = m_nEndY;
}

const uint8_t* CAntiAliasLine::PixelAt(int x, int y) const
{
    // There is no bounds check: valid points are x from 0 to 1919 and y from 1 to 1080, because
    // memory row 1080 - y must lie in 0..1079.
    return m_bits.data() + static_cast<size_t>(kHeight - y) * kStride + static_cast<size_t>(x) * 3;
}

const std::array<float, 256>& CAntiAliasLine::IndexTable()
{
    // Built once, on the first call, and shared by every instance.
    static const std::array<float, 256> table = MakeIndexTable();
    return table;
}

int CAntiAliasLine::LevelOf(float distance)
{
    const float a = std::fabs(distance);
    // A distance inside this band is half-covered at 128, whatever the table gives.
    if (a > 0.48f && a < 0.51f) {
        return 128;
    }
    const std::array<float, 256>& table = IndexTable();
    // The largest k with table[k] <= a.
    const auto above = std::upper_bound(table.begin(), table.end(), a);
    // A distance past the last threshold gives 255, no colour. One below the first gives 0.
    return above == table.begin() ? 0 : static_cast<int>(above - table.begin()) - 1;
}

int CAntiAliasLine::GetOctant(int dx, int dy)
{
    // Examples: (3, -1) is octant 1, (1, 5) is octant 7, and (-4, 0) is octant 5.
    if (std::abs(dx) >= std::abs(dy)) {
        if (dx >= 0) {
            return dy >= 0 ? 0 : 1;
        }
        return dy < 0 ? 4 : 5;
    }
    if (dx >= 0) {
        return dy < 0 ? 2 : 7;
    }
    return dy < 0 ? 3 : 6;
}

void CAntiAliasLine::AdjustJoin(int previousOctant, int& x0, int& y0, int& x1, int& y1)
{
    // After MoveTo or InitBitmapInfo the previous octant is -10, so the first segment of a
    // polyline is not shifted.
    if (previousOctant < 0 || previousOctant > 7) {
        return;
    }
    const int dx = x1 - x0;
    const int dy = y1 - y0;
    // Columns: dx > 0 with dy > 0, = 0, < 0; then dx <= 0 with the same.
    static const int shifts[4][6][2] = {
        {{0, 0}, {0, 0}, {0, -1}, {-1, 0}, {-1, -1}, {-1, -1}},   // 0 or 7
        {{0, 1}, {0, 1}, {0, 0}, {-1, 1}, {-1, 0}, {-1, 0}},      // 1 or 2
        {{1, 1}, {1, 0}, {1, 0}, {0, 1}, {0, 0}, {0, 0}},         // 3 or 4
        {{1, 0}, {1, -1}, {1, -1}, {0, 0}, {0, -1}, {0, -1}},     // 5 or 6
    };
    static const int rowOf[8] = {0, 1, 1, 2, 2, 3, 3, 0};
    // Example: a previous octant of 0 and a segment of (-2, -3) give column 3 + 2 = 5, and both
    // endpoints move by (-1, -1).
    const int column = (dx > 0 ? 0 : 3) + (dy > 0 ? 0 : dy == 0 ? 1 : 2);
    const int sx = shifts[rowOf[previousOctant]][column][0];
    const int sy = shifts[rowOf[previousOctant]][column][1];
    x0 += sx;
    x1 += sx;
    y0 += sy;
    y1 += sy;
    m_nJoinX += sx;
    m_nJoinY += sy;
}

void CAntiAliasLine::DrawSegment(int x0, int y0, int x1, int y1)
{
    // A zero-length segment returns before any join shift or octant change, so the next segment
    // joins as if it never came.
    if (x0 == x1 && y0 == y1) {
        return;
    }
    if (m_nAdjustJoin) {
        AdjustJoin(m_nPrevOctant, x0, y0, x1, y1);
        m_nCurX = x0;
        m_nCurY = y0;
        m_nEndX = x1;
        m_nEndY = y1;
    }
    const int ddx = x1 - x0;
    const int ddy = y1 - y0;
    m_nOctant = GetOctant(ddx, ddy);
    m_nPrevOctant = m_nOctant;
    int u = 0;
    int v = 0;
    // After the turn, u is the major length (positive) and v the minor (not negative). Example:
    // octant 1 with (5, -2) gives u = 5, v = 2.
    switch (m_nOctant) {
    case 0: u = ddx; v = ddy; break;
    case 1: u = ddx; v = -ddy; break;
    case 2: u = -ddy; v = ddx; break;
    case 3: u = -ddy; v = -ddx; break;
    case 4: u = -ddx; v = -ddy; break;
    case 5: u = -ddx; v = ddy; break;
    case 6: u = ddy; v = -ddx; break;
    default: u = ddy; v = ddx; break;
    }
    m_nSegX0 = x0;
    m_nSegY0 = y0;

    const long long dx = u;
    const long long dy = v;
    // The sum is positive, because zero-length segments were rejected, so the square root and the
    // divisions are defined.
    const double squares = static_cast<double>(dx * dx + dy * dy);
    const float f = static_cast<float>(static_cast<double>(dx * dx) / squares - 0.5);
    const float g = static_cast<float>(1.0 / (2.0 * std::sqrt(squares)));
    const float l = static_cast<float>(-2.0 * static_cast<double>(dx) * static_cast<double>(g));

    // The start column gets three pixels, the centre and one on each side; every later column gets
    // two.
    PlotPixel(0, 0, f);
    PlotPixel(0, 1, static_cast<float>(l - f));
    PlotPixel(0, -1, static_cast<float>(l + f));

    // Midpoint walk: a negative m steps y up. Example: u = 5, v = 2 gives m = 1, -3, 3, -1 with y
    // = 0, 1, 1, 2 for x = 1 to 4; column u itself is left to the start pixels of the next
    // segment.
    long long m = dx - 2 * dy;
    int x = 0;
    int y = 0;
    while (x < u - 1) {
        float r;
        if (m < 0) {
            r = static_cast<float>(f + g * static_cast<float>(m + dx));
            ++y;
            m += 2 * dx - 2 * dy;
        } else {
            r = static_cast<float>(f + g * static_cast<float>(m - dx));
            m -= 2 * dy;
        }
        ++x;
        PlotPixel(x, y, r);
        PlotPixel(x, y - 1, static_cast<float>(r + l));
    }
}

void CAntiAliasLine::PlotPixel(int x, int y, float distance)
{
    const int level = LevelOf(distance);

    int cx = 0;
    int cy = 0;
    switch (m_nOctant) {
    case 0: cx = x; cy = y; break;
    case 1: cx = x; cy = -y; break;
    case 2: cx = y; cy = -x; break;
    case 3: cx = -y; cy = -x; break;
    case 4: cx = -x; cy = -y; break;
    case 5: cx = -x; cy = y; break;
    case 6: cx = -y; cy = x; break;
    default: cx = y; cy = x; break;
    }
    // Points are clamped onto the canvas, and y to at least 1, so the memory row kHeight - y stays
    // inside the 1080 rows.
    m_nPlotX = std::clamp(m_nSegX0 + cx, 0, kWidth - 1);
    m_nPlotY = std::clamp(m_nSegY0 + cy, 1, kHeight - 1);

    uint8_t* pixel = m_bits.data() + static_cast<size_t>(kHeight - m_nPlotY) * kStride + static_cast<size_t>(m_nPlotX) * 3;
    // A colour change between two plots rebuilds all 196608 entries at the next plot.
    if (m_blend.empty() || m_blendColor != m_color) {
        MakeBlendTable();
    }
    const size_t row = static_cast<size_t>(level) * 256;
    pixel[0] = m_blend[0 * 65536 + row + pixel[0]];
    pixel[1] = m_blend[1 * 65536 + row + pixel[1]];
    pixel[2] = m_blend[2 * 65536 + row + pixel[2]];
}

void CAntiAliasLine::MakeBlendTable()
{
    m_blend.resize(3 * 65536);
    // Blue first, to match the byte order of each canvas pixel.
    const int line[3] = {m_nBlue, m_nGreen, m_nRed};
    for (int component = 0; component < 3; ++component) {
        for (int level = 0; level < 256; ++level) {
            const float e = static_cast<float>(level) * (1.0f / 255.0f);
            // The blend in extended precision, so every build rounds alike.
            const long double keep = static_cast<long double>(e);
            const long double take = 1.0L - keep;
            for (int old = 0; old < 256; ++old) {
                m_blend[static_cast<size_t>(component * 65536 + level * 256 + old)] =
                    static_cast<uint8_t>(static_cast<int>(take * line[component] + keep * old));
            }
        }
    }
    m_blendColor = m_color;
}
