// A launcher that starts nothing: it records each request with whether the caller waited,
// and answers what the test set.
#pragma once

#include "platform/Launcher.h"

#include <functional>
#include <vector>

class FakeLauncher : public Launcher {
public:
    struct Launch {
        LaunchRequest request;
        bool waited = false;

        bool operator==(const Launch&) const = default;
    };

    bool Start(const LaunchRequest& request) override;
    bool StartAndWait(const LaunchRequest& request) override;

    const std::vector<Launch>& Launches() const { return m_launches; }
    // What Start and StartAndWait answer (true at first).
    void SetResult(bool result) { m_result = result; }
    // Runs inside StartAndWait, as if while the program ran.
    void SetWhileWaiting(std::function<void()> action) { m_whileWaiting = std::move(action); }

private:
    std::vector<Launch> m_launches;
    bool m_result = true;
    std::function<void()> m_whileWaiting;
};
