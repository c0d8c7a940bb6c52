/*
 * Edits the five event-detection parameters. RunAnalysisParamsDialog seeds the dialog through its
 * setters. OnInitDialog lays out and translates the controls and writes m_values into the edits.
 * OnOK reads the edits back and ends with IDOK only once ValidateAnaParams passes.
 * RunAnalysisParamsDialog then writes the values to the recording and the criteria level, and
 * analyses again.
 */
#include "spo2/review/dialogs/DlgAnaParam.h"

#include "common/language/LngTable.h"
#include "common/language/dialogs/LangMessageBox.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/graphs/TrendGraph.h"
#include "spo2/recording/Spo2Data.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <utility>

namespace {

// Looks a key up in the language table and converts the wide string to a QString.
QString Text(int key)
{
    return QString::fromStdWString(GetLngText(key));
}

// The edit of each field, in the order the rules are checked.
constexpr std::pair<AnaParamField, int> kFieldEdits[] = {
    {AnaParamField::PercentDrop, CDlgAnaParam::IDC_EDIT_PERCENT_DROP},
    {AnaParamField::SpO2Duration, CDlgAnaParam::IDC_EDIT_SPO2_DURATION},
    {AnaParamField::CriteriaLevel, CDlgAnaParam::IDC_EDIT_CRITERIA_LEVEL},
    {AnaParamField::RateChange, CDlgAnaParam::IDC_EDIT_RATE_CHANGE},
    {AnaParamField::PulseDuration, CDlgAnaParam::IDC_EDIT_PULSE_DURATION},
};

} // namespace

CDlgAnaParam::CDlgAnaParam(QWidget* parent) : TemplateDialog(QStringLiteral("CDlgAnaParam"), parent) {}

bool CDlgAnaParam::OnInitDialog()
{
    // Layout runs first, from the dialog's current width and height.
    LayOutControls(20, 5);
    setWindowTitle(Text(STR_AnalysisParam));
    const std::pair<int, int> texts[] = {
        {IDC_STATIC_PERCENT_DROP, STATIC_EventPercentDrop},
        {IDC_STATIC_SPO2_DURATION, STATIC_MinEventDuration},
        {IDC_STATIC_CRITERIA_LEVEL, STATIC_DesaturationCriteriaLevel},
        {IDC_STATIC_RATE_CHANGE, STATIC_EventRateChange},
        {IDC_STATIC_PULSE_DURATION, STATIC_MinEventDuration},
        {IDOK, BTN_Ok},
        {IDCANCEL, BTN_Cancel},
    };
    // Each id is tried as a button, then as a label; an id that is neither is left untouched.
    for (const auto& [id, key] : texts) {
        if (auto* button = GetDlgItem<QAbstractButton>(id)) {
            button->setText(Text(key));
        } else if (auto* label = GetDlgItem<QLabel>(id)) {
            label->setText(Text(key));
        }
    }
    const std::pair<int, int> groups[] = {{IDC_GROUP_SPO2, BTN_Spo2Param}, {IDC_GROUP_PR, BTN_PRParam}};
    for (const auto& [id, key] : groups) {
        if (auto* group = GetDlgItem<QGroupBox>(id)) {
            group->setTitle(Text(key));
        }
    }
    const std::pair<int, int> values[] = {
        {IDC_EDIT_CRITERIA_LEVEL, m_values.criteriaLevel}, {IDC_EDIT_PERCENT_DROP, m_values.percentDrop},
        {IDC_EDIT_PULSE_DURATION, m_values.pulseDuration}, {IDC_EDIT_SPO2_DURATION, m_values.spo2Duration},
        {IDC_EDIT_RATE_CHANGE, m_values.rateChange},
    };
    for (const auto& [id, value] : values) {
        SetDlgItemInt(id, value);
        if (auto* edit = GetDlgItem<QLineEdit>(id)) {
            // Limits each edit to four typed characters.
            edit->setMaxLength(4);
        }
    }
    return true;
}

// Worked for margin 20, spacing 5 and height 278: the unit is 25 and a group 100 tall. The SpO2
// group spans y 10 .. 110 with rows at 31, 59 and 87. The pulse group starts at 120 and is 72
// tall, with rows at 131 and 159. The buttons sit at y 211.
void CDlgAnaParam::LayOutControls(int margin, int spacing)
{
    const int m = margin;
    const int s = spacing;
    const int w = width();
    const int h = height();
    const int t = m / 2;
    const int x1 = m * 3 / 2;
    const int y0 = m + 11;
    const int labelWidth = w - 3 * m - 45;
    // Eight row units share the height left under the title row and above the buttons.
    const int u = std::max(0, (h - 23 - t - 45) / 8);
    const int g = 4 * u;
    const int editX = w - 2 * m - 40;
    auto place = [this](int id, int x, int y, int width, int height) {
        if (QWidget* control = GetDlgItem(id)) {
            control->setGeometry(x, y, width, height);
        }
    };
    auto row = [&](int labelId, int editId, int y) {
        place(labelId, x1, y, labelWidth, 23);
        if (auto* label = GetDlgItem<QLabel>(labelId)) {
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        }
        place(editId, editX, y, 40, 23);
        // The label reaches a few pixels under the edit; the edit stays on top.
        if (QWidget* edit = GetDlgItem(editId)) {
            edit->raise();
        }
    };
    place(IDC_GROUP_SPO2, m, t, w - 2 * m, g);
    row(IDC_STATIC_PERCENT_DROP, IDC_EDIT_PERCENT_DROP, y0);
    row(IDC_STATIC_SPO2_DURATION, IDC_EDIT_SPO2_DURATION, y0 + s + 23);
    row(IDC_STATIC_CRITERIA_LEVEL, IDC_EDIT_CRITERIA_LEVEL, y0 + 2 * s + 46);
    place(IDC_GROUP_PR, m, g + t + 2 * s, w - 2 * m, g - 23 - s);
    row(IDC_STATIC_RATE_CHANGE, IDC_EDIT_RATE_CHANGE, g + y0 + 2 * s);
    row(IDC_STATIC_PULSE_DURATION, IDC_EDIT_PULSE_DURATION, g + y0 + 3 * s + 23);
    // OK's left edge sits a sixth of the width in, Cancel's right edge a sixth in from the other
    // side.
    place(IDOK, w / 6, 7 * u + y0 + s, 90, 25);
    place(IDCANCEL, (w / 6) * 5 - 90, 7 * u + y0 + s, 90, 25);
}

// Each edit's text is read as an integer; every field is named, so the order of reads does not
// matter.
AnaParamValues CDlgAnaParam::ReadEdits() const
{
    AnaParamValues values;
    values.criteriaLevel = GetDlgItemInt(IDC_EDIT_CRITERIA_LEVEL);
    values.percentDrop = GetDlgItemInt(IDC_EDIT_PERCENT_DROP);
    values.pulseDuration = GetDlgItemInt(IDC_EDIT_PULSE_DURATION);
    values.spo2Duration = GetDlgItemInt(IDC_EDIT_SPO2_DURATION);
    values.rateChange = GetDlgItemInt(IDC_EDIT_RATE_CHANGE);
    return values;
}

bool CDlgAnaParam::Validate()
{
    // Reads the edits afresh, so it checks what is typed, not m_values.
    const AnaParamCheck check = ValidateAnaParams(ReadEdits());
    if (check.Passed()) {
        return true;
    }
    // Only the edit matching check.firstFailed gets the focus.
    for (const auto& [field, id] : kFieldEdits) {
        if (field != check.firstFailed) {
            continue;
        }
        if (auto* edit = GetDlgItem<QLineEdit>(id)) {
            edit->setFocus();
            edit->selectAll();
        }
    }
    // One box shows check.message, titled from the language table.
    LangMessageBox(check.message, GetLngText(STR_Venmora), MB_ICONEXCLAMATION);
    return false;
}

void CDlgAnaParam::OnOK()
{
    m_values = ReadEdits();
    if (Validate()) {
        EndDialog(IDOK);
    }
}

bool RunAnalysisParamsDialog(SpO2Data& data, QWidget* parent)
{
    CDlgAnaParam dialog(parent);
    // Index 0 is the drop or rate change and 1 the duration, the same order as the pairs passed to
    // SetSpO2Params and SetPulseParams below.
    dialog.SetPercentDrop(data.GetSpO2Param(0));
    dialog.SetSpO2Duration(data.GetSpO2Param(1));
    dialog.SetRateChange(data.GetPulseParam(0));
    dialog.SetPulseDuration(data.GetPulseParam(1));
    dialog.SetCriteriaLevel(GetDesaturationCriteria());
    if (dialog.DoModal() != IDOK) {
        return false;
    }
    data.SetSpO2Params(dialog.GetPercentDrop(), dialog.GetSpO2Duration());
    data.SetPulseParams(dialog.GetRateChange(), dialog.GetPulseDuration());
    SetDesaturationCriteria(dialog.GetCriteriaLevel());
    // Analysis runs after both parameter pairs and the criteria level are stored.
    data.Analyze();
    return true;
}
