/*
 * Builds the stored-data dialog: a five-column table of records with a check box in the first
 * column, and six command buttons laid out from the dialog's width. The constructor wires the
 * buttons and row clicks. OnInitDialog sets the texts, fills the table when m_flag is set, applies
 * the enabled states and places the controls. Receive and the deletes put the chosen records in
 * m_checked as (user, segment) pairs counted from 1 and end the dialog with their own button id.
 * User Information instead edits m_userInfos and renames the affected rows while the dialog stays
 * open.
 */
#include "spo2/live/dialogs/DlgSendSaveData.h"

#include "common/language/LngTable.h"
#include "common/language/dialogs/LangMessageBox.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/recording/dialogs/DlgUserInfo.h"
#include "spo2/recording/dialogs/UserInfoFill.h"
#include "spo2/device/DeviceFlags.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QTableWidget>

namespace {

// Looks up a language text by key and converts it to a QString.
QString Text(int key)
{
    return QString::fromStdWString(GetLngText(key));
}

constexpr int kMargin = 20; // a
constexpr int kUnit = 15;   // b
constexpr int kButtonWidth = 135;
constexpr int kButtonHeight = 25;

} // namespace

// With w = 500: g = (500 - 60 - 405) / 2 = 17, left = 30, middle = 182, right = 335, the first
// button row is at y = 245 and the second at y = 285; the list is {20, 20, 460, 195}.
QRect CDlgSendSaveData::ControlRect(int id, int w)
{
    const int a = kMargin;
    const int b = kUnit;
    // The gap between neighbouring buttons is what remains after three margins and three buttons,
    // halved and rounded down.
    const int g = (w - 3 * a - 3 * kButtonWidth) / 2;
    const int left = a + a / 2;
    const int middle = left + kButtonWidth + g;
    const int right = w - left - kButtonWidth;
    const int top = a + 15 * b;
    // The second row sits one unit plus a button height below the first, which leaves one unit of
    // space between the rows.
    const int bottom = a + 16 * b + kButtonHeight;
    switch (id) {
    case IDC_LIST_DATA:
        return {a, a, w - 2 * a, 13 * b};
    case IDC_BUTTON_RECEIVE:
        return {left, top, kButtonWidth, kButtonHeight};
    case IDC_BUTTON_USER_INFO:
        return {middle, top, kButtonWidth, kButtonHeight};
    case IDCANCEL:
        return {right, top, kButtonWidth, kButtonHeight};
    case IDC_BUTTON_DELETE:
        return {left, bottom, kButtonWidth, kButtonHeight};
    case IDC_BUTTON_DELETE_USER:
        return {middle, bottom, kButtonWidth, kButtonHeight};
    case IDC_BUTTON_DELETE_ALL:
        return {right, bottom, kButtonWidth, kButtonHeight};
    // Ids outside this layout get an empty rectangle.
    default:
        return {};
    }
}

CDlgSendSaveData::CDlgSendSaveData(QWidget* parent) : TemplateDialog(QStringLiteral("CDlgSendSaveData"), parent)
{
    // The two delete buttons share OnDelete and differ only in their end code and their question.
    const std::pair<int, std::function<void()>> commands[] = {
        {IDC_BUTTON_RECEIVE, [this] { OnReceive(); }},
        {IDC_BUTTON_DELETE, [this] { OnDelete(IDC_BUTTON_DELETE, STR_DeleteSelectData); }},
        {IDC_BUTTON_DELETE_USER, [this] { OnDelete(IDC_BUTTON_DELETE_USER, STR_DeleteSelectUserAllData); }},
        {IDC_BUTTON_DELETE_ALL, [this] { OnDeleteAll(); }},
        {IDC_BUTTON_USER_INFO, [this] { OnUserInfo(); }},
    };
    for (const auto& [id, command] : commands) {
        // A button missing from the template is skipped, not connected.
        if (auto* button = GetDlgItem<QAbstractButton>(id)) {
            connect(button, &QAbstractButton::clicked, this, command);
        }
    }
    if (QTableWidget* list = List()) {
        // A click on any cell of a row toggles that row's box.
        connect(list, &QTableWidget::cellClicked, this, [this](int row, int) { OnClickRow(row); });
    }
}

QTableWidget* CDlgSendSaveData::List() const
{
    return GetDlgItem<QTableWidget>(IDC_LIST_DATA);
}

bool CDlgSendSaveData::IsSegmented() const
{
    // Records count as segmented only when both device flags are nonzero.
    return *GetNewProtocolFlag() != 0 && *GetSegmentDataFlag() != 0;
}

bool CDlgSendSaveData::OnInitDialog()
{
    // The template's width drives every rectangle and remains the final width.
    const int w = width();
    if (QTableWidget* list = List()) {
        list->setShowGrid(true);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setColumnCount(5);
        // The start column holds the date with the time.
        const int widths[] = {95, 80, 80, 80, 115};
        const int headings[] = {LIST_UserIndex, LIST_UserName, LIST_DataIndex, LIST_DataLength, LIST_StartTime};
        for (int column = 0; column < 5; ++column) {
            list->setHorizontalHeaderItem(column, new QTableWidgetItem(Text(headings[column])));
            list->setColumnWidth(column, widths[column]);
        }
    }
    const std::optional<int> onlyShow = ReadSaveDataSwitch(IniName::OnlyShowUnreceiveSaveData);
    setWindowTitle(QString::fromStdWString(StoredDataCaption(onlyShow)));
    const std::pair<int, int> texts[] = {{IDC_BUTTON_RECEIVE, BTN_ReceiveData},   {IDCANCEL, BTN_Cancel},
                                         {IDC_BUTTON_DELETE_USER, BTN_ClearUserData}, {IDC_BUTTON_DELETE, BTN_DeleteData},
                                         {IDC_BUTTON_DELETE_ALL, BTN_DeleteAll},  {IDC_BUTTON_USER_INFO, BTN_UserInfo}};
    for (const auto& [id, key] : texts) {
        if (auto* button = GetDlgItem<QAbstractButton>(id)) {
            button->setText(Text(key));
        }
    }
    // Without m_flag the table stays empty and m_rows keeps what it held, which for a new dialog
    // is nothing; the button states below are computed from that.
    if (m_flag != 0) {
        FillList();
    }
    const StoredDataButtons buttons =
        StoredDataButtonStates(IsSegmented(), m_rows.empty(),
                               ReadSaveDataSwitch(IniName::ManualDeleteSegmentSaveData));
    const std::pair<int, bool> states[] = {{IDC_BUTTON_RECEIVE, buttons.receive},
                                           {IDC_BUTTON_USER_INFO, buttons.userInfo},
                                           {IDC_BUTTON_DELETE, buttons.deleteData},
                                           {IDC_BUTTON_DELETE_USER, buttons.deleteUser},
                                           {IDC_BUTTON_DELETE_ALL, buttons.deleteAll}};
    for (const auto& [id, enabled] : states) {
        if (QWidget* button = GetDlgItem(id)) {
            button->setEnabled(enabled);
        }
    }
    // Receive-all pre-checks every row and renames the Receive button; FillList created an item in
    // column 0 of every row, so item(row, 0) exists.
    if (buttons.receiveAll) {
        if (auto* receive = GetDlgItem<QAbstractButton>(IDC_BUTTON_RECEIVE)) {
            receive->setText(Text(BTN_ReceiveAllData));
        }
        if (QTableWidget* list = List()) {
            for (int row = 0; row < list->rowCount(); ++row) {
                list->item(row, 0)->setCheckState(Qt::Checked);
            }
        }
    }
    // Placement comes after the texts and states, and the list is sized here along with the
    // buttons.
    for (const int id : {IDC_LIST_DATA, IDC_BUTTON_RECEIVE, IDC_BUTTON_USER_INFO, int{IDCANCEL}, IDC_BUTTON_DELETE,
                         IDC_BUTTON_DELETE_USER, IDC_BUTTON_DELETE_ALL}) {
        if (QWidget* control = GetDlgItem(id)) {
            control->setGeometry(ControlRect(id, w));
        }
    }
    // QRect::bottom() is top + height - 1, so with the rows above the height is 285 + 25 - 1 + 1 +
    // 20 = 330.
    setFixedSize(w, ControlRect(IDC_BUTTON_DELETE, w).bottom() + 1 + kMargin);
    return true;
}

void CDlgSendSaveData::FillList()
{
    QTableWidget* list = List();
    if (!list) {
        return;
    }
    // Painting is held off while the table is emptied and refilled row by row.
    list->setUpdatesEnabled(false);
    list->setRowCount(0);
    // m_rows is rebuilt from the stored inputs each time; the only-unreceived switch combined with
    // m_saved decides which records appear.
    m_rows = BuildStoredDataRows(m_lengths, m_starts, m_userNames,
                                 OnlyUnreceivedFilter(ReadSaveDataSwitch(IniName::OnlyShowUnreceiveSaveData)), m_saved);
    list->setRowCount(static_cast<int>(m_rows.size()));
    for (int row = 0; row < static_cast<int>(m_rows.size()); ++row) {
        for (int column = 0; column < 5; ++column) {
            auto* item = new QTableWidgetItem(QString::fromStdWString(m_rows[row].cells[column]));
            // The row click toggles the box; the box itself takes no click of its own.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            // Only column 0 carries a box; no cell is editable or user-checkable, so OnClickRow is
            // the only way a box changes.
            if (column == 0) {
                item->setCheckState(Qt::Unchecked);
            }
            list->setItem(row, column, item);
        }
    }
    // With no rows, Receive and User Information are disabled here as well.
    if (m_rows.empty()) {
        for (const int id : {IDC_BUTTON_RECEIVE, IDC_BUTTON_USER_INFO}) {
            if (QWidget* button = GetDlgItem(id)) {
                button->setEnabled(false);
            }
        }
    }
    list->setUpdatesEnabled(true);
    list->viewport()->update();
}

void CDlgSendSaveData::OnClickRow(int row)
{
    QTableWidget* list = List();
    if (!list || row < 0 || row >= list->rowCount()) {
        return;
    }
    QTableWidgetItem* box = list->item(row, 0);
    box->setCheckState(box->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    // Clearing first makes the clicked row the only selected row.
    list->clearSelection();
    list->setCurrentCell(row, 0);
    list->selectRow(row);
}

bool CDlgSendSaveData::CollectChecked()
{
    m_checked.clear();
    QTableWidget* list = List();
    std::vector<bool> checked;
    if (list) {
        const bool all = IsSegmented();
        for (int row = 0; row < list->rowCount(); ++row) {
            // For segmented records every box is forced on, so all listed rows are always
            // collected.
            if (all) {
                list->item(row, 0)->setCheckState(Qt::Checked);
            }
            checked.push_back(list->item(row, 0)->checkState() == Qt::Checked);
        }
    }
    // checked runs parallel to m_rows by row; without the list it is empty and nothing is
    // collected.
    m_checked = CollectCheckedRecords(m_rows, checked);
    if (m_checked.empty()) {
        LangMessageBoxEx(this, GetLngText(STR_SelectData), GetLngText(STR_Venmora), MB_ICONINFORMATION);
        return false;
    }
    return true;
}

bool CDlgSendSaveData::Confirm(int key)
{
    // True only when the user answers OK.
    return LangMessageBoxEx(this, GetLngText(key), GetLngText(STR_Venmora), MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

void CDlgSendSaveData::OnReceive()
{
    if (CollectChecked()) {
        // The end code is the button id; the caller reads the records through GetCheckedRecords.
        EndDialog(IDC_BUTTON_RECEIVE);
    }
}

void CDlgSendSaveData::OnDelete(int command, int question)
{
    // The question is asked only after a selection exists; a declined question leaves m_checked
    // filled until the next command empties it.
    if (CollectChecked() && Confirm(question)) {
        EndDialog(command);
    }
}

void CDlgSendSaveData::OnDeleteAll()
{
    if (Confirm(STR_DeleteAllData)) {
        // Everything goes: no record collected by an earlier, declined command rides along.
        m_checked.clear();
        m_checked.push_back(AllRecords);
        EndDialog(IDC_BUTTON_DELETE_ALL);
    }
}

int CDlgSendSaveData::RunUserInfo(CDlgUserInfo& dialog)
{
    // Virtual, so a derived class can replace the modal run.
    return dialog.DoModal();
}

void CDlgSendSaveData::OnUserInfo()
{
    if (!CollectChecked()) {
        return;
    }
    // Several records all receive the same entered information, so the user confirms that first.
    if (m_checked.size() > 1 && !Confirm(STR_SetSameUserInfoONSelectData)) {
        return;
    }
    const auto [firstUser, firstSegment] = m_checked.front();
    SpO2UserInfo first;
    // The pairs count from 1, so (2, 3) reads m_userInfos[1][2]; a pair beyond the stored blocks
    // leaves the dialog filled from a default record.
    if (firstUser - 1 < static_cast<int>(m_userInfos.size()) &&
        firstSegment - 1 < static_cast<int>(m_userInfos[firstUser - 1].size())) {
        first = m_userInfos[firstUser - 1][firstSegment - 1];
    }
    CDlgUserInfo dialog(this);
    dialog.SetMode(0);
    FillUserInfoDialog(dialog, first);
    // Any answer but OK leaves m_userInfos and the rows unchanged.
    if (RunUserInfo(dialog) != IDOK) {
        return;
    }
    EnteredUser entered;
    entered.name = dialog.GetName();
    entered.nationality = dialog.GetNationality();
    entered.comment = dialog.GetComment();
    entered.height = dialog.GetHeight();
    entered.weight = dialog.GetWeight();
    entered.age = dialog.GetAge();
    entered.sex = dialog.GetSex();
    ApplyEnteredUser(m_userInfos, m_checked, entered);
    QTableWidget* list = List();
    // Each checked pair renames its matching rows in column 1 as device name, underscore, entered
    // name: device "Dev" and name "Ann" give "Dev_Ann", and a user without a device name gives
    // "_Ann".
    for (const auto& [user, segment] : m_checked) {
        for (size_t row = 0; row < m_rows.size(); ++row) {
            if (m_rows[row].user == user - 1 && m_rows[row].segment == segment - 1) {
                const std::wstring deviceName =
                    user - 1 < static_cast<int>(m_userNames.size()) ? m_userNames[user - 1] : std::wstring();
                m_rows[row].cells[1] = deviceName + L"_" + entered.name;
                if (list) {
                    list->item(static_cast<int>(row), 1)->setText(QString::fromStdWString(m_rows[row].cells[1]));
                }
            }
        }
    }
}
