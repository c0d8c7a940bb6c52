// The checks of the alarm settings dialog, on the texts of its five edits: which fields fail
// and the message that lists them.
#pragma once

#include "platform/WholeNumber.h"

#include <string>

struct AlarmSettingValues {
    int spo2Upper = 0;
    int spo2Lower = 0;
    int prUpper = 0;
    int prLower = 0;
    int pauseSeconds = 0;
    std::wstring soundPath;
};

// The five edits as typed.
struct AlarmSettingTexts {
    std::wstring spo2Upper;
    std::wstring spo2Lower;
    std::wstring prUpper;
    std::wstring prLower;
    std::wstring pauseSeconds;
};

// The fields in the order they are checked.
enum class AlarmField { None, SpO2Upper, SpO2Lower, PRUpper, PRLower, Pause };

struct AlarmInputCheck {
    AlarmSettingValues values;  // the numbers read (0 for a text that is none)
    std::wstring message;       // one line ending "\r\n" per failed check; empty when all pass
    AlarmField firstFailed = AlarmField::None;
};

// Which of the five edits held a whole number (ReadWholeNumber, platform/WholeNumber.h).
struct AlarmFieldsRead {
    bool spo2Upper = false;
    bool spo2Lower = false;
    bool prUpper = false;
    bool prLower = false;
    bool pauseSeconds = false;
};

// Runs every check in order, each failure adding its line: SpO2 upper and lower in 0..100,
// lower not above upper; PR upper and lower in 30..254, lower not above upper; pause in
// 0..600. A text that is not a whole number fails its range check and is not compared.
AlarmInputCheck ValidateAlarmInput(const AlarmSettingTexts& texts);
// The same checks on numbers already read; a field not read counts as 0 and fails its range.
AlarmInputCheck ValidateAlarmNumbers(const AlarmSettingValues& values, const AlarmFieldsRead& read);
