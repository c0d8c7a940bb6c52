#include "tests/support/FakeLauncher.h"

bool FakeLauncher::Start(const LaunchRequest& request)
{
    m_launches.push_back({request, false});
    return m_result;
}

bool FakeLauncher::StartAndWait(const LaunchRequest& request)
{
    m_launches.push_back({request, true});
    if (m_result && m_whileWaiting) {
        m_whileWaiting();
    }
    return m_result;
}
