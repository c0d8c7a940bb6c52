// Failures that the platform layer meets where Windows fails a call with a code (a dialog
// resource that is missing, for instance): one line each for the program's log. Without
// a sink installed the line goes to the Qt warning output.
#pragma once

#include <functional>
#include <string>

using PlatformLogSink = std::function<void(const std::wstring&)>;

// The program's log; an empty sink restores the warning output.
void SetPlatformLogSink(PlatformLogSink sink);

void PlatformLog(const std::wstring& text);
