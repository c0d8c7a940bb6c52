// Window timers: periodic callbacks by numeric id, per owner. One service hands them out: the
// Qt one in the programs, a manual one in tests that fires due timers as the test moves the
// clock.
#pragma once

#include <functional>
#include <memory>

enum class TimerAccuracy {
    Coarse,   // a window timer: may fire a few milliseconds late
    Precise,  // paced drawing: fires as close to the period as the system allows
};

// The timers of one owner, each known by its id. Destroying the set stops every timer in it;
// a timer never calls a set that is gone.
class TimerSet {
public:
    virtual ~TimerSet() = default;
    // Starts timer `id` firing every periodMs (at least 1 ms); setting a running timer again
    // re-arms it with the new period, counted from now.
    virtual void Set(int id, int periodMs, TimerAccuracy accuracy = TimerAccuracy::Coarse) = 0;
    // Stops timer `id`; nothing happens for a timer that does not run.
    virtual void Kill(int id) = 0;
    virtual bool IsSet(int id) const = 0;
    // The period of a running timer, 0 when it does not run.
    virtual int PeriodOf(int id) const = 0;
};

class TimerService {
public:
    // Called on the owner's thread with the id of the timer that fired. It may set, kill or
    // re-arm any timer of the set, its own included.
    using Handler = std::function<void(int id)>;

    virtual ~TimerService() = default;
    virtual std::unique_ptr<TimerSet> CreateTimerSet(Handler handler) = 0;
};

// The service in force: the one a ScopedTimerService installed, else the Qt one (QTimer on the
// calling thread's event loop).
TimerService& GetTimerService();

// Puts a service in force for as long as the object lives (the previous one comes back after).
// Sets created meanwhile belong to that service and must not outlive it.
class ScopedTimerService {
public:
    explicit ScopedTimerService(TimerService& service);
    ~ScopedTimerService();
    ScopedTimerService(const ScopedTimerService&) = delete;
    ScopedTimerService& operator=(const ScopedTimerService&) = delete;

private:
    TimerService* m_previous;
};
