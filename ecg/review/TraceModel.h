// The arithmetic of the ECG trace view: the three display tables, samples per pixel column,
// the vertical scale, the reduction of a column's samples to one value, scroll rows, row
// time labels, and the diagnosis text of an opened case. Plain values only.
#pragma once

#include <cstdint>
#include <string>

class CADODatabase;

// Indexed by the combo selections 0..2.
inline constexpr float kSpeedTable[3] = {12.5f, 25.0f, 50.0f}; // mm/s
inline constexpr float kGainTable[3] = {5.0f, 10.0f, 20.0f};   // mm/mV
inline constexpr int kLinesTable[3] = {2, 3, 4};

// Indexes outside 0..2 are taken as the nearest end.
float SpeedOf(int speedIndex);
float GainOf(int gainIndex);
int LinesOf(int linesIndex);

// Samples of ecg1k.dat per pixel column at 4 px per mm: 20, 10 and 5 (a speed below 1 counts
// as 1).
double SamplesPerPixel(float speed);
// gain x 0.1 as a 32-bit float.
float VerticalFactor(float gain);
// Pixels above the zero line of sample v: trunc((v - 2048) x g x 0.8).
int SampleOffset(int value, float verticalFactor);

// The first sample a trace of width w (pixels) shows at a scroll row.
int FirstSampleOfRow(double samplesPerPixel, int width, int scrollRow);

// One value for a column's run of samples: the last one unless a peak or a dip inside the
// run reaches beyond both ends (then that extreme; both: the truncated mean).
short PickPixelValue(const short* samples, int start, int count);

// Rows of the scroll bar for a derived file of `samples` samples at a speed and width.
int ScrollRows(long long samples, double samplesPerPixel, int width);

// "hh:mm:ss" of a time in milliseconds into the case.
std::wstring RowTimeLabel(long long milliseconds);

// The patient texts of a list row (columns 2, 3 and 4: name, sex text, age).
struct TracePatient {
    std::wstring name;
    std::wstring sex;
    std::wstring age;
};
// "<List_Name>:<name> <List_Sex>:<sex> <List_Age>:<age>", each part only when its text is
// not empty, with the labels as given (the language texts of those keys).
std::wstring PatientText(const TracePatient& patient, const std::wstring& nameLabel, const std::wstring& sexLabel,
                         const std::wstring& ageLabel);

// What the opened case shows: its remark, or "HR:<hr>  <mark>" composed when it has none.
struct CaseTexts {
    std::wstring remark;
    std::wstring doctor;
    std::wstring hr;
    std::wstring mark;
};
std::wstring ComposeDiagnosis(const CaseTexts& texts);
// Reads the case row's remark, doctor, heart rate and mark by its ID (bound); the fields
// read before a database failure are kept, the rest stay empty.
CaseTexts ReadCaseTexts(CADODatabase& database, const std::wstring& id);
