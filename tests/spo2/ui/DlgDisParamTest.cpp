// The Display Parameters dialog on screen (offscreen): texts and computed layout, what is
// enabled, OK with values that pass, one box for every failed rule with the focus and the
// hour carry, the PI text, the smoothing key written only with values that pass, and fields
// the user cannot change passing as set.
#include "spo2/ui/dialogs/DlgDisParam.h"

#include "common/language/LngTable.h"
#include "platform/dialogs/MessageBox.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "tests/spo2/ui/DialogShots.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <string>
#include <vector>

namespace {

using Dlg = CDlgDisParam;

// Each test starts with Review Anti-aliasing=false, so a stored "true" proves that the dialog
// wrote the smoothing key.
class DlgDisParamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        LoadLanguage(L"");
        WriteFileBytes(m_folder / "SpO2.ini", "[General]\r\n[Display Setting]\r\nReview Anti-aliasing=false\r\n");
        GetSpO2Ini().Parse();
    }

    static QLineEdit* Edit(const Dlg& dialog, int id) { return dialog.GetDlgItem<QLineEdit>(id); }
    static QAbstractButton* Button(const Dlg& dialog, int id) { return dialog.GetDlgItem<QAbstractButton>(id); }
    // Sets the text directly without key events, so no validator or edit handler sees the typing
    // until OK runs.
    static void Type(const Dlg& dialog, int id, const char* text) { Edit(dialog, id)->setText(QString::fromUtf8(text)); }
    // Reads from the shared in-memory ini, so a write made by the dialog shows here without any
    // reparse.
    static std::wstring Stored(const wchar_t* key)
    {
        std::wstring value;
        GetSpO2Ini().GetValue(IniName::DisplaySetting, key, value);
        return value;
    }

    TempProgramFolder m_folder;
};

TEST_F(DlgDisParamTest, TextsValuesAndTheComputedLayout)
{
    Dlg dialog;
    // PI values are held at 100 times the text shown with one decimal: 2500 appears as "25.0" and
    // 30 as "0.3". The setters must run before InitDialog, which fills the edits.
    dialog.SetMaxPI(2500);
    dialog.SetMinPI(30);
    dialog.SetHours(2);
    dialog.SetMinutes(30);
    dialog.InitDialog();
    dialog.show();

    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Display Parameters"));
    EXPECT_EQ(dialog.GetDlgItem<QGroupBox>(Dlg::IDC_GROUP)->title(), QStringLiteral("Parameters Setting"));
    const std::pair<int, const char*> labels[] = {
        {Dlg::IDC_STATIC_TIME, "Time Interval"},          {Dlg::IDC_STATIC_MAX_SPO2, "Max SpO2    (%)"},
        {Dlg::IDC_STATIC_MIN_SPO2, "Min SpO2    (%)"},    {Dlg::IDC_STATIC_MAX_PULSE, "Max Pulse Rate    (bpm)"},
        {Dlg::IDC_STATIC_MIN_PULSE, "Min Pulse Rate    (bpm)"}, {Dlg::IDC_STATIC_MAX_PI, "Max PI    (%)"},
        {Dlg::IDC_STATIC_MIN_PI, "Min PI    (%)"},
    };
    for (const auto& [id, text] : labels) {
        EXPECT_EQ(dialog.GetDlgItem<QLabel>(id)->text().toStdString(), text);
    }
    EXPECT_EQ(Button(dialog, Dlg::IDC_CHECK_PULSE)->text(), QStringLiteral("PR Graph Enabled"));
    EXPECT_EQ(Button(dialog, Dlg::IDC_CHECK_SMOOTH)->text(), QStringLiteral("Smooth Trend"));
    EXPECT_EQ(Edit(dialog, Dlg::IDC_EDIT_MAX_PI)->text(), QStringLiteral("25.0"));
    EXPECT_EQ(Edit(dialog, Dlg::IDC_EDIT_MIN_PI)->text(), QStringLiteral("0.3"));
    EXPECT_EQ(Edit(dialog, Dlg::IDC_EDIT_HOURS)->text(), QStringLiteral("2"));
    EXPECT_EQ(Edit(dialog, Dlg::IDC_EDIT_MINUTES)->text(), QStringLiteral("30"));
    // The pulse edit takes at most 4 characters and the hours edit at most 2.
    EXPECT_EQ(Edit(dialog, Dlg::IDC_EDIT_MAX_PULSE)->maxLength(), 4);
    EXPECT_EQ(Edit(dialog, Dlg::IDC_EDIT_HOURS)->maxLength(), 2);

    // Margin 20, spacing 10, from the dialog's width; everything fits its height.
    const int w = dialog.width();
    // x is the label width left after the margins and the 55 for an edit. With w = 400, x = 265
    // and x/8 = 33 by integer division, so the hours edit sits at 200, "h" at 230 (width 33),
    // minutes at 200+33+35 = 268 and "m" at 298.
    const int x = w - 80 - 55;
    // The group begins 20 from the top and is 391 high. The buttons sit at 20+20+391 = 431, OK
    // starting at w/6 and Cancel ending at 5w/6.
    const std::pair<int, QRect> places[] = {
        {Dlg::IDC_GROUP, QRect(20, 20, w - 40, 391)},
        {Dlg::IDC_STATIC_TIME, QRect(40, 40, (w - 80) / 2, 23)},
        {Dlg::IDC_EDIT_HOURS, QRect(w / 2, 40, 25, 23)},
        {Dlg::IDC_STATIC_H, QRect(w / 2 + 30, 40, x / 8, 23)},
        {Dlg::IDC_EDIT_MINUTES, QRect(w / 2 + x / 8 + 35, 40, 25, 23)},
        {Dlg::IDC_STATIC_M, QRect(w / 2 + x / 8 + 65, 40, x / 8, 23)},
        {Dlg::IDC_CHECK_ALL_DATA, QRect(w / 2, 73, (w - 80) / 2, 23)},
        {Dlg::IDC_STATIC_MAX_SPO2, QRect(40, 20 + 40 + 46, x, 23)},
        {Dlg::IDC_EDIT_MAX_SPO2, QRect(w - 90, 20 + 40 + 46, 50, 23)},
        {Dlg::IDC_EDIT_MIN_PI, QRect(w - 90, 70 + 40 + 161, 50, 23)},
        {Dlg::IDC_CHECK_SPO2, QRect(40, 80 + 40 + 184, w - 80, 23)},
        {Dlg::IDC_CHECK_PI, QRect(40, 80 + 40 + 230, w - 80, 23)},
        {Dlg::IDC_CHECK_SMOOTH, QRect(40, 90 + 40 + 253, w - 80, 23)},
        {IDOK, QRect(w / 6, 20 + 20 + 391, 90, 25)},
        {IDCANCEL, QRect(w / 6 * 5 - 90, 20 + 20 + 391, 90, 25)},
    };
    for (const auto& [id, rect] : places) {
        EXPECT_EQ(dialog.GetDlgItem(id)->geometry(), rect) << id;
    }
    // 431 + 25 + 10 = 466 is the button row's top, plus the button height and the spacing below
    // it.
    EXPECT_GE(dialog.height(), 431 + 25 + 10);
    SaveShot(dialog, QStringLiteral("ui_dlg_dis_param_review"));
    dialog.hide();
}

TEST_F(DlgDisParamTest, ControlsEnabledByModeAndPage)
{
    // Live mode without PI disables All Data, the three graph checks and both PI controls. The
    // SpO2 check also stays unchecked, while the hours edit remains usable.
    Dlg live;
    live.SetReviewMode(false);
    live.SetHasPI(false);
    live.InitDialog();
    for (const int id : {Dlg::IDC_CHECK_ALL_DATA, Dlg::IDC_CHECK_SPO2, Dlg::IDC_CHECK_PULSE, Dlg::IDC_CHECK_PI,
                         Dlg::IDC_EDIT_MAX_PI, Dlg::IDC_STATIC_MIN_PI}) {
        EXPECT_FALSE(live.GetDlgItem(id)->isEnabled()) << id;
    }
    EXPECT_FALSE(Button(live, Dlg::IDC_CHECK_SPO2)->isChecked()) << "left unchecked";
    EXPECT_TRUE(Edit(live, Dlg::IDC_EDIT_HOURS)->isEnabled());
    live.show();
    SaveShot(live, QStringLiteral("ui_dlg_dis_param_live"));
    live.hide();

    Dlg oximetry;
    // Without the interval page the time controls and the PI edits are disabled, but the SpO2
    // graph check stays enabled.
    oximetry.SetIntervalPage(false);
    oximetry.InitDialog();
    for (const int id : {Dlg::IDC_EDIT_HOURS, Dlg::IDC_EDIT_MINUTES, Dlg::IDC_STATIC_TIME, Dlg::IDC_STATIC_H,
                         Dlg::IDC_CHECK_ALL_DATA, Dlg::IDC_EDIT_MIN_PI}) {
        EXPECT_FALSE(oximetry.GetDlgItem(id)->isEnabled()) << id;
    }
    EXPECT_TRUE(Button(oximetry, Dlg::IDC_CHECK_SPO2)->isEnabled());

    // All Data turns the two time edits off and on again; the labels stay.
    Dlg review;
    review.InitDialog();
    // Clicking All Data twice shows that it toggles only the two time edits. The "Time Interval"
    // label stays enabled throughout.
    Button(review, Dlg::IDC_CHECK_ALL_DATA)->click();
    EXPECT_FALSE(Edit(review, Dlg::IDC_EDIT_HOURS)->isEnabled());
    EXPECT_FALSE(Edit(review, Dlg::IDC_EDIT_MINUTES)->isEnabled());
    EXPECT_TRUE(review.GetDlgItem(Dlg::IDC_STATIC_TIME)->isEnabled());
    Button(review, Dlg::IDC_CHECK_ALL_DATA)->click();
    EXPECT_TRUE(Edit(review, Dlg::IDC_EDIT_HOURS)->isEnabled());
}

TEST_F(DlgDisParamTest, OkWithPassingValuesStoresSmoothingAndRoundsPI)
{
    int boxes = 0;
    const ScopedMsgBoxResponder responder([&boxes](const MsgBoxRequest&, QMessageBox&) {
        ++boxes;
        return 1;
    });
    Dlg dialog;
    dialog.SetAntiAlias(false);
    dialog.InitDialog();
    // "2.55" is stored as 255 after scaling by 100, and the empty Min PI becomes 0. 24 hours with
    // 0 minutes passes.
    Type(dialog, Dlg::IDC_EDIT_MAX_PI, "2.55");
    Type(dialog, Dlg::IDC_EDIT_MIN_PI, "");
    Type(dialog, Dlg::IDC_EDIT_HOURS, "24");
    Type(dialog, Dlg::IDC_EDIT_MINUTES, "0");
    // With smoothing checked, GetAntiAlias turns true even though SetAntiAlias(false) came first,
    // and OK writes "true" to the review key.
    Button(dialog, Dlg::IDC_CHECK_SMOOTH)->setChecked(true);
    Button(dialog, Dlg::IDC_CHECK_PULSE)->setChecked(false);
    dialog.accept();
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(dialog.GetMaxPI(), 255);
    EXPECT_EQ(dialog.GetMinPI(), 0);
    EXPECT_EQ(dialog.GetHours(), 24);
    EXPECT_FALSE(dialog.GetShowPulse());
    EXPECT_TRUE(dialog.GetAntiAlias());
    EXPECT_EQ(Stored(IniName::ReviewAntiAliasing), L"true");
}

TEST_F(DlgDisParamTest, FailureShowsOneBoxCarriesTheHourAndStoresNothing)
{
    Dlg dialog;
    dialog.InitDialog();
    dialog.show();
    Type(dialog, Dlg::IDC_EDIT_HOURS, "1");
    // 75 minutes is not reported as a rule. Instead, after the box, 60 of those minutes are
    // carried into the hours: 1 h 75 min becomes 2 h 15 min.
    Type(dialog, Dlg::IDC_EDIT_MINUTES, "75");
    Type(dialog, Dlg::IDC_EDIT_MAX_PULSE, "400");
    Type(dialog, Dlg::IDC_EDIT_MIN_SPO2, "120");
    Button(dialog, Dlg::IDC_CHECK_SMOOTH)->setChecked(true);
    std::vector<MsgBoxRequest> requests;
    QWidget* focused = nullptr;
    const ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox& box) {
        requests.push_back(request);
        // The focus is read while the box is up. It sits on Min SpO2, the field of the first rule
        // listed.
        focused = dialog.focusWidget();
        SaveImageShot(DialogWithMessage(dialog, box), QStringLiteral("ui_dlg_dis_param_message"));
        return 1;
    });
    dialog.accept();
    ASSERT_EQ(requests.size(), 1u);
    // All failed rules are gathered into one box, one per line. Min SpO2 120 breaks both [0,100)
    // and Min < Max, while Max Pulse 400 breaks (0,300].
    EXPECT_EQ(requests[0].text, L"The input must comply with the rules as follows:\r\n"
                                L"Min SpO2 must be in [0,100)!\r\n"
                                L"Max pulse rate must be in (0,300]!\r\n"
                                L"Min SpO2 < Max SpO2!\r\n");
    EXPECT_EQ(requests[0].caption, L"Venmora");
    EXPECT_EQ(requests[0].icon, MsgBoxIcon::Exclamation);
    EXPECT_EQ(focused, Edit(dialog, Dlg::IDC_EDIT_MIN_SPO2));
    // After the box: one hour carried, the hours edit focused with its text selected.
    EXPECT_EQ(Edit(dialog, Dlg::IDC_EDIT_HOURS)->text(), QStringLiteral("2"));
    EXPECT_EQ(Edit(dialog, Dlg::IDC_EDIT_MINUTES)->text(), QStringLiteral("15"));
    EXPECT_EQ(dialog.focusWidget(), Edit(dialog, Dlg::IDC_EDIT_HOURS));
    EXPECT_EQ(Edit(dialog, Dlg::IDC_EDIT_HOURS)->selectedText(), QStringLiteral("2"));
    EXPECT_TRUE(dialog.isVisible());
    // A refused OK stores no smoothing choice, so Cancel leaves it as it was.
    EXPECT_EQ(Stored(IniName::ReviewAntiAliasing), L"false");
    dialog.reject();
    EXPECT_EQ(dialog.result(), IDCANCEL);
    EXPECT_EQ(Stored(IniName::ReviewAntiAliasing), L"false");
}

TEST_F(DlgDisParamTest, PITextThatIsNoNumberShowsOnlyItsBox)
{
    std::vector<std::wstring> messages;
    const ScopedMsgBoxResponder responder([&messages](const MsgBoxRequest& request, QMessageBox&) {
        messages.push_back(request.text);
        return 1;
    });
    // "2a", "-1" and "1,5" all fail as numbers, the negative value and the comma decimal included.
    for (const char* text : {"2a", "-1", "1,5"}) {
        messages.clear();
        Dlg dialog;
        dialog.InitDialog();
        Type(dialog, Dlg::IDC_EDIT_MAX_PI, text);
        // The PI number check runs first and stops OK alone. Max SpO2 500 adds no line, and
        // GetMaxSpO2 keeps its initial 100 because no field has been read yet.
        Type(dialog, Dlg::IDC_EDIT_MAX_SPO2, "500"); // would fail too, but is not checked yet
        dialog.accept();
        ASSERT_EQ(messages.size(), 1u) << text;
        EXPECT_EQ(messages[0], L"Max PI and Min PI must be number!");
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_EQ(dialog.GetMaxSpO2(), 100) << "nothing read yet";
    }
}

// Fields the user cannot change keep the values they were given and cannot hold the dialog.
TEST_F(DlgDisParamTest, DisabledFieldsPassUnchanged)
{
    int boxes = 0;
    const ScopedMsgBoxResponder responder([&boxes](const MsgBoxRequest&, QMessageBox&) {
        ++boxes;
        return 1;
    });
    // The interval page is off, so the disabled hours of 99 and the Min PI above Max PI are
    // neither checked nor changed, and OK passes without a box.
    Dlg oximetry;
    oximetry.SetIntervalPage(false);
    oximetry.SetHours(99);
    oximetry.SetMinutes(0);
    oximetry.SetMaxPI(4000);
    oximetry.SetMinPI(4000);
    oximetry.InitDialog();
    oximetry.accept();
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(oximetry.result(), IDOK);
    EXPECT_EQ(oximetry.GetHours(), 99);
    EXPECT_EQ(oximetry.GetMaxPI(), 4000);

    // Live mode without PI hands PI 2550 back untouched. Here OK writes the real-time smoothing
    // key, "true", which SetUp never set.
    Dlg live;
    live.SetReviewMode(false);
    live.SetHasPI(false);
    live.SetMaxPI(2550);
    live.SetMinPI(0);
    live.SetHours(2);
    live.InitDialog();
    live.accept();
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(live.result(), IDOK);
    EXPECT_EQ(live.GetMaxPI(), 2550);
    EXPECT_EQ(Stored(IniName::RealTimeAntiAliasing), L"true");
}

} // namespace
