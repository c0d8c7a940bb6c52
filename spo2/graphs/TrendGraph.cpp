/*
 * Keeps one trend graph's layout, time window, sample ring and curve consistent, without drawing.
 * The constructor and SetTimeWindow size the ring to the window length and empty it. PushSample
 * fills the ring oldest first. RebuildCurve, run by SetSize or by the caller, turns runs of valid
 * samples into point lists at x positions that are computed lazily. Events and excluded ranges are
 * clipped to whatever window is current when they are set.
 */
#include "spo2/graphs/TrendGraph.h"

#include "spo2/app/LanguageKeys.h"
#include "spo2/graphs/PrintScale.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Inclusive, in either order: 0..299 and 299..0 both give 300.
int WindowLength(int first, int last)
{
    return std::abs(last - first) + 1;
}

} // namespace

// Margins are not clamped here, unlike in SetSize: 1000 x 400 gives left 40, top 50, right 980 and
// bottom 325.
CTrendGraph::CTrendGraph(SIZE size, int first, int last, int timeStep, int valueMax, int valueMin, int valueStep,
                         ValidityFunction validity)
    : m_timeAxis(std::make_unique<CCoordinate_H>(1, 1, first, last, timeStep)),
      m_valueAxis(std::make_unique<CCoordinate_V>(1, 1, valueMin, valueMax, valueStep)),
      m_left(size.cx / 25),
      m_top(size.cy / 8),
      m_right(size.cx - m_left / 2),
      m_bottom(size.cy - m_top * 3 / 2),
      m_valueStep(valueStep),
      m_timeStep(timeStep),
      m_valueMax(valueMax),
      m_valueMin(valueMin),
      m_width(size.cx),
      m_height(size.cy),
      m_firstSecond(first),
      m_lastSecond(last),
      m_windowLength(WindowLength(first, last)),
      m_span(std::abs(last - first)),
      m_validity(validity)
{
    ResetRing(m_windowLength);
    ResizeSampleX(static_cast<size_t>(m_windowLength));
}

CTrendGraph::~CTrendGraph() = default;

void CTrendGraph::ResetRing(int capacity)
{
    m_ring.assign(static_cast<size_t>(std::max(capacity, 0)), 0);
    m_head = 0;
    m_count = 0;
}

void CTrendGraph::SetSize(int width, int height, bool print)
{
    m_width = width;
    m_height = height;
    m_left = width / 25;
    m_top = height / 8;
    m_right = width - m_left / 2;
    const double scale = GetPrintScale();
    const int low = print ? static_cast<int>(18 * scale) : 18;
    const int high = print ? static_cast<int>(30 * scale) : 30;
    // On screen the bounds are 18..30; when printing both are scaled, so a scale of 2 gives
    // 36..60. On screen a height of 400 turns a top of 50 into 30, giving a bottom of 355. The max
    // keeps std::clamp's bounds in order.
    m_top = std::clamp(m_top, low, std::max(low, high));
    m_bottom = height - m_top * 3 / 2;
    m_timeAxis->SetPixelSize(width - m_left * 3 / 2, m_top * 3 / 2);
    m_valueAxis->SetPixelSize(m_left, height - m_top * 5 / 2);
    m_sampleXStale = true;
    RebuildCurve();
}

const std::vector<float>& CTrendGraph::SampleX() const
{
    // One pass maps each second from the axis start to a pixel, offset by the left margin; the
    // mutable members let const readers do it.
    if (m_sampleXStale) {
        m_timeAxis->ValuesToPixelsD(m_timeAxis->GetStart(), m_sampleX.size(), m_left, m_sampleX.data());
        m_sampleXStale = false;
    }
    return m_sampleX;
}

void CTrendGraph::ShareSampleX(const CTrendGraph& other)
{
    // The positions depend on these alone.
    const CCoordinate_H& mine = *m_timeAxis;
    const CCoordinate_H& theirs = *other.m_timeAxis;
    if (&other == this || m_left != other.m_left || m_sampleX.size() != other.m_sampleX.size() ||
        mine.GetStart() != theirs.GetStart() || mine.GetEnd() != theirs.GetEnd() ||
        mine.GetPixelWidth() != theirs.GetPixelWidth()) {
        return;
    }
    m_sampleX = other.SampleX();
    m_sampleXStale = false;
}

void CTrendGraph::ResizeSampleX(size_t count)
{
    m_sampleX.resize(count);
    m_sampleXStale = true;
}

void CTrendGraph::SetTimeWindow(int first, int count, int timeStep)
{
    m_firstSecond = first;
    // A count above 1 shows that many seconds, a count of 1 shows two and a count of 0 shows one:
    // first 600 with count 300 gives last 899.
    m_lastSecond = count > 1 ? first + count - 1 : first + count;
    m_timeStep = timeStep;
    m_timeAxis->SetStart(first + m_startTimeOfDay);
    m_timeAxis->SetEnd(m_lastSecond + m_startTimeOfDay);
    m_timeAxis->SetStep(timeStep);
    m_span = std::abs(m_lastSecond - m_firstSecond);
    m_windowLength = m_span + 1;
    // The ring's capacity follows the window, and samples from before the change would belong to
    // other seconds.
    ResetRing(m_windowLength);
    if (m_sampleX.size() != static_cast<size_t>(m_windowLength)) {
        ResizeSampleX(static_cast<size_t>(m_windowLength));
    }
}

// A range of 50 gives 10, 60 and 100 give 20, 101 gives 50, and 1000 gives 1000.
int ValueStepForRange(int range)
{
    if (range <= 5) {
        return 1;
    }
    if (range <= 10) {
        return 2;
    }
    if (range <= 50) {
        return 10;
    }
    if (range <= 100) {
        return 20;
    }
    if (range <= 300) {
        return 50;
    }
    if (range <= 999) {
        return 100;
    }
    return 1000;
}

void CTrendGraph::SetValueRange(int min, int max)
{
    m_valueAxis->SetStart(min);
    m_valueAxis->SetEnd(max);
    m_valueStep = ValueStepForRange(max - min);
    m_valueAxis->SetStep(m_valueStep);
}

int CTrendGraph::GetTimeSpan() const
{
    return m_lastSecond - m_firstSecond + 1;
}

void CTrendGraph::ClearData()
{
    m_head = 0;
    m_count = 0;
    m_visibleEvents.clear();
    m_visibleExcluded.clear();
}

void CTrendGraph::PushSample(int value)
{
    // When the ring is full, the oldest sample at the head is overwritten and the head advances.
    // With capacity 3, pushing a, b, c, d leaves d, b, c with head 1, so sample 0 is b.
    if (m_ring.empty()) {
        return;
    }
    if (m_count < m_ring.size()) {
        m_ring[(m_head + m_count) % m_ring.size()] = value;
        ++m_count;
        return;
    }
    m_ring[m_head] = value;
    m_head = (m_head + 1) % m_ring.size();
}

int CTrendGraph::GetSample(int index) const
{
    return m_ring[(m_head + static_cast<size_t>(index)) % m_ring.size()];
}

void ClipRangesToWindow(const std::map<int, int>& source, std::map<int, int>& target, int f, int n)
{
    // Keys from the first one at or after f through f + n are copied, shifted by -f: f 100, n 60
    // and {90:20, 120:5, 200:3} give {-10:20, 20:5}. When no key lies at or after f, the last
    // entry is taken.
    target.clear();
    auto lo = source.lower_bound(f);
    const auto hi = source.upper_bound(f + n);
    if (lo == source.end()) {
        if (!source.empty()) {
            --lo;
        }
    } else if (lo != source.begin() && lo->first + lo->second > f) {
        --lo;
    }
    for (auto it = lo; it != hi && it != source.end(); ++it) {
        target[it->first - f] = it->second;
    }
}

void CTrendGraph::SetEvents(const std::map<int, int>& events)
{
    ClipRangesToWindow(events, m_visibleEvents, m_firstSecond, GetTimeSpan());
}

void CTrendGraph::SetExcludedRanges(const std::map<int, int>& ranges)
{
    ClipRangesToWindow(ranges, m_visibleExcluded, m_firstSecond, GetTimeSpan());
}

// For 90, 91, 92, 92 the kept offsets are 0, 2 and 3, because 90 + 92 equals 2 x 91 but 91 + 92
// differs from 2 x 92. A single sample keeps only 0.
std::vector<int> ReduceCollinear(const int* samples, int count)
{
    std::vector<int> kept;
    if (count <= 0) {
        return kept;
    }
    kept.push_back(0);
    for (int k = 1; k + 1 < count; ++k) {
        // The x spacing is uniform, so a sample on the line is the mean of its neighbours.
        if (samples[k - 1] + samples[k + 1] != 2 * samples[k]) {
            kept.push_back(k);
        }
    }
    if (count > 1) {
        kept.push_back(count - 1);
    }
    return kept;
}

void CTrendGraph::RebuildCurve()
{
    if (m_count == 0) {
        m_curveRuns.clear();
        return;
    }
    const int n = static_cast<int>(m_count);
    // The samples in order, from the oldest.
    std::vector<int> samples(m_count);
    for (int i = 0; i < n; ++i) {
        samples[static_cast<size_t>(i)] = GetSample(i);
    }
    std::vector<int> edges;
    bool valid = false;
    // Each change of validity, starting from invalid, is an edge, so the edges pair into [begin,
    // end) runs; an odd count closes the last run at n. Valid, valid, invalid, valid gives edges
    // 0, 2, 3 and 4: runs 0..1 and 3.
    for (int i = 0; i < n; ++i) {
        const bool now = IsValidSample(samples[static_cast<size_t>(i)]);
        if (now != valid) {
            edges.push_back(i);
            valid = now;
        }
    }
    if (edges.size() % 2 == 1) {
        edges.push_back(n);
    }
    m_curveRuns.resize(edges.size() / 2);
    // A lone point becomes a one-pixel stroke when a second is at least a pixel wide.
    const std::vector<float>& sampleX = SampleX();
    const bool wideSeconds = sampleX.size() >= 2 && static_cast<int>(sampleX[1] - sampleX[0]) >= 1;
    for (size_t r = 0; r < m_curveRuns.size(); ++r) {
        const int begin = edges[2 * r];
        const int end = edges[2 * r + 1];
        const std::vector<int> kept = ReduceCollinear(samples.data() + begin, end - begin);
        std::vector<PointF>& run = m_curveRuns[r];
        run.clear();
        run.reserve(kept.size() + 1);
        for (const int k : kept) {
            const size_t at = static_cast<size_t>(begin + k);
            // A sample past the end of the position table is placed at x 0; y is the value-axis
            // pixel moved down by the top margin.
            const float x = at < sampleX.size() ? sampleX[at] : 0.0f;
            run.push_back({x, static_cast<float>(m_valueAxis->ValueToPixelD(samples[at]) + m_top)});
        }
        // A lone point gets a second point, one pixel to the right when seconds are wide and
        // otherwise a copy of itself, so the run still draws.
        if (run.size() == 1) {
            run.push_back(wideSeconds ? PointF{run[0].X + 1, run[0].Y} : run[0]);
        }
    }
}

void CTrendGraph::SetColors(COLORREF axis, COLORREF text, COLORREF background, COLORREF grid)
{
    m_axisColor = axis;
    m_textColor = text;
    m_backgroundColor = background;
    m_gridColor = grid;
}

void CTrendGraph::SetAxisCaption(const std::wstring& name, const std::wstring& unit, bool hundredths)
{
    wchar_t step[32];
    if (hundredths) {
        // The step is read at the time of the call, so this should follow SetValueRange; a step of
        // 50 in hundredths reads 0.5.
        std::swprintf(step, 32, L"%.1f", m_valueStep / 100.0);
    } else {
        std::swprintf(step, 32, L"%d", m_valueStep);
    }
    m_caption = name + L"    " + step + unit + L"(" + GetLngText(STR_PerDivision) + L")";
}

void CTrendGraph::SetLabelFormatters(LabelFormatter timeFormatter, LabelFormatter valueFormatter)
{
    m_timeAxis->SetFormatter(std::move(timeFormatter));
    m_valueAxis->SetFormatter(std::move(valueFormatter));
}

int CTrendGraph::GetBarHeight(bool print)
{
    // A top of 30 gives 4 and a top of 18 gives 3; the print scale is truncated to an integer
    // first, so 2.5 multiplies by 2.
    m_barHeight = std::min(m_top / 5, 4);
    if (print) {
        m_barHeight *= static_cast<int>(GetPrintScale());
    }
    return m_barHeight;
}

bool CTrendGraph::HitTest(POINT point) const
{
    return m_left + 10 < point.x && point.x < m_right + 10 && m_top < point.y && point.y < m_bottom;
}

int CTrendGraph::PointToSecond(POINT point) const
{
    int offset = 0;
    // A point left of the plot maps to the first second and one right of it to the last stored
    // sample; inside, the offset is the axis value under x minus the axis start.
    if (point.x <= m_left + 10) {
        offset = 0;
    } else if (point.x >= m_right + 10) {
        offset = static_cast<int>(m_count) - 1;
    } else {
        offset = m_timeAxis->PixelToValue(point.x - m_left - 10) - m_timeAxis->GetStart();
    }
    return m_firstSecond + offset;
}

void CTrendGraph::SetSelection(int x, int y)
{
    m_selectionAnchor = {x, y};
    m_selectionEnd = {x, y};
}

bool CTrendGraph::IsValidAt(int timeValue) const
{
    // The offset counts from the axis start, which includes the start time of day.
    const int offset = timeValue - m_timeAxis->GetStart();
    return timeValue >= m_timeAxis->GetStart() && offset < static_cast<int>(m_count) &&
           IsValidSample(GetSample(offset));
}

void SetDesaturationCriteria(int level)
{
    GetDesaturationCriteria() = level;
}

// The level is set to 88 on first use; the returned reference lets any caller change it for the
// whole program.
int& GetDesaturationCriteria()
{
    static int level = 88;
    return level;
}
