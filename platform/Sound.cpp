/*
 * Reads RIFF WAVE images from files or Qt resources into clips and plays them through one
 * replaceable output. ParseWaveImage walks the chunks for the format and the samples,
 * IsPlayableWaveFormat screens the format, and ClipFromWaveImage copies whole blocks of samples
 * into a shared vector. GetSoundOutput returns the output the innermost ScopedSoundOutput
 * installed, or a silent one, and each scope puts back the one before it. PlaySoundClip keeps a
 * single voice at a time, and PurgeSound stops that voice only while its output is still the one
 * installed.
 */
#include "platform/Sound.h"

#include <QFile>

#include <cstring>
#include <fstream>
#include <system_error>

namespace {

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

bool TagIs(const uint8_t* p, const char* tag)
{
    return std::memcmp(p, tag, 4) == 0;
}

// A chunk header is a four-byte tag and a u32 size; the format fields through blockAlign take
// 2+2+4+4+2 = 14 bytes, and bitsPerSample needs 16.
inline constexpr size_t ChunkHeader = 8;
inline constexpr size_t MinFormatChunk = 14;

// Stands in when no output is installed; its voice 0 is one that PurgeSound never stops.
class SilentOutput : public SoundOutput {
public:
    bool HasDevice() const override { return false; }
    int Start(const SoundClip&, size_t, bool) override { return 0; }
    void Stop(int) override {}
    size_t Position(int) const override { return 0; }
    void StopAll() override {}
};

// Null means GetSoundOutput falls back to the silent output.
SoundOutput*& InstalledOutput()
{
    static SoundOutput* output = nullptr;
    return output;
}

// The voice of PlaySoundClip, on the output that started it.
struct AsyncSound {
    SoundOutput* output = nullptr;
    int voice = 0;
};

AsyncSound& CurrentAsyncSound()
{
    static AsyncSound sound;
    return sound;
}

} // namespace

bool ParseWaveImage(const uint8_t* bytes, size_t size, WaveImage& image)
{
    if (!bytes || size < 12 || !TagIs(bytes, "RIFF") || !TagIs(bytes + 8, "WAVE")) {
        return false;
    }
    // Chunks count only inside the RIFF size and inside the bytes at hand.
    const uint64_t riffEnd = static_cast<uint64_t>(Le32(bytes + 4)) + 8;
    const uint64_t end = std::min<uint64_t>(riffEnd, size);
    bool haveFormat = false;
    bool haveData = false;
    WaveImage found;
    uint64_t pos = 12;
    // A chunk header that would run past end ends the walk, and the image is refused.
    while (pos + ChunkHeader <= end) {
        const uint8_t* chunk = bytes + pos;
        const uint64_t chunkSize = Le32(chunk + 4);
        const uint64_t body = pos + ChunkHeader;
        if (TagIs(chunk, "fmt ") && !haveFormat) {
            // The body is bounded by size, not end, so a short RIFF size can still hold a whole
            // format.
            if (chunkSize < MinFormatChunk || body + MinFormatChunk > size) {
                return false;
            }
            const uint8_t* f = bytes + body;
            found.format.formatTag = Le16(f);
            found.format.channels = Le16(f + 2);
            found.format.samplesPerSec = Le32(f + 4);
            found.format.avgBytesPerSec = Le32(f + 8);
            found.format.blockAlign = Le16(f + 12);
            // A 14-byte format chunk leaves bitsPerSample 0, which IsPlayableWaveFormat refuses.
            found.format.bitsPerSample = chunkSize >= 16 && body + 16 <= size ? Le16(f + 14) : 0;
            haveFormat = true;
        } else if (TagIs(chunk, "data")) {
            found.dataOffset = static_cast<size_t>(std::min<uint64_t>(body, size));
            // A data chunk cut off by the end of the bytes keeps the part present: chunkSize 1000
            // with 600 bytes left gives dataSize 600.
            found.dataSize = static_cast<size_t>(std::min<uint64_t>(chunkSize, size - found.dataOffset));
            haveData = true;
        }
        if (haveFormat && haveData) {
            image = found;
            return true;
        }
        // The body is padded to an even size.
        pos = body + ((chunkSize + 1) & ~static_cast<uint64_t>(1));
    }
    return false;
}

bool IsPlayableWaveFormat(const WaveFormat& format)
{
    const bool pcm = format.formatTag == 1 &&
                     (format.bitsPerSample == 8 || format.bitsPerSample == 16 || format.bitsPerSample == 32);
    const bool floating = format.formatTag == 3 && format.bitsPerSample == 32;
    // Example: 2 channels of 16 bits need blockAlign 4.
    return (pcm || floating) && format.channels >= 1 && format.channels <= 8 && format.samplesPerSec >= 1 &&
           format.samplesPerSec <= 384000 && format.blockAlign == format.channels * format.bitsPerSample / 8;
}

std::optional<SoundClip> ClipFromWaveImage(const uint8_t* bytes, size_t size, std::string name)
{
    WaveImage image;
    if (!ParseWaveImage(bytes, size, image) || !IsPlayableWaveFormat(image.format)) {
        return std::nullopt;
    }
    // A trailing partial frame is dropped: dataSize 10 with blockAlign 4 keeps 8 bytes.
    const size_t whole = image.dataSize - image.dataSize % image.format.blockAlign;
    if (whole == 0) {
        return std::nullopt;
    }
    SoundClip clip;
    clip.name = std::move(name);
    clip.format = image.format;
    clip.samples = std::make_shared<const std::vector<uint8_t>>(bytes + image.dataOffset, bytes + image.dataOffset + whole);
    return clip;
}

std::optional<SoundClip> LoadWaveFile(const std::filesystem::path& path)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    // The size is checked before any buffer is made, and anything that is not a regular file is
    // refused.
    if (error || size > MaxWaveFileBytes || !std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!file || !file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        return std::nullopt;
    }
    return ClipFromWaveImage(bytes.data(), bytes.size(), path.string());
}

std::optional<SoundClip> LoadWaveResource(int id)
{
    QFile file(QStringLiteral(":/waves/%1.wav").arg(id));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    return ClipFromWaveImage(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()),
                             "wave " + std::to_string(id));
}

bool CheckWaveFile(const std::filesystem::path& path)
{
    return LoadWaveFile(path).has_value();
}

SoundOutput& GetSoundOutput()
{
    static SilentOutput silent;
    SoundOutput* installed = InstalledOutput();
    return installed ? *installed : silent;
}

ScopedSoundOutput::ScopedSoundOutput(SoundOutput& output) : m_previous(InstalledOutput())
{
    InstalledOutput() = &output;
}

ScopedSoundOutput::~ScopedSoundOutput()
{
    // The voice of the output now leaving is forgotten, so PurgeSound never calls Stop on it after
    // it is gone.
    AsyncSound& async = CurrentAsyncSound();
    if (async.output == InstalledOutput()) {
        async = AsyncSound{};
    }
    InstalledOutput() = m_previous;
}

void PlaySoundClip(const SoundClip& clip, bool loop)
{
    // Starting a clip first stops the one PlaySoundClip started before.
    PurgeSound();
    SoundOutput& output = GetSoundOutput();
    CurrentAsyncSound() = AsyncSound{&output, output.Start(clip, 0, loop)};
}

void PurgeSound()
{
    AsyncSound& async = CurrentAsyncSound();
    // A voice is stopped only on the output that started it, and only while that output is still
    // the installed one.
    if (async.output && async.voice != 0 && async.output == &GetSoundOutput()) {
        async.output->Stop(async.voice);
    }
    async = AsyncSound{};
}
