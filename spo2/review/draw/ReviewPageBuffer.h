// The review's page buffer: the current report page rendered off screen, then copied to the
// window (page kinds at their scroll position), with the strip chart's selection band and
// read-out drawn over the copy. The main window keeps one for its life and lends it to each
// review view it makes: a page buffer is megabytes, and a fresh one costs more to make than
// opening a week-long recording does.
#pragma once

#include "platform/painting/GdiTypes.h"

#include <memory>

class CCompatibleDC;
class CDC;
class ReviewCore;
class ReviewPageSet;

class ReviewPageBuffer {
public:
    ReviewPageBuffer();
    ~ReviewPageBuffer();
    ReviewPageBuffer(const ReviewPageBuffer&) = delete;
    ReviewPageBuffer& operator=(const ReviewPageBuffer&) = delete;

    // The buffer, at least as large as the page rectangle: made on the first draw and made
    // again, larger, only when the page rectangle outgrows it (a client area beyond the
    // screen's width or 1086 pixels).
    CCompatibleDC& Prepare(const RECT& pageRect);
    // Null before the first draw.
    CCompatibleDC* Buffer() const { return m_buffer.get(); }
    SIZE Size() const { return m_size; }

    // A view takes the buffer over: until it renders, nothing is copied, as from a new one.
    void Forget() { m_rendered = false; }

    // Renders the review's current page into the buffer; kind 0 renders nothing.
    void Render(const ReviewCore& review, ReviewPageSet& pages);
    // The review's current page drawn into the context with the page's top-left corner at the
    // context's origin, as Render draws it into the buffer.
    static void DrawPage(CDC& dc, const ReviewCore& review, ReviewPageSet& pages);
    // The height the view's user block takes at that font height in the room.
    static int MeasureUserBlock(const ReviewCore& review, const RECT& room, int fontHeight);
    // Copies the page rectangle to the target (page kinds with the target's window origin at
    // the scroll position); nothing before the first draw (since Forget).
    void CopyTo(CDC& target, const ReviewCore& review) const;
    // The strip chart's selection band from its anchor to the point, onto the target.
    static void DrawSelection(CDC& target, ReviewPageSet& pages, POINT current);

private:
    std::unique_ptr<CCompatibleDC> m_buffer;
    SIZE m_size{0, 0};
    bool m_rendered = false;
};
