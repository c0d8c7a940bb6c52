// SpO2 with its Data folder moved to a bigger disk and linked back, the link the user's own:
// every flow over Data works through the link as it works on the folder itself, through the
// program's own steps (the live session's demo, recording and download saves, the main
// window's Open File, Query User File, User Information, Generate Report, Export and Print,
// the review's Save As), and what it makes lies in the folder the link leads to. The link
// stays as the user made it. The disk is another folder of the same file system, or a real
// other file system mounted below a folder of root's.
#include "common/base/Clock.h"
#include "common/files/Paths.h"
#include "common/text/CodePage.h"
#include "platform/dialogs/FolderBrowser.h"
#include "platform/dialogs/MessageBox.h"
#include "tests/support/dialogs/ToldBoxes.h"
#include "spo2/app/Folders.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/live/DlgManager.h"
#include "spo2/report/PrintJob.h"
#include "spo2/report/ReportState.h"
#include "spo2/review/ReviewCore.h"
#include "spo2/review/dialogs/DlgReview.h"
#include "tests/spo2/live/LiveCoreFixture.h"
#include "tests/spo2/review/FakeReviewHost.h"
#include "tests/spo2/review/ReviewTestFiles.h"
#include "tests/spo2/ui/MainWindowFixture.h"
#include "tests/support/CaseTestName.h"
#include "tests/support/LocalTimePoint.h"
#include "tests/support/LongRecording.h"
#include "tests/support/OtherUser.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Where Data was moved to: a folder of the same file system, or another file system.
enum class Disk { SameFileSystem, OtherFileSystem };

// The disk of the flow running.
Disk g_disk = Disk::SameFileSystem;

// The program folder's Data moved to a disk elsewhere and linked back by the user: on another
// file system, a tmpfs mounted on a folder below one of root's that others may pass but not
// write, as /mnt is.
class MovedData {
public:
    explicit MovedData(const fs::path& program) : m_link(program / "Data")
    {
        if (g_disk == Disk::OtherFileSystem) {
            ::chmod(m_disk.Path().c_str(), 0755);
            m_otherDisk.emplace(m_disk / "disk", 256u << 20);
            EXPECT_TRUE(m_otherDisk->Ready()) << "no file system of its own at " << m_disk / "disk";
        }
        fs::create_directories(Moved());
        fs::create_directory_symlink(Moved(), m_link);
    }

    const fs::path& Link() const { return m_link; }
    fs::path Moved() const { return m_otherDisk ? m_otherDisk->Path() / "Data" : m_disk / "Data"; }

    // What the folder the link leads to holds, names sorted.
    std::vector<std::string> Entries(const fs::path& below = {}) const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(Moved() / below)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The link is as the user made it.
    void ExpectKept() const
    {
        EXPECT_TRUE(fs::is_symlink(m_link));
        EXPECT_EQ(fs::read_symlink(m_link), Moved());
    }

private:
    TempFolder m_disk;
    std::optional<SmallDisk> m_otherDisk;
    fs::path m_link;
};

// ---- The live session.

class LiveWorld : public LiveCore {
public:
    LiveWorld() { SetDataFolders(program.Path()); }

    std::vector<std::wstring> Told() const
    {
        std::vector<std::wstring> told;
        for (const auto& box : ui.Boxes()) {
            told.push_back(box.text);
        }
        return told;
    }

    TempProgramFolder program;
    MovedData data{program.Path()};
};

// The demo runs with its crash-safe copy in Data, which goes when the demo is closed.
void RunTheDemo()
{
    LiveWorld world;
    world.View().Connect(ConnectCode::Demo);
    // The copy is written once a minute of samples waits.
    world.Wait(65000);
    const std::vector<std::string> running = world.data.Entries();
    ASSERT_EQ(running.size(), 1u) << "no crash-safe copy of the demo in the folder Data leads to";
    EXPECT_TRUE(running[0].ends_with(".SpO2")) << running[0];
    EXPECT_TRUE(world.View().StopAndSaveRecording());
    world.Pump();
    EXPECT_EQ(world.Told(), std::vector<std::wstring>{});
    EXPECT_EQ(world.data.Entries(), std::vector<std::string>{});
    world.data.ExpectKept();
}

// A recording of a device saved under the user's name, with its side files.
void RecordAndSave()
{
    LiveWorld world;
    world.ConnectDevice(3, false);
    world.Settle();
    world.Receive(OldPackets::PIMode(0));
    for (int i = 0; i < 5; ++i) {
        world.Receive(LiveCore::OldLive(static_cast<uint8_t>(90 + i), static_cast<uint8_t>(60 + i)));
        world.Wait(1000);
    }
    world.ui.userInfoDialog = [](SpO2UserInfo& user, std::wstring& fileName, int) {
        user.SetName(std::wstring_view(L"Alice"));
        fileName = L"alice";
        return IDOK;
    };
    EXPECT_TRUE(world.View().StopAndSaveRecording());
    EXPECT_EQ(world.Told(), std::vector<std::wstring>{});
    const std::vector<std::string> saved = world.data.Entries();
    EXPECT_NE(std::find(saved.begin(), saved.end(), "alice.SpO2"), saved.end()) << ::testing::PrintToString(saved);
    EXPECT_EQ(std::count_if(saved.begin(), saved.end(), [](const std::string& name) { return name.ends_with(".SpO2"); }), 1)
        << "the crash-safe copy went: " << ::testing::PrintToString(saved);
    world.data.ExpectKept();
}

// A record downloaded from the device saved into Data.
void SaveADownloadedRecord()
{
    LiveWorld world;
    StoredDataState& stored = world.View().StoredData();
    SpO2UserInfo person;
    person.SetName(std::wstring_view(L"Ann"));
    stored.users = {StoredUser{"dev", {StoredSegment{SpO2DateTime(2024, 3, 5, 9, 7, 2), 120, person}}}};
    stored.currentUser = 0;
    stored.currentSegment = 0;
    stored.downloadSummary = L"The device stored data:";
    for (int i = 0; i < 120; ++i) {
        stored.samples4.push_back({250, static_cast<uint8_t>(92 + i % 6), static_cast<uint8_t>(55 + i % 40)});
    }
    EXPECT_FALSE(world.View().SaveRecording(true).empty());
    world.Pump();
    // Only the run's summary, which names the file saved.
    const std::vector<std::wstring> told = world.Told();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(L"Filename:Ann_dev_1_1_20240305090702_120.SpO2"), std::wstring::npos)
        << CodePage::WideToUtf8(told[0]);
    const std::vector<std::string> saved = world.data.Entries();
    EXPECT_NE(std::find(saved.begin(), saved.end(), "Ann_dev_1_1_20240305090702_120.SpO2"), saved.end())
        << ::testing::PrintToString(saved);
    world.data.ExpectKept();
}

// ---- The main window over a recording in Data.

class MainWorld : public MainWindowWorld {
public:
    // A recording of an hour of the user's, in the folder Data leads to.
    fs::path Recording(const std::string& name = "night.SpO2")
    {
        LongRecordingOptions options;
        options.seconds = 3600;
        options.userName = L"Mara Lind";
        EXPECT_TRUE(WriteLongRecording(data.Moved() / name, options));
        return data.Link() / name;
    }

    // Open File, the file dialog answered with the path.
    CDlgSpO2Main& Open(const fs::path& recording)
    {
        CDlgSpO2Main& main = Main();
        m_ui->file = recording.wstring();
        EXPECT_TRUE(main.OnCommand(MainCommand::OpenFile));
        EXPECT_EQ(main.GetViewMode(), ViewMode::Review);
        return main;
    }

    ~MainWorld() { GetPortableReportFlag() = false; }

    MovedData data{m_folder.Path()};
    ToldBoxes boxes;
};

void OpenFile()
{
    MainWorld world;
    CDlgSpO2Main& main = world.Open(world.Recording());
    ASSERT_NE(main.ReviewView(), nullptr);
    EXPECT_EQ(main.ReviewView()->Review().GetSampleCount(), 3600);
    EXPECT_EQ(world.boxes.texts, std::vector<std::wstring>{});
    world.data.ExpectKept();
}

void QueryUserFile()
{
    MainWorld world;
    world.Recording();
    CDlgSpO2Main& main = world.Main();
    world.m_ui->fileQueryResult = 1002;
    world.m_ui->fileQueryName = L"night.SpO2";
    ASSERT_TRUE(main.OnCommand(MainCommand::QueryUserFile));
    ASSERT_EQ(main.GetViewMode(), ViewMode::Review);
    EXPECT_EQ(main.ReviewView()->Review().GetSampleCount(), 3600);
    EXPECT_EQ(world.boxes.texts, std::vector<std::wstring>{});
    world.data.ExpectKept();
}

// User Information > OK in the review writes the new user block into the recording opened.
void RewriteTheUserBlock(const std::string& opened)
{
    MainWorld world;
    const fs::path recording = world.Recording();
    if (opened != "night.SpO2") {
        fs::create_symlink(world.data.Moved() / "night.SpO2", world.data.Moved() / opened);
    }
    const std::string before = ReadFileBytes(world.data.Moved() / "night.SpO2");
    CDlgSpO2Main& main = world.Open(world.data.Link() / opened);
    world.m_ui->userInfo = [](SpO2UserInfo& user, std::wstring&) {
        user.SetName(std::wstring_view(L"Jon Berg"));
        return IDOK;
    };
    ASSERT_TRUE(main.OnCommand(MainCommand::UserInfo));
    const std::string after = ReadFileBytes(world.data.Moved() / "night.SpO2");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after.substr(0, 856), before.substr(0, 856)) << "the user block was not written";
    EXPECT_EQ(after.substr(856), before.substr(856));
    EXPECT_EQ(world.boxes.texts, std::vector<std::wstring>{});
    world.data.ExpectKept();
}

void GenerateReport()
{
    MainWorld world;
    CDlgSpO2Main& main = world.Open(world.Recording());
    ASSERT_TRUE(main.OnCommand(MainCommand::GenerateReport));
    EXPECT_EQ(world.boxes.texts, std::vector<std::wstring>{GetLngText(STR_MakesureGenerateReport)});
    const std::vector<std::string> made = world.data.Entries();
    EXPECT_NE(std::find(made.begin(), made.end(), "night.pdf"), made.end()) << ::testing::PrintToString(made);
    world.data.ExpectKept();
}

// Export into the Data folder, chosen in the folder browser.
void Export()
{
    MainWorld world;
    Clock::SetNowSource([] { return LocalTimePoint(2019, 5, 3, 14, 5, 9); });
    CDlgSpO2Main& main = world.Open(world.Recording());
    const ScopedFolderBrowserResponder browse([&](const FolderBrowseRequest&, QFileDialog&) {
        return std::optional<std::wstring>(Paths::ToWide(world.data.Link()));
    });
    ASSERT_TRUE(main.OnCommand(MainCommand::Export));
    EXPECT_EQ(world.boxes.texts, std::vector<std::wstring>{L"Export success!"});
    EXPECT_EQ(world.data.Entries("Mara Lind"),
              (std::vector<std::string>{"Mara Lind_20190503140509.jpg", "Mara Lind_20190503140509.xml"}));
    world.data.ExpectKept();
}

void PrintIntoAPdfFile()
{
    MainWorld world;
    world.Open(world.Recording());
    ASSERT_TRUE(world.PrintIntoPdf(world.data.Link() / "printed.pdf"));
    EXPECT_EQ(world.boxes.texts, std::vector<std::wstring>{});
    EXPECT_GT(fs::file_size(world.data.Moved() / "printed.pdf"), 1000u);
    world.data.ExpectKept();
}

// ---- The review's Save As.

void SaveACopy()
{
    ReviewProgramFolder folder;
    fs::remove(folder.Path() / "Data");
    const MovedData data(folder.Path());
    WriteFileBytes(data.Moved() / "r.SpO2", ReviewTestRecording(600));
    FakeReviewHost host;
    ReviewCore review{host, host, &host};
    ASSERT_TRUE(review.LoadRecording(Paths::ToWide(data.Link() / "r.SpO2")));
    host.saveChoice = Paths::ToWide(data.Link() / "copy.SpO2");
    EXPECT_EQ(review.SaveAs(), *host.saveChoice);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(ReadFileBytes(data.Moved() / "copy.SpO2"), ReadFileBytes(data.Moved() / "r.SpO2"));
    data.ExpectKept();
}

struct Flow {
    const char* name;
    std::function<void()> run;
};

void PrintTo(const Flow& flow, std::ostream* os)
{
    *os << flow.name;
}

const Flow kFlows[] = {
    {"run the demo", RunTheDemo},
    {"record and save", RecordAndSave},
    {"save a downloaded record", SaveADownloadedRecord},
    {"open a recording", OpenFile},
    {"open a recording by its name in Data", QueryUserFile},
    {"rewrite the user block", [] { RewriteTheUserBlock("night.SpO2"); }},
    {"rewrite the user block of a link picked in Data", [] { RewriteTheUserBlock("picked.SpO2"); }},
    {"generate a report", GenerateReport},
    {"export into Data", Export},
    {"print into a PDF file in Data", PrintIntoAPdfFile},
    {"save a copy into Data", SaveACopy},
};

class DataElsewhere : public ::testing::TestWithParam<Flow> {
protected:
    void SetUp() override { TestApp(); }
    void TearDown() override
    {
        Clock::SetNowSource({});
        g_disk = Disk::SameFileSystem;
    }
};

TEST_P(DataElsewhere, WorksThroughTheUsersOwnLink)
{
    GetParam().run();
}

INSTANTIATE_TEST_SUITE_P(Flows, DataElsewhere, ::testing::ValuesIn(kFlows), CaseTestName<Flow>);

// The same flows with Data on a real other file system, below a folder of root's.
using DataOnAnotherDisk = DataElsewhere;

TEST_P(DataOnAnotherDisk, WorksThroughTheUsersOwnLink)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "a file system of its own needs a test running as root";
    }
    g_disk = Disk::OtherFileSystem;
    GetParam().run();
}

INSTANTIATE_TEST_SUITE_P(Flows, DataOnAnotherDisk, ::testing::ValuesIn(kFlows), CaseTestName<Flow>);

} // namespace
