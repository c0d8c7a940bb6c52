/*
 * Stores the page size and resolution a renderer draws at.
 */
#include "spo2/report/PrintWorker.h"

void PrintWorker::SetPageMetrics(int width, int height, int dpiX, int dpiY)
{
    m_pageWidth = width;
    m_pageHeight = height;
    m_dpiX = dpiX;
    m_dpiY = dpiY == 0 ? dpiX : dpiY;
}
