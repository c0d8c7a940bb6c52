// The data folder Merlix works on, as the command line gave it (a byte that is no UTF-8
// kept as Paths::ToWide keeps it); empty until it is read.
#pragma once

#include <string>

std::wstring& GetMergeDataFolder();

// Holds the data folder the command line names, and the folder it lies in, from now on
// (Paths::HoldFolder), so that whatever is renamed on their way later moves nothing Merlix
// reads, writes or renames. A folder handed as a held descriptor's path ("/proc/self/fd/<n>",
// as SpO2 starts Merlix) is the folder that descriptor holds, its parent the folder it lies in
// now, and both are named by the paths they have then, never the descriptor's; a plain path
// is taken as the user gave it (relative from the program folder, through links) and named so.
// The path Merlix works on and shows: the path given when the folder cannot be opened (the
// scan then says so).
std::wstring HoldMergeDataFolder(const std::wstring& given);
