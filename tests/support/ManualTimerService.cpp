/*
 * Drives the timer service from a millisecond count the test owns. Timer sets keep nothing of
 * their own: they forward every set, kill and query to the service's single list of armed entries,
 * keyed by set and id. Advance and AdvanceUntil repeatedly pick the earliest entry, breaking ties
 * by arming order. For each one they move the clock to its due time, re-arm it one period on and
 * call its set's handler, delivering posted Qt events before the first timer and after each one.
 * Sets hold a reference to the service, so they must go before it.
 */
#include "tests/support/ManualTimerService.h"

#include "common/base/Clock.h"

#include <QCoreApplication>

#include <algorithm>

class ManualTimerService::ManualTimerSet : public TimerSet {
public:
    ManualTimerSet(ManualTimerService& service, Handler handler) : m_service(service), m_handler(std::move(handler)) {}
    // Removing every entry of this set means FireNext can never call a set that has been
    // destroyed.
    ~ManualTimerSet() override { m_service.DisarmAll(this); }

    // A period below 1 is raised to 1: with 0 the entry would fall due again at the same moment,
    // and Advance's loop would never get past it.
    void Set(int id, int periodMs, TimerAccuracy) override { m_service.Arm(this, id, std::max(periodMs, 1)); }
    void Kill(int id) override { m_service.Disarm(this, id); }
    bool IsSet(int id) const override { return m_service.Find(this, id) != nullptr; }
    int PeriodOf(int id) const override
    {
        const Armed* armed = m_service.Find(this, id);
        return armed ? armed->periodMs : 0;
    }

    void Fire(int id) { m_handler(id); }

private:
    ManualTimerService& m_service;
    Handler m_handler;
};

ManualTimerService::ManualTimerService(uint64_t startMs) : m_now(startMs)
{
    // From here on Clock::TickMs reads m_now, so time moves only when FireNext, Advance or
    // AdvanceUntil sets it.
    Clock::SetTickSource([this] { return m_now; });
    m_installed = std::make_unique<ScopedTimerService>(*this);
}

ManualTimerService::~ManualTimerService()
{
    m_installed.reset();
    Clock::SetTickSource({});
}

std::unique_ptr<TimerSet> ManualTimerService::CreateTimerSet(Handler handler)
{
    return std::make_unique<ManualTimerSet>(*this, std::move(handler));
}

void ManualTimerService::Arm(ManualTimerSet* set, int id, int periodMs)
{
    // Dropping any earlier entry first keeps one entry per set and id, so setting a running timer
    // again restarts its period from the current time.
    Disarm(set, id);
    m_armed.push_back({set, id, periodMs, m_now + static_cast<uint64_t>(periodMs), m_nextOrder++});
}

void ManualTimerService::Disarm(ManualTimerSet* set, int id)
{
    std::erase_if(m_armed, [set, id](const Armed& a) { return a.set == set && a.id == id; });
}

void ManualTimerService::DisarmAll(ManualTimerSet* set)
{
    std::erase_if(m_armed, [set](const Armed& a) { return a.set == set; });
}

const ManualTimerService::Armed* ManualTimerService::Find(const ManualTimerSet* set, int id) const
{
    for (const Armed& a : m_armed) {
        if (a.set == set && a.id == id) {
            return &a;
        }
    }
    return nullptr;
}

bool ManualTimerService::FireNext(uint64_t untilMs)
{
    const auto next = std::min_element(m_armed.begin(), m_armed.end(), [](const Armed& a, const Armed& b) {
        return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.order < b.order;
    });
    if (next == m_armed.end() || next->dueMs > untilMs) {
        return false;
    }
    // The max keeps the clock from ever running backwards.
    m_now = std::max(m_now, next->dueMs);
    // Re-armed before the call, so the handler may kill or set it again (or drop the set).
    next->dueMs = m_now + static_cast<uint64_t>(next->periodMs);
    next->order = m_nextOrder++;
    // Set and id are copied out because the handler may arm or kill timers, which can move or
    // erase the entry that next points to.
    ManualTimerSet* set = next->set;
    const int id = next->id;
    set->Fire(id);
    DeliverPostedEvents();
    return true;
}

void ManualTimerService::Advance(uint64_t ms)
{
    // Example: at 1000, with a 300 ms timer armed at 1000, Advance(1000) fires it at 1300, 1600
    // and 1900, leaves the clock at 2000 and leaves the timer due at 2200.
    const uint64_t until = m_now + ms;
    DeliverPostedEvents();
    while (FireNext(until)) {
    }
    m_now = until;
}

bool ManualTimerService::AdvanceUntil(const std::function<bool()>& predicate, uint64_t limitMs)
{
    const uint64_t until = m_now + limitMs;
    DeliverPostedEvents();
    if (predicate()) {
        return true;
    }
    while (FireNext(until)) {
        if (predicate()) {
            return true;
        }
    }
    // When the limit is reached, the clock still moves to it and the predicate is asked once more,
    // since it may depend on the time alone.
    m_now = until;
    return predicate();
}

int ManualTimerService::ArmedCount() const
{
    return static_cast<int>(m_armed.size());
}

void ManualTimerService::DeliverPostedEvents()
{
    // Without a QCoreApplication there is no event queue, so tests that have none still get their
    // timers.
    if (!QCoreApplication::instance()) {
        return;
    }
    // One round delivers only what was posted before it began; messages that handlers post
    // (a parse request after a data message, a report on its way to the main window) need
    // further rounds.
    for (int round = 0; round < PostedEventRounds; ++round) {
        QCoreApplication::sendPostedEvents();
    }
}
