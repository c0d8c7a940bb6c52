// Running a session core against a device behind a pseudo-terminal: the session's timers run on
// the manual clock, while the link's workers and the device need real time to pass.
#pragma once

#include "tests/support/ManualTimerService.h"

#include <cstdint>
#include <functional>

namespace pty_run {

// Lets real time pass (up to ms) for the link's workers, delivering what they post, until the
// predicate holds.
bool WaitReal(const std::function<bool()>& done, int ms);

struct TickOptions {
    // Real time a reply that is outstanding may take before the clock moves on anyway.
    int replyWaitMs = 2000;
    // Real time each tick leaves for data the device sends on its own; 0 leaves none.
    int tickRealMs = 1;
    // Real time the whole run may take.
    int realLimitMs = 20000;
    // Off for a device that is not going to answer: the clock then runs straight on.
    bool waitForReplies = true;
};

// Moves the manual clock in 10 ms ticks until done (or manualMs have passed). Each tick with a
// reply outstanding first waits in real time for that reply.
bool RunTicks(ManualTimerService& timers, const std::function<bool()>& replyPending,
              const std::function<bool()>& done, uint64_t manualMs, const TickOptions& options = {});

} // namespace pty_run
