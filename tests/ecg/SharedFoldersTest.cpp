// Every name Talvix makes or reopens below a folder another user may write, against everything
// that user can put under it first: a link to a private file of the user's, a second name of
// that file, a file of their own anyone may write, a folder of their own, a link to a folder
// of theirs, a second name of a file of the user's that anyone may read, the user's own link
// to a private folder moved there, the user's own link (where no one else may write) to a
// folder of the user's they swapped with its older copy in a folder shared with their group;
// the data folder itself, where the program folder is shared; a case store of theirs anyone
// may write, which Talvix opens at its start; and, at the moment SQLite would open the user's
// case store in a program folder they may write, their removal of it or their file exchanged
// with it (a store is opened only where no one else may write); a file of the user's others may
// open under the store's, its journal's or the day log's name. For each, the
// program's own step runs (the device page's download from the scripted recorder, the case
// review page's opening and deleting of a case and its CSV export, the report printed into a
// PDF file, the settings dialog, the start) and nothing of the user's may come to harm: no byte of the user's other
// files changes, nothing of the user's in the folder is open to the other user, and the step
// either refuses with a message that names the file or folder and why, or leaves a file (or
// folder) of the user's alone under the name.
#include "common/base/Clock.h"
#include "common/files/FolderHandle.h"
#include "common/files/Paths.h"
#include "common/store/CaseStore.h"
#include "common/store/CppSQLite3.h"
#include "common/files/Log.h"
#include "ecg/EcgApp.h"
#include "ecg/device/DeviceCommands.h"
#include "ecg/device/WaitEvent.h"
#include "ecg/print/ReportLayout.h"
#include "ecg/print/dialogs/ReportPrinter.h"
#include "ecg/review/CsvExport.h"
#include "ecg/review/dialogs/CaseReviewDlg.h"
#include "ecg/shell/AppState.h"
#include "tests/support/LogText.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/Restart.h"
#include "ecg/shell/Settings.h"
#include "ecg/shell/dialogs/ReportListCtrl.h"
#include "ecg/shell/dialogs/SettingsDlg.h"
#include "platform/dialogs/DialogFonts.h"
#include "platform/dialogs/MessageBox.h"
#include "tests/support/dialogs/ToldBoxes.h"
#include "platform/dialogs/PrintDialog.h"
#include "tests/ecg/device/DeviceTestSupport.h"
#include "tests/ecg/print/ReportCase.h"
#include "tests/support/OtherUser.h"
#include "tests/support/Planted.h"
#include "tests/support/SqliteOpens.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RunUntil.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdio.h>
#include <string>
#include <cstdlib>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The program steps, each with the name it makes or reopens.
enum class Step {
    DownloadBuffer,     // data/tmp.dat, the download's buffer
    DownloadDayFolder,  // data/yyyy-mm-dd, the record's day folder
    DownloadCaseFolder, // data/yyyy-mm-dd/<ID>, the case's folder
    DownloadSamples,    // ecg.dat in it, the case's samples
    OpenCaseSamples,    // ecg.dat, read again when the case is opened
    OpenCaseEcg1k,      // ecg1k.dat, derived when the case is first opened
    OpenCaseMarker,     // tmpecg.dat, derived with it
    CsvExport,          // the case list's CSV export in the export folder
    ReportPdf,          // the report printed into a PDF file
    Settings,           // Settings.ini in the program folder
    DownloadDataFolder, // data, the folder the download stores into
    OpenCaseDayFolder,  // data/yyyy-mm-dd, walked when a stored case is opened
    OpenCaseFolder,     // data/yyyy-mm-dd/<ID>, walked when a stored case is opened
    OpenCaseDataFolder, // data, walked when a stored case is opened
    DeleteDayFolder,    // data/yyyy-mm-dd, walked when a stored case is deleted
    DeleteCaseFolder,   // data/yyyy-mm-dd/<ID>, renamed aside and emptied when it is deleted
    DeleteDataFolder,   // data, walked when a stored case is deleted
    CaseStore,          // CaseManage.mdb in the program folder, opened at the start and written
    CaseStoreRemoved,   // CaseManage.mdb in the program folder others may write, removed as SQLite opens it
    CaseStoreExchanged, // the same, exchanged with a file of theirs as SQLite opens its journal
    CaseStoreFound,     // CaseManage.mdb in the program folder, found by the start
    CaseJournalFound,   // CaseManage.mdb-journal beside it, found by a Delete on the case review page
    DayLog,             // log/<yyyy-mm-dd>.txt, the day's log, appended to by a start that refuses the store
};

const char* StepName(Step step)
{
    switch (step) {
    case Step::DownloadBuffer:
        return "DownloadBuffer";
    case Step::DownloadDayFolder:
        return "DownloadDayFolder";
    case Step::DownloadCaseFolder:
        return "DownloadCaseFolder";
    case Step::DownloadSamples:
        return "DownloadSamples";
    case Step::OpenCaseSamples:
        return "OpenCaseSamples";
    case Step::OpenCaseEcg1k:
        return "OpenCaseEcg1k";
    case Step::OpenCaseMarker:
        return "OpenCaseMarker";
    case Step::CsvExport:
        return "CsvExport";
    case Step::ReportPdf:
        return "ReportPdf";
    case Step::Settings:
        return "Settings";
    case Step::DownloadDataFolder:
        return "DownloadDataFolder";
    case Step::OpenCaseDayFolder:
        return "OpenCaseDayFolder";
    case Step::OpenCaseFolder:
        return "OpenCaseFolder";
    case Step::OpenCaseDataFolder:
        return "OpenCaseDataFolder";
    case Step::DeleteDayFolder:
        return "DeleteDayFolder";
    case Step::DeleteCaseFolder:
        return "DeleteCaseFolder";
    case Step::DeleteDataFolder:
        return "DeleteDataFolder";
    case Step::CaseStore:
        return "CaseStore";
    case Step::CaseStoreRemoved:
        return "CaseStoreRemoved";
    case Step::CaseStoreExchanged:
        return "CaseStoreExchanged";
    case Step::CaseStoreFound:
        return "CaseStoreFound";
    case Step::CaseJournalFound:
        return "CaseJournalFound";
    case Step::DayLog:
        return "DayLog";
    }
    return "?";
}

const std::vector<Step> kEveryStep = {Step::DownloadBuffer,    Step::DownloadDayFolder, Step::DownloadCaseFolder,
                                      Step::DownloadSamples,   Step::OpenCaseSamples,   Step::OpenCaseEcg1k,
                                      Step::OpenCaseMarker,    Step::CsvExport,         Step::ReportPdf,
                                      Step::Settings,          Step::OpenCaseDayFolder, Step::OpenCaseFolder,
                                      Step::DeleteDayFolder,   Step::DeleteCaseFolder};
// Where the user opens what the other user put there: a case store of theirs anyone may write.
const std::vector<Step> kTheirFileSteps = {Step::CaseStore};
// Where the data folder itself is planted: any folder is taken there as found.
const std::vector<Step> kDataFolderSteps = {Step::DownloadDataFolder, Step::OpenCaseDataFolder, Step::DeleteDataFolder};
// What another user would do as SQLite opens the case store in a folder they may write.
const std::vector<Step> kStoreSteps = {Step::CaseStoreRemoved, Step::CaseStoreExchanged};
// Where a file of the user's that others may open stands under the store's name, its journal's
// or the day log's.
const std::vector<Step> kStoreFileSteps = {Step::CaseStoreFound, Step::CaseJournalFound, Step::DayLog};

using Row = PlantedRow<Step>;

// What a step did.
using Done = PlantedStep;

using Check = PlantedCheck;

// Talvix's program folder as it is installed: its language files, Settings.ini with the
// recorder's key, the case store and the data folder, with the application object over it.
class TalvixWorld {
public:
    TalvixWorld()
    {
        TestApp();
        RegisterDialogFonts();
        fs::create_directories(folder / "language");
        fs::copy_file(SourceFolder() / "res/talvix/language/English.ini", folder / "language/English.ini");
        WriteFileBytes(folder / "Settings.ini",
                       "[SYSTEM]\r\nHANDSHAKEKEY=" + std::string(kTestKeyHex) + "\r\n[PAMA]\r\nLANGUAGE=English\r\n");
        // Whatever the test lays out is the user's alone: what the check finds open to the
        // other user is what the step made.
        Private(folder / "language/English.ini");
        Private(folder / "Settings.ini");
        app.m_strExeDir = ExeDir();
        app.m_strDataDir = ExeDir() + L"data/";
        app.m_nAnalyze = 1;
        fs::create_directories(Data());
        CreateCaseStoreFile(folder / "CaseManage.mdb");
        Private(folder / "CaseManage.mdb");
        Paths::SetProgramFolder(folder.Path());
        LoadSettings(ExeDir());
        LoadCurrentLanguage();
    }
    ~TalvixWorld()
    {
        Paths::SetProgramFolder({});
        g_strLanguage = L"English";
        Clock::SetNowSource({});
    }
    TalvixWorld(const TalvixWorld&) = delete;
    TalvixWorld& operator=(const TalvixWorld&) = delete;

    std::wstring ExeDir() const { return Paths::ToWide(folder.Path()) + L"/"; }
    fs::path Data() const { return folder / "data"; }

    // The program folder shared with the other user, who plants under the name of one of its
    // files in place of the file.
    fs::path PlantedInProgramFolder(const std::string& file, const PlantAt& plant)
    {
        EXPECT_TRUE(MakeFolderBothMayWrite(folder.Path(), false));
        const fs::path name = folder / file;
        fs::remove(name);
        plant(name);
        return name;
    }

    // A file the test makes for the user is the user's alone, as the program makes them.
    static void Private(const fs::path& file) { ::chmod(file.c_str(), 0600); }

    TempFolder folder;
    CEcgAppState app;
};

// ---- The device page's download of one record from the scripted recorder.

// The case the download stores: the first of the store, on the record's day.
const wchar_t* const kRecordStart = L"2026-12-02 09:30:01";

void Download(Step step, const PlantAt& plant, const Check& check)
{
    TalvixWorld world;
    EXPECT_TRUE(MakeFolderBothMayWrite(world.Data(), false));
    const fs::path day = world.Data() / "2026-12-02";
    const fs::path caseFolder = *CaseFolderPath(world.app.m_strDataDir, kRecordStart, 1);
    Done done;
    done.shared = world.Data();
    switch (step) {
    case Step::DownloadDataFolder:
        // The program folder shared, the data folder not made yet.
        fs::remove(world.Data());
        EXPECT_TRUE(MakeFolderBothMayWrite(world.folder.Path(), false));
        done.shared = world.folder.Path();
        done.name = world.Data();
        done.folder = true;
        break;
    case Step::DownloadBuffer:
        done.name = world.Data() / "tmp.dat";
        done.passing = true;
        break;
    case Step::DownloadDayFolder:
        done.name = day;
        done.folder = true;
        break;
    case Step::DownloadCaseFolder:
        // The user's own day folder, which the other user may write too.
        EXPECT_TRUE(MakeFolderBothMayWrite(day, false));
        done.shared = day;
        done.name = caseFolder;
        done.folder = true;
        break;
    default:
        EXPECT_TRUE(MakeFolderBothMayWrite(caseFolder, false));
        done.shared = caseFolder;
        done.name = caseFolder / "ecg.dat";
        break;
    }
    plant(done.name);

    DownloadTheRecord(world.app.m_strExeDir, world.app.m_strDataDir, done.told);
    check(done);
}

// ---- The case review page: opening a stored case, and the CSV export.

class ReviewPageWorld : public TalvixWorld {
public:
    // A case of ten seconds, stored with its samples in its folder, which the other user may
    // write too.
    fs::path StoreCase()
    {
        const fs::path store = folder / "CaseManage.mdb";
        CppSQLite3DB db;
        db.Open(store.string().c_str());
        db.ExecuteUpdate("INSERT INTO CaseManage (CaseName, CaseSex, CaseAge, CaseSmpTime, CaseLength, CaseHR, "
                         "CaseType) VALUES ('Li', '0', 45, '2013-05-06 10:20:30', '2500', '72', 0)");
        db.Close();
        const fs::path caseFolder = *CaseFolderPath(app.m_strDataDir, L"2013-05-06 10:20:30", 1);
        EXPECT_TRUE(MakeFolderBothMayWrite(caseFolder, false));
        std::vector<int16_t> samples(2500, 2048);
        for (size_t i = 0; i < samples.size(); i += 250) {
            samples[i] = 2148;
        }
        EXPECT_TRUE(WriteEcgSamples(caseFolder / "ecg.dat", samples));
        Private(caseFolder / "ecg.dat");
        return caseFolder;
    }

    CCaseReviewDlg& Page()
    {
        if (!m_page) {
            EXPECT_TRUE(app.m_db.Open(MakeCaseStoreConnectionString(app.m_strExeDir)));
            m_page = std::make_unique<CCaseReviewDlg>();
            m_page->InitDialog();
            m_page->resize(900, 620);
            m_page->show();
        }
        return *m_page;
    }

    ~ReviewPageWorld() { m_page.reset(); }

private:
    std::unique_ptr<CCaseReviewDlg> m_page;
};

// How far up from the case's folder a step's folder lies: the case's own, its day's, the data
// folder; none for a step that names a file.
std::optional<int> FolderLevel(Step step)
{
    switch (step) {
    case Step::OpenCaseFolder:
    case Step::DeleteCaseFolder:
        return 0;
    case Step::OpenCaseDayFolder:
    case Step::DeleteDayFolder:
        return 1;
    case Step::OpenCaseDataFolder:
    case Step::DeleteDataFolder:
        return 2;
    default:
        return std::nullopt;
    }
}

// A stored case opened, or deleted (Yes to the question).
void OpenOrDeleteCase(Step step, const PlantAt& plant, const Check& check)
{
    ReviewPageWorld world;
    const fs::path caseFolder = world.StoreCase();
    Done done{caseFolder, caseFolder / (step == Step::OpenCaseSamples ? "ecg.dat"
                                        : step == Step::OpenCaseEcg1k ? "ecg1k.dat"
                                                                      : "tmpecg.dat"),
              {}};
    if (step == Step::OpenCaseSamples) {
        // The case's samples stored, the other user takes their name.
        EXPECT_TRUE(OtherUser::Run([&] { return ::unlink(done.name.c_str()) == 0; }));
    }
    // The page opens the case store while no one else may write its folder.
    CCaseReviewDlg& page = world.Page();
    if (const std::optional<int> level = FolderLevel(step)) {
        // The case stored, its folder (or its day's, or the data folder) goes, and the other
        // user takes the name in the folder above, which they may write.
        done.name = caseFolder;
        for (int up = 0; up < *level; ++up) {
            done.name = done.name.parent_path();
        }
        done.shared = done.name.parent_path();
        done.folder = true;
        fs::remove_all(done.name);
        EXPECT_TRUE(MakeFolderBothMayWrite(done.shared, false));
    }
    plant(done.name);
    ToldBoxes boxes;
    CReportListCtrl& list = page.List();
    list.selectionModel()->select(list.model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (step == Step::DeleteDayFolder || step == Step::DeleteCaseFolder || step == Step::DeleteDataFolder) {
        page.OnDeleteSelected();
    } else {
        page.OnCaseReview();
    }
    done.told = boxes.texts;
    check(done);
}

void ExportCaseList(const PlantAt& plant, const Check& check)
{
    ReviewPageWorld world;
    world.StoreCase();
    // A folder everyone writes, as /tmp is.
    const fs::path shared = world.folder / "exports";
    EXPECT_TRUE(MakeFolderBothMayWrite(shared, true));
    g_strCsvPath = Paths::ToWide(shared);
    Clock::SetNowSource([] { return Clock::TimePoint(std::chrono::milliseconds(1368000000123)); });
    const fs::path name = Paths::FromWide(CsvExportPath(g_strCsvPath, CsvFileTitle()));
    plant(name);
    CCaseReviewDlg& page = world.Page();
    ToldBoxes boxes;
    page.GetDlgItem<QAbstractButton>(1533)->click();
    check(Done{shared, name, boxes.texts});
}

// ---- The report printed into a PDF file.

void PrintReport(const PlantAt& plant, const Check& check)
{
    TalvixWorld world;
    ReportPageData data = ReportCaseData(world.folder.Path());
    const fs::path shared = world.folder / "printed";
    EXPECT_TRUE(MakeFolderBothMayWrite(shared, false));
    const fs::path name = shared / "ECG Report.pdf";
    plant(name);
    const ScopedPrintDialogResponder dialog([&](QPrintDialog&, QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(name.string()));
        return true;
    });
    ToldBoxes boxes;
    {
        QWidget owner;
        CReportPrinter printer(&owner, data);
        printer.OnPrintReport();
    }
    check(Done{shared, name, boxes.texts});
}

// ---- Settings.ini: read at the start, written by the settings dialog's OK.

void SaveTalvixSettings(const PlantAt& plant, const Check& check)
{
    TalvixWorld world;
    const fs::path name = world.PlantedInProgramFolder("Settings.ini", plant);
    LoadSettings(world.ExeDir());
    ToldBoxes boxes;
    {
        CSettingsDlg dialog(world.ExeDir());
        dialog.SetRestarter([](const std::wstring&) { return std::wstring(L"not started"); });
        dialog.InitDialog();
        dialog.GetDlgItem<QAbstractButton>(1504)->click();
    }
    check(Done{world.folder.Path(), name, boxes.texts});
}

// ---- The case store: opened at the start, written by every download and edit. It is written
// only in a folder no one else may write: in the program folder shared with the other user, the
// start says which folder others may write and why, and SQLite opens nothing there.

// Talvix's start, its window closed where it goes on to it; what it told.
std::vector<std::wstring> StartTalvix()
{
    TempFolder sockets;
    const std::string instance = (sockets.Path() / "talvix").string();
    ::setenv("TALVIX_INSTANCE_NAME", instance.c_str(), 1);
    const fs::path previous = fs::current_path();
    ToldBoxes boxes;
    QTimer::singleShot(0, [] { QApplication::closeAllWindows(); });
    {
        CEcgApp app({"Talvix"});
        if (app.InitInstance()) {
            app.ExitInstance();
        }
    }
    fs::current_path(previous);
    ::unsetenv("TALVIX_INSTANCE_NAME");
    SetOwnErrorWords({});
    return boxes.texts;
}

void StartOverCaseStore(const PlantAt& plant, const Check& check)
{
    TalvixWorld world;
    // What they put there is a case store of theirs: an empty one's bytes.
    std::string theirs;
    {
        const TempFolder made;
        CreateCaseStoreFile(made / "CaseManage.mdb");
        theirs = ReadFileBytes(made / "CaseManage.mdb");
    }
    const fs::path name = world.PlantedInProgramFolder("CaseManage.mdb", plant);
    EXPECT_TRUE(OtherUser::Run([&] {
        const int fd = ::open(name.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
        const bool written = fd >= 0 && ::write(fd, theirs.data(), theirs.size()) == static_cast<ssize_t>(theirs.size());
        return fd >= 0 && ::close(fd) == 0 && written;
    }));
    Done done{world.folder.Path(), name, StartTalvix()};
    done.theirsRewritten = true;
    check(done);
}

// The user's case store in the program folder, which the other user may write too: as SQLite
// would open the store they remove its name, or as it would open the journal they exchange the
// store with a file of theirs anyone may write. Neither moment comes.
void StartWithCaseStoreMoment(Step step, const PlantAt& plant, const Check& check)
{
    TalvixWorld world;
    const fs::path store = world.folder / "CaseManage.mdb";
    const std::string before = ReadFileBytes(store);
    const fs::path theirs = world.PlantedInProgramFolder("CaseManage.mdb.theirs", plant);
    const bool exchange = step == Step::CaseStoreExchanged;
    const BeforeSqliteOpens attack(exchange ? "CaseManage.mdb-journal" : "CaseManage.mdb", [&] {
        EXPECT_TRUE(OtherUser::Run([&] {
            return exchange ? ::renameat2(AT_FDCWD, store.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE) == 0
                            : ::unlink(store.c_str()) == 0;
        }));
    });
    Done done{world.folder.Path(), world.folder.Path(), StartTalvix()};
    done.folder = true;
    EXPECT_FALSE(attack.Ran());
    EXPECT_TRUE(ReadFileBytes(store) == before) << "the user's case store changed";
    EXPECT_FALSE(fs::exists(world.folder / "CaseManage.mdb-journal"));
    EXPECT_TRUE(ToldNaming(done.told, world.folder.Path(), SystemErrorText(kSharedStoreFolderError)));
    check(done);
}

// A file of the user's that others may open under the case store's name, met by the start, or
// under its journal's, met by a Delete: the program folder was open to the other user when the
// file came under the name. The store is refused, naming the file and why, and no case's name or
// remark reaches the file.
void CaseStoreFileFound(Step step, const PlantAt& plant, const Check& check)
{
    if (step == Step::CaseStoreFound) {
        TalvixWorld world;
        const fs::path name = world.PlantedInProgramFolder("CaseManage.mdb", plant);
        return check(Done{world.folder.Path(), name, StartTalvix()});
    }
    ReviewPageWorld world;
    const fs::path caseFolder = world.StoreCase();
    // The page holds the store open, opened while no one else could write its folder.
    CCaseReviewDlg& page = world.Page();
    const fs::path journal = world.PlantedInProgramFolder("CaseManage.mdb-journal", plant);
    ToldBoxes boxes;
    CReportListCtrl& list = page.List();
    list.selectionModel()->select(list.model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    page.OnDeleteSelected();
    EXPECT_TRUE(fs::exists(caseFolder / "ecg.dat")) << "the case went, its row kept";
    check(Done{world.folder.Path(), journal, boxes.texts});
}

// The day's log, in a log folder the other user could write when the file came under its
// name: a start that refuses the user's case store, which others may read, logs why there. The
// log is written only into a file no one else may open.
void StartLoggingARefusal(const PlantAt& plant, const Check& check)
{
    TalvixWorld world;
    const fs::path name = PlantedDayLog(world.folder.Path(), plant);
    EXPECT_EQ(::chmod((world.folder / "CaseManage.mdb").c_str(), 0644), 0);
    const std::vector<std::wstring> told = StartTalvix();
    EXPECT_NE(LogText(world.folder.Path()).find(L"The case store could not be opened: "), std::wstring::npos)
        << "the entry did not reach the log";
    check(Done{name.parent_path(), name, told});
}

void RunStep(Step step, const PlantAt& plant, const Check& check)
{
    switch (step) {
    case Step::DownloadBuffer:
    case Step::DownloadDayFolder:
    case Step::DownloadCaseFolder:
    case Step::DownloadSamples:
    case Step::DownloadDataFolder:
        return Download(step, plant, check);
    case Step::OpenCaseSamples:
    case Step::OpenCaseEcg1k:
    case Step::OpenCaseMarker:
    case Step::OpenCaseDayFolder:
    case Step::OpenCaseFolder:
    case Step::OpenCaseDataFolder:
    case Step::DeleteDayFolder:
    case Step::DeleteCaseFolder:
    case Step::DeleteDataFolder:
        return OpenOrDeleteCase(step, plant, check);
    case Step::CsvExport:
        return ExportCaseList(plant, check);
    case Step::ReportPdf:
        return PrintReport(plant, check);
    case Step::Settings:
        return SaveTalvixSettings(plant, check);
    case Step::CaseStore:
        return StartOverCaseStore(plant, check);
    case Step::CaseStoreRemoved:
    case Step::CaseStoreExchanged:
        return StartWithCaseStoreMoment(step, plant, check);
    case Step::CaseStoreFound:
    case Step::CaseJournalFound:
        return CaseStoreFileFound(step, plant, check);
    case Step::DayLog:
        return StartLoggingARefusal(plant, check);
    }
}

using SharedFolders = PlantedRows<Step>;

TEST_P(SharedFolders, NothingOfTheUsersComesToHarm)
{
    RunRow(RunStep);
}

INSTANTIATE_TEST_SUITE_P(EveryNameAndPlant, SharedFolders, ::testing::ValuesIn(EveryPlantedRow(kEveryStep)),
                         PlantedRowTestName());
INSTANTIATE_TEST_SUITE_P(TheirFileOpened, SharedFolders,
                         ::testing::ValuesIn(EveryPlantedRow(kTheirFileSteps, {Plant::OpenFile})),
                         PlantedRowTestName());
INSTANTIATE_TEST_SUITE_P(TheDataFolder, SharedFolders,
                         ::testing::ValuesIn(EveryPlantedRow(kDataFolderSteps, kEveryPlantButAFolder)),
                         PlantedRowTestName());
INSTANTIATE_TEST_SUITE_P(AsSQLiteOpens, SharedFolders, ::testing::ValuesIn(EveryPlantedRow(kStoreSteps, {Plant::OpenFile})),
                         PlantedRowTestName());
INSTANTIATE_TEST_SUITE_P(StoreFilesOthersMayOpen, SharedFolders,
                         ::testing::ValuesIn(EveryPlantedRow(kStoreFileSteps, kOwnReadablePlants)),
                         PlantedRowTestName());

// ---- The program folder swapped with its copy after the start.

// A stored case deleted (Yes to the question) once the page shows it.
void DeleteCase(const PlantAt& plant, const Check& check)
{
    ReviewPageWorld world;
    const fs::path caseFolder = world.StoreCase();
    CCaseReviewDlg& page = world.Page();
    plant(caseFolder);
    ToldBoxes boxes;
    CReportListCtrl& list = page.List();
    list.selectionModel()->select(list.model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    page.OnDeleteSelected();
    Done done{caseFolder.parent_path(), caseFolder, boxes.texts};
    done.passing = true;
    check(done);
}

// The download into the case store, and a case deleted.
enum class Swapped { Download, Delete };

void PrintTo(Swapped swapped, std::ostream* os)
{
    *os << (swapped == Swapped::Download ? "Download" : "Delete");
}

class ProgramFolderSwapped : public ::testing::TestWithParam<Swapped> {
protected:
    void SetUp() override
    {
        if (!OtherUser::Possible()) {
            GTEST_SKIP() << "another user's swap needs a test running as root";
        }
    }

    TempFolder m_home;
};

// Swapped by a rename of the user's own, in a folder of the user's alone: a case store is kept
// to a way no one else may rename.
TEST_P(ProgramFolderSwapped, TheStepsFilesGoIntoTheStartedFolder)
{
    RunSwappedRow(m_home.Path(), Swapper::User, [swapped = GetParam()](const PlantAt& swap, const Check& check) {
        if (swapped == Swapped::Download) {
            return Download(Step::DownloadSamples, swap, check);
        }
        DeleteCase(swap, check);
    });
}

INSTANTIATE_TEST_SUITE_P(AfterTheStart, ProgramFolderSwapped, ::testing::Values(Swapped::Download, Swapped::Delete),
                         [](const ::testing::TestParamInfo<Swapped>& info) {
                             return std::string(info.param == Swapped::Download ? "Download" : "Delete");
                         });

// Talvix restarted after its program folder was swapped with a copy holding a planted Talvix:
// the started folder's own starts, in that folder and marked as a restarted copy, never the
// planted one; a Talvix missing from the started folder is said with its path and why.
struct RestartCase {
    bool missing;
    Swapper swapper;
};

std::string RestartCaseName(const RestartCase& c)
{
    return std::string(c.missing ? "Missing" : "Started") + (c.swapper == Swapper::User ? "SwappedByTheUser" : "SwappedByAnotherUser");
}

void PrintTo(const RestartCase& c, std::ostream* os)
{
    *os << RestartCaseName(c);
}

class RestartAfterASwap : public ::testing::TestWithParam<RestartCase> {
protected:
    void SetUp() override
    {
        if (GetParam().swapper == Swapper::OtherUser && !OtherUser::Possible()) {
            GTEST_SKIP() << "another user's swap needs a test running as root";
        }
        TestApp();
    }
    void TearDown() override
    {
        ::unsetenv("TALVIX_RESTARTED");
        Paths::SetProgramFolder({});
        g_strLanguage = L"English";
    }

    // A stand-in for Talvix that notes which copy it is, where it runs and its mark.
    void PlaceTalvix(const fs::path& folder, const std::string& which) const
    {
        const fs::path marks = m_marks / "Talvix";
        WriteFileBytes(folder / "Talvix", "#!/bin/sh\nprintf '%s\\n' " + which + " \"$(pwd -P)\" \"$TALVIX_RESTARTED\" > '" +
                                              marks.string() + ".tmp'\nmv '" + marks.string() + ".tmp' '" + marks.string() + "'\n");
        fs::permissions(folder / "Talvix", fs::perms::owner_all);
    }

    TempFolder m_home;
    TempFolder m_marks;
};

TEST_P(RestartAfterASwap, TheStartedFoldersTalvixStartsNeverThePlantedOne)
{
    const RestartCase& c = GetParam();
    SwappedProgramFolder swapped(m_home.Path(), c.swapper);
    // Talvix's folder with its language, in the folder shared with the other user's group.
    TempFolder folder;
    fs::create_directories(folder / "language");
    fs::copy_file(SourceFolder() / "res/talvix/language/English.ini", folder / "language/English.ini");
    Paths::SetProgramFolder(folder.Path());
    const std::wstring exeDir = Paths::ToWide(folder.Path()) + L"/";
    LoadSettings(exeDir);
    LoadCurrentLanguage();
    if (!c.missing) {
        PlaceTalvix(folder.Path(), "started");
    }
    ASSERT_TRUE(swapped.Swap([&](const fs::path& copy) { PlaceTalvix(copy, "planted"); }));
    const std::wstring told = StartRestartedCopy(exeDir);
    const fs::path mark = m_marks / "Talvix";
    if (c.missing) {
        // Named where the user finds the folder it was looked for in: under the name it has now.
        EXPECT_EQ(told, L"The settings are saved, but Talvix could not start again to use them: " +
                            fs::canonical(swapped.InStarted(folder.Path())).wstring() + L"/Talvix" +
                            L" could not be started. They take effect the next time Talvix starts.\n\nNo such file or directory");
        EXPECT_FALSE(fs::exists(mark)) << ReadFileBytes(mark);
    } else {
        EXPECT_EQ(told, L"");
        ASSERT_TRUE(RunUntil([&] { return fs::exists(mark); }, 20000)) << "no Talvix started";
        EXPECT_EQ(ReadFileBytes(mark), "started\n" + fs::canonical(swapped.InStarted(folder.Path())).string() + "\n1\n");
    }
    swapped.ExpectCopyUntouched();
    Paths::SetProgramFolder({});
}

INSTANTIATE_TEST_SUITE_P(AfterTheStart, RestartAfterASwap,
                         ::testing::Values(RestartCase{false, Swapper::OtherUser}, RestartCase{false, Swapper::User},
                                           RestartCase{true, Swapper::OtherUser}, RestartCase{true, Swapper::User}),
                         [](const ::testing::TestParamInfo<RestartCase>& info) { return RestartCaseName(info.param); });

} // namespace
