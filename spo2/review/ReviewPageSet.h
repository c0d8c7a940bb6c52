// The review's four report pages, one of each kind, made when the view is and kept for its
// life: the page displays as the review core drives them. The drawing side reads the pages
// from here to draw them.
#pragma once

#include "spo2/review/ReviewHost.h"

#include <memory>

class CFullStudyDisplay;
class COxiReportDisplay;
class CReportDisplay;
class CStripChartDisplay;
class CSumReportDisplay;

class ReviewPageSet : public ReviewPages {
public:
    ReviewPageSet();
    ~ReviewPageSet() override;

    void SetStartTime(int kind, int secondsOfDay) override;
    int GetStartTime(int kind) const override;
    void SetDataWindow(int kind, const std::shared_ptr<SpO2Data>& recording, unsigned count, int tickStep, int start,
                       bool absolute) override;
    void SetAntiAliasing(int kind, bool on) override;
    void SetExcludedRanges(int kind, const SpO2Data& recording) override;
    void SetEvents(int kind, const SpO2Data& recording) override;
    void Layout(int kind, const RECT& area) override;
    void SetDisplayRanges(int maxSpO2, int minSpO2, int maxPulse, int minPulse, int maxPI, int minPI) override;
    void ShowTrends(bool spo2, bool pulse, bool pi) override;
    void SetAxisCaptions() override;
    void ScrollBy(const std::shared_ptr<SpO2Data>& recording, int seconds) override;
    bool HitTest(POINT point) const override;
    int PointToTime(POINT point) const override;
    void SetSelection(POINT anchor) override;
    int ComputePageCount(unsigned sampleCount) override;
    void BuildPageOffsets() override;
    void SetCurrentPage(int page) override;
    int GetCurrentPage() const override;

    // The page of a kind (1 to 4); null for another kind.
    CReportDisplay* Page(int kind) const;
    CStripChartDisplay& StripChart() const { return *m_stripChart; }
    COxiReportDisplay& Oximetry() const { return *m_oximetry; }
    CFullStudyDisplay& FullStudy() const { return *m_fullStudy; }
    CSumReportDisplay& Summary() const { return *m_summary; }

private:
    std::shared_ptr<CStripChartDisplay> m_stripChart;
    std::shared_ptr<COxiReportDisplay> m_oximetry;
    std::shared_ptr<CFullStudyDisplay> m_fullStudy;
    std::shared_ptr<CSumReportDisplay> m_summary;
};
