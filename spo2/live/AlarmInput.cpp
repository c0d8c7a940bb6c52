/*
 * Checks the five alarm-setting texts from the dialog. It reads each text as a whole number and
 * records which ones parsed, then runs range and order checks on the numbers. Each failed check
 * adds one message line, and the first field that failed is kept for focusing.
 */
#include "spo2/live/AlarmInput.h"

#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"

AlarmInputCheck ValidateAlarmInput(const AlarmSettingTexts& texts)
{
    AlarmSettingValues values;
    AlarmFieldsRead read;
    // Each flag records whether ReadWholeNumber accepted its text. The value it wrote is kept only
    // for fields that were read.
    read.spo2Upper = ReadWholeNumber(texts.spo2Upper, values.spo2Upper);
    read.spo2Lower = ReadWholeNumber(texts.spo2Lower, values.spo2Lower);
    read.prUpper = ReadWholeNumber(texts.prUpper, values.prUpper);
    read.prLower = ReadWholeNumber(texts.prLower, values.prLower);
    read.pauseSeconds = ReadWholeNumber(texts.pauseSeconds, values.pauseSeconds);
    return ValidateAlarmNumbers(values, read);
}

AlarmInputCheck ValidateAlarmNumbers(const AlarmSettingValues& values, const AlarmFieldsRead& read)
{
    AlarmInputCheck check;
    AlarmSettingValues& v = check.values;
    v = values;
    const bool spo2UpperRead = read.spo2Upper;
    const bool spo2LowerRead = read.spo2Lower;
    const bool prUpperRead = read.prUpper;
    const bool prLowerRead = read.prLower;
    const bool pauseRead = read.pauseSeconds;
    // A field that was not read is reported as 0 in check.values, whatever the caller passed.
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

    // The first failure fixes firstFailed; later failures only add lines. So SpO2 lower can add
    // two lines, one for range and one for order, and still be named once.
    auto fail = [&check](AlarmField field, const std::wstring& line) {
        check.message += line + L"\r\n";
        if (check.firstFailed == AlarmField::None) {
            check.firstFailed = field;
        }
    };
    auto outside = [](bool read, int value, int low, int high) { return !read || value < low || value > high; };
    const std::wstring spo2Range = L"[0,100]";
    const std::wstring prRange = L" [30,254]";

    // Example: upper "90", lower "95" both pass 0..100, but 95 > 90 adds the lower-exceeds-upper
    // line against SpO2Lower. Upper "abc" fails its range and skips the comparison.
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
    // Example: 700 fails because it is above 600; 0 passes, since the range is inclusive.
    if (outside(pauseRead, v.pauseSeconds, 0, 600)) {
        fail(AlarmField::Pause, GetLngText(STR_AlarmSoundPauseTimeRange) + L" [0 ,600]");
    }
    return check;
}
