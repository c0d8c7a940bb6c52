/*
 * Maps a language index to its profile file, section and code page, and reads the texts for the
 * current language from that profile. It also fills a title format with a value.
 */
#include "chart/ChartText.h"

#include "chart/ChartStart.h"
#include "common/text/CodePage.h"
#include "common/files/PrivateProfile.h"

namespace {

// The table's order is the language index that the command line gives.
constexpr ChartLanguage kLanguages[] = {
    {L".\\english.ini", L"english", "WINDOWS-1252"},
    {L".\\chinese.ini", L"chinese", "GBK"},
    {L".\\Dutch.ini", L"Dutch", "WINDOWS-1252"},
    {L".\\French.ini", L"French", "WINDOWS-1252"},
    {L".\\German.ini", L"German", "WINDOWS-1252"},
    {L".\\Italian.ini", L"Italian", "WINDOWS-1252"},
    {L".\\Spanish.ini", L"Spanish", "WINDOWS-1252"},
    {L".\\Russian.ini", L"Russian", "WINDOWS-1251"},
};

constexpr int kChineseIndex = 1;
constexpr uint32_t kTextBufferSize = 256;

} // namespace

const ChartLanguage& ChartLanguageFor(int index)
{
    const bool known = index >= 0 && index < static_cast<int>(std::size(kLanguages));
    // An index outside the table, negative or 8 and above, falls back to Chinese rather than the
    // default index.
    return kLanguages[known ? index : kChineseIndex];
}

void SetChartLanguage(int index)
{
    GetChartOptions().languageIndex = index;
    // The code page is switched together with the index, so that files read later decode in that
    // language's encoding.
    CodePage::SetAnsiCodePage(ChartLanguageFor(index).codePage);
}

std::wstring LoadChartText(const wchar_t* key)
{
    const ChartLanguage& language = ChartLanguageFor(GetChartOptions().languageIndex);
    wchar_t buffer[kTextBufferSize] = {};
    const uint32_t length =
        PrivateProfile::GetPrivateProfileString(language.section, key, L"", buffer, kTextBufferSize, language.file);
    // The string is built from the length that was read, not up to the first null.
    return std::wstring(buffer, length);
}

std::wstring FillTitleFormat(const std::wstring& format, const std::wstring& value)
{
    const size_t at = format.find(L"%s");
    if (at == std::wstring::npos) {
        return format;
    }
    // Only the first "%s" is replaced: "A %s of %s" with "X" gives "A X of %s".
    return format.substr(0, at) + value + format.substr(at + 2);
}
