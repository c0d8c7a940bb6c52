// Every painting primitive hands back a clean vector state: Qt's raster fills and lines leave
// the upper halves of the AVX registers in use, and all plain SSE code after them (our
// arithmetic, the recording analysis) then runs slower.
#include "platform/painting/Dc.h"
#include "platform/painting/Graphics.h"
#include "tests/platform/painting/PaintProbe.h"
#include "tests/support/GuiTestApp.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <ostream>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

// Whether the processor reports which register states are in use (XGETBV with ECX = 1).
bool CanReadStateInUse()
{
#if defined(__x86_64__) || defined(__i386__)
    // XGETBV needs the OSXSAVE bit of leaf 1, and there is no AVX state to read without the AVX
    // bit.
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX))
        return false;
    // Leaf 0xD, subleaf 1, reports in EAX bit 2 whether XGETBV accepts ECX = 1.
    if (!__get_cpuid_count(0xD, 1, &a, &b, &c, &d))
        return false;
    return (a & (1u << 2)) != 0;
#else
    return false;
#endif
}

// The upper halves of the AVX registers hold something.
bool UpperHalvesInUse()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned low = 0, high = 0;
    // With ECX = 1, XGETBV returns the bitmap of state components in use; bit 2 is the AVX state,
    // the upper halves of the YMM registers.
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
    return (low & (1u << 2)) != 0;
#else
    return false;
#endif
}

// Starts clean without the code under test.
void StartClean()
{
#if defined(__x86_64__) || defined(__i386__)
    // VZEROUPPER zeroes those upper halves, so bit 2 reads clear until an AVX instruction writes
    // them again.
    __asm__ volatile("vzeroupper");
#endif
}

struct Primitive {
    const char* name;
    std::function<void(CDC&)> draw;
};

void PrintTo(const Primitive& p, std::ostream* os)
{
    *os << p.name;
}

// Each case draws one primitive on a fresh canvas, after SetUp has made sure the result can show
// anything.
class PaintingLeavesTheVectorStateClean : public ::testing::TestWithParam<Primitive> {
protected:
    void SetUp() override
    {
        GuiTestApp();
        // Without the in-use bitmap there is nothing to measure, so every case skips.
        if (!CanReadStateInUse())
            GTEST_SKIP() << "this processor does not report the register state in use";
        // Only where Qt's own fill leaves the state dirty is there anything to prove.
        QImage image(64, 8, QImage::Format_RGB32);
        // Clears the state, runs one Qt fill and reads the bit; if even Qt leaves it clear, a
        // clean result after a primitive proves nothing.
        StartClean();
        image.fill(Qt::gray);
        const bool dirtied = UpperHalvesInUse();
        if (!dirtied)
            GTEST_SKIP() << "Qt's fills leave the vector state clean here";
    }
};

TEST_P(PaintingLeavesTheVectorStateClean, AfterThePrimitive)
{
    WhiteCanvas canvas(200, 100);
    // The canvas is built before the state is cleared, so only the primitive and what it calls can
    // set the bit again.
    StartClean();
    GetParam().draw(canvas.dc);
    EXPECT_FALSE(UpperHalvesInUse());
}

// Four points: PolyPolyline with counts 2, 2 draws two separate segments, and with count 4 one
// path of three segments.
const POINT kZigzag[] = {{5, 5}, {150, 60}, {20, 90}, {190, 10}};

INSTANTIATE_TEST_SUITE_P(Primitives, PaintingLeavesTheVectorStateClean,
    ::testing::Values(
        Primitive{"FillSolidRect", [](CDC& dc) { dc.FillSolidRect(3, 4, 150, 60, RGB(10, 20, 30)); }},
        Primitive{"SolidLine",
                  [](CDC& dc) {
                      dc.MoveTo(1, 1);
                      dc.LineTo(180, 70);
                  }},
        Primitive{"DashedLine",
                  [](CDC& dc) {
                      // Dashed and wider pens are checked as cases of their own beside the default
                      // pen.
                      dc.SelectObject(CPen(PS_DASH, 1, RGB(0, 0, 0)));
                      dc.MoveTo(1, 50);
                      dc.LineTo(190, 50);
                  }},
        Primitive{"WideLine",
                  [](CDC& dc) {
                      dc.SelectObject(CPen(PS_SOLID, 3, RGB(0, 0, 0)));
                      dc.MoveTo(1, 1);
                      dc.LineTo(180, 70);
                  }},
        Primitive{"PolyPolyline",
                  [](CDC& dc) {
                      const int counts[] = {2, 2};
                      dc.PolyPolyline(kZigzag, counts, 2);
                  }},
        Primitive{"WidePolyPolyline",
                  [](CDC& dc) {
                      dc.SelectObject(CPen(PS_SOLID, 2, RGB(0, 0, 0)));
                      const int counts[] = {4};
                      dc.PolyPolyline(kZigzag, counts, 1);
                  }},
        Primitive{"Rectangle", [](CDC& dc) { dc.Rectangle(10, 10, 120, 80); }},
        Primitive{"HatchedFillRect",
                  [](CDC& dc) { dc.FillRect(RECT{0, 0, 100, 50}, CBrush(HS_FDIAGONAL, RGB(0, 0, 255))); }},
        Primitive{"MemoryContext", [](CDC&) { CCompatibleDC memory(nullptr, 300, 200); }},
        Primitive{"GraphicsLines",
                  [](CDC& dc) {
                      // The CGraphics is built and destroyed inside the lambda, so its
                      // construction and teardown are measured too.
                      CGraphics g(dc);
                      const PointF points[] = {{1, 1}, {100, 50}, {150, 10}};
                      g.DrawLines(RGB(255, 0, 0), 1, points, 3);
                      g.DrawLine(RGB(255, 0, 0), 1, {0, 90}, {190, 90});
                      g.DrawLineSegments(RGB(255, 0, 0), 1, points, 3);
                  }},
        Primitive{"GraphicsFills",
                  [](CDC& dc) {
                      CGraphics g(dc);
                      g.FillRectangle(RGB(0, 255, 0), RectF{2, 2, 120, 60});
                      // A hatch with both ink and gaps at alpha 255.
                      g.FillHatchRectangle(HS_HORIZONTAL, RGB(0, 0, 0), 255, RGB(255, 255, 255), 255,
                                           RectF{2, 2, 120, 60});
                  }}),
    [](const ::testing::TestParamInfo<Primitive>& info) { return std::string(info.param.name); });

} // namespace
