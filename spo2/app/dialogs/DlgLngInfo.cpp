/*
 * Lists the version-2 language files of the language folder in a five-column table and lets the
 * user pick one. SelectLanguage runs ScanLanguageFiles before DoModal. Only when OK returns a file
 * that needs loading does it load it, store it in SpO2.ini [General] Language and switch the Qt
 * language. OnInitDialog lays out the controls, fills the list from m_rows and preselects the
 * stored language. OnColumnClick sorts m_rows, refills the list and reselects the same file
 * through m_chosenFile. The sort column lives in a function-local static, so it carries over from
 * one dialog to the next.
 */
#include "spo2/app/dialogs/DlgLngInfo.h"

#include "common/text/CodePage.h"
#include "common/language/LngTable.h"
#include "common/language/dialogs/QtLanguage.h"
#include "common/files/Paths.h"
#include "platform/dialogs/MessageBox.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "common/language/dialogs/LangMessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <cwctype>
#include <filesystem>

namespace {

// Control id of the table in the dialog template; DoDataExchange looks it up.
constexpr int kListId = 1001;
// Starting width of every column, before OnInitDialog resizes them to their contents.
constexpr int kColumnWidth = 90;
// Room each side of a column's heading.
constexpr int kHeadingMargin = 4;
// Heading texts are cut to this many characters.
constexpr int kTitleLimit = 99;

// Empty when SpO2.ini has no [General] Language entry, since GetValue clears its output then.
std::wstring StoredLanguage()
{
    std::wstring value;
    GetSpO2Ini().GetValue(IniName::General, IniName::Language, value);
    return value;
}

// towupper maps one wide character at a time, so case-folding is per character and follows the
// current C locale.
std::wstring Upper(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
    return text;
}

// Only the first three characters count: "v2.10" and "V2.0" pass, "v20" and "2.1" fail, and a
// shorter text such as "v2" fails.
bool IsVersionTwo(const std::wstring& version)
{
    const std::wstring start = version.substr(0, 3);
    return start == L"v2." || start == L"V2.";
}

// The files of a folder in the order Windows lists them there (by name, ignoring case).
std::vector<std::wstring> FolderFiles(const std::filesystem::path& folder)
{
    std::vector<std::wstring> names;
    std::error_code ec;
    // The error_code overload makes a folder that cannot be opened yield no names instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(Paths::Reached(folder), ec)) {
        if (entry.is_regular_file(ec)) {
            names.push_back(Paths::ToWide(entry.path().filename()));
        }
    }
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        const std::wstring upperA = Upper(a);
        const std::wstring upperB = Upper(b);
        // Names equal when case is ignored fall back to exact order, so "A.lng" comes before
        // "a.lng" every time.
        return upperA != upperB ? upperA < upperB : a < b;
    });
    return names;
}

} // namespace

// Compares the column's texts as UTF-16 code units; the caller keeps column within the five cells.
bool CompareLngRows(const LngRow& left, const LngRow& right, int column)
{
    const auto index = static_cast<size_t>(column);
    return CodePage::WideToU16(left[index]) < CodePage::WideToU16(right[index]);
}

int& LngSortColumn()
{
    // -1 means no column is sorted yet, so the first click on any column sorts rather than
    // reverses.
    static int column = -1;
    return column;
}

CDlgLngInfo::CDlgLngInfo(QWidget* parent)
    : TemplateDialog(QStringLiteral("CDlgLngInfo"), parent)
{
    DoDataExchange();
    // Without its template the dialog has no list; DoModal then refuses to run it.
    if (m_list) {
        connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, &CDlgLngInfo::OnColumnClick);
    }
}

void CDlgLngInfo::DoDataExchange()
{
    m_list = GetDlgItem<QTableWidget>(kListId);
    m_btnCancel = GetDlgItem<QPushButton>(IDCANCEL);
    m_btnOK = GetDlgItem<QPushButton>(IDOK);
}

int CDlgLngInfo::ScanLanguageFiles()
{
    m_rows.clear();
    // m_fileCount counts every .lng file, listed or not; OnInitDialog disables OK only when it is
    // zero.
    m_fileCount = 0;
    for (const std::wstring& name : FolderFiles(Paths::ResolveExisting(GetLanguageFolder()))) {
        // The extension test ignores case, so "x.Lng" and "X.LNG" both pass; names under four
        // characters cannot carry it.
        if (name.size() < 4 || Upper(name.substr(name.size() - 4)) != L".LNG") {
            continue;
        }
        const LngHeader header = ReadLngHeader(name);
        const auto field = [&header](const wchar_t* key) {
            const auto it = header.find(key);
            return it == header.end() ? std::wstring() : it->second;
        };
        // The cells follow the heading order in OnInitDialog, with the file name last; a missing
        // header key gives an empty cell.
        const LngRow row = {field(L"Language"), field(L"Author"), field(L"Version"), field(L"Date"), name};
        // Index 2 is Version: a file that is not version 2 is counted but not listed.
        if (IsVersionTwo(row[2])) {
            m_rows.push_back(row);
        }
        ++m_fileCount;
    }
    return m_fileCount;
}

bool CDlgLngInfo::OnInitDialog()
{
    LayoutControls();
    setWindowTitle(QString::fromStdWString(GetLngText(STR_SelectLang)));
    m_btnOK->setText(QString::fromStdWString(GetLngText(BTN_Ok)));
    m_btnCancel->setText(QString::fromStdWString(GetLngText(BTN_Cancel)));

    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    const int titles[] = {LIST_Lang, LIST_Author, LIST_Version, LIST_Date, LIST_File};
    m_list->setColumnCount(static_cast<int>(std::size(titles)));
    for (int column = 0; column < m_list->columnCount(); ++column) {
        const QString title = QString::fromStdWString(GetLngText(titles[column])).left(kTitleLimit);
        m_list->setHorizontalHeaderItem(column, new QTableWidgetItem(title));
        m_list->setColumnWidth(column, kColumnWidth);
    }
    FillList();
    // Each column as wide as its texts and the file column to the list's edge: together
    // they fit the list, so no file name hides behind it.
    m_list->resizeColumnsToContents();
    const QFontMetrics headings = m_list->horizontalHeader()->fontMetrics();
    for (int column = 0; column < m_list->columnCount(); ++column) {
        // A column is widened only when its heading, plus kHeadingMargin on each side, is wider
        // than its contents.
        const int heading = headings.horizontalAdvance(m_list->horizontalHeaderItem(column)->text()) + 2 * kHeadingMargin;
        m_list->setColumnWidth(column, std::max(m_list->columnWidth(column), heading));
    }
    m_list->horizontalHeader()->setStretchLastSection(true);
    // With no .lng file OK stays off. When every file fails the version test, OK stays on over an
    // empty list, and OnOK asks the user to select first.
    if (m_fileCount == 0) {
        m_btnOK->setEnabled(false);
    } else {
        SelectCurrentLanguage();
    }
    return true;
}

void CDlgLngInfo::LayoutControls()
{
    const int width = frameGeometry().width();
    // Fixed layout: the list is 184 high inside 20-pixel margins and the buttons sit 20 below it.
    // OK starts at a quarter of the width; Cancel ends at three quarters.
    m_list->setGeometry(20, 20, width - 40, 184);
    const int buttonTop = 20 + 184 + 2 * 10;
    m_btnOK->setGeometry(width / 4, buttonTop, 90, 25);
    m_btnCancel->setGeometry(3 * width / 4 - 90, buttonTop, 90, 25);
}

void CDlgLngInfo::FillList()
{
    m_list->clearSelection();
    // Dropping to zero rows first discards every old item before the new ones are made.
    m_list->setRowCount(0);
    m_list->setRowCount(static_cast<int>(m_rows.size()));
    for (int row = 0; row < m_list->rowCount(); ++row) {
        for (int column = 0; column < m_list->columnCount(); ++column) {
            const std::wstring& text = m_rows[static_cast<size_t>(row)][static_cast<size_t>(column)];
            m_list->setItem(row, column, new QTableWidgetItem(QString::fromStdWString(text)));
        }
    }
}

void CDlgLngInfo::SelectCurrentLanguage()
{
    if (m_rows.empty() || m_list->currentRow() >= 0) {
        return; // an empty list has no row 0 to select
    }
    const std::wstring stored = StoredLanguage();
    // Row 0 unless the stored file name is among the listed rows.
    int row = 0;
    if (!stored.empty()) {
        const auto it = std::find_if(m_rows.begin(), m_rows.end(),
                                     [&stored](const LngRow& r) { return r[kLngFileColumn] == stored; });
        if (it != m_rows.end()) {
            row = static_cast<int>(it - m_rows.begin());
        }
    }
    m_list->setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int CDlgLngInfo::SelectedRow() const
{
    // Rows are selected whole (SelectRows), so the first selected row decides; -1 when none is
    // selected.
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void CDlgLngInfo::OnOK()
{
    const int row = SelectedRow();
    // Only a row inside m_rows ends the dialog; otherwise the message shows and the dialog stays
    // open.
    if (row >= 0 && row < static_cast<int>(m_rows.size())) {
        m_chosenFile = m_rows[static_cast<size_t>(row)][kLngFileColumn];
        EndDialog(IDOK);
        return;
    }
    MsgBoxW(GetLngText(STR_SelectLangFirst), GetLngText(STR_Venmora), {L"OK"}, this, MsgBoxIcon::Exclamation);
}

void CDlgLngInfo::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDlgLngInfo::OnColumnClick(int column)
{
    // A header index beyond the five cells is ignored.
    if (column < 0 || column >= static_cast<int>(LngRow().size())) {
        return;
    }
    const int selected = SelectedRow();
    // The selected file is remembered before the rows move, so the same file can be found and
    // selected afterwards.
    if (selected >= 0 && selected < static_cast<int>(m_rows.size())) {
        m_chosenFile = m_rows[static_cast<size_t>(selected)][kLngFileColumn];
    }
    // A second click on the sorted column reverses the rows. A new column is stable-sorted, so
    // rows with equal texts keep their current order.
    if (column == LngSortColumn()) {
        std::reverse(m_rows.begin(), m_rows.end());
    } else {
        LngSortColumn() = column;
        std::stable_sort(m_rows.begin(), m_rows.end(),
                         [column](const LngRow& a, const LngRow& b) { return CompareLngRows(a, b, column); });
    }
    FillList();
    if (m_rows.empty()) {
        return; // nothing to select
    }
    const auto it = std::find_if(m_rows.begin(), m_rows.end(),
                                 [this](const LngRow& r) { return r[kLngFileColumn] == m_chosenFile; });
    // When the remembered file is not listed, row 0 is selected.
    const int row = it == m_rows.end() ? 0 : static_cast<int>(it - m_rows.begin());
    const QModelIndex index = m_list->model()->index(row, 0);
    // Select adds to the selection, but FillList cleared it, so only this row ends up selected.
    m_list->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_list->scrollTo(index);
}

int SelectLanguage()
{
    CDlgLngInfo dialog;
    // -1 when the folder holds no .lng file; the dialog is then never shown.
    if (dialog.ScanLanguageFiles() == 0) {
        return -1;
    }
    const std::wstring stored = StoredLanguage();
    if (dialog.DoModal() != IDOK) {
        // 0 for cancel and for every case where nothing new was loaded; 1 only after a successful
        // load.
        return 0;
    }
    const std::wstring chosen = dialog.GetChosenFile();
    // The stored file is skipped only while it is the one in force: after its load failed
    // (built-in texts in force), choosing it again must load it.
    if (chosen.empty() || (chosen == stored && GetLngTable().LoadedLanguage() == chosen)) {
        return 0;
    }
    // The choice is stored and the Qt language switched only when LoadLanguage returns a positive
    // result.
    if (LoadLanguage(chosen) > 0) {
        GetSpO2Ini().SetValue(IniName::General, IniName::Language, chosen, true);
        UseQtLanguage(LocaleForLanguage(chosen));
        return 1;
    }
    QWidget* active = QApplication::activeWindow();
    // The message box is owned by the active window, or by none when no window is active.
    LangMessageBoxHwnd(active ? active->winId() : 0, GetLngText(STR_LanguageFileEncodeError), GetLngText(STR_Error),
                       MB_OK);
    return 0;
}
