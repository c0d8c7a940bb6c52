/*
 * Plays one held wave clip through the program's shared sound output, which hands back a voice id
 * for each start. m_voice is 0 while nothing plays. Stop records the voice's position before
 * ending it, so Continue can resume there once; Play always ends any playing voice before starting
 * another.
 */
#include "spo2/live/DirectSound.h"

#include <algorithm>

CDirectSound::CDirectSound() = default;

CDirectSound::~CDirectSound()
{
    Stop();
}

bool CDirectSound::LoadResource(int resourceId)
{
    std::optional<SoundClip> clip = LoadWaveResource(resourceId);
    return clip && LoadClip(std::move(*clip));
}

bool CDirectSound::LoadClip(SoundClip clip)
{
    Stop();
    // The old clip is dropped before the checks, so a failed load leaves the player silent.
    m_clip.reset();
    // Without a device the player stays silent, as a failed device set-up leaves it.
    if (!GetSoundOutput().HasDevice() || clip.Size() == 0) {
        return false;
    }
    m_clip = std::move(clip);
    return true;
}

void CDirectSound::Play(size_t startByte, bool loop)
{
    if (!m_clip) {
        return;
    }
    SoundOutput& output = GetSoundOutput();
    if (m_voice != 0) {
        output.Stop(m_voice);
    }
    // An offset past the end is capped at the clip's size.
    m_voice = output.Start(*m_clip, std::min(startByte, m_clip->Size()), loop);
}

void CDirectSound::Stop()
{
    if (m_voice != 0) {
        SoundOutput& output = GetSoundOutput();
        m_stoppedAt = output.Position(m_voice);
        output.Stop(m_voice);
        m_voice = 0;
    }
}

void CDirectSound::Continue()
{
    if (!m_clip) {
        return;
    }
    // While a voice plays, Continue restarts it from its current position, once, ending any loop.
    const size_t at = m_voice != 0 ? GetSoundOutput().Position(m_voice) : m_stoppedAt;
    Play(at, false);
}
