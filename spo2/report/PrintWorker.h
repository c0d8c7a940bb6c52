// The page renderer a printer drives: told once per job how large the page is in device
// units and at what resolution, it draws one numbered page at a time into a CDC.
#pragma once

class CDC;

class PrintWorker {
public:
    virtual ~PrintWorker() = default;
    // Draws page number page (from 1) into the device context.
    virtual bool RenderPage(CDC& dc, int page) = 0;

    // A dpiY of 0 stores dpiX for both.
    void SetPageMetrics(int width, int height, int dpiX, int dpiY);
    int GetPageWidth() const { return m_pageWidth; }
    int GetPageHeight() const { return m_pageHeight; }
    int GetDpiX() const { return m_dpiX; }
    int GetDpiY() const { return m_dpiY; }

protected:
    int m_pageWidth = 0;
    int m_pageHeight = 0;
    int m_dpiX = 0;
    int m_dpiY = 0;
};
