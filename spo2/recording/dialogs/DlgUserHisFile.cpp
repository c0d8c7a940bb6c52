/*
 * Dialog that lists the .spo2 files of the data folder, leaving out the excluded name, and narrows
 * the list as the user types in the search field. ListFiles fills m_fileNames from the folder and
 * adds them to the list widget. OnQueryChanged clears the widget, then either lists the folder
 * again when the query has no terms or shows the stored names that match it. Choose is reached
 * through the Open button, a double click or Enter; it keeps the current item's text and ends the
 * dialog with the id that triggered it.
 */
#include "spo2/recording/dialogs/DlgUserHisFile.h"

#include "common/language/LngTable.h"
#include "common/files/Paths.h"
#include "common/language/dialogs/LangMessageBox.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/recording/UserFileQuery.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>

namespace {

QString Text(int key)
{
    return QString::fromStdWString(GetLngText(key));
}

} // namespace

QRect CDlgUserHisFile::ControlRect(int id, int w)
{
    switch (id) {
    case IDC_GROUP_QUERY:
        return {15, 15, w - 30, 60};
    case IDC_EDIT_QUERY:
        return {30, 35, 270, 23};
    case IDC_LIST_FILES:
        return {15, 85, w - 30, 180};
    case IDC_BUTTON_OPEN:
        return {w / 5, 305, 90, 25};
    case IDCANCEL:
        return {4 * w / 5 - 90, 305, 90, 25};
    default:
        return {};
    }
}

// A double click ends the dialog with the list's id as the result and the Open button with the
// button's id; both need a selected item.
CDlgUserHisFile::CDlgUserHisFile(const std::wstring& excluded, QWidget* parent)
    : TemplateDialog(QStringLiteral("CDlgUserHisFile"), parent), m_excluded(excluded), m_folder(Paths::ResolveExisting(L".\\Data\\"))
{
    if (auto* open = GetDlgItem<QAbstractButton>(IDC_BUTTON_OPEN)) {
        connect(open, &QAbstractButton::clicked, this, [this] { Choose(IDC_BUTTON_OPEN); });
    }
    if (auto* list = GetDlgItem<QListWidget>(IDC_LIST_FILES)) {
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { Choose(IDC_LIST_FILES); });
    }
}

bool CDlgUserHisFile::OnInitDialog()
{
    setWindowTitle(Text(STR_QueryUserFile));
    if (auto* cancel = GetDlgItem<QAbstractButton>(IDCANCEL)) {
        cancel->setText(Text(BTN_Cancel));
    }
    if (auto* group = GetDlgItem<QGroupBox>(IDC_GROUP_QUERY)) {
        group->setTitle(Text(STATIC_QueryTerm));
    }
    if (auto* open = GetDlgItem<QAbstractButton>(IDC_BUTTON_OPEN)) {
        open->setText(Text(BTN_OpenFile));
    }
    // The AND, OR and case check boxes are hidden, because matching always needs every term and
    // always ignores letter case.
    for (const int id : {IDC_CHECK_AND, IDC_CHECK_OR, IDC_CHECK_CASE}) {
        if (QWidget* check = GetDlgItem(id)) {
            check->hide();
        }
    }
    ListFiles();
    const int w = width();
    for (const int id : {IDC_GROUP_QUERY, IDC_EDIT_QUERY, IDC_LIST_FILES, IDC_BUTTON_OPEN, int{IDCANCEL}}) {
        if (QWidget* control = GetDlgItem(id)) {
            control->setGeometry(ControlRect(id, w));
        }
    }
    // The search field is drawn over the group box, not inside it.
    if (QWidget* query = GetDlgItem(IDC_EDIT_QUERY)) {
        query->raise();
        if (auto* edit = qobject_cast<QLineEdit*>(query)) {
            connect(edit, &QLineEdit::textChanged, this, [this] { OnQueryChanged(); });
        }
    }
    // The height is the buttons' top plus their height plus a margin of 15, which is 345.
    setFixedSize(w, 305 + 25 + 15);
    return true;
}

void CDlgUserHisFile::ListFiles()
{
    // Each listing replaces the names of the one before, so a search never looks at a file
    // that has gone meanwhile.
    m_fileNames = ListUserFiles(m_folder, m_excluded);
    // ListFiles appends to the widget without clearing it; OnQueryChanged clears the widget before
    // calling it again.
    m_fileCount = static_cast<int>(m_fileNames.size());
    if (auto* list = GetDlgItem<QListWidget>(IDC_LIST_FILES)) {
        for (const std::wstring& name : m_fileNames) {
            list->addItem(QString::fromStdWString(name));
        }
    }
}

void CDlgUserHisFile::OnQueryChanged()
{
    auto* list = GetDlgItem<QListWidget>(IDC_LIST_FILES);
    if (list) {
        list->clear();
    }
    if (const auto* edit = GetDlgItem<QLineEdit>(IDC_EDIT_QUERY)) {
        m_query = edit->text().toStdWString();
    }
    // An empty or blanks-only query lists the folder again, so files added or removed since the
    // last listing show up.
    if (SplitQueryTerms(m_query).empty()) {
        ListFiles();
        return;
    }
    // Only the first m_fileCount names are matched; ListFiles sets that count to the size of its
    // listing.
    const std::vector<std::wstring> names(m_fileNames.begin(), m_fileNames.begin() + m_fileCount);
    if (list) {
        for (const std::wstring& name : MatchUserFiles(names, m_query)) {
            list->addItem(QString::fromStdWString(name));
        }
    }
}

void CDlgUserHisFile::OnOK()
{
    // Enter chooses, as the default button does.
    Choose(IDC_BUTTON_OPEN);
}

void CDlgUserHisFile::Choose(int result)
{
    const auto* list = GetDlgItem<QListWidget>(IDC_LIST_FILES);
    const QListWidgetItem* item = list ? list->currentItem() : nullptr;
    // A current item that is not selected counts as no choice: the user is asked to select a file,
    // and the dialog stays open.
    if (!item || !item->isSelected()) {
        LangMessageBoxEx(this, GetLngText(STR_SelectFile), GetLngText(STR_Venmora), MB_ICONINFORMATION);
        return;
    }
    m_selectedName = item->text().toStdWString();
    EndDialog(result);
}
