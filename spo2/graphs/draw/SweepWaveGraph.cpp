/*
 * Keeps, for each channel, a ring of clamped sample values and a matching ring of plotted points,
 * drawn on a memory bitmap held in its own compatible context. AddSample pushes one sample and
 * paints only the newest segment and the blank bar ahead of it. ShowSamples refills a channel and
 * calls Redraw, which repaints everything from the point rings. Blit then copies the finished
 * bitmap to a target context, so drawing and display stay separate steps.
 */
#include "spo2/graphs/draw/SweepWaveGraph.h"

#include "spo2/graphs/LinearMap.h"

#include <algorithm>

CSweepWaveGraph::CSweepWaveGraph(int width, int height, int capacity, int minimum, int maximum, CDC* compatibleDC,
                                 int channels)
    : m_minimum(minimum), m_maximum(maximum), m_width(width), m_height(height), m_capacity(std::max(capacity, 1)),
      m_dc(compatibleDC)
{
    // A negative channel count gives no channels. Each ring gets all its slots up front, and Push
    // depends on that storage being non-empty, which the capacity of at least 1 ensures.
    m_channels.resize(static_cast<size_t>(std::max(channels, 0)));
    for (Channel& channel : m_channels) {
        channel.color = RGB(255, 255, 255);
        channel.values.storage.resize(static_cast<size_t>(m_capacity));
        channel.points.storage.resize(static_cast<size_t>(m_capacity));
    }
    m_bitmap.CreateCompatibleBitmap(compatibleDC, std::max(width, 1), std::max(height, 1));
    // The previous bitmap is kept so the destructor can select it back.
    m_previousBitmap = m_dc.SelectObject(m_bitmap);
    m_dc.FillSolidRect(0, 0, width, height, m_background);

    // Doubling stops at the capacity, so a graph too narrow for a 6-pixel bar still ends.
    int samples = 1;
    m_eraseWidth = static_cast<int>(LinearMapD(samples, 0, m_capacity, 0, m_width));
    // The sample count tries 1, 2, 4, 8 and so on. With a capacity that is not a power of two, the
    // last doubling can pass it: capacity 5 tries 1, 2, 4, then 8.
    while (m_eraseWidth < 6 && samples < m_capacity) {
        samples *= 2;
        m_eraseWidth = static_cast<int>(LinearMapD(samples, 0, m_capacity, 0, m_width));
    }
}

CSweepWaveGraph::~CSweepWaveGraph()
{
    // Puts the context's original bitmap back before m_bitmap is destroyed with the other members.
    m_dc.SelectObject(m_previousBitmap);
}

bool CSweepWaveGraph::SetChannelColor(COLORREF color, int channel)
{
    if (channel < 0 || channel >= static_cast<int>(m_channels.size())) {
        return false;
    }
    m_channels[static_cast<size_t>(channel)].color = color;
    return true;
}

float CSweepWaveGraph::SlotX(int slot) const
{
    return static_cast<float>(LinearMapD(slot, 0, m_capacity, 0, m_width));
}

float CSweepWaveGraph::ValueY(int value) const
{
    // Clamping between the smaller and the larger bound keeps std::clamp valid even when minimum
    // exceeds maximum. The maximum maps to row 0 and the minimum to m_height.
    value = std::clamp(value, std::min(m_minimum, m_maximum), std::max(m_minimum, m_maximum));
    return static_cast<float>(LinearMapD(value, m_maximum, m_minimum, 0, m_height));
}

void CSweepWaveGraph::Erase(CGraphics& graphics, const RectF& rect)
{
    if (m_backgroundPainter) {
        m_backgroundPainter(graphics, rect);
        return;
    }
    graphics.FillRectangle(m_background, rect);
}

void CSweepWaveGraph::Polyline(CGraphics& graphics, COLORREF color, const PointF* points, size_t count)
{
    if (count < 2) {
        return;
    }
    // Anti-aliased lines are drawn twice so that the trace keeps its strength.
    const int times = m_antiAlias ? 2 : 1;
    for (int i = 0; i < times; ++i) {
        graphics.DrawLines(color, 1.0f, points, static_cast<int>(count));
    }
}

bool CSweepWaveGraph::AddSample(int value, int channelIndex)
{
    if (channelIndex < 0 || channelIndex >= static_cast<int>(m_channels.size())) {
        return false;
    }
    Channel& channel = m_channels[static_cast<size_t>(channelIndex)];
    const int clamped = std::clamp(value, std::min(m_minimum, m_maximum), std::max(m_minimum, m_maximum));
    const bool wasFilling = !channel.values.Full();
    channel.values.Push(clamped);

    PointF point{0, ValueY(clamped)};
    if (wasFilling) {
        // While the ring is filling, the new point's slot equals the count before the push, so its
        // x is that slot's x.
        point.X = SlotX(static_cast<int>(channel.points.size));
        channel.points.Push(point);
    } else {
        // The new point lands where the oldest one was: storage slot (n + capacity - 1) mod
        // capacity, n the newer part after writing.
        channel.points.Push(point);
        const size_t n = channel.points.NewerSize();
        // With capacity 4 and first at 3, Push overwrites slot 3 and moves first to 0, so n is 0
        // and slot is (0 + 3) % 4 = 3. Its X, left at 0 above, is set here.
        const size_t slot = (n + m_capacity - 1) % static_cast<size_t>(m_capacity);
        channel.points.storage[slot].X = SlotX(static_cast<int>(slot));
    }

    CGraphics graphics(m_dc);
    graphics.SetAntiAlias(m_antiAlias);
    const Ring<PointF>& points = channel.points;
    // The newer part is non-empty only once the sweep has wrapped past slot 0. The part drawn is
    // always the one that holds the newest point.
    const bool wrapped = points.NewerSize() > 0;
    const PointF* part = wrapped ? points.NewerBegin() : points.OlderBegin();
    const size_t partSize = wrapped ? points.NewerSize() : points.OlderSize();
    const float bar = static_cast<float>(m_eraseWidth);
    if (partSize >= 2) {
        Polyline(graphics, channel.color, part + partSize - 2, 2);
    } else {
        // The sweep has just restarted at the left edge.
        Erase(graphics, RectF{-bar / 2, 0, bar, static_cast<float>(m_height)});
    }
    if (wrapped) {
        // Clears the old trace just ahead of the write position.
        Erase(graphics, RectF{points.OlderBegin()->X, 0, bar, static_cast<float>(m_height)});
    }
    return true;
}

void CSweepWaveGraph::Redraw()
{
    CGraphics graphics(m_dc);
    graphics.SetAntiAlias(m_antiAlias);
    Erase(graphics, RectF{0, 0, static_cast<float>(m_width), static_cast<float>(m_height)});
    for (const Channel& channel : m_channels) {
        const Ring<PointF>& points = channel.points;
        // No segment joins the older part's right end to the newer part's start, so the wrap draws
        // no line across the graph.
        Polyline(graphics, channel.color, points.NewerBegin(), points.NewerSize());
        // The gap ahead of the sweep: the older part loses its first 5 points.
        const size_t skip = points.NewerSize() > 0 ? std::min<size_t>(5, points.OlderSize()) : 0;
        Polyline(graphics, channel.color, points.OlderBegin() + skip, points.OlderSize() - skip);
    }
}

int CSweepWaveGraph::ShowSamples(const int* samples, int count, int channelIndex)
{
    if (channelIndex < 0 || channelIndex >= static_cast<int>(m_channels.size())) {
        return 0;
    }
    Channel& channel = m_channels[static_cast<size_t>(channelIndex)];
    // A count below 0 shows nothing, and a count above capacity keeps only the first capacity
    // samples.
    const int n = std::clamp(count, 0, m_capacity);
    channel.values.Clear();
    channel.points.Clear();
    for (int i = 0; i < n; ++i) {
        const int value = std::clamp(samples[i], std::min(m_minimum, m_maximum), std::max(m_minimum, m_maximum));
        channel.values.Push(value);
        channel.points.Push(PointF{SlotX(i), ValueY(value)});
    }
    Redraw();
    return n;
}

int CSweepWaveGraph::ShowSamples(const unsigned char* samples, int count, int channel)
{
    // Widens max(count, 0) bytes to int. The int overload clamps the forwarded count again.
    const std::vector<int> values(samples, samples + std::max(count, 0));
    return ShowSamples(values.data(), count, channel);
}

void CSweepWaveGraph::Blit(CDC* dc, int x, int y)
{
    // Copies the full width and height from the bitmap's top-left corner.
    dc->BitBlt(x, y, m_width, m_height, &m_dc, 0, 0, SRCCOPY);
}
