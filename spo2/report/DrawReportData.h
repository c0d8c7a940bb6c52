// The statistics tables of the oximetry and summary pages: the event table with its SpO2 and
// PR blocks, the SpO2 events per band, the time below each SpO2 level and the two
// analysis-parameter sentences. The texts of every cell are made here, headless, from the
// program-wide report statistics; the drawing (spo2/report/draw) places them through a CDC.
#pragma once

#include "platform/painting/GdiTypes.h"

#include <string>
#include <vector>

class CDC;
class ReportStatistics;

// The band width of the distribution tables and charts for a span of SpO2 levels.
int GetLevelStep(int span);

// One band of the event distribution, levels [low, high). Every band is one step wide except
// the last, which ends at the lower bound when the span is not a multiple of the step.
struct EventBand {
    int high = 0;
    int low = 0;
    friend bool operator==(const EventBand&, const EventBand&) = default;
};
// The bands from the top down; none unless lower < upper.
std::vector<EventBand> EventBands(int upper, int lower);

// The top of the event chart's scale for a number of events: 10 up to 10, then the next
// multiple of 10 up to 100, the next multiple of 100 above.
int EventScaleTop(int total);

// Entry `level` of a per-level table, 0 where the table has none (statistics of no recording
// have empty tables).
int LevelEntry(const std::vector<int>& table, int level);
double LevelEntry(const std::vector<double>& table, int level);

// One row of the event table as drawn.
struct EventTableRow {
    enum class Label { Plain, SpO2, Title, SpO2Title };
    std::wstring label;
    Label style = Label::Plain;
    std::wstring spo2;   // the SpO2 column; empty for none
    std::wstring pulse;  // the PR column; empty for none
};
// The 16 rows under the header, for the desaturation criteria level.
std::vector<EventTableRow> EventTableRows(const ReportStatistics& statistics, int criteriaLevel);

// A row of the two distribution tables: the text of the first and of the second cell.
struct DistributionRow {
    std::wstring level;
    std::wstring value;
};
// " 99 - 95" and the events of that band.
std::vector<DistributionRow> EventDistributionRows(const ReportStatistics& statistics, int upper, int lower);
// "  100" and the percentage of valid time below it.
std::vector<DistributionRow> LevelTableRows(const ReportStatistics& statistics, int upper, int lower);

// The two sentences under the tables, from SpO2 drop, SpO2 minimum duration, pulse change
// and pulse minimum duration.
std::wstring SpO2ParameterSentence(const std::vector<int>& params);
std::wstring PulseParameterSentence(const std::vector<int>& params);

class CDrawReportData {
public:
    CDrawReportData() = default;
    virtual ~CDrawReportData() = default;

    // Only the width counts: it fixes the column grid.
    void SetRect(int left, int top, int right, int bottom) { m_rect = {left, top, right, bottom}; }
    const RECT& GetRect() const { return m_rect; }
    // The column unit: an eighth of the width.
    int ColumnUnit() const { return m_rect.Width() / 8; }
    // The pages draw the rules between their tables this far left of the next table.
    void SetRuleMargin(int margin) { m_ruleMargin = margin; }
    // Where the level table starts right of the event distribution table drawn at `left`: a
    // heading's width and a half past its two columns.
    int LevelTableLeft(int left, int fontH) const { return static_cast<int>(left + 2 * ColumnUnit() + fontH * 1.5); }

    // Drawing (spo2_report_draw). Each table starts at the origin and returns the width and
    // height it used; fonts are Tahoma of fontH, bold headings and normal rows.
    SIZE DrawEventTable(CDC& dc, POINT origin, int fontH, bool print);
    SIZE DrawEventDistributionTable(CDC& dc, POINT origin, int fontH, int upper, int lower, bool print);
    SIZE DrawLevelTable(CDC& dc, POINT origin, int fontH, int upper, int lower, bool print);
    SIZE DrawAnalysisParameters(CDC& dc, const std::vector<int>& params, POINT origin, int fontH);

    // A value cell: the text ends at the right edge of a box 30 units wide (scaled when
    // printing) from the point, running left past the box when wider; its extent.
    SIZE DrawRightAligned(CDC& dc, const std::wstring& text, POINT point, bool print);

private:
    RECT m_rect{0, 0, 1, 1};
    int m_ruleMargin = 0;
};
