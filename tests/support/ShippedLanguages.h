// The languages the programs ship, for tests that go through every one of them: the names as
// test parameters (English first) and a program folder set up in one of them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// The shipped languages by their file names less ".lng".
std::vector<std::string> ShippedLanguages();
// Talvix's shipped languages by their file titles (language/<title>.ini), in the same order.
std::vector<std::string> TalvixLanguages();

// A parameterised test's name: the language itself.
inline std::string LanguageTestName(const ::testing::TestParamInfo<std::string>& info)
{
    return info.param;
}

// Copies the program's shipped language files (res/<program>/Language, without the source of
// the translations) into the program folder and loads the language: English is the built-in
// table.
void UseShippedLanguage(const std::filesystem::path& programFolder, const std::string& program,
                        const std::string& language);
