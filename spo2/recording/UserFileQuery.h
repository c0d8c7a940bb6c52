// Finding a user's recordings in the data folder by parts of their names.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The recordings (".SpO2" in any letter case) directly in the folder, by name, leaving out
// the one named exactly `excluded` (the live recording being written). Sub-folders and
// other files are never listed.
std::vector<std::wstring> ListUserFiles(const std::filesystem::path& folder, const std::wstring& excluded);

// The blank-separated terms of a query; runs of blanks give no empty terms.
std::vector<std::wstring> SplitQueryTerms(const std::wstring& query);

// The names that contain every term of the query, in their order, compared without regard
// to letter case; a query without terms matches every name.
std::vector<std::wstring> MatchUserFiles(const std::vector<std::wstring>& names, const std::wstring& query);
