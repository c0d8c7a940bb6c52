/*
 * Plays sound clips on the default Qt audio output device, with one QAudioSink per voice. Start
 * converts the clip's wave format, rounds the start byte down to a whole frame and builds a Voice.
 * The Voice opens a ClipReader over its own copy of the clip and hands it to its sink as the pull
 * source, so the sink reads bytes on demand and wraps to the start when looping. Voices live in a
 * map under increasing ids. Finished voices are only removed at the next Start, and erasing a
 * voice stops its sink in the Voice destructor.
 */
#include "platform/sound/QtSoundOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <cstring>

namespace {

// Tag 3 selects float samples whatever the bit width. Otherwise 8 bits map to UInt8, 16 bits to
// Int16, and any other width falls through to Int32.
QAudioFormat ToAudioFormat(const WaveFormat& wave)
{
    QAudioFormat format;
    format.setSampleRate(static_cast<int>(wave.samplesPerSec));
    format.setChannelCount(wave.channels);
    if (wave.formatTag == 3) {
        format.setSampleFormat(QAudioFormat::Float);
    } else if (wave.bitsPerSample == 8) {
        format.setSampleFormat(QAudioFormat::UInt8);
    } else if (wave.bitsPerSample == 16) {
        format.setSampleFormat(QAudioFormat::Int16);
    } else {
        format.setSampleFormat(QAudioFormat::Int32);
    }
    return format;
}

// Reads a clip's bytes from a position, once or round and round.
class ClipReader : public QIODevice {
public:
    // The clip is taken by value and moved in, so the reader keeps its own SoundClip for as long
    // as the sink pulls from it.
    ClipReader(SoundClip clip, size_t start, bool loop) : m_clip(std::move(clip)), m_position(start), m_loop(loop) {}

    size_t Position() const { return m_position; }
    // A looping reader never reports its end.
    bool AtEnd() const { return !m_loop && m_position >= m_clip.Size(); }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        // A looping clip reports one whole clip as available. Otherwise it reports the bytes left,
        // with the position clamped so that a position past the end gives 0 rather than wrapping
        // the unsigned subtraction. QIODevice's own buffered bytes are added on top.
        return (m_loop ? static_cast<qint64>(m_clip.Size()) : static_cast<qint64>(m_clip.Size() - std::min(m_position, m_clip.Size()))) +
               QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const size_t size = m_clip.Size();
        qint64 copied = 0;
        // An empty clip returns 0 at once, which keeps a looping empty clip from spinning forever.
        // For example, size 1000, position 900, maxSize 300 and looping: 100 bytes are copied, the
        // position wraps to 0, 200 more are copied, and the call returns 300 with the position at
        // 200.
        while (copied < maxSize && size != 0) {
            if (m_position >= size) {
                if (!m_loop) {
                    break;
                }
                m_position = 0;
            }
            const size_t chunk = std::min<size_t>(size - m_position, static_cast<size_t>(maxSize - copied));
            std::memcpy(data + copied, m_clip.samples->data() + m_position, chunk);
            m_position += chunk;
            copied += static_cast<qint64>(chunk);
        }
        return copied;
    }
    // The reader is opened read-only, so a write is refused with -1.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    SoundClip m_clip;
    size_t m_position;
    bool m_loop;
};

} // namespace

class QtSoundOutput::Voice {
public:
    // m_reader is declared before m_sink, so it is built first and outlives the sink. The reader
    // must be open before start() hands it to the sink.
    Voice(const QAudioDevice& device, const SoundClip& clip, size_t start, bool loop)
        : m_reader(clip, start, loop), m_sink(device, ToAudioFormat(clip.format))
    {
        m_reader.open(QIODevice::ReadOnly);
        m_sink.start(&m_reader);
    }
    // The sink is stopped before the reader member is destroyed, so no pull reaches a dead device.
    ~Voice() { m_sink.stop(); }

    size_t Position() const { return m_reader.Position(); }
    bool Finished() const
    {
        // A non-looping voice counts as finished once its reader is exhausted and the sink has
        // gone idle, or as soon as the sink has stopped. A looping voice ends only when the sink
        // stops.
        return m_sink.state() == QAudio::StoppedState || (m_reader.AtEnd() && m_sink.state() == QAudio::IdleState);
    }

private:
    ClipReader m_reader;
    QAudioSink m_sink;
};

QtSoundOutput::QtSoundOutput() = default;

QtSoundOutput::~QtSoundOutput()
{
    StopAll();
}

bool QtSoundOutput::HasDevice() const
{
    return !QMediaDevices::defaultAudioOutput().isNull();
}

int QtSoundOutput::Start(const SoundClip& clip, size_t startByte, bool loop)
{
    DropFinished();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    // 0 means no voice was started. Ids start at 1, so 0 never names a voice.
    if (device.isNull() || clip.Size() == 0 || !device.isFormatSupported(ToAudioFormat(clip.format))) {
        return 0;
    }
    // A blockAlign of 0 is treated as 1. With blockAlign 4, a startByte of 1003 becomes 1000.
    const size_t frame = std::max<size_t>(clip.format.blockAlign, 1);
    size_t start = startByte - startByte % frame;
    // A start at or past the end refuses a one-shot voice, while a looping voice restarts from
    // byte 0.
    if (start >= clip.Size()) {
        if (!loop) {
            return 0;
        }
        start = 0;
    }
    // Ids only grow, so a dropped voice's id is not handed out again while the counter lasts.
    const int id = m_nextVoice++;
    m_voices[id] = std::make_unique<Voice>(device, clip, start, loop);
    return id;
}

void QtSoundOutput::Stop(int voice)
{
    // Erasing an unknown or already dropped id does nothing.
    m_voices.erase(voice);
}

size_t QtSoundOutput::Position(int voice) const
{
    const auto found = m_voices.find(voice);
    // An unknown id, or a voice already dropped as finished, reads as position 0.
    return found != m_voices.end() ? found->second->Position() : 0;
}

void QtSoundOutput::StopAll()
{
    m_voices.clear();
}

void QtSoundOutput::DropFinished()
{
    std::erase_if(m_voices, [](const auto& entry) { return entry.second->Finished(); });
}
