// A device context that buffers drawing for a target over a rectangle: on screen everything
// goes into a bitmap of the rectangle's size, filled first with the target's background
// colour and copied to the target in one piece when the context goes, so nothing flickers;
// on paper (a target without an image) it draws straight onto the target.
#pragma once

#include "platform/painting/Dc.h"

class CBufferDC : public CCompatibleDC {
public:
    // The rectangle is in the target's logical coordinates, which this context shares; none
    // takes the target's clip box.
    explicit CBufferDC(CDC* target, const RECT* rect = nullptr);
    ~CBufferDC() override;
    CBufferDC(const CBufferDC&) = delete;
    CBufferDC& operator=(const CBufferDC&) = delete;

    const RECT& GetRect() const { return m_rect; }
    bool IsMemory() const { return m_memory; }

private:
    static RECT ClipBox(CDC* target);

    CDC* m_target;
    RECT m_rect;
    bool m_memory;
};
