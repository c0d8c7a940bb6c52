/*
 * Lists the scheme folders that ListColorSchemes finds under the current folder and preselects the
 * one stored in SpO2.ini. On OK it checks the selected scheme and stores it. m_programFolder, set
 * in OnInitDialog, is the folder that both the list and the check use, so CheckAndApplyScheme
 * needs OnInitDialog to have run first. The dialog closes only after a check that passes.
 */
#include "spo2/ui/dialogs/DlgChooseColorScheme.h"

#include "common/files/Paths.h"
#include "common/language/LngTable.h"
#include "common/language/dialogs/LangMessageBox.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/graphs/draw/ColorScheme.h"
#include "spo2/ui/ColorSchemeChoice.h"

#include <QAbstractButton>
#include <QListWidget>

#include <system_error>

namespace {

QString Text(int key)
{
    return QString::fromStdWString(GetLngText(key));
}

void Show(const SchemeMessage& message)
{
    LangMessageBox(GetLngText(message.text), GetLngText(message.caption), MB_OK);
}

} // namespace

CDlgChooseColorScheme::CDlgChooseColorScheme(QWidget* parent)
    : TemplateDialog(QStringLiteral("CDlgChooseColorScheme"), parent)
{
}

QListWidget* CDlgChooseColorScheme::List() const
{
    return GetDlgItem<QListWidget>(IDC_LIST_SCHEMES);
}

bool CDlgChooseColorScheme::OnInitDialog()
{
    setWindowTitle(Text(STR_ColorScheme));
    if (auto* ok = GetDlgItem<QAbstractButton>(IDOK)) {
        ok->setText(Text(BTN_Ok));
    }
    if (auto* cancel = GetDlgItem<QAbstractButton>(IDCANCEL)) {
        cancel->setText(Text(BTN_Cancel));
    }
    std::error_code error;
    // The current folder stands for the program folder, here and in CheckAndApplyScheme.
    m_programFolder = std::filesystem::current_path(error);
    std::wstring saved;
    GetSpO2Ini().GetValue(IniName::General, IniName::ColorScheme, saved);
    const std::vector<std::wstring> names = ListColorSchemes(m_programFolder);
    if (QListWidget* list = List()) {
        for (const std::wstring& name : names) {
            list->addItem(QString::fromStdWString(name));
        }
        const int row = PreselectedScheme(names, saved);
        // A negative row leaves no row current, so OK shows the no-row message until the user
        // picks a scheme.
        if (row >= 0) {
            list->setCurrentRow(row);
        }
    }
    return true;
}

bool CDlgChooseColorScheme::CheckAndApplyScheme()
{
    const QListWidget* list = List();
    const QListWidgetItem* item = list ? list->currentItem() : nullptr;
    // A current item is not necessarily selected, so both conditions are required before a name is
    // read.
    if (!item || !item->isSelected()) {
        Show(SchemeNoRowMessage());
        return false;
    }
    const std::wstring name = item->text().toStdWString();
    const ColorSchemeCheck check = CheckColorSchemeFolder(m_programFolder / "colorscheme" / Paths::FromWide(name));
    // The failing bitmap, as a number, goes into the missing and size messages.
    const int bitmap = static_cast<int>(check.file);
    switch (check.result) {
    case ColorSchemeCheck::Result::ColorValue:
        Show(SchemeColorValueMessage());
        return false;
    case ColorSchemeCheck::Result::Missing:
        Show(SchemeMissingMessage(bitmap));
        return false;
    case ColorSchemeCheck::Result::Size:
        Show(SchemeSizeMessage(bitmap));
        return false;
    case ColorSchemeCheck::Result::Ok:
        break;
    }
    GetSpO2Ini().SetValue(IniName::General, IniName::ColorScheme, name, true);
    GetSpO2Ini().Save();
    return true;
}

void CDlgChooseColorScheme::OnOK()
{
    // On a failed check the dialog stays open for another choice.
    if (CheckAndApplyScheme()) {
        EndDialog(IDOK);
    }
}
