// The program's timer service: QTimer on the event loop.
#include "platform/TimerService.h"

#include "tests/support/QtTestApp.h"

#include <QElapsedTimer>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Timer 17 is set with a 5 ms period. On its third firing the callback kills it and quits the
// loop, so exactly three firings and an unset timer are expected.
TEST(QtTimerService, FiresOnTheEventLoopUntilKilled)
{
    TestApp();
    std::unique_ptr<TimerSet> set;
    std::vector<int> fired;
    QEventLoop loop;
    set = GetTimerService().CreateTimerSet([&](int id) {
        fired.push_back(id);
        if (fired.size() == 3) {
            set->Kill(id);
            loop.quit();
        }
    });
    set->Set(17, 5, TimerAccuracy::Precise);
    EXPECT_TRUE(set->IsSet(17));
    EXPECT_EQ(set->PeriodOf(17), 5);
    QElapsedTimer guard;
    guard.start();
    // Events are processed in slices of at most 100 ms under a 10 s guard, so a timer that never
    // fires fails the checks instead of hanging the test.
    while (fired.size() < 3 && guard.elapsed() < 10000) {
        loop.processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    EXPECT_EQ(fired, (std::vector<int>{17, 17, 17}));
    EXPECT_FALSE(set->IsSet(17));
}

TEST(QtTimerService, DroppingTheSetFromItsOwnTimerIsSafe)
{
    TestApp();
    std::unique_ptr<TimerSet> set;
    int count = 0;
    // The callback destroys the set it belongs to; the loop below ends once set is null.
    set = GetTimerService().CreateTimerSet([&](int) {
        ++count;
        set.reset();
    });
    set->Set(1, 1);
    QElapsedTimer guard;
    guard.start();
    while (set && guard.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    // Posted deferred deletes are flushed before counting. A count of 1 shows the timer did not
    // fire again after its set was gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(count, 1);
}
