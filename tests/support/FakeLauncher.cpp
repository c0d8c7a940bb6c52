/*
 * Records each request with /proc/self/fd paths resolved and descriptors turned into paths, then
 * answers m_result. Callbacks of watched starts wait in a queue that EndWatched runs oldest first.
 */
#include "tests/support/FakeLauncher.h"

#include "common/files/FolderHandle.h"
#include "common/files/Paths.h"

#include <string_view>
#include <system_error>

namespace {

// A path through one of our descriptors as the path its folder has now; any other as it is.
std::filesystem::path AsFound(const std::filesystem::path& path)
{
    // rfind from position 0 is a prefix test.
    if (path.native().rfind("/proc/self/fd/", 0) != 0) {
        return path;
    }
    std::error_code ec;
    const std::filesystem::path found = std::filesystem::weakly_canonical(path, ec);
    // When resolving fails, the path stays as given.
    return ec ? path : found;
}

} // namespace

void FakeLauncher::Record(const LaunchRequest& request, bool waited, bool watched)
{
    Launch launch{request, waited, watched, {}};
    launch.request.reachedProgram = AsFound(request.reachedProgram);
    launch.request.reachedFolder = AsFound(request.reachedFolder);
    for (std::wstring& argument : launch.request.arguments) {
        // Every argument is tried; one without the prefix comes back as it was.
        argument = Paths::ToWide(AsFound(Paths::FromWide(argument)));
    }
    for (const int fd : request.inherited) {
        launch.kept.push_back(PathOfDescriptor(fd));
    }
    // Cleared so the defaulted comparison of launches looks at kept paths, not descriptor numbers.
    launch.request.inherited.clear();
    m_launches.push_back(std::move(launch));
}

bool FakeLauncher::Start(const LaunchRequest& request)
{
    Record(request, false, false);
    return m_result;
}

bool FakeLauncher::StartWatched(const LaunchRequest& request, std::function<void(bool succeeded)> ended)
{
    Record(request, false, true);
    if (m_result) {
        // Kept only on success, so a failed watched start leaves nothing for EndWatched.
        m_watched.push_back(std::move(ended));
    }
    return m_result;
}

bool FakeLauncher::EndWatched(bool succeeded)
{
    if (m_watched.empty()) {
        return false;
    }
    // Taken off the queue before the call, so the callback may start another watched launch
    // without upsetting the queue.
    const std::function<void(bool)> ended = std::move(m_watched.front());
    m_watched.pop_front();
    ended(succeeded);
    return true;
}

bool FakeLauncher::StartAndWait(const LaunchRequest& request)
{
    Record(request, true, false);
    // Runs only when the start succeeds.
    if (m_result && m_whileWaiting) {
        m_whileWaiting();
    }
    return m_result;
}
