/*
 * Runs numbered commands on one std::jthread that the user-interface thread feeds through flags
 * guarded by m_mutex. PostCommand or QueueSettingsWrite sets m_hasCommand and wakes Loop. Loop
 * runs the runner outside the lock, then any queued settings writes, then marks itself idle and
 * calls onIdle. The poster clears m_idle rather than the thread, so commands are refused from the
 * moment one is accepted. Stop requests the token, which also ends the condition wait.
 */
#include "ecg/device/CommandThread.h"

CCommandThread::CCommandThread(Runner runner, std::function<void()> onIdle)
    : m_runner(std::move(runner))
    , m_onIdle(std::move(onIdle))
    , m_thread([this](std::stop_token stop) { Loop(stop); })
{
}

CCommandThread::~CCommandThread()
{
    Stop(std::chrono::milliseconds(1000));
}

bool CCommandThread::PostCommand(int command)
{
    std::lock_guard lock(m_mutex);
    // m_finished stays set once Loop has ended, so later posts are refused even though m_idle
    // reads true.
    if (!m_idle.load() || m_hasCommand || m_finished) {
        return false;
    }
    m_idle = false;
    m_command = command;
    m_hasCommand = true;
    m_wake.notify_all();
    return true;
}

void CCommandThread::QueueSettingsWrite()
{
    std::lock_guard lock(m_mutex);
    if (m_finished) {
        return;
    }
    if (m_idle.load() && !m_hasCommand) {
        m_idle = false;
        m_command = kWriteSettings;
        m_hasCommand = true;
        m_wake.notify_all();
        return;
    }
    m_settingsQueued = true;
}

bool CCommandThread::SettingsWriteQueued() const
{
    std::lock_guard lock(m_mutex);
    return m_settingsQueued;
}

void CCommandThread::Loop(std::stop_token stop)
{
    for (;;) {
        int command = 0;
        {
            std::unique_lock lock(m_mutex);
            // The stop token ends this wait; a command still pending at that moment is dropped,
            // not run.
            m_wake.wait(lock, stop, [this] { return m_hasCommand; });
            if (stop.stop_requested()) {
                break;
            }
            command = m_command.load();
            m_hasCommand = false;
        }
        m_runner(command, stop);
        // Repeats while writes keep being queued during a write; a stop ends the chain and
        // discards the queued flag.
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (!m_settingsQueued || stop.stop_requested()) {
                    m_settingsQueued = false;
                    break;
                }
                m_settingsQueued = false;
                m_command = kWriteSettings;
            }
                m_runner(kWriteSettings, stop);
        }
        {
            std::lock_guard lock(m_mutex);
            m_idle = true;
        }
        if (m_onIdle) {
            m_onIdle();
        }
    }
    std::lock_guard lock(m_mutex);
    m_finished = true;
    // Marked idle so IsIdle reads true after the end; PostCommand still refuses because of
    // m_finished.
    m_idle = true;
    m_done.notify_all();
}

bool CCommandThread::Stop(std::chrono::milliseconds limit)
{
    if (!m_thread.joinable()) {
        return true;
    }
    m_thread.request_stop();
    bool inTime = false;
    {
        std::unique_lock lock(m_mutex);
        // If the limit passes, the join below still blocks until the runner returns; only the
        // result reports the delay.
        inTime = m_done.wait_for(lock, limit, [this] { return m_finished; });
    }
    m_thread.join();
    return inTime;
}
