// A parameterised test's name made from its case's name, for cases named in words: a test name
// holds only letters, digits and underscores, so every run of other characters becomes one
// underscore ("invalid date, a day on" is invalid_date_a_day_on).
#pragma once

#include <gtest/gtest.h>

#include <string>

template <typename Case>
std::string CaseTestName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name;
    bool gap = false;
    for (const char c : std::string(info.param.name)) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit) {
            gap = true;
            continue;
        }
        if (gap && !name.empty()) {
            name += '_';
        }
        gap = false;
        name += c;
    }
    return name;
}
