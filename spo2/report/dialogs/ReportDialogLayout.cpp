/*
 * Small helpers shared by the report dialogs: language texts as QString, the outer width, and
 * controls placed or labelled by id, skipped when the id has no control.
 */
#include "spo2/report/dialogs/ReportDialogLayout.h"

#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"

#include <QAbstractButton>

QString LngQString(int key)
{
    return QString::fromStdWString(GetLngText(key));
}

int OuterWidth(const TemplateDialog& dialog)
{
    return dialog.frameGeometry().width();
}

void Place(const TemplateDialog& dialog, int id, int x, int y, int width, int height)
{
    if (QWidget* control = dialog.GetDlgItem(id))
        control->setGeometry(x, y, width, height);
}

void SetButtonTexts(const TemplateDialog& dialog)
{
    // The buttons are looked up as QAbstractButton, so an OK or Cancel of another kind keeps its
    // text.
    if (auto* ok = dialog.GetDlgItem<QAbstractButton>(IDOK))
        ok->setText(LngQString(BTN_Ok));
    if (auto* cancel = dialog.GetDlgItem<QAbstractButton>(IDCANCEL))
        cancel->setText(LngQString(BTN_Cancel));
}
