// The sweeping real-time waveform of the live view (the pulse wave): samples are written
// left to right on the graph's own bitmap; after a full sweep the trace restarts at the left
// and overwrites the previous sweep, with a blank bar running just ahead of the write
// position. It also shows a fixed block of samples (the frozen wave).
#pragma once

#include "platform/painting/Dc.h"
#include "platform/painting/Graphics.h"

#include <functional>
#include <memory>
#include <vector>

class CSweepWaveGraph {
public:
    // Paints an erased area instead of the background colour.
    using BackgroundPainter = std::function<void(CGraphics& graphics, const RectF& rect)>;

    // Width x height pixels holding `capacity` samples per sweep, values from minimum
    // (bottom row) to maximum (top row); every channel white on black, anti-aliased.
    CSweepWaveGraph(int width, int height, int capacity, int minimum, int maximum, CDC* compatibleDC,
                    int channels);
    ~CSweepWaveGraph();
    CSweepWaveGraph(const CSweepWaveGraph&) = delete;
    CSweepWaveGraph& operator=(const CSweepWaveGraph&) = delete;

    // False for a channel outside the range.
    bool SetChannelColor(COLORREF color, int channel);
    // Appends one sample and draws only what changed: one two-point segment and the narrow
    // bar ahead of it. False for a channel outside the range.
    bool AddSample(int value, int channel);
    // Replaces the channel's contents by the first min(count, capacity) samples and redraws
    // everything; returns how many were taken (0 for a channel outside the range).
    int ShowSamples(const int* samples, int count, int channel);
    int ShowSamples(const unsigned char* samples, int count, int channel);
    // Repaints the whole area from the buffers.
    void Redraw();
    // Copies the whole wave bitmap to (x, y) of the context.
    void Blit(CDC* dc, int x, int y);

    void SetBackgroundColor(COLORREF color) { m_background = color; }
    void SetAntiAlias(bool on) { m_antiAlias = on; }
    void SetBackgroundPainter(BackgroundPainter painter) { m_backgroundPainter = std::move(painter); }

    // The geometry: x of a buffer slot, y of a value (clamped into the range first), and the
    // width of the blank bar: the mapped width of the smallest power-of-two number of
    // samples that is at least 6 pixels wide.
    float SlotX(int slot) const;
    float ValueY(int value) const;
    int GetEraseWidth() const { return m_eraseWidth; }
    const CBitmap& GetBitmap() const { return m_bitmap; }

private:
    // A fixed-capacity ring seen as two parts of its storage: the older part runs from the
    // oldest entry to the end of the storage, the newer part (written since the last wrap)
    // from the start of the storage to the newest entry.
    template <typename T>
    struct Ring {
        std::vector<T> storage;
        size_t first = 0;
        size_t size = 0;
        size_t Capacity() const { return storage.size(); }
        bool Full() const { return size == storage.size(); }
        void Clear() { first = size = 0; }
        void Push(const T& value)
        {
            if (size < storage.size()) {
                storage[(first + size) % storage.size()] = value;
                ++size;
                return;
            }
            storage[first] = value;
            first = (first + 1) % storage.size();
        }
        const T* OlderBegin() const { return storage.data() + first; }
        size_t OlderSize() const { return std::min(size, storage.size() - first); }
        const T* NewerBegin() const { return storage.data(); }
        size_t NewerSize() const { return size - OlderSize(); }
    };
    struct Channel {
        COLORREF color;
        Ring<int> values;
        Ring<PointF> points;
    };

    void Erase(CGraphics& graphics, const RectF& rect);
    void Polyline(CGraphics& graphics, COLORREF color, const PointF* points, size_t count);

    int m_minimum;
    int m_maximum;
    COLORREF m_background = RGB(0, 0, 0);
    std::vector<Channel> m_channels;
    int m_width;
    int m_height;
    int m_capacity;
    CCompatibleDC m_dc;
    CBitmap m_bitmap;
    CBitmap m_previousBitmap;
    bool m_antiAlias = true;
    BackgroundPainter m_backgroundPainter;
    int m_eraseWidth = 0;
};
