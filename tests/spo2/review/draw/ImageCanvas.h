// The review's window as an image: the page buffer renders and copies into it as the view
// does into its window, so tests and benchmarks see what the screen would show.
#pragma once

#include "platform/painting/Dc.h"
#include "spo2/review/ReviewCore.h"
#include "spo2/review/ReviewPageSet.h"
#include "spo2/recording/Spo2Data.h"
#include "spo2/report/StripChartDisplay.h"
#include "spo2/review/draw/ReviewPageBuffer.h"

#include <QImage>
#include <QPainter>

#include <memory>

class ImageCanvas : public ReviewCanvas {
public:
    // The page buffer is the caller's when given (as the main window lends its own), else
    // the canvas's own.
    ImageCanvas(ReviewPageSet& pages, int width, int height, int screenWidth = 1920,
                std::shared_ptr<ReviewPageBuffer> buffer = nullptr)
        : m_pages(pages),
          m_buffer(buffer ? std::move(buffer) : std::make_shared<ReviewPageBuffer>()),
          m_window(width, height, QImage::Format_RGB32),
          m_screenWidth(screenWidth)
    {
        m_buffer->Forget();
        m_window.fill(Qt::gray);
    }

    RECT ClientRect() const override { return {0, 0, m_window.width(), m_window.height()}; }
    int ScreenWidth() const override { return m_screenWidth; }
    int MeasureUserBlock(const RECT& room, int fontHeight) override
    {
        return m_review ? ReviewPageBuffer::MeasureUserBlock(*m_review, room, fontHeight) : 0;
    }
    // The review whose user block is measured.
    void Bind(const ReviewCore& review) { m_review = &review; }
    void Redraw(const ReviewCore& review) override
    {
        ++redraws;
        m_buffer->Render(review, m_pages);
        Blit(review);
    }
    void Blit(const ReviewCore& review) override
    {
        ++blits;
        QPainter painter(&m_window);
        CDC dc(painter);
        m_buffer->CopyTo(dc, review);
    }
    void DrawSelection(const ReviewCore&, POINT current) override
    {
        QPainter painter(&m_window);
        CDC dc(painter);
        ReviewPageBuffer::DrawSelection(dc, m_pages, current);
    }
    void ShowValuesAt(const ReviewCore& review, POINT point) override
    {
        QPainter painter(&m_window);
        CDC dc(painter);
        if (review.GetRecording())
            m_pages.StripChart().DrawValuesAt(review.GetRecording()->HasPI(), point, dc);
    }

    const QImage& Window() const { return m_window; }
    ReviewPageBuffer& Buffer() { return *m_buffer; }
    void Resize(int width, int height)
    {
        m_window = QImage(width, height, QImage::Format_RGB32);
        m_window.fill(Qt::gray);
    }

    int redraws = 0;
    int blits = 0;

private:
    ReviewPageSet& m_pages;
    const ReviewCore* m_review = nullptr;
    std::shared_ptr<ReviewPageBuffer> m_buffer;
    QImage m_window;
    int m_screenWidth;
};
