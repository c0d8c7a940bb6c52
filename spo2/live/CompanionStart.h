// A companion program of SpO2's folder tree (Merlix, Drevik, Talvix) started through the
// program folder held since the start: after a rename of the program folder, or of a folder on
// its way, the companion of the folder SpO2 started in runs, never a program put under the old
// name.
#pragma once

#include "common/files/FolderHandle.h"
#include "platform/Launcher.h"

#include <filesystem>
#include <string>
#include <vector>

struct CompanionStart {
    // Starts the program in its folder through `folder`; the paths the user knows in the log.
    LaunchRequest request;
    // The companion's folder, reached as Below::Locate reaches one and held until the start
    // has returned.
    FolderHandle folder;
    // Why the program is not there to start (Below::ProgramRefusal's errno, or why its
    // folder could not be reached); 0 when it is.
    int refusal = 0;
};

// The start of the program at `program` (a path below the program folder, as the user knows
// it) with the arguments.
CompanionStart PrepareCompanion(const std::filesystem::path& program, std::vector<std::wstring> arguments);

// Starts it through the launcher, waiting (with the event loop running) or not; what the user
// is told when it did not start, in SpO2's language, naming the program's path and why (empty
// when it started).
std::wstring StartCompanion(CompanionStart start, Launcher& launcher, bool wait);
