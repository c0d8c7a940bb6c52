// A launcher that starts nothing: it records each request with whether the caller waited or
// watched it, and answers what the test set; the test ends the watched ones (EndWatched).
#pragma once

#include "platform/Launcher.h"

#include <deque>
#include <functional>
#include <vector>

class FakeLauncher : public Launcher {
public:
    struct Launch {
        LaunchRequest request;
        bool waited = false;
        bool watched = false;

        bool operator==(const Launch&) const = default;
    };

    bool Start(const LaunchRequest& request) override;
    bool StartWatched(const LaunchRequest& request, std::function<void(bool succeeded)> ended) override;
    bool StartAndWait(const LaunchRequest& request) override;

    const std::vector<Launch>& Launches() const { return m_launches; }
    // Ends the watched start longest running, as its program ending well or failing; false
    // when none runs.
    bool EndWatched(bool succeeded);
    size_t WatchedRunning() const { return m_watched.size(); }
    // What Start, StartWatched and StartAndWait answer (true at first).
    void SetResult(bool result) { m_result = result; }
    // Runs inside StartAndWait, as if while the program ran.
    void SetWhileWaiting(std::function<void()> action) { m_whileWaiting = std::move(action); }

private:
    std::vector<Launch> m_launches;
    bool m_result = true;
    std::function<void()> m_whileWaiting;
    std::deque<std::function<void(bool)>> m_watched;
};
