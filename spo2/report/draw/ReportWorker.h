// The report renderer: one page of one report kind drawn into any device context through the
// page frame (report name, title, user block, the page itself, signature), laid out on the
// whole page the printer reports. It keeps its own copy of everything it draws from (the
// recording shared, the user and start-time blocks copied), so a page can be drawn whatever
// happens to the review that made it while a job pumps the window messages, and on a thread
// of the job's own while the review draws the same recording: the renderer only reads it.
#pragma once

#include "common/files/RecordFile.h"
#include "platform/painting/GdiTypes.h"
#include "spo2/report/PrintWorker.h"
#include "spo2/report/ReportHeader.h"

#include <memory>

class CFullStudyDisplay;
class COxiReportDisplay;
class CReportDisplay;
class CStripChartDisplay;
class CSumReportDisplay;
class SpO2Data;

class ReportWorker : public PrintWorker {
public:
    // The page of the kind is made here (none for a kind other than 1 to 4) and given the
    // start second of the day. The strip chart is laid out for a 1024 x 768 reference page;
    // an empty reference page counts as that size too.
    ReportWorker(int kind, std::shared_ptr<const SpO2Data> recording, const SpO2UserInfo& user,
                 const SpO2DateTime& start, int span, const RECT& reference, int startSecondOfDay, int scrollPosition);
    ~ReportWorker() override;

    // Draws page number page (from 1) on the page size of SetPageMetrics; without a recording
    // the page stays blank. Always true.
    bool RenderPage(CDC& dc, int page) override;

    int GetKind() const { return m_kind; }
    const std::shared_ptr<const SpO2Data>& GetRecording() const { return m_recording; }
    const SpO2UserInfo& GetUserInfo() const { return m_user; }
    const SpO2DateTime& GetStartTime() const { return m_start; }
    int GetSpan() const { return m_span; }
    const RECT& GetReferencePage() const { return m_reference; }
    int GetStartSecondOfDay() const { return m_startSecondOfDay; }
    int GetScrollPosition() const { return m_scrollPosition; }
    // The drawing area of the page last rendered.
    const RECT& GetArea() const { return m_area; }
    // The page of the kind; null for the other kinds.
    CReportDisplay* Page() const;
    CFullStudyDisplay* FullStudyPage() const { return m_fullStudy.get(); }

private:
    // The full-study page number page: its paging computed for the recording, then drawn.
    void RenderFullStudyPage(CDC& dc, int page);

    RECT m_area{};
    std::shared_ptr<CStripChartDisplay> m_stripChart;
    std::shared_ptr<COxiReportDisplay> m_oximetry;
    std::shared_ptr<CSumReportDisplay> m_summary;
    std::shared_ptr<CFullStudyDisplay> m_fullStudy;
    SpO2UserInfo m_user;
    SpO2DateTime m_start;
    std::shared_ptr<CDrawUserInfo> m_userBlock;
    CDrawReportTitle m_title;
    int m_kind;
    std::shared_ptr<const SpO2Data> m_recording;
    int m_span;
    RECT m_reference;
    int m_startSecondOfDay;
    int m_scrollPosition;
};
