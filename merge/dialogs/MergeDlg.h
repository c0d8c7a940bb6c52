// Merlix's one window: the user picks a user, a start date and a length of 1 to 3 days, and
// Merge joins that user's segments (CSegmentMerge) and closes the window.
#pragma once

#include "merge/SegmentMerge.h"
#include "platform/dialogs/TemplateDialog.h"

#include <string>

class QComboBox;
class QPushButton;

class CMergeDlg : public TemplateDialog {
    Q_OBJECT

public:
    static constexpr int IDC_BUTTON_MERGE = 1000;
    static constexpr int IDC_STATIC_USER = 1001;
    static constexpr int IDC_COMBO_USER = 1002;
    static constexpr int IDC_STATIC_START = 1003;
    static constexpr int IDC_COMBO_START = 1004;
    static constexpr int IDC_STATIC_LENGTH = 1005;
    static constexpr int IDC_COMBO_LENGTH = 1006;
    static constexpr int IDC_STATIC_DAY = 1007;

    // Works on the data folder of the command line (GetMergeDataFolder).
    explicit CMergeDlg(QWidget* parent = nullptr);

    // A user picked in the user list: that user's start dates.
    void OnUserChange();
    void FillStartDates(int32_t userIndex);
    // The Merge button: one merge attempt, then the window closes.
    void OnMerge();
    // The About box, modally.
    void ShowAbout();

    const CSegmentMerge& Merge() const { return m_merge; }
    QComboBox* UserList() const { return m_userList; }
    QComboBox* StartList() const { return m_startList; }
    QComboBox* LengthList() const { return m_lengthList; }
    QPushButton* MergeButton() const { return m_mergeButton; }

protected:
    bool OnInitDialog() override;

private:
    void Message(const std::wstring& text, unsigned type = MB_OK);
    // The segment files set aside at the scan, or the overlapped ones a merge set aside.
    std::wstring SetAsideText(bool overlapped) const;

    CSegmentMerge m_merge;
    QComboBox* m_userList = nullptr;
    QComboBox* m_startList = nullptr;
    QComboBox* m_lengthList = nullptr;
    QPushButton* m_mergeButton = nullptr;
};
