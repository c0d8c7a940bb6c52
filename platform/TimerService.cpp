/*
 * Gives each owner a set of timers keyed by numeric id, each backed by its own QTimer whose
 * timeout calls the set's handler with that id. A timer is made on the first Set of its id and
 * only stopped by Kill, so a later Set reuses the same QTimer and connection. GetTimerService
 * returns the service a ScopedTimerService installed, else one Qt service kept for the program's
 * life. Each scoped object saves the pointer it replaced and puts it back when destroyed, so
 * nested scopes must end in reverse order.
 */
#include "platform/TimerService.h"

#include <QTimer>

#include <algorithm>
#include <map>

namespace {

class QtTimerSet : public TimerSet {
public:
    explicit QtTimerSet(TimerService::Handler handler) : m_handler(std::move(handler)) {}

    ~QtTimerSet() override
    {
        // A set may be destroyed from inside one of its own timers' callbacks: the QTimer that
        // is firing must outlive the call, so every timer goes by deleteLater.
        for (auto& [id, timer] : m_timers) {
            timer->stop();
            // This drops the timeout connection whose lambda captures this, so a timer awaiting
            // deferred deletion can no longer call the destroyed set.
            timer->disconnect();
            timer.release()->deleteLater();
        }
    }

    void Set(int id, int periodMs, TimerAccuracy accuracy) override
    {
        // operator[] inserts a null pointer for a new id, so the connection is made once per id;
        // later calls only change type and period.
        std::unique_ptr<QTimer>& timer = m_timers[id];
        if (!timer) {
            timer = std::make_unique<QTimer>();
            QObject::connect(timer.get(), &QTimer::timeout, [this, id] { m_handler(id); });
        }
        timer->setTimerType(accuracy == TimerAccuracy::Precise ? Qt::PreciseTimer : Qt::CoarseTimer);
        // A period of 0 or below becomes 1 ms; start restarts a running timer, so the new period
        // counts from now.
        timer->start(std::max(periodMs, 1));
    }

    void Kill(int id) override
    {
        const auto found = m_timers.find(id);
        if (found != m_timers.end()) {
            // The QTimer stays in the map, stopped: IsSet then reports false through isActive, and
            // PeriodOf returns 0.
            found->second->stop();
        }
    }

    bool IsSet(int id) const override
    {
        const auto found = m_timers.find(id);
        return found != m_timers.end() && found->second->isActive();
    }

    int PeriodOf(int id) const override { return IsSet(id) ? m_timers.at(id)->interval() : 0; }

private:
    TimerService::Handler m_handler;
    std::map<int, std::unique_ptr<QTimer>> m_timers;
};

class QtTimerService : public TimerService {
public:
    std::unique_ptr<TimerSet> CreateTimerSet(Handler handler) override
    {
        return std::make_unique<QtTimerSet>(std::move(handler));
    }
};

TimerService*& InstalledService()
{
    // Shared by GetTimerService and ScopedTimerService; null selects the Qt service.
    static TimerService* service = nullptr;
    return service;
}

} // namespace

TimerService& GetTimerService()
{
    static QtTimerService qtService;
    TimerService* installed = InstalledService();
    return installed ? *installed : qtService;
}

ScopedTimerService::ScopedTimerService(TimerService& service) : m_previous(InstalledService())
{
    InstalledService() = &service;
}

ScopedTimerService::~ScopedTimerService()
{
    InstalledService() = m_previous;
}
