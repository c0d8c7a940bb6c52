// The ECG report page laid out in printer device units (600 dpi): the page geometry, the
// millimetre grid, the six trace rows and their texts. Plain arithmetic; the drawing code
// turns it into calls on a device context.
#pragma once

#include "common/files/HeldFile.h"

#include <string>
#include <vector>

// Edges as a Windows rectangle: right and bottom one past the last pixel.
struct ReportRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const ReportRect&) const = default;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// The page's parts for a drawing rectangle D at print scale s (1.0 at 600 dpi).
struct ReportGeometry {
    ReportRect page;          // D
    ReportRect inner;         // R: D less the margins
    ReportRect traceBox;      // whole 25 mm cells plus one pixel wide, centred in R
    ReportRect bottomBox;     // below the trace box down to R's bottom
    ReportRect diagnosisArea; // inside the bottom box
};
ReportGeometry ComputeReportGeometry(const ReportRect& page, double scale);

// Pixels per 5 mm at 600 dpi.
inline constexpr double kReportPixelsPer5mm = 118.2;

// A dot of the millimetre grid: its top-left corner and size.
struct ReportDot {
    int x = 0;
    int y = 0;
    int size = 0;
};
// The dot grid: 2 px dots at every millimetre, 3 px dots every half millimetre along the
// 5 mm lines.
std::vector<ReportDot> ReportGridDots(const ReportRect& box);

struct ReportLine {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
// The line grid (5 mm), for targets that are not in device pixels.
std::vector<ReportLine> ReportGridLines(const ReportRect& box);

// Whole 5 mm cells across the box.
int ReportCells(int width);
// Samples of ecg1k.dat per 5 mm at the speed: 400, 200, 100.
float ReportSamplesPerCell(float speed);
// Samples the page reads from firstSample: six rows' worth, at most what the file holds
// after firstSample, and never below 0 (a first sample past the end prints no trace).
int ReportSampleCount(int cells, float samplesPerCell, int fileSamples, int firstSample);

struct ReportRow {
    int start = 0;        // first sample of the row, counted from firstSample
    int count = 0;        // samples drawn in the row
    int zeroLine = 0;     // y of the value 2048
    std::wstring label;   // start time "hh:mm:ss"
    int labelX = 0;
    int labelY = 0;
};
// The rows that have samples, from row 0 on; the first empty row ends them.
std::vector<ReportRow> ReportRows(const ReportRect& box, int cells, float samplesPerCell, int count, int firstSample);
// y of a sample value on a row, kept inside the box; g = gain x 0.1.
int ReportSampleY(int value, float g, int zeroLine, const ReportRect& box);
// x of the i-th sample of a row.
int ReportSampleX(int i, float samplesPerCell, const ReportRect& box);
// "%02d:%02d:%02d" of a time in milliseconds.
std::wstring ReportTimeLabel(int milliseconds);

// The header over the trace: "<info> <Speed>:<speed>mm/s <Gain>:<gain> mm/mV".
std::wstring ReportHeaderText(const std::wstring& info, const std::wstring& speedText, float speed,
                              const std::wstring& gainText, float gain);

// What one printed report shows of the open case, taken from the review page when it
// prints: its texts, the sample file as the trace holds it and the view (first sample, speed
// and gain).
struct ReportPageData {
    std::wstring diagnosis;
    std::wstring doctor;
    std::wstring patientInfo; // name, sex and age as the screen header composes them
    std::wstring checkTime;
    HeldFile ecg1k;
    int firstSample = 0;
    float speed = 25.0f; // mm/s
    float gain = 10.0f;  // mm/mV
};
