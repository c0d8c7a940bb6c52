// Starting other programs: one program with its arguments in its own working folder, either
// left running on its own, watched for how it ends, or waited for while the event loop keeps
// running. Callers go through the launcher in force, so tests put a fake in its place
// (ScopedLauncher).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// One start: the program's path, its arguments (handed over as they are, without quoting)
// and the folder it runs in.
struct LaunchRequest {
    std::filesystem::path program;
    std::vector<std::wstring> arguments;
    std::filesystem::path folder;

    bool operator==(const LaunchRequest&) const = default;
};

class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts the program and returns at once. False, with a line in the log, when it could
    // not be started (missing program or folder).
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
