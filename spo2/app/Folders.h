// The four data folders of SpO2 under its program folder, set once at start-up.
#pragma once

#include <filesystem>
#include <string>

// Each value is a full path ending in a separator; empty until SetDataFolders ran.
std::wstring& GetHX37Folder();       // "Z4WReview/HX37/": Talvix and its case database
std::wstring& GetStepFolder();       // "Z4WReview/Step/": Drevik, step.db, the .step files
std::wstring& GetSpo2SingleFolder(); // the spot-check store lives in the step folder
std::wstring& GetJointFolder();      // "Joint/": Merlix

// Assigns the four folders from the program folder (given without a trailing separator).
void SetDataFolders(const std::filesystem::path& programFolder);
