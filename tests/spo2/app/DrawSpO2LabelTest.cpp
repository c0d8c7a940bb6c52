#include "spo2/app/dialogs/DrawSpO2Label.h"

#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <filesystem>

namespace {

class DrawSpO2LabelTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }

    static int Advance(const QFont& font, const QString& text) { return QFontMetrics(font).horizontalAdvance(text); }
    static int Cell(const QFont& font) { return QFontMetrics(font).ascent() + QFontMetrics(font).descent(); }
};

TEST_F(DrawSpO2LabelTest, FontIsTahomaWithTheWindowsCellHeight)
{
    for (int height : {12, 16, 20, 28, 40}) {
        const QFont font = SpO2LabelFont(height, true);
        EXPECT_EQ(QFontInfo(font).family(), "Tahoma");
        EXPECT_TRUE(QFontInfo(font).bold());
        EXPECT_NEAR(Cell(font), height, 1) << height;
    }
    EXPECT_FALSE(QFontInfo(SpO2LabelFont(20, false)).bold());
}

TEST_F(DrawSpO2LabelTest, TextWithoutSpO2IsOnePieceOfItsOwnExtent)
{
    const auto layout = LayoutSpO2Label(L"PR", {5, 7}, 20, false, false);
    ASSERT_EQ(layout.pieces.size(), 1u);
    const QFont main = SpO2LabelFont(20, false);
    EXPECT_EQ(layout.pieces[0].box, QRect(5, 7, Advance(main, "PR"), Cell(main)));
    EXPECT_EQ(layout.size, QSize(Advance(main, "PR"), Cell(main)));
    EXPECT_EQ(LayoutSpO2Label(L"spo2", {0, 0}, 20, false, false).pieces.size(), 1u); // case-sensitive
}

struct LabelCase {
    const wchar_t* text;
    int height;
    bool compact;
    const char* before; // the text in front of "SpO2"
    const char* rest;   // the text after it
};

// A printable name from the case's fields: the letters and digits of the text ("%" as
// "Percent"), the height, and the compact form.
std::string LabelCaseName(const LabelCase& c)
{
    std::string name;
    for (const wchar_t* p = c.text; *p; ++p) {
        if (*p == L'%') {
            name += "Percent";
        } else if ((*p >= L'0' && *p <= L'9') || (*p >= L'A' && *p <= L'Z') || (*p >= L'a' && *p <= L'z')) {
            name += static_cast<char>(*p);
        }
    }
    return name + "_" + std::to_string(c.height) + (c.compact ? "_Compact" : "");
}

// Test lists show the case name, not the bytes of the case.
void PrintTo(const LabelCase& c, std::ostream* out) { *out << LabelCaseName(c); }

class SpO2LabelRelations : public DrawSpO2LabelTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(SpO2LabelRelations, PiecesFollowEachOtherAndTheTwoIsSmallerAndLower)
{
    const LabelCase& c = GetParam();
    const QPoint origin(10, 40);
    const auto layout = LayoutSpO2Label(c.text, origin, c.height, true, c.compact);
    const QFont main = SpO2LabelFont(c.height, true);
    int subscript = c.height * 3 / 4;
    if (c.compact) {
        subscript = static_cast<int>(subscript * 0.9);
    }
    const QFont small = SpO2LabelFont(subscript, true);

    const bool hasBefore = *c.before != 0;
    ASSERT_EQ(layout.pieces.size(), hasBefore ? 4u : 3u);
    const auto& spo = layout.pieces[hasBefore ? 1 : 0];
    const auto& two = layout.pieces[hasBefore ? 2 : 1];
    const auto& rest = layout.pieces[hasBefore ? 3 : 2];

    EXPECT_EQ(spo.text, "SpO");
    EXPECT_EQ(spo.box.topLeft(), origin + QPoint(Advance(main, c.before), 0));
    EXPECT_EQ(spo.box.width(), Advance(main, "SpO"));

    // The "2": the smaller font, right after "SpO", lowered by half the cell less 3 units
    // (raised by 14 more in the compact form), drawn without background fill.
    EXPECT_EQ(two.text, "2");
    EXPECT_EQ(two.font.pixelSize(), small.pixelSize());
    EXPECT_LT(two.font.pixelSize(), main.pixelSize());
    EXPECT_EQ(two.box.left(), spo.box.right() + 1);
    EXPECT_EQ(two.box.top(), origin.y() + Cell(main) / 2 - 3 - (c.compact ? 14 : 0));
    EXPECT_TRUE(two.transparent);
    if (!c.compact) {
        EXPECT_GT(two.box.top(), spo.box.top());
        EXPECT_GT(two.box.bottom(), spo.box.bottom());
    }

    // The rest, back in the main font, starts where the "2" ends; that is the width.
    EXPECT_EQ(rest.text, c.rest);
    EXPECT_EQ(rest.box.left(), two.box.right() + 1);
    EXPECT_EQ(rest.box.top(), origin.y());
    EXPECT_EQ(rest.box.width(), Advance(main, c.rest));
    EXPECT_TRUE(rest.elide);
    EXPECT_EQ(layout.size, QSize(rest.box.left(), Cell(main) / 2 - 3 + Cell(small)));
}

INSTANTIATE_TEST_SUITE_P(Captions, SpO2LabelRelations,
    ::testing::Values(
        LabelCase{L"SpO2 (%)", 20, false, "", " (%)"},
        LabelCase{L"SpO2", 20, false, "", ""},
        LabelCase{L"Mean SpO2 SpO2", 24, false, "Mean ", " SpO2"}, // only the first is lowered
        LabelCase{L"SpO2 (%)", 40, true, "", " (%)"},
        LabelCase{L"SpO2", 17, true, "", ""}),
    [](const auto& info) { return LabelCaseName(info.param); });

TEST_F(DrawSpO2LabelTest, DrawsThePiecesAndRestoresThePainter)
{
    QImage image(260, 70, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QFont before("Liberation Sans", 9);
    painter.setFont(before);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(Qt::yellow);
    const QSize size = DrawSpO2Label(painter, L"SpO2 (%)", {8, 8}, 32, QColor(0, 0, 160), true, false);
    EXPECT_EQ(size, LayoutSpO2Label(L"SpO2 (%)", {8, 8}, 32, true, false).size);
    EXPECT_EQ(painter.font(), before);
    EXPECT_EQ(painter.backgroundMode(), Qt::OpaqueMode);
    EXPECT_EQ(painter.pen().color(), QColor(0, 0, 160)); // the text colour stays set
    painter.end();

    // Ink of the "2" lies in its own box: below the top of "SpO", right of its end.
    const auto layout = LayoutSpO2Label(L"SpO2 (%)", {8, 8}, 32, true, false);
    const QRect twoBox = layout.pieces[1].box;
    int inkTop = image.height(), inkCount = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = twoBox.left() + 1; x < twoBox.right(); ++x) {
            if (qBlue(image.pixel(x, y)) > 100 && qRed(image.pixel(x, y)) < 100 && qGreen(image.pixel(x, y)) < 100) {
                inkTop = std::min(inkTop, y);
                ++inkCount;
            }
        }
    }
    EXPECT_GT(inkCount, 0);
    EXPECT_GE(inkTop, twoBox.top());

    if (const char* shots = std::getenv("SUITE_SHOTS")) {
        // The same caption among its neighbours, for a person to look at.
        QImage sheet(260, 170, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter p(&sheet);
        QPoint at(8, 8);
        at.ry() += DrawSpO2Label(p, L"SpO2 (%)", at, 32, QColor(0, 0, 160), true, false).height() + 8;
        at.ry() += DrawSpO2Label(p, L"Mean SpO2: 96", at, 20, Qt::black, false, false).height() + 8;
        at.ry() += DrawSpO2Label(p, L"PR (bpm)", at, 20, Qt::darkGreen, true, false).height() + 24;
        DrawSpO2Label(p, L"SpO2", at, 40, Qt::red, true, true);
        p.end();
        std::filesystem::create_directories(shots);
        sheet.save(QString::fromLocal8Bit(shots) + "/DrawSpO2Label.png");
    }
}

} // namespace
