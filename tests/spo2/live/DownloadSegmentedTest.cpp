// Downloads from segmented new-protocol devices: the catalogue of headers, the choice, each
// fragment method, gaps asked for again, a failed save, a record past the longest recording,
// Cancel and the end of the run.
#include "tests/spo2/live/DownloadFixture.h"

#include "common/base/Clock.h"
#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "platform/dialogs/MessageBox.h"
#include "common/files/RecordFile.h"
#include "common/text/CodePage.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/OwnWords.h"
#include "spo2/live/DownloadState.h"
#include "tests/support/SegmentBuilder.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TempFolder.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ShippedLanguages.h"
#include "tests/support/SourceFolder.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace download_test;

namespace {

// Checks segmented new-protocol downloads. It first tests the pure rules: which fragment method
// follows from the option and the device's mask, how block numbers wrap, when a gap is asked for
// again, and the dated folder's name. It then runs whole sessions on the DownloadTest fixture.
// Each session test scripts the device's replies with Script or the download_test helpers,
// connects, takes the catalogue, chooses records through the ui, and runs the manual clock until
// RunEnded or another predicate holds. Outcomes are read from the saved records, WM_CMD_DONE
// messages, written commands, message boxes, progress windows and StoredDataState. SegmentedStatus
// is the start status each segmented device here reports.
constexpr std::array<int, 4> SegmentedStatus{0x40, 0, 0, 0};

// Tests that repeat a session in a loop call Reset between passes. programFolder gives each test
// its own program folder for real saves.
class DownloadSegmentedTest : public DownloadTest {
protected:
    // The device with these recordings, fetched by fragment method 1 unless scripted more.
    void Script(const std::vector<StoredRecording>& recs, bool withPI, int mask = 1, bool series = true)
    {
        // withPI decides both what the catalogue announces and whether three series or two are
        // scripted. series = false leaves the series for the test to script itself, for instance
        // with lost blocks.
        ScriptNewStart(*device, SegmentedStatus, mask);
        ScriptSegmentedCatalogue(*device, recs, withPI);
        if (series) {
            for (const StoredRecording& r : recs) {
                for (int s = 0; s < (withPI ? 3 : 2); ++s) {
                    ScriptSegmentedSeries(*device, r, s);
                }
            }
        }
    }
    void Catalogue()
    {
        View().ReceiveStoredDataMenu();
        // An ASSERT here only ends this helper. Callers that wrap their helper in
        // ASSERT_NO_FATAL_FAILURE stop as well.
        ASSERT_TRUE(Run([this] { return CatalogueDone(); }, 5000));
    }
    void Receive(std::deque<std::pair<int, int>> choice)
    {
        ui.choice = std::move(choice);
        // The chooser's result is set together with the choice. The button test sets other results
        // itself and does not call this helper.
        ui.chooserResult = 1122;
        View().ReceiveStoredData();
    }

    // Connects to the new-protocol device, takes its catalogue and chooses the records.
    void ConnectAndReceive(std::deque<std::pair<int, int>> choice)
    {
        ConnectNew();
        Catalogue();
        Receive(std::move(choice));
    }

    // One record downloaded and saved into the data folder, to the run's end.
    void SaveOneRecordForReal()
    {
        // 30 samples without PI, fetched by method 1. realSave is turned on after the catalogue
        // and before the choice, so the file really goes into the program folder.
        Script({MakeRecording(1, 1, 30, false)}, false);
        ConnectNew();
        Catalogue();
        View().realSave = true;
        Receive({{1, 1}});
        ASSERT_TRUE(Run([this] { return RunEnded(); }, 10000));
    }

    TempProgramFolder programFolder;
};

} // namespace

TEST(DownloadRules, FragmentMethodByOptionAndDeviceMask)
{
    struct Case {
        int option;
        int mask;
        int method;
        int subType;
    };
    const Case cases[] = {
        {0, 3, 1, 1},   // no option: 4, 1, 2 in that order
        {0, 7, 4, 4},
        {0, 2, 2, 3},
        {0, 0, 0, 0},
        {2, 7, 2, 3},   // the option, when the device offers it
        {2, 5, 0, 0},   // not offered: nothing is asked for
        {3, 7, 0, 0},   // offered, but not a single method
        {4, 4, 4, 4},
        {1, 1, 1, 1},
    };
    // From the table, with no option and mask 3, method 4 is not offered, so 1 is taken before 2.
    // FragmentSubType then maps method 1 to sub type 1, 2 to 3 and 4 to 4, and 0 stays 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.option << " / " << c.mask);
        EXPECT_EQ(ChooseFragmentMethod(c.option, c.mask), c.method);
        EXPECT_EQ(FragmentSubType(ChooseFragmentMethod(c.option, c.mask)), c.subType);
    }
}

TEST(DownloadRules, BlockNumbersWrapAtFourteenBits)
{
    // ExpectedBlock is the sample index divided by 27, modulo 16384. For example, 27 * 16385 + 3
    // gives 16385, which wraps to 1. NextBlock wraps 16383 to 0 and gives 0 after -1.
    EXPECT_EQ(ExpectedBlock(0), 0);
    EXPECT_EQ(ExpectedBlock(26), 0);
    EXPECT_EQ(ExpectedBlock(27), 1);
    EXPECT_EQ(ExpectedBlock(27u * 16383), 16383);
    EXPECT_EQ(ExpectedBlock(27u * 16384), 0);
    EXPECT_EQ(ExpectedBlock(27u * 16385 + 3), 1);
    EXPECT_EQ(NextBlock(-1), 0);
    EXPECT_EQ(NextBlock(16383), 0);
}

TEST(DownloadRules, AGapIsAskedForOnceThenAfterTheWaitAtMostReSendNumTimes)
{
    SeriesTracker tracker;
    // With ReSendNum 3, gap 5 is granted at 1000. It is not granted again until 2000 ms have
    // passed, so it is granted at 3000 and 5000. The ask at 9000 is refused, although the wait is
    // long enough.
    EXPECT_TRUE(tracker.ShouldAsk(5, 1000, 3));
    EXPECT_FALSE(tracker.ShouldAsk(5, 1500, 3));
    EXPECT_FALSE(tracker.ShouldAsk(5, 2999, 3));
    EXPECT_TRUE(tracker.ShouldAsk(5, 3000, 3));
    EXPECT_TRUE(tracker.ShouldAsk(5, 5000, 3));
    EXPECT_FALSE(tracker.ShouldAsk(5, 9000, 3));
    // A new gap is asked for at once.
    EXPECT_TRUE(tracker.ShouldAsk(6, 9001, 3));
    // Progressed resets the wait, so gap 6 is granted again only 1 ms later.
    tracker.Progressed();
    EXPECT_TRUE(tracker.ShouldAsk(6, 9002, 3));
}

TEST(DownloadRules, TheDatedFolder)
{
    // Fields run from year to second with zero padding, and the name ends in a backslash.
    EXPECT_EQ(DatedFolderName(2024, 3, 5, 9, 7, 1), L"20240305090701\\");
}

TEST_F(DownloadSegmentedTest, TwoRecordsWithPIAreFetchedSeriesBySeriesAndTheRunEndsOnceAfterTheLastSave)
{
    const std::vector<StoredRecording> recs = {MakeRecording(1, 1, 60, true), MakeRecording(1, 2, 40, true, 3)};
    // Mask 3 offers methods 1 and 2; with no option set, method 1 is used, as in the rules table.
    Script(recs, true, 3);
    ConnectNew();
    Catalogue();
    const StoredDataState& stored = View().GetStoredData();
    ASSERT_EQ(stored.users.size(), 1u);
    ASSERT_EQ(stored.users[0].segments.size(), 2u);
    EXPECT_EQ(stored.users[0].name, "ANNA");
    EXPECT_EQ(stored.users[0].segments[0].length, 60);
    EXPECT_EQ(stored.users[0].segments[1].length, 40);
    EXPECT_EQ(stored.users[0].segments[1].start.GetMinute(), 12);

    Receive({{1, 1}, {1, 2}});
    ASSERT_TRUE(Run([this] { return RunEnded(); }, 20000));
    Run([] { return false; }, 500);

    ASSERT_EQ(View().saved.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(View().saved[i].samples4, Expected4(recs[i])) << i;
        EXPECT_TRUE(View().saved[i].samples2.empty());
        EXPECT_EQ(View().saved[i].segment, static_cast<int>(i));
    }
    // Result 0 in the single WM_CMD_DONE marks a run that ended well.
    EXPECT_EQ(CmdDone(), (std::vector<RecordedMessage>{{WM_CMD_DONE, 0xA6, 0}}));
    EXPECT_EQ(stored.downloadedFiles, (std::vector<std::wstring>{L"/data/rec0.SpO2", L"/data/rec1.SpO2"}));
    // Two records of one user: a dated folder under the data folder, where both go.
    const std::wstring folder = View().saved[0].folder;
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(std::filesystem::is_directory(Paths::Resolve(L".\\Data\\" + folder)));
    EXPECT_EQ(View().saved[1].folder, folder);
    // The run ended well: the merge program was asked to join them and the run's folder is let go.
    EXPECT_FALSE(stored.mergeWanted);
    EXPECT_TRUE(stored.datedFolder.empty());
    // Each series asked for once, from block 0, by method 1.
    for (const StoredRecording& r : recs) {
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(Count(TransferRequest(1, s, r, 0)), 1) << s;
        }
    }
    EXPECT_FALSE(AnyDelete());
    // One progress window per record; positions over three series of the record.
    ASSERT_EQ(ui.progress.size(), 2u);
    for (const auto& log : ui.progress) {
        EXPECT_FALSE(log->open);
        EXPECT_EQ(log->endsPosted, 1);
        EXPECT_EQ(log->caption, L"Receiving device stored data...");
        // Positions never go back and end at 100. The first is 27 * 100 / 180 = 15 with integer
        // division.
        EXPECT_TRUE(std::is_sorted(log->positions.begin(), log->positions.end()));
        EXPECT_EQ(log->positions.back(), 100);
    }
    EXPECT_EQ(ui.progress[0]->text, L"User Index : 1,Data Index : 1.");
    EXPECT_EQ(ui.progress[1]->text, L"User Index : 1,Data Index : 2.");
    // 60 samples with PI: 27 of 180 after the first block, 100 % after the last PI block.
    EXPECT_EQ(ui.progress[0]->positions.front(), 27 * 100 / 180);
    // Afterwards the session is live again and no user is current (-1).
    EXPECT_EQ(View().GetSessionState(), SessionState::Live);
    EXPECT_EQ(stored.currentUser, -1);
}

// What another user sharing the Data folder put at the dated folders' names first.
struct PlantedCase {
    // Shown as the parameter's label by PrintTo and as the instance's name.
    const char* name;
    bool link; // else a folder of theirs
};

void PrintTo(const PlantedCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlantedDatedFolderTest : public DownloadSegmentedTest, public ::testing::WithParamInterface<PlantedCase> {};

// Another user has made the dated folders of the next minutes first (or links in their place,
// leading to a folder of the user's). The run's records never go there: that is said once, and
// each record is saved on its own in the data folder, not joined.
TEST_P(PlantedDatedFolderTest, TheRecordsAreSavedOneByOneInTheDataFolder)
{
    // Skipped where OtherUser cannot act as a second user.
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's folders need a test running as root";
    }
    const std::filesystem::path program = programFolder.Path();
    const std::filesystem::path data = program / "Data";
    const std::filesystem::path mine = program / "mine";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(mine);
    // The program folder at 0711 can be passed through by others. Data gets the group
    // OtherUser::kUid and mode 0770, so the other user can create entries in it.
    ASSERT_EQ(::chmod(program.c_str(), 0711), 0);
    ASSERT_EQ(::chown(data.c_str(), ::geteuid(), OtherUser::kUid), 0);
    ASSERT_EQ(::chmod(data.c_str(), 0770), 0);
    std::vector<std::string> planted;
    const Clock::TimePoint now = Clock::Now();
    // One name per second for the next 400 seconds of wall time, in the dated folder's pattern
    // without the trailing backslash. Whichever second the run picks, its folder name is already
    // taken.
    for (int second = 0; second < 400; ++second) {
        const std::tm t = Clock::LocalTime(now + std::chrono::seconds(second));
        char name[32];
        std::strftime(name, sizeof name, "%Y%m%d%H%M%S", &t);
        planted.push_back(name);
    }
    ASSERT_TRUE(OtherUser::Run([&] {
        for (const std::string& name : planted) {
            const std::filesystem::path at = data / name;
            // Runs as the other user and puts a link to mine, or a directory with mode 0777, at
            // every name. Any failure fails the setup.
            if ((GetParam().link ? ::symlink(mine.c_str(), at.c_str()) : ::mkdir(at.c_str(), 0777)) != 0) {
                return false;
            }
        }
        return true;
    }));

    const std::vector<StoredRecording> recs = {MakeRecording(1, 1, 30, false), MakeRecording(1, 2, 20, false, 1)};
    Script(recs, false);
    ConnectNew();
    Catalogue();
    View().realSave = true;
    Receive({{1, 1}, {1, 2}});
    ASSERT_TRUE(Run([this] { return RunEnded(); }, 10000));
    Run([] { return false; }, 500);

    // Exactly one box opens with the refusal text, under the file-name error caption.
    int said = 0;
    for (const auto& box : ui.Boxes()) {
        if (box.text.starts_with(GetLngText(STR_JoinFolderRefused))) {
            ++said;
            EXPECT_EQ(box.caption, GetLngText(STR_FilenameError));
        }
    }
    EXPECT_EQ(said, 1);
    EXPECT_EQ(CmdDone(), (std::vector<RecordedMessage>{{WM_CMD_DONE, 0xA6, 0}}));
    const StoredDataState& stored = View().GetStoredData();
    ASSERT_EQ(stored.downloadedFiles.size(), 2u);
    // Each file lies directly in Data, is a regular file and not a link, and has the .SpO2
    // extension.
    for (const std::wstring& file : stored.downloadedFiles) {
        const std::filesystem::path native = Paths::Resolve(file);
        EXPECT_EQ(native.parent_path(), data) << file;
        EXPECT_EQ(native.extension(), ".SpO2") << file;
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(native))) << file;
    }
    // Nothing reached the folder the links lead to, and the other user's folders stay empty.
    EXPECT_TRUE(std::filesystem::is_empty(mine));
    for (const std::string& name : planted) {
        if (!GetParam().link) {
            EXPECT_TRUE(std::filesystem::is_empty(data / name)) << name;
        }
    }
    EXPECT_FALSE(stored.mergeWanted);
}

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(Planted, PlantedDatedFolderTest,
                         ::testing::Values(PlantedCase{"OthersFolder", false}, PlantedCase{"Link", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The user moved Data to a bigger disk and linked it back: the run's dated folder is made in
// the folder the link leads to, both records go into it, and the link stays.
TEST_F(DownloadSegmentedTest, TheDatedFolderIsMadeWhereTheUsersOwnDataLinkLeads)
{
    // Data is a link to a Data folder in another temporary folder.
    const TempFolder disk;
    const std::filesystem::path data = programFolder.Path() / "Data";
    std::filesystem::create_directories(disk / "Data");
    std::filesystem::create_directory_symlink(disk / "Data", data);

    const std::vector<StoredRecording> recs = {MakeRecording(1, 1, 30, false), MakeRecording(1, 2, 20, false, 1)};
    Script(recs, false);
    ConnectNew();
    Catalogue();
    View().realSave = true;
    Receive({{1, 1}, {1, 2}});
    ASSERT_TRUE(Run([this] { return RunEnded(); }, 10000));
    Run([] { return false; }, 500);

    // Only the run's summary is told: no folder or file was refused.
    for (const auto& box : ui.Boxes()) {
        // A box under the file-name error caption would mean a folder or file was refused.
        EXPECT_NE(box.caption, GetLngText(STR_FilenameError)) << CodePage::WideToUtf8(box.text);
    }
    const StoredDataState& stored = View().GetStoredData();
    ASSERT_EQ(stored.downloadedFiles.size(), 2u);
    std::set<std::filesystem::path> folders;
    for (const std::wstring& file : stored.downloadedFiles) {
        const std::filesystem::path native = Paths::Resolve(file);
        // Paths are seen through the link. Each file's folder sits in Data, and the same file lies
        // as a regular file in disk/Data under that folder's name.
        EXPECT_EQ(native.parent_path().parent_path(), data) << CodePage::WideToUtf8(file);
        const std::filesystem::path lies = disk / "Data" / native.parent_path().filename() / native.filename();
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(lies))) << lies;
        folders.insert(native.parent_path());
    }
    EXPECT_EQ(folders.size(), 1u) << "both records in the run's one dated folder";
    EXPECT_EQ(std::filesystem::read_symlink(data), disk / "Data");
}

TEST_F(DownloadSegmentedTest, OneRecordMakesNoDatedFolderAndStrayEndMessagesChangeNothing)
{
    const std::vector<StoredRecording> recs = {MakeRecording(1, 1, 30, false)};
    Script(recs, false);
    ConnectAndReceive({{1, 1}});
    ASSERT_TRUE(Run([this] { return RunEnded(); }, 10000));
    // A single record needs no dated folder.
    EXPECT_TRUE(View().GetStoredData().datedFolder.empty());
    ASSERT_EQ(View().saved.size(), 1u);
    EXPECT_EQ(View().saved[0].samples2, Expected2(recs[0]));

    const size_t writes = written.size();
    // These stray messages arrive after the run has ended: a progress of 100, a progress of -1,
    // and a done. None of them may cause a second save, a second WM_CMD_DONE or a new progress
    // window.
    View().Token()->Post(WM_DOWNLOAD_PROGRESS, 100, 100);
    View().Token()->Post(WM_DOWNLOAD_PROGRESS, static_cast<WPARAM>(-1), 0);
    View().Token()->Post(WM_DOWNLOAD_DONE, 0, 0);
    Run([] { return false; }, 200);
    EXPECT_EQ(View().saveCalls, 1);
    EXPECT_EQ(CmdDone().size(), 1u);
    EXPECT_EQ(ui.progress.size(), 1u);
    // Only the stops of the record's own end went out; no transfer started again.
    for (size_t i = writes; i < written.size(); ++i) {
        // A transfer write with second byte 2 passes. Any other second byte would mean a transfer
        // started again.
        EXPECT_FALSE(written[i][0] == NewCmdStoredTransfer && written[i][1] != 2) << i;
    }
}

// A plain file where the data folder should be: the record is not saved, nothing is written,
// and the box names the data folder and why, in the user's language (not a descriptor's error
// from writing into no folder at all).
TEST_F(DownloadSegmentedTest, APlainFileWhereTheDataFolderShouldBeStopsTheSaveWithItsReason)
{
    const std::filesystem::path program = programFolder.Path();
    // Only the German language file is copied in and loaded. A count from LoadLanguage that is not
    // positive fails the test.
    std::filesystem::create_directories(program / "Language");
    std::filesystem::copy_file(SourceFolder() / "res" / "spo2" / "Language" / "German.lng", program / "Language" / "German.lng");
    UseSpO2WordsForFileRefusals();
    ASSERT_GT(LoadLanguage(L"German.lng"), 0);
    // A plain file named Data takes the data folder's place.
    WriteFileBytes(program / "Data", "in the data folder's place");
    auto before = FolderSnapshot(program);

    ASSERT_NO_FATAL_FAILURE(SaveOneRecordForReal());
    EXPECT_EQ(CmdDone(), (std::vector<RecordedMessage>{{WM_CMD_DONE, 0xA6, 4}}));
    // The expected box names the Data path and its German reason, under the file-name error
    // caption with an error icon.
    const RecordingLiveViewUi::Box told{Paths::ToWide(program / "Data") + L"\n\nIst kein Verzeichnis.", GetLngText(STR_FilenameError),
                                        MB_ICONERROR};
    EXPECT_NE(std::find(ui.Boxes().begin(), ui.Boxes().end(), told), ui.Boxes().end());
    // Nothing of the record was written (the settings the run keeps are no part of it).
    auto after = FolderSnapshot(program);
    // The settings file is left out of the comparison, since the run may write it.
    after.erase("SpO2.ini");
    before.erase("SpO2.ini");
    EXPECT_EQ(after, before);
    // The same box is built and shown only to save a screenshot under the given name.
    const auto box = BuildMsgBox({told.text, told.caption, {GetLngText(BTN_Ok)}, nullptr, MsgBoxIcon::Hand});
    box->show();
    SaveShot(*box, QStringLiteral("SpO2_de_StoredRecordSave_refused"));
    box->hide();
    LoadLanguage(L"");
}

class DataLinkInSharedFolderTest : public DownloadSegmentedTest, public ::testing::WithParamInterface<std::string> {
protected:
    // Runs even after a failed assertion, so the language and error words a test chose never reach
    // the next test.
    void TearDown() override
    {
        LoadLanguage(L"");
        SetOwnErrorWords({});
    }
};

// The user's own link as Data, in a program folder others may write: another user may have
// moved it there (a rename keeps a link's owner), so it is not followed. The record is not
// saved, nothing goes where the link leads, and the box names the program folder others may
// write with Data in brackets, and why and what to do, in the user's language.
TEST_P(DataLinkInSharedFolderTest, IsRefusedWithItsNameAndWhyInTheLanguage)
{
    const std::filesystem::path program = programFolder.Path();
    // The English text is read before the shipped language is loaded, so it can be compared
    // afterwards.
    const std::wstring english = GetLngText(STR_SharedFolderLinkInPlace);
    UseShippedLanguage(program, "spo2", GetParam());
    UseSpO2WordsForFileRefusals();
    const TempFolder disk;
    std::filesystem::create_directories(disk / "Data");
    std::filesystem::create_directory_symlink(disk / "Data", program / "Data");
    // Mode 0777 lets any user write the program folder, and that is what gets its Data link
    // refused.
    ASSERT_EQ(::chmod(program.c_str(), 0777), 0);

    ASSERT_NO_FATAL_FAILURE(SaveOneRecordForReal());
    EXPECT_EQ(CmdDone(), (std::vector<RecordedMessage>{{WM_CMD_DONE, 0xA6, 4}}));
    // The expected text is the program folder, the Data path in brackets, two line breaks, and the
    // translated reason ending with a full stop.
    const RecordingLiveViewUi::Box told{Paths::ToWide(program) + L" (" + Paths::ToWide(program / "Data") + L")\n\n" +
                                            GetLngText(STR_SharedFolderLinkInPlace) + L".",
                                        GetLngText(STR_FilenameError), MB_ICONERROR};
    EXPECT_NE(std::find(ui.Boxes().begin(), ui.Boxes().end(), told), ui.Boxes().end()) << CodePage::WideToUtf8(told.text);
    if (GetParam() != "English") {
        EXPECT_NE(GetLngText(STR_SharedFolderLinkInPlace), english);
    }
    // Nothing went where the link leads, and the link itself is kept.
    EXPECT_TRUE(std::filesystem::is_empty(disk / "Data"));
    EXPECT_TRUE(std::filesystem::is_symlink(program / "Data"));
    const auto box = BuildMsgBox({told.text, told.caption, {GetLngText(BTN_Ok)}, nullptr, MsgBoxIcon::Hand});
    box->show();
    SaveShot(*box, QStringLiteral("SpO2_%1_StoredRecordSave_DataLinkInSharedFolder").arg(QString::fromStdString(GetParam())));
    box->hide();
}

// One instance per shipped language, named by LanguageTestName.
INSTANTIATE_TEST_SUITE_P(Languages, DataLinkInSharedFolderTest, ::testing::ValuesIn(ShippedLanguages()), LanguageTestName);

TEST_F(DownloadSegmentedTest, EachFragmentMethodFetchesTheRecord)
{
    struct Case {
        int mask;
        int coding;   // of the blocks the device sends
    };
    // Each mask offers a single method. Mask 1 uses method 1 with delta blocks, mask 2 uses method
    // 2 with coding 3, and mask 4 uses method 4 with coding 4.
    for (const Case c : {Case{1, 1}, Case{2, 3}, Case{4, 4}}) {
        SCOPED_TRACE(c.mask);
        Reset();
        const StoredRecording r = MakeRecording(1, 1, 50, false, c.mask);
        Script({r}, false, c.mask, false);
        // Passing the mask to FragmentSubType only works because each mask here is a single
        // method, so the mask equals the chosen method.
        const int subType = FragmentSubType(c.mask);
        for (int s = 0; s < 2; ++s) {
            const Bytes blocks = c.coding == 1 ? Join(DeltaBlocks(r, s, true)) : Join(CodedBlocks(r, s, c.coding));
            device->On(TransferRequest(subType, s, r, 0)).Reply(blocks);
        }
        ConnectAndReceive({{1, 1}});
        ASSERT_TRUE(Run([this] { return RunEnded(); }, 10000));
        ASSERT_EQ(View().saved.size(), 1u);
        EXPECT_EQ(View().saved[0].samples2, Expected2(r));
        EXPECT_EQ(Count(TransferRequest(subType, 0, r, 0)), 1);
        EXPECT_EQ(Count(TransferRequest(subType, 1, r, 0)), 1);
    }
}

TEST_F(DownloadSegmentedTest, AMethodTheDeviceDoesNotOfferSendsNothingAndTheWatchdogEndsTheSession)
{
    // Option 2 with mask 5 gives method 0, as in the rules table. So no transfer is sent, and only
    // the watchdog ends the session.
    GetOptions().Set(L"BLEFragTransmitMethod", L"2");
    const StoredRecording r = MakeRecording(1, 1, 30, false);
    Script({r}, false, 5);
    ConnectAndReceive({{1, 1}});
    ASSERT_TRUE(Run([this] { return !View().IsSessionActive(); }, 10500));
    // A transfer write whose second byte is not 2 would be a request that must not have gone out.
    for (const Bytes& w : written) {
        EXPECT_FALSE(w[0] == NewCmdStoredTransfer && w[1] != 2) << "a transfer was requested";
    }
    EXPECT_EQ(ui.Boxes().back().text, L"Device is not responding!");
    EXPECT_TRUE(View().saved.empty());
    EXPECT_TRUE(CmdDone().empty());
}

TEST_F(DownloadSegmentedTest, ALostBlockIsAskedForFromTheFirstMissingBlockOnce)
{
    const StoredRecording r = MakeRecording(1, 1, 120, false);
    Script({r}, false, 1, false);
    const std::vector<Bytes> spo2 = DeltaBlocks(r, 0, true);
    // Join(spo2, 1) leaves block 1 out. The re-request from block 1 gets the blocks from 1 on.
    device->On(TransferRequest(1, 0, r, 0)).Reply(Join(spo2, 1));
    // This 0x9D command is dropped; the test only checks that it was sent once.
    device->On(New(0x9D, {2, 1, 1, 1, 0, 0})).Drop().Times(100);
    device->On(TransferRequest(1, 0, r, 1)).Reply(Join(DeltaBlocks(r, 0, true, 1)));
    ScriptSegmentedSeries(*device, r, 1);
    ConnectAndReceive({{1, 1}});
    ASSERT_TRUE(Run([this] { return RunEnded(); }, 10000));
    ASSERT_EQ(View().saved.size(), 1u);
    EXPECT_EQ(View().saved[0].samples2, Expected2(r));
    // Blocks 2, 3 and 4 all showed the same gap: asked for once.
    EXPECT_EQ(Count(TransferRequest(1, 0, r, 1)), 1);
    EXPECT_EQ(Count(New(0x9D, {2, 1, 1, 1, 0, 0})), 1);
}

TEST_F(DownloadSegmentedTest, AnUnansweredReRequestIsSentAgainAfterTwoSecondsAtMostReSendNumTimes)
{
    struct Case {
        int unanswered;
        int resend;
        bool completes;
        int asks;
    };
    // First case: one re-request is dropped with ReSendNum 10, the second ask is answered, and the
    // run completes. Second case: three are dropped with ReSendNum 3, all three asks go
    // unanswered, the run never ends, and the session closes.
    for (const Case c : {Case{1, 10, true, 2}, Case{3, 3, false, 3}}) {
        SCOPED_TRACE(c.unanswered);
        Reset();
        GetOptions().Set(L"ReSendNum", std::to_wstring(c.resend));
        const StoredRecording r = MakeRecording(1, 1, 80, false);
        Script({r}, false, 1, false);
        device->On(TransferRequest(1, 0, r, 0)).Reply(Join(DeltaBlocks(r, 0, true), 1));
        device->On(New(0x9D, {2, 1, 1, 1, 0, 0})).Drop().Times(100);
        device->On(TransferRequest(1, 0, r, 1)).Drop().Times(c.unanswered);
        device->On(TransferRequest(1, 0, r, 1)).Reply(Join(DeltaBlocks(r, 0, true, 1)));
        ScriptSegmentedSeries(*device, r, 1);
        ConnectAndReceive({{1, 1}});
        // No assert on the result here, because either outcome is checked below.
        Run([this] { return RunEnded() || !View().IsSessionActive(); }, 30000);
        EXPECT_EQ(Count(TransferRequest(1, 0, r, 1)), c.asks);
        EXPECT_EQ(View().saved.size(), c.completes ? 1u : 0u);
        EXPECT_EQ(RunEnded(), c.completes);
        if (!c.completes) {
            EXPECT_FALSE(View().IsSessionActive());
        }
        // The repeats lie at least two seconds apart.
        std::vector<uint64_t> ticks;
        // WriteTicks lines up with Writes and gives the manual-clock time of each write on the
        // last link.
        const auto& writes = links.Last().Writes();
        for (size_t i = 0; i < writes.size(); ++i) {
            if (writes[i] == TransferRequest(1, 0, r, 1)) {
                ticks.push_back(links.Last().WriteTicks()[i]);
            }
        }
        for (size_t i = 1; i < ticks.size(); ++i) {
            EXPECT_GE(ticks[i] - ticks[i - 1], 2000u);
        }
    }
}

TEST_F(DownloadSegmentedTest, ByOffsetALostBlockIsAskedForFromTheFirstMissingSample)
{
    const StoredRecording r = MakeRecording(1, 1, 70, false);
    // Mask 2 selects method 2, which asks with sub type 3 and resumes by sample offset.
    Script({r}, false, 2, false);
    const std::vector<Bytes> spo2 = CodedBlocks(r, 0, 3);
    device->On(TransferRequest(3, 0, r, 0)).Reply(Join(spo2, 1));
    device->On(New(0x9D, {2, 1, 1, 1, 0, 0})).Drop().Times(100);
    // From sample 21 on, numbered from 0 again.
    device->On(TransferRequest(3, 0, r, 21)).Reply(Join(CodedBlocks(r, 0, 3, 21)));
    device->On(TransferRequest(3, 1, r, 0)).Reply(Join(CodedBlocks(r, 1, 3)));
    ConnectAndReceive({{1, 1}});
    ASSERT_TRUE(Run([this] { return RunEnded(); }, 10000));
    ASSERT_EQ(View().saved.size(), 1u);
    EXPECT_EQ(View().saved[0].samples2, Expected2(r));
    EXPECT_EQ(Count(TransferRequest(3, 0, r, 21)), 1);
}

TEST_F(DownloadSegmentedTest, AFailedSaveLetsTheOtherRecordsComeAndEndsTheRunAsFailed)
{
    const std::vector<StoredRecording> recs = {MakeRecording(1, 1, 30, false), MakeRecording(1, 2, 30, false, 1)};
    Script(recs, false);
    ConnectNew();
    Catalogue();
    // failAt {0} makes the first save fail. The second record must still be fetched and saved.
    View().failAt = {0};
    Receive({{1, 1}, {1, 2}});
    ASSERT_TRUE(Run([this] { return RunEnded(); }, 10000));
    Run([] { return false; }, 1000);
    EXPECT_EQ(CmdDone(), (std::vector<RecordedMessage>{{WM_CMD_DONE, 0xA6, 4}}));
    // The summary box names the failure.
    ASSERT_FALSE(ui.Boxes().empty());
    // The summary is the last box. It has an error icon and names user 1, record 1.
    EXPECT_NE(ui.Boxes().back().text.find(L"User Index: 1, Data Index: 1 failed!"), std::wstring::npos);
    EXPECT_EQ(ui.Boxes().back().type & MB_ICONERROR, static_cast<unsigned>(MB_ICONERROR));
    EXPECT_EQ(Count(TransferRequest(1, 0, recs[1], 0)), 1);
    ASSERT_EQ(View().saved.size(), 1u);
    EXPECT_EQ(View().saved[0].segment, 1);
    EXPECT_FALSE(AnyDelete());
}

// A segment header's count has room for years of samples. A record announced as the longest
// recording is fetched; one announced past it is not asked for at all (the device keeps it),
// the run goes on with the next record and its summary says why the first failed.
TEST_F(DownloadSegmentedTest, ARecordAnnouncedPastTheLongestRecordingIsNotFetched)
{
    struct Case {
        const char* what;
        int announced;
        bool fetched;
    };
    const Case cases[] = {
        {"the longest recording", kMostRecordingSamples, true},
        {"one sample past it", kMostRecordingSamples + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        // The first record announces the case's count; the second, with 30 samples, always follows
        // it.
        const std::vector<StoredRecording> recs = {MakeRecording(1, 1, c.announced, false),
                                                   MakeRecording(1, 2, 30, false, 1)};
        Script(recs, false, 1, false);
        for (int s = 0; s < 2; ++s) {
            ScriptSegmentedSeries(*device, recs[1], s);
        }
        ConnectNew();
        Catalogue();
        ASSERT_EQ(View().GetStoredData().users[0].segments[0].length, c.announced);
        Receive({{1, 1}, {1, 2}});
        // A record of the longest length would take long to fetch, so only its first request and a
        // summary without "failed" are checked.
        if (c.fetched) {
            EXPECT_TRUE(Run([&] { return Count(TransferRequest(1, 0, recs[0], 0)) == 1; }, 5000));
            EXPECT_EQ(View().GetStoredData().downloadSummary.find(L"failed"), std::wstring::npos);
            continue;
        }
        ASSERT_TRUE(Run([this] { return RunEnded(); }, 10000));
        Run([] { return false; }, 1000);
        EXPECT_EQ(Count(TransferRequest(1, 0, recs[0], 0)), 0);
        ASSERT_EQ(View().saved.size(), 1u);
        EXPECT_EQ(View().saved[0].segment, 1);
        EXPECT_EQ(View().saved[0].samples2, Expected2(recs[1]));
        EXPECT_EQ(CmdDone(), (std::vector<RecordedMessage>{{WM_CMD_DONE, 0xA6, 4}}));
        ASSERT_FALSE(ui.Boxes().empty());
        // The reason is STR_RecordingTooLong with kMostRecordingDays filled in.
        EXPECT_NE(ui.Boxes().back().text.find(L"User Index: 1, Data Index: 1 failed! "
                                               + FormatLngText(GetLngText(STR_RecordingTooLong), {kMostRecordingDays})),
                  std::wstring::npos)
            << CodePage::WideToUtf8(ui.Boxes().back().text);
        EXPECT_FALSE(AnyDelete());
    }
}

TEST_F(DownloadSegmentedTest, CancelStopsTheTransferDropsEverythingAndReportsNoEnd)
{
    const std::vector<StoredRecording> recs = {MakeRecording(1, 1, 200, false), MakeRecording(1, 2, 30, false)};
    Script(recs, false, 1, false);
    const std::vector<Bytes> spo2 = DeltaBlocks(recs[0], 0, true);
    // Two blocks, then the rest much later.
    device->On(TransferRequest(1, 0, recs[0], 0))
        .Reply(Join({spo2[0], spo2[1]}))
        .Then(Join(std::vector<Bytes>(spo2.begin() + 2, spo2.end())), 3000);
    ConnectAndReceive({{1, 1}, {1, 2}});
    ASSERT_TRUE(Run([this] { return !ui.progress.empty(); }, 3000));
    // Stops are counted before Cancel so that a new one shows up below.
    const int stops = Count(New(0x9D, {2, 127, 127, 127, 0, 0}));
    ui.CancelProgress();
    Run([] { return false; }, 5000);
    EXPECT_GT(Count(New(0x9D, {2, 127, 127, 127, 0, 0})), stops);
    EXPECT_TRUE(View().saved.empty());
    EXPECT_EQ(View().saveCalls, 0);
    EXPECT_TRUE(CmdDone().empty());
    const StoredDataState& stored = View().GetStoredData();
    // Everything received is dropped and stopAccepting stays set, yet the session itself stays
    // open.
    EXPECT_TRUE(stored.spo2Series.empty());
    EXPECT_TRUE(stored.checkedRecords.empty());
    EXPECT_TRUE(stored.stopAccepting);
    // The blocks that came after Cancel opened no window.
    EXPECT_EQ(ui.progress.size(), 1u);
    EXPECT_FALSE(ui.progress[0]->open);
    EXPECT_EQ(Count(TransferRequest(1, 0, recs[1], 0)), 0);
    EXPECT_FALSE(AnyDelete());
    EXPECT_TRUE(View().IsSessionActive());
}

TEST_F(DownloadSegmentedTest, ALinkDroppedAtAnyStageSavesNothingMoreAndReportsNoEnd)
{
    struct Case {
        const char* stage;
        std::function<bool(DownloadSegmentedTest&)> reached;
        size_t savedBefore;
    };
    const std::vector<StoredRecording> recs = {MakeRecording(1, 1, 60, true), MakeRecording(1, 2, 60, true, 2)};
    // savedBefore is how many records were saved before the drop; only the between-records stage
    // has one.
    const Case cases[] = {
        {"catalogue", [](DownloadSegmentedTest& t) { return t.View().GetStoredData().users.size() == 1; }, 0},
        {"SpO2 series", [](DownloadSegmentedTest& t) { return !t.View().GetStoredData().spo2Series.empty(); }, 0},
        {"pulse series", [](DownloadSegmentedTest& t) { return !t.View().GetStoredData().pulseSeries.empty(); }, 0},
        {"PI series", [](DownloadSegmentedTest& t) { return !t.View().GetStoredData().piSeries.empty(); }, 0},
        {"between records", [](DownloadSegmentedTest& t) { return t.View().saved.size() == 1; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        Reset();
        ScriptNewStart(*device, SegmentedStatus, 1);
        ScriptSegmentedCatalogue(*device, recs, true);
        for (const StoredRecording& r : recs) {
            for (int s = 0; s < 3; ++s) {
                // Block by block, so that every stage lasts a while.
                const std::vector<Bytes> blocks = DeltaBlocks(r, s, true);
                // Then queues each later block 100 ms after the one before it.
                auto& rule = device->On(TransferRequest(1, s, r, 0)).Reply(blocks[0]);
                for (size_t b = 1; b < blocks.size(); ++b) {
                    rule.Then(blocks[b], 100);
                }
            }
        }
        ConnectNew();
        View().ReceiveStoredDataMenu();
        // In the catalogue stage no records are chosen, so the drop comes while the headers
        // arrive.
        if (std::string(c.stage) != "catalogue") {
            ASSERT_TRUE(Run([this] { return CatalogueDone(); }, 5000));
            Receive({{1, 1}, {1, 2}});
        }
        ASSERT_TRUE(Run([&] { return c.reached(*this); }, 10000));
        // Report(LinkStatus::Lost) tells the session its last link is gone.
        links.Last().Report(LinkStatus::Lost);
        Run([] { return false; }, 3000);
        EXPECT_FALSE(View().IsSessionActive());
        EXPECT_EQ(View().saved.size(), c.savedBefore);
        EXPECT_TRUE(CmdDone().empty());
        EXPECT_FALSE(AnyDelete());
        for (const auto& log : ui.progress) {
            EXPECT_FALSE(log->open);
        }
        // No record is left marked as checked after the drop.
        EXPECT_TRUE(View().GetStoredData().checkedRecords.empty());
    }
}

TEST_F(DownloadSegmentedTest, TheWatchdogWatchesTheCatalogue)
{
    const std::vector<StoredRecording> recs = {MakeRecording(1, 1, 30, false), MakeRecording(1, 2, 30, false)};
    ScriptNewStart(*device, SegmentedStatus, 1);
    device->On(New(0x90, {6})).Reply(NewPackets::StoredSummary(6, 2, 2));
    // The first header comes, the second never.
    device->On(New(0x9C, {1})).Reply(NewPackets::ReplyEC(0, false, 1, 1, recs[0].start, 30, "ANNA")).Times(1);
    device->On(New(0x9C, {1})).Drop().Times(100);
    // ReSendNum 100 keeps the re-asks going, so the watchdog, not the retry limit, ends the
    // session.
    GetOptions().Set(L"ReSendNum", L"100");
    ConnectNew();
    View().ReceiveStoredDataMenu();
    // Replies keep it alive; 10 s after the last one the session ends.
    EXPECT_FALSE(Run([this] { return !View().IsSessionActive(); }, 9000));
    EXPECT_TRUE(Run([this] { return !View().IsSessionActive(); }, 2000));
    EXPECT_FALSE(CatalogueDone());
    EXPECT_EQ(ui.Boxes().back().text, L"Device is not responding!");
}

TEST_F(DownloadSegmentedTest, HeadersNamingUserOrSegmentZeroFillNothing)
{
    ScriptNewStart(*device, SegmentedStatus, 1);
    device->On(New(0x90, {6})).Reply(NewPackets::StoredSummary(6, 2, 2));
    // One header names user 0 and the other names segment 0. Both are dropped, so no user appears.
    device->On(New(0x9C, {1})).Reply(NewPackets::ReplyEC(0, false, 0, 1, {}, 30, "ZERO")).Times(1);
    device->On(New(0x9C, {1})).Reply(NewPackets::ReplyEC(0, true, 1, 0, {}, 30, "ZERO")).Times(1);
    ConnectNew();
    View().ReceiveStoredDataMenu();
    ASSERT_TRUE(Run([this] { return CatalogueDone(); }, 5000));
    EXPECT_TRUE(View().GetStoredData().users.empty());
}

TEST_F(DownloadSegmentedTest, AnEmptySegmentSummaryEndsTheCatalogue)
{
    ScriptNewStart(*device, SegmentedStatus, 1);
    // A summary of 0 and 0 ends the catalogue at once.
    device->On(New(0x90, {6})).Reply(NewPackets::StoredSummary(6, 0, 0));
    ConnectNew();
    View().ReceiveStoredDataMenu();
    ASSERT_TRUE(Run([this] { return CatalogueDone(); }, 3000));
    EXPECT_TRUE(View().GetStoredData().users.empty());
    // Records the catalogue does not hold are passed over: nothing is fetched, nothing ends.
    Receive({{1, 1}, {3, 9}});
    Run([] { return false; }, 500);
    for (const Bytes& w : written) {
        EXPECT_FALSE(w[0] == NewCmdStoredTransfer && w[1] != 2);
    }
    EXPECT_TRUE(CmdDone().empty());
    // No user is current (-1).
    EXPECT_EQ(View().GetStoredData().currentUser, -1);
}

TEST_F(DownloadSegmentedTest, ARecordingOfMoreThanSixteenThousandBlocksCompletes)
{
    // Block numbers wrap after 16,384 blocks (five days of samples).
    const int count = 16384 * 27 + 300;
    // count is 16384 * 27 + 300 = 442,668 samples, so the block numbers pass 16383 and start again
    // at 0 within the record.
    const StoredRecording r = MakeRecording(1, 1, count, false);
    Script({r}, false);
    ConnectAndReceive({{1, 1}});
    ASSERT_TRUE(Run([this] { return RunEnded(); }, 60000));
    ASSERT_EQ(View().saved.size(), 1u);
    EXPECT_EQ(View().saved[0].samples2, Expected2(r));
    EXPECT_EQ(CmdDone(), (std::vector<RecordedMessage>{{WM_CMD_DONE, 0xA6, 0}}));
    // No gap was seen at the wrap.
    for (const Bytes& w : written) {
        // A method-1 transfer write with a nonzero fifth or sixth byte would start past block 0;
        // the test counts that as a re-request.
        EXPECT_FALSE(w[0] == NewCmdStoredTransfer && w[1] == 1 && (w[5] != 0 || w[6] != 0));
    }
}

TEST_F(DownloadSegmentedTest, TheChoosersButtonsStartTheirActions)
{
    struct Case {
        int button;
        bool storedDataOnly;
        std::vector<std::string> deletes;
        int pendingAction;
        bool closes;
    };
    // Buttons 1000, 1106 and 1107 start deleting a record, a user or everything, and leave the
    // matching pending action. Cancel starts nothing and closes the view only in stored-data-only
    // mode.
    const Case cases[] = {
        {1000, false, {"record"}, PendingAction::Delete, false},
        {1106, false, {"user"}, PendingAction::DeleteUser, false},
        {1107, false, {"all"}, PendingAction::DeleteAll, false},
        {IDCANCEL, false, {}, PendingAction::None, false},
        {IDCANCEL, true, {}, PendingAction::None, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        Reset();
        const std::vector<StoredRecording> recs = {MakeRecording(1, 1, 30, false)};
        Script(recs, false);
        ConnectNew(false, c.storedDataOnly);
        Catalogue();
        ui.chooserResult = c.button;
        ui.choice = {{1, 1}};
        View().ReceiveStoredData();
        Run([] { return false; }, 200);
        EXPECT_EQ(View().deleteCalls, c.deletes);
        EXPECT_EQ(View().GetStoredData().pendingAction, c.pendingAction);
        EXPECT_EQ(host.MessagesOf(WM_CLOSE_VIEW).size(), c.closes ? 1u : 0u);
        // The last Enables call is false only in stored-data-only mode.
        EXPECT_EQ(!host.Enables().empty() && !host.Enables().back(), c.storedDataOnly);
        EXPECT_TRUE(View().saved.empty());
        // The chooser is shown exactly once in every case.
        EXPECT_EQ(ui.choosersShown, 1);
    }
}

TEST_F(DownloadSegmentedTest, ASegmentedDeviceWithNothingReadableGoesLiveOrCloses)
{
    for (const bool storedDataOnly : {false, true}) {
        SCOPED_TRACE(storedDataOnly);
        Reset();
        // Status {0x00, 0, 0, 0} offers nothing to read, so no catalogue comes.
        ScriptNewStart(*device, {0x00, 0, 0, 0}, 1);
        ConnectNew(false, storedDataOnly);
        const size_t before = written.size();
        View().ReceiveStoredDataMenu();
        Run([] { return false; }, 300);
        EXPECT_FALSE(CatalogueDone());
        EXPECT_EQ(host.MessagesOf(WM_CLOSE_VIEW).size(), storedDataOnly ? 1u : 0u);
        // Writing New(0x9B, {1}) is taken as going live again; in stored-data-only mode the view
        // closes instead.
        const bool liveAgain = std::count(written.begin() + static_cast<std::ptrdiff_t>(before), written.end(), New(0x9B, {1})) > 0;
        EXPECT_EQ(liveAgain, !storedDataOnly);
    }
}
