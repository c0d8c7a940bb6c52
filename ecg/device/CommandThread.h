// The device page's command thread: the user-interface thread hands it one numbered command
// at a time. Its wait is one condition, ended by the thread's stop token as well, so closing
// the page never waits for a time-out (the link's reply wait takes the same token).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

class CCommandThread {
public:
    static constexpr int kWriteSettings = 5;

    // Runs one command on the thread; the token is the thread's.
    using Runner = std::function<void(int command, std::stop_token stop)>;
    // onIdle: called on the thread after each command, once the page is idle again.
    explicit CCommandThread(Runner runner, std::function<void()> onIdle = {});
    // Stops the thread as Stop does.
    ~CCommandThread();
    CCommandThread(const CCommandThread&) = delete;
    CCommandThread& operator=(const CCommandThread&) = delete;

    // User-interface thread. Accepts the command only while idle, and then marks the page
    // busy at once, so a second click before the thread wakes is refused instead of
    // replacing the first. False when refused.
    bool PostCommand(int command);
    // The settings write of the settings button: posted when idle; while a command runs, one
    // write waits behind it (several clicks still give one write).
    void QueueSettingsWrite();
    bool IsIdle() const { return m_idle.load(); }
    // The running command, or the last one when idle.
    int Command() const { return m_command.load(); }
    bool SettingsWriteQueued() const;

    bool StopRequested() const { return m_thread.get_stop_token().stop_requested(); }
    std::stop_token StopToken() const { return m_thread.get_stop_token(); }

    // Asks the thread to end, which ends any wait at once, and waits at most `limit` for it;
    // then joins. True when it ended within the limit.
    bool Stop(std::chrono::milliseconds limit);

private:
    void Loop(std::stop_token stop);

    Runner m_runner;
    std::function<void()> m_onIdle;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    bool m_hasCommand = false;
    bool m_settingsQueued = false;
    bool m_finished = false;
    std::condition_variable m_done;
    std::atomic<int> m_command = 0;
    std::atomic<bool> m_idle = true;
    std::jthread m_thread; // last: starts after every member exists
};
