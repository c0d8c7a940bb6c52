/*
 * Serves wall time and a millisecond tick from test-settable function sources, falling back to the
 * system and steady clocks when a source is empty. Readers and setters all take the one mutex in
 * the shared Sources, so a source swapped in by a test is never read while it is being set.
 */
#include "common/base/Clock.h"

#include <mutex>

namespace Clock {
namespace {

struct Sources {
    std::mutex mutex;
    std::function<TimePoint()> now;
    std::function<uint64_t()> tick;
};

// Never destroyed: the log reads the clock while the process exits.
Sources& GetSources()
{
    static auto* const sources = new Sources;
    return *sources;
}

} // namespace

TimePoint Now()
{
    auto& s = GetSources();
    std::lock_guard lock(s.mutex);
    // An empty std::function tests false, so setting an empty source brings back the real clock.
    return s.now ? s.now() : std::chrono::system_clock::now();
}

std::tm LocalTime(TimePoint t)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm out{};
    localtime_r(&seconds, &out);
    return out;
}

uint64_t TickMs()
{
    auto& s = GetSources();
    std::lock_guard lock(s.mutex);
    if (s.tick) {
        return s.tick();
    }
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void SetNowSource(std::function<TimePoint()> source)
{
    auto& s = GetSources();
    std::lock_guard lock(s.mutex);
    s.now = std::move(source);
}

void SetTickSource(std::function<uint64_t()> source)
{
    auto& s = GetSources();
    std::lock_guard lock(s.mutex);
    s.tick = std::move(source);
}

} // namespace Clock
