// Sounds of the programs: wave images read by the RIFF rules, the check of a wave file that
// stands in for opening it with the system's wave-audio device, and the one output every
// sound plays through (Qt Multimedia in the programs; silent until one is installed; tests
// install a recorder of what played).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The format chunk as a wave image carries it. A chunk of 14 or 15 bytes has no sample size
// (bitsPerSample stays 0).
struct WaveFormat {
    uint16_t formatTag = 0;        // 1 PCM, 3 IEEE float
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;       // bytes of one frame (all channels)
    uint16_t bitsPerSample = 0;
    friend bool operator==(const WaveFormat&, const WaveFormat&) = default;
};

// Where a wave image's format and samples lie.
struct WaveImage {
    WaveFormat format;
    size_t dataOffset = 0;
    size_t dataSize = 0;
};

// Reads a RIFF wave image: "RIFF" at 0, "WAVE" at 8, chunks from 12 on (a four-letter tag, a
// 32-bit size, the body, padded to an even size) while they lie inside the RIFF size + 8 and
// inside the bytes given. The first "fmt " chunk gives the format (one of fewer than 14 bytes
// ends the search with failure), a "data" chunk the samples; true as soon as both are known.
// A data chunk that runs past the bytes given is cut to them. Never reads outside the bytes.
bool ParseWaveImage(const uint8_t* bytes, size_t size, WaveImage& image);

// Integer PCM of 8, 16 or 32 bits or 32-bit float, 1 to 8 channels, a frame size that matches,
// 1 Hz to 384 kHz: what the output can play.
bool IsPlayableWaveFormat(const WaveFormat& format);

// The largest wave file the programs read (a bigger one is refused, not loaded).
inline constexpr uintmax_t MaxWaveFileBytes = 256u * 1024u * 1024u;

// A sound ready to play: its format and its sample bytes (whole frames).
struct SoundClip {
    std::string name;   // the file path or "wave <id>", for logs and test recorders
    WaveFormat format;
    std::shared_ptr<const std::vector<uint8_t>> samples;

    size_t Size() const { return samples ? samples->size() : 0; }
};

// A clip from wave image bytes; nothing when the image does not parse, is not playable or
// holds no whole frame.
std::optional<SoundClip> ClipFromWaveImage(const uint8_t* bytes, size_t size, std::string name);
// A wave file; nothing as above, or when it cannot be read or is larger than MaxWaveFileBytes.
std::optional<SoundClip> LoadWaveFile(const std::filesystem::path& path);
// A wave compiled into the program as ":/waves/<id>.wav".
std::optional<SoundClip> LoadWaveResource(int id);

// In place of opening the file with the wave-audio device and closing it again: true when
// the file is a wave image the output can play.
bool CheckWaveFile(const std::filesystem::path& path);

// Plays clips. Every call comes from the user-interface thread.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Whether there is a device to play on; without one nothing ever sounds.
    virtual bool HasDevice() const = 0;
    // Starts the clip at a byte offset (rounded down to a whole frame; an offset at or past
    // the end plays nothing unless looping, which starts over), once or looping. The id of
    // the voice that plays it, 0 when nothing plays.
    virtual int Start(const SoundClip& clip, size_t startByte, bool loop) = 0;
    // Stops a voice; nothing for one that has ended or never played.
    virtual void Stop(int voice) = 0;
    // The byte offset a playing voice has reached in its clip; 0 for any other.
    virtual size_t Position(int voice) const = 0;
    virtual void StopAll() = 0;
};

// The output in force: the one a ScopedSoundOutput installed, else a silent one.
SoundOutput& GetSoundOutput();

// Puts an output in force for as long as the object lives (the previous one comes back).
class ScopedSoundOutput {
public:
    explicit ScopedSoundOutput(SoundOutput& output);
    ~ScopedSoundOutput();
    ScopedSoundOutput(const ScopedSoundOutput&) = delete;
    ScopedSoundOutput& operator=(const ScopedSoundOutput&) = delete;

private:
    SoundOutput* m_previous;
};

// The asynchronous sound of the program, as PlaySound plays it: one at a time, a new one
// replaces the one playing, PurgeSound stops it.
void PlaySoundClip(const SoundClip& clip, bool loop);
void PurgeSound();
