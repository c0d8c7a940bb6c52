/*
 * Shows the Unit Setting dialog and stores its two choices. OnInitDialog fills the height list
 * with four units and the weight list with two, each shown as its short text plus its long name in
 * the current language. It then selects the stored units, translates the captions and places the
 * controls with LayoutControls. OnOK writes each list's index back as the height or weight unit
 * setting, so a list position must always mean the same unit.
 */
#include "spo2/ui/dialogs/DlgUnitSet.h"

#include "common/language/LngTable.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/recording/UserUnits.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>

#include <algorithm>

namespace {

QString Text(int key)
{
    return QString::fromStdWString(GetLngText(key));
}

} // namespace

CDlgUnitSet::CDlgUnitSet(QWidget* parent) : TemplateDialog(QStringLiteral("CDlgUnitSet"), parent) {}

std::wstring CDlgUnitSet::GetHeightUnitName(int index)
{
    const int kNames[] = {COMBOBOX_Centimeter, COMBOBOX_meter, COMBOBOX_Foot, COMBOBOX_Inch};
    // Out-of-range indexes fall back to the nearest end of the table: index 7 gives the inch name,
    // index -1 the centimeter name.
    return GetLngText(kNames[std::clamp(index, 0, 3)]);
}

std::wstring CDlgUnitSet::GetWeightUnitName(int index)
{
    const int kNames[] = {COMBOBOX_Kilogram, COMBOBOX_Pound};
    // Index 2 or more gives the pound name, any negative index the kilogram name.
    return GetLngText(kNames[std::clamp(index, 0, 1)]);
}

bool CDlgUnitSet::OnInitDialog()
{
    if (auto* height = GetDlgItem<QComboBox>(IDC_COMBO_HEIGHT)) {
        for (int i = 0; i < 4; ++i) {
            // Items go in at the position of their unit, so the list index read back in OnOK is
            // the unit number itself.
            height->insertItem(i, QString::fromStdWString(GetHeightUnitText(i) + L"(" + GetHeightUnitName(i) + L")"));
        }
        height->setCurrentIndex(GetHeightUnit());
    }
    if (auto* weight = GetDlgItem<QComboBox>(IDC_COMBO_WEIGHT)) {
        for (int i = 0; i < 2; ++i) {
            weight->insertItem(i, QString::fromStdWString(GetWeightUnitText(i) + L"(" + GetWeightUnitName(i) + L")"));
        }
        weight->setCurrentIndex(GetWeightUnit());
    }
    setWindowTitle(Text(STR_UnitSet));
    if (auto* label = GetDlgItem<QLabel>(IDC_STATIC_HEIGHT)) {
        label->setText(Text(STATIC_Height));
    }
    if (auto* label = GetDlgItem<QLabel>(IDC_STATIC_WEIGHT)) {
        label->setText(Text(STATIC_Weight));
    }
    if (auto* ok = GetDlgItem<QAbstractButton>(IDOK)) {
        ok->setText(Text(BTN_Ok));
    }
    if (auto* cancel = GetDlgItem<QAbstractButton>(IDCANCEL)) {
        cancel->setText(Text(BTN_Cancel));
    }
    // 30-pixel margins round the dialog and 15-pixel gaps between rows.
    LayoutControls(30, 15);
    return true;
}

void CDlgUnitSet::LayoutControls(int margin, int gap)
{
    const int m = margin;
    const int g = gap;
    // Each list is 130 pixels wide at the right margin, and its label fills the width to its left,
    // ending 3 pixels short. For a width of 300, the label runs from 30 to 137 and the list from
    // 140 to 270.
    const int w = width();
    auto place = [this](int id, int x, int y, int width, int height) {
        if (QWidget* control = GetDlgItem(id)) {
            control->setGeometry(x, y, width, height);
        }
    };
    // The unit lists are wide enough for the longest unit name of every language.
    place(IDC_STATIC_HEIGHT, m, m, w - 2 * m - 133, 23);
    place(IDC_COMBO_HEIGHT, w - m - 130, m, 130, 23);
    // The second row starts one row height and one gap lower: 30 + 15 + 23 = 68.
    place(IDC_STATIC_WEIGHT, m, m + g + 23, w - 2 * m - 133, 23);
    place(IDC_COMBO_WEIGHT, w - m - 130, m + g + 23, 130, 23);
    // The buttons sit two gaps below the weight row: 30 + 45 + 46 = 121, which is 30 pixels under
    // that row's bottom at 91.
    place(IDOK, m, m + 3 * g + 46, 90, 25);
    place(IDCANCEL, w - m - 90, m + 3 * g + 46, 90, 25);
    for (const int id : {IDC_STATIC_HEIGHT, IDC_STATIC_WEIGHT}) {
        if (auto* label = GetDlgItem<QLabel>(id)) {
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
}

void CDlgUnitSet::OnOK()
{
    const auto* height = GetDlgItem<QComboBox>(IDC_COMBO_HEIGHT);
    const auto* weight = GetDlgItem<QComboBox>(IDC_COMBO_WEIGHT);
    // A list that cannot be found stores unit 0.
    GetSpO2Ini().SetValue(IniName::General, IniName::HeightUnit, std::to_wstring(height ? height->currentIndex() : 0), true);
    GetSpO2Ini().SetValue(IniName::General, IniName::WeightUnit, std::to_wstring(weight ? weight->currentIndex() : 0), true);
    EndDialog(IDOK);
}
