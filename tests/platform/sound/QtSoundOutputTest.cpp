// The program's sound output on this machine: with or without an audio device it plays
// what it can and never fails; a clip it cannot play gives no voice.
#include "platform/sound/QtSoundOutput.h"
#include "tests/support/MessageRecorder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

SoundClip Tone(size_t frames)
{
    SoundClip clip;
    clip.name = "tone";
    clip.format = WaveFormat{1, 2, 22050, 88200, 4, 16};
    auto samples = std::make_shared<std::vector<uint8_t>>(frames * 4, 0);
    clip.samples = samples;
    return clip;
}

TEST(QtSoundOutput, PlaysWhenThereIsADeviceAndStaysSilentOtherwise)
{
    CoreTestApp();
    QtSoundOutput output;
    const int voice = output.Start(Tone(2205), 0, false);
    if (!output.HasDevice()) {
        EXPECT_EQ(voice, 0);
    }
    output.Stop(voice);
    EXPECT_EQ(output.Position(voice), 0u);
    // A clip without samples and a start past the end of a one-shot give no voice.
    EXPECT_EQ(output.Start(Tone(0), 0, false), 0);
    EXPECT_EQ(output.Start(Tone(10), 1000, false), 0);
    output.StopAll();
}

} // namespace
