// The program's built-in waves and the pulse beep's player.
#include "platform/Sound.h"
#include "spo2/live/DirectSound.h"
#include "tests/support/RecordingSoundOutput.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Each entry pairs a wave resource id with the full size of its file in bytes, header included.
struct BuiltInWave {
    int id;
    qint64 bytes;
};

TEST(BuiltInWaves, AreStereoSixteenBitPcmAt22050HzOfTheirKnownSizes)
{
    for (const BuiltInWave wave : {BuiltInWave{228, 3492}, BuiltInWave{237, 88192}, BuiltInWave{238, 151892},
                                   BuiltInWave{239, 383480}}) {
        QFile file(QStringLiteral(":/waves/%1.wav").arg(wave.id));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << wave.id;
        EXPECT_EQ(file.size(), wave.bytes) << wave.id;
        const auto clip = LoadWaveResource(wave.id);
        ASSERT_TRUE(clip) << wave.id;
        // The fields read as PCM format 1, two channels and 22050 samples a second. The byte rate
        // is 88200 = 22050 × 4, the block is 4 bytes (two channels × 2 bytes) and samples are 16
        // bits.
        EXPECT_EQ(clip->format, (WaveFormat{1, 2, 22050, 88200, 4, 16})) << wave.id;
        // The clip holds only the sample data, without the 44-byte wave header. For wave 228 that
        // leaves 3492 − 44 = 3448 bytes.
        EXPECT_EQ(static_cast<qint64>(clip->Size()), wave.bytes - 44) << wave.id;
        EXPECT_EQ(clip->name, "wave " + std::to_string(wave.id));
    }
    // An id with no wave behind it loads nothing.
    EXPECT_FALSE(LoadWaveResource(9999));
}

TEST(DirectSound, EachPlayStartsOverAndContinuePlaysOnOnce)
{
    RecordingSoundOutput output;
    CDirectSound beep;
    ASSERT_TRUE(beep.LoadResource(228));
    beep.Play(0, false);
    beep.Play(0, false);
    EXPECT_EQ(output.StartsOf("wave 228"), 2);
    // The second Play stops the first, so two starts still leave one instance sounding.
    EXPECT_EQ(output.Playing().size(), 1u) << "the first was stopped";
    output.Advance(2, 400);
    beep.Stop();
    // Clearing the earlier events leaves Continue's start as the only event to check.
    output.Clear();
    // Continue restarts from byte 400, where the advanced playback had reached before Stop, and it
    // does not loop.
    beep.Continue();
    using Event = RecordingSoundOutput::Event;
    ASSERT_EQ(output.Events().size(), 1u);
    EXPECT_EQ(output.Events()[0], (Event{Event::Kind::Start, "wave 228", 400, false}));
    beep.Play(1000000, true);
    // The 1000000 asked for is past the 3448 data bytes of wave 228, so the start is clamped to
    // 3448.
    EXPECT_EQ(output.Events().back().startByte, 3448u) << "the start is capped at the size";
}

TEST(DirectSound, WithoutADeviceTheBeepStaysSilent)
{
    // Passing false gives an output with no device, so loading fails and Play records nothing.
    RecordingSoundOutput output(false);
    CDirectSound beep;
    EXPECT_FALSE(beep.LoadResource(228));
    beep.Play(0, false);
    EXPECT_TRUE(output.Events().empty());
}

} // namespace
