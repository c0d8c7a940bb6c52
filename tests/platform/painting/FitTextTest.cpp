// Fitting a line of text into a width: smaller, down to the floor, then cut short with "...".
#include "platform/painting/FitText.h"

#include "platform/painting/Dc.h"
#include "platform/painting/Fonts.h"
#include "tests/support/GuiTestApp.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <string>

namespace {

// Every character as wide as half the height: easy to count.
int HalfHeightEach(const std::wstring& text, int height)
{
    return static_cast<int>(text.size()) * height / 2;
}

TEST(FitTextToWidth, SmallerDownToTheFloorThenCutShort)
{
    const struct {
        const char* name;
        std::wstring text;
        int room;
        std::wstring fitted;
        int height;
    } cases[] = {
        {"fits as it is", L"0123456789", 120, L"0123456789", 20},
        {"fits exactly", L"0123456789", 100, L"0123456789", 20},
        {"one size smaller", L"0123456789", 95, L"0123456789", 19},
        {"the largest size that fits", L"0123456789", 80, L"0123456789", 16},
        {"at the floor", L"0123456789", 75, L"0123456789", 15},
        {"cut short at the floor", L"0123456789", 70, L"012345...", 15},
        {"blanks before the dots left out", L"01234 6789", 60, L"01234...", 15},
        {"only the dots", L"0123456789", 24, L"...", 15},
        {"not even the dots", L"0123456789", 20, L"", 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FittedText fitted = FitTextToWidth(c.text, 20, 15, c.room, HalfHeightEach);
        EXPECT_EQ(fitted.text, c.fitted);
        EXPECT_EQ(fitted.height, c.height);
        EXPECT_LE(HalfHeightEach(fitted.text, fitted.height), c.room);
        // The width it was measured at, so that a caller need not measure it again.
        EXPECT_EQ(fitted.width, HalfHeightEach(fitted.text, fitted.height));
    }
}

TEST(FitTextToWidth, StepsUpFromAHeightTheProportionGuessedTooSmall)
{
    // Widths that grow as the square of the height: the proportion guesses 12, 16 fits.
    const TextWidthAt squared = [](const std::wstring& text, int height) {
        return static_cast<int>(text.size()) * height * height / 40;
    };
    const FittedText fitted = FitTextToWidth(L"0123456789", 20, 10, 64, squared);
    EXPECT_EQ(fitted.text, L"0123456789");
    EXPECT_EQ(fitted.height, 16);
    EXPECT_EQ(fitted.width, 64);
}

TEST(FitTextToWidth, MeasuresOnTheContextInTheFontsItIsGiven)
{
    GuiTestApp();
    RegisterDialogFonts();
    QImage image(400, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    CDC dc(painter);
    const TextWidthAt width = WidthOnContext(dc, [](int height) {
        CFont font;
        font.CreateFont(height, FW_BOLD, L"Tahoma", FF_SWISS);
        return font;
    });
    const std::wstring text = L"Avg. Event Dur.(sec)";
    const int full = width(text, 20);
    EXPECT_GT(full, width(text, 15));
    const FittedText fitted = FitTextToWidth(text, 20, 15, full - 10, width);
    EXPECT_EQ(fitted.text, text);
    EXPECT_LT(fitted.height, 20);
    EXPECT_LE(width(text, fitted.height), full - 10);
    EXPECT_GT(width(text, fitted.height + 1), full - 10);
    // The context's own font is left as it was.
    EXPECT_EQ(dc.GetCurrentFont().GetHeight(), CFont().GetHeight());
    CFont big;
    big.CreateFont(40, FW_NORMAL, L"Tahoma", FF_SWISS);
    EXPECT_GT(FontAscent(dc, big), FontAscent(dc, [] {
                  CFont small;
                  small.CreateFont(20, FW_NORMAL, L"Tahoma", FF_SWISS);
                  return small;
              }()));
}

} // namespace
