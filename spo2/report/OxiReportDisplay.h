// The oximetry page: a statistics box (the event table, the events per SpO2 band, the time
// below each SpO2 level and the analysis parameters), the heading "Graphic Summary", the SpO2
// and pulse strips over the whole recording and, at the bottom, the events per band as bars
// and the time below each level as a curve.
//
// Layout and the chart geometry are headless; the drawing is in spo2/report/draw.
#pragma once

#include "spo2/report/ReportDisplay.h"

#include <memory>
#include <vector>

class CDrawReportData;
class ReportStatistics;

// The percentage (whole, rounded down) of valid seconds below each level, from upper down to
// lower in steps of 1; 0 throughout without valid seconds.
std::vector<int> TimeBelowPercentages(const ReportStatistics& statistics, int upper, int lower);

// Where a level sits on a chart's level axis that runs from upper at left to lower at
// left + width.
int LevelAxisX(int left, int width, int upper, int lower, int level);

// The bars of the event chart in its plot, one per band of EventBands, from the left: a
// bar's width is its band's share of the plot, rounded up, and its height that of the band's
// events against the scale top. The first bar also counts the events at and above upper.
std::vector<RECT> EventBars(const ReportStatistics& statistics, const RECT& plot, int upper, int lower);

class COxiReportDisplay : public CReportDisplay {
public:
    COxiReportDisplay();
    ~COxiReportDisplay() override;

    void Layout(const RECT& area, bool print) override;

    // Drawing (spo2_report_draw). Loads the whole recording into the strips and draws the
    // page into the context.
    void Draw(CDC& dc, const SpO2Data& data, bool print);
    // The parameters: SpO2 drop, SpO2 minimum duration, pulse change, pulse minimum duration.
    void DrawStatistics(CDC& dc, const std::vector<int>& params, bool print);
    // Both charts measure and draw in the pen and font Draw selects.
    void DrawLevelChart(CDC& dc, int valueTop, int valueBottom, int upper, int lower);
    void DrawEventChart(CDC& dc, int upper, int lower);

    void SetEventRangeMin(int value) { m_eventMin = value; }
    int GetEventRangeMin() const { return m_eventMin; }
    void SetEventRangeMax(int value) { m_eventMax = value; }
    int GetEventRangeMax() const { return m_eventMax; }
    void SetDistRangeMin(int value) { m_levelMin = value; }
    int GetDistRangeMin() const { return m_levelMin; }
    void SetDistRangeMax(int value) { m_levelMax = value; }
    int GetDistRangeMax() const { return m_levelMax; }

    const RECT& GetChartsRect() const { return m_chartsRect; }
    const RECT& GetHeadingRect() const { return m_headingRect; }
    const RECT& GetStatisticsRect() const { return m_statisticsRect; }
    int GetMargin() const { return m_margin; }
    CDrawReportData& GetTables() const { return *m_tables; }

private:
    int m_eventMin = 30;
    int m_eventMax = 100;
    int m_levelMin = 30;
    int m_levelMax = 100;
    RECT m_chartsRect{0, 0, 1, 1};
    RECT m_headingRect{0, 0, 1, 1};
    RECT m_statisticsRect{0, 0, 1, 1};
    int m_margin;
    std::shared_ptr<CDrawReportData> m_tables;
};
