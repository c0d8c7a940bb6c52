/*
 * Holds command-line options in one process-wide OptionMap. The narrow ParseOptions widens each
 * argument from UTF-8 and hands the vector to the wide one, which records --key=value pairs in the
 * map.
 */
#include "spo2/app/Options.h"

#include "common/text/CodePage.h"

#include <vector>

std::wstring OptionMap::Value(const std::wstring& key) const
{
    const auto it = m_values.find(key);
    return it == m_values.end() ? std::wstring() : it->second;
}

OptionMap& GetOptions()
{
    static OptionMap options;
    return options;
}

void ParseOptions(int argc, const wchar_t* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        // A null entry reads as empty and is then skipped for lacking "=".
        const std::wstring arg = argv[i] ? argv[i] : L"";
        const size_t eq = arg.find(L'=');
        // eq <= 2 rejects "--=x" and an argument whose first "=" comes before the key. "--a=1" has
        // eq 3 and gives key "a" with value "1". Arguments with no "=" are ignored.
        if (eq == std::wstring::npos || eq <= 2 || arg.compare(0, 2, L"--") != 0) {
            continue;
        }
        // Set overwrites, so a repeated key keeps its last value.
        GetOptions().Set(arg.substr(2, eq - 2), arg.substr(eq + 1));
    }
}

void ParseOptions(int argc, const char* const* argv)
{
    std::vector<std::wstring> wide;
    wide.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        // Argument 0 is converted too, so the indexes still line up with the wide parser, which
        // skips it.
        wide.push_back(CodePage::Utf8ToWide(argv[i] ? argv[i] : ""));
    }
    std::vector<const wchar_t*> pointers;
    for (const auto& w : wide) {
        pointers.push_back(w.c_str());
    }
    ParseOptions(argc, pointers.data());
}

bool ParseCommandLine(int argc, const char* const* argv)
{
    // A negative count, or a null vector with a positive count, is refused before the map is
    // touched. A count of 0 with a null vector is accepted and adds nothing.
    if (argc < 0 || (argc > 0 && !argv)) {
        return false;
    }
    ParseOptions(argc, argv);
    return true;
}

bool IsOptionEnableSetDevUID()
{
    return GetOptions().IsTrue(L"EnableSetDevUID");
}

bool IsOptionFDDTCmd()
{
    return GetOptions().IsTrue(L"FD&DTCmd");
}
