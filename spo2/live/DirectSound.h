// The pulse beep's player: one wave held ready to play at once from any offset, once or
// looping, through the program's sound output.
#pragma once

#include "platform/Sound.h"

#include <cstddef>
#include <optional>

class CDirectSound {
public:
    CDirectSound();
    virtual ~CDirectSound();
    CDirectSound(const CDirectSound&) = delete;
    CDirectSound& operator=(const CDirectSound&) = delete;

    // Loads the compiled-in wave with that id; false (and silent from then on) when it does
    // not load or there is no device to play on.
    bool LoadResource(int resourceId);
    // The same with a wave at hand.
    bool LoadClip(SoundClip clip);
    bool IsReady() const { return m_clip.has_value(); }

    // Plays from a byte offset (capped at the size), once or looping; a sound already
    // playing starts over from there.
    void Play(size_t startByte, bool loop);
    void Stop();
    // Plays on from where the sound stopped, once.
    void Continue();

private:
    std::optional<SoundClip> m_clip;
    int m_voice = 0;
    size_t m_stoppedAt = 0;
};
