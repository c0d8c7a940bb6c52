/*
 * Lists the language names that language tests run over. Also sets up a program folder with a
 * program's shipped language files and loads one of them.
 */
#include "tests/support/ShippedLanguages.h"

#include "common/language/LngTable.h"
#include "tests/support/SourceFolder.h"

std::vector<std::string> ShippedLanguages()
{
    return {"English", "Chinese_Simplified", "Dutch", "French", "German", "Italian", "Spanish", "Russian"};
}

std::vector<std::string> TalvixLanguages()
{
    return {"English", "Chinese", "Dutch", "French", "German", "Italian", "Spanish", "Russian"};
}

void UseShippedLanguage(const std::filesystem::path& programFolder, const std::string& program,
                        const std::string& language)
{
    namespace fs = std::filesystem;
    // Copies the whole Language tree. With only the recursive option, fs::copy fails on files that
    // already exist, so a program folder is set up once.
    fs::copy(SourceFolder() / "res" / program / "Language", programFolder / "Language", fs::copy_options::recursive);
    fs::remove_all(programFolder / "Language" / "source");
    // English loads the empty name, which is the built-in table. Other names get ".lng" appended
    // after widening char by char, which only holds for ASCII names.
    LoadLanguage(language == "English" ? std::wstring() : std::wstring(language.begin(), language.end()) + L".lng");
}
