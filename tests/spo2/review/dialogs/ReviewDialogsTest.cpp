// The review's questions and messages through the program's translated message box, answered
// by a scripted responder: Undo All cancelled and confirmed, the close question, the failed
// user block rewrite with its offer of Save As; the context menu with its states, the
// analysis parameters dialog; the file dialog's filter; the notification to the parent.
#include "spo2/review/dialogs/ReviewDialogs.h"

#include "common/files/Paths.h"
#include "platform/WindowMessage.h"
#include "platform/dialogs/MenuTemplate.h"
#include "platform/dialogs/MessageBox.h"
#include "spo2/review/dialogs/DlgAnaParam.h"
#include "tests/spo2/review/FakeReviewHost.h"
#include "tests/spo2/review/ReviewTestFiles.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QObject>
#include <QTimer>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>

namespace {

// Each test gets a fresh program folder holding a 600-second recording, loaded into a review core
// shown as a strip chart, plus a message-box responder that records every request and answers it
// from a queue.
class ReviewDialogsTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        m_path = m_folder.Write("r.SpO2", ReviewTestRecording(600));
        // A fatal failure here ends SetUp, and gtest then skips the test body, so no test runs
        // without a loaded recording.
        ASSERT_TRUE(m_review.LoadRecording(m_path));
        m_review.SetReportKind(ReportStripChart);
        m_review.RefreshReport();
    }
    // The reference points into the loaded recording and reflects its current excluded ranges each
    // time it is read.
    const SpO2Data::RangeMap& Ranges() const { return m_review.GetRecording()->GetExcludedRanges(); }

    ReviewProgramFolder m_folder;
    FakeReviewHost m_host;
    // Built with no parent window and a zero notification message, since these tests only use its
    // message boxes.
    ReviewDialogs m_dialogs{nullptr, nullptr, 0};
    // Declared after m_host and m_dialogs because members are built in declaration order and the
    // core is given references to both.
    ReviewCore m_review{m_host, m_host, &m_dialogs};
    std::wstring m_path;
    std::vector<MsgBoxRequest> m_shown;
    std::deque<int> m_answers; // button positions, 1 = first
    // Each question shown is kept in m_shown and answered with the front of m_answers; with an
    // empty queue it answers 1, the first button, so an unplanned question gets that button.
    ScopedMsgBoxResponder m_responder{[this](const MsgBoxRequest& request, QMessageBox&) {
        m_shown.push_back(request);
        if (m_answers.empty())
            return 1;
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }};
};

TEST_F(ReviewDialogsTest, UndoAllCancelledKeepsEveryRange)
{
    ASSERT_TRUE(m_review.GetRecording()->AddExcludedRange(10, 30));
    ASSERT_TRUE(m_review.GetRecording()->AddExcludedRange(100, 20));
    // Answer 2 is the second button, Cancel, so both ranges must survive.
    m_answers = {2};
    m_review.ConfirmUndoAll();
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].text, L"Make sure of undoing all?");
    EXPECT_EQ(m_shown[0].caption, L"Venmora");
    EXPECT_EQ(m_shown[0].buttons, (std::vector<std::wstring>{L"Ok", L"Cancel"}));
    EXPECT_EQ(Ranges().size(), 2u);

    // Answer 0 stands for a box closed without any button and must also leave both ranges in
    // place.
    m_answers = {0}; // closed without a button
    m_review.ConfirmUndoAll();
    EXPECT_EQ(Ranges().size(), 2u);

    // Only answer 1, Ok, clears the ranges.
    m_answers = {1};
    m_review.ConfirmUndoAll();
    EXPECT_TRUE(Ranges().empty());
}

TEST_F(ReviewDialogsTest, CloseQuestionAnsweredNoKeepsTheView)
{
    ASSERT_TRUE(m_review.GetRecording()->AddExcludedRange(10, 30));
    // The first CanClose takes 2 (No); the second call below takes the queued 1 (Yes).
    m_answers = {2, 1};
    EXPECT_FALSE(m_review.CanClose());
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].text, L"Close review session?");
    EXPECT_EQ(m_shown[0].buttons, (std::vector<std::wstring>{L"Yes", L"No"}));
    EXPECT_EQ(m_shown[0].icon, MsgBoxIcon::Question);
    // This second question takes the queued 1, so the session may close.
    EXPECT_TRUE(m_review.CanClose());
}

TEST_F(ReviewDialogsTest, AFailedUserBlockRewriteSaysSoAndOffersSaveAs)
{
    // With the recording file deleted the rewrite fails, and the message is expected to carry the
    // path and the system's error text.
    std::filesystem::remove(Paths::FromWide(m_path));
    // Answering No declines the offered Save As.
    m_answers = {2};
    EXPECT_FALSE(m_review.WriteUserBlock());
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].text, L"The user information cannot be saved into this recording:\n" + m_path
                                   + L"\n\nNo such file or directory.\n\n"
                                     L"Save a copy of the recording with the user information under a new name (Save As)?");
    EXPECT_EQ(m_shown[0].buttons, (std::vector<std::wstring>{L"Yes", L"No"}));
    EXPECT_EQ(m_shown[0].icon, MsgBoxIcon::Exclamation);
}

TEST_F(ReviewDialogsTest, ContextMenuShowsTheStatesOfTheClick)
{
    ASSERT_TRUE(m_review.GetRecording()->AddExcludedRange(40, 20));
    struct Item {
        QString text;
        bool enabled;
    };
    std::map<int, Item> shown;
    QImage picture;
    // Collects each action's text and enabled state under its menu id, grabs a picture, then
    // answers as though Undo Current had been chosen.
    ScopedMenuResponder menu([&](QMenu& popup, const QPoint&) {
        for (QAction* action : popup.actions())
            shown[MenuItemId(action)] = {action->text(), action->isEnabled()};
        // Sizes the popup to its items before grabbing it, since it is never shown on screen.
        popup.adjustSize();
        picture = popup.grab().toImage();
        return int{ID_UNDO_CURRENT};
    });
    // The right click lands at the point the host gives for second 45, which the test treats as
    // inside the range added above.
    m_review.OnRButtonUp(m_host.ClientAt(m_review, 45), {100, 100});
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[ID_SHOW_EXCLUDED].text, QStringLiteral("Show Exclude Data"));
    EXPECT_TRUE(shown[ID_SHOW_EXCLUDED].enabled);
    EXPECT_EQ(shown[ID_EXCLUDE].text, QStringLiteral("Exclude"));
    EXPECT_FALSE(shown[ID_EXCLUDE].enabled);
    EXPECT_EQ(shown[ID_UNDO_CURRENT].text, QStringLiteral("Undo Current"));
    EXPECT_TRUE(shown[ID_UNDO_CURRENT].enabled);
    EXPECT_EQ(shown[ID_UNDO_ALL].text, QStringLiteral("Undo All"));
    EXPECT_TRUE(shown[ID_UNDO_ALL].enabled);
    // The responder chose Undo Current, so the one range under the click is gone.
    EXPECT_TRUE(Ranges().empty()) << "Undo Current of the range under the click";
    // The picture is written only when SUITE_SHOTS names a folder; mkpath creates it first if
    // needed.
    if (const char* folder = std::getenv("SUITE_SHOTS")) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        picture.save(QString::fromLocal8Bit(folder) + QStringLiteral("/review_context_menu.png"));
    }
}

TEST_F(ReviewDialogsTest, AnalysisParametersCancelledReanalyseNothing)
{
    const int drop = m_review.GetRecording()->GetSpO2Param(0);
    // Counts are cleared so only redraws caused by the dialog are seen.
    m_host.ResetCounts();
    // EditAnalysisParams blocks in the dialog's modal loop; this zero-delay timer runs inside that
    // loop and closes whatever modal dialog is active.
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    m_review.EditAnalysisParams();
    EXPECT_EQ(m_review.GetRecording()->GetSpO2Param(0), drop);
    // A cancelled dialog changes no parameter and causes no redraw.
    EXPECT_EQ(m_host.redraws, 0);
}

TEST_F(ReviewDialogsTest, AnalysisParametersTakenOnOk)
{
    m_host.ResetCounts();
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<CDlgAnaParam*>(QApplication::activeModalWidget());
        // An ASSERT inside the lambda returns only from the lambda; the failure is still recorded
        // for the test.
        ASSERT_NE(dialog, nullptr);
        dialog->GetDlgItem<QLineEdit>(CDlgAnaParam::IDC_EDIT_PERCENT_DROP)->setText(QStringLiteral("6"));
        dialog->GetDlgItem<QAbstractButton>(IDOK)->click();
    });
    m_review.EditAnalysisParams();
    // Parameter 0 is read back as the percent drop typed into the dialog.
    EXPECT_EQ(m_review.GetRecording()->GetSpO2Param(0), 6);
    // Accepting must redraw exactly once.
    EXPECT_EQ(m_host.redraws, 1);
}

TEST(ReviewDialogsFilter, PairsBecomeQtFilters)
{
    // Input is description|pattern| pairs: a description already holding its pattern is kept as
    // is, Text with *.txt becomes Text (*.txt), pairs are joined by ;;, and an empty string gives
    // an empty filter.
    EXPECT_EQ(FileDialogFilter(L"SpO2 Recording Files(*.SpO2)|*.SpO2|"), QStringLiteral("SpO2 Recording Files(*.SpO2)"));
    EXPECT_EQ(FileDialogFilter(L"Text|*.txt|All|*.*|"), QStringLiteral("Text (*.txt);;All (*.*)"));
    EXPECT_EQ(FileDialogFilter(L""), QString());
}

TEST(ReviewDialogsNotify, PostsZeroZeroToTheParent)
{
    TestApp();
    // Records the message, wParam and lParam of every WindowMessage event and accepts it; any
    // other event goes to QObject.
    struct Receiver : QObject {
        bool event(QEvent* e) override
        {
            if (const WindowMessage* m = WindowMessage::From(e)) {
                got.push_back({m->Message(), m->WParam(), m->LParam()});
                return true;
            }
            return QObject::event(e);
        }
        std::vector<std::tuple<unsigned, WPARAM, LPARAM>> got;
    } parent;
    // The message the dialogs are told to post, which must come back unchanged.
    const unsigned message = WindowMessage::kUserBase + 4 + QEvent::User;
    ReviewDialogs dialogs(nullptr, WindowToken::For(&parent), message);
    dialogs.NotifyParent();
    // The notification is posted rather than sent, so it reaches the receiver only once the posted
    // queue is flushed here.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(parent.got.size(), 1u);
    EXPECT_EQ(parent.got[0], std::make_tuple(message, WPARAM{0}, LPARAM{0}));
}

} // namespace
