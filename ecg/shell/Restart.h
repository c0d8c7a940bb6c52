// Ending Talvix from inside a dialog with an exit code, and starting a fresh copy of it: a
// settings change that takes effect only at start-up restarts the program.
#pragma once

#include <optional>
#include <string>

// The exit code of a run that ended because it restarted itself.
inline constexpr int kRestartExitCode = 16;

// Ends every running event loop with the code (the main dialog's too) and remembers it for
// the program's own exit.
void PostQuitMessage(int exitCode);
// The code given to PostQuitMessage, when it was called.
std::optional<int> PostedQuitCode();

// Starts exeDir + "Talvix" without arguments through the launcher, in its folder, marked as a
// restarted copy (it waits a few seconds for this one to let go of the one-copy claim): the
// program folder's own, reached through the folder held since the start, whatever has been
// renamed on its way since. What the user is told when it could not be started, naming the
// program's path and why (empty when it started).
std::wstring StartRestartedCopy(const std::wstring& exeDir);
// True in a copy started that way.
bool IsRestartedCopy();
