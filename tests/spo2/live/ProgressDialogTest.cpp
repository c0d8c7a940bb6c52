// The progress window of a download: its percent label, its one end message, the owner it
// disables, and what "Close" does after 100 %.
#include "spo2/live/ProgressState.h"
#include "spo2/live/dialogs/DlgProgress.h"

#include "common/language/LngTable.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/QtTestApp.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

namespace {

// Message id every dialog in this file is created with, in Open(). Each expected RecordedMessage
// carries it, so a message under any other id would fail the comparisons.
constexpr unsigned kProgressMessage = WindowMessage::kUserBase + 33;

// The end message expected once the position reaches 100: wParam and lParam are both 100.
RecordedMessage Finished()
{
    return {kProgressMessage, 100, 100};
}

// The end message expected after Cancel or the close box. -1 cast to the unsigned WPARAM is its
// all-ones value, and lParam is 0.
RecordedMessage Cancelled()
{
    return {kProgressMessage, static_cast<WPARAM>(-1), 0};
}

} // namespace

// The table pins the label arithmetic. Exactly 100 keeps "100%", but other positions above 100
// wrap: 150 and 250 give 50%, and 200 gives 0%.
TEST(ProgressStateTest, ThePercentOfAPosition)
{
    const std::pair<int, const wchar_t*> cases[] = {
        {0, L"0%"}, {5, L"5%"}, {40, L"40%"}, {99, L"99%"}, {100, L"100%"}, {150, L"50%"}, {200, L"0%"}, {250, L"50%"},
    };
    for (const auto& [pos, label] : cases) {
        EXPECT_EQ(ProgressState::PercentLabel(pos), label) << pos;
    }
}

// Each script runs against a fresh ProgressState. It checks that at most one end message is
// posted, whether Finished at 100 or Cancelled on the first Cancel. Once 100 has been reached,
// Cancel returns Close even if a cancel was posted before.
TEST(ProgressStateTest, OneEndMessageAtMostAndCloseOnlyClosesAfterTheEnd)
{
    using A = ProgressState::CancelAction;
    // A script of steps: a position (>= 0) or Cancel (-1); what each step posts or does.
    struct Step {
        // A position to feed to OnPos, or -1 for a call to OnCancel.
        int pos;
        // What OnPos must return for a position step: the pair to post, or nullopt when nothing is
        // posted.
        std::optional<std::pair<int, int>> posted;
        // The expected OnCancel result. Position steps leave it at Ignore, and it is only compared
        // on Cancel steps.
        A action = A::Ignore;
    };
    // Script 1 shows that 150 does not end the download and that a second Cancel is ignored.
    // Script 2 shows that a 100 after a cancel posts nothing but still turns Cancel into Close.
    // Script 4 shows that a position below 100 after the end changes nothing.
    const std::vector<std::vector<Step>> scripts = {
        {{40, std::nullopt}, {100, ProgressState::Finished}, {100, std::nullopt}, {-1, std::nullopt, A::Close}},
        {{150, std::nullopt}, {-1, ProgressState::Cancelled, A::Post}, {-1, std::nullopt, A::Ignore}},
        {{-1, ProgressState::Cancelled, A::Post}, {100, std::nullopt}, {-1, std::nullopt, A::Close}},
        {{100, ProgressState::Finished}, {40, std::nullopt}, {-1, std::nullopt, A::Close}},
    };
    for (size_t i = 0; i < scripts.size(); ++i) {
        ProgressState state;
        for (const Step& step : scripts[i]) {
            // Negative positions stand for Cancel; the index i in the messages names the failing
            // script.
            if (step.pos >= 0) {
                EXPECT_EQ(state.OnPos(step.pos), step.posted) << "script " << i << " pos " << step.pos;
            } else {
                EXPECT_EQ(state.OnCancel(), step.action) << "script " << i;
            }
        }
    }
}

namespace {

// Each test starts with a shown, enabled 300x200 owner and an empty recorder.
class ProgressDialogTest : public ::testing::Test {
protected:
    ProgressDialogTest()
    {
        LoadLanguage(L"");
        owner.resize(300, 200);
        owner.show();
    }

    // A failed Create is recorded by EXPECT_TRUE, but the dialog is still returned, so the test
    // goes on and fails at its own checks.
    std::unique_ptr<CDlgProgress> Open()
    {
        auto dialog = std::make_unique<CDlgProgress>(L"", kProgressMessage);
        EXPECT_TRUE(dialog->Create(&owner, recorder.Token()));
        return dialog;
    }
    static QString Percent(const CDlgProgress& dialog)
    {
        return dialog.GetDlgItem<QLabel>(CDlgProgress::IDC_STATIC_PERCENT)->text();
    }
    // The IDCANCEL button, whose text changes from "Cancel" to "Close" once the end has been
    // posted.
    static QAbstractButton& Button(const CDlgProgress& dialog) { return *dialog.GetDlgItem<QAbstractButton>(IDCANCEL); }

    // Members are built in declaration order, so TestApp() runs before the owner widget exists.
    // The comma expression only yields true to initialise the flag.
    const bool appReady = (TestApp(), true);
    QWidget owner;
    MessageRecorder recorder;
};

} // namespace

TEST_F(ProgressDialogTest, ItDisablesItsOwnerShowsThePercentAndPostsTheEndOnce)
{
    auto dialog = Open();
    // While the dialog is open its owner is disabled, and the dialog itself stays enabled.
    EXPECT_FALSE(owner.isEnabled());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isEnabled()) << "Cancel stays usable while the owner is disabled";
    EXPECT_EQ(Button(*dialog).text(), QStringLiteral("Cancel"));
    dialog->SetCaption(L"Receiving device stored data...");
    dialog->SetText(L"User Index : 1,Data Index : 2.");
    // SetPos returns the previous position: 0 on the first call, then 40 on the next.
    EXPECT_EQ(dialog->SetPos(40), 0);
    EXPECT_EQ(Percent(*dialog), QStringLiteral("40%"));
    EXPECT_EQ(dialog->GetDlgItem<QProgressBar>(CDlgProgress::IDC_PROGRESS)->value(), 40);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Receiving device stored data..."));
    SaveShot(*dialog, QStringLiteral("dlg_progress_40"));

    // 150 shows 50% and posts nothing, because only the position 100 ends the download.
    EXPECT_EQ(dialog->SetPos(150), 40);
    EXPECT_EQ(Percent(*dialog), QStringLiteral("50%"));
    // The dialog posts its messages instead of sending them, so the recorder only sees them after
    // Pump.
    recorder.Pump();
    EXPECT_TRUE(recorder.Messages().empty());

    // Two calls with 100 still yield a single Finished message.
    dialog->SetPos(100);
    dialog->SetPos(100);
    recorder.Pump();
    EXPECT_EQ(recorder.Messages(), std::vector<RecordedMessage>{Finished()});
    EXPECT_EQ(Percent(*dialog), QStringLiteral("100%"));
    EXPECT_EQ(Button(*dialog).text(), QStringLiteral("Close"));
    SaveShot(*dialog, QStringLiteral("dlg_progress_100"));

    // "Close" only closes: no cancel reaches the owner, which gets its window back.
    Button(*dialog).click();
    recorder.Pump();
    EXPECT_EQ(recorder.Messages(), std::vector<RecordedMessage>{Finished()});
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(owner.isEnabled());
    dialog.reset();
    EXPECT_TRUE(owner.isEnabled());
}

TEST_F(ProgressDialogTest, CancelAndTheCloseBoxPostTheCancelOnceAndLeaveTheDialogToItsOwner)
{
    // The same fixture serves both rounds, so the recorder is cleared and a new dialog opened each
    // time.
    for (const bool closeBox : {false, true}) {
        recorder.Clear();
        auto dialog = Open();
        dialog->SetPos(30);
        if (closeBox) {
            // close() returns false: the close event is refused, and the box acts like the Cancel
            // button.
            EXPECT_FALSE(dialog->close());
        } else {
            Button(*dialog).click();
        }
        EXPECT_TRUE(dialog->isVisible()) << "the owner destroys it";
        // A second click and a later SetPos(100) add nothing; the only message is the single
        // Cancelled.
        Button(*dialog).click();
        dialog->SetPos(100);
        recorder.Pump();
        EXPECT_EQ(recorder.Messages(), std::vector<RecordedMessage>{Cancelled()}) << closeBox;
        EXPECT_FALSE(owner.isEnabled());
        // Only destroying the dialog gives the owner its enabled state back.
        dialog.reset();
        EXPECT_TRUE(owner.isEnabled()) << closeBox;
    }
}

// The dialog restores the owner's earlier state instead of always enabling it.
TEST_F(ProgressDialogTest, AnOwnerDisabledBeforeStaysDisabled)
{
    owner.setEnabled(false);
    auto dialog = Open();
    dialog.reset();
    EXPECT_FALSE(owner.isEnabled());
    owner.setEnabled(true);
}

TEST_F(ProgressDialogTest, TheResourceLayoutIsKept)
{
    auto dialog = Open();
    // Each rectangle is given in dialog units and converted through the dialog's own units, so the
    // check holds whatever the font metrics are.
    const DialogUnits& units = dialog->Units();
    // Widened so that the caption of every language fits the title bar.
    EXPECT_EQ(dialog->GetDlgItem(CDlgProgress::IDC_PROGRESS)->geometry(), units.ToPixels(QRect(15, 34, 230, 13)));
    EXPECT_EQ(Button(*dialog).geometry(), units.ToPixels(QRect(105, 58, 50, 14)));
    EXPECT_EQ(dialog->GetDlgItem(CDlgProgress::IDC_STATIC_TEXT)->geometry(), units.ToPixels(QRect(13, 7, 234, 8)));
    EXPECT_EQ(dialog->Template().fontFace, QStringLiteral("MS Sans Serif"));
}
