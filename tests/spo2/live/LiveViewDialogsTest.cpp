// The live view's stored-data dialogs as the session core reaches them: the catalogue goes
// in and the choice and edited persons come out, the kind chooser, the user dialog with the
// record's units of storage, and the progress window over the main window.
#include "spo2/live/dialogs/DlgManagerView.h"

#include "common/text/CodePage.h"
#include "common/files/Paths.h"
#include "common/language/LngTable.h"
#include "platform/dialogs/MessageBox.h"
#include "spo2/app/Options.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/live/DlgManager.h"
#include "spo2/live/dialogs/DlgSendSaveData.h"
#include "spo2/live/dialogs/DlgZ4WSaveData.h"
#include "spo2/recording/dialogs/DlgUserInfo.h"
#include "tests/spo2/live/LiveViewWindowFixture.h"
#include "tests/support/ManualTimerService.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"
#include "tests/support/dialogs/WhenModal.h"
#include "tests/support/live/FakeSessionLinks.h"
#include "tests/support/live/RecordingLiveViewHost.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// Runs the live view window fixture with an ini setup that the fixture applies before the view
// exists.
class LiveViewDialogsTest : public LiveViewWindowFixture {
protected:
    LiveViewDialogsTest()
        : LiveViewWindowFixture([] {
              GetSpO2Ini().AddSection(IniName::General);
              GetCustomIni().AddSection(IniName::SaveData);
              // The empty value leaves the only-unreceived filter off, so the chooser lists every
              // record unless a test sets it.
              GetCustomIni().SetValue(IniName::SaveData, IniName::OnlyShowUnreceiveSaveData, L"", true);
          })
    {
    }
};

} // namespace

TEST_F(LiveViewDialogsTest, TheChooserShowsTheCatalogueAndHandsBackTheChoice)
{
    StoredDataState stored;
    stored.users.resize(2);
    // The slash and the control byte are there to check that the shown name matches the file-name
    // form, "ke-vin-".
    stored.users[0].name = "ke/vin\x01";
    stored.users[0].segments.resize(2);
    stored.users[0].segments[0].length = 7200;
    stored.users[0].segments[1].length = 30;
    stored.users[0].segments[1].start = SpO2DateTime(2024, 1, 2, 3, 4, 5);
    stored.users[1].name = "ann";
    stored.users[1].segments.resize(1);
    stored.users[1].segments[0].userInfo.SetName(L"Ann");
    // Three rows result: two records of the first device user and one of the second.
    stored.userCount = 2;

    QStringList names;
    QStringList lengths;
    WhenModal<CDlgSendSaveData>([&](CDlgSendSaveData& dialog) {
        auto* list = dialog.GetDlgItem<QTableWidget>(CDlgSendSaveData::IDC_LIST_DATA);
        for (int row = 0; row < list->rowCount(); ++row) {
            names << list->item(row, 1)->text();
            // Column 1 holds the name, column 3 the length as hh:mm:ss, e.g. 7200 seconds gives
            // 02:00:00 and 30 gives 00:00:30.
            lengths << list->item(row, 3)->text();
        }
        emit list->cellClicked(1, 0);
        // Clicking column 0 ticks a row; rows 1 and 2 are the second record of the first user and
        // the only record of the second.
        emit list->cellClicked(2, 0);
        dialog.GetDlgItem<QAbstractButton>(CDlgSendSaveData::IDC_BUTTON_RECEIVE)->click();
    });
    // The stale pair is there to show that an accepted choice replaces the list rather than
    // appending to it.
    std::deque<std::pair<int, int>> checked{{9, 9}};
    EXPECT_EQ(view->RunStoredDataChooser(stored, true, checked), CDlgSendSaveData::IDC_BUTTON_RECEIVE);
    // Each ticked row comes back as a 1-based (user, record) pair in row order.
    EXPECT_EQ(checked, (std::deque<std::pair<int, int>>{{1, 2}, {2, 1}}));
    EXPECT_EQ(names, (QStringList{"ke-vin-", "ke-vin-", "ann"})) << "a device's name is shown as its files get it";
    EXPECT_EQ(lengths, (QStringList{"02:00:00", "00:00:30", "00:00:00"}));
    // Showing the catalogue leaves the records' person data unchanged.
    EXPECT_EQ(stored.users[1].segments[0].userInfo.GetNameText(), L"Ann");

    WhenModal<CDlgSendSaveData>([](CDlgSendSaveData& dialog) { dialog.close(); });
    checked = {{4, 4}};
    EXPECT_EQ(view->RunStoredDataChooser(stored, true, checked), IDCANCEL);
    // Closing the window returns IDCANCEL and leaves the list as it was.
    EXPECT_EQ(checked, (std::deque<std::pair<int, int>>{{4, 4}})) << "a cancelled choice changes nothing";
}

TEST_F(LiveViewDialogsTest, OnlyUnreceivedHidesTheRecordsAlreadySavedUnderTheirNames)
{
    TempProgramFolder program;
    // Turns the filter on, so records whose files already exist are left out of the list.
    GetCustomIni().SetValue(IniName::SaveData, IniName::OnlyShowUnreceiveSaveData, L"1", true);
    StoredDataState stored;
    stored.users.resize(1);
    stored.users[0].name = "ann";
    stored.users[0].segments.resize(2);
    for (int s = 0; s < 2; ++s) {
        stored.users[0].segments[static_cast<size_t>(s)].length = 60 + s;
        // The two records are 60 and 61 seconds long and start a minute apart, so their file names
        // differ.
        stored.users[0].segments[static_cast<size_t>(s)].start = SpO2DateTime(2024, 3, 5, 22, s, 0);
    }
    // The second record was received before: its recording lies in the data folder.
    const StoredSegment& saved = stored.users[0].segments[1];
    // This manager is built only to produce the file name with the same naming rule the chooser
    // checks against.
    CDlgManager naming(nullptr, WM_LIVE_NOTIFY, nullptr, &links);
    const std::filesystem::path file =
        Paths::Resolve(CDlgManager::MakeSegmentFileName(L"", naming.MakeUniqueSegmentName(saved.userInfo, "ann", 0, 1, saved.start, saved.length)));
    std::filesystem::create_directories(file.parent_path());
    // One byte is enough, because only the file's existence is checked.
    WriteFileBytes(file, "x");

    QStringList dataIndices;
    WhenModal<CDlgSendSaveData>([&](CDlgSendSaveData& dialog) {
        auto* list = dialog.GetDlgItem<QTableWidget>(CDlgSendSaveData::IDC_LIST_DATA);
        for (int row = 0; row < list->rowCount(); ++row) {
            dataIndices << list->item(row, 2)->text();
        }
        dialog.close();
    });
    std::deque<std::pair<int, int>> checked;
    EXPECT_EQ(view->RunStoredDataChooser(stored, true, checked), IDCANCEL);
    // Column 2 shows the 1-based record index, and only the first record remains.
    EXPECT_EQ(dataIndices, QStringList{"1"});
}

TEST_F(LiveViewDialogsTest, TheKindChooserRunsInTheAskedMode)
{
    WhenModal<CDlgZ4WSaveData>([](CDlgZ4WSaveData& dialog) {
        // With this list and mode 0, the step button starts out disabled.
        EXPECT_FALSE(dialog.GetDlgItem(CDlgZ4WSaveData::IDC_BUTTON_STEP)->isEnabled());
        dialog.GetDlgItem<QAbstractButton>(CDlgZ4WSaveData::IDC_BUTTON_ECG)->click();
    });
    // The chooser returns the id of the button that closed it.
    EXPECT_EQ(view->RunKindChooser({{3, 2}}, 0), CDlgZ4WSaveData::IDC_BUTTON_ECG);
    WhenModal<CDlgZ4WSaveData>([](CDlgZ4WSaveData& dialog) { dialog.close(); });
    // Closing the window with an empty list in mode 1 gives IDCANCEL.
    EXPECT_EQ(view->RunKindChooser({}, 1), IDCANCEL);
}

TEST_F(LiveViewDialogsTest, TheUserDialogChangesThePersonAndFileNameOnlyOnSave)
{
    SpO2UserInfo user;
    user.SetName(L"Kim");
    // Height and weight are held in thousandths, so 165500 is 165.5.
    user.SetHeight(165500);
    user.SetWeight(58999);
    user.SetAge(50);
    user.SetSex(1);
    std::wstring fileName = L"before";

    QString shownHeight;
    WhenModal<CDlgUserInfo>([&](CDlgUserInfo& dialog) {
        shownHeight = dialog.GetDlgItem<QLineEdit>(CDlgUserInfo::IDC_EDIT_HEIGHT)->text();
        dialog.GetDlgItem<QLineEdit>(CDlgUserInfo::IDC_EDIT_WEIGHT)->setText(QStringLiteral("60.0019"));
        dialog.GetDlgItem<QLineEdit>(CDlgUserInfo::IDC_EDIT_FILENAME)->setText(QStringLiteral("kim_night"));
        // The No button ends the dialog without storing the edits.
        dialog.GetDlgItem<QAbstractButton>(CDlgUserInfo::IDC_BUTTON_NO)->click();
    });
    EXPECT_EQ(view->RunUserInfoDialog(user, fileName, 1), IDNO);
    EXPECT_EQ(shownHeight, QStringLiteral("165.50"));
    EXPECT_EQ(user.GetWeight(), 58999);
    // Edits made before No reach neither the person nor the file name.
    EXPECT_EQ(fileName, L"before");

    WhenModal<CDlgUserInfo>([&](CDlgUserInfo& dialog) {
        dialog.GetDlgItem<QLineEdit>(CDlgUserInfo::IDC_EDIT_WEIGHT)->setText(QStringLiteral("60.0019"));
        dialog.GetDlgItem<QLineEdit>(CDlgUserInfo::IDC_EDIT_FILENAME)->setText(QStringLiteral("kim_night"));
        dialog.GetDlgItem<QAbstractButton>(IDOK)->click();
    });
    EXPECT_EQ(view->RunUserInfoDialog(user, fileName, 2), IDOK);
    // 60.0019 times 1000 is 60001.9, which rounds to 60002.
    EXPECT_EQ(user.GetWeight(), 60002) << "thousandths, rounded to the nearest";
    // The shown "165.50" parses back to 165500, so the round trip loses nothing for this value.
    EXPECT_EQ(user.GetHeight(), 165500) << "the height comes back as shown";
    EXPECT_EQ(user.GetNameText(), L"Kim");
    EXPECT_EQ(user.GetSex(), 1);
    EXPECT_EQ(fileName, L"kim_night");
}

TEST_F(LiveViewDialogsTest, TheProgressWindowDisablesTheMainWindowAndPostsToItsOwner)
{
    mainWindow.show();
    MessageRecorder owner;
    // Any message id is enough here; the test only checks that the same id reaches the owner.
    constexpr unsigned message = WindowMessage::kUserBase + 40;
    std::unique_ptr<ProgressView> progress = view->CreateProgress(owner.Token(), message);
    ASSERT_TRUE(progress);
    // The main window stays disabled as long as the progress window exists.
    EXPECT_FALSE(mainWindow.isEnabled());
    progress->SetPos(100);
    // Pump delivers the posted message; SetPos(100) posts the position as both wParam and lParam.
    owner.Pump();
    EXPECT_EQ(owner.Messages(), (std::vector<RecordedMessage>{{message, 100, 100}}));
    // Destroying the progress window enables the main window again.
    progress.reset();
    EXPECT_TRUE(mainWindow.isEnabled());
}
