// Captions with "SpO2" written chemically: the "2" smaller and lowered, in Tahoma.
#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <string>
#include <vector>

class QPainter;

// Tahoma as a Windows font of the given height in logical units (the cell height: ascent
// plus descent), bold weight 700 or normal 400.
QFont SpO2LabelFont(int height, bool bold);

// The pieces of a caption, computed before anything is drawn.
struct SpO2LabelLayout {
    struct Piece {
        QString text;
        QFont font;
        QRect box;            // top-left at the draw position; size is the text extent
        bool transparent;     // drawn without the background fill ("2" only)
        bool elide;           // drawn clipped to its box with an ellipsis (the rest)
    };
    std::vector<Piece> pieces;
    // Width: where the rest after "SpO2" begins (the whole extent when there is no
    // "SpO2"); height: what callers advance by to the next line.
    QSize size;
};

SpO2LabelLayout LayoutSpO2Label(const std::wstring& text, QPoint origin, int height, bool bold, bool compact);

// Draws the caption at the origin (its top-left corner) in the colour, which stays the
// painter's pen afterwards; the painter's font and background mode are restored.
QSize DrawSpO2Label(QPainter& painter, const std::wstring& text, QPoint origin, int height, const QColor& color,
                    bool bold, bool compact);
