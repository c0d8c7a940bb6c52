// One place that turns the programs' Windows-style paths into paths on this machine.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Paths {

// The folder of the running executable (no trailing separator).
std::filesystem::path ProgramFolder();

// Tests and tools point the program folder elsewhere; an empty path restores the default.
void SetProgramFolder(const std::filesystem::path& folder);

// Turns a Windows-style path ("log\2024-03-05.txt", ".\Data\", "..\Common\Settings.ini",
// "C:\x" is left as "C:/x") into a native path: backslashes become slashes and a relative
// path is taken relative to the program folder.
std::filesystem::path Resolve(std::wstring_view windowsPath);

// The path with backslashes turned into slashes, nothing else changed.
std::wstring ToNativeSeparators(std::wstring_view windowsPath);

// Finds an existing path whose components match ignoring case (Windows file names do);
// the exact path wins when it exists. Returns nothing when no match exists.
std::optional<std::filesystem::path> FindIgnoringCase(const std::filesystem::path& path);

// Resolve, then FindIgnoringCase; falls back to the resolved path when nothing matches.
std::filesystem::path ResolveExisting(std::wstring_view windowsPath);

// Wide text <-> native path. Names are bytes here, not always UTF-8: a byte that is no
// UTF-8 becomes U+DC80 to U+DCFF in the text and that byte again in the path, so a folder
// of any name survives the way through text. Text for display only may show those as boxes.
std::filesystem::path FromWide(std::wstring_view text);
std::wstring ToWide(const std::filesystem::path& path);

} // namespace Paths
