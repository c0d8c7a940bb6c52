#include "spo2/review/dialogs/ReviewDialogs.h"

#include "common/language/dialogs/LangMessageBox.h"
#include "platform/DialogCodes.h"
#include "platform/WindowMessage.h"
#include "spo2/review/dialogs/DlgExData.h"

#include <QFileDialog>
#include <QStringList>

QString FileDialogFilter(const std::wstring& pairs)
{
    const QStringList parts = QString::fromStdWString(pairs).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& name = parts[i];
        const QString& pattern = parts[i + 1];
        if (name.isEmpty() && pattern.isEmpty())
            continue;
        const QString bracketed = QLatin1Char('(') + pattern + QLatin1Char(')');
        filters.append(name.endsWith(bracketed) ? name : name + QLatin1Char(' ') + bracketed);
    }
    return filters.join(QStringLiteral(";;"));
}

ReviewDialogs::ReviewDialogs(QWidget* owner, std::shared_ptr<WindowToken> parent, unsigned notifyMessage)
    : m_owner(owner), m_parent(std::move(parent)), m_notifyMessage(notifyMessage)
{
}

int ReviewDialogs::MessageBox(const std::wstring& text, const std::optional<std::wstring>& caption, unsigned type)
{
    return LangMessageBoxEx(m_owner, text, caption, type);
}

std::optional<std::wstring> ReviewDialogs::ChooseSaveFile(const std::wstring& filter)
{
    // No default extension and no initial name; the overwrite question is the dialog's own.
    QFileDialog dialog(m_owner, QString(), QString(), FileDialogFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst().toStdWString();
}

int ReviewDialogs::RunExcludeDialog(const ExclusionList& list, int focusTime, std::vector<int>& chosenStarts)
{
    CDlgExData dialog(m_owner);
    dialog.SetLists(list.texts, list.starts, list.ends);
    dialog.SetFocusTime(focusTime);
    const int result = dialog.DoModal();
    chosenStarts = dialog.GetSelectedStarts();
    return result;
}

bool ReviewDialogs::RunAnalysisParamsDialog(AnalysisParamValues&)
{
    return false;
}

int ReviewDialogs::TrackContextMenu(const ContextMenuState&, POINT)
{
    return 0;
}

void ReviewDialogs::NotifyParent()
{
    PostWindowMessage(m_parent, m_notifyMessage, 0, 0);
}
