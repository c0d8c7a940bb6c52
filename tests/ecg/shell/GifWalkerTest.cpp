// The GIF block walker over hand-built files: frames counted and cut out with their delays,
// disposal and places; application and comment blocks skipped, blocks between a control
// extension and its image kept; an unknown block or a short file ending the walk.
#include "ecg/shell/GifWalker.h"

#include "tests/ecg/shell/GifBuilder.h"

#include <gtest/gtest.h>

namespace {

using gifbuild::Gif;

std::optional<GifScreen> Screen(const std::vector<uint8_t>& bytes)
{
    return ReadGifScreen(bytes);
}

TEST(GifWalker, ScreenDescriptor)
{
    const Gif gif(40, 30);
    const auto screen = Screen(gif.bytes);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->width, 40);
    EXPECT_EQ(screen->height, 30);
    EXPECT_EQ(screen->colorTableSize, 12u);
    EXPECT_EQ(Screen(Gif(5, 5, false).bytes)->colorTableSize, 0u);

    // Shorter than header and descriptor: not a GIF that can be read, at every length.
    for (size_t n = 0; n < 13; ++n) {
        EXPECT_FALSE(Screen(std::vector<uint8_t>(gif.bytes.begin(), gif.bytes.begin() + n))) << n;
    }
    EXPECT_FALSE(Screen({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(GifWalker, FrameCounts)
{
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int frames;
    } cases[] = {
        {"no frame", Gif(4, 4).Trailer().bytes, 0},
        {"one image", Gif(4, 4).Image(0, 0, 4, 4, 1).Trailer().bytes, 1},
        {"looping, three frames",
         Gif(4, 4).Loop().Control(10, 1).Image(0, 0, 4, 4, 1).Control(10, 2).Image(1, 1, 2, 2, 2)
             .Comment("hi").Control(3, 3).Image(0, 0, 4, 4, 3).Trailer().bytes, 3},
        {"without trailer", Gif(4, 4).Image(0, 0, 4, 4, 1).Image(0, 0, 4, 4, 2).bytes, 2},
        {"unknown label ends the walk",
         Gif(4, 4).Image(0, 0, 4, 4, 1).Raw({0x21, 0x77, 0}).Image(0, 0, 4, 4, 2).Trailer().bytes, 1},
        {"unknown byte ends the walk", Gif(4, 4).Image(0, 0, 4, 4, 1).Raw({0x00}).Image(0, 0, 4, 4, 2).bytes, 1},
        {"plain text is a frame", Gif(8, 8).Control(5, 0).PlainText("ab").Image(0, 0, 8, 8, 1).bytes, 2},
        {"control without a graphic", Gif(4, 4).Image(0, 0, 4, 4, 1).Control(5, 0).Trailer().bytes, 1},
    };
    for (const auto& c : cases) {
        const auto screen = Screen(c.bytes);
        ASSERT_TRUE(screen) << c.name;
        EXPECT_EQ(CountGifFrames(c.bytes, *screen), c.frames) << c.name;
    }
}

TEST(GifWalker, TruncatedFilesKeepEveryReadInside)
{
    const std::vector<uint8_t> whole =
        Gif(6, 6).Loop().Comment("x").Control(7, 2).Image(1, 2, 3, 4, 1).Control(9, 3).Image(0, 0, 6, 6, 2).Trailer().bytes;
    const size_t firstEnds = 13 + 12 + 19 + 5 + 8;  // header, table, loop, comment, control
    int last = 0;
    for (size_t n = 13; n <= whole.size(); ++n) {
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        const int frames = CountGifFrames(part, *Screen(part));
        EXPECT_GE(frames, last) << n;   // a longer prefix never finds fewer
        last = frames;
        if (n <= firstEnds) {
            EXPECT_EQ(frames, 0) << n;
        }
    }
    EXPECT_EQ(last, 2);
}

TEST(GifWalker, ExtractFrameCutsEachFrameOut)
{
    Gif gif(10, 8);
    gif.Loop().Control(7, 2, 0).Comment("kept").Image(1, 2, 3, 4, 1).Comment("between").Image(0, 0, 10, 8, 2)
        .Control(3, 3).Image(4, 5, 6, 3, 3).Trailer();
    const auto screen = Screen(gif.bytes);
    GifWalker walker(gif.bytes, screen->colorTableSize);

    const auto first = walker.ExtractFrame();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->delay, 7);
    EXPECT_EQ(first->disposal, 2);
    EXPECT_EQ((std::array{first->left, first->top, first->width, first->height}), (std::array{1, 2, 3, 4}));
    // Header, descriptor and colour table, then the control extension, the comment between
    // it and the image, the image, and a trailer; the looping block is not copied.
    EXPECT_TRUE(std::equal(gif.bytes.begin(), gif.bytes.begin() + 25, first->bytes.begin()));
    EXPECT_EQ(first->bytes[25], 0x21);
    EXPECT_EQ(first->bytes[26], 0xF9);
    EXPECT_EQ(first->bytes.back(), 0x3B);
    const auto keptAt = std::search(first->bytes.begin(), first->bytes.end(), std::begin("kept"), std::end("kept") - 1);
    EXPECT_NE(keptAt, first->bytes.end());
    EXPECT_EQ(std::search(first->bytes.begin(), first->bytes.end(), std::begin("NETSCAPE"), std::end("NETSCAPE") - 1),
              first->bytes.end());
    EXPECT_EQ(ReadGifScreen(first->bytes)->width, 10);

    // A frame without a control extension: delay -1, disposal 0; the comment before it is skipped.
    const auto second = walker.ExtractFrame();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->delay, -1);
    EXPECT_EQ(second->disposal, 0);
    EXPECT_EQ(second->bytes[25], 0x2C);

    const auto third = walker.ExtractFrame();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->disposal, 3);
    EXPECT_EQ(third->left, 4);
    EXPECT_FALSE(walker.ExtractFrame());

    // The cut-out frame is a GIF of one frame.
    EXPECT_EQ(CountGifFrames(third->bytes, *ReadGifScreen(third->bytes)), 1);
}

TEST(GifWalker, BlockLengths)
{
    const std::vector<uint8_t> bytes = Gif(4, 4).Comment("abc").Control(1, 0).Raw({0x3B}).bytes;
    GifWalker walker(bytes, 12);
    EXPECT_EQ(walker.TypeAt(25), GifBlockType::Comment);
    EXPECT_EQ(walker.LengthAt(25), 2u + 1 + 3 + 1);
    EXPECT_EQ(walker.TypeAt(32), GifBlockType::Control);
    EXPECT_EQ(walker.LengthAt(32), 8u);
    EXPECT_EQ(walker.TypeAt(40), GifBlockType::Trailer);
    EXPECT_EQ(walker.TypeAt(41), GifBlockType::Unknown);   // past the end
    EXPECT_FALSE(walker.LengthAt(41));
    // A skip that fails keeps the offset.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 30);
    GifWalker short_(cut, 12);
    EXPECT_FALSE(short_.SkipBlock());
    EXPECT_EQ(short_.Offset(), 25u);
}

TEST(GifWalker, FrameWaits)
{
    const struct {
        int delay, ms;
    } cases[] = {{7, 70}, {5, 50}, {4, 100}, {0, 100}, {-1, 100}, {100, 1000}};
    for (const auto& c : cases) {
        EXPECT_EQ(GifFrameWaitMs(c.delay), c.ms) << c.delay;
    }
}

} // namespace
