/*
 * Resolves the repository root: a non-empty SUITE_SOURCE wins, and an empty one counts as unset.
 */
#include "tests/support/SourceFolder.h"

#include <cstdlib>

std::filesystem::path SourceFolder()
{
    const char* given = std::getenv("SUITE_SOURCE");
    return given && *given ? std::filesystem::path(given) : std::filesystem::path(SUITE_SOURCE_DIR);
}
