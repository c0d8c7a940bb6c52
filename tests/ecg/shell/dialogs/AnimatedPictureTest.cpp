// The animated picture on a manual timer: frames decoded at load, shown for their delays,
// disposed of as their extensions say, the buffer cleared before the first frame comes
// round again, still pictures and one-frame GIFs drawn once, and files that cannot load
// refused. Shots of the loading animation's frames under $SUITE_SHOTS/talvix.
#include "ecg/shell/dialogs/AnimatedPicture.h"

#include "tests/ecg/shell/GifBuilder.h"
#include "tests/ecg/shell/TalvixShots.h"
#include "tests/support/ManualTimerService.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SourceFolder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>

namespace {

using gifbuild::Gif;

QByteArray Data(const std::vector<uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// White, red, green, blue of the builder's table.
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 160, 0);
const QRgb kBlue = qRgb(0, 0, 255);

class AnimatedPictureTest : public testing::Test {
protected:
    static void SetUpTestSuite() { TestApp(); }

    QRgb At(int x, int y) const { return picture.Buffer().pixel(x, y) & 0xFFFFFFFF; }

    ManualTimerService timers;
    CAnimatedPicture picture;
};

TEST_F(AnimatedPictureTest, FramesFollowTheirDelaysAndDisposal)
{
    // 8 x 8 screen: a red full frame (70 ms, kept), a green 2 x 2 at (1, 1) cleared after
    // it (delay 3: 100 ms), a blue 4 x 4 at (4, 4) restored after it (no control extension
    // before it other than disposal 3, delay 50 ms).
    const auto bytes = Gif(8, 8)
                           .Loop()
                           .Control(7, 1).Image(0, 0, 8, 8, 1)
                           .Control(3, 2).Image(1, 1, 2, 2, 2)
                           .Control(5, 3).Image(4, 4, 4, 4, 3)
                           .Trailer()
                           .bytes;
    ASSERT_TRUE(picture.LoadFromData(Data(bytes)));
    EXPECT_TRUE(picture.IsAnimated());
    EXPECT_EQ(picture.size(), QSize(8, 8));
    ASSERT_EQ(picture.Frames().size(), 3u);
    EXPECT_EQ(picture.Frames()[1].left, 1);
    EXPECT_EQ(picture.Frames()[1].picture.size(), QSize(2, 2));
    picture.SetBkColor(0xFFFFFF);
    EXPECT_FALSE(picture.Draw());    // an animation started: not a still picture drawn
    EXPECT_TRUE(picture.IsPlaying());

    const struct {
        uint64_t advance;   // ms from the previous step
        int frame;
        QRgb atOrigin, atOneOne, atFiveFive;
    } steps[] = {
        {0, 0, kRed, kRed, kRed},
        {69, 0, kRed, kRed, kRed},         // 70 ms for delay 7
        {1, 1, kRed, kGreen, kRed},
        {99, 1, kRed, kGreen, kRed},       // delays below 5 show for 100 ms
        {1, 2, kRed, kWhite, kBlue},       // disposal 2 cleared the green area
        {50, 0, kRed, kRed, kRed},         // blue restored, whole buffer cleared, red again
    };
    for (const auto& step : steps) {
        timers.Advance(step.advance);
        EXPECT_EQ(picture.CurrentFrame(), step.frame) << step.advance;
        EXPECT_EQ(At(0, 0), step.atOrigin) << step.frame;
        EXPECT_EQ(At(1, 1), step.atOneOne) << step.frame;
        EXPECT_EQ(At(5, 5), step.atFiveFive) << step.frame;
    }
    picture.Stop();
    EXPECT_FALSE(picture.IsPlaying());
    timers.Advance(1000);
    EXPECT_EQ(picture.CurrentFrame(), 0);
    EXPECT_EQ(timers.ArmedCount(), 0);
}

TEST_F(AnimatedPictureTest, ClearBeforeTheFirstFrameComesRound)
{
    // Two small frames that never cover (7, 7): after the round it is the background again.
    const auto bytes =
        Gif(8, 8).Control(10, 1).Image(0, 0, 2, 2, 1).Control(10, 1).Image(6, 6, 2, 2, 3).Trailer().bytes;
    ASSERT_TRUE(picture.LoadFromData(Data(bytes)));
    picture.SetBkColor(RGB(0, 0, 0));
    picture.Draw();
    timers.Advance(100);
    EXPECT_EQ(At(7, 7), kBlue);
    EXPECT_EQ(At(0, 0), kRed);
    timers.Advance(100);
    EXPECT_EQ(At(7, 7), qRgb(0, 0, 0));
    EXPECT_EQ(At(0, 0), kRed);
}

TEST_F(AnimatedPictureTest, StillPicturesAndOneFrame)
{
    // Not a GIF: a still picture of its own size, drawn once.
    QImage bmp(12, 6, QImage::Format_RGB32);
    bmp.fill(qRgb(1, 2, 3));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    bmp.save(&buffer, "BMP");
    ASSERT_TRUE(picture.LoadFromData(data));
    EXPECT_FALSE(picture.IsAnimated());
    EXPECT_EQ(picture.size(), QSize(12, 6));
    picture.SetBkColor(0xFFFFFF);
    EXPECT_TRUE(picture.Draw());
    EXPECT_EQ(At(11, 5), qRgb(1, 2, 3));
    EXPECT_EQ(timers.ArmedCount(), 0);

    // One frame: the whole GIF as one picture of the screen size, no timer.
    ASSERT_TRUE(picture.LoadFromData(Data(Gif(10, 4).Control(10, 0).Image(0, 0, 10, 4, 3).Trailer().bytes)));
    EXPECT_FALSE(picture.IsAnimated());
    EXPECT_TRUE(picture.Draw());
    EXPECT_EQ(At(9, 3), kBlue);
    EXPECT_EQ(timers.ArmedCount(), 0);
}

TEST_F(AnimatedPictureTest, RefusedData)
{
    const std::vector<uint8_t> whole = Gif(8, 8).Image(0, 0, 8, 8, 1).Image(0, 0, 8, 8, 2).Trailer().bytes;
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"empty", QByteArray()},
        {"GIF only", QByteArray("GIF")},
        {"12 bytes", Data(std::vector<uint8_t>(whole.begin(), whole.begin() + 12))},
        {"no frame", Data(Gif(8, 8).Trailer().bytes)},
        {"unknown block first", Data(Gif(8, 8).Raw({0x21, 0x42, 0}).Image(0, 0, 8, 8, 1).bytes)},
        {"not a picture", QByteArray("hello, this is no picture")},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(picture.LoadFromData(c.data)) << c.name;
        EXPECT_FALSE(picture.IsReady()) << c.name;
        EXPECT_FALSE(picture.Draw()) << c.name;
    }
    // SetBkColor before a successful load keeps nothing.
    picture.SetBkColor(RGB(1, 1, 1));
    EXPECT_EQ(picture.BackgroundColor(), 0xFFFFFFu);
    EXPECT_FALSE(picture.Load("/nonexistent/loading.gif"));

    // A load stops a running animation first.
    ASSERT_TRUE(picture.LoadFromData(Data(whole)));
    picture.Draw();
    EXPECT_EQ(timers.ArmedCount(), 1);
    ASSERT_TRUE(picture.LoadFromData(Data(whole)));
    EXPECT_EQ(timers.ArmedCount(), 0);
    EXPECT_EQ(picture.BackgroundColor(), CAnimatedPicture::kButtonFace);
}

TEST_F(AnimatedPictureTest, LoadingAnimationFrames)
{
    const QString path = QString::fromStdString((SourceFolder() / "res/talvix/loading.gif").string());
    ASSERT_TRUE(picture.Load(path));
    ASSERT_EQ(picture.Frames().size(), 8u);
    picture.SetBkColor(0xFFFFFF);
    picture.Draw();
    QImage sheet(8 * 40 + 8, 48, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(picture.CurrentFrame(), i);
        painter.drawImage(QRect(8 + 40 * i, 8, 32, 32), picture.Buffer());
        timers.Advance(100);
    }
    painter.end();
    SaveTalvixShot(sheet, "loading-frames");
    EXPECT_EQ(picture.CurrentFrame(), 0);
}

} // namespace
