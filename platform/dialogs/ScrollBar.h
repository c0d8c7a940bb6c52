// A QScrollBar kept as a Windows scroll bar (platform/ScrollInfo.h): range, page and
// position as Windows holds them, and every move the user makes on the bar delivered to
// the owner as a scroll code instead of moving the bar. The owner decides the new position
// (usually ScrollTarget) and sets it; a code the owner ignores leaves the bar where it was.
#pragma once

#include "platform/ScrollInfo.h"

#include <QObject>

#include <functional>

class QScrollBar;

class CScrollBar : public QObject {
    Q_OBJECT

public:
    // code: an SB_ code; trackPos: where the thumb is (for the thumb codes; the position
    // for the others).
    using Handler = std::function<void(int code, int trackPos)>;

    // Takes the bar over for as long as the helper lives; the bar stays its parent's.
    explicit CScrollBar(QScrollBar* bar);

    QScrollBar* Bar() const { return m_bar; }
    void SetHandler(Handler handler) { m_handler = std::move(handler); }

    // Range, page and position at once, normalised as Windows does (NormalizeScrollInfo);
    // the track position is ignored.
    void SetScrollInfo(const ScrollInfo& info);
    // Range and page; the position is kept within the new range.
    void SetScrollRange(int min, int max, int page);
    // The stored range and page, the position, and the thumb's place as track position.
    ScrollInfo GetScrollInfo() const;
    // Sets the position (kept within min..limit) and returns the one before.
    int SetScrollPos(int pos);
    int GetScrollPos() const;
    // max - page + 1, the last position (ScrollLimit).
    int GetScrollLimit() const;

    // Delivers a code as if the user had made it on the bar (keys and buttons of the
    // owner's own use the same handler).
    void Send(int code, int trackPos);

private:
    void OnAction(int action);
    void OnThumbMoved(int position);
    void OnThumbReleased();

    QScrollBar* m_bar;
    Handler m_handler;
    ScrollInfo m_info; // min, max and page as given; the position lives in the bar
    bool m_sending = false;
};
