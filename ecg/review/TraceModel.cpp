/*
 * Turns the trace view's combo selections into display values and does the per-column drawing
 * arithmetic. Indexes pick table entries, speed gives samples per pixel column, gain gives the
 * vertical factor SampleOffset scales by, and PickPixelValue reduces each column's run. ScrollRows
 * and FirstSampleOfRow both count width - 1 columns per row, so row starts agree with the scroll
 * count.
 */
#include "ecg/review/TraceModel.h"

#include "common/store/AdoRecordset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>

namespace {

// Every table lookup goes through here, so no index reads past the three entries: -1 gives entry
// 0, 7 gives entry 2.
int Clamp3(int index)
{
    return std::clamp(index, 0, 2);
}

} // namespace

float SpeedOf(int speedIndex)
{
    return kSpeedTable[Clamp3(speedIndex)];
}

float GainOf(int gainIndex)
{
    return kGainTable[Clamp3(gainIndex)];
}

int LinesOf(int linesIndex)
{
    return kLinesTable[Clamp3(linesIndex)];
}

double SamplesPerPixel(float speed)
{
    const double s = speed < 1.0f ? 1.0 : static_cast<double>(speed);
    // Equals 250 / speed: speed 25 gives 10, 12.5 gives 20, 50 gives 5.
    return (25.0 / s) * 10.0;
}

float VerticalFactor(float gain)
{
    return static_cast<float>(static_cast<double>(gain) * 0.1);
}

int SampleOffset(int value, float verticalFactor)
{
    // 2048 is the zero line. At gain 10 (factor 1.0) the value 2548 gives 500 x 0.8 = 400;
    // truncation goes toward zero, so 2047 at gain 5 gives -0.4 and thus 0.
    return static_cast<int>(std::trunc((value - 2048) * static_cast<double>(verticalFactor) * 0.8));
}

int FirstSampleOfRow(double samplesPerPixel, int width, int scrollRow)
{
    // Each row covers width - 1 columns: 10 samples per pixel, width 801 and row 2 start at sample
    // 16000.
    return static_cast<int>(samplesPerPixel * (width - 1) * scrollRow);
}

short PickPixelValue(const short* samples, int start, int count)
{
    if (count <= 0) {
        return 0;
    }
    const short* run = samples + start;
    const short first = run[0];
    const short last = run[count - 1];
    short high = first;
    short low = first;
    long long sum = 0;
    for (int i = 0; i < count; ++i) {
        high = std::max(high, run[i]);
        low = std::min(low, run[i]);
        sum += run[i];
    }
    // An extreme counts only when it lies strictly beyond both ends: for {5, 9, 6} the high 9
    // exceeds 6, so 9 is drawn; for {5, 6, 7} neither holds and the last, 7, is drawn.
    const bool peak = high > std::max(first, last);
    const bool dip = low < std::min(first, last);
    if (peak && dip) {
        return static_cast<short>(sum / count);
    }
    if (peak) {
        return high;
    }
    if (dip) {
        return low;
    }
    return last;
}

int ScrollRows(long long samples, double samplesPerPixel, int width)
{
    if (width < 2 || samples <= 0) {
        return 0;
    }
    const long long columns = static_cast<long long>(static_cast<double>(samples) / samplesPerPixel);
    const long long perRow = width - 1;
    long long rows = columns / perRow;
    // A leftover of one column adds no row, two or more do: with 800 columns per row, 1601 columns
    // give 2 rows and 1602 give 3.
    if (columns % perRow > 1) {
        ++rows;
    }
    return static_cast<int>(std::min<long long>(rows, 0x7FFFFFFF));
}

std::wstring RowTimeLabel(long long milliseconds)
{
    const long long sec = milliseconds / 1000;
    wchar_t text[64];
    // 3725000 ms gives 3725 seconds and "01:02:05"; hours do not wrap at 24.
    std::swprintf(text, 64, L"%02lld:%02lld:%02lld", sec / 3600, (sec % 3600) / 60, sec % 60);
    return text;
}

std::wstring PatientText(const TracePatient& patient, const std::wstring& nameLabel, const std::wstring& sexLabel,
                         const std::wstring& ageLabel)
{
    std::wstring info;
    if (!patient.name.empty()) {
        info += nameLabel + L":" + patient.name;
    }
    if (!patient.sex.empty()) {
        info += L" " + sexLabel + L":" + patient.sex;
    }
    if (!patient.age.empty()) {
        info += L" " + ageLabel + L":" + patient.age;
    }
    return info;
}

std::wstring ComposeDiagnosis(const CaseTexts& texts)
{
    if (!texts.remark.empty()) {
        return texts.remark;
    }
    std::wstring composed;
    if (!texts.hr.empty()) {
        composed += L"HR:" + texts.hr + L"  ";
    }
    composed += texts.mark;
    return composed;
}

CaseTexts ReadCaseTexts(CADODatabase& database, const std::wstring& id)
{
    CaseTexts texts;
    CADORecordset recordset(&database);
    try {
        CADOCommand command(&database, L"Select * From [CaseManage] Where ID = ?");
        wchar_t* end = nullptr;
        const long long number = std::wcstoll(id.c_str(), &end, 10);
        // A whole ID in 1..0x7FFFFFFF is bound as an integer and anything else as text, so "42"
        // matches an integer ID while "abc" or "0" is bound as the text itself.
        if (!id.empty() && end && *end == L'\0' && number > 0 && number <= 0x7FFFFFFF) {
            command.AddParameter(CADOParameter(static_cast<int>(number)));
        } else {
            command.AddParameter(CADOParameter(id));
        }
        if (recordset.Open(command) && !recordset.IsEOF()) {
            recordset.GetFieldValue(L"CaseRemark", texts.remark);
            recordset.GetFieldValue(L"Doctor", texts.doctor);
            recordset.GetFieldValue(L"CaseHR", texts.hr);
            recordset.GetFieldValue(L"CaseMark", texts.mark);
        }
    } catch (const CADOException&) {
    } catch (const AdoComError&) {
    }
    // Closing is kept out of the query's try so a failing close cannot lose texts already read;
    // its errors are dropped.
    try {
        recordset.Close();
    } catch (...) {
    }
    return texts;
}
