// Exclude Data: the recording's excluded ranges, one row each, from which the user undoes the
// chosen ones or all. The dialog works on copies of the lists; the review applies its result.
#pragma once

#include "platform/dialogs/TemplateDialog.h"

#include <QRect>

#include <string>
#include <vector>

class CDlgExData : public TemplateDialog {
public:
    static constexpr int IDC_LIST_RANGES = 1099;
    static constexpr int IDC_BUTTON_UNDO_ALL = 1000;
    static constexpr int IDC_BUTTON_UNDO_CURRENT = 1001;

    // Where a control goes on a dialog of width w (margin 20, gap 10); empty for the others.
    static QRect ControlRect(int id, int w);

    explicit CDlgExData(QWidget* parent = nullptr);

    // Row i shows texts[i]; its range runs from starts[i] to ends[i].
    void SetLists(const std::vector<std::wstring>& texts, const std::vector<int>& starts, const std::vector<int>& ends);
    // The second whose row is selected first.
    void SetFocusTime(int second) { m_focusTime = second; }
    // The starts of the rows chosen for Undo Current.
    const std::vector<int>& GetSelectedStarts() const { return m_selectedStarts; }

protected:
    bool OnInitDialog() override;

private:
    void OnUndoCurrent();
    void OnUndoAll();
    void CollectSelected();

    std::vector<std::wstring> m_texts;
    std::vector<int> m_starts;
    std::vector<int> m_ends;
    std::vector<int> m_selectedStarts;
    int m_focusTime = 0;
};
