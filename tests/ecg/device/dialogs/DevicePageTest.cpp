// The device page end to end: Talvix's page over the scripted recorder on a fake HID backend,
// a real case store in a program folder of the test's own, the manual timer service. Connect,
// list, download into the case store (ecg.dat byte for byte), the busy rule and the queued
// settings write, deletes, firmware, the Bluetooth rename, unplug and replug, closing during
// a long wait. Shots of the page's views.
#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "common/store/AdoDatabase.h"
#include "common/store/AdoRecordset.h"
#include "common/store/CaseStore.h"
#include "common/text/CodePage.h"
#include "ecg/device/RecorderProtocol.h"
#include "ecg/device/dialogs/BusyDlg.h"
#include "ecg/device/dialogs/DeviceDlg.h"
#include "ecg/device/dialogs/FirmwareDlg.h"
#include "ecg/device/dialogs/LoadingDlg.h"
#include "ecg/shell/AppState.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/OwnWords.h"
#include "ecg/shell/Settings.h"
#include "ecg/shell/dialogs/ReportListCtrl.h"
#include "platform/dialogs/DialogFonts.h"
#include "platform/dialogs/MenuTemplate.h"
#include "platform/dialogs/MessageBox.h"

#include "tests/ecg/shell/TalvixShots.h"
#include "tests/support/ManualTimerService.h"
#include "tests/support/OtherUser.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RunUntil.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ecg/FakeEcgRecorder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sys/stat.h>
#include <utility>

namespace {

namespace fs = std::filesystem;
using Kind = FakeEcgRecorder::Kind;

// The same key goes into Settings.ini and to the scripted recorder, so the page's handshake
// matches the recorder's.
const char* const kKeyHex = "0102030405060708090a0b0c0d0e0f10";

FakeEcgRecorder::Record MakeRecord(int number, int seconds)
{
    FakeEcgRecorder::Record record;
    record.number = number;
    // Day is 1 + number % 3, so records 1, 2 and 3 fall on December 2, 3 and 1.
    record.time = ReportTime{2026, 12, 1 + number % 3, 9, 30, number % 60};
    record.heartRate = 60 + number;
    record.diagnosis = {0, 0, 0, 0, 0, 0};
    // Samples lie from 14384 to 18383, 2000 either side of 16384, so they convert to 1948 through
    // 2147 (14384 is 100 steps of 20 below the middle).
    for (int i = 0; i < seconds * 250; ++i) {
        record.samples.push_back(static_cast<uint16_t>(16384 + (i * 37 + number * 11) % 4000 - 2000));
    }
    return record;
}

// ecg.dat as the download must leave it: the converted samples, 16-bit little-endian.
std::string ExpectedEcgDat(const FakeEcgRecorder::Record& record)
{
    std::string bytes;
    for (uint16_t value : record.samples) {
        const int16_t sample = ConvertSample(value);
        // Low byte first; the cast through uint16_t keeps negative samples in two's complement.
        bytes += static_cast<char>(static_cast<uint16_t>(sample) & 0xFF);
        bytes += static_cast<char>(static_cast<uint16_t>(sample) >> 8);
    }
    return bytes;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<Report> OfCode(const std::vector<Report>& reports, uint8_t code)
{
    std::vector<Report> out;
    for (const Report& report : reports) {
        // Byte 1 holds the command code.
        if (report[1] == code) {
            out.push_back(report);
        }
    }
    return out;
}

struct StoredCase {
    int id = 0;
    std::wstring caseId;
    std::wstring time;
    std::wstring length;
};

class DevicePage : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        RegisterDialogFonts();
        m_root = Paths::ToWide(m_folder.Path()) + L"/";
        m_app.m_strExeDir = m_root;
        m_app.m_strDataDir = m_root + L"data/";
        fs::create_directories(m_folder.Path() / "data");
        // The page's pictures are read from the program folder.
        for (const char* picture : {"progress.gif", "linkerror.bmp"}) {
            fs::copy_file(SourceFolder() / "res/talvix" / picture, m_folder.Path() / picture);
        }
        // Settings.ini is written before any page opens, so the page reads this key when it
        // starts.
        WriteSettings("[SYSTEM]\r\nHANDSHAKEKEY=" + std::string(kKeyHex) + "\r\n");
        CreateCaseStoreFile(m_folder.Path() / "CaseManage.mdb");
        SetLanguageFolder(Paths::ToWide(SourceFolder() / "res/talvix/language"));
        ScanLanguages();
        g_strLanguage = L"English";
        LoadCurrentLanguage();
        m_backend = std::make_shared<FakeHidBackend>();
        // Every modal busy notice is counted and closed.
        m_closer.setInterval(5);
        // Any busy notice that becomes the active modal widget is counted and closed with IDOK
        // within about 5 ms, so a refused command never blocks the test.
        QObject::connect(&m_closer, &QTimer::timeout, [this] {
            if (auto* busy = qobject_cast<CBusyDlg*>(QApplication::activeModalWidget())) {
                ++m_busyShown;
                busy->EndDialog(IDOK);
            }
        });
        m_closer.start();
    }

    void TearDown() override
    {
        // The page goes first, while the backend, timers and folder it uses still exist, and
        // before the closer stops.
        m_page.reset();
        m_closer.stop();
    }

    void WriteSettings(const std::string& text) { WriteFileBytes(m_folder / "Settings.ini", text); }

    FakeEcgRecorder& Use(Kind kind, int major, int minor, int patch)
    {
        m_recorder = std::make_unique<FakeEcgRecorder>(kind);
        m_recorder->SetKey(QByteArray::fromHex(kKeyHex));
        m_recorder->SetVersion(major, minor, patch);
        m_recorder->InstallIn(*m_backend);
        return *m_recorder;
    }

    void OpenPage()
    {
        m_page = std::make_unique<CDeviceDlg>(nullptr, m_backend);
        m_page->InitDialog();
        m_page->resize(1000, 600);
        m_page->show();
    }

    // Runs events until the page is idle and stays so for a while (a queued search or
    // command would make it busy again).
    bool Settle(int timeoutMs = 8000)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < timeoutMs) {
            // The page must stay idle for 80 ms after it is first seen idle. If it turns busy
            // again the wait starts over, until timeoutMs has passed in all.
            if (RunUntil([this] { return m_page->IsIdle(); }, timeoutMs) && !RunUntil([this] {
                    return !m_page->IsIdle();
                }, 80)) {
                return true;
            }
        }
        return false;
    }

    bool Connect()
    {
        OpenPage();
        // A connect counts only once the record list shows, not merely when the page goes idle.
        return Settle() && m_page->RecordList()->isVisibleTo(m_page.get());
    }

    void Click(int id)
    {
        auto* button = m_page->GetDlgItem<QAbstractButton>(id);
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }

    std::vector<StoredCase> Cases()
    {
        CADODatabase db;
        EXPECT_TRUE(db.Open(MakeCaseStoreConnectionString(m_root)));
        CADORecordset rows(&db);
        // Rows come in ID order, so tests can compare them with the recorder's record order.
        EXPECT_TRUE(rows.Open(L"SELECT * FROM CaseManage ORDER BY ID", 1));
        std::vector<StoredCase> out;
        while (!rows.IsEOF()) {
            StoredCase c;
            rows.GetFieldValue(L"ID", c.id);
            rows.GetFieldValue(L"CaseID", c.caseId);
            rows.GetFieldValue(L"CaseSmpTime", c.time);
            rows.GetFieldValue(L"CaseLength", c.length);
            out.push_back(c);
            rows.MoveNext();
        }
        return out;
    }

    fs::path CaseFile(const StoredCase& c) const
    {
        // The case file lies in the folder worked out from the case's time and ID under the data
        // folder.
        return *CaseFolderPath(m_app.m_strDataDir, c.time, c.id) / "ecg.dat";
    }

    std::vector<std::wstring> Messages() const { return m_messages; }
    bool Told(const std::wstring& text) const
    {
        return std::find(m_messages.begin(), m_messages.end(), text) != m_messages.end();
    }

    static std::wstring Lang(const wchar_t* key) { return GetLanguageText(key); }

    // Answers the boxes as the fixture does, each shown first for its size and a shot.
    MsgBoxResponder Shooting(const QString& name, QSize& size)
    {
        // size is captured by reference, so the variable passed in must outlive the responder. The
        // box is shown only long enough to measure and capture it, then answered as the default
        // responder answers.
        return [this, name, &size](const MsgBoxRequest& request, QMessageBox& box) {
            m_messages.push_back(request.text);
            box.show();
            QCoreApplication::processEvents();
            size = box.frameGeometry().size();
            SaveTalvixShot(box.grab().toImage(), name);
            box.hide();
            return m_answer;
        };
    }

    // Makes the data folder one the other user may write too, as a shared installation's is.
    void ShareData()
    {
        // 0711 lets the other user pass through the program folder without listing it, and the
        // data folder is shared with the group so that user can create day folders in it.
        ASSERT_EQ(::chmod(m_folder.Path().c_str(), 0711), 0);
        ASSERT_TRUE(OtherUser::ShareWithGroup(m_folder.Path() / "data"));
    }

    ManualTimerService m_timers;
    TempFolder m_folder;
    CEcgAppState m_app;
    std::wstring m_root;
    std::shared_ptr<FakeHidBackend> m_backend;
    std::unique_ptr<FakeEcgRecorder> m_recorder;
    std::unique_ptr<CDeviceDlg> m_page;
    std::vector<std::wstring> m_messages;
    // The answer given to every message box; the default responder only records the text as well.
    int m_answer = 1;
    ScopedMsgBoxResponder m_responder{[this](const MsgBoxRequest& request, QMessageBox&) {
        m_messages.push_back(request.text);
        return m_answer;
    }};
    QTimer m_closer;
    int m_busyShown = 0;
};

TEST_F(DevicePage, ConnectsListsAndDownloadsThreeRecordsIntoTheCaseStore)
{
    FakeEcgRecorder& recorder = Use(Kind::Wired, 1, 4, 0);
    const std::vector<FakeEcgRecorder::Record> records = {MakeRecord(1, 10), MakeRecord(2, 15), MakeRecord(3, 30)};
    for (const auto& record : records) {
        recorder.AddRecord(record);
    }
    OpenPage();
    ASSERT_TRUE(Settle());
    CReportListCtrl* list = m_page->RecordList();
    ASSERT_TRUE(list->isVisibleTo(m_page.get()));
    // Row 1 holds a 15 s record, 3750 samples at 250 per second; row 2 holds record number 3, 30 s
    // long.
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->GetItemText(0, 0), QStringLiteral("0"));
    EXPECT_EQ(list->GetItemText(1, 1), QStringLiteral("3750"));
    EXPECT_EQ(list->GetItemText(2, 2), QStringLiteral("3"));
    EXPECT_EQ(list->GetItemText(2, 3), QStringLiteral("30s"));
    EXPECT_EQ(list->GetItemText(0, 7).toStdWString(), Lang(L"no"));
    // The wired recorder's buttons; the V1.40 limits are shown.
    EXPECT_TRUE(m_page->GetDlgItem(1505)->isVisibleTo(m_page.get()));
    EXPECT_FALSE(m_page->GetDlgItem(1627)->isVisibleTo(m_page.get()));
    EXPECT_TRUE(m_page->GetDlgItem(1631)->isVisibleTo(m_page.get()));
    SaveTalvixShot(m_page->grab().toImage(), QStringLiteral("device-wired"));

    // 1513 downloads every record.
    Click(1513);
    ASSERT_TRUE(Settle(20000));
    EXPECT_TRUE(Told(Lang(L"IDC_TXT_0009")));
    const std::vector<StoredCase> cases = Cases();
    ASSERT_EQ(cases.size(), 3u);
    for (size_t i = 0; i < cases.size(); ++i) {
        // Case IDs follow records 1, 2 and 3, and each length is a sample count: 2500, 3750 and
        // 7500.
        EXPECT_EQ(cases[i].caseId, std::to_wstring(i + 1));
        EXPECT_EQ(cases[i].length, std::to_wstring(records[i].samples.size()));
        EXPECT_EQ(ReadAll(CaseFile(cases[i])), ExpectedEcgDat(records[i])) << i;
    }
    // The download ended with the stop report and a new listing.
    const std::vector<Report> received = recorder.Received();
    ASSERT_FALSE(OfCode(received, 0xA0).empty());
    // The last 0xA0 report carries 0x7F, the stop-upload form.
    EXPECT_EQ(OfCode(received, 0xA0).back()[2], 0x7F);
    EXPECT_FALSE(m_page->LoadingDlg()->isVisible());
}

// Keep-case off on the Bluetooth LE recorder, records over three days and the middle day's
// folder another user's: the first and last days' records are stored and go from the
// recorder, the middle day's two stay there, and one box at the end names the day's folder
// and why. Shot: the box, whole and within a screen of 1000 pixels.
TEST_F(DevicePage, ARefusedDayKeepsItsRecordsOnTheRecorderAndTheOtherDaysDownload)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's folder needs a test running as root";
    }
    // KEEPCASE=0 makes the page delete a record from the recorder once that record is stored.
    WriteSettings("[SYSTEM]\r\nHANDSHAKEKEY=" + std::string(kKeyHex) + "\r\n[PAMA]\r\nKEEPCASE=0\r\n");
    FakeEcgRecorder& recorder = Use(Kind::Ble, 1, 2, 0);
    // Record number and day of December.
    const std::vector<std::pair<int, int>> onDays = {{1, 1}, {2, 2}, {3, 2}, {4, 3}};
    for (const auto& [number, day] : onDays) {
        FakeEcgRecorder::Record record = MakeRecord(number, 10);
        record.time.day = day;
        recorder.AddRecord(record);
    }
    ASSERT_TRUE(Connect());
    // The other user makes the middle day's folder.
    ShareData();
    const fs::path day = m_folder.Path() / "data" / "2026-12-02";
    // The other user creates the day folder before the download, so it already exists and belongs
    // to someone else.
    ASSERT_TRUE(OtherUser::Run([&] { return ::mkdir(day.c_str(), 0777) == 0; }));
    QSize boxSize;
    const ScopedMsgBoxResponder shown(Shooting(QStringLiteral("device-day-folder-refused"), boxSize));

    Click(1513);
    ASSERT_TRUE(Settle(20000));
    // One box: the download's end text, then the refused folder with its reason, then the count of
    // that day's records kept on the recorder, 2.
    EXPECT_EQ(Messages(), std::vector<std::wstring>{Lang(L"IDC_TXT_0009") + L"\n\n" +
                                                    FormatText(Lang(L"CaseFolderRefused"),
                                                               {Paths::ToWide(day), SystemErrorText(kOthersFolderError)}) +
                                                    L"\n" + FormatText(Lang(L"DayRecordsKept"), {2})});
    EXPECT_LE(boxSize.width(), 1000);
    EXPECT_LE(boxSize.height(), 1000);
    const std::vector<StoredCase> cases = Cases();
    ASSERT_EQ(cases.size(), 2u);
    EXPECT_EQ(cases[0].time.substr(0, 10), L"2026-12-01");
    EXPECT_EQ(cases[1].time.substr(0, 10), L"2026-12-03");
    std::vector<int> left;
    for (const FakeEcgRecorder::Record& record : recorder.Records()) {
        left.push_back(record.number);
    }
    EXPECT_EQ(left, (std::vector<int>{2, 3}));
    // Each record's stream ended: the stored ones deleted, the refused day's kept.
    std::vector<uint8_t> ends;
    for (const Report& report : OfCode(recorder.Received(), 0x96)) {
        if (report[2] == kBleStreamKeep || report[2] == kBleStreamDelete) {
            ends.push_back(report[2]);
        }
    }
    // Stream endings follow the records in order: 1 deleted, 2 and 3 kept, 4 deleted.
    EXPECT_EQ(ends, (std::vector<uint8_t>{kBleStreamDelete, kBleStreamKeep, kBleStreamKeep, kBleStreamDelete}));
    // Nothing was written into the refused folder.
    EXPECT_TRUE(fs::is_empty(day));
}

// More refused days than a box names one by one, in the language of the longest texts (the
// refusals' reasons too): the box still fits a screen of 1000 pixels. Shot.
TEST_F(DevicePage, ABoxOfManyRefusedDaysFitsTheScreen)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's folders need a test running as root";
    }
    // Uses the program's own words for refusal reasons during the test and restores the default on
    // leaving, even on a failed assertion.
    struct TalvixReasons {
        TalvixReasons() { UseTalvixWordsForFileRefusals(); }
        ~TalvixReasons() { SetOwnErrorWords(nullptr); }
    } reasons;
    g_strLanguage = L"German";
    LoadCurrentLanguage();
    FakeEcgRecorder& recorder = Use(Kind::Wired, 1, 4, 0);
    for (int number = 1; number <= 8; ++number) {
        FakeEcgRecorder::Record record = MakeRecord(number, 10);
        record.time.day = number;
        recorder.AddRecord(record);
    }
    ASSERT_TRUE(Connect());
    ShareData();
    for (int number = 1; number <= 8; ++number) {
        // Days 1 to 8 are single digits, so the folder names run from 2026-12-01 to 2026-12-08.
        const std::string day = (m_folder.Path() / "data" / ("2026-12-0" + std::to_string(number))).string();
        ASSERT_TRUE(OtherUser::Run([&] { return ::mkdir(day.c_str(), 0777) == 0; }));
    }
    QSize boxSize;
    const ScopedMsgBoxResponder shown(Shooting(QStringLiteral("device-day-folders-refused-de"), boxSize));

    Click(1513);
    ASSERT_TRUE(Settle(20000));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find(Lang(L"OthersFolderInFolderPlace")), std::wstring::npos);
    // The days beyond those the box names are summed up as a count, here 2.
    EXPECT_NE(Messages()[0].find(FormatText(Lang(L"MoreDaysRefused"), {2})), std::wstring::npos);
    EXPECT_GT(boxSize.height(), 0);
    EXPECT_LE(boxSize.width(), 1000);
    EXPECT_LE(boxSize.height(), 1000);
    // Nothing was asked of the recorder but the download's end.
    const std::vector<Report> asked = OfCode(recorder.Received(), 0xA0);
    ASSERT_EQ(asked.size(), 1u);
    // With every day refused no record was requested, so only the stop report went out.
    EXPECT_EQ(asked[0][2], 0x7F);
    EXPECT_TRUE(Cases().empty());
}

TEST_F(DevicePage, SelectedRowsAreDownloadedInListOrder)
{
    FakeEcgRecorder& recorder = Use(Kind::Wired, 1, 4, 0);
    for (int n = 1; n <= 10; ++n) {
        recorder.AddRecord(MakeRecord(n, 10));
    }
    ASSERT_TRUE(Connect());
    CReportListCtrl* list = m_page->RecordList();
    // The rows are selected out of order, but the download must follow row order, not selection
    // order.
    for (int row : {9, 2, 5}) {
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    Click(1505);
    ASSERT_TRUE(Settle(20000));
    std::vector<int> asked;
    for (const Report& report : OfCode(recorder.Received(), 0xA0)) {
        // The record number is two 7-bit bytes, low first: 0x7F and 0x7F give 0x3FFF, the stop
        // report. Row r holds record r+1, so rows 2, 5 and 9 give records 3, 6 and 10.
        asked.push_back(report[2] + 128 * report[3]);
    }
    EXPECT_EQ(asked, (std::vector<int>{3, 6, 10, 0x3FFF}));
    ASSERT_EQ(Cases().size(), 3u);
}

TEST_F(DevicePage, TheRecordMenuUploadsTheSelectedRecord)
{
    FakeEcgRecorder& recorder = Use(Kind::Wired, 1, 4, 0);
    recorder.AddRecord(MakeRecord(1, 10));
    recorder.AddRecord(MakeRecord(2, 10));
    ASSERT_TRUE(Connect());
    QStringList items;
    const ScopedMenuResponder responder([&items](QMenu& menu, const QPoint&) {
        for (QAction* action : menu.actions()) {
            items << action->text();
        }
        // The returned id is taken as the chosen menu command, and the 0xA0 requests that follow
        // show that it started an upload.
        return 32775;
    });
    CReportListCtrl* list = m_page->RecordList();
    // No menu without a selected row.
    emit list->customContextMenuRequested(QPoint(10, 10));
    EXPECT_TRUE(items.isEmpty());
    list->selectRow(1);
    emit list->customContextMenuRequested(QPoint(10, 30));
    EXPECT_EQ(items, (QStringList{QStringLiteral("Upload"), QStringLiteral("Delete")}));
    ASSERT_TRUE(Settle(20000));
    std::vector<int> asked;
    for (const Report& report : OfCode(recorder.Received(), 0xA0)) {
        asked.push_back(report[2]);
    }
    // First record 2, from the selected row, then the stop form.
    EXPECT_EQ(asked, (std::vector<int>{2, 0x7F}));
}

TEST_F(DevicePage, BusyPageRefusesCommandsAndQueuesOneSettingsWriteThatReadsTheControlsWhenItStarts)
{
    FakeEcgRecorder& recorder = Use(Kind::Wired, 1, 4, 0);
    recorder.AddRecord(MakeRecord(1, 10));
    ASSERT_TRUE(Connect());
    const size_t writesBefore = OfCode(recorder.Received(), 0x83).size();
    // The count goes unanswered: the refresh waits its second out.
    recorder.SetSilentTo(0x90);
    // 1606 starts a refresh, which keeps the page busy while the count goes unanswered.
    Click(1606);
    EXPECT_FALSE(m_page->IsIdle());
    // A second command is refused with the busy notice, and the radio returns.
    Click(1605);
    EXPECT_EQ(m_busyShown, 1);
    Click(1513);
    EXPECT_EQ(m_busyShown, 2);
    // Two clicks of the settings button while busy: one write, made with what the controls
    // hold when it starts.
    Click(1516);
    Click(1516);
    // The field changes after both clicks but before the write starts, so the write must carry
    // 300.
    m_page->GetDlgItem<QLineEdit>(1631)->setText(QStringLiteral("300"));
    EXPECT_TRUE(m_page->CommandThread()->SettingsWriteQueued());
    // Answering counts again lets the refresh end and the queued write run.
    recorder.SetSilentTo(0);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Told(Lang(L"IDC_TXT_0014") + L"2"));
    std::vector<Report> writes = OfCode(recorder.Received(), 0x83);
    // Two clicks while busy give a single write.
    ASSERT_EQ(writes.size(), writesBefore + 1);
    const Report& write = writes.back();
    // Bytes 13 and 14 carry tachycardia 300 as 0x02 and 0x2C, as in the wired settings layout.
    EXPECT_EQ(write[2], 1);
    EXPECT_EQ(write[13], 0x02);
    EXPECT_EQ(write[14], 0x2C);
    EXPECT_EQ(recorder.CurrentSettings().tachycardia, 300);
}

TEST_F(DevicePage, ARecorderOutOfUserModeIsOfferedItAfterTheConnect)
{
    FakeEcgRecorder& recorder = Use(Kind::Wired, 1, 4, 0);
    FakeEcgRecorder::Settings settings;
    settings.userMode = 0;
    // Default settings, except that user mode is off.
    recorder.SetSettings(settings);
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Told(Lang(L"IDC_TXT_0112")));
    // The responder answers the offer with 1, so the page writes user mode 1 and checks radio
    // 1529.
    EXPECT_EQ(recorder.CurrentSettings().userMode, 1);
    EXPECT_TRUE(m_page->GetDlgItem<QAbstractButton>(1529)->isChecked());
}

TEST_F(DevicePage, AnUnconfirmedDeleteIsToldAndTheListIsRefreshed)
{
    FakeEcgRecorder& recorder = Use(Kind::Wired, 1, 4, 0);
    recorder.AddRecord(MakeRecord(4, 10));
    recorder.AddRecord(MakeRecord(5, 10));
    ASSERT_TRUE(Connect());
    // The recorder does not answer deletes, so each delete ends unconfirmed.
    recorder.SetSilentTo(0xB0);
    const size_t countsBefore = OfCode(recorder.Received(), 0x90).size();
    Click(1517); // confirmed with Yes
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Told(Lang(L"IDC_TXT_0013") + L"4"));
    // An unconfirmed delete still refreshes the list, with one more count request.
    EXPECT_EQ(OfCode(recorder.Received(), 0x90).size(), countsBefore + 1);

    // Row 1 holds record 5, whose number fills the %s of the one-record text.
    m_page->RecordList()->selectRow(1);
    Click(1518);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Told(Lang(L"IDC_TXT_0012").replace(Lang(L"IDC_TXT_0012").find(L"%s"), 2, L"5") + L"4"));
    EXPECT_EQ(OfCode(recorder.Received(), 0x90).size(), countsBefore + 2);
}

TEST_F(DevicePage, WiredFirmwareGoesInBlocksAndTheRestartedRecorderIsConnectedOnce)
{
    FakeEcgRecorder& recorder = Use(Kind::Wired, 1, 4, 0);
    ASSERT_TRUE(Connect());
    std::string image;
    for (int i = 0; i < 1000; ++i) {
        // 1000 bytes, which make 19 wired blocks of 53.
        image += static_cast<char>((i * 7 + 3) & 0xFF);
    }
    WriteFileBytes(m_folder / "FW100.bin", image);
    const std::wstring path = Paths::ToWide(m_folder / "FW100.bin");
    const ScopedFirmwareFileChooser chooser([&](QWidget*, const QString&) { return path; });
    // The confirmation is answered with OK.
    QTimer confirm;
    confirm.setInterval(5);
    // Clicks OK on the confirmation whenever it is the active modal dialog.
    QObject::connect(&confirm, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<CFirmwareDlg*>(QApplication::activeModalWidget())) {
            dialog->GetDlgItem<QAbstractButton>(1504)->click();
        }
    });
    confirm.start();
    const size_t infoBefore = OfCode(recorder.Received(), 0x81).size();
    Click(1521);
    ASSERT_TRUE(RunUntil([this] { return m_page->ReconnectPending(); }, 10000));
    SaveTalvixShot(m_page->LoadingDlg()->grab().toImage(), QStringLiteral("device-upgrade-restart"));
    const Report header = OfCode(recorder.Received(), 0xFC).at(0);
    // Version 100 as 1, 0, 0; length 1000 as 0, 0, 7, 0x68; and 0 because the upgrade is not
    // forced.
    EXPECT_EQ((std::vector<int>{header[3], header[4], header[5]}), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ((std::vector<int>{header[6], header[7], header[8], header[9], header[10]}),
              (std::vector<int>{0, 0, 7, 0x68, 0}));
    EXPECT_EQ(OfCode(recorder.Received(), 0xFB).size(), 19u);
    std::string expected = image;
    // The recorder takes whole blocks, so the last one's 7 bytes of zero padding arrive too: 19*53
    // = 1007.
    expected.resize(19 * 53, '\0');
    const std::vector<uint8_t> taken = recorder.FirmwareBytes();
    EXPECT_EQ(std::string(taken.begin(), taken.end()), expected);

    // The recorder restarts: it leaves the bus and comes back.
    recorder.Unplug();
    // The page learns of the removal through its device-change events, which the test delivers
    // itself.
    m_page->Changes()->Deliver(DeviceEvent{"remove", "hidraw", FakeEcgRecorder::kPath, {}});
    EXPECT_FALSE(m_page->Usb().IsOpen());
    recorder.Replug();
    m_page->Changes()->Deliver(DeviceEvent{"add", "hidraw", FakeEcgRecorder::kPath, {}});
    // The pause is a timer: nothing happens before it runs out, and the page stays busy.
    m_timers.Advance(4999);
    EXPECT_TRUE(m_page->ReconnectPending());
    EXPECT_FALSE(m_page->IsIdle());
    m_timers.Advance(1);
    ASSERT_TRUE(Settle(10000));
    EXPECT_TRUE(Told(Lang(L"IDC_TXT_0063")));
    EXPECT_EQ(OfCode(recorder.Received(), 0x81).size(), infoBefore + 1);
    EXPECT_TRUE(m_page->RecordList()->isVisibleTo(m_page.get()));
}

TEST_F(DevicePage, BleFirmwareGoesInFortyTwoByteBlocksAndClosingEndsTheRestartWait)
{
    FakeEcgRecorder& recorder = Use(Kind::Ble, 1, 2, 0);
    ASSERT_TRUE(Connect());
    std::string image;
    for (int i = 0; i < 1000; ++i) {
        image += static_cast<char>((i * 13 + 5) & 0xFF);
    }
    WriteFileBytes(m_folder / "FW100.bin", image);
    const std::wstring path = Paths::ToWide(m_folder / "FW100.bin");
    const ScopedFirmwareFileChooser chooser([&](QWidget*, const QString&) { return path; });
    QTimer confirm;
    confirm.setInterval(5);
    QObject::connect(&confirm, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<CFirmwareDlg*>(QApplication::activeModalWidget())) {
            dialog->GetDlgItem<QAbstractButton>(1504)->click();
        }
    });
    confirm.start();
    Click(1521);
    ASSERT_TRUE(RunUntil([this] { return m_page->ReconnectPending(); }, 10000));
    const std::vector<Report> received = recorder.Received();
    // Bluetooth LE first gets exactly one upgrade-entry report, 0xB8.
    ASSERT_EQ(OfCode(received, 0xB8).size(), 1u);
    const Report header = OfCode(received, 0xB4).at(0);
    // Kind byte 0 for a plain .bin, then 0, 0, 1; length 1000 low group first as 0x68, 7, 0.
    EXPECT_EQ((std::vector<int>{header[2], header[3], header[4], header[5]}), (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ((std::vector<int>{header[6], header[7], header[8]}), (std::vector<int>{0x68, 7, 0}));
    EXPECT_EQ(OfCode(received, 0xB5).size(), 24u);
    std::string expected = image;
    // 24*42 = 1008 bytes, with the last block padded by eight zeros.
    expected.resize(24 * 42, '\0');
    const std::vector<uint8_t> taken = recorder.FirmwareBytes();
    EXPECT_EQ(std::string(taken.begin(), taken.end()), expected);
    // The page closes while it waits for the restarted recorder.
    QElapsedTimer elapsed;
    elapsed.start();
    m_page.reset();
    // Destroying the page ends the wait for the restarted recorder within a second.
    EXPECT_LT(elapsed.elapsed(), 1000);
}

TEST_F(DevicePage, RefusedBlocksEndAfterTenResends)
{
    FakeEcgRecorder& recorder = Use(Kind::Wired, 1, 4, 0);
    ASSERT_TRUE(Connect());
    // The recorder asks for every block again, endlessly.
    recorder.SetEndlessSendAgain(true);
    WriteFileBytes(m_folder / "FW100.res", std::string(100, 'a'));
    const std::wstring path = Paths::ToWide(m_folder / "FW100.res");
    const ScopedFirmwareFileChooser chooser([&](QWidget*, const QString&) { return path; });
    QTimer confirm;
    confirm.setInterval(5);
    QObject::connect(&confirm, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<CFirmwareDlg*>(QApplication::activeModalWidget())) {
            dialog->GetDlgItem<QAbstractButton>(1504)->click();
        }
    });
    confirm.start();
    Click(1521);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Told(Lang(L"IDC_TXT_0062")));
    // The first block is sent once and then ten more times, 11 in all, before the upgrade fails.
    EXPECT_EQ(OfCode(recorder.Received(), 0xFB).size(), 11u);
}

TEST_F(DevicePage, TooLargeBleImagesAreRefusedBeforeAnythingIsSent)
{
    FakeEcgRecorder& recorder = Use(Kind::Ble, 1, 2, 0);
    ASSERT_TRUE(Connect());
    SaveTalvixShot(m_page->grab().toImage(), QStringLiteral("device-ble"));
    EXPECT_TRUE(m_page->GetDlgItem(1627)->isVisibleTo(m_page.get()));
    EXPECT_FALSE(m_page->GetDlgItem(1505)->isVisibleTo(m_page.get()));
    {
        std::ofstream big(m_folder / "FW120.bin", std::ios::binary);
        // Seeking to one byte before 2 MiB and writing it makes a file of exactly 1<<21 bytes, one
        // more than the BLE header can carry.
        big.seekp(2 * 1024 * 1024 - 1);
        big.put('x');
    }
    const std::wstring path = Paths::ToWide(m_folder / "FW120.bin");
    const ScopedFirmwareFileChooser chooser([&](QWidget*, const QString&) { return path; });
    QTimer confirm;
    confirm.setInterval(5);
    QObject::connect(&confirm, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<CFirmwareDlg*>(QApplication::activeModalWidget())) {
            dialog->GetDlgItem<QAbstractButton>(1504)->click();
        }
    });
    confirm.start();
    const size_t sent = recorder.Received().size();
    Click(1521);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Told(Lang(L"IDC_TXT_0064")));
    // The refusal comes before the upgrade entry or any header is sent.
    EXPECT_EQ(recorder.Received().size(), sent);
}

// Keep-case off on the Bluetooth LE recorder: a record leaves the recorder only once stored.
struct BleStoreCase {
    const char* name;
    bool databasePresent;
    // The last stream control byte: 0x7F deletes the record from the recorder and 0x7E keeps it.
    uint8_t lastStreamByte;
    size_t stored;
};

// Test names print the case name, not the bytes.
void PrintTo(const BleStoreCase& c, std::ostream* os)
{
    *os << c.name;
}

class BleDownload : public DevicePage, public ::testing::WithParamInterface<BleStoreCase> {};

TEST_P(BleDownload, DeletesOnlyStoredRecords)
{
    WriteSettings("[SYSTEM]\r\nHANDSHAKEKEY=" + std::string(kKeyHex) + "\r\n[PAMA]\r\nKEEPCASE=0\r\n");
    if (!GetParam().databasePresent) {
        // Without the case store the record cannot be stored, so it must stay on the recorder.
        fs::remove(m_folder.Path() / "CaseManage.mdb");
    }
    FakeEcgRecorder& recorder = Use(Kind::Ble, 1, 2, 0);
    recorder.AddRecord(MakeRecord(1, 10));
    ASSERT_TRUE(Connect());
    EXPECT_EQ(m_page->KeepCaseSetting(), 0);
    Click(1513);
    ASSERT_TRUE(Settle(20000));
    const std::vector<Report> stream = OfCode(recorder.Received(), 0x96);
    ASSERT_FALSE(stream.empty());
    EXPECT_EQ(stream.back()[2], GetParam().lastStreamByte);
    if (GetParam().databasePresent) {
        EXPECT_EQ(Cases().size(), GetParam().stored);
        EXPECT_TRUE(Told(Lang(L"IDC_TXT_0009")));
    } else {
        EXPECT_TRUE(Told(Lang(L"IDC_TXT_0010").replace(Lang(L"IDC_TXT_0010").find(L"%s"), 2, L"1") + L"5"));
        // Record 1 falls on December 2 (1 + 1 % 3), and either the data folder is empty or no
        // folder for that day remains.
        EXPECT_TRUE(fs::is_empty(m_folder.Path() / "data") || !fs::exists(m_folder.Path() / "data" / "2026-12-02"));
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, BleDownload,
                         ::testing::Values(BleStoreCase{"Stored", true, 0x7F, 1},
                                           BleStoreCase{"NoDatabase", false, 0x7E, 0}),
                         [](const ::testing::TestParamInfo<BleStoreCase>& info) { return info.param.name; });

TEST_F(DevicePage, RenameSendsTypeAndSerialAndRefusesLongNames)
{
    // Production mode shows the rename fields; type 0 joins the name in 1538 and the serial in
    // 1624 into one eight-character name.
    m_app.m_bProduction = 1;
    m_app.m_nModBleType = 0;
    FakeEcgRecorder& recorder = Use(Kind::Ble, 1, 2, 0);
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(m_page->GetDlgItem(1624)->isVisibleTo(m_page.get()));
    SaveTalvixShot(m_page->grab().toImage(), QStringLiteral("device-production"));
    m_page->GetDlgItem<QLineEdit>(1538)->setText(QStringLiteral("HX37"));
    m_page->GetDlgItem<QLineEdit>(1624)->setText(QStringLiteral("0012"));
    // The wait dialog closes 100 ms after the reply: the manual clock moves while it shows.
    QTimer clock;
    clock.setInterval(5);
    // Every 5 ms of real time moves the manual clock 20 ms, so the wait dialog's 100 ms pass while
    // RenameBluetooth runs its modal loop.
    QObject::connect(&clock, &QTimer::timeout, [this] { m_timers.Advance(20); });
    clock.start();
    EXPECT_EQ(m_page->RenameBluetooth(), 1);
    clock.stop();
    EXPECT_EQ(recorder.BluetoothName(), "HX370012");
    EXPECT_TRUE(Told(L"修改蓝牙名称成功。"));
    // A successful rename clears the serial field.
    EXPECT_TRUE(m_page->GetDlgItem<QLineEdit>(1624)->text().isEmpty());

    m_app.m_nModBleType = 1;
    // Type 1 takes its name from 1626; 62 characters exceed the 61 a rename report holds, so
    // nothing is sent.
    m_page->GetDlgItem<QLineEdit>(1626)->setText(QString(62, QLatin1Char('N')));
    const size_t sent = recorder.Received().size();
    EXPECT_EQ(m_page->RenameBluetooth(), 0);
    EXPECT_EQ(recorder.Received().size(), sent);
}

TEST_F(DevicePage, UnplugDuringADownloadFailsItAtOnceAndReplugConnectsAgain)
{
    FakeEcgRecorder& recorder = Use(Kind::Wired, 1, 4, 0);
    recorder.AddRecord(MakeRecord(7, 30));
    ASSERT_TRUE(Connect());
    // Record requests go unanswered, so the download hangs until the removal.
    recorder.SetSilentTo(0xA0);
    const size_t infoBefore = OfCode(recorder.Received(), 0x81).size();
    Click(1513);
    ASSERT_TRUE(RunUntil([&] { return !OfCode(recorder.Received(), 0xA0).empty(); }, 5000));
    QElapsedTimer elapsed;
    elapsed.start();
    recorder.Unplug();
    m_page->Changes()->Deliver(DeviceEvent{"remove", "hidraw", FakeEcgRecorder::kPath, {}});
    ASSERT_TRUE(Settle());
    // The download fails less than 5 s after the unplug, without waiting out a reply.
    EXPECT_LT(elapsed.elapsed(), 5000);
    // The failed record's number, 7, fills the %s.
    EXPECT_TRUE(Told(Lang(L"IDC_TXT_0010").replace(Lang(L"IDC_TXT_0010").find(L"%s"), 2, L"7") + L"4"));
    recorder.SetSilentTo(0);
    recorder.Replug();
    m_page->Changes()->Deliver(DeviceEvent{"add", "hidraw", FakeEcgRecorder::kPath, {}});
    ASSERT_TRUE(Settle());
    EXPECT_EQ(OfCode(recorder.Received(), 0x81).size(), infoBefore + 1);
    EXPECT_TRUE(m_page->RecordList()->isVisibleTo(m_page.get()));
}

// The download buffer and the case folders are the user's alone, like every other file the
// programs make, and no samples stay behind in the buffer once a download ends, stored or not.
TEST_F(DevicePage, TheDownloadBufferIsTheUsersAloneAndGoesWhenTheDownloadEnds)
{
    const auto mode = [](const fs::path& path) {
        struct stat st {};
        // lstat reads a link's own mode, not its target's, and a missing path gives 0.
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    FakeEcgRecorder& recorder = Use(Kind::Wired, 1, 4, 0);
    const FakeEcgRecorder::Record record = MakeRecord(7, 10);
    recorder.AddRecord(record);
    ASSERT_TRUE(Connect());
    // What an older version left: a buffer anyone could read, and a link in its place
    // would lead the download into another file.
    const fs::path tmpDat = m_folder.Path() / "data" / "tmp.dat";
    WriteFileBytes(m_folder / "elsewhere.txt", "kept");
    // tmp.dat starts as a link to a file outside the data folder.
    fs::create_symlink(m_folder / "elsewhere.txt", tmpDat);

    recorder.SetSilentTo(0xA0);
    Click(1513);
    ASSERT_TRUE(RunUntil([&] { return !OfCode(recorder.Received(), 0xA0).empty(); }, 5000));
    EXPECT_FALSE(fs::is_symlink(tmpDat));
    // Once the download has started, tmp.dat is a regular file only its owner may read or write,
    // and the link's target is left unchanged.
    EXPECT_EQ(mode(tmpDat), 0600u);
    EXPECT_EQ(ReadAll(m_folder / "elsewhere.txt"), "kept");
    // A download cut short leaves no part of the record behind.
    recorder.Unplug();
    m_page->Changes()->Deliver(DeviceEvent{"remove", "hidraw", FakeEcgRecorder::kPath, {}});
    ASSERT_TRUE(Settle());
    // The download that was cut short removed its buffer.
    EXPECT_FALSE(fs::exists(tmpDat));

    recorder.SetSilentTo(0);
    recorder.Replug();
    m_page->Changes()->Deliver(DeviceEvent{"add", "hidraw", FakeEcgRecorder::kPath, {}});
    ASSERT_TRUE(Settle());
    Click(1513);
    ASSERT_TRUE(Settle(20000));
    const std::vector<StoredCase> cases = Cases();
    ASSERT_EQ(cases.size(), 1u);
    const fs::path caseFile = CaseFile(cases[0]);
    EXPECT_EQ(ReadAll(caseFile), ExpectedEcgDat(record));
    // Stored: the samples live on in the case's file alone.
    EXPECT_FALSE(fs::exists(tmpDat));
    EXPECT_EQ(mode(caseFile), 0600u);
    EXPECT_EQ(mode(caseFile.parent_path()), 0700u);
    // The case folder and the day folder above it are the owner's alone.
    EXPECT_EQ(mode(caseFile.parent_path().parent_path()), 0700u);
}

TEST_F(DevicePage, ClosingDuringALongWaitEndsWithinASecond)
{
    FakeEcgRecorder& recorder = Use(Kind::Wired, 1, 4, 0);
    recorder.AddRecord(MakeRecord(1, 30));
    ASSERT_TRUE(Connect());
    recorder.SetSilentTo(0xA0);
    Click(1513);
    ASSERT_TRUE(RunUntil([&] { return !OfCode(recorder.Received(), 0xA0).empty(); }, 5000));
    QElapsedTimer elapsed;
    elapsed.start();
    m_page.reset();
    EXPECT_LT(elapsed.elapsed(), 1000);
    // Exactly one close-link report, sent as the page went.
    EXPECT_EQ(OfCode(recorder.Received(), 0x80).size(), 1u);
    // The interrupted download stored nothing.
    EXPECT_TRUE(Cases().empty());
}

TEST_F(DevicePage, SearchingShowsOnlyTheAnimationAndTheStatusText)
{
    FakeEcgRecorder& recorder = Use(Kind::Wired, 1, 4, 0);
    // A silent recorder never answers, so the page stays in its search.
    recorder.SetSilent(true);
    OpenPage();
    ASSERT_TRUE(RunUntil([this] { return !m_page->IsIdle(); }, 5000));
    ASSERT_TRUE(RunUntil([this] {
        return m_page->GetDlgItem<QLabel>(1512)->text().toStdWString() == Lang(L"IDC_TXT_0017");
    }, 5000));
    EXPECT_TRUE(m_page->GetDlgItem(1512)->isVisibleTo(m_page.get()));
    // While searching, the record, button and link-error controls all stay hidden.
    for (int id : {1501, 1505, 1508, 1510, 1511, 1513, 1519, 1522}) {
        EXPECT_FALSE(m_page->GetDlgItem(id)->isVisibleTo(m_page.get())) << id;
    }
    SaveTalvixShot(m_page->grab().toImage(), QStringLiteral("device-searching"));
}

TEST_F(DevicePage, WithoutARecorderTheLinkErrorShows)
{
    // No recorder is installed in the backend, so the search ends in the link error.
    OpenPage();
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(m_page->GetDlgItem(1508)->isVisibleTo(m_page.get()));
    EXPECT_TRUE(m_page->GetDlgItem(1511)->isVisibleTo(m_page.get()));
    EXPECT_FALSE(m_page->RecordList()->isVisibleTo(m_page.get()));
    EXPECT_EQ(m_page->GetDlgItem<QLabel>(1511)->text().toStdWString(), Lang(L"IDC_TXT_0016"));
    SaveTalvixShot(m_page->grab().toImage(), QStringLiteral("device-link-error"));
}

TEST_F(DevicePage, TheHiddenKeywordShowsTheMakersAboutBox)
{
    Use(Kind::Wired, 1, 4, 0);
    ASSERT_TRUE(Connect());
    QStringList shown;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shown << dialog->windowTitle();
            // Rejecting the box lets the key loop carry on.
            dialog->reject();
        }
    });
    closer.start();
    // Typed in capitals and after other letters; only the last six count.
    for (const QChar c : QStringLiteral("xxQUIRDo")) {
        // Key code 0 with the character as the event's text, so only the typed text can match.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(m_page.get(), &press);
    }
    EXPECT_EQ(shown, QStringList{QStringLiteral("About the recorder's maker")});
    // The ring starts again after the box.
    for (const QChar c : QStringLiteral("rdo")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(m_page.get(), &press);
    }
    // Three letters after the box are not enough to show it again.
    EXPECT_EQ(shown.size(), 1);
}

// The maker's About box speaks the user's language: its caption, its lines and its button.
TEST_F(DevicePage, TheMakersAboutBoxSpeaksTheUsersLanguage)
{
    g_strLanguage = L"German";
    LoadCurrentLanguage();
    Use(Kind::Wired, 1, 4, 0);
    ASSERT_TRUE(Connect());
    std::vector<std::string> shown;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shown.push_back(dialog->windowTitle().toStdString());
            // Labels and buttons are collected in the order findChildren returns them, after the
            // caption.
            for (const QWidget* child : dialog->findChildren<QWidget*>()) {
                if (const auto* label = qobject_cast<const QLabel*>(child)) {
                    shown.push_back(label->text().toStdString());
                } else if (const auto* button = qobject_cast<const QAbstractButton*>(child)) {
                    shown.push_back(button->text().toStdString());
                }
            }
            SaveTalvixShot(dialog->grab().toImage(), QStringLiteral("maker-about-German"));
            dialog->reject();
        }
    });
    closer.start();
    for (const QChar c : QStringLiteral("quirdo")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(m_page.get(), &press);
    }
    const auto text = [](const wchar_t* key) { return CodePage::WideToUtf8(Lang(key)); };
    EXPECT_EQ(shown, (std::vector<std::string>{text(L"MakerAboutTitle"), text(L"AboutProgram"),
                                               text(L"MakerAboutText"), text(L"ok")}));
    ASSERT_FALSE(shown.empty());
    // The German caption is checked word for word, so a fall-back to English would fail.
    EXPECT_EQ(shown[0], "Über den Hersteller des Rekorders");
    // English is restored for the tests that follow.
    g_strLanguage = L"English";
    LoadCurrentLanguage();
}

} // namespace
