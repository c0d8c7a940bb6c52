// A sound output for tests: it installs itself for its lifetime, plays nothing and records
// every start and stop in order, with the clip's name, the offset and whether it loops.
#pragma once

#include "platform/Sound.h"

#include <map>
#include <string>
#include <vector>

class RecordingSoundOutput : public SoundOutput {
public:
    struct Event {
        enum class Kind { Start, Stop, StopAll };
        Kind kind;
        std::string clip;      // the clip started or stopped ("" for StopAll)
        size_t startByte = 0;
        bool loop = false;
        bool operator==(const Event&) const = default;
    };

    explicit RecordingSoundOutput(bool hasDevice = true) : m_hasDevice(hasDevice), m_scope(*this) {}

    bool HasDevice() const override { return m_hasDevice; }
    int Start(const SoundClip& clip, size_t startByte, bool loop) override
    {
        if (!m_hasDevice) {
            return 0;
        }
        m_events.push_back({Event::Kind::Start, clip.name, startByte, loop});
        const int voice = m_next++;
        m_playing[voice] = {clip.name, startByte};
        return voice;
    }
    void Stop(int voice) override
    {
        const auto found = m_playing.find(voice);
        if (found != m_playing.end()) {
            m_events.push_back({Event::Kind::Stop, found->second.clip, 0, false});
            m_playing.erase(found);
        }
    }
    size_t Position(int voice) const override
    {
        const auto found = m_playing.find(voice);
        return found != m_playing.end() ? found->second.position : 0;
    }
    void StopAll() override
    {
        m_events.push_back({Event::Kind::StopAll, {}, 0, false});
        m_playing.clear();
    }

    // Moves a playing voice on, as if that many bytes had played.
    void Advance(int voice, size_t bytes)
    {
        const auto found = m_playing.find(voice);
        if (found != m_playing.end()) {
            found->second.position += bytes;
        }
    }

    const std::vector<Event>& Events() const { return m_events; }
    void Clear() { m_events.clear(); }
    // The clips playing now, by name.
    std::vector<std::string> Playing() const
    {
        std::vector<std::string> names;
        for (const auto& [voice, playing] : m_playing) {
            names.push_back(playing.clip);
        }
        return names;
    }
    // The starts of one clip so far.
    int StartsOf(const std::string& clip) const
    {
        int count = 0;
        for (const Event& event : m_events) {
            count += event.kind == Event::Kind::Start && event.clip == clip ? 1 : 0;
        }
        return count;
    }

private:
    struct Voice {
        std::string clip;
        size_t position = 0;
    };

    bool m_hasDevice;
    std::vector<Event> m_events;
    std::map<int, Voice> m_playing;
    int m_next = 1;
    ScopedSoundOutput m_scope;
};
