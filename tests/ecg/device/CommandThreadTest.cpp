// The device page's command thread: one command at a time, busy from the moment it is
// posted, one settings write queued behind a running command, and an end that interrupts
// every wait. The language-text formatter of the commands.
#include "ecg/device/CommandThread.h"
#include "ecg/device/DeviceCommands.h"
#include "ecg/device/WaitEvent.h"

#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Ten seconds are room enough for a thread to wake on a loaded machine.
constexpr int kPatienceMs = 10000;

// A runner that blocks each command until released (or the thread is stopped).
class Gate {
public:
    void Run(int command, std::stop_token stop)
    {
        {
            std::lock_guard lock(m_mutex);
            m_started.push_back(command);
        }
        m_release.Wait(60000, stop);
        m_release.Reset();
    }
    void Release() { m_release.Set(); }
    std::vector<int> Started()
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }
    bool WaitStarted(size_t count)
    {
        return Eventually([&] { return Started().size() >= count; }, kPatienceMs);
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_started;
    CWaitEvent m_release;
};

bool WaitIdle(const CCommandThread& thread)
{
    return Eventually([&] { return thread.IsIdle(); }, kPatienceMs);
}

TEST(CommandThread, AnAcceptedCommandIsNeverReplaced)
{
    Gate gate;
    CCommandThread thread([&](int command, std::stop_token stop) { gate.Run(command, stop); });
    ASSERT_TRUE(thread.PostCommand(3));
    // Busy at once, before the thread has even woken: the second click is refused.
    EXPECT_FALSE(thread.IsIdle());
    EXPECT_FALSE(thread.PostCommand(6));
    ASSERT_TRUE(gate.WaitStarted(1));
    EXPECT_FALSE(thread.PostCommand(1));
    gate.Release();
    ASSERT_TRUE(WaitIdle(thread));
    EXPECT_EQ(gate.Started(), (std::vector<int>{3}));
    EXPECT_TRUE(thread.PostCommand(6));
    ASSERT_TRUE(gate.WaitStarted(2));
    gate.Release();
    ASSERT_TRUE(WaitIdle(thread));
    EXPECT_EQ(gate.Started(), (std::vector<int>{3, 6}));
}

TEST(CommandThread, SettingsWritesWhileBusyBecomeOneWriteAfterTheCommand)
{
    Gate gate;
    // What the thread did, in its order: the commands it ran and its idle calls (kIdleCall).
    constexpr int kIdleCall = -1;
    std::vector<int> events;
    std::mutex eventsMutex;
    const auto note = [&](int event) {
        std::lock_guard lock(eventsMutex);
        events.push_back(event);
    };
    CCommandThread thread(
        [&](int command, std::stop_token stop) {
            note(command);
            gate.Run(command, stop);
        },
        [&] { note(kIdleCall); });
    ASSERT_TRUE(thread.PostCommand(2));
    ASSERT_TRUE(gate.WaitStarted(1));
    thread.QueueSettingsWrite();
    thread.QueueSettingsWrite();
    EXPECT_TRUE(thread.SettingsWriteQueued());
    gate.Release();
    ASSERT_TRUE(gate.WaitStarted(2));
    // Still busy while the write runs.
    EXPECT_FALSE(thread.IsIdle());
    EXPECT_EQ(thread.Command(), CCommandThread::kWriteSettings);
    gate.Release();
    ASSERT_TRUE(WaitIdle(thread));
    // The thread says it is idle just before it calls the owner back, and a second call would
    // come later still: the events are counted once the thread has started the next command,
    // which it does only after every call for the last one.
    ASSERT_TRUE(thread.PostCommand(7));
    ASSERT_TRUE(gate.WaitStarted(3));
    {
        std::lock_guard lock(eventsMutex);
        EXPECT_EQ(events, (std::vector<int>{2, CCommandThread::kWriteSettings, kIdleCall, 7}));
    }
    gate.Release();
    ASSERT_TRUE(WaitIdle(thread));
}

TEST(CommandThread, AnIdleSettingsWriteIsPostedAtOnce)
{
    Gate gate;
    CCommandThread thread([&](int command, std::stop_token stop) { gate.Run(command, stop); });
    thread.QueueSettingsWrite();
    EXPECT_FALSE(thread.IsIdle());
    ASSERT_TRUE(gate.WaitStarted(1));
    gate.Release();
    ASSERT_TRUE(WaitIdle(thread));
    EXPECT_EQ(gate.Started(), (std::vector<int>{5}));
}

TEST(CommandThread, StoppingInterruptsALongWait)
{
    CWaitEvent never;
    CWaitEvent waiting;
    bool interrupted = false;
    CCommandThread thread([&](int, std::stop_token stop) {
        waiting.Set();
        interrupted = !never.Wait(600000, stop);
    });
    ASSERT_TRUE(thread.PostCommand(1));
    // A stop before the command has started would skip it: the stop comes once it waits.
    ASSERT_TRUE(waiting.Wait(60000, {}));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(thread.Stop(30s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s); // the wait itself lasts ten minutes
    EXPECT_TRUE(interrupted);
    EXPECT_FALSE(thread.PostCommand(6));
}

TEST(WaitEvent, ListenersHearEverySetUntilRemoved)
{
    CWaitEvent event;
    int heard = 0;
    const int id = event.AddListener([&] { ++heard; });
    event.Set();
    EXPECT_TRUE(event.IsSet());
    EXPECT_TRUE(event.Wait(0, {}));
    event.Reset();
    EXPECT_FALSE(event.Wait(5, {}));
    event.RemoveListener(id);
    event.Set();
    EXPECT_EQ(heard, 1);
}

} // namespace
