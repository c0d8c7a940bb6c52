/*
 * Shows the excluded ranges and lets the user undo some or all of them. The caller fills the lists
 * and the focus time first. OnInitDialog places the controls with ControlRect, lists the texts and
 * preselects the row PreselectedExclusionRow picks. Undo Current records the chosen rows' starts
 * and ends with its own id as the result. Undo All ends with its id only after a confirmation.
 */
#include "spo2/review/dialogs/DlgExData.h"

#include "common/language/LngTable.h"
#include "common/language/dialogs/LangMessageBox.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/review/ReviewFormats.h"

#include <QAbstractButton>
#include <QListWidget>

namespace {

constexpr int Margin = 20;
constexpr int Gap = 10;
constexpr int ListHeight = 184;
constexpr int ButtonWidth = 112;
constexpr int ButtonHeight = 25;

QString Text(int key)
{
    return QString::fromStdWString(GetLngText(key));
}

} // namespace

QRect CDlgExData::ControlRect(int id, int w)
{
    // The list's bottom is at 204 and the buttons at y 224; for width 480, Undo All is at x 40,
    // Undo Current at 184 and Close at 328.
    const int buttonTop = Margin + 2 * Gap + ListHeight;
    switch (id) {
    case IDC_LIST_RANGES:
        return {Margin, Margin, w - 2 * Margin, ListHeight};
    case IDC_BUTTON_UNDO_ALL:
        return {w / 12, buttonTop, ButtonWidth, ButtonHeight};
    case IDC_BUTTON_UNDO_CURRENT:
        return {w / 2 - ButtonWidth / 2, buttonTop, ButtonWidth, ButtonHeight};
    case IDOK:
        return {w * 11 / 12 - ButtonWidth, buttonTop, ButtonWidth, ButtonHeight};
    default:
        return {};
    }
}

CDlgExData::CDlgExData(QWidget* parent) : TemplateDialog(QStringLiteral("CDlgExData"), parent)
{
    // Connected only when the template has the button.
    if (auto* undoCurrent = GetDlgItem<QAbstractButton>(IDC_BUTTON_UNDO_CURRENT))
        connect(undoCurrent, &QAbstractButton::clicked, this, [this] { OnUndoCurrent(); });
    if (auto* undoAll = GetDlgItem<QAbstractButton>(IDC_BUTTON_UNDO_ALL))
        connect(undoAll, &QAbstractButton::clicked, this, [this] { OnUndoAll(); });
}

void CDlgExData::SetLists(const std::vector<std::wstring>& texts, const std::vector<int>& starts,
                          const std::vector<int>& ends)
{
    m_texts = texts;
    m_starts = starts;
    m_ends = ends;
}

bool CDlgExData::OnInitDialog()
{
    const int w = width();
    // IDOK is cast so the braced list holds one type.
    for (const int id : {IDC_LIST_RANGES, IDC_BUTTON_UNDO_ALL, IDC_BUTTON_UNDO_CURRENT, int{IDOK}}) {
        if (QWidget* control = GetDlgItem(id))
            control->setGeometry(ControlRect(id, w));
    }
    setWindowTitle(Text(STR_ExcludeData));
    auto* list = GetDlgItem<QListWidget>(IDC_LIST_RANGES);
    if (list) {
        for (const std::wstring& text : m_texts)
            list->addItem(QString::fromStdWString(text));
    }
    // With no list or no texts, both undo buttons stay disabled and no row is preselected.
    const bool rows = list && list->count() > 0;
    if (auto* undoCurrent = GetDlgItem<QAbstractButton>(IDC_BUTTON_UNDO_CURRENT)) {
        undoCurrent->setText(Text(BTN_UndoCurrent));
        undoCurrent->setEnabled(rows);
    }
    if (auto* undoAll = GetDlgItem<QAbstractButton>(IDC_BUTTON_UNDO_ALL)) {
        undoAll->setText(Text(BTN_UndoAll));
        undoAll->setEnabled(rows);
    }
    if (rows) {
        const int row = PreselectedExclusionRow(m_starts, m_ends, m_focusTime);
        // A row index at or past the end selects nothing.
        if (row < list->count()) {
            list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
            list->scrollToItem(list->item(row));
        }
    }
    if (auto* close = GetDlgItem<QAbstractButton>(IDOK)) {
        close->setText(Text(BTN_Close));
        close->setFocus();
    }
    return false;
}

void CDlgExData::CollectSelected()
{
    m_selectedStarts.clear();
    const auto* list = GetDlgItem<QListWidget>(IDC_LIST_RANGES);
    if (!list)
        return;
    for (int row = 0; row < list->count(); ++row) {
        // Rows past the end of the starts list add nothing; starts are kept in row order.
        if (list->item(row)->isSelected() && static_cast<size_t>(row) < m_starts.size())
            m_selectedStarts.push_back(m_starts[static_cast<size_t>(row)]);
    }
}

void CDlgExData::OnUndoCurrent()
{
    const auto* list = GetDlgItem<QListWidget>(IDC_LIST_RANGES);
    // With an empty list the dialog still ends with the Undo Current code, and the selected starts
    // are left as they were.
    if (list && list->count() > 0)
        CollectSelected();
    EndDialog(IDC_BUTTON_UNDO_CURRENT);
}

void CDlgExData::OnUndoAll()
{
    // Cancel in the confirmation leaves the dialog open.
    if (LangMessageBoxEx(this, GetLngText(STR_UndoingAll), GetLngText(STR_Venmora), MB_OKCANCEL) == IDOK)
        EndDialog(IDC_BUTTON_UNDO_ALL);
}
