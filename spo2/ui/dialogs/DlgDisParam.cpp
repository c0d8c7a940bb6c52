/*
 * Shows the display parameters held in m_values, lets the user change them, and writes the
 * controls back into m_values on OK. OnInitDialog lays out the controls, labels them, sets checks
 * and enables from DisParamEnableState, and fills the edits; the All Data box toggles the time
 * edits through OnAllData. OnOK reads into a copy of m_values, overwriting only what the user may
 * change. Validate then checks the result, and the dialog either ends or, after a message box,
 * stays open with a failing edit focused.
 */
#include "spo2/ui/dialogs/DlgDisParam.h"

#include "common/language/LngTable.h"
#include "common/language/dialogs/LangMessageBox.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <initializer_list>
#include <optional>
#include <utility>

namespace {

QString Text(int key)
{
    return QString::fromStdWString(GetLngText(key));
}

// The edit each field's rule sends the focus to.
constexpr std::pair<DisParamField, int> kFieldEdits[] = {
    {DisParamField::Hours, CDlgDisParam::IDC_EDIT_HOURS},         {DisParamField::MaxSpO2, CDlgDisParam::IDC_EDIT_MAX_SPO2},
    {DisParamField::MinSpO2, CDlgDisParam::IDC_EDIT_MIN_SPO2},    {DisParamField::MaxPulse, CDlgDisParam::IDC_EDIT_MAX_PULSE},
    {DisParamField::MinPulse, CDlgDisParam::IDC_EDIT_MIN_PULSE},  {DisParamField::MaxPI, CDlgDisParam::IDC_EDIT_MAX_PI},
    {DisParamField::MinPI, CDlgDisParam::IDC_EDIT_MIN_PI},
};

} // namespace

CDlgDisParam::CDlgDisParam(QWidget* parent) : TemplateDialog(QStringLiteral("CDlgDisParam"), parent) {}

bool CDlgDisParam::OnInitDialog()
{
    LayOutControls(20, 10);
    setWindowTitle(Text(STR_DisplayParam));
    const QString gap = QStringLiteral("    ");
    const QString bpm = gap + QStringLiteral("(") + Text(STR_Bpm) + QStringLiteral(")");
    const QString percent = gap + QStringLiteral("(%)");
    const std::pair<int, QString> texts[] = {
        {IDC_STATIC_TIME, Text(STATIC_TimeInterval)},
        {IDC_CHECK_ALL_DATA, Text(BTN_AllData)},
        {IDC_STATIC_MAX_SPO2, Text(STATIC_MaxSpo2) + percent},
        {IDC_STATIC_MIN_SPO2, Text(STATIC_MinSpo2) + percent},
        {IDC_STATIC_MAX_PULSE, Text(STATIC_MaxPR) + bpm},
        {IDC_STATIC_MIN_PULSE, Text(STATIC_MinPR) + bpm},
        {IDC_STATIC_MAX_PI, Text(STATIC_MaxPI) + percent},
        {IDC_STATIC_MIN_PI, Text(STATIC_MinPI) + percent},
        {IDC_CHECK_SPO2, Text(BTN_Spo2GraphEnable)},
        {IDC_CHECK_PULSE, Text(BTN_PRGraphEnable)},
        {IDC_CHECK_PI, Text(BTN_PIGraphEnable)},
        {IDC_CHECK_SMOOTH, Text(BTN_SmoothTrend)},
        {IDOK, Text(BTN_Ok)},
        {IDCANCEL, Text(BTN_Cancel)},
    };
    for (const auto& [id, text] : texts) {
        // Each id is either a button or a label; trying the button first lets one table cover
        // both.
        if (auto* button = GetDlgItem<QAbstractButton>(id)) {
            button->setText(text);
        } else if (auto* label = GetDlgItem<QLabel>(id)) {
            label->setText(text);
        }
    }
    if (auto* group = GetDlgItem<QGroupBox>(IDC_GROUP)) {
        group->setTitle(Text(BTN_ParamSet));
    }

    auto check = [this](int id, bool on) {
        if (auto* box = GetDlgItem<QAbstractButton>(id)) {
            box->setChecked(on);
        }
    };
    auto enable = [this](std::initializer_list<int> ids, bool on) {
        for (const int id : ids) {
            if (QWidget* control = GetDlgItem(id)) {
                control->setEnabled(on);
            }
        }
    };
    const DisParamEnables enables = DisParamEnableState(m_values);
    // Outside review mode the data checkboxes are not set here and keep the state the template
    // gives them.
    if (m_values.reviewMode) {
        check(IDC_CHECK_ALL_DATA, m_values.allData);
        check(IDC_CHECK_SPO2, m_values.showSpO2);
        check(IDC_CHECK_PULSE, m_values.showPulse);
        check(IDC_CHECK_PI, m_values.showPI);
    }
    check(IDC_CHECK_SMOOTH, m_values.antiAlias);
    enable({IDC_CHECK_ALL_DATA}, enables.allData);
    enable({IDC_CHECK_SPO2}, enables.showSpO2);
    enable({IDC_CHECK_PULSE}, enables.showPulse);
    enable({IDC_CHECK_PI}, enables.showPI);
    enable({IDC_EDIT_MAX_PI, IDC_EDIT_MIN_PI, IDC_STATIC_MAX_PI, IDC_STATIC_MIN_PI}, enables.piFields);
    // The enable state comes wholly from DisParamEnableState, computed once from the values set
    // before the dialog ran.
    enable({IDC_EDIT_HOURS, IDC_EDIT_MINUTES, IDC_STATIC_TIME, IDC_STATIC_H, IDC_STATIC_M}, enables.timeRow);

    const std::pair<int, int> numbers[] = {
        {IDC_EDIT_HOURS, m_values.hours},         {IDC_EDIT_MINUTES, m_values.minutes},
        {IDC_EDIT_MAX_SPO2, m_values.maxSpO2},    {IDC_EDIT_MIN_SPO2, m_values.minSpO2},
        {IDC_EDIT_MAX_PULSE, m_values.maxPulse},  {IDC_EDIT_MIN_PULSE, m_values.minPulse},
    };
    for (const auto& [id, value] : numbers) {
        SetDlgItemInt(id, value);
    }
    // PI values go into the edits as text through FormatPI, and OnOK reads them back with
    // ReadPIText rather than as plain integers.
    for (const auto& [id, value] : {std::pair{IDC_EDIT_MAX_PI, m_values.maxPI}, std::pair{IDC_EDIT_MIN_PI, m_values.minPI}}) {
        if (auto* edit = GetDlgItem<QLineEdit>(id)) {
            edit->setText(QString::fromStdWString(FormatPI(value)));
        }
    }
    for (const int id : {IDC_EDIT_MAX_SPO2, IDC_EDIT_MIN_SPO2, IDC_EDIT_MAX_PULSE, IDC_EDIT_MIN_PULSE, IDC_EDIT_MAX_PI,
                         IDC_EDIT_MIN_PI}) {
        if (auto* edit = GetDlgItem<QLineEdit>(id)) {
            // The range edits take four characters and the hours and minutes edits take two, so
            // minutes up to 99 can be typed; Validate carries an hour out of 60 or more.
            edit->setMaxLength(4);
        }
    }
    for (const int id : {IDC_EDIT_HOURS, IDC_EDIT_MINUTES}) {
        if (auto* edit = GetDlgItem<QLineEdit>(id)) {
            edit->setMaxLength(2);
        }
    }
    if (auto* allData = GetDlgItem<QAbstractButton>(IDC_CHECK_ALL_DATA)) {
        connect(allData, &QAbstractButton::clicked, this, [this] { OnAllData(); });
    }
    return true;
}

void CDlgDisParam::LayOutControls(int margin, int spacing)
{
    const int m = margin;
    const int s = spacing;
    const int w = width();
    // Worked example with w = 400, m = 20, s = 10: x = 400 - 80 - 55 = 265, the width of each
    // range label. The 50-pixel edits sit on the right at 400 - 40 - 50 = 310.
    const int x = w - 4 * m - 55;
    auto place = [this](int id, int left, int top, int width, int height) {
        if (QWidget* control = GetDlgItem(id)) {
            control->setGeometry(left, top, width, height);
        }
    };
    auto centred = [this](int id) {
        if (auto* label = GetDlgItem<QLabel>(id)) {
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        }
    };
    place(IDC_GROUP, m, m, w - 2 * m, 391);
    place(IDC_STATIC_TIME, 2 * m, 2 * m, (w - 4 * m) / 2, 23);
    place(IDC_EDIT_HOURS, w / 2, 2 * m, 25, 23);
    place(IDC_STATIC_H, w / 2 + 30, 2 * m, x / 8, 23);
    place(IDC_EDIT_MINUTES, w / 2 + x / 8 + 35, 2 * m, 25, 23);
    place(IDC_STATIC_M, w / 2 + x / 8 + 65, 2 * m, x / 8, 23);
    place(IDC_CHECK_ALL_DATA, w / 2, 2 * m + s + 23, (w - 4 * m) / 2, 23);
    for (const int id : {IDC_STATIC_TIME, IDC_STATIC_H, IDC_STATIC_M}) {
        centred(id);
    }
    const std::pair<int, int> rows[] = {
        {IDC_STATIC_MAX_SPO2, IDC_EDIT_MAX_SPO2},   {IDC_STATIC_MIN_SPO2, IDC_EDIT_MIN_SPO2},
        {IDC_STATIC_MAX_PULSE, IDC_EDIT_MAX_PULSE}, {IDC_STATIC_MIN_PULSE, IDC_EDIT_MIN_PULSE},
        {IDC_STATIC_MAX_PI, IDC_EDIT_MAX_PI},       {IDC_STATIC_MIN_PI, IDC_EDIT_MIN_PI},
    };
    int k = 2;
    for (const auto& [label, edit] : rows) {
        // Rows start at k = 2, below the time row and All Data. With m = 20 and s = 10, k = 2
        // gives y = 20 + 40 + 46 = 106, and the last row, k = 7, gives 70 + 40 + 161 = 271.
        const int y = k * s + 2 * m + 23 * k;
        place(label, 2 * m, y, x, 23);
        centred(label);
        place(edit, w - 2 * m - 50, y, 50, 23);
        ++k;
    }
    // The three graph checkboxes follow 23 pixels apart, starting at 8s + 2m + 184 = 304 for s =
    // 10, m = 20. The smoothing checkbox sits one spacing further down, at 383.
    place(IDC_CHECK_SPO2, 2 * m, 8 * s + 2 * m + 184, w - 4 * m, 23);
    place(IDC_CHECK_PULSE, 2 * m, 8 * s + 2 * m + 207, w - 4 * m, 23);
    place(IDC_CHECK_PI, 2 * m, 8 * s + 2 * m + 230, w - 4 * m, 23);
    place(IDC_CHECK_SMOOTH, 2 * m, 9 * s + 2 * m + 253, w - 4 * m, 23);
    // The group box ends at m + 391 = 411; the buttons sit two spacings below it, at 431 for m =
    // 20, s = 10.
    place(IDOK, w / 6, m + 2 * s + 391, 90, 25);
    place(IDCANCEL, (w / 6) * 5 - 90, m + 2 * s + 391, 90, 25);
}

void CDlgDisParam::OnAllData()
{
    const auto* allData = GetDlgItem<QAbstractButton>(IDC_CHECK_ALL_DATA);
    // A missing checkbox counts as unchecked, which leaves the time edits enabled.
    const bool on = allData && allData->isChecked();
    for (const int id : {IDC_EDIT_HOURS, IDC_EDIT_MINUTES}) {
        if (QWidget* edit = GetDlgItem(id)) {
            // Only the edits change; the hours and minutes labels keep the state OnInitDialog gave
            // them.
            edit->setEnabled(!on);
        }
    }
}

void CDlgDisParam::FocusEdit(int id)
{
    if (auto* edit = GetDlgItem<QLineEdit>(id)) {
        edit->setFocus();
        edit->selectAll();
    }
}

void CDlgDisParam::OnOK()
{
    // Starting from a copy keeps every field that is not read below, such as reviewMode or hasPI.
    DisParamValues read = m_values;
    auto checked = [this](int id) {
        const auto* box = GetDlgItem<QAbstractButton>(id);
        return box && box->isChecked();
    };
    // Checkboxes are read whether or not they are enabled.
    read.showSpO2 = checked(IDC_CHECK_SPO2);
    read.showPulse = checked(IDC_CHECK_PULSE);
    read.showPI = checked(IDC_CHECK_PI);
    read.allData = checked(IDC_CHECK_ALL_DATA);
    read.antiAlias = checked(IDC_CHECK_SMOOTH);
    read.maxSpO2 = GetDlgItemInt(IDC_EDIT_MAX_SPO2);
    read.minSpO2 = GetDlgItemInt(IDC_EDIT_MIN_SPO2);
    read.maxPulse = GetDlgItemInt(IDC_EDIT_MAX_PULSE);
    read.minPulse = GetDlgItemInt(IDC_EDIT_MIN_PULSE);
    // What the user cannot change passes as it was set.
    if (IsTimeRowChecked(read)) {
        read.hours = GetDlgItemInt(IDC_EDIT_HOURS);
        read.minutes = GetDlgItemInt(IDC_EDIT_MINUTES);
    }
    if (ArePIFieldsChecked(read)) {
        for (const auto& [id, value] : {std::pair{IDC_EDIT_MAX_PI, &read.maxPI}, std::pair{IDC_EDIT_MIN_PI, &read.minPI}}) {
            const auto* edit = GetDlgItem<QLineEdit>(id);
            const std::optional<int> pi = ReadPIText(edit ? edit->text().toStdWString() : std::wstring());
            // An unreadable PI text stops OnOK before m_values changes, so a later Cancel returns
            // the values as they were set.
            if (!pi) {
                LangMessageBox(GetLngText(STR_PIMaxMinInputLimit), GetLngText(STR_Venmora), MB_ICONEXCLAMATION);
                return;
            }
            *value = *pi;
        }
    }
    // m_values takes the read values before Validate runs, so even a refused OK leaves them, with
    // any carried hour, in Values().
    m_values = read;
    if (!Validate()) {
        return;
    }
    // Stored only with values that pass, so that Cancel after a refused OK keeps the old one.
    GetSpO2Ini().SetValue(IniName::DisplaySetting,
                          m_values.reviewMode ? IniName::ReviewAntiAliasing : IniName::RealTimeAntiAliasing,
                          m_values.antiAlias ? L"true" : L"false", true);
    EndDialog(IDOK);
}

bool CDlgDisParam::Validate()
{
    const DisParamCheck check = ValidateDisParams(m_values);
    if (check.Passed()) {
        return true;
    }
    // A failed field without an entry in kFieldEdits moves no focus.
    for (const auto& [field, id] : kFieldEdits) {
        if (field == check.firstFailed) {
            FocusEdit(id);
        }
    }
    LangMessageBox(DisParamMessage(check), GetLngText(STR_Venmora), MB_ICONEXCLAMATION);
    // This runs after the focus was set above, so with 60 or more minutes the hours edit ends up
    // focused whichever rule failed first. The edits are rewritten so they show the carried
    // values.
    if (m_values.minutes >= 60) {
        CarryHour(m_values.hours, m_values.minutes);
        SetDlgItemInt(IDC_EDIT_HOURS, m_values.hours);
        SetDlgItemInt(IDC_EDIT_MINUTES, m_values.minutes);
        FocusEdit(IDC_EDIT_HOURS);
    }
    return false;
}
