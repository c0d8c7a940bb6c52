/*
 * Implements the review core's user interface on Qt widgets, with each call standing alone.
 * Message boxes and the file chooser belong to the owner widget. The save dialog's filter comes
 * from FileDialogFilter, which turns "name|pattern|" pairs into Qt's format. The Exclude Data and
 * analysis parameter dialogs copy values in and read them back. The context menu comes from the
 * "CDlgReview" menu template, with language texts and enabled states. NotifyParent posts the
 * stored message to the parent's token.
 */
#include "spo2/review/dialogs/ReviewDialogs.h"

#include "common/language/dialogs/LangMessageBox.h"
#include "platform/DialogCodes.h"
#include "platform/WindowMessage.h"
#include "common/language/LngTable.h"
#include "platform/dialogs/FileChooser.h"
#include "platform/dialogs/MenuTemplate.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/review/dialogs/DlgAnaParam.h"
#include "spo2/review/dialogs/DlgExData.h"

#include <QMenu>
#include <QStringList>

// Splits on '|' and takes the parts two at a time; the i + 1 < size bound drops an odd last part.
// For example, "Text|*.txt|" splits into "Text", "*.txt" and "", which gives one pair.
QString FileDialogFilter(const std::wstring& pairs)
{
    const QStringList parts = QString::fromStdWString(pairs).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& name = parts[i];
        const QString& pattern = parts[i + 1];
        // A pair with both halves empty, as from "||", adds nothing, so the joined filter has no
        // empty entry.
        if (name.isEmpty() && pattern.isEmpty())
            continue;
        const QString bracketed = QLatin1Char('(') + pattern + QLatin1Char(')');
        // The pattern is added only when the name doesn't already end with it: "Text" with "*.txt"
        // becomes "Text (*.txt)", and "Text (*.txt)" is kept as it is.
        filters.append(name.endsWith(bracketed) ? name : name + QLatin1Char(' ') + bracketed);
    }
    // ";;" is the separator between entries in a Qt file dialog filter.
    return filters.join(QStringLiteral(";;"));
}

ReviewDialogs::ReviewDialogs(QWidget* owner, std::shared_ptr<WindowToken> parent, unsigned notifyMessage)
    : m_owner(owner), m_parent(std::move(parent)), m_notifyMessage(notifyMessage)
{
}

// The box's result code is returned unchanged, for the caller to compare with the dialog codes.
int ReviewDialogs::MessageBox(const std::wstring& text, const std::optional<std::wstring>& caption, unsigned type)
{
    return LangMessageBoxEx(m_owner, text, caption, type);
}

std::optional<std::wstring> ReviewDialogs::ChooseSaveFile(const std::wstring& filter)
{
    // No default extension and no initial name; the overwrite question is the dialog's own.
    FileChooser dialog(m_owner, QString(), QString(), FileDialogFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // Cancelling, or accepting with no file chosen, both give nullopt; otherwise the first
    // accepted path is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.Accepted().isEmpty())
        return std::nullopt;
    return dialog.Accepted().constFirst().toStdWString();
}

int ReviewDialogs::RunExcludeDialog(const ExclusionList& list, int focusTime, std::vector<int>& chosenStarts)
{
    CDlgExData dialog(m_owner);
    dialog.SetLists(list.texts, list.starts, list.ends);
    dialog.SetFocusTime(focusTime);
    const int result = dialog.DoModal();
    // The selected starts are read even when the dialog was cancelled, so callers must decide by
    // the returned code.
    chosenStarts = dialog.GetSelectedStarts();
    return result;
}

bool ReviewDialogs::RunAnalysisParamsDialog(AnaParamValues& values)
{
    CDlgAnaParam dialog(m_owner);
    dialog.SetPercentDrop(values.percentDrop);
    dialog.SetSpO2Duration(values.spo2Duration);
    dialog.SetRateChange(values.rateChange);
    dialog.SetPulseDuration(values.pulseDuration);
    dialog.SetCriteriaLevel(values.criteriaLevel);
    // On cancel, values stays exactly as it was given and false is returned.
    if (dialog.DoModal() != IDOK)
        return false;
    // Only after OK are all five fields overwritten with the dialog's values.
    values.percentDrop = dialog.GetPercentDrop();
    values.spo2Duration = dialog.GetSpO2Duration();
    values.rateChange = dialog.GetRateChange();
    values.pulseDuration = dialog.GetPulseDuration();
    values.criteriaLevel = dialog.GetCriteriaLevel();
    return true;
}

std::unique_ptr<QMenu> BuildReviewContextMenu(const ContextMenuState& state, QWidget* parent)
{
    const std::optional<MenuTemplate> menu = MenuTemplate::Load(QStringLiteral("CDlgReview"));
    // With no template, or no first pop-up in it, the result is null rather than an empty menu.
    if (!menu)
        return nullptr;
    std::unique_ptr<QMenu> popup = BuildPopupMenu(*menu, 0, parent);
    if (!popup)
        return nullptr;
    const struct {
        int id;
        int text;
        bool enabled;
    } items[] = {
        {ID_SHOW_EXCLUDED, CNTMENU_ShowExclude, state.showExcludedEnabled},
        {ID_EXCLUDE, CNTMENU_Exclude, state.excludeEnabled},
        {ID_UNDO_CURRENT, CNTMENU_UndoCurrent, state.undoCurrentEnabled},
        {ID_UNDO_ALL, CNTMENU_UndoAll, state.undoAllEnabled},
    };
    // Each of the four items gets its language text and its enabled state from the state passed
    // in.
    for (const auto& item : items) {
        SetMenuItemText(*popup, item.id, QString::fromStdWString(GetLngText(item.text)));
        EnableMenuItem(*popup, item.id, item.enabled);
    }
    return popup;
}

int ReviewDialogs::TrackContextMenu(const ContextMenuState& state, POINT screenPoint)
{
    const std::unique_ptr<QMenu> popup = BuildReviewContextMenu(state, m_owner);
    // When no menu can be built, 0 is returned without showing anything.
    return popup ? TrackPopupMenu(*popup, QPoint(screenPoint.x, screenPoint.y)) : 0;
}

void ReviewDialogs::NotifyParent()
{
    // Both message parameters are 0, so the message number alone tells the parent what happened.
    PostWindowMessage(m_parent, m_notifyMessage, 0, 0);
}
