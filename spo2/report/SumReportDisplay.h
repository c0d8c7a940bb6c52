// The summary page, the one a physician signs: the event table with the interpretation text
// beside it and the analysis parameters under them, the heading "Graphic Summary", the SpO2
// and pulse strips over the whole recording, and the signature lines with their dates at the
// bottom (two segments, or four with an auditing physician).
//
// Layout and the signature segments are headless; the drawing is in spo2/report/draw.
#pragma once

#include "spo2/report/ReportDisplay.h"

#include <memory>
#include <string>
#include <vector>

class CDrawReportData;

// One signature line: from x1 to x2, its caption under its left end.
struct SignatureSegment {
    int x1 = 0;
    int x2 = 0;
    int captionKey = 0;  // a language id
};
// The segments for a page area and margin: interpreting physician and date, and with the
// auditing signature also auditing physician and date.
std::vector<SignatureSegment> SignatureSegments(const RECT& area, int margin, bool withAudit);

class CSumReportDisplay : public CReportDisplay {
public:
    CSumReportDisplay();
    ~CSumReportDisplay() override;

    void Layout(const RECT& area, bool print) override;

    // Drawing (spo2_report_draw). Loads the whole recording into the strips and draws the
    // page into the context; the signature layout is read from the settings each time.
    void Draw(CDC& dc, const SpO2Data& data, bool print);
    void DrawStatistics(CDC& dc, const std::vector<int>& params, const std::wstring& text, bool print);
    // The text wrapped at the box's width, its own line breaks kept, cut at the box's bottom.
    void DrawInterpretation(CDC& dc, const std::wstring& text, const RECT& box, int fontH, bool print);

    const RECT& GetHeadingRect() const { return m_headingRect; }
    const RECT& GetSignatureRect() const { return m_signatureRect; }
    const RECT& GetStatisticsRect() const { return m_statisticsRect; }
    int GetMargin() const { return m_margin; }
    CDrawReportData& GetTables() const { return *m_tables; }

private:
    void DrawSignatureLines(CDC& dc, bool print);

    RECT m_headingRect{0, 0, 1, 1};
    RECT m_signatureRect{0, 0, 1, 1};
    RECT m_statisticsRect{0, 0, 1, 1};
    int m_margin;
    std::shared_ptr<CDrawReportData> m_tables;
};
