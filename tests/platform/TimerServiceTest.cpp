/*
 * Checks ManualTimerService, whose Advance moves a simulated clock that Clock::TickMs also reports
 * and fires due timers in time order. Timer sets come from the service, either through
 * GetTimerService() or directly, and call one handler with the timer id. Set(id, period) arms a
 * repeating timer counted from the current time. Kill, or destroying the set, stops timers, even
 * from inside the handler.
 */
#include "platform/TimerService.h"

#include "common/base/Clock.h"
#include "tests/support/ManualTimerService.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Fired {
    uint64_t at;
    int id;
    bool operator==(const Fired&) const = default;
};

} // namespace

TEST(ManualTimerService, FiresDueTimersInTimeOrderWithTheClockAtTheirDueTime)
{
    // The clock starts at 1000 ms.
    ManualTimerService timers(1000);
    std::vector<Fired> fired;
    auto set = GetTimerService().CreateTimerSet([&](int id) { fired.push_back({Clock::TickMs(), id}); });
    set->Set(6, 10);
    set->Set(1, 15);
    set->Set(4, 25);
    timers.Advance(30);
    // Period 10 is due at 1010, 1020 and 1030, period 15 at 1015 and 1030, and period 25 at 1025.
    const std::vector<Fired> expected = {{1010, 6}, {1015, 1}, {1020, 6}, {1025, 4}, {1030, 1}, {1030, 6}};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(timers.Now(), 1030u);
    EXPECT_EQ(Clock::TickMs(), 1030u);
}

TEST(ManualTimerService, SettingAgainReArmsAndKillStops)
{
    ManualTimerService timers(0);
    std::vector<Fired> fired;
    auto set = timers.CreateTimerSet([&](int id) { fired.push_back({timers.Now(), id}); });
    set->Set(7, 100);
    timers.Advance(90);
    set->Set(7, 100);   // re-armed: due 100 ms from now, not at 100
    timers.Advance(50);
    EXPECT_TRUE(fired.empty());
    timers.Advance(50);
    // Re-armed at 90 with a 100 ms period, the timer falls due at 190.
    EXPECT_EQ(fired, (std::vector<Fired>{{190, 7}}));
    EXPECT_TRUE(set->IsSet(7));
    EXPECT_EQ(set->PeriodOf(7), 100);
    set->Kill(7);
    set->Kill(8);   // not running: nothing happens
    timers.Advance(500);
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_FALSE(set->IsSet(7));
    // Once a timer is killed, its period reads back as 0.
    EXPECT_EQ(set->PeriodOf(7), 0);
}

TEST(ManualTimerService, AHandlerMayKillItselfOrDropItsSet)
{
    ManualTimerService timers(0);
    int count = 0;
    std::unique_ptr<TimerSet> set;
    // The handler kills its own timer 1 at 10 ms, then destroys its whole set while handling timer
    // 2 at 30 ms. A count of 2 means nothing fired after that, and an ArmedCount of 0 means
    // dropping the set disarmed its timers.
    set = timers.CreateTimerSet([&](int id) {
        ++count;
        if (id == 1) {
            set->Kill(1);
        } else {
            set.reset();
        }
    });
    set->Set(1, 10);
    set->Set(2, 30);
    timers.Advance(100);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(timers.ArmedCount(), 0);
}

TEST(ManualTimerService, AdvanceUntilStopsWhenThePredicateHolds)
{
    ManualTimerService timers(0);
    int ticks = 0;
    auto set = timers.CreateTimerSet([&](int) { ++ticks; });
    set->Set(6, 10);
    // The third tick comes at 30 ms. In the second call the predicate never holds, so it runs the
    // full 50 ms to 80 and returns false.
    EXPECT_TRUE(timers.AdvanceUntil([&] { return ticks == 3; }, 1000));
    EXPECT_EQ(timers.Now(), 30u);
    EXPECT_FALSE(timers.AdvanceUntil([&] { return ticks == 0; }, 50));
    EXPECT_EQ(timers.Now(), 80u);
}
