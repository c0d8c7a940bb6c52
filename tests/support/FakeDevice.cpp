/*
 * Keeps script steps, standing rules, received bytes and timed outputs under one mutex. Receive
 * appends bytes and matches whole requests off the front. Fire records each match, starts or stops
 * the stream, schedules the rule's outputs on the device's clock and consumes the request's bytes.
 * Transmit adds due stream packets and hands back every output due by then. FakeDeviceOnFd runs
 * ServeOnFd with this device on its own thread until Stop.
 */
#include "tests/support/FakeDevice.h"

#include "tests/support/ServeOnFd.h"

#include <algorithm>

FakeDevice::Rule& FakeDevice::Rule::Reply(Bytes bytes, int delayMs)
{
    m_outputs.push_back({delayMs, std::move(bytes), false});
    return *this;
}

FakeDevice::Rule& FakeDevice::Rule::Then(Bytes bytes, int delayMs)
{
    m_outputs.push_back({delayMs, std::move(bytes), true});
    return *this;
}

// Clears only the outputs given so far; a Reply after Drop adds one again.
FakeDevice::Rule& FakeDevice::Rule::Drop()
{
    m_outputs.clear();
    return *this;
}

// Matching skips a standing rule whose count reached 0; a script step is used once whatever its
// count, since the script moves past it.
FakeDevice::Rule& FakeDevice::Rule::Times(int count)
{
    m_remaining = count;
    return *this;
}

FakeDevice::Rule& FakeDevice::Expect(Bytes request)
{
    std::lock_guard lock(m_mutex);
    Rule& rule = m_script.emplace_back();
    rule.m_request = std::move(request);
    return rule;
}

FakeDevice::Rule& FakeDevice::On(Bytes request)
{
    std::lock_guard lock(m_mutex);
    Rule& rule = m_rules.emplace_back();
    rule.m_request = std::move(request);
    rule.m_standing = true;
    // -1 never reaches 0, because Fire counts down only positive values, so the rule stays
    // unlimited.
    rule.m_remaining = -1;
    return rule;
}

void FakeDevice::SendAt(int atMs, Bytes bytes)
{
    std::lock_guard lock(m_mutex);
    m_output.push_back({atMs, std::move(bytes)});
}

void FakeDevice::Stream(Bytes start, Bytes stop, Bytes packet, int periodMs)
{
    std::lock_guard lock(m_mutex);
    // A period of at least 1 keeps Transmit's catch-up loop moving forward.
    m_stream = Streaming{std::move(start), std::move(stop), std::move(packet), std::max(periodMs, 1), -1};
}

void FakeDevice::Receive(const uint8_t* bytes, size_t count, int nowMs)
{
    std::lock_guard lock(m_mutex);
    m_input.insert(m_input.end(), bytes, bytes + count);
    MatchInput(nowMs);
}

FakeDevice::Bytes FakeDevice::Transmit(int nowMs)
{
    std::lock_guard lock(m_mutex);
    // A live value due goes out as one more pending output, in its time order.
    while (m_stream.nextMs >= 0 && m_stream.nextMs <= nowMs) {
        m_output.push_back({m_stream.nextMs, m_stream.packet});
        m_stream.nextMs += m_stream.periodMs;
    }
    // Due outputs leave in time order; equal times keep the order they were scheduled in.
    std::stable_sort(m_output.begin(), m_output.end(), [](const Pending& a, const Pending& b) { return a.atMs < b.atMs; });
    Bytes sent;
    auto due = m_output.begin();
    while (due != m_output.end() && due->atMs <= nowMs) {
        sent.insert(sent.end(), due->bytes.begin(), due->bytes.end());
        ++due;
    }
    // Only the due front part goes; later outputs stay, already sorted.
    m_output.erase(m_output.begin(), due);
    return sent;
}

int FakeDevice::NextOutputMs() const
{
    std::lock_guard lock(m_mutex);
    // Starts at the stream's next time, which is -1 when stopped, so any pending output replaces
    // it.
    int next = m_stream.nextMs;
    for (const Pending& pending : m_output) {
        if (next < 0 || pending.atMs < next) {
            next = pending.atMs;
        }
    }
    return next;
}

std::vector<FakeDevice::Bytes> FakeDevice::MatchedRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_matched;
}

FakeDevice::Bytes FakeDevice::UnmatchedBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_unmatched;
}

bool FakeDevice::ScriptDone() const
{
    std::lock_guard lock(m_mutex);
    return m_scriptNext == m_script.size();
}

int FakeDevice::MatchCount(const Bytes& request) const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count(m_matched.begin(), m_matched.end(), request));
}

bool FakeDevice::StartsWith(const std::deque<uint8_t>& input, const Bytes& prefix)
{
    // An empty request never matches, or it would fire without consuming a byte and the matching
    // loop would never end.
    return !prefix.empty() && input.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), input.begin());
}

bool FakeDevice::IsPrefixOf(const std::deque<uint8_t>& input, const Bytes& whole)
{
    // Shorter than the request and equal so far, so more bytes may complete it.
    return input.size() < whole.size() && std::equal(input.begin(), input.end(), whole.begin());
}

void FakeDevice::Fire(Rule& rule, int nowMs)
{
    m_matched.push_back(rule.m_request);
    ++rule.m_matches;
    // A start while already streaming keeps the running schedule; the first packet comes one
    // period after the start request.
    if (!m_stream.start.empty() && rule.m_request == m_stream.start && m_stream.nextMs < 0) {
        m_stream.nextMs = nowMs + m_stream.periodMs;
    } else if (!m_stream.stop.empty() && rule.m_request == m_stream.stop) {
        m_stream.nextMs = -1;
    }
    if (rule.m_remaining > 0) {
        --rule.m_remaining;
    }
    int at = nowMs;
    for (const Rule::Output& output : rule.m_outputs) {
        // Reply(a,5).Then(b,10) matched at 100 sends a at 105 and b at 115; a further Reply(c,2)
        // counts from 100 again, giving 102.
        at = (output.chained ? at : nowMs) + output.delayMs;
        m_output.push_back({at, output.bytes});
    }
    // StartsWith checked these bytes, so exactly the request leaves the front of the input.
    for (size_t i = 0; i < rule.m_request.size(); ++i) {
        m_input.pop_front();
    }
}

// Takes whole requests off the front of the input: the next script step first, then the
// standing rules. Input that is the start of a request waits for more bytes; a byte that
// cannot start any request is set aside as unmatched.
void FakeDevice::MatchInput(int nowMs)
{
    while (!m_input.empty()) {
        bool waiting = false;
        Rule* match = nullptr;
        // The script step is checked first: a standing rule gets the same bytes only when the step
        // does not take them.
        if (m_scriptNext < m_script.size()) {
            Rule& step = m_script[m_scriptNext];
            if (StartsWith(m_input, step.m_request)) {
                match = &step;
            } else {
                waiting = IsPrefixOf(m_input, step.m_request);
            }
        }
        for (size_t i = 0; !match && i < m_rules.size(); ++i) {
            Rule& rule = m_rules[i];
            if (rule.m_remaining == 0) {
                continue;
            }
            if (StartsWith(m_input, rule.m_request)) {
                match = &rule;
            } else {
                // Waits if any candidate could still be completed by later bytes.
                waiting = waiting || IsPrefixOf(m_input, rule.m_request);
            }
        }
        if (match) {
            if (!match->m_standing) {
                ++m_scriptNext;
            }
            Fire(*match, nowMs);
        } else if (waiting) {
            // The partial request stays in the input for the next Receive.
            return;
        } else {
            // Drops one byte and tries again from the next, so a match can begin mid-garbage.
            m_unmatched.push_back(m_input.front());
            m_input.pop_front();
        }
    }
}

FakeDeviceOnFd::FakeDeviceOnFd(FakeDevice& device, int fd) : m_device(device), m_fd(fd)
{
    // m_thread is the last member, so the device, descriptor and stop flag are set before the
    // thread starts.
    m_thread = std::thread([this] { Loop(); });
}

FakeDeviceOnFd::~FakeDeviceOnFd()
{
    Stop();
}

void FakeDeviceOnFd::Stop()
{
    // Set before the join, since the join waits for ServeOnFd, which was handed this flag, to
    // return.
    m_stop = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void FakeDeviceOnFd::Loop()
{
    ServeOnFd(m_fd, m_stop, m_device);
}
