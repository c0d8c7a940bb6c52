// The sound output of the programs: every voice an audio sink on the default output device
// fed from its clip. Without an output device nothing plays and nothing fails.
#pragma once

#include "platform/Sound.h"

#include <map>
#include <memory>

class QtSoundOutput : public SoundOutput {
public:
    QtSoundOutput();
    ~QtSoundOutput() override;
    QtSoundOutput(const QtSoundOutput&) = delete;
    QtSoundOutput& operator=(const QtSoundOutput&) = delete;

    bool HasDevice() const override;
    int Start(const SoundClip& clip, size_t startByte, bool loop) override;
    void Stop(int voice) override;
    size_t Position(int voice) const override;
    void StopAll() override;

private:
    class Voice;
    // Voices that have played to their end are let go.
    void DropFinished();

    std::map<int, std::unique_ptr<Voice>> m_voices;
    int m_nextVoice = 1;
};
