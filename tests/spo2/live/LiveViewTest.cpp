// The live view's window: its message boxes go through the translated message box, the box of
// a recording file in trouble waits for the user while samples go on arriving, a stopped
// session closes the modal windows above the main window, and the window goes by deleteLater.
#include "spo2/live/dialogs/DlgManagerView.h"

#include "common/language/LngTable.h"
#include "common/files/Paths.h"
#include "platform/dialogs/MessageBox.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/Options.h"
#include "spo2/links/Connection.h"
#include "tests/spo2/live/LiveViewWindowFixture.h"
#include "tests/support/FileRights.h"
#include "tests/support/LocalTimePoint.h"
#include "tests/support/ManualTimerService.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"
#include "tests/support/live/FakeSessionLinks.h"
#include "tests/support/live/RecordingLiveViewHost.h"

#include <QDialog>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class LiveViewTest : public LiveViewWindowFixture {};

struct ShownBox {
    std::wstring text;
    std::wstring caption;
    MsgBoxIcon icon;
    std::vector<std::wstring> buttons;
};

} // namespace

TEST_F(LiveViewTest, TheEndOfASessionIsShownInTranslatedBoxes)
{
    GetOptions().Set(L"ReSendNum", L"1");
    GetOptions().Set(L"ShowErrPack", L"true");
    view = CreateLiveView(&mainWindow, &host, &links);
    std::vector<ShownBox> shown;
    const ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox& box) {
        shown.push_back({request.text, request.caption, request.icon, request.buttons});
        box.adjustSize();
        SaveShot(box, shown.size() == 1 ? QStringLiteral("live_not_responding") : QStringLiteral("live_unanswered_packet"));
        return 1;
    });
    view->Session().Connect(5);
    timers.Advance(10);
    timers.Advance(2010);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, L"Device is not responding!");
    EXPECT_EQ(shown[0].caption, GetLngText(STR_Venmora));
    EXPECT_EQ(shown[0].icon, MsgBoxIcon::Hand);
    EXPECT_EQ(shown[0].buttons, std::vector<std::wstring>{GetLngText(BTN_Ok)});
    EXPECT_EQ(shown[1].icon, MsgBoxIcon::Asterisk);
    EXPECT_NE(shown[1].text.find(L"7d 81 a7 80 80 80 80 80 80"), std::wstring::npos);
    EXPECT_EQ(host.MessagesOf(WM_LIVE_NOTIFY), (std::vector<RecordedMessage>{{WM_LIVE_NOTIFY, 0, 0}}));
}

TEST_F(LiveViewTest, ALinkThatCannotOpenIsShownAndClosesTheView)
{
    std::vector<ShownBox> shown;
    const ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox& box) {
        shown.push_back({request.text, request.caption, request.icon, request.buttons});
        box.adjustSize();
        SaveShot(box, QStringLiteral("live_connection_failed"));
        return 1;
    });
    view->Session().Connect(5);
    links.Last().Report(LinkStatus::OpenFailed);
    ManualTimerService::DeliverPostedEvents();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, L"Device connection failed!");
    EXPECT_EQ(shown[0].icon, MsgBoxIcon::Hand);
    EXPECT_EQ(host.MessagesOf(WM_LIVE_NOTIFY), (std::vector<RecordedMessage>{{WM_LIVE_NOTIFY, 0, 0}}));
}

// The demo records into a Data folder the user cannot write. The box that says so waits for
// the user while the demo's samples go on arriving: half a minute with the box up takes
// half a minute of samples, no "Device is not responding!" follows, and the demo is still
// the demo when the box has been answered.
TEST_F(LiveViewTest, TheBoxOfARecordingFileInTroubleDoesNotHoldTheSession)
{
    TempProgramFolder program;
    std::filesystem::create_directories(program / "Data");
    std::filesystem::permissions(program / "Data", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const WallClockOnTimers wallClock(timers, LocalTimePoint(2024, 3, 5, 10));
    const OrdinaryFileRights rights;

    CDlgManager& session = view->Session();
    const auto held = [&] { return session.GetLiveData().ring2->Size(); };
    std::vector<ShownBox> shown;
    int heldWhenShown = 0;
    int heldWhenAnswered = 0;
    const ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox& box) {
        shown.push_back({request.text, request.caption, request.icon, request.buttons});
        if (shown.size() == 1) {
            box.adjustSize();
            SaveShot(box, QStringLiteral("live_recording_file_error"));
            // The user takes half a minute to answer; the event loop runs meanwhile.
            heldWhenShown = held();
            timers.Advance(30000);
            heldWhenAnswered = held();
        }
        return 1;
    });
    session.Connect(ConnectCode::Demo);
    ASSERT_TRUE(timers.AdvanceUntil([&] { return !shown.empty(); }, 180000));
    timers.Advance(1000);

    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.size(), 1u) << "then: " << QString::fromStdWString(shown.back().text).toStdString();
    EXPECT_EQ(shown[0].caption, L"Filename is error!");
    // The file that could not be made, and why.
    EXPECT_EQ(shown[0].text, Paths::ToWide(Paths::Resolve(session.GetRecordingPath())) + L"\n\nPermission denied.");
    EXPECT_EQ(shown[0].icon, MsgBoxIcon::Hand);
    EXPECT_GE(heldWhenShown, 61);
    EXPECT_GE(heldWhenAnswered - heldWhenShown, 29) << "samples are taken while the box is up";
    EXPECT_EQ(session.GetSessionState(), SessionState::Demo);
    EXPECT_TRUE(session.IsSessionActive());
    EXPECT_EQ(session.GetEndMark(), 1) << "the session never ended by itself";
    for (const RecordedMessage& message : host.MessagesOf(WM_LIVE_NOTIFY)) {
        EXPECT_NE(message.lParam, 0) << "the main window is never told that the session ended";
    }
}

TEST_F(LiveViewTest, StoppingTheSessionClosesAtMostTenModalWindows)
{
    mainWindow.show();
    std::vector<std::unique_ptr<QDialog>> dialogs;
    QWidget* owner = &mainWindow;
    for (int i = 0; i < 12; ++i) {
        auto dialog = std::make_unique<QDialog>(owner);
        dialog->setModal(true);
        dialog->show();
        owner = dialog.get();
        dialogs.push_back(std::move(dialog));
    }
    QCoreApplication::processEvents();
    view->Session().Connect(5);
    view->Session().StopSession();
    QCoreApplication::processEvents();
    int open = 0;
    for (const auto& dialog : dialogs) {
        open += dialog->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(open, 2);
    // The newest went first: the two left are the oldest.
    EXPECT_TRUE(dialogs[0]->isVisible());
    EXPECT_TRUE(dialogs[1]->isVisible());
    EXPECT_TRUE(mainWindow.isVisible());
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
        it->reset();
    }
}

TEST_F(LiveViewTest, TheViewGoesByDeleteLaterAndALateMessageFindsNothing)
{
    SaveShot(*view, QStringLiteral("live_view_empty"));
    CDlgManager* session = &view->Session();
    EXPECT_EQ(host.LiveView(), session);
    session->Connect(5);
    session->ReportCommandResult(0x83, 0);
    QCoreApplication::sendPostedEvents(session);   // on its way to the main window
    view.reset();
    EXPECT_EQ(host.LiveView(), session);           // still there until the loop deletes it
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host.LiveView(), nullptr);
    ManualTimerService::DeliverPostedEvents();     // the host's handler finds no view
    EXPECT_EQ(host.MessagesOf(WM_CMD_DONE).size(), 1u);
    EXPECT_TRUE(links.LastReleased());
}
