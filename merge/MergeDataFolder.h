// The data folder Merlix works on, as the command line gave it; empty until it is read.
#pragma once

#include <string>

std::wstring& GetMergeDataFolder();
