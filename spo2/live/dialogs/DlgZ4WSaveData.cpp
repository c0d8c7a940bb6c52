/*
 * Offers one button per record kind, in a two-column grid with a full-width button below, and ends
 * the dialog with the id of the clicked button. OnInitDialog places the buttons, lets
 * KindChooserButtons decide from m_counts and m_mode which are shown and enabled, titles the
 * dialog by mode and sets the texts.
 */
#include "spo2/live/dialogs/DlgZ4WSaveData.h"

#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/live/StoredDataChoice.h"

#include <QAbstractButton>

namespace {

// Buttons in wiring order, not in layout order.
constexpr int kIds[] = {CDlgZ4WSaveData::IDC_BUTTON_SINGLE_SPO2, CDlgZ4WSaveData::IDC_BUTTON_STEP,
                        CDlgZ4WSaveData::IDC_BUTTON_ECG, CDlgZ4WSaveData::IDC_BUTTON_SPO2,
                        CDlgZ4WSaveData::IDC_BUTTON_ALL};

} // namespace

// Columns are 120 wide and sit 20 pixels in from either edge; rows are 35 apart. With w = 300 the
// right column starts at x = 160 and the full-width button is 260 wide.
QRect CDlgZ4WSaveData::ControlRect(int id, int w)
{
    switch (id) {
    case IDC_BUTTON_SINGLE_SPO2:
        return {20, 20, 120, 25};
    case IDC_BUTTON_STEP:
        return {w - 140, 20, 120, 25};
    case IDC_BUTTON_ECG:
        return {20, 55, 120, 25};
    case IDC_BUTTON_SPO2:
        return {w - 140, 55, 120, 25};
    case IDC_BUTTON_ALL:
        return {20, 90, w - 40, 25};
    default:
        return {};
    }
}

CDlgZ4WSaveData::CDlgZ4WSaveData(QWidget* parent) : TemplateDialog(QStringLiteral("CDlgZ4WSaveData"), parent)
{
    for (const int id : kIds) {
        if (auto* button = GetDlgItem<QAbstractButton>(id)) {
            // Capturing id makes the dialog's result the clicked button's id.
            connect(button, &QAbstractButton::clicked, this, [this, id] { EndDialog(id); });
        }
    }
}

bool CDlgZ4WSaveData::OnInitDialog()
{
    const int w = width();
    for (const int id : kIds) {
        if (QWidget* button = GetDlgItem(id)) {
            button->setGeometry(ControlRect(id, w));
        }
    }
    if (QWidget* all = GetDlgItem(IDC_BUTTON_ALL)) {
        // The full-width button is hidden first and shows again only if its state below says
        // visible.
        all->hide();
    }
    setWindowTitle(QString::fromStdWString(GetLngText(KindChooserCaptionKey(m_mode))));
    for (const KindButtonState& state : KindChooserButtons(m_counts, m_mode)) {
        if (QWidget* button = GetDlgItem(state.id)) {
            button->setVisible(state.visible);
            button->setEnabled(state.enabled);
        }
    }
    const std::pair<int, int> texts[] = {{IDC_BUTTON_SINGLE_SPO2, BTN_Z4WSingleSpo2},
                                         {IDC_BUTTON_STEP, BTN_Z4WStep},
                                         {IDC_BUTTON_ECG, BTN_Z4WEcg},
                                         {IDC_BUTTON_SPO2, BTN_Z4WSpo2},
                                         {IDC_BUTTON_ALL, BTN_Z4WAll}};
    for (const auto& [id, key] : texts) {
        if (auto* button = GetDlgItem<QAbstractButton>(id)) {
            button->setText(QString::fromStdWString(GetLngText(key)));
        }
    }
    // 90 + 25 - 1 + 1 + 20 = 135: the height always keeps room for the full-width row, even when
    // it is hidden.
    setFixedSize(w, ControlRect(IDC_BUTTON_ALL, w).bottom() + 1 + 20);
    return true;
}
