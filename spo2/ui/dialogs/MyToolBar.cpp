/*
 * Loads the logo once at construction and paints it over the toolbar's right end after Qt has
 * drawn the buttons. A failed load leaves m_logoLoaded false, and both painting paths then skip
 * the logo.
 */
#include "spo2/ui/dialogs/MyToolBar.h"

#include "common/files/Paths.h"
#include "platform/painting/Dc.h"

#include <QPainter>

CMyToolBar::CMyToolBar(QWidget* parent) : QToolBar(parent)
{
    const QString path = QString::fromStdString(Paths::Reached(Paths::ProgramFolder() / "logo.png").string());
    m_logoLoaded = m_logo.load(path);
}

void CMyToolBar::paintEvent(QPaintEvent* event)
{
    QToolBar::paintEvent(event);
    if (!m_logoLoaded)
        return;
    QPainter painter(this);
    CDC dc(painter);
    DrawLogo(dc);
}

void CMyToolBar::DrawLogo(CDC& dc)
{
    if (!m_logoLoaded)
        return;
    // Right-aligned: on a 400-pixel-wide toolbar the logo covers x 277 to 390.
    const int left = width() - kLogoWidth - kLogoRightGap;
    const QColor background = palette().color(backgroundRole());
    dc.FillSolidRect(left, 0, kLogoWidth, kLogoHeight, RGB(background.red(), background.green(), background.blue()));
    const RECT target{left, 0, left + kLogoWidth, kLogoHeight};
    dc.DrawImage(target, m_logo);
}
