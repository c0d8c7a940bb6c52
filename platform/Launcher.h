// Starting other programs: one program with its arguments in its own working folder, either
// left running on its own, watched for how it ends, or waited for while the event loop keeps
// running. The program and its folder may be reached through a folder held open (a path
// "/proc/self/fd/<n>/...", which the child resolves in its own copy of the descriptor while it
// starts: the parent resolves nothing), so that a rename of a folder on their way moves nothing
// that starts; held folders may be handed to the program as descriptors it keeps. Callers go
// through the launcher in force, so tests put a fake in its place (ScopedLauncher).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// One start: the program's path, its arguments (handed over as they are, without quoting)
// and the folder it runs in.
struct LaunchRequest {
    // The paths the user knows, which the log names.
    std::filesystem::path program;
    std::vector<std::wstring> arguments;
    std::filesystem::path folder;
    // Where the child reaches the program and its folder when not by those paths: through a
    // held folder, "/proc/self/fd/<n>/...". Empty: by the paths above.
    std::filesystem::path reachedProgram;
    std::filesystem::path reachedFolder;
    // Descriptors of ours (all opened close-on-exec) that the program keeps at their numbers:
    // the folder it is reached through (a script's interpreter opens the script by that path
    // after the exec), and folders handed to it as "/proc/self/fd/<n>" arguments.
    std::vector<int> inherited;

    bool operator==(const LaunchRequest&) const = default;
};

// A start of the program `name` in a folder held open (its descriptor, and the path the user
// knows the folder by): the program runs in that folder, both reached through the descriptor
// ("/proc/self/fd/<folder>/<name>"), which the program keeps.
LaunchRequest LaunchInHeldFolder(int folder, const std::filesystem::path& folderPath, const std::filesystem::path& name,
                                 std::vector<std::wstring> arguments);

class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts the program and returns at once. False, with a line in the log, when it could
    // not be started (missing program or folder). A program that keeps descriptors of ours is
    // watched for its end, unseen, as Qt's detached start hands it none.
    virtual bool Start(const LaunchRequest& request) = 0;
    // Starts the program and returns at once; `ended` runs later, from the event loop, with
    // whether the program ended well (exit status 0), so a caller learns of a failure without
    // waiting for it. False, with a line in the log and `ended` never run, when it could not
    // be started (also without an application's event loop to watch it from).
    virtual bool StartWatched(const LaunchRequest& request, std::function<void(bool succeeded)> ended) = 0;
    // Starts the program and returns once it has ended, the event loop running meanwhile so
    // windows repaint; whoever waits keeps the user out (ParentDisabler). False, with a line
    // in the log, when it could not be started.
    virtual bool StartAndWait(const LaunchRequest& request) = 0;
};

// The real one, over QProcess.
class ProcessLauncher : public Launcher {
public:
    bool Start(const LaunchRequest& request) override;
    bool StartWatched(const LaunchRequest& request, std::function<void(bool succeeded)> ended) override;
    bool StartAndWait(const LaunchRequest& request) override;
};

// The launcher in force: the one a ScopedLauncher installed, else the process launcher.
Launcher& GetLauncher();

// Installs a launcher for as long as the object lives; the previous one comes back after.
class ScopedLauncher {
public:
    explicit ScopedLauncher(Launcher& launcher);
    ~ScopedLauncher();
    ScopedLauncher(const ScopedLauncher&) = delete;
    ScopedLauncher& operator=(const ScopedLauncher&) = delete;

private:
    Launcher* m_previous;
};
