/*
 * These are real-time waits that let a pty-backed link's worker threads run while the session's
 * timers stay on the manual clock. RunTicks calls WaitReal around each 10 ms step of that clock.
 */
#include "tests/support/live/PtyRun.h"

#include <QElapsedTimer>

#include <chrono>
#include <thread>

namespace pty_run {

bool WaitReal(const std::function<bool()>& done, int ms)
{
    QElapsedTimer real;
    real.start();
    while (true) {
        // Posted events are delivered before the predicate is checked, so a reply a worker has
        // just posted counts on this pass; the 1 ms sleep keeps the loop from spinning.
        ManualTimerService::DeliverPostedEvents();
        if (done()) {
            return true;
        }
        if (real.elapsed() >= ms) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool RunTicks(ManualTimerService& timers, const std::function<bool()>& replyPending,
              const std::function<bool()>& done, uint64_t manualMs, const TickOptions& options)
{
    const uint64_t end = timers.Now() + manualMs;
    QElapsedTimer real;
    real.start();
    // Either limit ends the loop: 2000 manual ms make 200 ticks, unless realLimitMs of real time
    // runs out first.
    while (timers.Now() < end && real.elapsed() < options.realLimitMs) {
        if (options.waitForReplies && replyPending()) {
            WaitReal([&] { return !replyPending() || done(); }, options.replyWaitMs);
        }
        if (options.tickRealMs > 0) {
            WaitReal(done, options.tickRealMs);
        }
        if (done()) {
            return true;
        }
        timers.Advance(10);
    }
    // One last delivery picks up what the workers posted during the final tick, before done is
    // judged.
    if (options.tickRealMs > 0) {
        ManualTimerService::DeliverPostedEvents();
    }
    return done();
}

} // namespace pty_run
