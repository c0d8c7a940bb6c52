// The main window's toolbar: flat 24 x 24 buttons, and the maker's logo from "logo.png" in
// the program folder painted at its right end.
#pragma once

#include <QImage>
#include <QToolBar>

class CDC;

class CMyToolBar : public QToolBar {
    Q_OBJECT

public:
    static constexpr int kLogoWidth = 113;
    static constexpr int kLogoHeight = 32;
    static constexpr int kLogoRightGap = 10;

    // Loads the logo; a missing or unreadable file only leaves it out.
    explicit CMyToolBar(QWidget* parent = nullptr);

    bool HasLogo() const { return m_logoLoaded; }
    // Paints the logo, scaled to 113 x 32 on the toolbar's own colour, with its right edge
    // 10 pixels from the toolbar's right end.
    void DrawLogo(CDC& dc);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_logo;
    bool m_logoLoaded = false;
};
