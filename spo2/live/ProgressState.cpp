/*
 * Keeps two flags per progress window so that at most one end message is posted: both OnPos and
 * OnCancel set m_endPosted before they return a message.
 */
#include "spo2/live/ProgressState.h"

int ProgressState::Percent(int pos)
{
    const long long p = (static_cast<long long>(pos) - RangeLower) * 100 / (RangeUpper - RangeLower);
    // Exactly 100 stays 100; other results wrap, so position 150 gives 50 and position 200 gives
    // 0.
    return static_cast<int>(p == 100 ? p : p % 100);
}

std::wstring ProgressState::PercentLabel(int pos)
{
    return std::to_wstring(Percent(pos)) + L"%";
}

std::optional<std::pair<int, int>> ProgressState::OnPos(int pos)
{
    if (Percent(pos) != 100) {
        return std::nullopt;
    }
    m_finished = true;
    if (m_endPosted) {
        return std::nullopt;
    }
    m_endPosted = true;
    return Finished;
}

ProgressState::CancelAction ProgressState::OnCancel()
{
    // Checked before m_endPosted: after 100 % the finished message has gone, and Cancel then only
    // closes.
    if (m_finished) {
        return CancelAction::Close;
    }
    if (m_endPosted) {
        return CancelAction::Ignore;
    }
    m_endPosted = true;
    return CancelAction::Post;
}
