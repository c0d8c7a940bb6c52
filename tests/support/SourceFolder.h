// The repository's root, for tests that read files shipped with the programs (res/...).
#pragma once

#include <filesystem>

// $SUITE_SOURCE when set, else the root this test program was built from.
std::filesystem::path SourceFolder();
