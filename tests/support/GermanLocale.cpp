#include "tests/support/GermanLocale.h"

#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <filesystem>

std::string GermanLocale()
{
    static const std::string name = [] {
        // Lives to the end of the program: setlocale reads the files when asked.
        static TempFolder folder;
        const std::filesystem::path localedef = FindProgram("localedef");
        if (localedef.empty()) {
            return std::string();
        }
        // Only the numbers are German (the rest is POSIX): that is all the tests look at,
        // and it builds in a blink where a whole locale takes seconds.
        WriteFileBytes(folder / "source", "LC_NUMERIC\ncopy \"de_DE\"\nEND LC_NUMERIC\n");
        RunProgram(localedef,
                   {"-c", "-i", (folder / "source").string(), "-f", "ISO-8859-1", (folder / "de_DE").string()});
        if (!std::filesystem::exists(folder / "de_DE" / "LC_NUMERIC")) {
            return std::string();
        }
        ::setenv("LOCPATH", folder.Path().c_str(), 1);
        return std::string("de_DE");
    }();
    return name;
}
