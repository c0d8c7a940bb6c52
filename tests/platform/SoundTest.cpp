// Wave images by the RIFF rules, the wave file check and the program's asynchronous sound,
// against a recording output.
#include "platform/Sound.h"
#include "tests/support/RecordingSoundOutput.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <ostream>

#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the value low byte first, which is the byte order RIFF uses for sizes. For example,
// 22050 (0x5622) gives 22 56 00 00.
void Put32(Bytes& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void Put16(Bytes& bytes, uint16_t value)
{
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

// Builds a chunk: a four-byte tag, a 32-bit size, the body, and one zero pad byte when the body
// length is odd. A claimedSize of zero or more replaces the written size but leaves the body
// alone, so a chunk can claim more or less than it holds. A 3-byte LIST body makes 4+4+3+1 = 12
// bytes.
Bytes Chunk(const char* tag, const Bytes& body, int64_t claimedSize = -1)
{
    Bytes chunk(tag, tag + 4);
    Put32(chunk, claimedSize >= 0 ? static_cast<uint32_t>(claimedSize) : static_cast<uint32_t>(body.size()));
    chunk.insert(chunk.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) {
        chunk.push_back(0);
    }
    return chunk;
}

// Builds a fmt body: tag, channels, rate, byte rate, block align and bits. The defaults give
// 16-bit stereo at 22050 Hz, so the byte rate is 22050*2*16/8 = 88200 and the block align is 4.
// The resize to size cuts the body (to 14 or 13 bytes) or pads it with zeros past the 16 bytes
// written.
Bytes Format(uint16_t tag = 1, uint16_t channels = 2, uint32_t rate = 22050, uint16_t bits = 16, size_t size = 16)
{
    Bytes f;
    Put16(f, tag);
    Put16(f, channels);
    Put32(f, rate);
    Put32(f, rate * channels * bits / 8);
    Put16(f, static_cast<uint16_t>(channels * bits / 8));
    Put16(f, bits);
    f.resize(size);
    return f;
}

// Wraps the chunks after "WAVE" in a RIFF header. The size in the header is the body length plus
// riffSizeDelta, so the header can claim less than the bytes that follow it.
Bytes Riff(std::initializer_list<Bytes> chunks, int riffSizeDelta = 0)
{
    Bytes body = {'W', 'A', 'V', 'E'};
    for (const Bytes& c : chunks) {
        body.insert(body.end(), c.begin(), c.end());
    }
    Bytes riff = {'R', 'I', 'F', 'F'};
    Put32(riff, static_cast<uint32_t>(static_cast<int>(body.size()) + riffSizeDelta));
    riff.insert(riff.end(), body.begin(), body.end());
    return riff;
}

// One parse case holds the image, whether ParseWaveImage should accept it, and, on success, where
// the sample bytes begin and how many there are.
struct WaveCase {
    const char* name;
    Bytes image;
    bool parses;
    size_t dataOffset;
    size_t dataSize;
    // Lets gtest print a failing case by its name instead of dumping its bytes.
    friend void PrintTo(const WaveCase& c, std::ostream* os) { *os << c.name; }
};

class WaveImages : public ::testing::TestWithParam<WaveCase> {};

TEST_P(WaveImages, FollowTheRiffRulesWithinTheBytes)
{
    const WaveCase& c = GetParam();
    WaveImage image;
    ASSERT_EQ(ParseWaveImage(c.image.data(), c.image.size(), image), c.parses);
    if (c.parses) {
        EXPECT_EQ(image.dataOffset, c.dataOffset);
        EXPECT_EQ(image.dataSize, c.dataSize);
    }
}

// 16 bytes are four frames of 16-bit stereo, whose block align is 4.
const Bytes FourFrames(16, 0x11);

// Offsets traced: the RIFF header with "WAVE" is 12 bytes and a 16-byte fmt chunk is 24. Plain
// gives 12+24+8 = 44. DataBeforeFormat gives 12+8 = 20. The padded LIST chunk adds 12, giving 56.
// A 14-byte fmt body gives 12+22+8 = 42. The size delta of -24 drops the RIFF size from 52 to 28,
// which ends right after the fmt chunk. 0xFFFFFFFE as a chunk size must not wrap the running
// offset back into range.
INSTANTIATE_TEST_SUITE_P(
    Images, WaveImages,
    ::testing::Values(
        WaveCase{"Plain", Riff({Chunk("fmt ", Format()), Chunk("data", FourFrames)}), true, 44, 16},
        WaveCase{"DataBeforeFormat", Riff({Chunk("data", FourFrames), Chunk("fmt ", Format())}), true, 20, 16},
        WaveCase{"OddChunkIsPadded", Riff({Chunk("LIST", Bytes(3, 'x')), Chunk("fmt ", Format()), Chunk("data", FourFrames)}),
                 true, 56, 16},
        WaveCase{"FourteenByteFormat", Riff({Chunk("fmt ", Format(1, 2, 22050, 16, 14)), Chunk("data", FourFrames)}), true,
                 42, 16},
        WaveCase{"ThirteenByteFormatFails", Riff({Chunk("fmt ", Format(1, 2, 22050, 16, 13)), Chunk("data", FourFrames)}),
                 false, 0, 0},
        WaveCase{"NoData", Riff({Chunk("fmt ", Format())}), false, 0, 0},
        WaveCase{"NotRiff", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, false, 0, 0},
        WaveCase{"NotWave", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, false, 0, 0},
        WaveCase{"TooShort", Bytes{'R', 'I', 'F', 'F'}, false, 0, 0},
        // The RIFF size ends the chunks before the data chunk.
        WaveCase{"DataOutsideTheRiffSize", Riff({Chunk("fmt ", Format()), Chunk("data", FourFrames)}, -24), false, 0, 0},
        // A data chunk that claims more than the file holds is cut to the file.
        WaveCase{"DataClaimsTooMuch", Riff({Chunk("fmt ", Format()), Chunk("data", FourFrames, 1000000)}), true, 44, 16},
        WaveCase{"FormatBeyondTheBytes", Bytes{'R', 'I', 'F', 'F', 100, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16,
                                              0, 0, 0, 1, 0},
                 false, 0, 0},
        WaveCase{"HugeChunkSizeDoesNotWrap",
                 Riff({Chunk("junk", Bytes(2, 0), 0xFFFFFFFE), Chunk("fmt ", Format()), Chunk("data", FourFrames)}), false, 0,
                 0}),
    [](const ::testing::TestParamInfo<WaveCase>& info) { return info.param.name; });

TEST(WaveFormats, PlayableAreIntegerPcmAndFloatWithAMatchingFrame)
{
    // The fields are in the order tag, channels, rate, byte rate, block align and bits. 8-bit
    // stereo needs a block align of 2 channels times 1 byte.
    WaveFormat f{1, 2, 22050, 88200, 4, 16};
    EXPECT_TRUE(IsPlayableWaveFormat(f));
    f.bitsPerSample = 8;
    f.blockAlign = 2;
    EXPECT_TRUE(IsPlayableWaveFormat(f));
    f.bitsPerSample = 12;
    EXPECT_FALSE(IsPlayableWaveFormat(f));
    EXPECT_TRUE(IsPlayableWaveFormat(WaveFormat{3, 1, 48000, 192000, 4, 32}));
    EXPECT_FALSE(IsPlayableWaveFormat(WaveFormat{2, 1, 22050, 11155, 256, 4})) << "compressed";
    EXPECT_FALSE(IsPlayableWaveFormat(WaveFormat{1, 0, 22050, 0, 0, 16}));
    // 2 channels times 16 bits make a 4-byte frame, so a block align of 3 is refused.
    EXPECT_FALSE(IsPlayableWaveFormat(WaveFormat{1, 2, 22050, 88200, 3, 16})) << "frame size does not match";
}

TEST(WaveFiles, TheCheckAcceptsPlayableWavesOnly)
{
    TempFolder folder;
    // Writes the bytes to a file in the temporary folder and returns its path. The ofstream
    // temporary is closed at the end of the statement, so the file is complete before it is
    // checked.
    auto write = [&folder](const char* name, const Bytes& bytes) {
        const auto path = folder.Path() / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    EXPECT_TRUE(CheckWaveFile(write("good.wav", Riff({Chunk("fmt ", Format()), Chunk("data", FourFrames)}))));
    // 3 data bytes fall short of the 4-byte block align.
    EXPECT_FALSE(CheckWaveFile(write("half.wav", Riff({Chunk("fmt ", Format()), Chunk("data", Bytes(3, 1))}))))
        << "not one whole frame";
    EXPECT_FALSE(CheckWaveFile(write("text.wav", Bytes{'h', 'i'})));
    EXPECT_FALSE(CheckWaveFile(folder.Path() / "missing.wav"));
    EXPECT_FALSE(CheckWaveFile(folder.Path())) << "a folder";
    // Loads the file accepted above; Size() is the 16-byte data chunk.
    const auto clip = LoadWaveFile(folder.Path() / "good.wav");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Size(), 16u);
    EXPECT_EQ(clip->format.samplesPerSec, 22050u);
}

TEST(AsyncSound, ANewSoundReplacesTheOnePlayingAndPurgeStopsIt)
{
    // PlaySoundClip and PurgeSound act on this recorder, and the test reads back what they did
    // from it.
    RecordingSoundOutput output;
    const Bytes image = Riff({Chunk("fmt ", Format()), Chunk("data", FourFrames)});
    const auto a = ClipFromWaveImage(image.data(), image.size(), "a");
    const auto b = ClipFromWaveImage(image.data(), image.size(), "b");
    ASSERT_TRUE(a && b);
    // The fourth field of each expected event follows the flag passed here. Starting b first stops
    // a, and PurgeSound then stops b, which gives the four events below.
    PlaySoundClip(*a, true);
    PlaySoundClip(*b, false);
    EXPECT_EQ(output.Playing(), (std::vector<std::string>{"b"}));
    PurgeSound();
    EXPECT_TRUE(output.Playing().empty());
    using Event = RecordingSoundOutput::Event;
    const std::vector<Event> expected = {{Event::Kind::Start, "a", 0, true},
                                         {Event::Kind::Stop, "a", 0, false},
                                         {Event::Kind::Start, "b", 0, false},
                                         {Event::Kind::Stop, "b", 0, false}};
    EXPECT_EQ(output.Events(), expected);
}

TEST(AsyncSound, WithoutADeviceNothingPlaysAndNothingFails)
{
    // Built without a device, so neither playing nor purging records any event.
    RecordingSoundOutput output(false);
    const Bytes image = Riff({Chunk("fmt ", Format()), Chunk("data", FourFrames)});
    PlaySoundClip(*ClipFromWaveImage(image.data(), image.size(), "a"), true);
    PurgeSound();
    EXPECT_TRUE(output.Events().empty());
    EXPECT_FALSE(GetSoundOutput().HasDevice());
}

} // namespace
