/*
 * Maps axis values to pixels and back through the LinearMap functions and lists the tick values.
 * The horizontal axis runs from start at pixel 0 to end at the width; the vertical one runs from
 * end at pixel 0 to start at the height.
 */
#include "spo2/graphs/Coordinate.h"

#include "spo2/graphs/LinearMap.h"

#include <algorithm>

CCoordinate_base::CCoordinate_base(int pixelWidth, int pixelHeight, int start, int end, int step)
    : m_start(start), m_end(end), m_step(step), m_pixelWidth(pixelWidth), m_pixelHeight(pixelHeight)
{
}

CCoordinate_base::~CCoordinate_base() = default;

CCoordinate::CCoordinate(int pixelWidth, int pixelHeight, int start, int end, int step)
    : CCoordinate_base(pixelWidth, pixelHeight, start, end, step)
{
}

std::wstring CCoordinate::LabelText(int value) const
{
    return std::to_wstring(value);
}

void CCoordinate::SetPixelSize(int width, int height)
{
    m_pixelWidth = std::max(width, 0);
    m_pixelHeight = std::max(height, 0);
}

bool CCoordinate::CanDraw() const
{
    if (m_start == m_end || m_step == 0) {
        return false;
    }
    return (m_end > m_start) == (m_step > 0);
}

// Appends without clearing the vector. Start 7, end 60, step 10 gives 10, 20, 30, 40, 50, then 60;
// start 95, end 40, step -10 gives 90 down to 50, then 40. The strict comparisons keep the end
// from being pushed twice.
void CCoordinate::GetTicks(std::vector<int>& ticks) const
{
    // A step against the direction would never reach the end.
    if (CanDraw()) {
        const int remainder = m_start % m_step;
        int value = m_start - remainder;
        // The remainder takes the start's sign, so truncation may land behind the start: 7 % 10 =
        // 7 puts 0 behind 7 and a step is added; -7 % 10 = -7 puts 0 already past -7.
        if (remainder != 0 && (remainder > 0) == (m_step > 0)) {
            value += m_step;
        }
        if (m_end - m_start <= 0) {
            for (; value > m_end; value += m_step) {
                ticks.push_back(value);
            }
        } else {
            for (; value < m_end; value += m_step) {
                ticks.push_back(value);
            }
        }
    }
    ticks.push_back(m_end);
}

std::wstring CCoordinate::FormatLabel(int value) const
{
    return m_formatter ? m_formatter(value) : LabelText(value);
}

int CCoordinate_H::ValueToPixel(int value) const
{
    return LinearMapRound(value, m_start, m_end, 0, m_pixelWidth);
}

double CCoordinate_H::ValueToPixelD(int value) const
{
    return LinearMapD(value, m_start, m_end, 0, m_pixelWidth);
}

void CCoordinate_H::ValuesToPixelsD(int first, size_t count, double offset, float* out) const
{
    LinearMapRunD(first, count, m_start, m_end, 0, m_pixelWidth, offset, out);
}

int CCoordinate_H::PointToValue(POINT point) const
{
    return PixelToValue(point.x);
}

// Pixels past the edge clamp to end - 1, except an exact hit on the width, which gives end: with
// width 600 and range 0 to 3600, pixel 300 gives 1800, pixel 600 gives 3600 and pixel 700 gives
// 3599.
int CCoordinate_H::PixelToValue(int pixel) const
{
    return LinearMapRound(pixel, 0, m_pixelWidth, m_start, m_end);
}

int CCoordinate_V::ValueToPixel(int value) const
{
    return LinearMapRound(value, m_end, m_start, 0, m_pixelHeight);
}

double CCoordinate_V::ValueToPixelD(int value) const
{
    return LinearMapD(value, m_end, m_start, 0, m_pixelHeight);
}

int CCoordinate_V::PointToValue(POINT point) const
{
    return PixelToValue(point.y);
}

int CCoordinate_V::PixelToValue(int pixel) const
{
    return LinearMapRound(pixel, 0, m_pixelHeight, m_end, m_start);
}
