// The small controls on screen (offscreen): the numeric edit's refusals with their texts and
// the restored text, the gradient bar's parts and styles, and a 200 x 100 picture fitted
// into a 102 x 102 static. Shots under $SUITE_SHOTS/talvix.
#include "ecg/shell/dialogs/SmallControls.h"

#include "ecg/shell/ControlTexts.h"
#include "platform/dialogs/MessageBox.h"
#include "tests/ecg/shell/TalvixShots.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

namespace {

class SmallControlsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { TestApp(); }
    void SetUp() override
    {
        // Fixed texts for the two keys the edit's messages use, so the expected messages can be
        // compared exactly; any other key yields an empty string.
        SetControlTextSource([](const std::string& key) {
            if (key == "IDS_TXT_0068") {
                return std::wstring(L"Digits only. ");
            }
            if (key == "IDS_TXT_0069") {
                return std::wstring(L"Range: ");
            }
            return std::wstring();
        });
    }
    // Clearing the source keeps these texts out of later tests.
    void TearDown() override { SetControlTextSource({}); }
};

TEST_F(SmallControlsTest, NumberEditRefusesAndRestores)
{
    std::vector<std::wstring> shown;
    // Each message text is captured instead of a box being shown, and every box is answered with
    // 1.
    ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox&) {
        shown.push_back(request.text);
        return 1;
    });
    CNumberEdit age;
    // The bounds are given as (150, 0), yet the steps expect the message "Range: 0 ~ 150".
    age.SetRange(150, 0);
    // Each step types a text, then checks the text left in the box, the last accepted text and the
    // messages shown, if any.
    const struct {
        const char* typed;
        const wchar_t* message;   // null: accepted silently
        const char* after;
        const char* last;
    } steps[] = {
        {"42", nullptr, "42", "42"},
        {"151", L"Range: 0 ~ 150", "42", "42"},
        {"15a", L"Digits only. ", "42", "42"},
        {"150", nullptr, "150", "150"},
        {"-1", L"Range: 0 ~ 150", "150", "150"},
        {"", nullptr, "", "150"},    // deleting everything is accepted, the last text stays
        {"7", nullptr, "7", "7"},
    };
    // The steps share one edit, so each refusal falls back to the text before it: "151" returns to
    // "42", and "-1" returns to "150"; shown is cleared per step so each check sees only that
    // step's messages.
    for (const auto& step : steps) {
        shown.clear();
        age.setText(QString::fromLatin1(step.typed));
        EXPECT_EQ(age.text(), QString::fromLatin1(step.after)) << step.typed;
        EXPECT_EQ(age.LastAccepted(), QString::fromLatin1(step.last)) << step.typed;
        if (step.message) {
            EXPECT_EQ(shown, std::vector<std::wstring>{step.message}) << step.typed;
        } else {
            EXPECT_TRUE(shown.empty()) << step.typed;
        }
    }

    // Without a range, "-1" is refused as a non-digit rather than as out of range, and the box
    // empties because nothing was accepted before.
    CNumberEdit limit;   // no range
    shown.clear();
    limit.setText("-1");
    EXPECT_EQ(shown, std::vector<std::wstring>{L"Digits only. "});
    EXPECT_EQ(limit.text(), "");
    // Twenty digits, 12345678901234567890, is more than a signed 64-bit integer holds, yet it is
    // still accepted.
    limit.setText("12345678901234567890");
    EXPECT_EQ(limit.LastAccepted(), "12345678901234567890");
}

TEST_F(SmallControlsTest, GradientBarStyles)
{
    struct Style {
        const char* name;
        bool smooth;
        int value;
        int mode;
    };
    // Four bars: an empty one, one at 40 percent in blocks, and two smooth ones with gradient
    // modes 2 and 1.
    const Style styles[] = {
        {"empty", false, 0, 0}, {"blocks 40%", false, 40, 0}, {"smooth 70%", true, 70, 2}, {"smooth full", true, 100, 1},
    };
    // Four 24-pixel bars at a 34-pixel pitch: row n starts at y = 10 + 34n, so the last spans 112
    // to 136 of the 146 rows.
    QImage sheet(260, 4 * 34 + 10, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    int row = 0;
    for (const Style& style : styles) {
        SCOPED_TRACE(style.name);
        CGradientProgressCtrl bar;
        bar.resize(240, 24);
        bar.m_nGradientMode = style.mode;
        // The loading window's settings.
        bar.m_clrStart = 0x208020;
        bar.m_clrEnd = 0x20F020;
        bar.m_nBorderGradientMode = 0;
        bar.m_clrBorderStart = 0xC0C0C0;
        bar.m_clrBorderEnd = 0xC0C0C0;
        bar.SetSmooth(style.smooth);
        bar.setRange(0, 100);
        bar.setValue(style.value);
        const QImage image = bar.grab().toImage();
        QPainter(&sheet).drawImage(10, 10 + 34 * row++, image);
        // The border colours 0xC0C0C0 give this grey at the corner.
        EXPECT_EQ(image.pixel(0, 0), qRgb(192, 192, 192));      // the frame ring
        // The ring inside the frame is not painted by the bar: it keeps the background.
        const QRgb background = image.pixel(1, 12);
        EXPECT_NE(background, qRgb(255, 255, 255));
        if (style.value == 0) {
            // At 0 the middle of the bar stays white.
            EXPECT_EQ(image.pixel(120, 12), qRgb(255, 255, 255));
        }
        if (style.name == std::string("blocks 40%")) {
            // At 40 percent in blocks, x 5 lies in the first block, x 11 is the gap showing the
            // background, the next block starts at x 12, and x 200 lies past the filled part of
            // the 240-pixel bar.
            EXPECT_NE(image.pixel(5, 12), qRgb(255, 255, 255));   // a block
            EXPECT_EQ(image.pixel(11, 12), background);           // the 1-pixel gap after it
            EXPECT_NE(image.pixel(12, 12), qRgb(255, 255, 255));
            EXPECT_EQ(image.pixel(200, 12), qRgb(255, 255, 255));
        }
        if (style.value == 100) {
            // At full, a pixel near the bottom-right inside is filled too.
            EXPECT_NE(image.pixel(236, 20), qRgb(255, 255, 255));
        }
    }
    SaveTalvixShot(sheet, "progress-bars");
}

TEST_F(SmallControlsTest, ImageStaticFitsThePicture)
{
    TempFolder folder;
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(qRgb(200, 0, 0));
    const QString path = QString::fromStdString((folder.Path() / "linkerror.bmp").string());
    // ASSERT stops the test if the picture could not be saved, before the control tries to read
    // it.
    ASSERT_TRUE(picture.save(path, "BMP"));
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    parent.setPalette(palette);
    auto* image = new CImageStatic(&parent);
    image->setGeometry(0, 0, 102, 102);
    parent.resize(102, 102);
    image->SetImage(path, 1);
    parent.show();
    const QImage shot = parent.grab().toImage();
    SaveTalvixShot(shot, "image-static");
    // Drawn at (1, 26, 101, 76).
    EXPECT_EQ(shot.pixel(1, 26), qRgb(200, 0, 0));
    EXPECT_EQ(shot.pixel(100, 75), qRgb(200, 0, 0));
    EXPECT_EQ(shot.pixel(50, 25), qRgb(255, 255, 255));
    EXPECT_EQ(shot.pixel(50, 76), qRgb(255, 255, 255));
    EXPECT_EQ(shot.pixel(0, 50), qRgb(255, 255, 255));

    // A missing file leaves nothing drawn: the centre stays white.
    image->SetImage(QString::fromStdString((folder.Path() / "missing.bmp").string()), 1);
    image->update();
    EXPECT_EQ(parent.grab().toImage().pixel(50, 50), qRgb(255, 255, 255));
}

} // namespace
