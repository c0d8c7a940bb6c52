/*
 * Builds the texts and paths under which fetched records are stored: zero-padded dates through
 * swprintf, finding names looked up in the language table by their code, and the step file's path
 * from the record's start and the save time given as a std::tm.
 */
#include "spo2/live/RecordStoreText.h"

#include "common/language/LngTable.h"
#include "common/files/Paths.h"
#include "spo2/app/LanguageKeys.h"

#include <cwchar>

namespace {

// Indexed by finding code; each lookup dereferences the key pointer and asks the language table.
const int* const FindingKeys[] = {&STR_EcgArr_0, &STR_EcgArr_1, &STR_EcgArr_2, &STR_EcgArr_3, &STR_EcgArr_4,
                                  &STR_EcgArr_5, &STR_EcgArr_6, &STR_EcgArr_7, &STR_EcgArr_8, &STR_EcgArr_9,
                                  &STR_EcgArr_10, &STR_EcgArr_11, &STR_EcgArr_12, &STR_EcgArr_13};

} // namespace

std::wstring FormatRecordDateTime(const SpO2DateTime& when)
{
    wchar_t text[96];
    std::swprintf(text, std::size(text), L"%04d-%02d-%02d %02d:%02d:%02d", when.GetYear(), when.GetMonth(),
                  when.GetDay(), when.GetHour(), when.GetMinute(), when.GetSecond());
    return text;
}

std::wstring FormatRecordDate(const SpO2DateTime& when)
{
    wchar_t text[64];
    std::swprintf(text, std::size(text), L"%04d-%02d-%02d", when.GetYear(), when.GetMonth(), when.GetDay());
    return text;
}

std::wstring EcgFindingName(int code)
{
    if (code < 0 || code >= static_cast<int>(std::size(FindingKeys))) {
        return {};
    }
    return GetLngText(*FindingKeys[code]);
}

std::wstring EcgFindingText(const std::array<uint8_t, 6>& codes)
{
    std::wstring text = EcgFindingName(codes[0]);
    // A first code of 0 yields its own name alone; otherwise codes follow until the first 0, so
    // {3, 5, 0, ...} gives name 3, a comma, then name 5.
    if (codes[0] == 0) {
        return text;
    }
    for (size_t i = 1; i < codes.size() && codes[i] != 0; ++i) {
        text += L",";
        text += EcgFindingName(codes[i]);
    }
    return text;
}

std::wstring EcgRemark(int heartRate, const std::wstring& findingText)
{
    return L"HR:" + std::to_wstring(heartRate) + L" " + findingText;
}

StepFile::DateTime StepFileTime(const SpO2DateTime& when)
{
    return {when.GetYear(), when.GetMonth(), when.GetDay(), when.GetHour(), when.GetMinute(), when.GetSecond()};
}

std::filesystem::path StepFilePath(const std::wstring& stepFolder, const SpO2DateTime& start, const std::tm& saved)
{
    // std::tm counts years from 1900 and months from 0, hence the two offsets.
    const StepFile::DateTime savedAt{saved.tm_year + 1900, saved.tm_mon + 1, saved.tm_mday,
                                     saved.tm_hour, saved.tm_min, saved.tm_sec};
    const std::string name = StepFile::FileName(StepFileTime(start), savedAt);
    // Each char of the file name becomes one wchar_t, and the name goes under "Data/" of the
    // folder text, which must already end in a separator.
    return Paths::FromWide(stepFolder + L"Data/" + std::wstring(name.begin(), name.end()));
}
