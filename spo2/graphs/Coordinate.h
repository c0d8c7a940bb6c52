// The axes of the trend graphs: integer values mapped to pixel offsets along one edge of a
// plot and back, the tick values and their labels. The horizontal axis (time) grows left to
// right from its rectangle's left edge, the vertical one (values) bottom to top. Drawing an
// axis belongs to the drawing library (spo2/graphs/draw), so the mappings stay headless.
#pragma once

#include "platform/painting/GdiTypes.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class CCoordinate_base {
public:
    CCoordinate_base(int pixelWidth, int pixelHeight, int start, int end, int step);
    virtual ~CCoordinate_base();

    // Offsets from the axis rectangle's top-left corner.
    virtual int ValueToPixel(int value) const = 0;
    virtual double ValueToPixelD(int value) const = 0;
    // The value at a point: read from its x on a horizontal axis, from its y on a vertical one.
    virtual int PointToValue(POINT point) const = 0;
    virtual int PixelToValue(int pixel) const = 0;

    void SetStart(int start) { m_start = start; }
    void SetEnd(int end) { m_end = end; }
    void SetStep(int step) { m_step = step; }
    int GetStart() const { return m_start; }
    int GetEnd() const { return m_end; }
    int GetStep() const { return m_step; }
    int GetPixelWidth() const { return m_pixelWidth; }
    int GetPixelHeight() const { return m_pixelHeight; }

protected:
    int m_start;
    int m_end;
    int m_step;
    int m_pixelWidth;
    int m_pixelHeight;
};

class CCoordinate : public CCoordinate_base {
public:
    using Formatter = std::function<std::wstring(int value)>;

    CCoordinate(int pixelWidth, int pixelHeight, int start, int end, int step);

    // "%d" of the value.
    virtual std::wstring LabelText(int value) const;

    // A width or height of 0 or less is stored as 0.
    void SetPixelSize(int width, int height);
    // Formats every tick label from now on; an empty function goes back to LabelText.
    void SetFormatter(Formatter formatter) { m_formatter = std::move(formatter); }

    // The first multiple of the step at or beyond the start in the axis's direction, every
    // further step before the end, then the end itself. A step of 0 or against the
    // direction gives the end alone.
    void GetTicks(std::vector<int>& ticks) const;
    std::wstring FormatLabel(int value) const;

    // Whether the axis draws at all: a range, a step, and the step pointing along the range.
    bool CanDraw() const;

private:
    Formatter m_formatter;
};

class CCoordinate_H : public CCoordinate {
public:
    using CCoordinate::CCoordinate;

    int ValueToPixel(int value) const override;
    double ValueToPixelD(int value) const override;
    // ValueToPixelD of first, first + 1, ... plus the offset, as floats, into out[0 .. count).
    void ValuesToPixelsD(int first, size_t count, double offset, float* out) const;
    int PointToValue(POINT point) const override;
    int PixelToValue(int pixel) const override;

    // Drawing (spo2_graphs_draw): into the rectangle (x, y, x + pixel width, y + pixel
    // height), the axis line along its top, ticks down from it with labels that keep 1.5
    // label widths apart, and the start and end labels.
    void Draw(CDC* dc, int x, int y, COLORREF axisColor, COLORREF textColor, bool print) const;
    void DrawMinorTick(CDC* dc, int position, int length, const RECT& rect) const;
    void DrawMajorTick(CDC* dc, int position, int length, const RECT& rect, int value) const;
    void DrawAxisLine(CDC* dc, const RECT& rect) const;
};

class CCoordinate_V : public CCoordinate {
public:
    using CCoordinate::CCoordinate;

    int ValueToPixel(int value) const override;
    double ValueToPixelD(int value) const override;
    int PointToValue(POINT point) const override;
    int PixelToValue(int pixel) const override;

    // Drawing (spo2_graphs_draw): the axis line along the rectangle's right edge, ticks to
    // the left of it, labels left of the ticks one font height apart at least.
    void Draw(CDC* dc, int x, int y, COLORREF axisColor, COLORREF textColor, bool print) const;
    void DrawMinorTick(CDC* dc, int position, int length, const RECT& rect) const;
    void DrawMajorTick(CDC* dc, int position, int length, const RECT& rect, int value) const;
    void DrawAxisLine(CDC* dc, const RECT& rect) const;
};
