// Timers on a clock the test moves: while installed, the tick count (Clock::TickMs) reads the
// manual time, and every timer set through the timer service fires when Advance moves the
// time past its due time, in time order, with the clock set to the moment it is due.
#pragma once

#include "common/base/Clock.h"
#include "platform/TimerService.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class ManualTimerService : public TimerService {
public:
    // Installs itself as the timer service and as the tick source, starting at startMs.
    explicit ManualTimerService(uint64_t startMs = 1000);
    ~ManualTimerService() override;
    ManualTimerService(const ManualTimerService&) = delete;
    ManualTimerService& operator=(const ManualTimerService&) = delete;

    std::unique_ptr<TimerSet> CreateTimerSet(Handler handler) override;

    uint64_t Now() const { return m_now; }
    // Moves the clock forward by ms, firing every timer that falls due on the way (a periodic
    // timer as often as its period fits). Posted Qt events are delivered before the first and
    // after every timer, as an event loop would between two timer messages.
    void Advance(uint64_t ms);
    // Advance until the predicate holds (checked after every timer and at the start) or
    // limitMs have passed; true when it held.
    bool AdvanceUntil(const std::function<bool()>& predicate, uint64_t limitMs);
    // The number of timers armed in all sets.
    int ArmedCount() const;

    // Delivers posted Qt events, also those posted by their handlers, a few rounds deep.
    static void DeliverPostedEvents();
    static constexpr int PostedEventRounds = 6;

private:
    class ManualTimerSet;
    struct Armed {
        ManualTimerSet* set;
        int id;
        int periodMs;
        uint64_t dueMs;
        uint64_t order;   // ties fire in the order they were armed
    };

    void Arm(ManualTimerSet* set, int id, int periodMs);
    void Disarm(ManualTimerSet* set, int id);
    void DisarmAll(ManualTimerSet* set);
    const Armed* Find(const ManualTimerSet* set, int id) const;
    // Fires the earliest timer due at or before untilMs; false when none is.
    bool FireNext(uint64_t untilMs);

    uint64_t m_now;
    uint64_t m_nextOrder = 0;
    std::vector<Armed> m_armed;
    std::unique_ptr<ScopedTimerService> m_installed;
};

// While it lives, the wall clock (Clock::Now) follows the manual timers: it reads `base` at
// the timers' time when it is made and moves on with them, plus whatever Shift adds.
class WallClockOnTimers {
public:
    WallClockOnTimers(const ManualTimerService& timers, Clock::TimePoint base) : m_timers(timers), m_base(base), m_startMs(timers.Now())
    {
        Clock::SetNowSource([this] { return m_base + std::chrono::milliseconds(m_timers.Now() - m_startMs) + m_shift; });
    }
    ~WallClockOnTimers() { Clock::SetNowSource({}); }
    WallClockOnTimers(const WallClockOnTimers&) = delete;
    WallClockOnTimers& operator=(const WallClockOnTimers&) = delete;

    // Moves the wall clock against the timers (a user setting the clock).
    void Shift(std::chrono::milliseconds by) { m_shift += by; }

private:
    const ManualTimerService& m_timers;
    Clock::TimePoint m_base;
    uint64_t m_startMs;
    std::chrono::milliseconds m_shift{0};
};
