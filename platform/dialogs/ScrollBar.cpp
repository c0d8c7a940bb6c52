#include "platform/dialogs/ScrollBar.h"

#include <QScrollBar>

#include <algorithm>

CScrollBar::CScrollBar(QScrollBar* bar) : QObject(bar), m_bar(bar)
{
    // The value changes only when the owner sets it; the thumb follows the mouse meanwhile.
    m_bar->setTracking(false);
    // "Scroll here" and the other entries would move the bar behind the owner's back.
    m_bar->setContextMenuPolicy(Qt::NoContextMenu);
    SetScrollInfo(ScrollInfo{});
    connect(m_bar, &QAbstractSlider::actionTriggered, this, &CScrollBar::OnAction);
    connect(m_bar, &QAbstractSlider::sliderMoved, this, &CScrollBar::OnThumbMoved);
    connect(m_bar, &QAbstractSlider::sliderReleased, this, &CScrollBar::OnThumbReleased);
}

void CScrollBar::SetScrollInfo(const ScrollInfo& info)
{
    m_info = NormalizeScrollInfo(info);
    m_info.trackPos = 0;
    // Qt's maximum is the last position, Windows' the last unit of the range.
    m_bar->setRange(m_info.min, ScrollLimit(m_info));
    m_bar->setPageStep(std::max(m_info.page, 1));
    m_bar->setValue(m_info.pos);
    m_bar->setSliderPosition(m_info.pos);
}

void CScrollBar::SetScrollRange(int min, int max, int page)
{
    ScrollInfo info;
    info.min = min;
    info.max = max;
    info.page = page;
    info.pos = m_bar->value();
    SetScrollInfo(info);
}

ScrollInfo CScrollBar::GetScrollInfo() const
{
    ScrollInfo info = m_info;
    info.pos = m_bar->value();
    info.trackPos = m_bar->sliderPosition();
    return info;
}

int CScrollBar::SetScrollPos(int pos)
{
    const int before = m_bar->value();
    const int bounded = std::clamp(pos, m_info.min, ScrollLimit(m_info));
    m_bar->setValue(bounded);
    m_bar->setSliderPosition(bounded);
    return before;
}

int CScrollBar::GetScrollPos() const
{
    return m_bar->value();
}

int CScrollBar::GetScrollLimit() const
{
    return ScrollLimit(m_info);
}

void CScrollBar::Send(int code, int trackPos)
{
    // A position the handler sets moves the thumb, which must not come back as a code.
    if (m_sending || !m_handler)
        return;
    m_sending = true;
    m_handler(code, trackPos);
    m_sending = false;
}

void CScrollBar::OnAction(int action)
{
    // Qt has already moved the thumb for the action; put it back, the owner decides.
    const int position = m_bar->sliderPosition();
    int code = -1;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        code = SB_LINEUP;
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        code = SB_LINEDOWN;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = SB_PAGEUP;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = SB_PAGEDOWN;
        break;
    case QAbstractSlider::SliderToMinimum:
        code = SB_TOP;
        break;
    case QAbstractSlider::SliderToMaximum:
        code = SB_BOTTOM;
        break;
    case QAbstractSlider::SliderMove:
        // A drag reports through sliderMoved and sliderReleased; a move without a drag
        // (the wheel over the bar) is a line in its direction, as the wheel is on Windows.
        if (!m_bar->isSliderDown() && position != m_bar->value())
            code = position < m_bar->value() ? SB_LINEUP : SB_LINEDOWN;
        break;
    default:
        break;
    }
    if (m_bar->isSliderDown() && action == QAbstractSlider::SliderMove)
        return;
    m_bar->setSliderPosition(m_bar->value());
    if (code >= 0)
        Send(code, m_bar->value());
}

void CScrollBar::OnThumbMoved(int position)
{
    Send(SB_THUMBTRACK, position);
}

void CScrollBar::OnThumbReleased()
{
    const int position = m_bar->sliderPosition();
    Send(SB_THUMBPOSITION, position);
    // A thumb the owner did not follow goes back to the position.
    m_bar->setSliderPosition(m_bar->value());
}
