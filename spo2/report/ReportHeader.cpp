/*
 * Makes the texts of the report header: the one program-wide title, the user block's duration,
 * start time and date, and the shown forms of age, sex, height and weight, each empty when no
 * value was given. CDrawReportTitle keeps no state of its own; its title is held in the report
 * state through HasCustomReportTitle and CustomReportTitle. CDrawUserInfo formats straight from
 * the two pointers it was given, and GetDuration stays empty until SetDuration has run with a
 * recording.
 */
#include "spo2/report/ReportHeader.h"

#include "common/files/RecordFile.h"
#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/recording/Spo2Data.h"
#include "spo2/recording/UserUnits.h"
#include "spo2/report/ReportState.h"

#include <cstdio>

bool TextDiffers(const std::wstring& a, const std::wstring& b)
{
    return a != b;
}

std::wstring IntToStr(int value)
{
    return std::to_wstring(value);
}

std::wstring FormatTwoDigits(int value)
{
    wchar_t text[16];
    std::swprintf(text, 16, L"%02d", value);
    return text;
}

void CDrawReportTitle::SetTitle(const std::wstring& title)
{
    // Nothing here clears the flag, so once a custom title exists, even the default text passed in
    // afterwards is stored as a fixed string and no longer follows the language.
    if (TextDiffers(GetTitle(), title)) {
        CustomReportTitle() = title;
        HasCustomReportTitle() = true;
    }
}

std::wstring CDrawReportTitle::GetTitle()
{
    return HasCustomReportTitle() ? CustomReportTitle() : GetLngText(STR_ReportTitle);
}

CDrawUserInfo::CDrawUserInfo(const SpO2UserInfo* user, const SpO2DateTime* start) : m_user(user), m_start(start) {}

void CDrawUserInfo::SetDuration(const SpO2Data* data)
{
    if (!data) {
        return;
    }
    const unsigned n = data->GetSampleCount();
    wchar_t text[48];
    // The sample count is formatted as seconds: 3725 gives 01:02:05, and 360000 gives 100:00:00,
    // because the hours are not wrapped.
    std::swprintf(text, 48, L"%02u:%02u:%02u", n / 3600, n % 3600 / 60, n % 60);
    m_duration = text;
}

std::wstring CDrawUserInfo::FormatStartTime() const
{
    if (!m_start) {
        return {};
    }
    return FormatTwoDigits(m_start->GetHour()) + L":" + FormatTwoDigits(m_start->GetMinute()) + L":" +
           FormatTwoDigits(m_start->GetSecond());
}

std::wstring CDrawUserInfo::FormatStartDate() const
{
    // Only a date whose year, month and day are all zero counts as missing; year 5, month 3, day 0
    // still prints as 05/03/00.
    if (!m_start || (m_start->GetYear() == 0 && m_start->GetMonth() == 0 && m_start->GetDay() == 0)) {
        return {};
    }
    return FormatTwoDigits(m_start->GetYear()) + L"/" + FormatTwoDigits(m_start->GetMonth()) + L"/" +
           FormatTwoDigits(m_start->GetDay());
}

std::wstring UserAgeText(int32_t age)
{
    // Zero stands for "not entered", so an age of 0 also shows empty.
    return age == 0 ? std::wstring() : IntToStr(age);
}

std::wstring UserSexText(int32_t sex)
{
    if (sex == 1) {
        return GetLngText(STR_Male);
    }
    if (sex == 2) {
        return GetLngText(STR_Female);
    }
    return {};
}

namespace {

std::wstring TwoDecimalsOrEmpty(double value)
{
    wchar_t text[64];
    std::swprintf(text, 64, L"%.2f", value);
    // The test runs on the rounded text, so every value from 0 up to just below 0.005 shows empty,
    // not only an exact zero.
    return std::wstring(text) == L"0.00" ? std::wstring() : std::wstring(text);
}

} // namespace

std::wstring UserHeightText(int32_t thousandthsCm, int unit)
{
    // The thousandths become a fractional value before the unit conversion: 175000 is passed as
    // 175.0.
    return TwoDecimalsOrEmpty(HeightFromCm(thousandthsCm / 1000.0, unit));
}

std::wstring UserWeightText(int32_t thousandthsKg, int unit)
{
    return TwoDecimalsOrEmpty(WeightFromKg(thousandthsKg / 1000.0, unit));
}

std::wstring JoinLines(const std::wstring& text)
{
    std::wstring joined;
    joined.reserve(text.size());
    for (const wchar_t c : text) {
        // Each CR and LF is dropped on its own, so "a\r\nb" becomes "ab", and a lone "\n" joins
        // its lines in the same way.
        if (c != L'\r' && c != L'\n') {
            joined += c;
        }
    }
    return joined;
}
