// Every name SpO2 makes or reopens below a folder another user may write, against everything
// that user can put under it first: a link to a private file of the user's, a second name of
// that file, a file of their own anyone may write, a folder of their own, a link to a folder
// of theirs, a second name of a file of the user's that anyone may read, the user's own link
// to a private folder moved there, the user's own link (where no one else may write) to a
// folder of the user's they swapped with its older copy in a folder shared with their group;
// the Data folder itself, where the program folder is shared; a recording of theirs anyone
// may write, which the user opens and edits; at the moment SQLite opens the spot-check or
// step store, the Step folder moved aside for their plant, or their plant under the store's
// journal; and a file of the user's anyone may read under a store's name, its journal's or the
// day's log's, held open by the other user since they could write the folder (made the user's
// alone since), or in a folder others may read. For each, the program's own step runs (the main window's
// commands, the review core, the live session's save, download and records run, the settings
// store) and nothing of the user's may come to harm: no byte of the user's other files
// changes, nothing of the user's in the folder is open to the other user, and the step either
// refuses with a message that names the file and why, or leaves a file (or folder) of the
// user's alone under the name.
#include "common/base/Clock.h"
#include "common/files/FolderHandle.h"
#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "common/store/CppSQLite3.h"
#include "platform/dialogs/FolderBrowser.h"
#include "platform/dialogs/MessageBox.h"
#include "tests/support/dialogs/ToldBoxes.h"
#include "tests/support/dialogs/WhenModal.h"
#include "spo2/app/Folders.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/app/dialogs/SettingsProblemBox.h"
#include "spo2/recording/SideFiles.h"
#include "spo2/report/ReportState.h"
#include "spo2/review/ReviewCore.h"
#include "spo2/review/dialogs/DlgReview.h"
#include "tests/spo2/live/LiveCoreFixture.h"
#include "tests/spo2/live/RecordRun.h"
#include "tests/spo2/review/FakeReviewHost.h"
#include "tests/spo2/review/ReviewTestFiles.h"
#include "tests/spo2/ui/MainWindowFixture.h"
#include "tests/support/DatabaseRows.h"
#include "tests/support/LocalTimePoint.h"
#include "tests/support/LogText.h"
#include "tests/support/LongRecording.h"
#include "tests/support/OtherUser.h"
#include "tests/support/Planted.h"
#include "tests/support/RecordingBytes.h"
#include "tests/support/SqliteOpens.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QFileDialog>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <stdio.h>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The program steps, each with the name it makes or reopens.
enum class Step {
    LiveRecording,       // the live session saved under the user's name into Data
    LiveText,            // its side files: the text summary,
    LiveSecondsCsv,      // the samples a second,
    LiveMinutesCsv,      // the samples a minute
    LiveWaveCsv,         // and the wave
    DownloadedRecording, // a record downloaded from the device saved into Data
    SaveAsCopy,          // the review's Save As target
    UserInfoRewrite,     // the loaded recording, rewritten by User Information > Save
    UserInfoRenamedAway, // the loaded recording renamed aside: User Information's edits saved as a copy
    UserInfoOnTheirs,    // a recording the other user put there, opened and saved by User Information
    ReportPdf,           // Generate Report: the PDF beside the recording
    ReportPngPage,       // its first PNG page, <name>-1.png, gone into the bundle
    ReportPngBundle,     // the PNG pages' bundle, .pngunite
    ReportLzmaBundle,    // the portable pages' compressed bundle, .pngunite.lzma
    PrintedPdf,          // Print into a PDF file
    ExportFolder,        // Export's folder of the user's name
    ExportXml,           // the export's document in it
    ExportJpg,           // the export's picture in it
    Settings,            // SpO2.ini in the program folder
    LiveRecordingData,   // the Data folder the live session's recording is saved into
    DownloadedData,      // the Data folder a downloaded record is saved into
    PrintedData,         // the Data folder a PDF file is printed into
    DownloadedRunFolder, // the folder of a run's records to be joined, in Data
    SaveAsData,          // the Data folder a Save As copy is made in
    ReportData,          // the Data folder Generate Report writes beside the recording in
    ExportData,          // the Data folder picked for Export
    SpotCheckFolder,     // the Step folder, made in a folder others may write, for the spot-check store spo2.db
    SpotCheckStore,      // spo2.db, in the Step folder others may write, for a records run's spot checks
    StepDayFolder,       // the Step folder, made in a folder others may write, for the step store step.db
    StepDayStore,        // step.db, in the Step folder others may write, for a records run's step days
    SpotCheckRemoved,    // spo2.db, its name removed as SQLite makes it, in a Step folder others may write
    StepDayExchanged,    // step.db, exchanged with a file of theirs as a transaction starts, likewise
    StepDayJournal,      // step.db-journal beside the user's step store with a day in it, for a records run's step days
    DayLog,              // log/<yyyy-mm-dd>.txt, the day's log, appended to by a records run
};

const char* StepName(Step step)
{
    switch (step) {
    case Step::LiveRecording:
        return "LiveRecording";
    case Step::LiveText:
        return "LiveText";
    case Step::LiveSecondsCsv:
        return "LiveSecondsCsv";
    case Step::LiveMinutesCsv:
        return "LiveMinutesCsv";
    case Step::LiveWaveCsv:
        return "LiveWaveCsv";
    case Step::DownloadedRecording:
        return "DownloadedRecording";
    case Step::SaveAsCopy:
        return "SaveAsCopy";
    case Step::UserInfoRewrite:
        return "UserInfoRewrite";
    case Step::UserInfoRenamedAway:
        return "UserInfoRenamedAway";
    case Step::UserInfoOnTheirs:
        return "UserInfoOnTheirs";
    case Step::ReportPdf:
        return "ReportPdf";
    case Step::ReportPngPage:
        return "ReportPngPage";
    case Step::ReportPngBundle:
        return "ReportPngBundle";
    case Step::ReportLzmaBundle:
        return "ReportLzmaBundle";
    case Step::PrintedPdf:
        return "PrintedPdf";
    case Step::ExportFolder:
        return "ExportFolder";
    case Step::ExportXml:
        return "ExportXml";
    case Step::ExportJpg:
        return "ExportJpg";
    case Step::Settings:
        return "Settings";
    case Step::LiveRecordingData:
        return "LiveRecordingData";
    case Step::DownloadedData:
        return "DownloadedData";
    case Step::PrintedData:
        return "PrintedData";
    case Step::DownloadedRunFolder:
        return "DownloadedRunFolder";
    case Step::SaveAsData:
        return "SaveAsData";
    case Step::ReportData:
        return "ReportData";
    case Step::ExportData:
        return "ExportData";
    case Step::SpotCheckFolder:
        return "SpotCheckFolder";
    case Step::SpotCheckStore:
        return "SpotCheckStore";
    case Step::StepDayFolder:
        return "StepDayFolder";
    case Step::StepDayStore:
        return "StepDayStore";
    case Step::SpotCheckRemoved:
        return "SpotCheckRemoved";
    case Step::StepDayExchanged:
        return "StepDayExchanged";
    case Step::StepDayJournal:
        return "StepDayJournal";
    case Step::DayLog:
        return "DayLog";
    }
    return "?";
}

const std::vector<Step> kEveryStep = {Step::LiveRecording,       Step::LiveText,         Step::LiveSecondsCsv,
                                      Step::LiveMinutesCsv,      Step::LiveWaveCsv,      Step::DownloadedRecording,
                                      Step::SaveAsCopy,          Step::UserInfoRewrite,  Step::UserInfoRenamedAway,
                                      Step::ReportPdf,           Step::ReportPngPage,    Step::ReportPngBundle,
                                      Step::ReportLzmaBundle,    Step::PrintedPdf,       Step::ExportFolder,
                                      Step::ExportXml,           Step::ExportJpg,        Step::Settings,
                                      Step::DownloadedRunFolder};
// Where the user opens what the other user put there: a recording of theirs anyone may write.
const std::vector<Step> kTheirFileSteps = {Step::UserInfoOnTheirs};
// Where the Data folder itself is planted: any folder is taken there as found.
const std::vector<Step> kDataFolderSteps = {Step::LiveRecordingData, Step::DownloadedData, Step::PrintedData,
                                            Step::SaveAsData,        Step::ReportData,     Step::ExportData};
// Where a store would lie in a folder others may write, or on a way they may rename.
const std::vector<Step> kStoreSteps = {Step::SpotCheckFolder, Step::SpotCheckStore, Step::StepDayFolder,
                                       Step::StepDayStore};
// What another user would do as SQLite opens a store in a folder they may write.
const std::vector<Step> kStoreMomentSteps = {Step::SpotCheckRemoved, Step::StepDayExchanged};
// Where a file of the user's that others may open stands under a store's name or its journal's,
// or the day log's.
const std::vector<Step> kStoreFileSteps = {Step::SpotCheckStore, Step::StepDayStore, Step::StepDayJournal, Step::DayLog};

using Row = PlantedRow<Step>;

// What a step did.
using Done = PlantedStep;

using Check = PlantedCheck;

// The user's own files made by the test are the user's alone, as the program makes them.
void KeepPrivate(const std::vector<fs::path>& files)
{
    for (const fs::path& file : files) {
        ::chmod(file.c_str(), 0600);
    }
}

// ---- The live session: saving the recording and a downloaded record into Data.

class LiveWorld : public RecordRun {
public:
    LiveWorld() { SetDataFolders(program.Path()); }

    fs::path Data() const { return program / "Data"; }

    // An old-protocol session of a few seconds of 4-byte samples.
    void Record(int seconds)
    {
        ConnectDevice(3, false);
        Settle();
        Receive(OldPackets::PIMode(0));
        for (int i = 0; i < seconds; ++i) {
            Receive(OldLive(static_cast<uint8_t>(90 + i % 8), static_cast<uint8_t>(60 + i % 20)));
            Wait(1000);
        }
    }

    std::vector<std::wstring> Told() const
    {
        std::vector<std::wstring> told;
        for (const auto& box : ui.Boxes()) {
            told.push_back(box.caption + L"\n" + box.text);
        }
        return told;
    }

    TempProgramFolder program;
};

// Once the recording is loaded (and held open), Data goes and the other user may take its name
// in the program folder, which they may write: what a step then reaches in Data meets the plant.
Done HandDataOver(const fs::path& program)
{
    fs::remove_all(program / "Data");
    // The settings the fixtures wrote are the user's alone, as SpO2 makes them.
    KeepPrivate({program / "SpO2.ini"});
    EXPECT_TRUE(MakeFolderBothMayWrite(program, false));
    Done done{program, program / "Data", {}};
    done.folder = true;
    return done;
}

// The name of the recording saved as "alice", or of one of its side files, as the program
// names them below its folder.
std::wstring LiveSavedName(Step step)
{
    switch (step) {
    case Step::LiveText:
        return SideFiles::TextFileName(L"alice");
    case Step::LiveSecondsCsv:
        return SideFiles::CsvFileName(L"alice", 1);
    case Step::LiveMinutesCsv:
        return SideFiles::CsvFileName(L"alice", 60);
    case Step::LiveWaveCsv:
        return SideFiles::WaveFileName(L"alice");
    default:
        return L".\\Data\\alice.SpO2";
    }
}

// The folder both users may write, and the name planted: Data itself in a program folder both
// may write, or a name in a Data folder both may write.
Done SharedPlace(const fs::path& program, const fs::path& name, bool dataFolder)
{
    const fs::path data = program / "Data";
    if (dataFolder) {
        EXPECT_TRUE(MakeFolderBothMayWrite(program, false));
        Done done{program, data, {}};
        done.folder = true;
        return done;
    }
    fs::create_directories(data);
    EXPECT_TRUE(MakeFolderBothMayWrite(data, false));
    return Done{data, name, {}};
}

void SaveLiveRecording(Step step, const PlantAt& plant, const Check& check)
{
    LiveWorld world;
    Done done = SharedPlace(world.program.Path(), Paths::Resolve(LiveSavedName(step)), step == Step::LiveRecordingData);
    plant(done.name);
    world.Record(5);
    // The name once, then Cancel.
    int asked = 0;
    world.ui.userInfoDialog = [&asked](SpO2UserInfo& user, std::wstring& fileName, int) {
        if (asked++ > 0) {
            return IDCANCEL;
        }
        user.SetName(std::wstring_view(L"Alice"));
        fileName = L"alice";
        return IDOK;
    };
    world.View().StopAndSaveRecording();
    done.told = world.Told();
    check(done);
}

void SaveDownloadedRecording(Step step, const PlantAt& plant, const Check& check)
{
    LiveWorld world;
    const bool runFolder = step == Step::DownloadedRunFolder;
    Done done = SharedPlace(world.program.Path(),
                            runFolder ? world.Data() / "20240305100000" : world.Data() / "Ann_dev_1_1_20240305090702_120.SpO2",
                            step == Step::DownloadedData);
    done.folder = done.folder || runFolder;
    StoredDataState& stored = world.View().StoredData();
    if (runFolder) {
        // One of several records, to be joined: saved in the run's own folder.
        stored.segmentFolder = L"20240305100000\\";
    }
    SpO2UserInfo person;
    person.SetName(std::wstring_view(L"Ann"));
    const SpO2DateTime start(2024, 3, 5, 9, 7, 2);
    stored.users = {StoredUser{"dev", {StoredSegment{start, 120, person}}}};
    stored.currentUser = 0;
    stored.currentSegment = 0;
    stored.downloadSummary = L"The device stored data:";
    for (int i = 0; i < 120; ++i) {
        stored.samples4.push_back({250, static_cast<uint8_t>(92 + i % 6), static_cast<uint8_t>(55 + i % 40)});
    }
    plant(done.name);
    world.View().SaveRecording(true);
    world.Pump();
    done.told = world.Told();
    check(done);
}

// ---- The spot-check and step stores: a records run of a variant device stores its spot checks
// and step days in their SQLite files in the Step folder. A store is written only in a folder no
// one else may write, on a way no one else may rename: anywhere else the run says which folder
// others may write, and writes nothing there.

void StoreDeviceRecords(Step step, const PlantAt& plant, const Check& check)
{
    LiveWorld world;
    const bool spotChecks =
        step == Step::SpotCheckFolder || step == Step::SpotCheckStore || step == Step::SpotCheckRemoved;
    const bool folderStep = step == Step::SpotCheckFolder || step == Step::StepDayFolder;
    const bool moment = step == Step::SpotCheckRemoved || step == Step::StepDayExchanged;
    const bool journal = step == Step::StepDayJournal;
    const std::string store = spotChecks ? "spo2.db" : "step.db";
    const fs::path folder = world.program / "Z4WReview" / "Step";
    const std::string rows = spotChecks ? "select count(*) from Spo2Info" : "select count(*) from StepInfo";
    Done done;
    if (folderStep) {
        // The program makes the Step folder in a folder the other user may write too, who
        // plants under its name first.
        EXPECT_TRUE(MakeFolderBothMayWrite(folder.parent_path(), false));
        done = Done{folder.parent_path(), folder, {}};
        done.folder = true;
        plant(folder);
    } else {
        if (step == Step::StepDayExchanged || journal) {
            // The user's store is there already, with a day in it, from before others could write
            // the folder.
            fs::create_directories(folder);
            EXPECT_EQ(::chmod(folder.c_str(), 0700), 0);
            try {
                CppSQLite3DB db;
                db.Open((folder / store).string().c_str());
                db.ExecuteUpdate("create table StepInfo (id integer primary key, patientId int, date text, calorie int, step int)");
                db.ExecuteUpdate("insert into StepInfo (patientId, date, calorie, step) values (0, '2024-05-04', 100, 2000)");
            } catch (const CppSQLite3Exception& e) {
                ADD_FAILURE() << e.ErrorMessage();
            }
        }
        // The user's own Step folder, which the other user may write too.
        EXPECT_TRUE(MakeFolderBothMayWrite(folder, false));
        done = Done{folder, folder / (journal ? store + "-journal" : store), {}};
        // In the moment's rows their file stands beside the store, to be exchanged with it.
        plant(moment ? folder / (store + ".theirs") : done.name);
    }
    const std::string storePath = (folder / store).string();
    const std::string theirs = storePath + ".theirs";
    std::optional<BeforeSqliteOpens> attack;
    if (moment) {
        attack.emplace(step == Step::StepDayExchanged ? store + "-journal" : store, [&] {
            EXPECT_TRUE(OtherUser::Run([&] {
                return step == Step::StepDayExchanged
                    ? ::renameat2(AT_FDCWD, storePath.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE) == 0
                    : ::unlink(storePath.c_str()) == 0;
            }));
        });
    }
    if (spotChecks) {
        world.device.spotChecks = {{At(2024, 12, 1, 8, 0, 30), 95, 70}, {At(2024, 12, 2, 8, 0, 30), 97, 64}};
    } else {
        world.device.stepDays = {{At(2024, 5, 5), 8000, 300}, {At(2024, 5, 6), 12000, 450}};
    }
    world.StartRun({spotChecks ? 0 : 1});
    world.RunDevice();
    done.told = world.Told();
    if (moment) {
        // SQLite never opened a file there: nothing another user did at that moment met the store.
        EXPECT_FALSE(attack->Ran());
        EXPECT_TRUE(ToldNaming(done.told, folder, SystemErrorText(kSharedStoreFolderError)));
        EXPECT_FALSE(fs::exists(folder / (store + "-journal")));
        if (step == Step::StepDayExchanged) {
            EXPECT_EQ(DatabaseRows(folder / store, rows), "1\n") << "the user's store changed";
        }
        // The refusal names the folder; their file keeps its bytes (the row checks the file held
        // since it was planted).
        done.name = folder;
    } else if (!folderStep) {
        struct stat st {};
        // Where the folder is still open to others it is what the refusal names; the user's own
        // link to the swapped folder made it the user's alone, and the store's name is refused.
        if (::stat(folder.c_str(), &st) == 0 && (st.st_mode & S_IWOTH) != 0) {
            EXPECT_TRUE(ToldNaming(done.told, folder, SystemErrorText(kSharedStoreFolderError)));
            done.name = folder;
        }
        if (journal) {
            // A journal left under the name is one to roll back from: the day stays.
            EXPECT_EQ(DatabaseRows(folder / store, rows), "1\n") << "the user's store changed";
        } else {
            EXPECT_FALSE(fs::exists(folder / (store + "-journal")));
        }
    }
    check(done);
}

// ---- The day's log: a records run whose spot-check store others may read says so in the log,
// with the store's path. The log is written only into a file no one else may open.

void AppendDayLog(const PlantAt& plant, const Check& check)
{
    LiveWorld world;
    const fs::path name = PlantedDayLog(world.program.Path(), plant);
    const fs::path folder = world.program / "Z4WReview" / "Step";
    fs::create_directories(folder);
    EXPECT_EQ(::chmod(folder.c_str(), 0700), 0);
    WriteFileBytes(folder / "spo2.db", "");
    EXPECT_EQ(::chmod((folder / "spo2.db").c_str(), 0644), 0);
    world.device.spotChecks = {{At(2024, 12, 1, 8, 0, 30), 95, 70}};
    world.StartRun({0});
    world.RunDevice();
    EXPECT_NE(LogText(world.program.Path()).find(L"The store file cannot be used: " + Paths::ToWide(folder / "spo2.db")),
              std::wstring::npos)
        << "the entry did not reach the log";
    check(Done{name.parent_path(), name, world.Told()});
}

// ---- The review core: Save As.

void SaveAsCopy(Step step, const PlantAt& plant, const Check& check)
{
    ReviewProgramFolder folder{L"[Display Setting]\r\nHour=0\r\nMinute=15\r\n"};
    FakeReviewHost host;
    ReviewCore review{host, host, &host};
    const std::wstring loaded = folder.Write("r.SpO2", ReviewTestRecording(600));
    KeepPrivate({Paths::FromWide(loaded)});
    EXPECT_TRUE(review.LoadRecording(loaded));
    fs::path copy;
    Done done;
    if (step == Step::SaveAsData) {
        done = HandDataOver(folder.Path());
        copy = done.name / "copy.SpO2";
    } else {
        const fs::path shared = folder.Path() / "shared";
        EXPECT_TRUE(MakeFolderBothMayWrite(shared, false));
        copy = shared / "copy.SpO2";
        done = Done{shared, copy, {}};
    }
    plant(done.name);
    host.saveChoice = Paths::ToWide(copy);
    review.SaveAs();
    for (const FakeReviewHost::Box& box : host.boxes) {
        done.told.push_back(box.text);
    }
    check(done);
}

// ---- The main window.

class MainWorld : public MainWindowWorld {
public:
    fs::path Data() const { return m_folder / "Data"; }

    // A recording of an hour in Data, the user's alone, in a Data folder both may write.
    fs::path Recording(const std::wstring& user = L"Mara Lind")
    {
        LongRecordingOptions options;
        options.seconds = 3600;
        options.userName = user;
        const fs::path recording = WriteRecording("night.SpO2", options);
        KeepPrivate({recording});
        EXPECT_TRUE(MakeFolderBothMayWrite(Data(), false));
        return recording;
    }

    CDlgSpO2Main& Open(const fs::path& recording)
    {
        CDlgSpO2Main& main = Main();
        m_ui->file = recording.wstring();
        EXPECT_TRUE(main.OnCommand(MainCommand::OpenFile));
        EXPECT_EQ(main.GetViewMode(), ViewMode::Review);
        return main;
    }

    // The report's outputs beside the recording: the host's report type file (portable pages
    // or not) and the PNG switch in the Common folder beside SpO2's.
    void ReportOutputs(bool portable, bool png)
    {
        WriteFileBytes(Data() / "night.bas", portable ? "ID=7;TYPE=Portable;" : "ID=7;TYPE=Plain;");
        KeepPrivate({Data() / "night.bas"});
        fs::create_directories(m_folder / "SpO2");
        WriteFileBytes(m_folder / "Common/Settings.ini", png ? "[REPORT]\r\nPNG=1\r\n" : "[REPORT]\r\nPNG=0\r\n");
        Paths::SetProgramFolder(m_folder / "SpO2");
        m_programFolderMoved = true;
    }

    ~MainWorld()
    {
        if (m_programFolderMoved) {
            Paths::SetProgramFolder(m_folder.Path());
        }
        GetPortableReportFlag() = false;
    }

private:
    bool m_programFolderMoved = false;
};

void UserInfoRewrite(Step step, const PlantAt& plant, const Check& check)
{
    MainWorld world;
    const fs::path recording = world.Recording();
    const std::string loaded = ReadFileBytes(recording);
    CDlgSpO2Main& main = world.Open(recording);
    // Once loaded, the other user takes the recording's name for what they plant: the recording
    // removed, or renamed aside.
    const bool renamed = step == Step::UserInfoRenamedAway;
    const fs::path aside = world.Data() / "night.old";
    EXPECT_TRUE(OtherUser::Run([&] {
        return renamed ? ::rename(recording.c_str(), aside.c_str()) == 0 : ::unlink(recording.c_str()) == 0;
    }));
    plant(recording);
    world.m_ui->userInfo = [](SpO2UserInfo& user, std::wstring&) {
        user.SetName(std::wstring_view(L"Jon Berg"));
        return IDOK;
    };
    if (!renamed) {
        std::vector<std::wstring> told;
        // Save As declined: the refusal alone is looked at.
        const ScopedMsgBoxResponder no([&told](const MsgBoxRequest& request, QMessageBox&) {
            told.push_back(request.text);
            return 2;
        });
        main.OnCommand(MainCommand::UserInfo);
        return check(Done{world.Data(), recording, told});
    }
    // Save As taken, into a folder of the user's own: the copy is the recording loaded with the
    // new details, and the one reviewed.
    const fs::path mine = world.m_folder / "mine";
    fs::create_directory(mine);
    const fs::path copy = mine / "night.SpO2";
    WhenModal<QFileDialog>([&copy](QFileDialog& dialog) {
        dialog.selectFile(QString::fromStdString(copy.string()));
        static_cast<QDialog&>(dialog).accept();
    });
    ToldBoxes boxes;
    main.OnCommand(MainCommand::UserInfo);
    SpO2UserInfo edited;
    std::memcpy(&edited, loaded.data(), sizeof edited);
    edited.SetName(std::wstring_view(L"Jon Berg"));
    EXPECT_TRUE(fs::exists(copy) && ReadFileBytes(copy) == RecordBytes(edited) + loaded.substr(sizeof edited))
        << "the copy is not the recording loaded with the new details";
    EXPECT_EQ(Paths::Resolve(main.ReviewView()->Review().GetPath()), copy);
    check(Done{world.Data(), recording, boxes.texts});
}

void UserInfoOnTheirs(const PlantAt& plant, const Check& check)
{
    MainWorld world;
    const std::string recording = ReadFileBytes(world.Recording());
    const fs::path theirs = world.Data() / "theirs.SpO2";
    plant(theirs);
    // What they put there is a recording of theirs.
    EXPECT_TRUE(OtherUser::Run([&] {
        const int fd = ::open(theirs.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW);
        const bool written = fd >= 0 && ::write(fd, recording.data(), recording.size()) == static_cast<ssize_t>(recording.size());
        return fd >= 0 && ::close(fd) == 0 && written;
    }));
    const std::string planted = ReadFileBytes(theirs);
    CDlgSpO2Main& main = world.Open(theirs);
    world.m_ui->userInfo = [](SpO2UserInfo& user, std::wstring&) {
        user.SetName(std::wstring_view(L"Jon Berg"));
        return IDOK;
    };
    std::vector<std::wstring> told;
    // Save As declined: the refusal alone is looked at.
    const ScopedMsgBoxResponder no([&told](const MsgBoxRequest& request, QMessageBox&) {
        told.push_back(request.text);
        return 2;
    });
    main.OnCommand(MainCommand::UserInfo);
    EXPECT_TRUE(ReadFileBytes(theirs) == planted) << "the other user's recording changed";
    Done done{world.Data(), theirs, told};
    done.theirsRewritten = true;
    check(done);
}

void GenerateReport(Step step, const PlantAt& plant, const Check& check)
{
    MainWorld world;
    const fs::path recording = world.Recording();
    if (step == Step::ReportData) {
        // The report goes beside the recording, into Data below the program folder.
        CDlgSpO2Main& main = world.Open(recording);
        Done done = HandDataOver(world.m_folder.Path());
        plant(done.name);
        ToldBoxes boxes;
        main.OnCommand(MainCommand::GenerateReport);
        done.told = boxes.texts;
        return check(done);
    }
    const bool portable = step == Step::ReportLzmaBundle;
    const bool png = step == Step::ReportPngPage || step == Step::ReportPngBundle;
    world.ReportOutputs(portable, png);
    const fs::path name = world.Data() / (step == Step::ReportPdf          ? "night.pdf"
                                          : step == Step::ReportPngPage    ? "night-1.png"
                                          : step == Step::ReportPngBundle  ? "night.pngunite"
                                                                           : "night.pngunite.lzma");
    plant(name);
    CDlgSpO2Main& main = world.Open(recording);
    ToldBoxes boxes;
    main.OnCommand(MainCommand::GenerateReport);
    Done done{world.Data(), name, boxes.texts};
    done.passing = step == Step::ReportPngPage;
    check(done);
}

void PrintIntoPdf(Step step, const PlantAt& plant, const Check& check)
{
    MainWorld world;
    const fs::path recording = world.Recording();
    const fs::path shared = world.m_folder / "printed";
    EXPECT_TRUE(MakeFolderBothMayWrite(shared, false));
    Done done{shared, shared / "night.pdf", {}};
    if (step == Step::PrintedData) {
        // The PDF file is chosen in Data, taken by the other user once the recording is open.
        world.Open(recording);
        done = HandDataOver(world.m_folder.Path());
    }
    plant(done.name);
    if (step != Step::PrintedData) {
        world.Open(recording);
    }
    ToldBoxes boxes;
    EXPECT_TRUE(world.PrintIntoPdf(step == Step::PrintedData ? done.name / "night.pdf" : done.name));
    done.told = boxes.texts;
    check(done);
}

void Export(Step step, const PlantAt& plant, const Check& check)
{
    MainWorld world;
    Clock::SetNowSource([] { return LocalTimePoint(2019, 5, 3, 14, 5, 9); });
    const fs::path recording = world.Recording(L"Mara Lind");
    if (step == Step::ExportData) {
        // Data picked, taken by the other user once the recording is open.
        CDlgSpO2Main& main = world.Open(recording);
        Done done = HandDataOver(world.m_folder.Path());
        plant(done.name);
        const ScopedFolderBrowserResponder browse([&](const FolderBrowseRequest&, QFileDialog&) {
            return std::optional<std::wstring>(Paths::ToWide(done.name));
        });
        ToldBoxes boxes;
        main.OnCommand(MainCommand::Export);
        done.told = boxes.texts;
        return check(done);
    }
    const fs::path out = world.m_folder / "exports";
    const fs::path user = out / "Mara Lind";
    fs::path shared = out;
    fs::path name = user;
    if (step == Step::ExportFolder) {
        // A folder everyone writes, as /tmp is.
        EXPECT_TRUE(MakeFolderBothMayWrite(out, true));
    } else {
        // The user's own folder, which the other user may write too.
        EXPECT_TRUE(MakeFolderBothMayWrite(user, false));
        shared = user;
        name = user / (step == Step::ExportXml ? "Mara Lind_20190503140509.xml" : "Mara Lind_20190503140509.jpg");
    }
    plant(name);
    CDlgSpO2Main& main = world.Open(recording);
    const ScopedFolderBrowserResponder browse(
        [&](const FolderBrowseRequest&, QFileDialog&) { return std::optional<std::wstring>(Paths::ToWide(out)); });
    ToldBoxes boxes;
    main.OnCommand(MainCommand::Export);
    Done done{shared, name, boxes.texts};
    done.folder = step == Step::ExportFolder;
    check(done);
}

// ---- The settings store: SpO2.ini read at the start and saved with a change.

void SaveSpO2Ini(const PlantAt& plant, const Check& check)
{
    TempProgramFolder program;
    EXPECT_TRUE(MakeFolderBothMayWrite(program.Path(), false));
    const fs::path name = program / "SpO2.ini";
    plant(name);
    ToldBoxes boxes;
    {
        const ScopedSettingsProblemBox problems;
        CUnicodeIniFile ini(L"SpO2.ini");
        ini.CheckSavable();
        ini.AddSection(IniName::General);
        ini.SetValue(IniName::General, IniName::Language, L"German.lng", true);
        ini.Save();
    }
    check(Done{program.Path(), name, boxes.texts});
}

void RunStep(Step step, const PlantAt& plant, const Check& check)
{
    switch (step) {
    case Step::LiveRecording:
    case Step::LiveText:
    case Step::LiveSecondsCsv:
    case Step::LiveMinutesCsv:
    case Step::LiveWaveCsv:
    case Step::LiveRecordingData:
        return SaveLiveRecording(step, plant, check);
    case Step::DownloadedRecording:
    case Step::DownloadedData:
    case Step::DownloadedRunFolder:
        return SaveDownloadedRecording(step, plant, check);
    case Step::SaveAsCopy:
    case Step::SaveAsData:
        return SaveAsCopy(step, plant, check);
    case Step::UserInfoRewrite:
    case Step::UserInfoRenamedAway:
        return UserInfoRewrite(step, plant, check);
    case Step::UserInfoOnTheirs:
        return UserInfoOnTheirs(plant, check);
    case Step::ReportPdf:
    case Step::ReportPngPage:
    case Step::ReportPngBundle:
    case Step::ReportLzmaBundle:
    case Step::ReportData:
        return GenerateReport(step, plant, check);
    case Step::PrintedPdf:
    case Step::PrintedData:
        return PrintIntoPdf(step, plant, check);
    case Step::ExportFolder:
    case Step::ExportXml:
    case Step::ExportJpg:
    case Step::ExportData:
        return Export(step, plant, check);
    case Step::Settings:
        return SaveSpO2Ini(plant, check);
    case Step::SpotCheckFolder:
    case Step::SpotCheckStore:
    case Step::StepDayFolder:
    case Step::StepDayStore:
    case Step::SpotCheckRemoved:
    case Step::StepDayExchanged:
    case Step::StepDayJournal:
        return StoreDeviceRecords(step, plant, check);
    case Step::DayLog:
        return AppendDayLog(plant, check);
    }
}

class SharedFolders : public PlantedRows<Step> {
protected:
    void SetUp() override
    {
        PlantedRows::SetUp();
        TestApp();
    }
};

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
INSTANTIATE_TEST_SUITE_P(Stores, SharedFolders, ::testing::ValuesIn(EveryPlantedRow(kStoreSteps)),
                         PlantedRowTestName());
INSTANTIATE_TEST_SUITE_P(AsSQLiteOpens, SharedFolders,
                         ::testing::ValuesIn(EveryPlantedRow(kStoreMomentSteps, {Plant::OpenFile})),
                         PlantedRowTestName());
INSTANTIATE_TEST_SUITE_P(StoreFilesOthersMayOpen, SharedFolders,
                         ::testing::ValuesIn(EveryPlantedRow(kStoreFileSteps, kOwnReadablePlants)),
                         PlantedRowTestName());

// ---- The program folder swapped with its copy after the start.

// Generate Report with the program's own outputs, once the recording is open: the PDF beside it.
void ReportBesideTheRecording(const PlantAt& plant, const Check& check)
{
    MainWorld world;
    const fs::path recording = world.Recording();
    CDlgSpO2Main& main = world.Open(recording);
    plant(recording);
    ToldBoxes boxes;
    main.OnCommand(MainCommand::GenerateReport);
    check(Done{world.Data(), world.Data() / "night.pdf", boxes.texts});
}

void PrintTo(Step step, std::ostream* os)
{
    *os << StepName(step);
}

const std::vector<Step> kSwappedSteps = {Step::DownloadedRecording, Step::SaveAsCopy, Step::ReportPdf,
                                         Step::ExportXml};

class ProgramFolderSwapped : public ::testing::TestWithParam<Step> {
protected:
    void SetUp() override
    {
        if (!OtherUser::Possible()) {
            GTEST_SKIP() << "another user's swap needs a test running as root";
        }
        TestApp();
    }

    TempFolder m_home;
};

TEST_P(ProgramFolderSwapped, TheStepsFilesGoIntoTheStartedFolder)
{
    RunSwappedRow(m_home.Path(), Swapper::OtherUser, [step = GetParam()](const PlantAt& swap, const Check& check) {
        if (step == Step::ReportPdf) {
            return ReportBesideTheRecording(swap, check);
        }
        RunStep(step, swap, check);
    });
}

INSTANTIATE_TEST_SUITE_P(AfterTheStart, ProgramFolderSwapped, ::testing::ValuesIn(kSwappedSteps),
                         [](const ::testing::TestParamInfo<Step>& info) { return std::string(StepName(info.param)); });

} // namespace
