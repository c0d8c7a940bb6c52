// The one clock of the programs: wall time and a millisecond tick, both settable by tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>

namespace Clock {

using TimePoint = std::chrono::system_clock::time_point;

TimePoint Now();
// Local broken-down time of a time point (thread-safe).
std::tm LocalTime(TimePoint t);
// Milliseconds since an arbitrary start, steady (stands in for the tick count).
uint64_t TickMs();

// Tests replace the sources; an empty function restores the real clock.
void SetNowSource(std::function<TimePoint()> source);
void SetTickSource(std::function<uint64_t()> source);

} // namespace Clock
