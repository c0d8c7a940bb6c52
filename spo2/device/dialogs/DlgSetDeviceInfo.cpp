/*
 * Edits a device's ID, type, company and storage model. The caller hands in starting values
 * through SetValues or the setters before the dialog opens, since OnInitDialog copies them into
 * the controls. OnOK reads the controls back and runs CheckDeviceInfoInput, and only when that
 * returns no message does it store the results and close, so GetValues and the getters hold the
 * typed text only after OK. A failed check shows an error box and keeps the dialog open with
 * nothing stored.
 */
#include "spo2/device/dialogs/DlgSetDeviceInfo.h"

#include "common/language/LngTable.h"
#include "common/language/dialogs/LangMessageBox.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/device/DeviceFlags.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

QString Text(int key)
{
    return QString::fromStdWString(GetLngText(key));
}

// A missing edit reads as an empty string rather than failing.
std::wstring EditText(const TemplateDialog& dialog, int id)
{
    const auto* edit = dialog.GetDlgItem<QLineEdit>(id);
    return edit ? edit->text().toStdWString() : std::wstring();
}

} // namespace

CDlgSetDeviceInfo::CDlgSetDeviceInfo(QWidget* parent, bool showTypeAndCompany)
    : TemplateDialog(QStringLiteral("CDlgSetDeviceInfo"), parent), m_showTypeAndCompany(showTypeAndCompany)
{
}

// Also replaces the showTypeAndCompany given to the constructor.
void CDlgSetDeviceInfo::SetValues(const DeviceInfoDialogValues& values)
{
    m_showTypeAndCompany = values.showTypeAndCompany;
    m_showStorageModel = values.showStorageModel;
    m_storageModel = values.storageModel;
    m_initialId = values.deviceId;
    m_initialType = values.deviceType;
    m_initialCompany = values.deviceCompany;
}

// m_storageModel is the value given in unless OnOK read the combo, as it does not when the storage
// model is hidden or set to -1.
void CDlgSetDeviceInfo::GetValues(DeviceInfoDialogValues& values) const
{
    values.deviceId = m_deviceId;
    values.deviceType = m_deviceType;
    values.deviceCompany = m_deviceCompany;
    values.storageModel = m_storageModel;
}

bool CDlgSetDeviceInfo::OnInitDialog()
{
    if (auto* ok = GetDlgItem<QAbstractButton>(IDOK)) {
        ok->setText(Text(BTN_Ok));
    }
    if (auto* cancel = GetDlgItem<QAbstractButton>(IDCANCEL)) {
        cancel->setText(Text(BTN_Cancel));
    }
    const std::pair<int, int> labels[] = {{IDC_STATIC_DEVICE_ID, STATIC_DeviceID},
                                          {IDC_STATIC_DEVICE_COMPANY, STATIC_DeviceCompany},
                                          {IDC_STATIC_DEVICE_TYPE, STATIC_DeviceType}};
    for (const auto& [id, key] : labels) {
        if (auto* label = GetDlgItem<QLabel>(id)) {
            label->setText(Text(key));
        }
    }
    setWindowTitle(Text(STR_SetDeviceInfo));
    const std::pair<int, const std::wstring*> edits[] = {{IDC_EDIT_DEVICE_ID, &m_initialId},
                                                         {IDC_EDIT_HIDDEN, &m_initialHidden},
                                                         {IDC_EDIT_DEVICE_TYPE, &m_initialType},
                                                         {IDC_EDIT_DEVICE_COMPANY, &m_initialCompany}};
    for (const auto& [id, text] : edits) {
        if (auto* edit = GetDlgItem<QLineEdit>(id)) {
            edit->setText(QString::fromStdWString(*text));
        }
    }

    auto* combo = GetDlgItem<QComboBox>(IDC_COMBO_STORAGE_MODEL);
    auto* comboLabel = GetDlgItem<QLabel>(IDC_STATIC_STORAGE_MODEL);
    // The item data, 0 for auto and 1 for manual, is what OnOK stores back as the model.
    if (m_showStorageModel != 0) {
        if (comboLabel) {
            comboLabel->setText(Text(STATIC_StorageModel));
        }
        if (combo) {
            combo->clear();
            combo->addItem(Text(STR_StorageAuto), 0);
            combo->addItem(Text(STR_StorageManual), 1);
            if (m_storageModel == 1) {
                combo->setCurrentIndex(1);
            } else if (m_storageModel == 2) {
                // A third entry that does not exist: nothing is selected.
                combo->setCurrentIndex(-1);
            } else if (m_storageModel == -1) {
                // -1 shows Auto but disables the combo and its label; OnOK skips a disabled combo,
                // so -1 comes back unchanged.
                combo->setCurrentIndex(0);
                combo->setEnabled(false);
                if (comboLabel) {
                    comboLabel->setEnabled(false);
                }
            } else {
                // Any other value shows Auto, and OK then stores 0: a given 5 comes back as 0.
                combo->setCurrentIndex(0);
            }
        }
    } else {
        if (combo) {
            combo->hide();
        }
        if (comboLabel) {
            comboLabel->hide();
        }
    }

    // Type and company rows are only ever shown here, never hidden; the company row is left as it
    // is when the new-protocol flag is set.
    if (m_showTypeAndCompany) {
        const bool newProtocol = *GetNewProtocolFlag() != 0;
        for (const int id : {IDC_STATIC_DEVICE_TYPE, IDC_EDIT_DEVICE_TYPE}) {
            if (QWidget* control = GetDlgItem(id)) {
                control->show();
            }
        }
        if (!newProtocol) {
            for (const int id : {IDC_STATIC_DEVICE_COMPANY, IDC_EDIT_DEVICE_COMPANY}) {
                if (QWidget* control = GetDlgItem(id)) {
                    control->show();
                }
            }
        }
    }
    ArrangeControls();
    return true;
}

void CDlgSetDeviceInfo::ArrangeControls()
{
    // Only the height is fixed; the width stays as loaded. For w = 400 each label spans x 30 to
    // 238, each control x 240 to 370, the buttons sit at y 190 and the dialog is 400 by 245.
    const int w = width();
    const int a = 30;
    // Rows have fixed heights, so a hidden row leaves a gap instead of moving the rows below it
    // up.
    const int rows[][3] = {{IDC_STATIC_DEVICE_TYPE, IDC_EDIT_DEVICE_TYPE, 30},
                           {IDC_STATIC_DEVICE_ID, IDC_EDIT_DEVICE_ID, 60},
                           {IDC_STATIC_DEVICE_COMPANY, IDC_EDIT_DEVICE_COMPANY, 90},
                           {IDC_STATIC_STORAGE_MODEL, IDC_COMBO_STORAGE_MODEL, 120}};
    for (const auto& row : rows) {
        if (auto* label = GetDlgItem<QLabel>(row[0])) {
            label->setGeometry(a, row[2], w - 2 * a - 132, 23);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        }
        if (QWidget* control = GetDlgItem(row[1])) {
            control->setGeometry(w - a - 130, row[2], 130, 23);
        }
    }
    if (QWidget* ok = GetDlgItem(IDOK)) {
        ok->setGeometry(a, 190, 90, 25);
    }
    if (QWidget* cancel = GetDlgItem(IDCANCEL)) {
        cancel->setGeometry(w - a - 90, 190, 90, 25);
    }
    setFixedSize(w, 190 + 25 + a);
}

void CDlgSetDeviceInfo::OnOK()
{
    const std::wstring id = EditText(*this, IDC_EDIT_DEVICE_ID);
    const std::wstring company = EditText(*this, IDC_EDIT_DEVICE_COMPANY);
    const std::wstring type = EditText(*this, IDC_EDIT_DEVICE_TYPE);
    const auto* combo = GetDlgItem<QComboBox>(IDC_COMBO_STORAGE_MODEL);
    // Only an enabled, shown combo with a selection is read, so -1 and the unselected model 2 keep
    // their value.
    if (combo && combo->isEnabled() && !combo->isHidden() && combo->currentIndex() >= 0) {
        m_storageModel = combo->currentData().toInt();
    }
    const auto* companyLabel = GetDlgItem<QLabel>(IDC_STATIC_DEVICE_COMPANY);
    const auto* typeLabel = GetDlgItem<QLabel>(IDC_STATIC_DEVICE_TYPE);
    // The check learns which of the company and type labels are visible and which protocol is in
    // use; any text it returns is the error shown.
    const std::wstring failure = CheckDeviceInfoInput(id, type, company, companyLabel && !companyLabel->isHidden(),
                                                      typeLabel && !typeLabel->isHidden(), *GetNewProtocolFlag() != 0);
    if (!failure.empty()) {
        LangMessageBox(failure, GetLngText(STR_Venmora), MB_ICONERROR);
        return;
    }
    // Results change only once the check passes, so cancelling or a failed check keeps the earlier
    // results.
    m_deviceId = id;
    m_deviceCompany = company;
    m_deviceType = type;
    EndDialog(IDOK);
}
