// The arithmetic and the end messages of a download's progress window, without the window:
// the percent label of a position, and which of the two end messages a step posts. Each
// window posts one end message at most; once it has reached 100 % its button only closes it.
#pragma once

#include <optional>
#include <string>
#include <utility>

class ProgressState {
public:
    static constexpr int RangeLower = 0;
    static constexpr int RangeUpper = 100;
    static constexpr int Step = 5;

    // The end messages (wParam, lParam).
    static constexpr std::pair<int, int> Finished{100, 100};
    static constexpr std::pair<int, int> Cancelled{-1, 0};

    // The percent of a position; every value but 100 itself is taken modulo 100.
    static int Percent(int pos);
    // "40%".
    static std::wstring PercentLabel(int pos);

    // A new position: the end message to post, if any. Reaching 100 % finishes the window.
    std::optional<std::pair<int, int>> OnPos(int pos);

    enum class CancelAction { Post, Close, Ignore };
    // Cancel, Escape or the close box: post the cancel message, only close (after 100 %), or
    // nothing (its end message went already).
    CancelAction OnCancel();

    bool IsFinished() const { return m_finished; }
    bool HasEnded() const { return m_endPosted; }

private:
    bool m_finished = false;
    bool m_endPosted = false;
};
