// A paint device that keeps what is drawn on it instead of pixels: every text with its cell
// and font, every line, every rectangle (filled or outlined) and every image, in device
// coordinates. Drawing code runs through an ordinary CDC over a painter on it, so a test
// reads what a page wrote where without looking at pixels.
#pragma once

#include "platform/painting/Dc.h"

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QPaintDevice>
#include <QPainter>
#include <QRectF>

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct RecordedText {
    std::wstring text;
    QRectF cell;        // left at the pen position, top = baseline - ascent, advance x cell height
    QPointF baseline;
    int pixelSize = 0;
    int weight = 0;     // QFont::Weight
    QString family;
    QColor color;
    QFont font;
};

struct RecordedLine {
    QPointF from;
    QPointF to;
    qreal width = 0;    // 0: cosmetic
    QColor color;
    bool joined = false; // a piece of a polyline, joined to its neighbours; else a line of its own
};

struct RecordedRect {
    QRectF rect;
    bool filled = false;
    bool outlined = false;
    QColor fill;
    QColor outline;
};

struct RecordedImage {
    QRectF target;
    QSize size;
};

class RecordingPaintEngine;

class RecordingPaintDevice : public QPaintDevice {
public:
    // A page of that size in device pixels, at 96 dots an inch as an image is.
    RecordingPaintDevice(int width, int height, int dpi = 96);
    ~RecordingPaintDevice() override;

    QPaintEngine* paintEngine() const override;

    const std::vector<RecordedText>& Texts() const { return m_texts; }
    const std::vector<RecordedLine>& Lines() const { return m_lines; }
    const std::vector<RecordedRect>& Rects() const { return m_rects; }
    const std::vector<RecordedImage>& Images() const { return m_images; }
    void Clear();

    // The texts equal to the text, in drawing order.
    std::vector<RecordedText> Find(const std::wstring& text) const;
    // The first text equal to it, if any.
    std::optional<RecordedText> FindFirst(const std::wstring& text) const;
    // The first text that contains it.
    std::optional<RecordedText> FindContaining(const std::wstring& part) const;
    // Every text in drawing order, one a line.
    std::wstring AllText() const;
    // Whether a line or a filled or outlined rectangle of at most `thickness` pixels covers
    // row y from x0 to x1 (within a pixel).
    bool HasHorizontalRule(qreal y, qreal x0, qreal x1, qreal thickness = 4) const;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    friend class RecordingPaintEngine;

    int m_width;
    int m_height;
    int m_dpi;
    std::unique_ptr<RecordingPaintEngine> m_engine;
    std::vector<RecordedText> m_texts;
    std::vector<RecordedLine> m_lines;
    std::vector<RecordedRect> m_rects;
    std::vector<RecordedImage> m_images;
};

// A recording device with a painter and a CDC over it, ready to draw into.
class RecordingCanvas {
public:
    RecordingCanvas(int width, int height);
    ~RecordingCanvas();

    CDC& Dc() { return *m_dc; }
    RecordingPaintDevice& Device() { return m_device; }
    const RecordingPaintDevice& Device() const { return m_device; }

private:
    RecordingPaintDevice m_device;
    QPainter m_painter;
    std::unique_ptr<CDC> m_dc;
};
