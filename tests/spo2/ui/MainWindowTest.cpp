// The main window with its real views: commands, the views' messages, other processes'
// requests and closing, with the user's dialogs answered by the test, the live view's links
// faked or over a pseudo-terminal, and the review on a real recording file.
#include "spo2/ui/dialogs/DlgSpO2Main.h"

#include "common/base/Clock.h"
#include "common/files/FileHandle.h"
#include "common/files/FolderHandle.h"
#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "common/files/RecordFile.h"
#include "spo2/app/Folders.h"
#include "common/language/LngTable.h"
#include "common/text/CodePage.h"
#include "platform/DialogCodes.h"
#include "platform/PrivateMessages.h"
#include "platform/ScrollInfo.h"
#include "platform/dialogs/MessageBox.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/Options.h"
#include "spo2/app/OwnWords.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/device/DeviceFlags.h"
#include "spo2/live/DlgManager.h"
#include "spo2/live/SessionLinks.h"
#include "spo2/live/dialogs/DlgManagerView.h"
#include "spo2/graphs/TrendGraph.h"
#include "spo2/recording/ReadFile.h"
#include "spo2/recording/dialogs/DlgUserInfo.h"
#include "spo2/report/ReportDisplay.h"
#include "spo2/report/StripChartDisplay.h"
#include "spo2/report/PrintJob.h"
#include "spo2/report/PrintWorker.h"
#include "spo2/report/ReportState.h"
#include "spo2/report/dialogs/DlgWaitReport.h"
#include "spo2/review/ReviewPageSet.h"
#include "spo2/review/dialogs/DlgReview.h"
#include "spo2/review/dialogs/ReviewPrint.h"
#include "spo2/review/draw/ReviewPageBuffer.h"
#include "platform/dialogs/FolderBrowser.h"
#include "platform/dialogs/MenuTemplate.h"
#include "spo2/ui/Companions.h"
#include "tests/spo2/ui/MainWindowFixture.h"
#include "spo2/ui/dialogs/AboutDlg.h"
#include "tests/support/BytesRead.h"
#include "tests/support/FakeLauncher.h"
#include "tests/support/FileRights.h"
#include "tests/support/LongRecording.h"
#include "tests/support/LzmaAloneDecode.h"
#include "tests/support/OldPacketBuilder.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RecordingBytes.h"
#include "tests/support/RunProgram.h"
#include "tests/support/RunUntil.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SegmentBuilder.h"
#include "tests/support/OtherUser.h"
#include "tests/support/Planted.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/links/PtyPort.h"
#include "tests/support/live/FakeSessionLinks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QPointer>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSharedMemory>
#include <QThread>
#include <QTimer>
#include <QWindow>


#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <ostream>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class MainWindowTest : public ::testing::Test, public MainWindowWorld {};

TEST_F(MainWindowTest, StartScreenShowsThePictureAndTheTwoStartButtons)
{
    CDlgSpO2Main& main = Main();
    EXPECT_EQ(main.GetViewMode(), ViewMode::None);
    EXPECT_EQ(main.size(), QSize(708, 556));
    EXPECT_TRUE(main.StartButton(MainCommand::StartConnectDevice)->isVisible());
    EXPECT_TRUE(main.StartButton(MainCommand::StartOpenFile)->isVisible());
    EXPECT_EQ(main.StartButton(MainCommand::StartConnectDevice)->toolTip().toStdWString(), GetLngText(TOOLTIPS_ConnectDevice));
    EXPECT_EQ(main.StartButton(MainCommand::StartOpenFile)->toolTip().toStdWString(), GetLngText(TOOLTIPS_OpenFile));
    EXPECT_EQ(main.StartButton(MainCommand::StartConnectDevice)->size(), QSize(190, 150));
    EXPECT_LT(main.StartButton(MainCommand::StartConnectDevice)->x(), main.StartButton(MainCommand::StartOpenFile)->x());
    EXPECT_EQ(main.StartPicture().size(), QSize(708, 450));
    EXPECT_FALSE(main.IsToolButtonEnabled(MainCommand::Close));
    EXPECT_TRUE(main.IsToolButtonEnabled(MainCommand::ConnectDevice));
    EXPECT_FALSE(main.IsToolButtonEnabled(MainCommand::Print));
    SaveShot(main, "SpO2Main-start");
}

TEST_F(MainWindowTest, StartDemoShowsTheDemoWaveAndCloseReturnsToTheStartScreen)
{
    CDlgSpO2Main& main = Main();
    ASSERT_TRUE(main.OnCommand(MainCommand::StartDemo));
    ASSERT_EQ(main.GetViewMode(), ViewMode::Live);
    ASSERT_NE(Live(), nullptr);
    EXPECT_EQ(Live()->GetConnectCode(), ConnectCode::Demo);
    EXPECT_FALSE(main.StartButton(MainCommand::StartConnectDevice)->isVisible());
    EXPECT_FALSE(main.IsMenuItemEnabled(MainCommand::StartDemo));
    EXPECT_FALSE(main.IsMenuItemEnabled(MainCommand::SyncTime));
    ASSERT_TRUE(RunUntil([&] { return Live()->GetLiveData().wave.Total() >= 300; }, 15000));
    EXPECT_EQ(main.StatusPaneText(1).toStdWString(), GetLngText(STR_Demo));
    const QImage shot = SaveShot(main, "SpO2Main-live-demo");
    EXPECT_FALSE(shot.isNull());

    QPointer<CDlgManagerView> view = main.LiveViewWindow();
    ASSERT_TRUE(main.OnCommand(MainCommand::Close));
    EXPECT_EQ(main.GetViewMode(), ViewMode::None);
    EXPECT_EQ(main.LiveView(), nullptr);
    EXPECT_TRUE(main.IsMenuItemEnabled(MainCommand::StartDemo));
    EXPECT_TRUE(main.StatusPaneText(1).isEmpty());
    EXPECT_FALSE(view.isNull()) << "the view goes once the events under way are done";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull());
    EXPECT_FALSE(main.OnCommand(MainCommand::Close)) << "nothing to close";
}

TEST_F(MainWindowTest, ConnectDeviceOverAPseudoTerminalStreamsIntoTheLiveView)
{
    FakeSerialDevice device;
    FakeDevice& script = device.Device();
    ScriptOldDevice(script, 120);
    device.Start();

    CDlgSpO2Main& main = Main(&GetProgramSessionLinks());
    m_ui->connect.result = IDOK;
    m_ui->connect.code = device.Number();
    ASSERT_TRUE(main.OnCommand(MainCommand::ConnectDevice));
    ASSERT_EQ(main.GetViewMode(), ViewMode::Live);
    ASSERT_TRUE(RunUntil([&] { return Live()->GetLiveData().wave.Total() >= 100; }, 20000));
    EXPECT_TRUE(script.ScriptDone());
    EXPECT_EQ(Live()->GetCurrentSample().spo2, 96);
    EXPECT_EQ(main.StatusPaneText(1), QStringLiteral("COM%1").arg(device.Number()));
    EXPECT_NE(main.StatusPaneText(2).toStdWString().find(L"PC-60F"), std::wstring::npos);
    SaveShot(main, "SpO2Main-live-device");

    // Exit asks to save the recording; cancelling keeps the window and the session.
    WhenModal<CDlgUserInfo>([](CDlgUserInfo& dialog) { dialog.reject(); });
    ASSERT_TRUE(main.OnCommand(MainCommand::Exit));
    RunUntil([] { return false; }, 200);
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(main.GetViewMode(), ViewMode::Live);
    ASSERT_NE(Live(), nullptr);
    EXPECT_TRUE(Live()->IsSessionActive());

    // Another port going does not end the link; the connected one does.
    main.OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, L"COM" + std::to_wstring(device.Number() + 1));
    RunUntil([] { return false; }, 100);
    EXPECT_EQ(main.GetViewMode(), ViewMode::Live);
    EXPECT_TRUE(Live()->IsSessionActive());
    main.OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, L"COM" + std::to_wstring(device.Number()));
    EXPECT_TRUE(RunUntil([&] { return !Live() || !Live()->IsSessionActive() || Live()->GetEndMark() != 0; }, 5000));
}

TEST_F(MainWindowTest, ASecondProcessesOpenFileRequestOpensTheRecordingInTheReview)
{
    const fs::path recording = WriteRecording("night.SpO2");
    CDlgSpO2Main& main = Main();
    m_ui->file = recording.wstring();
    ASSERT_TRUE(SingleInstance::Send(m_instance, {WM_EXT_OPEN_FILE, 0, 0, L""}));
    ASSERT_TRUE(RunUntil([&] { return main.GetViewMode() == ViewMode::Review; }, 5000));
    EXPECT_EQ(main.GetRecordingPath(), recording.wstring());
    EXPECT_EQ(main.GetReportKind(), ReportStripChart);
    EXPECT_TRUE(main.IsMenuItemChecked(MainCommand::StripChartReport));
    EXPECT_EQ(main.windowTitle().toStdWString(), L"Venmora  -  " + recording.wstring());
    EXPECT_TRUE(main.IsToolButtonEnabled(MainCommand::Print));
    EXPECT_TRUE(main.IsToolButtonEnabled(MainCommand::ExcludeData));
    EXPECT_EQ(main.minimumSize(), QSize(708, 556));
    RunUntil([] { return false; }, 100);
    SaveShot(main, "SpO2Main-review");

    // Report commands: the same kind again changes nothing; another kind is checked alone.
    ASSERT_TRUE(main.OnCommand(MainCommand::OximetryReport));
    EXPECT_EQ(main.GetReportKind(), ReportOximetry);
    EXPECT_TRUE(main.IsMenuItemChecked(MainCommand::OximetryReport));
    EXPECT_FALSE(main.IsMenuItemChecked(MainCommand::StripChartReport));
    ASSERT_TRUE(main.OnCommand(MainCommand::FullStudyReport));
    EXPECT_EQ(main.GetReportKind(), ReportFullStudy);

    // Connect Device does nothing over the review; Close goes back to the start screen.
    EXPECT_FALSE(main.OnCommand(MainCommand::ConnectDevice));
    EXPECT_EQ(m_ui->connectDialogs, 0);
    ASSERT_TRUE(main.OnCommand(MainCommand::Close));
    EXPECT_EQ(main.GetViewMode(), ViewMode::None);
    EXPECT_TRUE(main.GetRecordingPath().empty());
    EXPECT_EQ(main.GetReportKind(), ReportNone);
    EXPECT_TRUE(main.StartButton(MainCommand::StartOpenFile)->hasFocus() || !main.isActiveWindow());
}

// Each file opened gets a new review view; they all draw into the one page buffer the window
// keeps, never into one of their own.
TEST_F(MainWindowTest, EveryReviewViewDrawsIntoTheWindowsOnePageBuffer)
{
    const fs::path first = WriteRecording("first.SpO2");
    const fs::path second = WriteRecording("second.SpO2");
    CDlgSpO2Main& main = Main();
    ASSERT_TRUE(main.OpenRecordingFile(first.wstring()));
    ASSERT_NE(main.ReviewView(), nullptr);
    const QPointer<CDlgReview> firstView = main.ReviewView();
    const ReviewPageBuffer* buffer = &firstView->PageBuffer();
    const CCompatibleDC* bitmap = buffer->Buffer();
    ASSERT_NE(bitmap, nullptr);
    ASSERT_TRUE(main.OnCommand(MainCommand::Close));
    ASSERT_TRUE(main.OpenRecordingFile(second.wstring()));
    ASSERT_NE(main.ReviewView(), nullptr);
    ASSERT_NE(main.ReviewView(), firstView.data());
    // The first view is not destroyed yet, so a buffer of the new view's own could not sit
    // where the first one's does.
    ASSERT_FALSE(firstView.isNull());
    EXPECT_EQ(&main.ReviewView()->PageBuffer(), buffer);
    EXPECT_EQ(main.ReviewView()->PageBuffer().Buffer(), bitmap);
    EXPECT_EQ(main.GetRecordingPath(), second.wstring());
}

// Open File and Query User File refuse a file with its full name and the reason of the step
// that failed, in the user's language, and the start screen comes back. Each cause through
// both commands (Query User File picks names in the data folder only).
TEST_F(MainWindowTest, AFileThatCannotBeOpenedIsNamedWithWhyInTheLanguage)
{
    UseSpO2WordsForFileRefusals();
    const fs::path data = m_folder / "Data";
    fs::create_directories(data);
    fs::create_directories(m_folder / "Language");
    fs::copy_file(SourceFolder() / "res" / "spo2" / "Language" / "German.lng", m_folder / "Language" / "German.lng");
    WriteFileBytes(data / "broken.SpO2", "not a recording");
    WriteFileBytes(data / "short.SpO2", "");
    fs::create_directory(data / "folder.SpO2");
    ASSERT_EQ(::mkfifo((data / "pipe.SpO2").c_str(), 0600), 0);
    WriteFileBytes(data / "locked.SpO2", "no read right");
    fs::permissions(data / "locked.SpO2", fs::perms::owner_write);
    WriteFileBytes(m_folder / "plain", "a file where a folder is looked for");
    struct Case {
        const char* what;
        fs::path file;
        const wchar_t* english;
        const wchar_t* german;
    };
    const Case cases[] = {
        {"missing", data / "missing.SpO2", L"No such file or directory", L"Datei oder Verzeichnis nicht gefunden"},
        {"not a recording", data / "broken.SpO2", L"it is not a recording, or it is damaged",
         L"es ist keine Aufzeichnung, oder sie ist beschädigt"},
        {"empty", data / "short.SpO2", L"it is not a recording, or it is damaged",
         L"es ist keine Aufzeichnung, oder sie ist beschädigt"},
        {"a folder", data / "folder.SpO2", L"Is a directory", L"Ist ein Verzeichnis"},
        {"a FIFO", data / "pipe.SpO2", L"it is not a recording, or it is damaged",
         L"es ist keine Aufzeichnung, oder sie ist beschädigt"},
        {"no read right", data / "locked.SpO2", L"Permission denied", L"Keine Berechtigung"},
        {"a file for its folder", m_folder / "plain" / "night.SpO2", L"Not a directory", L"Ist kein Verzeichnis"},
    };
    std::vector<MsgBoxRequest> boxes;
    QString shot;
    ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox& box) {
        boxes.push_back(request);
        if (!shot.isEmpty()) {
            box.show();
            SaveShot(box, shot);
            box.hide();
        }
        return 1;
    });
    CDlgSpO2Main& main = Main();
    for (const bool german : {false, true}) {
        ASSERT_EQ(LoadLanguage(german ? L"German.lng" : L""), german ? static_cast<int>(DefaultLngTexts().size()) : 0);
        for (const Case& c : cases) {
            for (const bool query : {false, true}) {
                if (query && c.file.parent_path() != data) {
                    continue;
                }
                SCOPED_TRACE(std::string(c.what) + (query ? " (Query User File)" : " (Open File)") + (german ? " de" : " en"));
                boxes.clear();
                const bool shotTaken = std::string(c.what) == "not a recording";
                shot = shotTaken ? QStringLiteral("SpO2_%1_%2_refused").arg(german ? "de" : "en", query ? "QueryUserFile" : "OpenFile")
                                 : QString();
                {
                    OrdinaryFileRights rights;
                    if (query) {
                        m_ui->fileQueryResult = 1002;
                        m_ui->fileQueryName = c.file.filename().wstring();
                        ASSERT_TRUE(main.OnCommand(MainCommand::QueryUserFile));
                    } else {
                        m_ui->file = c.file.wstring();
                        ASSERT_TRUE(main.OnCommand(MainCommand::OpenFile));
                    }
                }
                EXPECT_EQ(main.GetViewMode(), ViewMode::None);
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_EQ(boxes[0].caption, GetLngText(STR_OpenFileError));
                EXPECT_EQ(boxes[0].text, GetLngText(STR_OpenFileFailed) + L"\n" + c.file.wstring() + L"\n\n" +
                                             (german ? c.german : c.english) + L".");
            }
        }
    }
    LoadLanguage(L"");
}

// A recording one sample past the longest is refused before a sample is read, however it is
// opened: the box names the file and says why, and the start screen comes back.
TEST_F(MainWindowTest, ARecordingPastTheLongestIsRefusedUnreadAndTheBoxSaysWhy)
{
    const fs::path tooLong = m_folder / "Data" / "long.SpO2";
    fs::create_directories(tooLong.parent_path());
    SpO2DeviceInfo device;
    device.SetStorageMode(0);
    WriteFileBytes(tooLong, RecordingFileBytes(SpO2UserInfo(), device, SpO2DateTime(2024, 3, 5, 22, 0, 0),
                                               kMostRecordingSamples + 1, ""));
    // The samples as zeros that take no room on the disk.
    fs::resize_file(tooLong, SamplesOffset + std::uintmax_t{4} * (kMostRecordingSamples + 1u));

    struct Case {
        const char* way;
        std::function<void(CDlgSpO2Main&, ScriptedMainUi&)> open;
        std::wstring shown; // the file as the box names it
    };
    const Case cases[] = {
        {"the Open File command",
         [&](CDlgSpO2Main& main, ScriptedMainUi& ui) {
             ui.file = tooLong.wstring();
             main.OnCommand(MainCommand::OpenFile);
         },
         tooLong.wstring()},
        {"the Open File button",
         [&](CDlgSpO2Main& main, ScriptedMainUi& ui) {
             ui.file = tooLong.wstring();
             main.StartButton(MainCommand::StartOpenFile)->click();
         },
         tooLong.wstring()},
        {"Query User File",
         [](CDlgSpO2Main& main, ScriptedMainUi& ui) {
             ui.fileQueryResult = 1002;
             ui.fileQueryName = L"long.SpO2";
             main.OnCommand(MainCommand::QueryUserFile);
         },
         tooLong.wstring()},
        {"another process's request",
         [&](CDlgSpO2Main&, ScriptedMainUi& ui) {
             ui.file = tooLong.wstring();
             EXPECT_TRUE(SingleInstance::Send(m_instance, {WM_EXT_OPEN_FILE, 0, 0, L""}));
         },
         tooLong.wstring()},
    };
    CDlgSpO2Main& main = Main();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        std::vector<std::wstring> boxes;
        const ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox&) {
            boxes.push_back(request.caption + L"|" + request.text);
            return 1;
        });
        const long long before = BytesReadSoFar();
        c.open(main, *m_ui);
        ASSERT_TRUE(RunUntil([&] { return !boxes.empty(); }, 5000));
        const long long read = BytesReadSoFar() - before;
        EXPECT_EQ(main.GetViewMode(), ViewMode::None);
        EXPECT_EQ(boxes, std::vector<std::wstring>{GetLngText(STR_OpenFileError) + L"|" + GetLngText(STR_OpenFileFailed) + L"\n"
                                                   + c.shown + L"\n\n"
                                                   + FormatLngText(GetLngText(STR_RecordingTooLong), {kMostRecordingDays})});
        // Nothing like the file's 9.7 MB of samples.
        EXPECT_LT(read, 2 << 20) << read << " bytes read";
    }
}

// The user block of a recording file as it is on the disk.
std::wstring StoredUserName(const fs::path& recording)
{
    CReadFile reader;
    const FileHandle file = OpenFileHandle(Paths::ToWide(recording), L"rb");
    return file && ReadRecording(reader, file.get()) ? reader.GetUserInfo().GetNameText() : L"(unreadable)";
}

TEST_F(MainWindowTest, UserInfoInTheReviewKeepsTheReadersPlace)
{
    const fs::path recording = WriteRecording("night.SpO2", Night(L"Alvar Night"));
    CDlgSpO2Main& main = Main();
    m_ui->file = recording.wstring();
    ASSERT_TRUE(main.OnCommand(MainCommand::OpenFile));
    ASSERT_EQ(main.GetViewMode(), ViewMode::Review);
    CDlgReview& view = *main.ReviewView();
    ReviewCore& review = view.Review();
    const CTrendGraph& strip = view.Pages().StripChart().GetSpO2Graph();
    std::vector<std::wstring> names = {L"Bera Night", L"Cai Night"};
    m_ui->userInfo = [&names](SpO2UserInfo& user, std::wstring&) {
        user.SetName(std::wstring_view(names.front()));
        names.erase(names.begin());
        return IDOK;
    };

    // The strip chart two pages on: the reader stays there, with the new name above.
    review.OnHScroll(SB_PAGERIGHT, 0);
    review.OnHScroll(SB_PAGERIGHT, 0);
    const int position = review.HorzBar().pos;
    const int firstSecond = strip.GetTimeStart();
    ASSERT_GT(position, 0);
    ASSERT_GT(firstSecond, 0);
    const int window = review.GetTimeWindow();
    ASSERT_TRUE(main.OnCommand(MainCommand::UserInfo));
    EXPECT_EQ(review.HorzBar().pos, position);
    EXPECT_EQ(strip.GetTimeStart(), firstSecond);
    EXPECT_EQ(review.GetTimeWindow(), window);
    EXPECT_EQ(review.UserBlock().GetNameText(), L"Bera Night");
    EXPECT_EQ(StoredUserName(recording), L"Bera Night");
    SaveShot(main, "SpO2Main-review-userinfo-strip");

    // The oximetry page scrolled down: it stays scrolled.
    ASSERT_TRUE(main.OnCommand(MainCommand::OximetryReport));
    review.OnVScroll(SB_PAGEDOWN, 0);
    const int down = review.VertBar().pos;
    ASSERT_GT(down, 0);
    ASSERT_TRUE(main.OnCommand(MainCommand::UserInfo));
    EXPECT_EQ(review.VertBar().pos, down);
    EXPECT_EQ(StoredUserName(recording), L"Cai Night");
    SaveShot(main, "SpO2Main-review-userinfo-oximetry");
}

// A recording another user put in a Data folder anyone may write is theirs, and so is what is
// written into it: User Information > Save writes nothing into it and says so, with the file
// and why, in the language in force, offering Save As. No writes nothing; Yes saves a copy of
// the user's own with the new details and opens it, as Save As does.
TEST_F(MainWindowTest, UserInfoOnAnotherUsersRecordingWritesNothingIntoItAndOffersSaveAs)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's recording needs a test running as root";
    }
    UseSpO2WordsForFileRefusals();
    const fs::path data = m_folder / "Data";
    LongRecordingOptions options;
    options.seconds = 3600;
    options.userName = L"Alvar Night";
    const std::string bytes = ReadFileBytes(WriteRecording("made.SpO2", options));
    fs::remove(data / "made.SpO2");
    ASSERT_TRUE(MakeFolderBothMayWrite(data, false));
    const fs::path theirs = data / "theirs.SpO2";
    ASSERT_TRUE(OtherUser::Run([&] {
        const int fd = ::open(theirs.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        const bool written = fd >= 0 && ::fchmod(fd, 0666) == 0
            && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        return fd >= 0 && ::close(fd) == 0 && written;
    }));
    fs::create_directories(m_folder / "Language");
    fs::copy_file(SourceFolder() / "res" / "spo2" / "Language" / "German.lng", m_folder / "Language" / "German.lng");

    CDlgSpO2Main& main = Main();
    m_ui->userInfo = [](SpO2UserInfo& user, std::wstring&) {
        user.SetName(std::wstring_view(L"Jon Berg"));
        return IDOK;
    };
    for (const bool german : {false, true}) {
        const bool yes = german;
        SCOPED_TRACE(german ? "German, Yes" : "English, No");
        ASSERT_EQ(LoadLanguage(german ? L"German.lng" : L""), german ? static_cast<int>(DefaultLngTexts().size()) : 0);
        m_ui->file = theirs.wstring();
        ASSERT_TRUE(main.OnCommand(MainCommand::OpenFile));
        ASSERT_EQ(main.GetViewMode(), ViewMode::Review);
        const fs::path copy = data / "mine.SpO2";
        bool chosen = false;
        if (yes) {
            WhenModal<QFileDialog>([&](QFileDialog& dialog) {
                chosen = true;
                dialog.selectFile(QString::fromStdString(copy.string()));
                static_cast<QDialog&>(dialog).accept();
            });
        }
        std::vector<MsgBoxRequest> boxes;
        const ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox& box) {
            boxes.push_back(request);
            box.show();
            SaveShot(box, QStringLiteral("SpO2Main-userinfo-others-recording-%1").arg(german ? "de" : "en"));
            box.hide();
            return yes ? 1 : 2;
        });
        ASSERT_TRUE(main.OnCommand(MainCommand::UserInfo));

        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, GetLngText(STR_UserInfoNotWritten) + L"\n" + theirs.wstring() + L"\n\n"
                                     + (german ? L"die Datei gehört einem anderen Benutzer" : L"the file is another user's")
                                     + L".\n\n" + GetLngText(STR_SaveAsInstead));
        EXPECT_EQ(boxes[0].buttons, (std::vector<std::wstring>{GetLngText(BTN_Yes), GetLngText(BTN_No)}));
        EXPECT_TRUE(ReadFileBytes(theirs) == bytes) << "the other user's recording changed";
        EXPECT_EQ(chosen, yes);
        if (!yes) {
            EXPECT_EQ(main.ReviewView()->Review().GetPath(), theirs.wstring());
            EXPECT_FALSE(fs::exists(copy));
            continue;
        }
        // The copy is the user's alone, with the new details and the samples of the recording.
        EXPECT_EQ(StoredUserName(copy), L"Jon Berg");
        const std::string copied = ReadFileBytes(copy);
        EXPECT_TRUE(copied.size() == bytes.size() && copied.compare(856, std::string::npos, bytes, 856) == 0);
        struct stat st {};
        ASSERT_EQ(::lstat(copy.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 077, 0u);
        EXPECT_EQ(Paths::Resolve(main.ReviewView()->Review().GetPath()), copy);
        EXPECT_EQ(main.ReviewView()->Review().UserBlock().GetNameText(), L"Jon Berg");
    }
    LoadLanguage(L"");
    SetOwnErrorWords({});
}

// Puts a shipped language file into the program folder and makes it the one in force, as
// the language chooser does before the command goes on.
void ChooseShippedLanguage(const fs::path& programFolder, const std::string& file)
{
    fs::create_directories(programFolder / "Language");
    fs::copy_file(SourceFolder() / "res" / "spo2" / "Language" / file, programFolder / "Language" / file,
                  fs::copy_options::overwrite_existing);
    ASSERT_GT(LoadLanguage(CodePage::Utf8ToWide(file)), 0);
}

TEST_F(MainWindowTest, ALanguageChangeRenamesTheReviewsAxisCaptions)
{
    const fs::path recording = WriteRecording("night.SpO2", Night(L"Alvar Night"));
    CDlgSpO2Main& main = Main();
    m_ui->file = recording.wstring();
    ASSERT_TRUE(main.OnCommand(MainCommand::OpenFile));
    ReviewPageSet& pages = main.ReviewView()->Pages();
    const auto captions = [&pages] {
        std::vector<std::wstring> all;
        for (const int kind : {ReportStripChart, ReportOximetry, ReportFullStudy, ReportSummary}) {
            all.push_back(pages.Page(kind)->GetPulseGraph().GetCaption());
        }
        return all;
    };
    for (const std::wstring& caption : captions()) {
        EXPECT_NE(caption.find(L"(" + GetLngText(STR_PerDivision) + L")"), std::wstring::npos);
    }

    struct BackToEnglish {
        ~BackToEnglish() { LoadLanguage(L""); }
    } back;
    ChooseShippedLanguage(m_folder.Path(), "Russian.lng");
    ASSERT_EQ(GetLngText(STR_PerDivision), L"на деление");
    ASSERT_TRUE(main.OnCommand(MainCommand::SelectLanguage));
    for (const std::wstring& caption : captions()) {
        EXPECT_TRUE(caption.starts_with(L"PR    ") && caption.ends_with(GetLngText(STR_Bpm) + L"(на деление)"))
            << CodePage::WideToUtf8(caption);
    }
    RunUntil([] { return false; }, 100);
    SaveShot(main, "SpO2Main-review-russian");
}

TEST_F(MainWindowTest, TheWindowOffersTheAboutBoxInItsLanguage)
{
    CDlgSpO2Main& main = Main();
    auto* about = main.findChild<QAction*>(QStringLiteral("AboutMenuEntry"), Qt::FindDirectChildrenOnly);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text().toStdWString(), GetLngText(MENU_About));
    EXPECT_TRUE(main.actions().contains(about));
    EXPECT_EQ(main.contextMenuPolicy(), Qt::ActionsContextMenu);

    int shown = 0;
    WhenModal<CAboutDlg>([&shown](CAboutDlg& box) {
        ++shown;
        box.accept();
    });
    about->trigger();
    EXPECT_EQ(shown, 1);

    struct BackToEnglish {
        ~BackToEnglish() { LoadLanguage(L""); }
    } back;
    ChooseShippedLanguage(m_folder.Path(), "Russian.lng");
    ASSERT_TRUE(main.OnCommand(MainCommand::SelectLanguage));
    EXPECT_EQ(about->text().toStdWString(), L"О про&грамме");

    // In Chinese the menu bar's titles are taller: the bar grows with them and shows each.
    ChooseShippedLanguage(m_folder.Path(), "Chinese_Simplified.lng");
    ASSERT_TRUE(main.OnCommand(MainCommand::SelectLanguage));
    EXPECT_EQ(about->text().toStdWString(), L"关于(&A)");
    auto* bar = main.findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_GE(bar->height(), bar->sizeHint().height());
    for (QAction* title : bar->actions()) {
        EXPECT_TRUE(bar->rect().contains(bar->actionGeometry(title))) << title->text().toStdString();
    }
    SaveShot(main, "SpO2Main-chinese-menu");
}

TEST_F(MainWindowTest, QueryUserFileOpensByTheDataFormAndTheReportIsMadeBesideIt)
{
    CDlgSpO2Main& main = Main();
    // SpO2 in a folder of its own, the host's Common folder beside it.
    const fs::path data = m_folder / "SpO2" / "Data";
    fs::create_directories(data);
    ASSERT_TRUE(WriteLongRecording(data / "night.SpO2", Night(L"Alvar Night")));
    WriteFileBytes(data / "night.bas", "ID=7;TYPE=Portable;");
    WriteFileBytes(m_folder / "Common/Settings.ini", "[REPORT]\r\nPNG=1\r\n");
    Paths::SetProgramFolder(m_folder / "SpO2");
    struct ProgramFolderBack {
        fs::path folder;
        ~ProgramFolderBack() { Paths::SetProgramFolder(folder); }
    } back{m_folder.Path()};

    // From the live view before its first flush: it has no file to leave out of the list.
    ASSERT_TRUE(main.OnCommand(MainCommand::StartDemo));
    m_ui->fileQueryExcluded = L"(not asked)";
    m_ui->fileQueryResult = 1002;
    m_ui->fileQueryName = L"night.SpO2";
    ASSERT_TRUE(main.OnCommand(MainCommand::QueryUserFile));
    EXPECT_EQ(m_ui->fileQueryExcluded, L"");
    ASSERT_EQ(main.GetViewMode(), ViewMode::Review);
    EXPECT_EQ(main.GetRecordingPath(), L".\\Data\\night.SpO2");
    EXPECT_EQ(main.ReviewView()->Review().GetSampleCount(), 8 * 3600);

    // The report of a recording opened so: its pages bundled, its PDF seen, the host told.
    // The host's memory is named in a temporary folder of this test's, so no other test's
    // host meets it.
    const TempFolder tmp;
    const ScopedEnvironment tmpdir("TMPDIR", tmp.Path().string());
    QSharedMemory host(QString::fromLatin1(HostMappingName));
    ASSERT_TRUE(host.create(HostMappingMinSize, QSharedMemory::ReadWrite)) << host.errorString().toStdString();
    std::memset(host.data(), 0, HostMappingMinSize);
    const ScopedMsgBoxResponder yes([](const MsgBoxRequest&, QMessageBox&) { return 1; });
    ASSERT_TRUE(main.OnCommand(MainCommand::GenerateReport));
    const auto* word = static_cast<const unsigned char*>(host.constData()) + HostAcknowledgeOffset;
    EXPECT_EQ(std::vector<unsigned char>(word, word + 4), (std::vector<unsigned char>{1, 0, 0, 0}));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(data)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"night.SpO2", "night.bas", "night.pdf", "night.pngunite",
                                               "night.pngunite.lzma"}));
}

// The main window as the program runs it: modally. Every view switch keeps it shown and its
// modal loop running, and the caption's maximise box follows the view (the review alone).
TEST_F(MainWindowTest, TheModalMainWindowStaysUpThroughEveryViewSwitch)
{
    LongRecordingOptions options;
    options.seconds = 3 * 3600;
    const fs::path recording = WriteRecording("night.SpO2", options);
    const fs::path damaged = m_folder / "Data" / "damaged.SpO2";
    WriteFileBytes(damaged, "not a recording");
    std::vector<std::wstring> boxes;
    const ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox&) {
        boxes.push_back(request.text);
        return 1;
    });
    auto ui = std::make_unique<ScriptedMainUi>(&m_links);
    m_ui = ui.get();
    m_main = std::make_unique<CDlgSpO2Main>(nullptr, std::move(ui));
    CDlgSpO2Main& main = *m_main;

    struct Step {
        const char* name;
        std::function<void()> act;
        int mode;
    };
    const auto open = [&](const fs::path& path) {
        return [&main, this, path] {
            m_ui->file = path.wstring();
            main.OnCommand(MainCommand::OpenFile);
        };
    };
    const auto command = [&main](int id) { return [&main, id] { main.OnCommand(id); }; };
    const std::vector<Step> steps = {
        {"open a recording", open(recording), ViewMode::Review},
        {"oximetry page", command(MainCommand::OximetryReport), ViewMode::Review},
        {"summary page", command(MainCommand::SummaryReport), ViewMode::Review},
        {"full study", command(MainCommand::FullStudyReport), ViewMode::Review},
        {"close the review", command(MainCommand::Close), ViewMode::None},
        {"open a damaged file", open(damaged), ViewMode::None},
        {"demo", command(MainCommand::StartDemo), ViewMode::Live},
        {"close the demo", command(MainCommand::Close), ViewMode::None},
        {"open the recording again", open(recording), ViewMode::Review},
    };

    // The steps run one by one from the modal loop, as a user's clicks would.
    constexpr int kEndedByTheTest = 4242;
    size_t stepsRun = 0;
    QObject script;
    std::function<void()> next = [&] {
        if (stepsRun == steps.size()) {
            main.done(kEndedByTheTest);
            return;
        }
        const Step& step = steps[stepsRun++];
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_TRUE(main.isVisible());
        EXPECT_EQ(main.GetViewMode(), step.mode);
        const bool maximizable = step.mode == ViewMode::Review;
        EXPECT_EQ(main.windowFlags().testFlag(Qt::WindowMaximizeButtonHint), maximizable);
        ASSERT_NE(main.windowHandle(), nullptr);
        EXPECT_EQ(main.windowHandle()->flags().testFlag(Qt::WindowMaximizeButtonHint), maximizable);
        QTimer::singleShot(20, &script, next);
    };
    QTimer::singleShot(0, &script, next);
    const int result = main.exec();
    EXPECT_EQ(stepsRun, steps.size()) << "the modal loop ended during \"" << (stepsRun ? steps[stepsRun - 1].name : "")
                                      << "\"";
    EXPECT_EQ(result, kEndedByTheTest);
    EXPECT_EQ(boxes, std::vector<std::wstring>{GetLngText(STR_OpenFileFailed) + L"\n" + damaged.wstring() + L"\n\n" +
                                               GetLngText(STR_NotARecording) + L"."});
}

TEST_F(MainWindowTest, ConnectOrDemoOverARunningRecordingAsksToSaveItFirst)
{
    ConnectDeviceWithData();
    const int port = m_device->Number();
    int asked = 0;
    WhenModal<CDlgUserInfo>([&](CDlgUserInfo& dialog) {
        ++asked;
        dialog.reject();
    });
    ASSERT_TRUE(m_main->OnCommand(MainCommand::StartDemo));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Live()->GetConnectCode(), port) << "the user stayed: no demo on the running view";
    EXPECT_TRUE(Live()->IsSessionActive());

    *IsOldProtocolDevice() = 1;
    WhenModal<CDlgUserInfo>([&](CDlgUserInfo& dialog) {
        ++asked;
        dialog.reject();
    });
    ASSERT_TRUE(m_main->OnCommand(MainCommand::ConnectDevice));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(m_ui->connectDialogs, 1) << "only the first connect ran the dialog";
    EXPECT_EQ(*IsOldProtocolDevice(), 1) << "the stream flag stays while the recording runs";
}

TEST_F(MainWindowTest, HandOverPerCodeOpensTheMatchingLink)
{
    struct Case {
        ConnectChoice choice;
        int mode;
        size_t opens;
        FakeSessionLinks::Kind kind;
        int port;
    };
    GetSpO2Ini().AddSection(IniName::BleSocket);
    GetSpO2Ini().SetValue(IniName::BleSocket, IniName::Port, L"9123", true);
    ConnectChoice serial{IDOK, 5};
    ConnectChoice socket{IDOK, 513};
    ConnectChoice dongle{IDOK, 769};
    dongle.donglePort = 6;
    ConnectChoice noDongle{IDOK, 769};
    ConnectChoice hid{IDOK, 0};
    hid.hidSelected = true;
    hid.hidPath = L"/dev/hidraw3";
    const Case cases[] = {
        {serial, ViewMode::Live, 1, FakeSessionLinks::Kind::Com, 5},
        {socket, ViewMode::Live, 1, FakeSessionLinks::Kind::Socket, 9123},
        {dongle, ViewMode::Live, 1, FakeSessionLinks::Kind::Com, 6},
        {noDongle, ViewMode::None, 0, FakeSessionLinks::Kind::Com, 0},
        {hid, ViewMode::Live, 1, FakeSessionLinks::Kind::Hid, 0},
    };
    for (const Case& c : cases) {
        FakeSessionLinks links;
        {
            auto ui = std::make_unique<ScriptedMainUi>(&links);
            ui->connect = c.choice;
            CDlgSpO2Main main(nullptr, std::move(ui));
            ASSERT_TRUE(main.OnCommand(MainCommand::ConnectDevice));
            EXPECT_EQ(main.GetViewMode(), c.mode) << "code " << c.choice.code;
            ASSERT_EQ(links.Opens().size(), c.opens) << "code " << c.choice.code;
            if (c.opens > 0) {
                EXPECT_EQ(links.Opens()[0].kind, c.kind) << "code " << c.choice.code;
                EXPECT_EQ(links.Opens()[0].port, c.port) << "code " << c.choice.code;
            }
            if (c.choice.code == 513) {
                EXPECT_EQ(links.Opens()[0].acceptWaitMs, 15000);
            }
            if (c.choice.hidSelected) {
                EXPECT_EQ(links.Opens()[0].path, L"/dev/hidraw3");
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(MainWindowTest, LiveViewMessagesEachDoTheirPart)
{
    ConnectDeviceWithData();
    CDlgSpO2Main& main = *m_main;
    // lParam 1: the status panes; 2: Freeze Wave; 4: the title.
    main.setWindowTitle("changed");
    main.OnLiveNotify(0, 4);
    EXPECT_EQ(main.windowTitle(), "Venmora");
    main.OnLiveNotify(0, 1);
    EXPECT_EQ(main.StatusPaneText(1), QStringLiteral("COM%1").arg(m_device->Number()));
    main.OnLiveNotify(0, 2);
    EXPECT_TRUE(main.IsMenuItemEnabled(MainCommand::FreezeWave));
    EXPECT_TRUE(main.IsToolButtonEnabled(MainCommand::FreezeWave));
    main.OnLiveNotify(0, 3);
    EXPECT_EQ(main.IsMenuItemEnabled(MainCommand::DeviceStoredData), Live()->HasStoredData());
    main.OnLiveNotify(1, 0);
    EXPECT_EQ(main.GetViewMode(), ViewMode::Live) << "a non-zero wParam is ignored";

    // The pause changed: the item's text and a stopped countdown.
    main.Countdown().Start();
    main.OnAlarmPauseChanged(30, 0);
    EXPECT_EQ(main.MenuItemText(MainCommand::PauseAlarmSound),
              GetLngText(MENU_PauseAlarmSound) + L" (30" + GetLngText(STR_Sec) + L")");
    EXPECT_FALSE(main.Countdown().IsRunning());
    EXPECT_TRUE(main.StatusPaneText(0).isEmpty());
    main.Countdown().Start();
    main.OnAlarmReset(0, 0);
    EXPECT_FALSE(main.Countdown().IsRunning());

    // Stored information done: the waiting suffix's length comes off the title.
    main.setWindowTitle(QString::fromStdWString(L"Venmora" + std::wstring(kTitleSeparator) +
                                                GetLngText(STR_ReceivingDeviceStoredDataInfo)));
    main.OnStoredInfoDone(0, 0);
    EXPECT_EQ(main.windowTitle(), "Venmora");
    EXPECT_TRUE(main.IsMenuItemEnabled(MainCommand::DeviceStoredData));

    // Freeze and Unfreeze.
    ASSERT_TRUE(main.OnCommand(MainCommand::FreezeWave));
    EXPECT_TRUE(Live()->IsWaveFrozen());
    EXPECT_TRUE(main.IsToolButtonEnabled(MainCommand::UnfreezeWave));
    EXPECT_TRUE(main.IsToolButtonEnabled(MainCommand::Back));
    EXPECT_FALSE(main.IsMenuItemEnabled(MainCommand::FreezeWave));
    ASSERT_TRUE(main.OnCommand(MainCommand::UnfreezeWave));
    EXPECT_FALSE(Live()->IsWaveFrozen());
    EXPECT_FALSE(main.IsToolButtonEnabled(MainCommand::Back));

    // Stop Alarm Sound acts only with an alarm on.
    EXPECT_FALSE(main.OnCommand(MainCommand::PauseAlarmSound));

    // User Info: the live recording name in the title.
    m_ui->userInfo = [](SpO2UserInfo& user, std::wstring& fileName) {
        user.SetName(L"Kim");
        fileName = L"kim_night";
        return IDOK;
    };
    ASSERT_TRUE(main.OnCommand(MainCommand::UserInfo));
    EXPECT_EQ(main.windowTitle(), "Venmora - Kim");
    EXPECT_EQ(main.GetLiveRecordingName(), L"Kim");
    EXPECT_EQ(Live()->GetLiveData().saveFileName, L"kim_night");
    m_ui->userInfo = [](SpO2UserInfo& user, std::wstring&) {
        user.SetName(L"");
        return IDOK;
    };
    ASSERT_TRUE(main.OnCommand(MainCommand::UserInfo));
    EXPECT_EQ(main.windowTitle(), "Venmora");
}

TEST_F(MainWindowTest, AForwardedMessagePostedJustBeforeCloseFindsNoViewAndDoesNothing)
{
    CDlgSpO2Main& main = Main();
    ASSERT_TRUE(main.OnCommand(MainCommand::StartDemo));
    const std::shared_ptr<WindowToken> token = WindowToken::For(&main);
    for (unsigned message : {WM_SET_DEV_TYPE, WM_DEVICE_CLOCK, WM_CMD_DONE, WM_STORED_INFO_DONE, WM_OPEN_STORED_DATA}) {
        token->Post(message, 0, 0);
    }
    ASSERT_TRUE(main.OnCommand(MainCommand::Close));
    RunUntil([] { return false; }, 100);
    EXPECT_EQ(main.GetViewMode(), ViewMode::None);
    EXPECT_EQ(main.LiveView(), nullptr);
}

TEST_F(MainWindowTest, SynchronizeTimeSendsOnlyForYearsTheDeviceTakes)
{
    ConnectDeviceWithData();
    *GetNewProtocolFlag() = 1;
    int boxes = 0;
    ScopedMsgBoxResponder responder([&](const MsgBoxRequest&, QMessageBox&) {
        ++boxes;
        return 1;
    });
    const std::pair<int, bool> years[] = {{1999, false}, {2000, true}, {2127, true}, {2128, false}};
    for (const auto& entry : years) {
        // Named copies: a lambda below captures the year.
        const int year = entry.first;
        const bool sends = entry.second;
        std::tm local{};
        local.tm_year = year - 1900;
        local.tm_mon = 5;
        local.tm_mday = 15;
        local.tm_hour = 12;
        local.tm_isdst = -1;
        const std::time_t when = year >= 2128 || year < 1970 ? 0 : std::mktime(&local);
        if (year >= 2128 || year < 1970) {
            // Outside what a time_t reliably holds here: a clock far out of range serves.
            Clock::SetNowSource([far = static_cast<long long>(year)] {
                return Clock::TimePoint(std::chrono::seconds((far - 1970) * 31556952LL));
            });
        } else {
            Clock::SetNowSource([when] { return Clock::TimePoint(std::chrono::seconds(when)); });
        }
        const int before = boxes;
        const size_t queued = Live()->GetSendQueue().size() + (Live()->IsPacketInFlight() ? 1 : 0);
        ASSERT_TRUE(m_main->OnCommand(MainCommand::SyncTime));
        const size_t after = Live()->GetSendQueue().size() + (Live()->IsPacketInFlight() ? 1 : 0);
        EXPECT_EQ(boxes - before, sends ? 0 : 1) << year;
        EXPECT_EQ(after > queued, sends) << year;
    }
    *GetNewProtocolFlag() = 0;
}

TEST_F(MainWindowTest, PulseSoundTogglesItsSettingAndCheck)
{
    CDlgSpO2Main& main = Main();
    auto value = [] {
        std::wstring text;
        GetSpO2Ini().GetValue(IniName::General, IniName::PulseSound, text);
        return text;
    };
    EXPECT_FALSE(main.IsMenuItemChecked(MainCommand::PulseSound));
    ASSERT_TRUE(main.OnCommand(MainCommand::PulseSound));
    EXPECT_TRUE(main.IsMenuItemChecked(MainCommand::PulseSound));
    EXPECT_EQ(value(), L"true");
    ASSERT_TRUE(main.OnCommand(MainCommand::PulseSound));
    EXPECT_EQ(value(), L"false");
    EXPECT_FALSE(main.IsMenuItemChecked(MainCommand::PulseSound));
}

TEST_F(MainWindowTest, AStoredSizeTakesEffectAtTheFirstSwitch)
{
    GetSpO2Ini().AddSection(IniName::General);
    GetSpO2Ini().SetValue(IniName::General, IniName::WindowHeight, L"600", true);
    GetSpO2Ini().SetValue(IniName::General, IniName::WindowWidth, L"760", true);
    CDlgSpO2Main& main = Main();
    EXPECT_EQ(main.size(), QSize(708, 556));
    ASSERT_TRUE(main.OnCommand(MainCommand::StartDemo));
    EXPECT_EQ(main.size(), QSize(760, 600));
    ASSERT_TRUE(main.OnCommand(MainCommand::Close));
    EXPECT_EQ(main.size(), QSize(760, 600));
}

TEST_F(MainWindowTest, MenusAfterConnectFollowTheDevice)
{
    struct Case {
        const char* name;
        bool stream;
        bool newProtocol;
        bool realTimeItem;   // the File menu has Receive RealTime Data
        bool syncTime;
        bool factoryDefault;
    };
    const Case cases[] = {
        {"old protocol", false, false, false, true, true},
        {"new protocol", false, true, false, true, false},
        {"stream device", true, false, true, false, false},
    };
    for (const Case& c : cases) {
        FakeSessionLinks links;
        {
            auto ui = std::make_unique<ScriptedMainUi>(&links);
            ui->connect = ConnectChoice{IDOK, 4};
            ui->connect.streamBaud = 19200;
            ScriptedMainUi& user = *ui;
            CDlgSpO2Main main(nullptr, std::move(ui));
            // The dialog sets the device's flags at hand-over.
            user.connect.result = IDOK;
            ResetDeviceStateFlags();
            *GetNewProtocolFlag() = c.newProtocol ? 1 : 0;
            if (c.stream) {
                // Connect Device clears the flag before its dialog; the dialog sets it again.
                user.afterDialog = [] { *IsOldProtocolDevice() = 1; };
            }
            ASSERT_TRUE(main.OnCommand(MainCommand::ConnectDevice)) << c.name;
            ASSERT_EQ(main.GetViewMode(), ViewMode::Live) << c.name;
            EXPECT_EQ(main.MenuItemText(MainCommand::ReceiveRealTime).empty(), !c.realTimeItem) << c.name;
            EXPECT_EQ(main.IsMenuItemEnabled(MainCommand::SyncTime), c.syncTime) << c.name;
            EXPECT_EQ(main.IsMenuItemEnabled(MainCommand::FactoryDefault), c.factoryDefault) << c.name;
            ASSERT_EQ(links.Opens().size(), 1u) << c.name;
            EXPECT_EQ(links.Opens()[0].baud, c.stream ? 19200 : 115200) << c.name;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ResetDeviceStateFlags();
    }
}

// The merge program's place in the Joint folder of the program folder, taken by an executable
// stand-in.
void PlaceMergeProgram(const fs::path& program)
{
    SetDataFolders(program);
    fs::create_directories(program / "Joint");
    WriteFileBytes(program / "Joint" / "Merlix", "#!/bin/sh\nexit 0\n");
    fs::permissions(program / "Joint" / "Merlix", fs::perms::owner_all);
}

TEST_F(MainWindowTest, JointReviewWaitsForTheMergeProgramOnlyOutsideTheLiveView)
{
    PlaceMergeProgram(m_folder.Path());
    fs::create_directories(m_folder / "Data");
    FakeLauncher launcher;
    ScopedLauncher inForce(launcher);
    ScopedFolderBrowserResponder responder(
        [&](const FolderBrowseRequest&, QFileDialog&) { return std::optional<std::wstring>((m_folder / "Data").wstring()); });
    CDlgSpO2Main& main = Main();
    ASSERT_TRUE(main.OnCommand(MainCommand::JointReview));
    ASSERT_TRUE(main.OnCommand(MainCommand::StartDemo));
    ASSERT_TRUE(main.OnCommand(MainCommand::JointReview));
    ASSERT_EQ(launcher.Launches().size(), 2u);
    EXPECT_TRUE(launcher.Launches()[0].waited) << "start screen";
    EXPECT_FALSE(launcher.Launches()[1].waited) << "live view";
    EXPECT_TRUE(main.isEnabled());
}

// A stored-data-only session of a segmented device that has saved its run into a dated
// folder closes at the end, asking first whether to keep its own live recording: that
// question comes alone, and the merge program joins the folder once it is answered.
TEST_F(MainWindowTest, AtTheEndOfADownloadTheViewsQuestionComesBeforeTheMergeProgram)
{
    FakeLauncher launcher;
    ScopedLauncher inForce(launcher);
    ConnectDeviceWithData();
    ASSERT_TRUE(RunUntil([&] { return Live()->GetLiveData().ring4->Size() + Live()->GetLiveData().ring2->Size() > 0; },
                         5000));
    CDlgManager& live = *Live();
    *GetSegmentDataFlag() = 1;
    live.SetStoredDataOnly(true);
    live.StoredData().mergeWanted = true;
    live.StoredData().datedFolder = L"20240305100000\\";
    fs::create_directories(m_folder / "Data" / "20240305100000");
    live.StoredData().datedFolderHeld = Below::OpenRoot(m_folder / "Data" / "20240305100000");
    PlaceMergeProgram(m_folder.Path());

    std::vector<std::wstring> boxes;
    const ScopedMsgBoxResponder ok([&boxes](const MsgBoxRequest& request, QMessageBox&) {
        boxes.push_back(request.text);
        return 1;
    });
    std::optional<size_t> launchesAtTheQuestion;
    WhenModal<CDlgUserInfo>([&](CDlgUserInfo& dialog) {
        launchesAtTheQuestion = launcher.Launches().size();
        dialog.GetDlgItem<QPushButton>(CDlgUserInfo::IDC_BUTTON_NO)->click();
    });
    live.OnCommandDone(0xA6, 0);
    ASSERT_EQ(boxes.size(), 1u) << "the download summary";
    ASSERT_TRUE(RunUntil([&] { return m_main->GetViewMode() == ViewMode::None; }, 10000));
    ASSERT_TRUE(launchesAtTheQuestion.has_value());
    EXPECT_EQ(*launchesAtTheQuestion, 0u) << "the merge program waited for the answer";
    ASSERT_EQ(launcher.Launches().size(), 1u);
    EXPECT_TRUE(launcher.Launches()[0].waited) << "outside the live view the window waits for it";
    // The run's folder, handed held.
    EXPECT_EQ(launcher.Launches()[0].request.arguments.at(0), Paths::ToWide(fs::canonical(m_folder / "Data" / "20240305100000")));
    EXPECT_TRUE(m_main->isEnabled());
}

TEST_F(MainWindowTest, ACommandWithoutARowOrOutsideItsModesDoesNothing)
{
    CDlgSpO2Main& main = Main();
    // The report and option rows that need a view do nothing on the start screen; an id
    // without a row never does anything.
    for (int id : {32826, 32831, 32888, 32792, 32806, 32863, 32866, 32873, 12345}) {
        EXPECT_FALSE(main.OnCommand(id)) << id;
    }
    for (const CDlgSpO2Main::CommandRow& row : CDlgSpO2Main::CommandTable()) {
        EXPECT_NE(row.handler, nullptr) << row.id;
    }
}

TEST_F(MainWindowTest, AnOpenFileRequestDuringAPrintJobWaitsForTheJobToEnd)
{
    const fs::path first = WriteRecording("first.SpO2", Night(L"Alvar Night"));
    const fs::path second = WriteRecording("second.SpO2", Night(L"Berit Night"));
    CDlgSpO2Main& main = Main();
    m_ui->file = first.wstring();
    ASSERT_TRUE(main.OnCommand(MainCommand::OpenFile));
    ASSERT_TRUE(RunUntil([&] { return main.GetViewMode() == ViewMode::Review; }, 5000));
    ASSERT_TRUE(main.OnCommand(MainCommand::FullStudyReport));
    m_ui->file = second.wstring(); // what the queued request will open

    // Print from the menu to a PDF; once the job runs, another process asks SpO2 to open a
    // file: the request reaches the window at a page boundary, while the job pumps events.
    const fs::path pdf = m_folder / "printed.pdf";
    std::vector<std::wstring> boxes;
    const ScopedMsgBoxResponder answer([&](const MsgBoxRequest& request, QMessageBox&) {
        boxes.push_back(request.text);
        return IDOK;
    });
    ASSERT_TRUE(PrintIntoPdf(pdf, [this] {
        EXPECT_TRUE(IsPrintJobRunning());
        EXPECT_TRUE(SingleInstance::Send(m_instance, {WM_EXT_OPEN_FILE, 0, 0, L""}));
    }));
    EXPECT_FALSE(IsPrintJobRunning());
    EXPECT_TRUE(boxes.empty());
    // The job printed the first recording whole; the request has not been served yet.
    EXPECT_EQ(main.GetRecordingPath(), first.wstring());
    const ProgramResult text = RunProgram(FindProgram("pdftotext"), {pdf.string(), "-"});
    ASSERT_EQ(text.exitCode, 0) << text.output;
    EXPECT_NE(text.output.find("Alvar Night"), std::string::npos) << text.output;
    EXPECT_EQ(text.output.find("Berit Night"), std::string::npos);
    const ProgramResult info = RunProgram(FindProgram("pdfinfo"), {pdf.string()});
    const size_t pagesAt = info.output.find("Pages:");
    ASSERT_NE(pagesAt, std::string::npos) << info.output;
    EXPECT_EQ(std::stoi(info.output.substr(pagesAt + 6)), 4); // the full study of eight hours
    // After the job the request runs: the second recording opens.
    ASSERT_TRUE(RunUntil([&] { return main.GetRecordingPath() == second.wstring(); }, 5000));
    EXPECT_EQ(main.GetViewMode(), ViewMode::Review);
    EXPECT_TRUE(main.isEnabled());
}

TEST_F(MainWindowTest, GenerateReportAnsweredNoWritesNothing)
{
    const fs::path recording = WriteRecording("report.SpO2");
    CDlgSpO2Main& main = Main();
    m_ui->file = recording.wstring();
    ASSERT_TRUE(main.OnCommand(MainCommand::OpenFile));
    ASSERT_TRUE(RunUntil([&] { return main.GetViewMode() == ViewMode::Review; }, 5000));
    const auto before = FolderSnapshot(recording.parent_path());
    {
        ScopedMsgBoxResponder no([](const MsgBoxRequest&, QMessageBox&) { return IDNO; });
        ASSERT_TRUE(main.OnCommand(MainCommand::GenerateReport));
    }
    EXPECT_EQ(FolderSnapshot(recording.parent_path()), before);
}

// The page files of a bundle: each record a 32-bit little-endian length and the file's bytes.
std::optional<std::vector<std::string>> BundleRecords(const std::string& bundle)
{
    std::vector<std::string> records;
    size_t at = 0;
    while (at < bundle.size()) {
        if (bundle.size() - at < 4) {
            return std::nullopt;
        }
        const auto* b = reinterpret_cast<const unsigned char*>(bundle.data() + at);
        const size_t length = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<size_t>(b[3]) << 24);
        at += 4;
        if (bundle.size() - at < length) {
            return std::nullopt;
        }
        records.push_back(bundle.substr(at, length));
        at += length;
    }
    return records;
}

TEST_F(MainWindowTest, GenerateReportWritesThePortableAndPngBundlesAndThePdfAndTellsTheHost)
{
    const fs::path recording = WriteRecording("night.SpO2", Night(L"Alvar Night"));
    const fs::path data = recording.parent_path();
    CDlgSpO2Main& main = Main();
    m_ui->file = recording.wstring();
    ASSERT_TRUE(main.OnCommand(MainCommand::OpenFile));
    ASSERT_TRUE(RunUntil([&] { return main.GetViewMode() == ViewMode::Review; }, 5000));
    const std::string recordingBytes = ReadFileBytes(recording);

    // The host program's files: the report type beside the recording, and the PNG switch in
    // the Common folder beside SpO2's.
    WriteFileBytes(data / "night.bas", "ID=7;TYPE=Portable;");
    fs::create_directories(m_folder / "SpO2");
    WriteFileBytes(m_folder / "Common/Settings.ini", "[REPORT]\r\nPNG=1\r\n");
    Paths::SetProgramFolder(m_folder / "SpO2");
    struct ProgramFolderBack {
        fs::path folder;
        ~ProgramFolderBack() { Paths::SetProgramFolder(folder); }
    } back{m_folder.Path()};

    // The host's mapping, waiting for SpO2's word at byte 1024.
    QSharedMemory host(QString::fromLatin1(HostMappingName));
    ASSERT_TRUE(host.create(HostMappingMinSize, QSharedMemory::ReadWrite)) << host.errorString().toStdString();
    const auto acknowledged = [&host] {
        const auto* bytes = static_cast<const unsigned char*>(host.constData()) + HostAcknowledgeOffset;
        return std::vector<unsigned char>(bytes, bytes + 4) == std::vector<unsigned char>{1, 0, 0, 0};
    };
    std::memset(host.data(), 0, HostMappingMinSize);

    // The menu item stays greyed; the command reaches the window as the host sends it.
    QAction* generate = MenuAction(main, MainCommand::GenerateReport);
    ASSERT_NE(generate, nullptr);
    EXPECT_FALSE(generate->isEnabled());
    // The question's buttons by position: 1 Yes, 2 No.
    std::vector<std::wstring> boxes;
    int answer = 1;
    const ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox&) {
        boxes.push_back(request.text);
        return answer;
    });

    std::map<std::string, std::string> firstRun;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        boxes.clear();
        std::memset(host.data(), 0, HostMappingMinSize);
        ASSERT_TRUE(main.OnCommand(MainCommand::GenerateReport));
        EXPECT_EQ(boxes.size(), 1u); // the question only
        EXPECT_TRUE(acknowledged());
        EXPECT_TRUE(main.isEnabled());
        EXPECT_EQ(ReadFileBytes(recording), recordingBytes);

        // Only the bundles and the PDF beside the recording: the page files went into them.
        const std::map<std::string, std::string> files = FolderSnapshot(data);
        std::vector<std::string> names;
        for (const auto& [name, bytes] : files) {
            names.push_back(name);
        }
        EXPECT_EQ(names, (std::vector<std::string>{"night.SpO2", "night.bas", "night.pdf", "night.pngunite",
                                                   "night.pngunite.lzma"}));
        if (run == 2) {
            // A second run replaces every file; nothing of the first is left over.
            EXPECT_EQ(files.at("night.pngunite"), firstRun.at("night.pngunite"));
            continue;
        }
        firstRun = files;

        // The compressed bundle: LZMA-Alone, its size field the bundle's length; xz and
        // liblzma read the same bundle from it.
        const fs::path lzma = data / "night.pngunite.lzma";
        const std::string packed = files.at("night.pngunite.lzma");
        ASSERT_GT(packed.size(), 13u);
        EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x5D);
        const ProgramResult xz = RunProgram(FindProgram("xz"), {"--format=lzma", "-d", "-c", lzma.string()});
        ASSERT_EQ(xz.exitCode, 0) << xz.output;
        const std::optional<std::string> decoded = DecodeLzmaAlone(packed);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, xz.output);
        uint64_t sizeField = 0;
        for (int i = 0; i < 8; ++i) {
            sizeField |= static_cast<uint64_t>(static_cast<unsigned char>(packed[5 + i])) << (8 * i);
        }
        EXPECT_EQ(sizeField, decoded->size());

        // Its pages at 300 dpi, the plain bundle's at 150 dpi, as many as the PDF has.
        const std::optional<std::vector<std::string>> portable = BundleRecords(*decoded);
        const std::optional<std::vector<std::string>> png = BundleRecords(files.at("night.pngunite"));
        ASSERT_TRUE(portable && png);
        ASSERT_FALSE(portable->empty());
        EXPECT_EQ(portable->size(), png->size());
        struct Dpi {
            const std::vector<std::string>* pages;
            int dpi;
            QSize size;
        };
        for (const Dpi& d : {Dpi{&*portable, 300, QSize(2480, 3508)}, Dpi{&*png, 150, QSize(1240, 1754)}}) {
            for (const std::string& page : *d.pages) {
                const QImage image = QImage::fromData(QByteArray::fromStdString(page), "PNG");
                ASSERT_FALSE(image.isNull());
                EXPECT_EQ(image.size(), d.size);
                EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, d.dpi, 0.5);
                EXPECT_NEAR(image.dotsPerMeterY() * 0.0254, d.dpi, 0.5);
            }
        }
        const ProgramResult info = RunProgram(FindProgram("pdfinfo"), {(data / "night.pdf").string()});
        const size_t pagesAt = info.output.find("Pages:");
        ASSERT_NE(pagesAt, std::string::npos) << info.output;
        EXPECT_EQ(std::stoul(info.output.substr(pagesAt + 6)), png->size());
        const ProgramResult text = RunProgram(FindProgram("pdftotext"), {(data / "night.pdf").string(), "-"});
        ASSERT_EQ(text.exitCode, 0) << text.output;
        EXPECT_NE(text.output.find("report"), std::string::npos) << text.output;
    }

    // Answered No: nothing written, the host not told.
    std::memset(host.data(), 0, HostMappingMinSize);
    const auto before = FolderSnapshot(data);
    answer = 2;
    ASSERT_TRUE(main.OnCommand(MainCommand::GenerateReport));
    EXPECT_FALSE(acknowledged());
    EXPECT_EQ(FolderSnapshot(data), before);
}

// What the user-interface thread showed while a page of the report was made.
struct SeenAtPage {
    bool waitBoxShown = false;
    bool jobRunning = false;
};

// Counts the paint events of one window and its controls, and tells the next one to whoever
// waits for it.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget& window) : m_window(window) { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

    int paints = 0;
    std::function<void()> next;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() == &m_window) {
                ++paints;
                if (next) {
                    std::exchange(next, {})();
                }
            }
        }
        return false;
    }

private:
    QWidget& m_window;
};

// The real renderer, with a question to the user-interface thread before every page: what
// does it show, and does the window paint? The page is drawn once the window has painted, so
// a thread that stood still would leave the question unanswered.
class AskingRenderer : public PrintWorker {
public:
    AskingRenderer(std::shared_ptr<PrintWorker> inner, QWidget& window, PaintWatch& paints)
        : m_inner(std::move(inner)), m_window(window), m_paints(paints)
    {
    }

    std::atomic<int> onWindowThread{0};
    std::atomic<int> unanswered{0};
    std::mutex seenLock;
    std::vector<SeenAtPage> seen;

    bool RenderPage(CDC& dc, int page) override
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            ++onWindowThread;
        } else {
            auto answer = std::make_shared<std::promise<SeenAtPage>>();
            std::future<SeenAtPage> answered = answer->get_future();
            QMetaObject::invokeMethod(&m_window, [this, answer] {
                SeenAtPage now;
                QWidget* modal = QApplication::activeModalWidget();
                now.waitBoxShown = dynamic_cast<CDlgWaitReport*>(modal) && modal->isVisible();
                now.jobRunning = IsPrintJobRunning();
                if (!m_shotTaken.exchange(true)) {
                    if (modal) {
                        SaveShot(*modal, "SpO2Main-generate-report-wait-box");
                    }
                    SaveShot(m_window, "SpO2Main-generate-report-while-pages-are-made");
                }
                m_paints.next = [answer, now] { answer->set_value(now); };
                m_window.update();
            }, Qt::QueuedConnection);
            // Only a safety net: the answer comes within the next repaint.
            if (answered.wait_for(std::chrono::minutes(2)) == std::future_status::ready) {
                const std::lock_guard lock(seenLock);
                seen.push_back(answered.get());
            } else {
                ++unanswered;
            }
        }
        m_inner->SetPageMetrics(m_pageWidth, m_pageHeight, m_dpiX, m_dpiY);
        return m_inner->RenderPage(dc, page);
    }

private:
    std::shared_ptr<PrintWorker> m_inner;
    QWidget& m_window;
    PaintWatch& m_paints;
    std::atomic<bool> m_shotTaken{false};
};

struct AskingFactory : ReportJobFactory {
    QWidget* window = nullptr;
    PaintWatch* paints = nullptr;
    std::shared_ptr<AskingRenderer> made;
    std::shared_ptr<PrintWorker> MakeRenderer(const ReportRendererArgs& args) override
    {
        made = std::make_shared<AskingRenderer>(ReportJobFactory::MakeRenderer(args), *window, *paints);
        return made;
    }
};

TEST_F(MainWindowTest, GenerateReportShowsTheWaitBoxAndTheWindowPaintsWhileThePagesAreMade)
{
    const fs::path recording = WriteRecording("night.SpO2", Night(L"Alvar Night"));
    const fs::path data = recording.parent_path();
    CDlgSpO2Main& main = Main();
    m_ui->file = recording.wstring();
    ASSERT_TRUE(main.OnCommand(MainCommand::OpenFile));
    ASSERT_TRUE(RunUntil([&] { return main.GetViewMode() == ViewMode::Review; }, 5000));
    ASSERT_TRUE(main.OnCommand(MainCommand::FullStudyReport));
    // All three outputs: the portable pages, the PNG pages and the PDF.
    WriteFileBytes(data / "night.bas", "ID=7;TYPE=Portable;");
    fs::create_directories(m_folder / "SpO2");
    WriteFileBytes(m_folder / "Common/Settings.ini", "[REPORT]\r\nPNG=1\r\n");
    Paths::SetProgramFolder(m_folder / "SpO2");
    struct ProgramFolderBack {
        fs::path folder;
        ~ProgramFolderBack() { Paths::SetProgramFolder(folder); }
    } back{m_folder.Path()};

    PaintWatch paints(main);
    AskingFactory factory;
    factory.window = &main;
    factory.paints = &paints;
    const ScopedReportJobFactory installed(factory);
    std::vector<std::wstring> boxes;
    const ScopedMsgBoxResponder yes([&](const MsgBoxRequest& request, QMessageBox&) {
        boxes.push_back(request.text);
        return 1; // Yes
    });
    ASSERT_TRUE(main.OnCommand(MainCommand::GenerateReport));

    ASSERT_TRUE(factory.made);
    AskingRenderer& renderer = *factory.made;
    EXPECT_EQ(renderer.onWindowThread, 0) << "pages drawn on the user-interface thread";
    EXPECT_EQ(renderer.unanswered, 0) << "the window did not paint while a page was made";
    // The full study of eight hours has four pages, made three times over.
    ASSERT_EQ(renderer.seen.size(), 12u);
    for (size_t i = 0; i < renderer.seen.size(); ++i) {
        EXPECT_TRUE(renderer.seen[i].waitBoxShown) << "page " << i;
        EXPECT_TRUE(renderer.seen[i].jobRunning) << "page " << i;
    }
    EXPECT_GE(paints.paints, 12);
    EXPECT_EQ(boxes.size(), 1u); // the question only
    EXPECT_FALSE(QApplication::activeModalWidget()) << "the wait box went with the job";
    EXPECT_FALSE(IsPrintJobRunning());
    EXPECT_TRUE(main.isEnabled());
    std::vector<std::string> names;
    for (const auto& [name, bytes] : FolderSnapshot(data)) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"night.SpO2", "night.bas", "night.pdf", "night.pngunite",
                                               "night.pngunite.lzma"}));
}

struct RefusedReportCase {
    const char* name;
    enum { ReadOnlyFolder, FullDisk, OtherUsersLink } where;
    const char* failingFile;
    const wchar_t* reason;
};

// Test names print the case name, not the bytes.
void PrintTo(const RefusedReportCase& c, std::ostream* os)
{
    *os << c.name;
}

class GenerateReportRefused : public MainWindowTest, public ::testing::WithParamInterface<RefusedReportCase> {};

// What a folder holds: each name with its size, or where it links to.
std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        entries.push_back(entry.is_symlink() ? name + " -> " + fs::read_symlink(entry.path()).string()
                                             : name + " " + std::to_string(entry.file_size()));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Generate Report into a folder that refuses its files: after the user's Yes the report's
// file that could not be written is named with the system's reason, not told as a cancel;
// nothing half made is left, and a file another user's link leads to stays as it was.
TEST_P(GenerateReportRefused, SaysWhichFileAndWhy)
{
    const RefusedReportCase& c = GetParam();
    // Only the read-only folder's report asks for the portable pages.
    GetPortableReportFlag() = false;
    std::unique_ptr<SmallDisk> disk;
    fs::path folder = m_folder / "Data";
    if (c.where == RefusedReportCase::FullDisk) {
        disk = std::make_unique<SmallDisk>(4 * 1024 * 1024);
        if (!disk->Ready()) {
            GTEST_SKIP() << "a small disk of its own needs a test running as root";
        }
        folder = disk->Path();
    }
    if (c.where == RefusedReportCase::OtherUsersLink) {
        if (!OtherUser::Possible()) {
            GTEST_SKIP() << "another user's link needs a test running as root";
        }
        // A shared folder of another user's, as a system's temporary folder is; the other
        // user can reach it.
        ASSERT_EQ(::chmod(m_folder.Path().c_str(), 0711), 0);
        folder = m_folder / "shared";
        fs::create_directories(folder);
        ASSERT_EQ(::chown(folder.c_str(), OtherUser::kUid, OtherUser::kUid), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
    }
    fs::create_directories(folder);
    const fs::path recording = folder / "night.SpO2";
    ASSERT_TRUE(WriteLongRecording(recording, Night(L"Alvar Night")));
    if (c.where == RefusedReportCase::ReadOnlyFolder) {
        WriteFileBytes(folder / "night.bas", "TYPE=Portable;");
    }
    const fs::path notes = m_folder / "notes.txt";
    WriteFileBytes(notes, "mine");
    if (c.where == RefusedReportCase::OtherUsersLink) {
        const fs::path link = folder / "night.pdf";
        ASSERT_TRUE(OtherUser::Run([&] { return ::symlink(notes.c_str(), link.c_str()) == 0; }));
    }

    CDlgSpO2Main& main = Main();
    m_ui->file = recording.wstring();
    ASSERT_TRUE(main.OnCommand(MainCommand::OpenFile));
    ASSERT_TRUE(RunUntil([&] { return main.GetViewMode() == ViewMode::Review; }, 5000));
    if (c.where == RefusedReportCase::ReadOnlyFolder) {
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    }
    if (disk) {
        ASSERT_TRUE(disk->FillLeaving(8 * 1024));
    }
    const std::vector<std::string> before = Entries(folder);

    std::vector<MsgBoxRequest> boxes;
    {
        const OrdinaryFileRights rights;
        const ScopedMsgBoxResponder yes([&](const MsgBoxRequest& request, QMessageBox&) {
            boxes.push_back(request);
            return 1; // Yes, then OK
        });
        ASSERT_TRUE(main.OnCommand(MainCommand::GenerateReport));
    }
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);

    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, L"Are you sure you want to generate report?");
    const std::wstring& told = boxes[1].text;
    const std::string shown = QString::fromStdWString(told).toStdString();
    EXPECT_EQ(boxes[1].caption, L"Error");
    EXPECT_EQ(boxes[1].icon, MsgBoxIcon::Hand);
    EXPECT_NE(told.find((folder / c.failingFile).wstring()), std::wstring::npos) << shown;
    EXPECT_NE(told.find(c.reason), std::wstring::npos) << shown;
    EXPECT_EQ(told.find(L"canceled"), std::wstring::npos) << shown;
    EXPECT_EQ(Entries(folder), before) << "nothing half made is left";
    EXPECT_EQ(ReadFileBytes(notes), "mine");
    EXPECT_FALSE(IsPrintJobRunning());
    EXPECT_TRUE(main.isEnabled());
    EXPECT_EQ(main.GetViewMode(), ViewMode::Review);
    GetPortableReportFlag() = false;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GenerateReportRefused,
    ::testing::Values(
        RefusedReportCase{"ReadOnlyFolder", RefusedReportCase::ReadOnlyFolder, "night-1.png", L"Permission denied"},
        RefusedReportCase{"DiskWith8kBFree", RefusedReportCase::FullDisk, "night.pdf", L"No space left on device"},
        RefusedReportCase{"OtherUsersLinkInASharedFolder", RefusedReportCase::OtherUsersLink, "night.pdf",
                          L"symbolic link"}),
    [](const ::testing::TestParamInfo<RefusedReportCase>& info) { return std::string(info.param.name); });

// The room a file takes on the small disk: whole pages of memory.
std::uintmax_t Room(std::uintmax_t bytes)
{
    return (bytes + 4095) / 4096 * 4096;
}

// The pages of a bundle: each record a 32-bit little-endian length and the page's bytes.
std::vector<std::string> BundlePages(const std::string& bundle)
{
    std::vector<std::string> pages;
    size_t at = 0;
    while (bundle.size() - at >= 4) {
        const auto* b = reinterpret_cast<const unsigned char*>(bundle.data() + at);
        const size_t length = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<size_t>(b[3]) << 24);
        pages.push_back(bundle.substr(at + 4, length));
        at += 4 + std::min(length, bundle.size() - at - 4);
    }
    return pages;
}

// Generate Report of a 3-hour recording with all three outputs (the portable pages, the PNG
// pages, the PDF) on a small disk of its own, beside a report of the same name made before
// with room to spare.
class GenerateReportOnASmallDisk : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        GetPortableReportFlag() = false;
    }
    void TearDown() override
    {
        GetPortableReportFlag() = false;
        Paths::SetProgramFolder(m_folder.Path());
        MainWindowTest::TearDown();
    }

    // The recording open in the review and the older report beside it; false when the disk
    // cannot be had.
    bool MakeOlderReport()
    {
        m_disk = std::make_unique<SmallDisk>(m_data, 16 * 1024 * 1024);
        if (!m_disk->Ready()) {
            return false;
        }
        LongRecordingOptions options = Night(L"Alvar Night");
        options.seconds = 3 * 3600;
        const fs::path recording = WriteRecording("night.SpO2", options);
        WriteFileBytes(m_data / "night.bas", "ID=7;TYPE=Portable;");
        fs::create_directories(m_folder / "SpO2");
        WriteFileBytes(m_folder / "Common/Settings.ini", "[REPORT]\r\nPNG=1\r\n");
        Paths::SetProgramFolder(m_folder / "SpO2");
        CDlgSpO2Main& main = Main();
        m_ui->file = recording.wstring();
        EXPECT_TRUE(main.OnCommand(MainCommand::OpenFile));
        EXPECT_TRUE(RunUntil([&] { return main.GetViewMode() == ViewMode::Review; }, 5000));
        EXPECT_TRUE(main.OnCommand(MainCommand::FullStudyReport));
        EXPECT_TRUE(Generate().empty());
        EXPECT_EQ(Names(), kOutputs);
        m_portablePages = BundlePages(DecodeLzmaAlone(ReadFileBytes(m_data / "night.pngunite.lzma")).value_or(""));
        EXPECT_FALSE(m_portablePages.empty());
        return true;
    }

    // Generate Report of the recording open in the review; the boxes it showed after the
    // question.
    std::vector<MsgBoxRequest> Generate()
    {
        std::vector<MsgBoxRequest> boxes;
        const ScopedMsgBoxResponder yes([&](const MsgBoxRequest& request, QMessageBox&) {
            boxes.push_back(request);
            return 1; // Yes, then OK
        });
        EXPECT_TRUE(Main().OnCommand(MainCommand::GenerateReport));
        EXPECT_FALSE(IsPrintJobRunning());
        if (!boxes.empty()) {
            boxes.erase(boxes.begin());
        }
        return boxes;
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& [name, bytes] : FolderSnapshot(m_data)) {
            names.push_back(name);
        }
        return names;
    }

    // Each file's name and a digest of its bytes.
    std::map<std::string, size_t> Digests() const
    {
        std::map<std::string, size_t> digests;
        for (const auto& [name, bytes] : FolderSnapshot(m_data)) {
            digests[name] = std::hash<std::string>{}(bytes);
        }
        return digests;
    }

    // The room the older report's files take.
    std::uintmax_t RoomOf(const char* name) const { return Room(fs::file_size(m_data / name)); }
    std::uintmax_t PortablePagesRoom() const
    {
        std::uintmax_t room = 0;
        for (const std::string& page : m_portablePages) {
            room += Room(page.size());
        }
        return room;
    }

    const std::vector<std::string> kOutputs = {"night.SpO2", "night.bas", "night.pdf", "night.pngunite",
                                               "night.pngunite.lzma"};
    fs::path m_data = m_folder / "Data";
    std::unique_ptr<SmallDisk> m_disk;
    std::vector<std::string> m_portablePages; // the older report's
};

// Where the new report meets the end of the room.
struct SmallDiskReportCase {
    const char* name;
    enum { FirstPage, PngBundle, Pdf } fails;
    const char* failingFile;
};

void PrintTo(const SmallDiskReportCase& c, std::ostream* os)
{
    *os << c.name;
}

class GenerateReportPastTheDisk : public GenerateReportOnASmallDisk,
                                  public ::testing::WithParamInterface<SmallDiskReportCase> {};

// The file that did not fit is named with the reason; none of the report's files is left (no
// page, no bundle, no PDF), the older report is whole, and once there is room the next
// request makes the report.
TEST_P(GenerateReportPastTheDisk, LeavesNothingOfItsOwnAndTheOlderReportWhole)
{
    const SmallDiskReportCase& c = GetParam();
    if (!MakeOlderReport()) {
        GTEST_SKIP() << "a small disk of its own needs a test running as root";
    }
    const std::uintmax_t lzma = RoomOf("night.pngunite.lzma");
    const std::uintmax_t bundle = RoomOf("night.pngunite");
    std::uintmax_t room = 0;
    switch (c.fails) {
    case SmallDiskReportCase::FirstPage:
        room = Room(m_portablePages[0].size()) / 2;
        break;
    case SmallDiskReportCase::PngBundle:
        // The portable pages and their bundle fit, the PNG bundle beside it does not.
        room = std::max(PortablePagesRoom(), lzma) + 16 * 1024;
        ASSERT_LT(room + 16 * 1024, lzma + bundle) << "the outputs' sizes leave no room between";
        break;
    case SmallDiskReportCase::Pdf:
        room = lzma + bundle + RoomOf("night.pdf") / 2;
        ASSERT_GE(room, PortablePagesRoom() + 16 * 1024) << "the outputs' sizes leave no room between";
        break;
    }
    const std::map<std::string, size_t> older = Digests();
    ASSERT_TRUE(m_disk->FillLeaving(room));
    const std::vector<std::string> before = Entries(m_data);

    std::vector<MsgBoxRequest> boxes;
    {
        const OrdinaryFileRights rights;
        boxes = Generate();
    }
    ASSERT_EQ(boxes.size(), 1u);
    const std::string shown = QString::fromStdWString(boxes[0].text).toStdString();
    EXPECT_EQ(boxes[0].caption, L"Error");
    EXPECT_NE(boxes[0].text.find((m_data / c.failingFile).wstring()), std::wstring::npos) << shown;
    EXPECT_NE(boxes[0].text.find(L"No space left on device"), std::wstring::npos) << shown;
    EXPECT_EQ(Entries(m_data), before) << "nothing of the report that failed is left";
    fs::remove(m_data / ".filler");
    EXPECT_EQ(Digests(), older) << "the older report is whole";

    // With room again, the next request makes the report.
    EXPECT_TRUE(Generate().empty());
    EXPECT_EQ(Names(), kOutputs);
    EXPECT_TRUE(Main().isEnabled());
}

// A page an earlier run left (the user's own, under the first page's name) is no obstacle on a
// disk with room for the report once that page's room is counted: the new page takes its name
// and its room, and goes into the bundle as the others do.
TEST_F(GenerateReportOnASmallDisk, APageAnEarlierRunLeftIsNoObstacle)
{
    if (!MakeOlderReport()) {
        GTEST_SKIP() << "a small disk of its own needs a test running as root";
    }
    const std::uintmax_t need = std::max(PortablePagesRoom(), RoomOf("night.pngunite.lzma") + RoomOf("night.pngunite") +
                                                                  RoomOf("night.pdf"));
    WriteFileBytes(m_data / "night-1.png", m_portablePages[0]);
    ASSERT_TRUE(m_disk->FillLeaving(need + 32 * 1024 - Room(m_portablePages[0].size())));
    {
        const OrdinaryFileRights rights;
        const std::vector<MsgBoxRequest> boxes = Generate();
        EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : QString::fromStdWString(boxes[0].text).toStdString());
    }
    fs::remove(m_data / ".filler");
    EXPECT_EQ(Names(), kOutputs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GenerateReportPastTheDisk,
    ::testing::Values(SmallDiskReportCase{"FirstPage", SmallDiskReportCase::FirstPage, "night-1.png"},
                      SmallDiskReportCase{"PngBundle", SmallDiskReportCase::PngBundle, "night.pngunite"},
                      SmallDiskReportCase{"Pdf", SmallDiskReportCase::Pdf, "night.pdf"}),
    [](const ::testing::TestParamInfo<SmallDiskReportCase>& info) { return std::string(info.param.name); });

// The files are the user's now, not the other user's that stood under their names, and no
// file of the user's in the folder can the other user read or change.
void ExpectOnlyTheUserReads(const fs::path& folder, const std::vector<fs::path>& files)
{
    for (const fs::path& file : files) {
        struct stat st {};
        ASSERT_EQ(::lstat(file.c_str(), &st), 0) << file;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << file;
        EXPECT_EQ(st.st_uid, ::geteuid()) << file << " is still the other user's";
    }
    EXPECT_EQ(OpenToOtherUser(folder), std::vector<fs::path>{});
}

// Which outputs a report over another user's files makes besides its PDF.
struct ReportOutputsCase {
    const char* name;
    bool portable;
};

void PrintTo(const ReportOutputsCase& c, std::ostream* os)
{
    *os << c.name;
}

class GenerateReportOverAnotherUsersFiles : public MainWindowTest,
                                            public ::testing::WithParamInterface<ReportOutputsCase> {};

// Generate Report into a Data folder the other user may write too (as one shared with their
// group), where they left files of the report's names that anyone may read and write: the
// PDF and the bundle are the user's alone, and the page file they left went with the pages
// into the bundle.
TEST_P(GenerateReportOverAnotherUsersFiles, LeavesFilesOnlyTheUserReads)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user needs a test running as root";
    }
    const ReportOutputsCase& c = GetParam();
    const fs::path recording = WriteRecording("night.SpO2", Night(L"Alvar Night"));
    const fs::path data = recording.parent_path();
    ASSERT_TRUE(MakeFolderBothMayWrite(data, false));
    const PrivateFiles victim(m_folder / "home");
    WriteFileBytes(data / "night.bas", c.portable ? "ID=7;TYPE=Portable;" : "ID=7;TYPE=Plain;");
    for (const fs::path& mine : {recording, data / "night.bas"}) {
        ASSERT_EQ(::chmod(mine.c_str(), 0600), 0);
    }
    fs::create_directories(m_folder / "SpO2");
    WriteFileBytes(m_folder / "Common/Settings.ini", c.portable ? "[REPORT]\r\nPNG=0\r\n" : "[REPORT]\r\nPNG=1\r\n");
    Paths::SetProgramFolder(m_folder / "SpO2");
    struct ProgramFolderBack {
        fs::path folder;
        ~ProgramFolderBack() { Paths::SetProgramFolder(folder); }
    } back{m_folder.Path()};
    const std::vector<fs::path> reportFiles = {data / "night.pdf",
                                               data / (c.portable ? "night.pngunite.lzma" : "night.pngunite")};
    std::vector<fs::path> planted = reportFiles;
    planted.push_back(data / "night-1.png");
    for (const fs::path& file : planted) {
        ASSERT_TRUE(PlantAsOtherUser(Plant::OpenFile, file, victim));
    }

    CDlgSpO2Main& main = Main();
    m_ui->file = recording.wstring();
    ASSERT_TRUE(main.OnCommand(MainCommand::OpenFile));
    ASSERT_TRUE(RunUntil([&] { return main.GetViewMode() == ViewMode::Review; }, 5000));
    std::vector<std::wstring> boxes;
    const ScopedMsgBoxResponder yes([&](const MsgBoxRequest& request, QMessageBox&) {
        boxes.push_back(request.text);
        return 1; // Yes
    });
    ASSERT_TRUE(main.OnCommand(MainCommand::GenerateReport));
    EXPECT_EQ(boxes.size(), 1u); // the question only

    std::vector<std::string> names;
    for (const auto& [name, bytes] : FolderSnapshot(data)) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"night.SpO2", "night.bas", "night.pdf",
                                               c.portable ? "night.pngunite.lzma" : "night.pngunite"}));
    EXPECT_EQ(ReadFileBytes(data / "night.pdf").substr(0, 5), "%PDF-");
    ExpectOnlyTheUserReads(data, reportFiles);
    GetPortableReportFlag() = false;
}

INSTANTIATE_TEST_SUITE_P(Outputs, GenerateReportOverAnotherUsersFiles,
                         ::testing::Values(ReportOutputsCase{"PortablePagesAndPdf", true},
                                           ReportOutputsCase{"PngPagesAndPdf", false}),
                         [](const ::testing::TestParamInfo<ReportOutputsCase>& info) {
                             return std::string(info.param.name);
                         });

// Print into a PDF file of a name another user left readable and writable in a folder they
// may write too: the printed file is the user's alone.
TEST_F(MainWindowTest, PrintIntoAPdfOverAnotherUsersFileLeavesAFileOnlyTheUserReads)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user needs a test running as root";
    }
    const fs::path recording = WriteRecording("night.SpO2", Night(L"Alvar Night"));
    const fs::path shared = m_folder / "printed";
    ASSERT_TRUE(MakeFolderBothMayWrite(shared, false));
    const PrivateFiles victim(m_folder / "home");
    const fs::path pdf = shared / "night.pdf";
    ASSERT_TRUE(PlantAsOtherUser(Plant::OpenFile, pdf, victim));

    CDlgSpO2Main& main = Main();
    m_ui->file = recording.wstring();
    ASSERT_TRUE(main.OnCommand(MainCommand::OpenFile));
    ASSERT_TRUE(RunUntil([&] { return main.GetViewMode() == ViewMode::Review; }, 5000));
    std::vector<std::wstring> boxes;
    const ScopedMsgBoxResponder answer([&](const MsgBoxRequest& request, QMessageBox&) {
        boxes.push_back(request.text);
        return IDOK;
    });
    ASSERT_TRUE(PrintIntoPdf(pdf));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(ReadFileBytes(pdf).substr(0, 5), "%PDF-");
    ExpectOnlyTheUserReads(shared, {pdf});
}

} // namespace
