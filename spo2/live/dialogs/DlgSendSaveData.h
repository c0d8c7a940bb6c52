// Device Stored Data: lists every stored record of every device user with check boxes and
// ends with the command chosen for the checked records (Receive, Delete, Delete User, Delete
// All); the user information saved with the records can be edited on the way.
#pragma once

#include "common/files/RecordFile.h"
#include "platform/dialogs/TemplateDialog.h"
#include "spo2/live/StoredDataChoice.h"

#include <QRect>

#include <deque>
#include <string>
#include <utility>
#include <vector>

class CDlgUserInfo;
class QTableWidget;

class CDlgSendSaveData : public TemplateDialog {
public:
    static constexpr int IDC_LIST_DATA = 1047;
    static constexpr int IDC_BUTTON_RECEIVE = StoredDataCommand::Receive;
    static constexpr int IDC_BUTTON_DELETE = StoredDataCommand::Delete;
    static constexpr int IDC_BUTTON_DELETE_USER = StoredDataCommand::DeleteUser;
    static constexpr int IDC_BUTTON_DELETE_ALL = StoredDataCommand::DeleteAll;
    static constexpr int IDC_BUTTON_USER_INFO = 1181;
    // The pair Delete All hands back.
    static constexpr std::pair<int, int> AllRecords{127, 127};

    // The rectangle of a control laid out on a dialog of width w; empty for the others.
    static QRect ControlRect(int id, int w);

    explicit CDlgSendSaveData(QWidget* parent = nullptr);

    // Indexed [user][segment] from 0.
    void SetRecordIndices(const std::vector<std::vector<int>>& lengths) { m_lengths = lengths; }
    void SetRecordInfos(const std::vector<std::vector<SpO2DateTime>>& starts) { m_starts = starts; }
    void SetUserNames(const std::vector<std::wstring>& names) { m_userNames = names; }
    void SetFlag(int flag) { m_flag = flag; }
    void SetUserInfos(const std::vector<std::vector<SpO2UserInfo>>& blocks) { m_userInfos = blocks; }
    // Tells the only-unreceived filter which records were saved already.
    void SetSavedRecordTest(SavedRecordTest test) { m_saved = std::move(test); }

    // (user, segment) counted from 1.
    std::deque<std::pair<int, int>> GetCheckedRecords() const { return m_checked; }
    std::vector<std::vector<SpO2UserInfo>> GetUserInfos() const { return m_userInfos; }
    // The rows as listed.
    const std::vector<StoredDataRow>& Rows() const { return m_rows; }

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    // Runs the user dialog for the User Information command.
    virtual int RunUserInfo(CDlgUserInfo& dialog);

private:
    QTableWidget* List() const;
    void FillList();
    bool IsSegmented() const;
    // Empties the result and collects the checked rows; false, after telling the user, when
    // none is checked.
    bool CollectChecked();
    bool Confirm(int key);
    void OnClickRow(int row);
    void OnReceive();
    void OnDelete(int command, int question);
    void OnDeleteAll();
    void OnUserInfo();

    std::vector<std::vector<int>> m_lengths;
    std::vector<std::vector<SpO2DateTime>> m_starts;
    std::vector<std::wstring> m_userNames;
    std::vector<std::vector<SpO2UserInfo>> m_userInfos;
    int m_flag = 0;
    SavedRecordTest m_saved;
    std::vector<StoredDataRow> m_rows;
    std::deque<std::pair<int, int>> m_checked;
};
