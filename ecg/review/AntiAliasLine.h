// Anti-aliased polylines into a fixed 1920 x 1080 24-bit canvas held in memory (bottom-up
// rows, blue-green-red). Each segment runs an integer midpoint walk in a frame turned into the
// first octant; two or three pixels per column get a distance from the line centre, which a
// table of distance thresholds turns into one of 256 levels, and the line colour is blended
// into the pixel by that level. Joins of a polyline are shifted by single pixels where the
// direction turns. The owner shows the canvas with one DIB draw.
#pragma once

#include "platform/painting/GdiTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDC;

class CAntiAliasLine {
public:
    static constexpr int kWidth = 1920;
    static constexpr int kHeight = 1080;
    static constexpr int kStride = kWidth * 3;

    // About 6.2 MB: make it on the heap. The canvas is not cleared: Clear first.
    CAntiAliasLine();
    virtual ~CAntiAliasLine();
    CAntiAliasLine(const CAntiAliasLine&) = delete;
    CAntiAliasLine& operator=(const CAntiAliasLine&) = delete;

    // Stores the DC the canvas is for; a null one is reported (see SetNullDcNotice) and
    // stored all the same: drawing never uses it.
    void SetDC(CDC* dc);
    CDC* GetDC() const { return m_pDC; }
    // Every canvas byte 0xFF.
    void Clear();
    void SetColor(COLORREF color);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);

    const BITMAPINFOHEADER& GetBitmapInfo() const { return m_bmi; }
    const uint8_t* GetBits() const { return m_bits.data(); }
    // Blue, green and red bytes of canvas point (x, y): memory row 1080 - y.
    const uint8_t* PixelAt(int x, int y) const;

    // The distance thresholds of the 256 intensity levels.
    static const std::array<float, 256>& IndexTable();
    // The level of a distance: 128 inside the band (0.48, 0.51), else by the table.
    static int LevelOf(float distance);
    // The octant code of a segment's direction (a tie counts as |dx| >= |dy|).
    static int GetOctant(int dx, int dy);

    // Shown for SetDC(nullptr): the view installs its message box here.
    void SetNullDcNotice(std::function<void(const std::wstring&)> notice) { m_nullDcNotice = std::move(notice); }

private:
    void InitBitmapInfo();
    void DrawSegment(int x0, int y0, int x1, int y1);
    void AdjustJoin(int previousOctant, int& x0, int& y0, int& x1, int& y1);
    void PlotPixel(int x, int y, float distance);
    // The blends of the line colour: [component][level][old byte] (blue, green, red), made
    // when the colour changes; each entry is the blend PlotPixel defines.
    void MakeBlendTable();

    int m_nAdjustJoin = 1;
    BITMAPINFOHEADER m_bmi;
    std::array<uint8_t, static_cast<size_t>(kWidth) * kHeight * 3> m_bits;
    int m_nPlotY = 0;
    int m_nPlotX = 0;
    int m_nBlue = 0;
    int m_nGreen = 0;
    int m_nRed = 0;
    COLORREF m_color = 0;
    int m_nJoinY = 0;
    int m_nJoinX = 0;
    int m_nPrevOctant = -10;
    int m_nCurX = 0;
    int m_nCurY = 0;
    int m_nEndX = 0;
    int m_nEndY = 0;
    int m_nOctant = 0;
    int m_nSegX0 = 0; // start of the segment being drawn, origin of the octant frame
    int m_nSegY0 = 0;
    CDC* m_pDC = nullptr;
    std::vector<uint8_t> m_blend;
    COLORREF m_blendColor = 0;
    std::function<void(const std::wstring&)> m_nullDcNotice;
};
