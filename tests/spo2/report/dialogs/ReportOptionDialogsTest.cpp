// The report option dialogs: their language texts and pixel layout from the outer width,
// what OK accepts and refuses with which message and focus, and the wait box's ticks on the
// manual timer service.
#include "spo2/report/dialogs/DlgDeagnosticInfo.h"
#include "spo2/report/dialogs/DlgReportTitle.h"
#include "spo2/report/dialogs/DlgSetDistributionRange.h"
#include "spo2/report/dialogs/DlgWaitReport.h"

#include "common/files/Paths.h"
#include "common/language/LngTable.h"
#include "platform/dialogs/MessageBox.h"
#include "tests/support/ManualTimerService.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Each test starts with the Qt application in place and the language loaded, so the dialog texts
// compared below come from that table.
class ReportOptionDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        LoadLanguage(L"");
    }
};

// One control's id and the geometry it must have, in dialog pixels.
struct Place {
    int id;
    QRect rect;
};

// ASSERT_NE returns only from this helper, so a missing control ends the check of the remaining
// places but not the test.
void ExpectPlaces(const TemplateDialog& dialog, const std::vector<Place>& places)
{
    for (const Place& place : places) {
        ASSERT_NE(dialog.GetDlgItem(place.id), nullptr) << place.id;
        EXPECT_EQ(dialog.GetDlgItem(place.id)->geometry(), place.rect) << place.id;
        // Everything inside the dialog.
        EXPECT_LE(place.rect.right(), dialog.width()) << place.id;
        EXPECT_LE(place.rect.bottom(), dialog.height()) << place.id;
    }
}

QString ButtonText(const TemplateDialog& dialog, int id)
{
    return dialog.GetDlgItem<QAbstractButton>(id)->text();
}

// The dialog beside the message it shows, as one picture.
void SaveShotWithMessage(QWidget& dialog, QMessageBox& box, const QString& name)
{
    const QImage left = dialog.grab().toImage();
    // The box is sized first, so its grab shows it as laid out and not at a default size.
    box.adjustSize();
    const QImage right = box.grab().toImage();
    // The two pictures sit side by side with a 20-pixel gap, as tall as the taller one; the area
    // left uncovered stays dark gray.
    QImage both(left.width() + 20 + right.width(), std::max(left.height(), right.height()), QImage::Format_RGB32);
    both.fill(Qt::darkGray);
    QPainter painter(&both);
    painter.drawImage(0, 0, left);
    painter.drawImage(left.width() + 20, 0, right);
    // The painter must be done with the image before the image is turned into a pixmap.
    painter.end();
    // The combined picture goes into a label because SaveShot takes a widget.
    QLabel holder;
    holder.setPixmap(QPixmap::fromImage(both));
    holder.resize(both.size());
    SaveShot(holder, name);
}

// ---- Report title

TEST_F(ReportOptionDialogsTest, TitleDialogShowsTheTitleInItsLayout)
{
    CDlgReportTitle dialog;
    // Before SetTitle the title is the default text.
    EXPECT_EQ(dialog.GetTitle(), L"Report Title");
    dialog.SetTitle(L"Night of 5 March");
    // The title is set before InitDialog, so InitDialog puts it into the edit.
    dialog.InitDialog();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Report Title Setting"));
    EXPECT_EQ(ButtonText(dialog, IDOK), QStringLiteral("Ok"));
    EXPECT_EQ(ButtonText(dialog, IDCANCEL), QStringLiteral("Cancel"));
    auto* edit = dialog.GetDlgItem<QLineEdit>(CDlgReportTitle::IDC_EDIT_TITLE);
    EXPECT_EQ(edit->text(), QStringLiteral("Night of 5 March"));
    EXPECT_EQ(edit->maxLength(), 40);
    // The layout follows the outer width: for w = 300 the edit spans 20..280, OK starts at 50 and
    // Cancel at 250 - 90 = 160, both 90 wide.
    const int w = dialog.frameGeometry().width();
    ExpectPlaces(dialog, {{CDlgReportTitle::IDC_EDIT_TITLE, QRect(20, 20, w - 40, 23)},
                          {IDOK, QRect(w / 6, 63, 90, 25)},
                          {IDCANCEL, QRect(5 * w / 6 - 90, 63, 90, 25)}});
    SaveShot(dialog, QStringLiteral("report_dlg_report_title"));
}

TEST_F(ReportOptionDialogsTest, TitleOkTakesAnyTextEvenEmpty)
{
    // An empty text and one of only spaces are kept as typed, with no trimming and no refusal.
    for (const QString& typed : {QString(), QStringLiteral("Sleep study"), QStringLiteral("  ")}) {
        CDlgReportTitle dialog;
        dialog.InitDialog();
        dialog.GetDlgItem<QLineEdit>(CDlgReportTitle::IDC_EDIT_TITLE)->setText(typed);
        // accept runs the dialog's OK handling directly, and result then reports IDOK.
        dialog.accept();
        EXPECT_EQ(dialog.result(), IDOK);
        EXPECT_EQ(dialog.GetTitle(), typed.toStdWString());
    }
}

// ---- Interpretation

std::wstring StoredLines(int count)
{
    std::wstring text;
    // Breaks go only between the numbers: count 3 gives "1\r\n2\r\n3".
    for (int i = 1; i <= count; ++i)
        text += (i > 1 ? L"\r\n" : L"") + std::to_wstring(i);
    return text;
}

TEST_F(ReportOptionDialogsTest, InterpretationShowsStoredBreaksAsEditLines)
{
    CDlgDeagnosticInfo dialog;
    EXPECT_EQ(dialog.GetText(), L"");
    // The stored text uses "\r\n" breaks; the edit shows them as "\n", in two blocks.
    dialog.SetText(L"Normal oximetry.\r\nNo further action.");
    dialog.InitDialog();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Interpretation"));
    auto* edit = dialog.GetDlgItem<QPlainTextEdit>(CDlgDeagnosticInfo::IDC_EDIT_TEXT);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("Normal oximetry.\nNo further action."));
    EXPECT_EQ(edit->blockCount(), 2);
    EXPECT_EQ(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    const int w = dialog.frameGeometry().width();
    // Same pattern as the title dialog with a 184-high edit: the buttons sit 20 below it, at 20 +
    // 184 + 20 = 224.
    ExpectPlaces(dialog, {{CDlgDeagnosticInfo::IDC_EDIT_TEXT, QRect(20, 20, w - 40, 184)},
                          {IDOK, QRect(w / 6, 224, 90, 25)},
                          {IDCANCEL, QRect(5 * w / 6 - 90, 224, 90, 25)}});
    SaveShot(dialog, QStringLiteral("report_dlg_interpretation"));
}

TEST_F(ReportOptionDialogsTest, InterpretationTakesFifteenBreaksAndRefusesSixteen)
{
    std::vector<MsgBoxRequest> requests;
    CDlgDeagnosticInfo dialog;
    dialog.InitDialog();
    // The dialog is shown, so isVisible after a refused OK tells whether it was closed.
    dialog.show();
    // While the responder lives, every message box goes to this lambda, which records it, saves a
    // picture and answers 1 for the box.
    const ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox& box) {
        requests.push_back(request);
        SaveShotWithMessage(dialog, box, QStringLiteral("report_dlg_interpretation_message"));
        return 1;
    });
    auto* edit = dialog.GetDlgItem<QPlainTextEdit>(CDlgDeagnosticInfo::IDC_EDIT_TEXT);

    // Seventeen lines as a Qt edit gives them: "\n" between.
    edit->setPlainText(QString::fromStdWString(StoredLines(17)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    dialog.accept();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text, L"No more than 16 lines of information!");
    EXPECT_EQ(requests[0].caption, L"Venmora");
    EXPECT_EQ(requests[0].icon, MsgBoxIcon::Asterisk);
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    // The refused text is read back already in stored form, with "\r\n" breaks.
    EXPECT_EQ(dialog.GetText(), StoredLines(17)) << "the refused text is kept";

    // Sixteen lines pass, and the text comes back with "\r\n".
    edit->setPlainText(QString::fromStdWString(StoredLines(16)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    dialog.accept();
    // Still one request: the second OK shows no message.
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(dialog.GetText(), StoredLines(16));
}

TEST_F(ReportOptionDialogsTest, InterpretationStopsAtAThousandStoredCharacters)
{
    CDlgDeagnosticInfo dialog;
    dialog.InitDialog();
    auto* edit = dialog.GetDlgItem<QPlainTextEdit>(CDlgDeagnosticInfo::IDC_EDIT_TEXT);
    // 996 letters and two breaks make 1000 stored characters.
    const QString full = QString(498, QLatin1Char('a')) + QStringLiteral("\n") + QString(498, QLatin1Char('b')) +
                         QStringLiteral("\n");
    edit->setPlainText(full);
    EXPECT_EQ(edit->toPlainText(), full);
    edit->moveCursor(QTextCursor::End);
    // The edit holds 998 characters, but with each "\n" stored as two they fill the 1000 exactly;
    // one more would make 1001 and is refused.
    edit->insertPlainText(QStringLiteral("c"));
    EXPECT_EQ(edit->toPlainText(), full) << "one more character is refused";
    edit->moveCursor(QTextCursor::End);
    QTextCursor cursor = edit->textCursor();
    cursor.deletePreviousChar();
    edit->setTextCursor(cursor);
    // Deleting leaves 997 edit characters, 999 stored, below the limit.
    EXPECT_EQ(edit->toPlainText().size(), full.size() - 1) << "deleting is always possible";
}

// ---- Distribution bounds

TEST_F(ReportOptionDialogsTest, DistributionDialogShowsTheBoundsEventGroupAbove)
{
    using Dlg = CDlgSetDistributionRange;
    Dlg dialog;
    // All four bounds default to 30 and 100, the ends of the range OK checks.
    EXPECT_EQ(dialog.GetDistBound1(), 30);
    EXPECT_EQ(dialog.GetDistBound2(), 100);
    EXPECT_EQ(dialog.GetEventBound1(), 30);
    EXPECT_EQ(dialog.GetEventBound2(), 100);
    dialog.SetDistBound1(85);
    dialog.SetDistBound2(99);
    dialog.SetEventBound1(80);
    dialog.SetEventBound2(95);
    // Values set before InitDialog appear in the edits as text.
    dialog.InitDialog();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Set SpO2 Distribution"));
    EXPECT_EQ(dialog.GetDlgItem<QGroupBox>(Dlg::IDC_GROUP_EVENT)->title(), QStringLiteral("SpO2 Event Distribution Range"));
    EXPECT_EQ(dialog.GetDlgItem<QGroupBox>(Dlg::IDC_GROUP_DIST)->title(), QStringLiteral("SpO2 Distribution Range"));
    const std::pair<int, const char*> shown[] = {{Dlg::IDC_EDIT_DIST_BOUND1, "85"}, {Dlg::IDC_EDIT_DIST_BOUND2, "99"},
                                                 {Dlg::IDC_EDIT_EVENT_BOUND1, "80"}, {Dlg::IDC_EDIT_EVENT_BOUND2, "95"}};
    for (const auto& [id, text] : shown) {
        auto* edit = dialog.GetDlgItem<QLineEdit>(id);
        EXPECT_EQ(edit->text().toStdString(), text) << id;
        EXPECT_EQ(edit->maxLength(), 4) << id;
        // Besides the limit of four characters, each edit carries a validator.
        EXPECT_NE(edit->validator(), nullptr) << "digits only";
    }
    for (const int id : {Dlg::IDC_STATIC_DIST_SEPARATOR, Dlg::IDC_STATIC_EVENT_SEPARATOR}) {
        EXPECT_EQ(dialog.GetDlgItem<QLabel>(id)->text(), QStringLiteral("——"));
        EXPECT_TRUE(dialog.GetDlgItem<QLabel>(id)->alignment() & Qt::AlignHCenter);
    }
    const int w = dialog.frameGeometry().width();
    // The event group comes first at y 20, and the distribution group sits 10 below its 56-high
    // box, at 86. In each group the two edits and the separator lie side by side at x 40, 80 and
    // 120, each 40 wide. The buttons sit an eighth of w in from each side.
    ExpectPlaces(dialog, {
                             {Dlg::IDC_GROUP_EVENT, QRect(20, 20, w - 40, 56)},
                             {Dlg::IDC_EDIT_EVENT_BOUND1, QRect(40, 45, 40, 23)},
                             {Dlg::IDC_STATIC_EVENT_SEPARATOR, QRect(80, 45, 40, 23)},
                             {Dlg::IDC_EDIT_EVENT_BOUND2, QRect(120, 45, 40, 23)},
                             {Dlg::IDC_GROUP_DIST, QRect(20, 86, w - 40, 56)},
                             {Dlg::IDC_EDIT_DIST_BOUND1, QRect(40, 111, 40, 23)},
                             {Dlg::IDC_STATIC_DIST_SEPARATOR, QRect(80, 111, 40, 23)},
                             {Dlg::IDC_EDIT_DIST_BOUND2, QRect(120, 111, 40, 23)},
                             {IDOK, QRect(w / 8, 157, 90, 25)},
                             {IDCANCEL, QRect(7 * w / 8 - 90, 157, 90, 25)},
                         });
    SaveShot(dialog, QStringLiteral("report_dlg_distribution_range"));
}

// The expected lines each end with "\r\n"; a message with two findings puts another "\r\n" between
// them.
const std::wstring kDistLine = L"SpO2 distribution range must be in [30,100]!\r\n";
const std::wstring kEventLine = L"SpO2  event distribution range must be in [30,100]!\r\n";
const std::wstring kDistEqual = L"SpO2 distribution range boundary value can't be equal!\r\n";
const std::wstring kEventEqual = L"SpO2 event distribution range boundary value can't be equal!\r\n";

TEST_F(ReportOptionDialogsTest, DistributionOkMessagesAndFocus)
{
    using Dlg = CDlgSetDistributionRange;
    // Each case types four bounds and expects either acceptance or one message and the field that
    // then has focus. The two bounds of a pair may come in either order ("100 and 30" passes), and
    // empty text counts as out of range. A range finding comes before an equality finding, and
    // distribution comes before event. Focus goes to the first field at fault; for equal bounds
    // that is the second of the pair.
    const struct {
        const char* what;
        const char* dist1;
        const char* dist2;
        const char* event1;
        const char* event2;
        std::wstring message; // empty: accepted
        int focus;
    } cases[] = {
        {"100 and 30", "100", "30", "30", "100", L"", 0},
        {"25 and 25", "25", "25", "30", "100", kDistLine + L"\r\n" + kDistEqual, Dlg::IDC_EDIT_DIST_BOUND1},
        {"all four out of range", "29", "101", "0", "200", kDistLine + L"\r\n" + kEventLine, Dlg::IDC_EDIT_DIST_BOUND1},
        {"second bound out of range", "30", "101", "30", "100", kDistLine, Dlg::IDC_EDIT_DIST_BOUND2},
        {"first event bound out of range", "30", "100", "12", "100", kEventLine, Dlg::IDC_EDIT_EVENT_BOUND1},
        {"second event bound empty", "30", "100", "30", "", kEventLine, Dlg::IDC_EDIT_EVENT_BOUND2},
        {"distribution equal", "70", "70", "30", "100", kDistEqual, Dlg::IDC_EDIT_DIST_BOUND2},
        {"event equal", "30", "100", "88", "88", kEventEqual, Dlg::IDC_EDIT_EVENT_BOUND2},
    };
    // One picture is taken, at the first case that puts focus on the first distribution bound.
    bool shotTaken = false;
    for (const auto& c : cases) {
        Dlg dialog;
        dialog.InitDialog();
        dialog.show();
        const std::pair<int, const char*> typed[] = {{Dlg::IDC_EDIT_DIST_BOUND1, c.dist1},
                                                     {Dlg::IDC_EDIT_DIST_BOUND2, c.dist2},
                                                     {Dlg::IDC_EDIT_EVENT_BOUND1, c.event1},
                                                     {Dlg::IDC_EDIT_EVENT_BOUND2, c.event2}};
        for (const auto& [id, text] : typed)
            dialog.GetDlgItem<QLineEdit>(id)->setText(QString::fromUtf8(text));
        // Focus starts on the first event bound, so a refused OK has to move it to the field it
        // names.
        dialog.GetDlgItem<QLineEdit>(Dlg::IDC_EDIT_EVENT_BOUND1)->setFocus();

        std::vector<MsgBoxRequest> requests;
        QWidget* focused = nullptr;
        QString selected;
        const ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox& box) {
            requests.push_back(request);
            // Focus and selection are read while the message is up, as OK left them.
            focused = dialog.focusWidget();
            if (auto* edit = qobject_cast<QLineEdit*>(focused))
                selected = edit->selectedText();
            if (!shotTaken && c.focus == Dlg::IDC_EDIT_DIST_BOUND1) {
                SaveShotWithMessage(dialog, box, QStringLiteral("report_dlg_distribution_range_message"));
                shotTaken = true;
            }
            return 1;
        });
        dialog.accept();
        if (c.message.empty()) {
            EXPECT_TRUE(requests.empty()) << c.what;
            EXPECT_EQ(dialog.result(), IDOK) << c.what;
        } else {
            ASSERT_EQ(requests.size(), 1u) << c.what;
            EXPECT_EQ(requests[0].text, c.message) << c.what;
            EXPECT_EQ(requests[0].caption, L"Venmora") << c.what;
            EXPECT_EQ(requests[0].icon, MsgBoxIcon::Exclamation) << c.what;
            EXPECT_EQ(focused, dialog.GetDlgItem(c.focus)) << c.what;
            // The whole text of the field at fault is selected.
            EXPECT_EQ(selected, dialog.GetDlgItem<QLineEdit>(c.focus)->text()) << c.what << ": the whole text selected";
            EXPECT_TRUE(dialog.isVisible()) << c.what << ": the dialog stays open";
        }
        // The members hold what was read, also when refused.
        EXPECT_EQ(dialog.GetDistBound1(), QString::fromUtf8(c.dist1).toInt()) << c.what;
        EXPECT_EQ(dialog.GetEventBound2(), QString::fromUtf8(c.event2).toInt()) << c.what;
        // The dialog is hidden before the next case builds a new one.
        dialog.hide();
    }
}

// ---- Wait box

// Runs the box modally and calls step from inside its loop.
int RunWaitBox(CDlgWaitReport& box, const std::function<void(CDlgWaitReport&)>& step)
{
    // Posted with zero delay, step runs once DoModal's event loop has started and the box is
    // shown. The references stay valid because DoModal returns before this function does.
    QTimer::singleShot(0, [&box, &step] { step(box); });
    return box.DoModal();
}

TEST_F(ReportOptionDialogsTest, WaitBoxEndsAtTheFirstTickWhenTheFileIsThere)
{
    // With the manual service, timers fire only when Advance moves its clock.
    ManualTimerService timers;
    TempFolder folder;
    WriteFileBytes(folder / "night.pngunite.lzma", "x");
    // The file already exists, so the first check finds it.
    CDlgWaitReport box(nullptr, Paths::ToWide(folder / "night.pngunite.lzma"));
    bool openBeforeTick = false;
    const int result = RunWaitBox(box, [&](CDlgWaitReport& shown) {
        EXPECT_EQ(shown.windowTitle(), QStringLiteral("Generate Report"));
        EXPECT_EQ(shown.GetDlgItem<QLabel>(CDlgWaitReport::IDC_STATIC_MESSAGE)->text(),
                  QStringLiteral("Generating report, please wait..."));
        EXPECT_FALSE(shown.windowFlags() & Qt::WindowCloseButtonHint) << "no close box";
        SaveShot(shown, QStringLiteral("report_dlg_wait_report"));
        // At 499 ms no tick has come and the box is still open; one more millisecond brings the
        // first tick, which finds the file and closes the box with IDOK.
        timers.Advance(499);
        openBeforeTick = shown.isVisible();
        timers.Advance(1);
    });
    EXPECT_TRUE(openBeforeTick) << "nothing looked before the first tick";
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(box.FileFound());
    // Closing kills the timer, so none is left armed.
    EXPECT_EQ(timers.ArmedCount(), 0) << "timer 1 killed";
}

TEST_F(ReportOptionDialogsTest, WaitBoxTicksUntilTheFileComesOrTheLimit)
{
    const struct {
        const char* what;
        // The tick before which the file is written.
        int appearsAtTick; // 0: never
        bool emptyPath;
        int result;
        int ticks;
    } cases[] = {
        {"appears before the third tick", 3, false, IDOK, 3},
        {"never appears", 0, false, IDABORT, 8},
        {"no file to wait for", 0, true, IDABORT, 1},
    };
    for (const auto& c : cases) {
        ManualTimerService timers;
        TempFolder folder;
        const auto path = folder / "night-3.png";
        // With a 4000 ms limit, eight ticks end a wait for a file that never comes, and an empty
        // path ends at the first tick.
        CDlgWaitReport box(nullptr, c.emptyPath ? std::wstring() : Paths::ToWide(path), 4000);
        int ticks = 0;
        const int result = RunWaitBox(box, [&](CDlgWaitReport& shown) {
            // The cap of 20 ticks stops the loop if the box never closes.
            while (shown.isVisible() && ticks < 20) {
                // The file is written just before the tick that should see it: with appearsAtTick
                // 3, after two ticks, so the third tick closes the box.
                if (ticks + 1 == c.appearsAtTick)
                    WriteFileBytes(path, "page");
                timers.Advance(CDlgWaitReport::kTimerPeriodMs);
                ++ticks;
            }
        });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(ticks, c.ticks) << c.what;
        // FileFound is true exactly in the IDOK cases.
        EXPECT_EQ(box.FileFound(), c.result == IDOK) << c.what;
        EXPECT_EQ(timers.ArmedCount(), 0) << c.what;
    }
}

// A recording opened as ".\Data\night.SpO2" has its report at ".\Data\night.pdf".
TEST_F(ReportOptionDialogsTest, WaitBoxSeesAFileNamedInTheWindowsForm)
{
    ManualTimerService timers;
    TempProgramFolder program;
    // The backslashed relative name is looked up under the program folder, where the file is
    // written as Data/night.pdf.
    std::filesystem::create_directories(program / "Data");
    WriteFileBytes(program / "Data" / "night.pdf", "%PDF");
    CDlgWaitReport box(nullptr, L".\\Data\\night.pdf", 4000);
    const int result = RunWaitBox(box, [&](CDlgWaitReport& shown) {
        for (int tick = 0; shown.isVisible() && tick < 20; ++tick)
            timers.Advance(CDlgWaitReport::kTimerPeriodMs);
    });
    EXPECT_EQ(result, IDOK) << "seen at the first tick";
    EXPECT_TRUE(box.FileFound());
}

TEST_F(ReportOptionDialogsTest, WaitBoxIgnoresEscapeAndOtherTimers)
{
    ManualTimerService timers;
    TempFolder folder;
    const auto path = folder / "night.pngunite";
    CDlgWaitReport box(nullptr, Paths::ToWide(path));
    bool stillOpen = false;
    const int result = RunWaitBox(box, [&](CDlgWaitReport& shown) {
        // Escape (reject) and a tick of another timer id, 2, leave the box open. Only its own tick
        // with the file present closes it.
        shown.reject();
        shown.OnTimer(2);
        stillOpen = shown.isVisible();
        WriteFileBytes(path, "bundle");
        timers.Advance(CDlgWaitReport::kTimerPeriodMs);
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, IDOK);
}

// Shown for a job, the box stays through Escape, timers and any time at all until the job's
// end is told; a job over before the box showed never shows it.
TEST_F(ReportOptionDialogsTest, WaitBoxForAJobStaysUntilTheJobIsOver)
{
    ManualTimerService timers;
    CDlgWaitReport box(nullptr);
    bool stillOpen = false;
    const int result = RunWaitBox(box, [&](CDlgWaitReport& shown) {
        EXPECT_EQ(shown.windowTitle(), QStringLiteral("Generate Report"));
        // A box made without a file arms no timer.
        EXPECT_EQ(timers.ArmedCount(), 0) << "nothing to look for";
        shown.reject();
        shown.OnTimer(CDlgWaitReport::kTimerId);
        // Ten times the default limit passes without closing it.
        timers.Advance(10 * CDlgWaitReport::kDefaultLimitMs);
        stillOpen = shown.isVisible();
        // Finish is what ends it, with IDOK.
        shown.Finish();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, IDOK);

    CDlgWaitReport over(nullptr);
    // With Finish told before DoModal, DoModal returns IDOK at once.
    over.Finish();
    bool shown = false;
    QTimer::singleShot(0, [&] { shown = over.isVisible(); });
    EXPECT_EQ(over.DoModal(), IDOK);
    // Runs the posted check, which sees the box not visible.
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown);
}

} // namespace
