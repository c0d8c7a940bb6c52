/*
 * Lists the colour-scheme folders under the program folder's "colorscheme" folder, sorted ignoring
 * case. It also picks the row to select at start for a saved name, and gives each failed scheme
 * check a pair of language keys (text, caption). PreselectedScheme expects the list
 * ListColorSchemes returns.
 */
#include "spo2/ui/ColorSchemeChoice.h"

#include "common/files/Paths.h"
#include "common/text/TextCase.h"
#include "spo2/app/LanguageKeys.h"

#include <algorithm>
#include <iterator>
#include <system_error>

std::vector<std::wstring> ListColorSchemes(const std::filesystem::path& programFolder)
{
    std::vector<std::wstring> names;
    // Failures are reported through this code and never thrown: if the folder is missing or the
    // iterator cannot step, the loop ends and the names read so far are returned.
    std::error_code error;
    std::filesystem::directory_iterator it(Paths::Reached(programFolder / "colorscheme"), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (it->is_directory(error))
            names.push_back(Paths::ToWide(it->path().filename()));
    }
    // The list keeps itself sorted the way the system's lists do: letters ignoring case.
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        const std::wstring la = TextCase::Lower(a);
        const std::wstring lb = TextCase::Lower(b);
        // Names equal once lowered fall back to exact order, so "Blue" comes before "blue" every
        // time.
        return la != lb ? la < lb : a < b;
    });
    return names;
}

int PreselectedScheme(const std::vector<std::wstring>& names, const std::wstring& saved)
{
    if (names.empty())
        return -1;
    const auto found = std::find(names.begin(), names.end(), saved);
    // A saved name that differs only in case counts as not found. For example, with names {a, b,
    // c}, saved "b" gives row 1 and saved "B" gives row 0.
    return found == names.end() ? 0 : static_cast<int>(std::distance(names.begin(), found));
}

SchemeMessage SchemeColorValueMessage()
{
    return {STR_Configerror, STR_SCHEME_ERROR};
}

SchemeMessage SchemeMissingMessage(int bitmap)
{
    const int kTexts[] = {STR_Spo2maperror,          STR_Pulsemaperror,  STR_PImaperror,
                                     STR_Decimal_pointmaperror, STR_Spo2Alarmerror, STR_PulseAlarmerror};
    // Clamping keeps any bitmap number inside the table: -3 gives the spo2map text and 9 gives the
    // pulse_alarm text.
    return {kTexts[std::clamp(bitmap, 0, 5)], STR_SCHEME_ERROR};
}

SchemeMessage SchemeSizeMessage(int bitmap)
{
    const int kTexts[] = {STR_Spo2mapwidtherror,          STR_Pulsemapwidtherror, STR_PImapwidtherror,
                                     STR_Decimal_pointmapwidtherror, STR_Spo2Alarmsizeerror, STR_PulseAlarmsizeerror};
    return {kTexts[std::clamp(bitmap, 0, 5)], STR_SCHEME_ERROR};
}

SchemeMessage SchemeNoRowMessage()
{
    return {STR_PleaseCheckColorScheme, STR_WARRING};
}
