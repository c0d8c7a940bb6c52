// The data folder Merlix works on, as the command line gave it (a byte that is no UTF-8
// kept as Paths::ToWide keeps it); empty until it is read.
#pragma once

#include <string>

std::wstring& GetMergeDataFolder();
