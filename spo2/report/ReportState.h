// What every report page reads of the program-wide report settings: which trend bands are
// shown, the value ranges of the trend axes, the bounds of the oximetry page's two
// distribution tables, the custom report title and the signature layout. Each value lives
// for the whole process; the getters of the ranges and bounds return references through
// which the main window and the review also write.
#pragma once

#include <string>

bool GetShowSpO2Trend();
bool GetShowPulseTrend();
bool GetShowPITrend();
// Stores the value only when it differs from the current one.
void SetShowSpO2Trend(bool show);
void SetShowPulseTrend(bool show);
void SetShowPITrend(bool show);

// Trend axis ranges: SpO2 in percent (70..100 at start), pulse in beats a minute
// (30..120), perfusion index in hundredths of a percent (0..2500).
int& GetDisplayMaxSpO2();
int& GetDisplayMinSpO2();
int& GetDisplayMaxPulse();
int& GetDisplayMinPulse();
int& GetDisplayMaxPI();
int& GetDisplayMinPI();

// The oximetry page's distribution bounds, SpO2 percent (30..100 each at start).
int& GetReportDistRangeMin();
int& GetReportDistRangeMax();
int& GetReportEventRangeMin();
int& GetReportEventRangeMax();
void SetReportDistributionRanges(int distMin, int distMax, int eventMin, int eventMax);

// The custom report title: whether one was set, and its text. Not saved.
bool& HasCustomReportTitle();
std::wstring& CustomReportTitle();

// SpO2.ini [General] "Review Signature" is exactly "true": the summary page signs with four
// segments (interpreting and auditing physician, each with a date) instead of two.
bool IsKeepAuditSignaturePosition();

// Puts every value above, and the print scale, back as at program start (tests).
void ResetReportState();
