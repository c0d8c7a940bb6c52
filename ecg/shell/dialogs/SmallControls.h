// The small controls of Talvix's dialogs: a numeric edit that refuses anything but digits
// within a range, a progress bar painted with gradients, a static that shows an image file
// scaled to fit, and a static that never erases its background.
#pragma once

#include "platform/painting/GdiTypes.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

class CNumberEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit CNumberEdit(QWidget* parent = nullptr);

    // Largest first; a largest value of -1 means no range.
    void SetRange(int max, int min);
    QString LastAccepted() const { return m_last; }

private:
    void OnChange(const QString& text);

    int m_max = -1;
    int m_min = 0;
    QString m_last;
};

class CGradientProgressCtrl : public QProgressBar {
    Q_OBJECT

public:
    explicit CGradientProgressCtrl(QWidget* parent = nullptr);

    // The settings, set directly by the owner (colours are COLORREF values).
    int m_nGradientMode = 2;
    COLORREF m_clrStart = 0xFFFFFF;
    COLORREF m_clrEnd = 0x000000;
    int m_nBorderGradientMode = 0;
    COLORREF m_clrBorderStart = 0xFFFFFF;
    COLORREF m_clrBorderEnd = 0x000000;
    int m_nBlockStep = 10;
    int m_nBlockWidth = 9;

    // The progress bar's own styles.
    void SetSmooth(bool on) { m_smooth = on; update(); }
    void SetVertical(bool on) { m_vertical = on; update(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_smooth = false;
    bool m_vertical = false;
};

class CImageStatic : public QLabel {
    Q_OBJECT

public:
    explicit CImageStatic(QWidget* parent = nullptr);
    // Stores the file and its format code (1: Windows bitmap); does not repaint. The file is
    // read again at every paint.
    void SetImage(const QString& path, int type);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_strImagePath;
    int m_nImageType = 0;
};

// Its text and colours come from its owner (text and palette); it paints no background.
class CColorStatic : public QLabel {
    Q_OBJECT

public:
    explicit CColorStatic(QWidget* parent = nullptr);
};
