#include "tests/support/FakeLauncher.h"

bool FakeLauncher::Start(const LaunchRequest& request)
{
    m_launches.push_back({request, false});
    return m_result;
}

bool FakeLauncher::StartWatched(const LaunchRequest& request, std::function<void(bool succeeded)> ended)
{
    m_launches.push_back({request, false, true});
    if (m_result) {
        m_watched.push_back(std::move(ended));
    }
    return m_result;
}

bool FakeLauncher::EndWatched(bool succeeded)
{
    if (m_watched.empty()) {
        return false;
    }
    const std::function<void(bool)> ended = std::move(m_watched.front());
    m_watched.pop_front();
    ended(succeeded);
    return true;
}

bool FakeLauncher::StartAndWait(const LaunchRequest& request)
{
    m_launches.push_back({request, true});
    if (m_result && m_whileWaiting) {
        m_whileWaiting();
    }
    return m_result;
}
