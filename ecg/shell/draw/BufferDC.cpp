/*
 * Sizes the inherited compatible context to the given rectangle or, with none, to the target's
 * clip box. On screen it draws into that buffer and the destructor copies the rectangle to the
 * target with one BitBlt; on paper it borrows the target's painter.
 */
#include "ecg/shell/draw/BufferDC.h"

CBufferDC::CBufferDC(CDC* target, const RECT* rect)
    : CCompatibleDC(target, rect ? rect->right - rect->left : ClipBox(target).Width(),
                    rect ? rect->bottom - rect->top : ClipBox(target).Height()),
      m_target(target), m_rect(rect ? *rect : ClipBox(target)), m_memory(target->GetImage() != nullptr)
{
    if (m_memory) {
        // Logical point (left, top) maps to buffer pixel 0,0, so a rect {100,50,300,150} gives a
        // 200x100 buffer drawn at the target's own coordinates.
        SetWindowOrg(m_rect.left, m_rect.top);
    } else {
        // Paper: the target's own painter, its state kept for the end.
        target->GetPainter().save();
        AttachPainter(&target->GetPainter(), false);
        SetWindowOrg(target->GetWindowOrg().x, target->GetWindowOrg().y);
    }
    FillSolidRect(m_rect, target->GetBkColor());
}

CBufferDC::~CBufferDC()
{
    if (m_memory) {
        m_target->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, m_rect.left, m_rect.top,
                         SRCCOPY);
    }
}

RECT CBufferDC::ClipBox(CDC* target)
{
    QPainter& painter = target->GetPainter();
    // Without clipping, the whole device, shifted by the window origin into logical coordinates.
    QRect box = painter.hasClipping() ? painter.clipBoundingRect().toAlignedRect()
                                      : QRect(QPoint(0, 0), QSize(painter.device()->width(), painter.device()->height()))
                                            .translated(target->GetWindowOrg().x, target->GetWindowOrg().y);
    return RECT{box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
}
