#include "spo2/live/AlarmInput.h"

#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"

#include <climits>

bool ReadWholeNumber(const std::wstring& text, int& value)
{
    size_t i = 0;
    while (i < text.size() && text[i] == L' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) {
        negative = text[i] == L'-';
        ++i;
    }
    const size_t digitsFrom = i;
    long long number = 0;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
        number = number * 10 + (text[i] - L'0');
        if (number > INT_MAX) {
            return false;
        }
        ++i;
    }
    if (i == digitsFrom) {
        return false;
    }
    while (i < text.size() && text[i] == L' ') {
        ++i;
    }
    if (i != text.size()) {
        return false;
    }
    value = static_cast<int>(negative ? -number : number);
    return true;
}

AlarmInputCheck ValidateAlarmInput(const AlarmSettingTexts& texts)
{
    AlarmInputCheck check;
    AlarmSettingValues& v = check.values;
    const bool spo2UpperRead = ReadWholeNumber(texts.spo2Upper, v.spo2Upper);
    const bool spo2LowerRead = ReadWholeNumber(texts.spo2Lower, v.spo2Lower);
    const bool prUpperRead = ReadWholeNumber(texts.prUpper, v.prUpper);
    const bool prLowerRead = ReadWholeNumber(texts.prLower, v.prLower);
    const bool pauseRead = ReadWholeNumber(texts.pauseSeconds, v.pauseSeconds);
    if (!spo2UpperRead) {
        v.spo2Upper = 0;
    }
    if (!spo2LowerRead) {
        v.spo2Lower = 0;
    }
    if (!prUpperRead) {
        v.prUpper = 0;
    }
    if (!prLowerRead) {
        v.prLower = 0;
    }
    if (!pauseRead) {
        v.pauseSeconds = 0;
    }

    auto fail = [&check](AlarmField field, const std::wstring& line) {
        check.message += line + L"\r\n";
        if (check.firstFailed == AlarmField::None) {
            check.firstFailed = field;
        }
    };
    auto outside = [](bool read, int value, int low, int high) { return !read || value < low || value > high; };
    const std::wstring spo2Range = L"[0,100]";
    const std::wstring prRange = L" [30,254]";

    const bool spo2UpperBad = outside(spo2UpperRead, v.spo2Upper, 0, 100);
    const bool spo2LowerBad = outside(spo2LowerRead, v.spo2Lower, 0, 100);
    if (spo2UpperBad) {
        fail(AlarmField::SpO2Upper, GetLngText(STR_Spo2UpperLimitRange) + spo2Range);
    }
    if (spo2LowerBad) {
        fail(AlarmField::SpO2Lower, GetLngText(STR_Spo2LowerLimitRange) + spo2Range);
    }
    // Compared also when a limit is out of range, so every fault shows at once; a text
    // that is no number has nothing to compare.
    if (spo2UpperRead && spo2LowerRead && v.spo2Lower > v.spo2Upper) {
        fail(AlarmField::SpO2Lower, GetLngText(STR_Spo2LowerExceedUpper));
    }
    const bool prUpperBad = outside(prUpperRead, v.prUpper, 30, 254);
    const bool prLowerBad = outside(prLowerRead, v.prLower, 30, 254);
    if (prUpperBad) {
        fail(AlarmField::PRUpper, GetLngText(STR_PRUpperLimitRange) + prRange);
    }
    if (prLowerBad) {
        fail(AlarmField::PRLower, GetLngText(STR_PRLowerLimitRange) + prRange);
    }
    if (prUpperRead && prLowerRead && v.prLower > v.prUpper) {
        fail(AlarmField::PRLower, GetLngText(STR_PRLowerExceedUpper));
    }
    if (outside(pauseRead, v.pauseSeconds, 0, 600)) {
        fail(AlarmField::Pause, GetLngText(STR_AlarmSoundPauseTimeRange) + L" [0 ,600]");
    }
    return check;
}
