// A launcher that starts nothing: it records each request with whether the caller waited or
// watched it, and answers what the test set; the test ends the watched ones (EndWatched).
// A request is recorded as the child would find it as it starts, since the caller lets go of
// the folders it holds once the start returns: a path through a held folder's descriptor
// ("/proc/self/fd/<n>..." as the program and folder reached, and in the arguments) as the path
// that folder has then, and each descriptor kept as the path of the folder it holds.
#pragma once

#include "platform/Launcher.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <vector>

class FakeLauncher : public Launcher {
public:
    struct Launch {
        LaunchRequest request; // with no descriptors: they are in `kept`
        bool waited = false;
        bool watched = false;
        // The descriptors the program keeps, each as the path of what it holds.
        std::vector<std::filesystem::path> kept;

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
    void Record(const LaunchRequest& request, bool waited, bool watched);

    std::vector<Launch> m_launches;
    bool m_result = true;
    std::function<void()> m_whileWaiting;
    std::deque<std::function<void(bool)>> m_watched;
};
