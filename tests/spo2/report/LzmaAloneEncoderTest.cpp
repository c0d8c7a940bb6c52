// The portable bundle's compressor: what it writes, read back by liblzma's own decoder, for
// inputs that take every kind of symbol and every distance class the encoder writes; the
// same bytes however the input is cut into pieces; and repeats found across the window.
#include "spo2/report/LzmaAloneEncoder.h"

#include "tests/support/LzmaAloneDecode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Random {
    uint32_t seed;
    uint8_t Next()
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<uint8_t>(seed >> 24);
    }
    std::string Bytes(size_t n)
    {
        std::string bytes;
        for (size_t i = 0; i < n; ++i)
            bytes.push_back(static_cast<char>(Next()));
        return bytes;
    }
};

std::string Whole(const std::string& bytes)
{
    LzmaAloneEncoder encoder;
    EXPECT_TRUE(encoder.Add(bytes));
    return encoder.Finish().value_or("");
}

// Random bytes with copies of earlier stretches at every distance class the encoder codes
// (the four short ones, the slots with footer bits, those with aligned bits, the edge of the
// window and just beyond it) and match lengths across the length coder's three ranges.
std::string Copies()
{
    Random random{7};
    std::string bytes = random.Bytes(LzmaAloneEncoder::kSearchWindow + 4096);
    const uint32_t distances[] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 31, 100, 127, 128, 1000, 4095, 4096, 4097,
                                  65535, 65536, 200000, LzmaAloneEncoder::kSearchWindow - 1,
                                  LzmaAloneEncoder::kSearchWindow, LzmaAloneEncoder::kSearchWindow + 1};
    const size_t lengths[] = {2, 3, 4, 9, 10, 17, 18, 273, 274, 1000};
    size_t which = 0;
    for (const uint32_t distance : distances) {
        for (const size_t length : lengths) {
            for (size_t i = 0; i < length; ++i)
                bytes.push_back(bytes[bytes.size() - distance]);
            bytes += random.Bytes(1 + which++ % 5);
        }
    }
    return bytes;
}

struct Input {
    const char* what;
    std::string bytes;
};

std::vector<Input> Inputs()
{
    Random random{11};
    std::string periodic;
    for (int i = 0; i < 30000; ++i)
        periodic += "\x01\x02\x03\x04\x05\x06\x07\x08\x09"[i % 9];
    std::string threes;
    for (int i = 0; i < 20000; ++i)
        threes += std::string("abc") + static_cast<char>(random.Next());
    std::string rows; // like a page's filtered rows: mostly zeros, now and then a change
    for (int row = 0; row < 2000; ++row) {
        rows += '\x02';
        rows += row % 17 == 0 ? random.Bytes(700) : std::string(700, '\0');
    }
    return {
        {"nothing", ""},
        {"one byte", "x"},
        {"two bytes", "xy"},
        {"five same bytes", "aaaaa"},
        {"a long run", std::string(300000, '\0')},
        {"random bytes", random.Bytes(200000)},
        {"a nine-byte period", periodic},
        {"three-byte repeats", threes},
        {"page rows", rows},
        {"copies at every distance", Copies()},
    };
}

TEST(LzmaAloneEncoderTest, EveryInputIsReadBackWhole)
{
    for (const Input& input : Inputs()) {
        SCOPED_TRACE(input.what);
        const std::string packed = Whole(input.bytes);
        ASSERT_GE(packed.size(), 13u);
        EXPECT_EQ(static_cast<uint8_t>(packed[0]), 0x5D);
        EXPECT_EQ(DecodeLzmaAlone(packed), input.bytes);
    }
}

// A position is coded only once what its choice looks at has come: the pieces must not show.
TEST(LzmaAloneEncoderTest, PiecesOfAnySizeGiveTheSameBytes)
{
    for (const Input& input : Inputs()) {
        SCOPED_TRACE(input.what);
        const std::string whole = Whole(input.bytes);
        for (const size_t piece : {size_t{1}, size_t{2}, size_t{281}, size_t{282}, size_t{283}, size_t{65536}}) {
            SCOPED_TRACE(piece);
            LzmaAloneEncoder encoder;
            for (size_t at = 0; at < input.bytes.size(); at += piece)
                ASSERT_TRUE(encoder.Add(std::string_view(input.bytes).substr(at, piece)));
            EXPECT_EQ(encoder.Finish(), whole);
        }
    }
}

// Repeats are found as far back as the window reaches, also once the input fed in pieces has
// been let go of behind it; beyond the window they are coded afresh.
TEST(LzmaAloneEncoderTest, RepeatsWithinTheWindowAreFoundAndThoseBeyondItAreNot)
{
    Random random{3};
    const std::string block = random.Bytes(50000);
    const struct {
        const char* what;
        size_t gap;
        bool shrinks;
    } cases[] = {
        {"right after", 0, true},
        {"half a window on", LzmaAloneEncoder::kSearchWindow / 2, true},
        {"at the window's edge", LzmaAloneEncoder::kSearchWindow - block.size(), true},
        {"beyond the window", LzmaAloneEncoder::kSearchWindow, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Random filler{5};
        const std::string gap = filler.Bytes(c.gap);
        const std::string bytes = block + gap + block;
        const std::string alone = Whole(block + gap);
        LzmaAloneEncoder encoder;
        for (size_t at = 0; at < bytes.size(); at += 4096)
            ASSERT_TRUE(encoder.Add(std::string_view(bytes).substr(at, 4096)));
        const std::optional<std::string> packed = encoder.Finish();
        ASSERT_TRUE(packed.has_value());
        EXPECT_EQ(DecodeLzmaAlone(*packed), bytes);
        const size_t added = packed->size() - alone.size();
        if (c.shrinks)
            EXPECT_LT(added, block.size() / 50) << "the second block was not found";
        else
            EXPECT_GT(added, block.size() * 9 / 10) << "a match reached beyond the window";
    }
}

TEST(LzmaAloneEncoderTest, NothingMoreIsTakenAfterFinish)
{
    LzmaAloneEncoder encoder;
    ASSERT_TRUE(encoder.Add("some bytes"));
    const std::optional<std::string> packed = encoder.Finish();
    ASSERT_TRUE(packed.has_value());
    EXPECT_EQ(DecodeLzmaAlone(*packed), "some bytes");
    EXPECT_FALSE(encoder.Add("more"));
    EXPECT_FALSE(encoder.Finish().has_value());
}

} // namespace
