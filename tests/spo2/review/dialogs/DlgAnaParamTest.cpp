// The analysis parameters dialog: its texts and layout, the values it reads through
// GetDlgItemInt, one message for every failed rule, and OK and Cancel as the review runs it.
#include "spo2/review/dialogs/DlgAnaParam.h"

#include "common/language/LngTable.h"
#include "platform/dialogs/MessageBox.h"
#include "spo2/graphs/TrendGraph.h"
#include "spo2/recording/Spo2Data.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Dlg = CDlgAnaParam;

// The three rule messages exactly as the dialog writes them; every expected box text below is
// built by joining these, so a change in the dialog's wording has to be made here too.
const std::wstring kDrop = L"Percent drop for event must be from 1 to 20!";
const std::wstring kDuration = L"Minimum event duration must be from 1 to 180!";
const std::wstring kLevel = L"Desaturation criteria level must be from 1 to 96!";

class DlgAnaParamTest : public ::testing::Test {
protected:
    // Each test needs the Qt application and the language table before any dialog is built,
    // because the titles, labels and button texts checked below come from that table.
    void SetUp() override
    {
        TestApp();
        LoadLanguage(L"");
        // GetDesaturationCriteria() hands back a shared level that outlives any dialog; the last
        // Cancel and OK test writes 85 and then 80 into it, so it is put back to 88 before and
        // after each test to keep the tests independent of their order.
        GetDesaturationCriteria() = 88;
    }
    void TearDown() override { GetDesaturationCriteria() = 88; }

    // Looks an edit up by its control id; Type replaces its whole text at once with setText, so no
    // key handling takes part and the dialog only sees the text when it reads it back.
    static QLineEdit* Edit(const Dlg& dialog, int id) { return dialog.GetDlgItem<QLineEdit>(id); }
    static void Type(const Dlg& dialog, int id, const char* text) { Edit(dialog, id)->setText(QString::fromUtf8(text)); }
};

TEST_F(DlgAnaParamTest, ShowsTheValuesWithLanguageTextsInTheComputedLayout)
{
    Dlg dialog;
    // The setters must come before InitDialog, which copies the stored values into the edits; set
    // afterwards, they would not show.
    dialog.SetCriteriaLevel(90);
    dialog.SetPercentDrop(3);
    dialog.SetPulseDuration(12);
    dialog.SetSpO2Duration(15);
    dialog.SetRateChange(7);
    dialog.InitDialog();

    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Analysis Parameters"));
    EXPECT_EQ(dialog.GetDlgItem<QGroupBox>(Dlg::IDC_GROUP_SPO2)->title(), QStringLiteral("SpO2 Parameters"));
    EXPECT_EQ(dialog.GetDlgItem<QGroupBox>(Dlg::IDC_GROUP_PR)->title(), QStringLiteral("Pulse Rate Patameters"));
    EXPECT_EQ(dialog.GetDlgItem<QLabel>(Dlg::IDC_STATIC_PERCENT_DROP)->text(), QStringLiteral("Percent Drop For Event   (%)"));
    EXPECT_EQ(dialog.GetDlgItem<QLabel>(Dlg::IDC_STATIC_PULSE_DURATION)->text(),
              QStringLiteral("Minimum Event Duration   (sec)"));
    EXPECT_EQ(dialog.GetDlgItem<QAbstractButton>(IDOK)->text(), QStringLiteral("Ok"));

    // Each edit shows its value as plain decimal text and takes at most 4 characters.
    const std::pair<int, const char*> shown[] = {{Dlg::IDC_EDIT_CRITERIA_LEVEL, "90"}, {Dlg::IDC_EDIT_PERCENT_DROP, "3"},
                                                 {Dlg::IDC_EDIT_PULSE_DURATION, "12"}, {Dlg::IDC_EDIT_SPO2_DURATION, "15"},
                                                 {Dlg::IDC_EDIT_RATE_CHANGE, "7"}};
    for (const auto& [id, text] : shown) {
        EXPECT_EQ(Edit(dialog, id)->text().toStdString(), text) << id;
        EXPECT_EQ(Edit(dialog, id)->maxLength(), 4) << id;
    }

    // Margin 20, spacing 5, from the dialog's size.
    const int w = dialog.width();
    const int h = dialog.height();
    // u is one eighth of the height left after 23, 10 and 45 are taken off, rounded down; for a
    // height of 300 that gives u = 222 / 8 = 27, so each group is g = 108 high.
    const int u = (h - 23 - 10 - 45) / 8;
    const int g = 4 * u;
    // For a width of 400 the labels are 295 wide from x 30 and the edits sit at x 320 and end at
    // 360, 20 pixels inside the groups' right edge at 380.
    const int label = w - 60 - 45;
    const int editX = w - 40 - 40;
    struct Place {
        int id;
        QRect rect;
    };
    // Rows step by 23 plus 5: the third SpO2 row at 31 + 10 + 46 equals 31 + 2 * 28. The
    // pulse-rate group starts at g + 20 and is 28 shorter than the first. With u = 27 it ends at
    // 2g - 8 = 208, and the buttons start at 7u + 36 = 225.
    const Place places[] = {
        {Dlg::IDC_GROUP_SPO2, QRect(20, 10, w - 40, g)},
        {Dlg::IDC_STATIC_PERCENT_DROP, QRect(30, 31, label, 23)},
        {Dlg::IDC_EDIT_PERCENT_DROP, QRect(editX, 31, 40, 23)},
        {Dlg::IDC_EDIT_SPO2_DURATION, QRect(editX, 31 + 5 + 23, 40, 23)},
        {Dlg::IDC_STATIC_CRITERIA_LEVEL, QRect(30, 31 + 10 + 46, label, 23)},
        {Dlg::IDC_GROUP_PR, QRect(20, g + 10 + 10, w - 40, g - 23 - 5)},
        {Dlg::IDC_EDIT_RATE_CHANGE, QRect(editX, g + 31 + 10, 40, 23)},
        {Dlg::IDC_STATIC_PULSE_DURATION, QRect(30, g + 31 + 15 + 23, label, 23)},
        {IDOK, QRect(w / 6, 7 * u + 31 + 5, 90, 25)},
        {IDCANCEL, QRect((w / 6) * 5 - 90, 7 * u + 31 + 5, 90, 25)},
    };
    // Streaming the id after the check names the control whose rectangle is off when one fails.
    for (const Place& place : places) {
        EXPECT_EQ(dialog.GetDlgItem(place.id)->geometry(), place.rect) << place.id;
    }
    // Everything inside the dialog, the buttons below the pulse-rate group.
    EXPECT_GT(dialog.GetDlgItem(IDOK)->geometry().top(), dialog.GetDlgItem(Dlg::IDC_GROUP_PR)->geometry().bottom());
    EXPECT_LE(dialog.GetDlgItem(IDOK)->geometry().bottom(), h);
    // Only the vertical-centre flag is checked, so any horizontal alignment passes.
    EXPECT_TRUE(dialog.GetDlgItem<QLabel>(Dlg::IDC_STATIC_RATE_CHANGE)->alignment() & Qt::AlignVCenter);
}

TEST_F(DlgAnaParamTest, DefaultsPassAndOkEndsTheDialogWithTheValuesRead)
{
    int boxes = 0;
    // Counts every box shown; with all values in range no box may appear, and any box would mean a
    // rule failed.
    const ScopedMsgBoxResponder responder([&boxes](const MsgBoxRequest&, QMessageBox&) {
        ++boxes;
        return 1;
    });
    Dlg dialog;
    dialog.InitDialog();
    Type(dialog, Dlg::IDC_EDIT_RATE_CHANGE, "20");
    // 96 is the top of the level's stated range and still passes, so that bound is inclusive; 20
    // for the rate change raises no box either.
    Type(dialog, Dlg::IDC_EDIT_CRITERIA_LEVEL, "96");
    dialog.accept();
    EXPECT_EQ(boxes, 0);
    // The result is the control id IDOK, not QDialog::Accepted, which is what the review compares
    // against.
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(dialog.GetCriteriaLevel(), 96);
    // The three edits left untouched give back the values InitDialog filled in when no setter was
    // called: 4, 8 and 10.
    EXPECT_EQ(dialog.GetPercentDrop(), 4);
    EXPECT_EQ(dialog.GetPulseDuration(), 8);
    EXPECT_EQ(dialog.GetSpO2Duration(), 10);
    EXPECT_EQ(dialog.GetRateChange(), 20);
}

// The dialog beside the message it shows, as one picture.
QImage DialogWithMessage(Dlg& dialog, QMessageBox& box)
{
    // The box has not been shown when the responder runs, so adjustSize gives it its real size
    // before it is grabbed. A 400 by 300 dialog beside a 250 by 120 box gives a 670 by 300 picture
    // with a dark gray gap and fill.
    const QImage left = dialog.grab().toImage();
    box.adjustSize();
    const QImage right = box.grab().toImage();
    QImage both(left.width() + 20 + right.width(), std::max(left.height(), right.height()), QImage::Format_RGB32);
    both.fill(Qt::darkGray);
    QPainter painter(&both);
    painter.drawImage(0, 0, left);
    painter.drawImage(left.width() + 20, 0, right);
    return both;
}

TEST_F(DlgAnaParamTest, TwoFailuresGiveOneBoxFocusOnTheFirstAndTheDialogStays)
{
    Dlg dialog;
    dialog.InitDialog();
    // The dialog is shown so that the focus it moves to the failing edit is set and can be read as
    // it would be on screen.
    dialog.show();
    // 21 and 97 are each one above the upper bound of their rule, so both rules fail in one
    // accept().
    Type(dialog, Dlg::IDC_EDIT_PERCENT_DROP, "21");
    Type(dialog, Dlg::IDC_EDIT_CRITERIA_LEVEL, "97");
    std::vector<MsgBoxRequest> requests;
    QWidget* focused = nullptr;
    QString selected;
    // The responder runs while the box is up, so it records the focus and selection at that
    // moment, before the box returns and the dialog goes on.
    const ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox& box) {
        requests.push_back(request);
        focused = dialog.focusWidget();
        if (auto* edit = qobject_cast<QLineEdit*>(focused))
            selected = edit->selectedText();
        const QImage shot = DialogWithMessage(dialog, box);
        // The picture is written only when SUITE_SHOTS is set, and the folder is created first if
        // it does not exist yet.
        if (const char* folder = std::getenv("SUITE_SHOTS")) {
            QDir().mkpath(QString::fromLocal8Bit(folder));
            shot.save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("review_dlg_ana_param_message.png")));
        }
        return 1;
    });
    dialog.accept();
    ASSERT_EQ(requests.size(), 1u);
    // Both failures go into one box, the drop line first and the level line last, each followed by
    // a line break here.
    EXPECT_EQ(requests[0].text, kDrop + L"\n" + kLevel + L"\n");
    EXPECT_EQ(requests[0].caption, L"Venmora");
    EXPECT_EQ(requests[0].icon, MsgBoxIcon::Exclamation);
    // Focus goes to the first failing edit, percent drop, not to the last one, the level.
    EXPECT_EQ(focused, Edit(dialog, Dlg::IDC_EDIT_PERCENT_DROP));
    EXPECT_EQ(selected, QStringLiteral("21")) << "the whole text selected";
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    // A failed accept() leaves the result at 0, so the review's modal loop would keep running.
    EXPECT_EQ(dialog.result(), 0);
    // The values are read even though they failed.
    EXPECT_EQ(dialog.GetPercentDrop(), 21);
    EXPECT_EQ(dialog.GetCriteriaLevel(), 97);
    dialog.hide();
}

TEST_F(DlgAnaParamTest, AnEmptyEditReadsZeroAndFailsItsRule)
{
    std::vector<std::wstring> messages;
    const ScopedMsgBoxResponder responder([&messages](const MsgBoxRequest& request, QMessageBox&) {
        messages.push_back(request.text);
        return 1;
    });
    Dlg dialog;
    dialog.InitDialog();
    Type(dialog, Dlg::IDC_EDIT_SPO2_DURATION, "");
    // Validate itself shows the box, so it and the accept() below each add one message, which
    // makes two.
    EXPECT_FALSE(dialog.Validate());
    dialog.accept();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], kDuration + L"\n");
    // GetDlgItemInt reads the empty text as 0, which is below the duration rule's lower bound of
    // 1.
    EXPECT_EQ(dialog.GetSpO2Duration(), 0);
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(dialog.focusWidget(), Edit(dialog, Dlg::IDC_EDIT_SPO2_DURATION));

    // Both durations out of range: the same line twice, the second without a break.
    Type(dialog, Dlg::IDC_EDIT_SPO2_DURATION, "181");
    // 181 is one past the top bound and 0 one below the bottom, so both duration rules fail at
    // once.
    Type(dialog, Dlg::IDC_EDIT_PULSE_DURATION, "0");
    dialog.accept();
    // Each accept() that fails shows exactly one box, which brings the count to three.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2], kDuration + L"\n" + kDuration);
}

// A recording with one SpO2 event under the default parameters and none under a drop of 11.
const std::vector<uint8_t> kDip = {96, 96, 95, 94, 94, 93, 92, 92, 91, 90, 90, 89, 88, 89, 87, 86, 87};

// One sample for each kDip value, with the second field held at 70 so that only the SpO2 values
// vary.
std::vector<SpO2Sample2> DipSamples()
{
    std::vector<SpO2Sample2> samples;
    for (const uint8_t spo2 : kDip)
        samples.push_back(SpO2Sample2{spo2, 70});
    return samples;
}

// Runs the dialog as the review does and answers it from inside its modal loop.
bool RunAndAnswer(SpO2Data& data, const std::function<void(Dlg&)>& answer)
{
    // The zero timer is queued before the dialog runs and only fires once RunAnalysisParamsDialog
    // has entered its modal loop, so activeModalWidget is the dialog by then. A failed ASSERT here
    // returns from the lambda only, not from the test.
    QTimer::singleShot(0, [&answer] {
        auto* dialog = dynamic_cast<Dlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answer(*dialog);
    });
    // True when the dialog ended with OK and false on Cancel, as the two halves of the test below
    // check.
    return RunAnalysisParamsDialog(data);
}

TEST_F(DlgAnaParamTest, CancelReanalysesNothingAndOkAnalysesWithTheNewValues)
{
    const auto samples = DipSamples();
    // Building SpO2Data from the samples already analyses them, which is where the single event in
    // before comes from.
    SpO2Data data(samples.data(), static_cast<int>(samples.size()));
    const SpO2Data::EventMap before = data.GetSpO2Events();
    ASSERT_EQ(before, (SpO2Data::EventMap{{1, 14}}));
    // Set to a value other than the fixture's 88 to show that the dialog fills the level edit from
    // this shared level.
    GetDesaturationCriteria() = 85;

    std::vector<std::string> seen;
    // The values are typed before Cancel is pressed, so the checks below show that typing alone
    // changes nothing.
    const bool cancelled = RunAndAnswer(data, [&seen](Dlg& dialog) {
        for (const int id : {Dlg::IDC_EDIT_PERCENT_DROP, Dlg::IDC_EDIT_SPO2_DURATION, Dlg::IDC_EDIT_CRITERIA_LEVEL,
                             Dlg::IDC_EDIT_RATE_CHANGE, Dlg::IDC_EDIT_PULSE_DURATION})
            seen.push_back(Edit(dialog, id)->text().toStdString());
        Type(dialog, Dlg::IDC_EDIT_PERCENT_DROP, "11");
        Type(dialog, Dlg::IDC_EDIT_CRITERIA_LEVEL, "80");
        dialog.GetDlgItem<QAbstractButton>(IDCANCEL)->click();
    });
    EXPECT_FALSE(cancelled);
    // The texts follow the order of the ids in the loop: drop and SpO2 duration and then level,
    // rate change and pulse duration. Drop, durations and rate change come from the recording.
    EXPECT_EQ(seen, (std::vector<std::string>{"4", "10", "85", "6", "8"})) << "filled from the recording and the level";
    EXPECT_EQ(data.GetSpO2Param(0), 4);
    EXPECT_EQ(data.GetSpO2Param(1), 10);
    EXPECT_EQ(data.GetPulseParam(0), 6);
    EXPECT_EQ(data.GetPulseParam(1), 8);
    EXPECT_EQ(GetDesaturationCriteria(), 85);
    // Cancel leaves the recording's four parameters, the shared level and the events it already
    // found as they were.
    EXPECT_EQ(data.GetSpO2Events(), before);

    // Every edit gets a new in-range value, so OK passes validation and each value can be traced
    // to where it is stored.
    const bool accepted = RunAndAnswer(data, [](Dlg& dialog) {
        Type(dialog, Dlg::IDC_EDIT_PERCENT_DROP, "11");
        Type(dialog, Dlg::IDC_EDIT_SPO2_DURATION, "12");
        Type(dialog, Dlg::IDC_EDIT_CRITERIA_LEVEL, "80");
        Type(dialog, Dlg::IDC_EDIT_RATE_CHANGE, "9");
        Type(dialog, Dlg::IDC_EDIT_PULSE_DURATION, "7");
        dialog.GetDlgItem<QAbstractButton>(IDOK)->click();
    });
    EXPECT_TRUE(accepted);
    // Index 0 of the SpO2 parameters holds the drop and index 1 the duration. For the pulse
    // parameters index 0 holds the rate change and index 1 the duration.
    EXPECT_EQ(data.GetSpO2Param(0), 11);
    EXPECT_EQ(data.GetSpO2Param(1), 12);
    EXPECT_EQ(data.GetPulseParam(0), 9);
    EXPECT_EQ(data.GetPulseParam(1), 7);
    EXPECT_EQ(GetDesaturationCriteria(), 80);
    EXPECT_TRUE(data.GetSpO2Events().empty()) << "analysed again with the new drop";
}

TEST_F(DlgAnaParamTest, Shot)
{
    Dlg dialog;
    dialog.InitDialog();
    // Only the returned picture is checked, and it has to match the dialog's own size.
    const QImage shot = SaveShot(dialog, QStringLiteral("review_dlg_ana_param"));
    EXPECT_EQ(shot.size(), dialog.size());
}

} // namespace
