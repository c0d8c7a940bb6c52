// The record transfers of a variant device and the store behind them: the group-of-ten rule,
// the texts and names the records are stored under, and whole runs of a scripted device into
// real spot-check, step and case stores in a temporary folder.
#include "common/store/AdoDatabase.h"
#include "common/store/AdoRecordset.h"
#include "common/store/CaseStore.h"
#include "common/files/FolderHandle.h"
#include "common/text/CodePage.h"
#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "platform/dialogs/MessageBox.h"
#include "spo2/app/Folders.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/OwnWords.h"
#include "spo2/live/RecordStoreText.h"
#include "spo2/live/RecordTransfer.h"
#include "tests/spo2/live/LiveCoreFixture.h"
#include "tests/spo2/live/RecordRun.h"
#include "tests/support/DatabaseRows.h"
#include "tests/support/LocalTimePoint.h"
#include "tests/support/OtherUser.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ShippedLanguages.h"
#include "tests/support/TempFolder.h"
#include "tests/support/live/RecordDevice.h"

#include "common/store/CppSQLite3.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <tuple>

namespace {

// ---- The group-of-ten rule ----

struct StepCase {
    const char* name;
    int held, total, perPacket, reasks;
    int sequence;
    bool last;
    // expected
    int take, keep;
    bool askAgain, askNext, complete, giveUp;
    int heldAfter;
};

// Test names print the case name, not the bytes.
void PrintTo(const StepCase& c, std::ostream* os)
{
    *os << c.name;
}

class TransferStepTable : public ::testing::TestWithParam<StepCase> {};

TEST_P(TransferStepTable, DecidesAsTheGroupsOfTenDemand)
{
    const StepCase& c = GetParam();
    RecordTransferCursor cursor;
    cursor.Start(c.total, c.perPacket);
    cursor.held = c.held;
    cursor.mostHeld = c.held;
    cursor.reasks = c.reasks;
    const RecordTransferStep step = NextTransferStep(cursor, c.sequence, c.last, 10);
    EXPECT_FALSE(step.ignored);
    EXPECT_EQ(step.take, c.take);
    EXPECT_EQ(step.keep, c.keep);
    EXPECT_EQ(step.askAgain, c.askAgain);
    EXPECT_EQ(step.askNext, c.askNext);
    EXPECT_EQ(step.complete, c.complete);
    EXPECT_EQ(step.giveUp, c.giveUp);
    EXPECT_EQ(cursor.held, c.heldAfter);
    EXPECT_EQ(cursor.finished, c.complete || c.giveUp);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, TransferStepTable,
    ::testing::Values(
        //       name                          held tot p rs seq last  take keep  again  next  compl  giveup after
        StepCase{"InSequenceTakesOne", 3, 20, 1, 0, 3, false, 1, -1, false, false, false, false, 4},
        StepCase{"FourWhenThreeExpectedDropsTheGroup", 3, 20, 1, 0, 4, false, 0, 0, true, false, false, false, 0},
        StepCase{"GapInSecondGroupKeepsTheFirst", 13, 40, 1, 0, 5, false, 0, 10, true, false, false, false, 10},
        StepCase{"GapAtTheStartKeepsNothing", 0, 20, 1, 0, 1, false, 0, -1, true, false, false, false, 0},
        StepCase{"TenthPacketAsksForTheNextGroup", 9, 20, 1, 0, 9, false, 1, -1, false, true, false, false, 10},
        StepCase{"TenthPacketWithLastBitCompletes", 9, 20, 1, 0, 9, true, 1, -1, false, false, true, false, 10},
        StepCase{"TotalReachedWithoutLastBitCompletes", 4, 5, 1, 0, 4, false, 1, -1, false, false, true, false, 5},
        StepCase{"LastBitBeforeTotalCompletesWithWhatCame", 2, 9, 1, 0, 2, true, 1, -1, false, false, true, false, 3},
        StepCase{"LastBitOutOfSequenceAsksAgain", 2, 9, 1, 0, 5, true, 0, 0, true, false, false, false, 0},
        StepCase{"PairsNeverPassTheTotal", 6, 7, 3, 0, 2, true, 1, -1, false, false, true, false, 7},
        StepCase{"SamplesGroupIsSixtyEntries", 66, 600, 6, 0, 3, false, 0, 60, true, false, false, false, 60},
        StepCase{"EleventhReaskWithoutProgressGivesUp", 0, 20, 1, 10, 4, false, 0, -1, false, false, false, true, 0},
        StepCase{"ProgressClearsTheReasks", 0, 20, 1, 9, 0, false, 1, -1, false, false, false, false, 1},
        StepCase{"EmptyRecordCompletesOnItsFirstPacket", 0, 0, 6, 0, 0, true, 0, -1, false, false, true, false, 0}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return info.param.name; });

TEST(TransferStep, AfterAskingAgainStraysWaitForTheGroup)
{
    RecordTransferCursor cursor;
    cursor.Start(30, 1);
    for (int seq = 0; seq < 10; ++seq) {
        NextTransferStep(cursor, seq, false, 10);
    }
    NextTransferStep(cursor, 0, false, 10);
    NextTransferStep(cursor, 1, false, 10);
    // Packet 2 of the second group is lost: 3 asks for the group again, 4..9 are strays.
    EXPECT_TRUE(NextTransferStep(cursor, 3, false, 10).askAgain);
    EXPECT_EQ(cursor.held, 10);
    for (int seq = 4; seq < 10; ++seq) {
        const RecordTransferStep stray = NextTransferStep(cursor, seq, false, 10);
        EXPECT_TRUE(stray.ignored);
        EXPECT_FALSE(stray.askAgain);
    }
    // The group sent again is taken from its start; it moves on once past what came before.
    EXPECT_EQ(NextTransferStep(cursor, 0, false, 10).take, 1);
    EXPECT_EQ(cursor.held, 11);
    EXPECT_FALSE(NextTransferStep(cursor, 1, false, 10).advanced);
    EXPECT_EQ(cursor.reasks, 1);
    EXPECT_TRUE(NextTransferStep(cursor, 2, false, 10).advanced);
    EXPECT_EQ(cursor.held, 13);
    EXPECT_EQ(cursor.reasks, 0);
}

// Sends one group as a device that always loses the packet at `lost` does; true when the
// transfer gave up.
bool SendGroupWithout(RecordTransferCursor& cursor, int lost, int limit, int* asked)
{
    for (int seq = 0; seq < 10; ++seq) {
        if (seq == lost) {
            continue;
        }
        const RecordTransferStep step = NextTransferStep(cursor, seq, false, limit);
        *asked += step.askAgain ? 1 : 0;
        if (step.giveUp) {
            return true;
        }
    }
    return false;
}

TEST(TransferStep, AGroupThatNeverComesWholeIsAskedForAtMostTheLimitThenGivenUp)
{
    RecordTransferCursor cursor;
    cursor.Start(30, 1);
    int asked = 0;
    ASSERT_FALSE(SendGroupWithout(cursor, -1, 3, &asked));
    ASSERT_EQ(cursor.held, 10);
    // Each sending brings packets 0 and 1 again, which were held before: no progress.
    bool gaveUp = false;
    int sendings = 0;
    while (!gaveUp && sendings < 10) {
        gaveUp = SendGroupWithout(cursor, 2, 3, &asked);
        ++sendings;
    }
    EXPECT_TRUE(gaveUp);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(sendings, 4);
    EXPECT_TRUE(cursor.finished);
    EXPECT_EQ(cursor.held, 10);
    EXPECT_TRUE(NextTransferStep(cursor, 0, false, 3).ignored);
}

TEST(TransferStep, OnlyEntriesBeyondTheFarthestHeldAreProgress)
{
    RecordTransferCursor cursor;
    cursor.Start(30, 1);
    for (int seq = 0; seq < 4; ++seq) {
        EXPECT_TRUE(NextTransferStep(cursor, seq, false, 10).advanced) << seq;
    }
    ASSERT_TRUE(NextTransferStep(cursor, 6, false, 10).askAgain);
    EXPECT_EQ(cursor.reasks, 1);
    for (int seq = 0; seq < 4; ++seq) {
        const RecordTransferStep again = NextTransferStep(cursor, seq, false, 10);
        EXPECT_EQ(again.take, 1);
        EXPECT_FALSE(again.advanced) << seq;
    }
    EXPECT_EQ(cursor.reasks, 1);
    const RecordTransferStep beyond = NextTransferStep(cursor, 4, false, 10);
    EXPECT_TRUE(beyond.advanced);
    EXPECT_EQ(cursor.reasks, 0);
    EXPECT_EQ(cursor.mostHeld, 5);
}

TEST(TransferStep, AStallDropsTheGroupAndAsksForItAgainWithinTheLimit)
{
    RecordTransferCursor cursor;
    cursor.Start(100, 3);
    for (int seq = 0; seq < 12; ++seq) {
        NextTransferStep(cursor, seq % 10, false, 2);
    }
    ASSERT_EQ(cursor.held, 36);
    for (int stall = 1; stall <= 2; ++stall) {
        const RecordTransferStep step = StallTransferStep(cursor, 2);
        EXPECT_TRUE(step.askAgain) << stall;
        EXPECT_EQ(step.keep, 30);
        EXPECT_FALSE(step.giveUp);
        EXPECT_EQ(cursor.held, 30);
    }
    const RecordTransferStep last = StallTransferStep(cursor, 2);
    EXPECT_TRUE(last.giveUp);
    EXPECT_FALSE(last.askAgain);
    EXPECT_TRUE(cursor.finished);
    EXPECT_TRUE(StallTransferStep(cursor, 2).ignored);

    // Without any limit left the first stall gives up.
    cursor.Start(10, 1);
    EXPECT_TRUE(StallTransferStep(cursor, 0).giveUp);
}

TEST(TransferStep, AFinishedTransferIgnoresLatePackets)
{
    RecordTransferCursor cursor;
    cursor.Start(1, 1);
    ASSERT_TRUE(NextTransferStep(cursor, 0, true, 10).complete);
    const RecordTransferStep late = NextTransferStep(cursor, 1, false, 10);
    EXPECT_TRUE(late.ignored);
    EXPECT_EQ(cursor.held, 1);
}

// ---- Texts and names ----

struct FindingCase {
    const char* name;
    std::array<uint8_t, 6> codes;
    std::wstring text;
};

void PrintTo(const FindingCase& c, std::ostream* os)
{
    *os << c.name;
}

class FindingTable : public ::testing::TestWithParam<FindingCase> {};

TEST_P(FindingTable, JoinsTheCodesUpToTheFirstZero)
{
    LoadLanguage(L"");
    EXPECT_EQ(EcgFindingText(GetParam().codes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, FindingTable,
    ::testing::Values(FindingCase{"TwoThenZero", {9, 4, 0, 12, 0, 0}, L"bradycardia,VPB bigeminy"},
                      FindingCase{"FirstZeroIsNoAbnormalities", {0, 5, 0, 0, 0, 0}, L"No abnormalities"},
                      FindingCase{"UnknownFirstCodeIsEmpty", {20, 0, 0, 0, 0, 0}, L""},
                      FindingCase{"UnknownLaterCodeLeavesATrailingComma", {1, 20, 0, 0, 0, 0}, L"missed beat,"},
                      FindingCase{"AllSixUsed", {10, 11, 12, 13, 2, 3}, L"tachycardia,arrhythmia,ST elevation,ST depression,accidental VPB,VPB trigeminy"}),
    [](const ::testing::TestParamInfo<FindingCase>& info) { return info.param.name; });

TEST(RecordTexts, RemarkDatesAndPaths)
{
    LoadLanguage(L"");
    EXPECT_EQ(EcgRemark(72, EcgFindingText({9, 4, 0, 12, 0, 0})), L"HR:72 bradycardia,VPB bigeminy");
    EXPECT_EQ(FormatRecordDateTime(SpO2DateTime(2024, 5, 6, 7, 8, 9)), L"2024-05-06 07:08:09");
    EXPECT_EQ(FormatRecordDate(SpO2DateTime(2024, 5, 6, 7, 8, 9)), L"2024-05-06");
    const std::tm saved = TimeFields(2024, 5, 6, 10, 11, 12);
    EXPECT_EQ(StepFilePath(L"/opt/s/Z4WReview/Step/", SpO2DateTime(2024, 5, 6, 7, 8, 59), saved),
              std::filesystem::path("/opt/s/Z4WReview/Step/Data/20240506070800_20240506101112.step"));
}

// ---- Runs of a scripted device ----

class RecordRunTest : public ::testing::Test, public RecordRun {
protected:
    RecordRunTest()
    {
        SetDataFolders(program.Path());
        std::filesystem::create_directories(Hx37());
        std::filesystem::create_directories(StepFolder());
    }
    ~RecordRunTest() override { SetDataFolders({}); }

    // A finger device (new protocol, not the variant) whose stored data are the spot checks the
    // device model holds: connected, its live values on, then Device Stored Data's Receive.
    void StartFingerRun()
    {
        ConnectDevice(3, true);
        Settle();
        Receive(NewPackets::DeviceStatus(0, 1, {0x01, 0, 0, 0}));
        Settle();
        ui.Clear();
        host.Clear();
        StoredDataState& stored = View().StoredData();
        stored.catalogueSource = 0;
        stored.users = {StoredUser{"", {StoredSegment{SpO2DateTime(), device.CountOf(0), SpO2UserInfo()}}}};
        stored.userCount = 1;
        ui.storedDataChoice = {{1, 1}};
        View().ReceiveStoredData();
    }

    std::filesystem::path Hx37() const { return Paths::FromWide(GetHX37Folder()); }
    std::filesystem::path StepFolder() const { return Paths::FromWide(GetStepFolder()); }
    std::filesystem::path CaseStore() const { return Hx37() / "CaseManage.mdb"; }

    std::vector<std::filesystem::path> StepFiles() const
    {
        std::vector<std::filesystem::path> files;
        if (std::filesystem::exists(StepFolder() / "Data")) {
            for (const auto& entry : std::filesystem::directory_iterator(StepFolder() / "Data")) {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    TempProgramFolder program;
};

// A device with a little of everything.
void FillDevice(RecordDevice& device, int spotChecks, int ecgSamples)
{
    for (int i = 0; i < spotChecks; ++i) {
        device.spotChecks.push_back({At(2024, 12, 1 + i % 28, 8, i % 60, 30), 90 + i % 10, 60 + i % 40});
    }
    device.stepDays = {{At(2024, 5, 5), 8000, 300}, {At(2024, 5, 6), 12000, 450}};
    device.stepDetails = {{At(2024, 5, 6, 7, 8, 59), {{10, 1}, {20, 2}, {30, 3}, {40, 4}, {0xFFFF, 0xFFFF}}},
                          {At(2024, 5, 6, 12, 0), {{5, 6}}}};
    RecordDevice::Strip strip{At(2024, 5, 6, 9, 10, 11), 72, {9, 4, 0, 12, 0, 0}, {}};
    for (int i = 0; i < ecgSamples; ++i) {
        strip.raw.push_back(0x4000 + (i % 50) * 20 - 500);
    }
    device.strips = {strip};
}

std::string StepFileBytes(const RecordDevice::StepDetail& detail, bool ffffAsZero = true)
{
    StepFile::Header header{{detail.start.year, detail.start.month, detail.start.day, detail.start.hour, detail.start.minute, 0},
                            static_cast<int32_t>(detail.pairs.size())};
    // The device's header carries no seconds.
    std::vector<int32_t> values;
    for (const auto& pair : detail.pairs) {
        const int first = ffffAsZero && pair[0] == 0xFFFF ? 0 : pair[0];
        const int second = ffffAsZero && pair[1] == 0xFFFF ? 0 : pair[1];
        values.push_back(static_cast<int32_t>(static_cast<uint32_t>(first) | (static_cast<uint32_t>(second) << 16)));
    }
    return StepFile::Encode(header, values);
}

TEST_F(RecordRunTest, AllDataLandsInTheStoresAndIsAcknowledgedOnlyOnceStored)
{
    CreateCaseStoreFile(CaseStore());
    FillDevice(device, 25, 100);
    StartRun({0, 1, 3});
    RunDevice();

    ASSERT_EQ(RunResults(), std::vector<LPARAM>{0});
    EXPECT_EQ(DatabaseRows(StepFolder() / "spo2.db", "select count(*), min(date), max(spo2) from Spo2Info"),
              "25|2024-12-01 08:00:30|99\n");
    EXPECT_EQ(DatabaseRows(StepFolder() / "step.db", "select date, step, calorie from StepInfo order by id"),
              "2024-05-05|8000|300\n2024-05-06|12000|450\n");
    const auto files = StepFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].filename().string().substr(0, 15), "20240506070800_");
    EXPECT_EQ(ReadFileBytes(files[0]), StepFileBytes(device.stepDetails[0]));
    EXPECT_EQ(ReadFileBytes(files[1]), StepFileBytes(device.stepDetails[1]));

    EXPECT_EQ(DatabaseRows(CaseStore(), "select ID, CaseSmpTime, CaseLength, CaseRemark, CaseHR, CaseMark, CaseType from CaseManage"),
              "1|2024-05-06 09:10:11|100|HR:72 bradycardia,VPB bigeminy|72|bradycardia,VPB bigeminy|0\n");
    std::string ecg;
    for (int raw : device.strips[0].raw) {
        const auto sample = static_cast<int16_t>(std::trunc((static_cast<int16_t>(raw) - 16384) / 20.0 + 2048));
        ecg.push_back(static_cast<char>(sample & 0xFF));
        ecg.push_back(static_cast<char>((sample >> 8) & 0xFF));
    }
    EXPECT_EQ(ReadFileBytes(Hx37() / "data/2024-05-06/1/ecg.dat"), ecg);
    // Talvix reads the case back as it reads its own: the row through the case store, its
    // folder from the one builder, the samples through the one reader.
    {
        CADODatabase talvix;
        ASSERT_TRUE(talvix.Open(MakeCaseStoreConnectionString(GetHX37Folder()), L"", L""));
        CADORecordset row(&talvix);
        ASSERT_TRUE(row.Open(L"Select * From [CaseManage] Where ID = 1", 1));
        std::wstring id;
        std::wstring start;
        std::wstring remark;
        int caseType = -1;
        ASSERT_TRUE(row.GetFieldValue(L"ID", id));
        ASSERT_TRUE(row.GetFieldValue(L"CaseSmpTime", start));
        ASSERT_TRUE(row.GetFieldValue(L"CaseRemark", remark));
        ASSERT_TRUE(row.GetFieldValue(L"CaseType", caseType));
        EXPECT_EQ(caseType, 0);
        EXPECT_EQ(remark, L"HR:72 bradycardia,VPB bigeminy");
        const auto folder = CaseFolderPath(GetHX37Folder() + L"data/", start, id);
        ASSERT_TRUE(folder);
        const auto samples = ReadEcgSamples(*folder / kCaseSampleFileName);
        ASSERT_TRUE(samples);
        EXPECT_EQ(EncodeEcgSamples(*samples), ecg);
    }

    const std::vector<std::pair<int, int>> acks{{0x91, -1}, {0x92, -1}, {0x94, 0}, {0x94, 1}, {0x96, 0}};
    EXPECT_EQ(device.Acknowledged(), acks);
    ASSERT_FALSE(ui.Boxes().empty());
    EXPECT_EQ(ui.Boxes().back().text, L"The device stored data:\nSingle spo2 data\nStep data\nECG data\nFinish receiving the data!");
    EXPECT_EQ(ui.Boxes().back().type, MB_ICONINFORMATION);
    EXPECT_FALSE(View().Timers().IsSet(LiveTimer::DataWait));
}

TEST_F(RecordRunTest, EntriesAreDecodedAsStored)
{
    device.spotChecks = {{At(2024, 12, 31, 23, 59, 58), 97, 201}};
    device.stepDetails = {{At(2024, 1, 2, 3, 4), {{0xFFFF, 7}, {1, 0xFFFF}}}};
    device.stepDays = {{At(2024, 1, 2), 1, 2}};
    device.strips = {{At(2024, 1, 2, 3, 4, 5), 16383, {1, 0, 0, 0, 0, 0}, {0x4000, 0x4014, 0x3FFF, 0x3FEC, 0x8000, 0x7FFF}}};
    CreateCaseStoreFile(CaseStore());
    StartRun({0, 1, 3});
    RunDevice();

    const RecordLists& records = View().GetRecords();
    ASSERT_EQ(records.spotChecks.size(), 1u);
    EXPECT_EQ(records.spotChecks[0].dateTime, SpO2DateTime(2024, 12, 31, 23, 59, 58));
    EXPECT_EQ(records.spotChecks[0].spo2, 97);
    EXPECT_EQ(records.spotChecks[0].pulse, 201);
    ASSERT_EQ(records.stepDetails.size(), 1u);
    EXPECT_EQ(records.stepDetails[0].values, (std::vector<int32_t>{7 << 16, 1}));
    ASSERT_EQ(records.ecg.size(), 1u);
    EXPECT_EQ(records.ecg[0].heartRate, 16383);
    // 0x4000 is the zero line; the sum is cut toward zero, below zero too.
    EXPECT_EQ(records.ecg[0].samples, (std::vector<int16_t>{2048, 2049, 2047, 2047, -409, 2867}));
}

TEST_F(RecordRunTest, AStepRecordWithoutValuesGivesAHeaderOnlyFile)
{
    device.stepDays = {{At(2024, 5, 6), 1, 1}};
    device.stepDetails = {{At(2024, 5, 6, 7, 8), {}}};
    StartRun({1});
    RunDevice();
    const auto files = StepFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(files[0]), 28u);
    bool written = false;
    EXPECT_FALSE(View().WriteStepFile(0, program.Path() / "again.step", &written));
    EXPECT_TRUE(written);
    EXPECT_EQ(RunResults(), std::vector<LPARAM>{0});
}

// A step file is the new file of its record. Whatever stood under its name, a file of the
// user's readable by all (moved there by someone sharing the folder) too, gives way to a file
// of the user's alone: its mode is never taken over.
TEST_F(RecordRunTest, AStepFileNeverTakesTheModeOfWhatStoodUnderItsName)
{
    device.stepDays = {{At(2024, 5, 6), 1, 1}};
    device.stepDetails = {{At(2024, 5, 6, 7, 8), {{1, 2}, {3, 4}}}};
    StartRun({1});
    RunDevice();
    const auto files = StepFiles();
    ASSERT_EQ(files.size(), 1u);
    struct stat st {};
    ASSERT_EQ(::lstat(files[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    const std::filesystem::path again = files[0].parent_path() / "again.step";
    WriteFileBytes(again, "the user's notes");
    ASSERT_EQ(::chmod(again.c_str(), 0644), 0);
    bool written = false;
    EXPECT_TRUE(View().WriteStepFile(0, again, &written));
    EXPECT_TRUE(written);
    EXPECT_EQ(ReadFileBytes(again), ReadFileBytes(files[0]));
    ASSERT_EQ(::lstat(again.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(RecordRunTest, StepDaysWithoutDetailRecordsFinishTheStepKind)
{
    device.stepDays = {{At(2024, 5, 6), 1, 1}};
    StartRun({1});
    RunDevice();
    EXPECT_EQ(RunResults(), std::vector<LPARAM>{0});
    EXPECT_EQ(ui.Boxes().back().text, L"The device stored data:\nStep data\nFinish receiving the data!");
}

TEST_F(RecordRunTest, AKindTheDeviceHoldsNothingOfIsDoneWithoutAsking)
{
    device.stepDetails = {{At(2024, 5, 6, 7, 8), {{1, 2}}}};
    StartRun({0, 1, 3});
    RunDevice();
    EXPECT_EQ(RunResults(), std::vector<LPARAM>{0});
    EXPECT_EQ(ui.Boxes().back().text,
              L"The device stored data:\nSingle spo2 data\nStep data\nECG data\nFinish receiving the data!");
    // Only the detail record was asked for and acknowledged.
    EXPECT_EQ(device.Acknowledged(), (std::vector<std::pair<int, int>>{{0x94, 0}}));
    EXPECT_EQ(StepFiles().size(), 1u);
}

TEST_F(RecordRunTest, LostPacketsAreFetchedAgainWithTheirGroup)
{
    FillDevice(device, 35, 0);
    device.strips.clear();
    device.lostOnce = {4, 17, 23};
    StartRun({0});
    RunDevice();
    EXPECT_EQ(RunResults(), std::vector<LPARAM>{0});
    EXPECT_EQ(DatabaseRows(StepFolder() / "spo2.db", "select count(distinct date) from Spo2Info"), "35\n");
}

TEST_F(RecordRunTest, AFailingInsertFailsItsKindAndTheRunGoesOn)
{
    FillDevice(device, 3, 12);
    CreateCaseStoreFile(CaseStore());
    // A table that refuses every row stands where the spot checks go.
    std::filesystem::create_directories(StepFolder());
    {
        CppSQLite3DB db;
        db.Open((StepFolder() / "spo2.db").string().c_str());
        db.ExecuteUpdate("create table Spo2Info (id integer primary key, patientId integer, date text check (0), spo2 integer, pulse integer)");
    }
    StartRun({0, 1, 3});
    RunDevice();
    EXPECT_EQ(RunResults(), std::vector<LPARAM>{4});
    ASSERT_FALSE(ui.Boxes().empty());
    EXPECT_EQ(ui.Boxes().back().text,
              L"The device stored data:\nSingle spo2 data: Error\nStep data\nECG data\nFinish receiving the data!");
    EXPECT_EQ(ui.Boxes().back().type, MB_ICONERROR);
    // Nothing unstored was acknowledged; the other kinds were.
    for (const auto& ack : device.Acknowledged()) {
        EXPECT_NE(ack.first, 0x91);
    }
    EXPECT_EQ(DatabaseRows(CaseStore(), "select count(*) from CaseManage"), "1\n");
}

TEST_F(RecordRunTest, ECGWithoutACaseStoreFailsTheKindUnacknowledged)
{
    FillDevice(device, 0, 12);
    device.stepDays.clear();
    device.stepDetails.clear();
    StartRun({3});
    RunDevice();
    EXPECT_EQ(RunResults(), std::vector<LPARAM>{4});
    EXPECT_TRUE(device.Acknowledged().empty());
    EXPECT_EQ(ui.Boxes().back().text, L"The device stored data:\nECG data: Error\nFinish receiving the data!");
}

TEST_F(RecordRunTest, ASampleFileThatCannotBeWrittenTakesItsCaseRowBack)
{
    FillDevice(device, 0, 12);
    device.stepDays.clear();
    device.stepDetails.clear();
    CreateCaseStoreFile(CaseStore());
    // A file where the date folder must go.
    std::filesystem::create_directories(Hx37() / "data");
    std::ofstream(Hx37() / "data/2024-05-06") << "in the way";
    StartRun({3});
    RunDevice();
    EXPECT_EQ(RunResults(), std::vector<LPARAM>{4});
    EXPECT_EQ(DatabaseRows(CaseStore(), "select count(*) from CaseManage"), "0\n");
    EXPECT_TRUE(device.Acknowledged().empty());
}

// Talvix's data folder is shared with the other user's group, who has made the day folder a
// fetched strip belongs in. The strip is not stored in it: its row goes again, nothing of it
// is in their folder, and the user is told which folder was not used and why.
TEST_F(RecordRunTest, AStripIsNeverStoredInAnotherUsersDayFolder)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "another user's folder needs a test running as root";
    }
    FillDevice(device, 0, 12);
    device.stepDays.clear();
    device.stepDetails.clear();
    CreateCaseStoreFile(CaseStore());
    const std::filesystem::path data = Hx37() / "data";
    std::filesystem::create_directories(data);
    for (std::filesystem::path folder = Hx37(); folder != program.Path().parent_path(); folder = folder.parent_path()) {
        ASSERT_EQ(::chmod(folder.c_str(), 0711), 0);
    }
    ASSERT_EQ(::chown(data.c_str(), ::geteuid(), OtherUser::kUid), 0);
    ASSERT_EQ(::chmod(data.c_str(), 02770), 0);
    const std::string day = (data / "2024-05-06").string();
    ASSERT_TRUE(OtherUser::Run([&] { return ::mkdir(day.c_str(), 0777) == 0 && ::chmod(day.c_str(), 0777) == 0; }));
    StartRun({3});
    RunDevice();
    EXPECT_EQ(RunResults(), std::vector<LPARAM>{4});
    EXPECT_EQ(DatabaseRows(CaseStore(), "select count(*) from CaseManage"), "0\n");
    EXPECT_TRUE(std::filesystem::is_empty(day));
    const RecordingLiveViewUi::Box told{Paths::ToWide(day) + L": " + SystemErrorText(kOthersFolderError),
                                        GetLngText(STR_FilenameError), MB_ICONERROR};
    EXPECT_NE(std::find(ui.Boxes().begin(), ui.Boxes().end(), told), ui.Boxes().end());
}

// What the boxes said, for a failure's message.
std::string Shown(const std::vector<RecordingLiveViewUi::Box>& boxes)
{
    std::string shown;
    for (const auto& box : boxes) {
        shown += "\n[" + CodePage::WideToUtf8(box.text) + "]";
    }
    return shown;
}

// Talvix's program folder, where the case store lies, may be written by other users: no strip
// is stored there, the device keeps it, and the user is told which folder and why.
TEST_F(RecordRunTest, AStripIsNotStoredInACaseStoreOthersMayWrite)
{
    FillDevice(device, 0, 12);
    device.stepDays.clear();
    device.stepDetails.clear();
    CreateCaseStoreFile(CaseStore());
    const std::string before = ReadFileBytes(CaseStore());
    ASSERT_EQ(::chmod(Hx37().c_str(), 0777), 0);
    StartRun({3});
    RunDevice();
    EXPECT_EQ(RunResults(), std::vector<LPARAM>{4});
    EXPECT_TRUE(device.Acknowledged().empty());
    EXPECT_TRUE(ReadFileBytes(CaseStore()) == before);
    EXPECT_FALSE(std::filesystem::exists(Hx37() / "data"));
    // Said in the box that ends the download.
    const std::wstring told = GetLngText(STR_Z4WEcg) + L": " + GetLngText(STR_Error) + L"\n" +
                              Paths::ToWide(Hx37().parent_path()) + L"\n" + SystemErrorText(kSharedStoreFolderError) + L".";
    ASSERT_EQ(ui.Boxes().size(), 1u) << Shown(ui.Boxes());
    EXPECT_NE(ui.Boxes().front().text.find(told), std::wstring::npos) << Shown(ui.Boxes());
}

// A store file of the user's that others may open, found where a kind of record goes: the spot
// checks' store, the step days' journal, the ECG strips' case store.
enum class ReadableStoreFile { SpotChecks, StepDaysJournal, StripCases };

void PrintTo(ReadableStoreFile file, std::ostream* os)
{
    *os << (file == ReadableStoreFile::SpotChecks        ? "SpotChecks"
            : file == ReadableStoreFile::StepDaysJournal ? "StepDaysJournal"
                                                         : "StripCases");
}

using ReadableStoreInLanguage = std::tuple<ReadableStoreFile, std::string>;

class StoreFileOthersMayOpen : public RecordRunTest, public ::testing::WithParamInterface<ReadableStoreInLanguage> {
protected:
    void TearDown() override
    {
        LoadLanguage(L"");
        SetOwnErrorWords({});
    }
};

// A modal box's loop goes on while the user reads it, as long as that takes: the device's side
// of the run is not held up by it and does not end the session meanwhile.
void ReadEveryBoxSlowly(RecordRun& run)
{
    run.ui.whileShown = [&run](const RecordingLiveViewUi::Box&) { run.RunDeviceFor(15000); };
}

// Another user who opened the file while they could reads it whatever its bits become: none of
// the kind's records goes into it, the device keeps them, and the box that ends the download
// names the file, why and what to do, in the user's language, once; the session goes on however
// long its boxes are read.
TEST_P(StoreFileOthersMayOpen, IsNamedWithWhyInTheUsersLanguageAndGetsNoRecord)
{
    const auto& [file, language] = GetParam();
    const std::wstring english = GetLngText(STR_OthersMayRead);
    UseShippedLanguage(program.Path(), "spo2", language);
    UseSpO2WordsForFileRefusals();
    FillDevice(device, 3, 12);
    std::filesystem::path atFault;
    int kind = 0;
    switch (file) {
    case ReadableStoreFile::SpotChecks:
        atFault = StepFolder() / "spo2.db";
        WriteFileBytes(atFault, "");
        break;
    case ReadableStoreFile::StepDaysJournal: {
        CppSQLite3DB db;
        db.Open((StepFolder() / "step.db").string().c_str());
        db.ExecuteUpdate("create table StepInfo (id integer primary key, patientId integer, date text, step integer, calorie integer)");
        db.ExecuteUpdate("insert into StepInfo (patientId, date, step, calorie) values (0, '2024-05-04', 2000, 100)");
        atFault = StepFolder() / "step.db-journal";
        WriteFileBytes(atFault, "");
        kind = 1;
        break;
    }
    case ReadableStoreFile::StripCases:
        CreateCaseStoreFile(CaseStore());
        atFault = CaseStore();
        kind = 3;
        break;
    }
    ASSERT_EQ(::chmod(atFault.c_str(), 0644), 0);
    const std::string before = ReadFileBytes(atFault);
    StartRun({kind});
    ReadEveryBoxSlowly(*this);
    RunDevice();
    EXPECT_TRUE(View().IsSessionActive()) << Shown(ui.Boxes());
    EXPECT_EQ(RunResults(), std::vector<LPARAM>{4});
    EXPECT_TRUE(device.Acknowledged().empty());
    EXPECT_TRUE(ReadFileBytes(atFault) == before) << atFault << " took bytes of the user's";
    const std::wstring why = GetLngText(STR_OthersMayRead);
    if (language != "English") {
        EXPECT_NE(why, english);
    }
    const std::wstring named = Paths::ToWide(atFault) + L"\n" + why + L".";
    ASSERT_EQ(ui.Boxes().size(), 1u) << Shown(ui.Boxes());
    const RecordingLiveViewUi::Box& summary = ui.Boxes().front();
    EXPECT_EQ(summary.type, static_cast<unsigned>(MB_ICONERROR));
    EXPECT_TRUE(summary.text.starts_with(GetLngText(STR_DeviceStoredDataColon))) << Shown(ui.Boxes());
    const size_t at = summary.text.find(named);
    EXPECT_NE(at, std::wstring::npos) << Shown(ui.Boxes());
    EXPECT_EQ(summary.text.find(named, at + 1), std::wstring::npos) << "said twice" << Shown(ui.Boxes());
    if (file == ReadableStoreFile::SpotChecks) {
        const auto box = BuildMsgBox({summary.text, summary.caption, {GetLngText(BTN_Ok)}, nullptr, MsgBoxIcon::Hand});
        box->show();
        SaveShot(*box, QStringLiteral("SpO2_%1_SpotCheckStoreOthersMayOpen").arg(QString::fromStdString(language)));
        box->hide();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, StoreFileOthersMayOpen,
                         ::testing::Combine(::testing::Values(ReadableStoreFile::SpotChecks,
                                                              ReadableStoreFile::StepDaysJournal,
                                                              ReadableStoreFile::StripCases),
                                            ::testing::ValuesIn(ShippedLanguages())),
                         [](const ::testing::TestParamInfo<ReadableStoreInLanguage>& info) {
                             std::ostringstream name;
                             PrintTo(std::get<0>(info.param), &name);
                             return name.str() + "_" + std::get<1>(info.param);
                         });

// A device without the variant flag keeps spot checks as its stored data: a store that refuses
// them (the user's own that others may read) is named with why in the box that ends the
// download, under the line of the record that failed, however long the boxes are read; the
// device keeps the spot checks.
TEST_F(RecordRunTest, AFingerDevicesSpotChecksRefusedByTheStoreAreSaidInTheBoxThatEndsTheDownload)
{
    const std::filesystem::path store = StepFolder() / "spo2.db";
    WriteFileBytes(store, "");
    ASSERT_EQ(::chmod(store.c_str(), 0644), 0);
    device.spotChecks = {{At(2024, 12, 1, 8, 0, 30), 95, 70}, {At(2024, 12, 2, 8, 0, 30), 97, 64}};
    StartFingerRun();
    ReadEveryBoxSlowly(*this);
    RunDevice();
    EXPECT_TRUE(View().IsSessionActive()) << Shown(ui.Boxes());
    EXPECT_EQ(RunResults(), std::vector<LPARAM>{4});
    EXPECT_TRUE(device.Acknowledged().empty());
    EXPECT_EQ(ReadFileBytes(store), "");
    ASSERT_EQ(ui.Boxes().size(), 1u) << Shown(ui.Boxes());
    const std::wstring expected = GetLngText(STR_DeviceStoredDataColon) + L"\n" +
                                  FormatLngText(GetLngText(STR_UserIndexDataIndexFailed), {1, 1}) + L"\n" +
                                  Paths::ToWide(store) + L"\n" + SystemErrorText(kOthersMayReadError) + L".";
    EXPECT_EQ(ui.Boxes().front().text, expected) << Shown(ui.Boxes());
}

// The program folder renamed while SpO2 runs, and another folder put under its old name: the ECG
// strip goes into the case store of the folder SpO2 started in, which it looks for there.
TEST_F(RecordRunTest, AStripGoesIntoTheCaseStoreOfTheFolderStartedInAfterARename)
{
    FillDevice(device, 0, 12);
    device.stepDays.clear();
    device.stepDetails.clear();
    CreateCaseStoreFile(CaseStore());
    const std::filesystem::path started = program.Path();
    const std::filesystem::path moved = started.string() + " moved";
    std::filesystem::rename(started, moved);
    std::filesystem::create_directory(started);
    // The folders go back where the test's folder is removed from, however the test ends.
    struct Back {
        std::filesystem::path started;
        std::filesystem::path moved;
        ~Back()
        {
            std::error_code error;
            std::filesystem::remove_all(started, error);
            std::filesystem::rename(moved, started, error);
        }
    } back{started, moved};
    StartRun({3});
    RunDevice();
    EXPECT_EQ(RunResults(), std::vector<LPARAM>{0}) << Shown(ui.Boxes());
    EXPECT_EQ(DatabaseRows(moved / "Z4WReview/HX37/CaseManage.mdb", "select count(*) from CaseManage"), "1\n");
    EXPECT_EQ(FileNamesIn(started), std::vector<std::string>{});
}

// Where a box comes up while a run stores what it fetched, the device is not waited for: the
// box stays as long as it is read, and the session and the run go on.
enum class BlockedFile { StepDetail, StripSamples, FingerPoints };

void PrintTo(BlockedFile file, std::ostream* os)
{
    *os << (file == BlockedFile::StepDetail ? "StepDetail" : file == BlockedFile::StripSamples ? "StripSamples" : "FingerPoints");
}

class BoxWhileStoring : public RecordRunTest, public ::testing::WithParamInterface<BlockedFile> {};

TEST_P(BoxWhileStoring, StaysAsLongAsItIsReadAndTheRunGoesOn)
{
    std::filesystem::path blocked;
    switch (GetParam()) {
    case BlockedFile::StepDetail:
        FillDevice(device, 0, 0);
        blocked = StepFolder() / "Data";
        break;
    case BlockedFile::StripSamples:
        FillDevice(device, 0, 12);
        device.stepDays.clear();
        device.stepDetails.clear();
        CreateCaseStoreFile(CaseStore());
        blocked = Hx37() / "data";
        break;
    case BlockedFile::FingerPoints:
        device.spotChecks = {{At(2024, 12, 1, 8, 0, 30), 95, 70}, {At(2024, 12, 2, 8, 0, 30), 97, 64}};
        blocked = program / "Data";
        break;
    }
    // A file where the folder must go.
    WriteFileBytes(blocked, "in the way");
    if (GetParam() == BlockedFile::FingerPoints) {
        StartFingerRun();
    } else {
        StartRun({GetParam() == BlockedFile::StepDetail ? 1 : 3});
    }
    ReadEveryBoxSlowly(*this);
    RunDevice();
    EXPECT_TRUE(View().IsSessionActive()) << Shown(ui.Boxes());
    EXPECT_EQ(RunResults(), std::vector<LPARAM>{4});
    ASSERT_EQ(ui.Boxes().size(), 2u) << Shown(ui.Boxes());
    EXPECT_NE(ui.Boxes().front().text.find(Paths::ToWide(blocked)), std::wstring::npos) << Shown(ui.Boxes());
    EXPECT_TRUE(ui.CloseRequests().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, BoxWhileStoring,
                         ::testing::Values(BlockedFile::StepDetail, BlockedFile::StripSamples, BlockedFile::FingerPoints),
                         [](const ::testing::TestParamInfo<BlockedFile>& info) {
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             return name.str();
                         });

TEST_F(RecordRunTest, AGroupThatNeverComesWholeFailsItsKindAfterTheResends)
{
    GetOptions().Set(L"ReSendNum", L"3");
    CreateCaseStoreFile(CaseStore());
    FillDevice(device, 25, 60);
    // The spot checks' second group always lacks its third packet; the other transfers
    // are shorter.
    device.lostEveryTime = {12};
    StartRun({0, 1, 3});
    RunDevice();

    ASSERT_TRUE(View().IsSessionActive());
    EXPECT_EQ(device.AskedAgain(0x91), 3);
    EXPECT_EQ(RunResults(), std::vector<LPARAM>{4});
    ASSERT_FALSE(ui.Boxes().empty());
    EXPECT_EQ(ui.Boxes().back().text,
              L"The device stored data:\nSingle spo2 data: Error\nStep data\nECG data\nFinish receiving the data!");
    EXPECT_EQ(ui.Boxes().back().type, MB_ICONERROR);
    // The failed kind is neither stored nor acknowledged; the others are both.
    EXPECT_FALSE(std::filesystem::exists(StepFolder() / "spo2.db"));
    const std::vector<std::pair<int, int>> acks{{0x92, -1}, {0x94, 0}, {0x94, 1}, {0x96, 0}};
    EXPECT_EQ(device.Acknowledged(), acks);
    EXPECT_EQ(DatabaseRows(StepFolder() / "step.db", "select count(*) from StepInfo"), "2\n");
    EXPECT_EQ(DatabaseRows(CaseStore(), "select count(*) from CaseManage"), "1\n");
    EXPECT_FALSE(View().Timers().IsSet(LiveTimer::DataWait));
}

TEST_F(RecordRunTest, ASilentDeviceIsAskedAgainAfterEachStallThenItsKindsFail)
{
    GetOptions().Set(L"ReSendNum", L"3");
    FillDevice(device, 30, 0);
    device.silentAfter = 14;
    StartRun({0, 1});
    RunDevice(300);
    ASSERT_EQ(device.DataPacketsSent(), 14);
    // Each stall of ten seconds asks for the group again; none of it comes.
    for (int stall = 1; stall <= 3; ++stall) {
        RunDeviceFor(10000);
        EXPECT_EQ(device.AskedAgain(0x91), stall);
        EXPECT_TRUE(View().IsSessionActive());
        EXPECT_TRUE(RunResults().empty());
    }
    // The fourth ends the spot checks as failed; the steps fare alike.
    RunDeviceFor(10000);
    EXPECT_EQ(device.AskedAgain(0x91), 3);
    RunDeviceFor(45000);
    EXPECT_EQ(device.AskedAgain(0x92), 3);
    ASSERT_TRUE(View().IsSessionActive());
    EXPECT_EQ(RunResults(), std::vector<LPARAM>{4});
    ASSERT_FALSE(ui.Boxes().empty());
    EXPECT_EQ(ui.Boxes().back().text,
              L"The device stored data:\nSingle spo2 data: Error\nStep data: Error\nFinish receiving the data!");
    for (const auto& box : ui.Boxes()) {
        EXPECT_NE(box.text, L"Device is not responding!");
    }
    EXPECT_TRUE(device.Acknowledged().empty());
    EXPECT_FALSE(std::filesystem::exists(StepFolder() / "spo2.db"));
    EXPECT_FALSE(std::filesystem::exists(StepFolder() / "step.db"));
    EXPECT_FALSE(View().Timers().IsSet(LiveTimer::DataWait));
}

TEST_F(RecordRunTest, PacketsThatBringNothingNewDoNotKeepAStalledTransferWaiting)
{
    GetOptions().Set(L"ReSendNum", L"2");
    FillDevice(device, 30, 0);
    device.stepDays.clear();
    device.stepDetails.clear();
    device.silentAfter = 14;
    StartRun({0});
    RunDevice(300);
    ASSERT_EQ(device.DataPacketsSent(), 14);
    // A stray from the fourth group keeps coming every half second.
    const Bytes stray = NewPackets::SpotCheck(7, false, At(2024, 1, 1), 90, 60);
    for (int i = 0; i < 100 && RunResults().empty(); ++i) {
        Receive(stray);
        RunDeviceFor(500);
    }
    EXPECT_EQ(device.AskedAgain(0x91), 2);
    ASSERT_TRUE(View().IsSessionActive());
    EXPECT_EQ(RunResults(), std::vector<LPARAM>{4});
    EXPECT_EQ(ui.Boxes().back().text, L"The device stored data:\nSingle spo2 data: Error\nFinish receiving the data!");
    EXPECT_TRUE(device.Acknowledged().empty());
}

TEST_F(RecordRunTest, ALinkDroppedAtAnyStageStoresAndAcknowledgesOnlyWhatWasDoneBefore)
{
    // Data packets counted across the run: spot checks 0-24 (summary first), step days,
    // detail headers and values, the strip.
    struct Stage {
        const char* name;
        int packets;
        std::vector<int> acknowledged;
    };
    for (const Stage& stage : {Stage{"SpotChecks", 10, {}}, Stage{"StepDays", 27, {0x91}},
                               Stage{"StepDetail", 31, {0x91, 0x92, 0x94}}, Stage{"Ecg", 40, {0x91, 0x92, 0x94, 0x94}}}) {
        SCOPED_TRACE(stage.name);
        device = RecordDevice{};
        FillDevice(device, 25, 100);
        CreateCaseStoreFile(CaseStore());
        device.silentAfter = stage.packets;
        StartRun({0, 1, 3}, true);
        for (int i = 0; i < 300; ++i) {
            Wait(10);
            for (const Bytes& written : TakeWrites()) {
                for (const Bytes& packet : device.Answer(written)) {
                    Receive(packet);
                }
            }
        }
        links.Last().Report(LinkStatus::Lost);
        Pump();
        Wait(20000);
        Pump();
        EXPECT_FALSE(View().IsSessionActive());
        std::vector<int> acknowledged;
        for (const auto& ack : device.Acknowledged()) {
            acknowledged.push_back(ack.first);
        }
        EXPECT_EQ(acknowledged, stage.acknowledged);
        EXPECT_FALSE(RunEnded());
        ASSERT_FALSE(host.Enables().empty());
        EXPECT_TRUE(host.Enables().back());
        const bool spotChecksStored = !stage.acknowledged.empty();
        EXPECT_EQ(std::filesystem::exists(StepFolder() / "spo2.db") &&
                      DatabaseRows(StepFolder() / "spo2.db", "select count(*) from Spo2Info") == "25\n",
                  spotChecksStored);
        std::filesystem::remove_all(StepFolder());
        std::filesystem::remove_all(Hx37());
        std::filesystem::create_directories(Hx37());
        std::filesystem::create_directories(StepFolder());
        host.Clear();
        ui.Clear();
    }
}

TEST_F(RecordRunTest, ALongTransferIsWatchedFromPacketToPacketNotAsAWhole)
{
    FillDevice(device, 120, 0);
    StartRun({0});
    // Each group takes a while, the whole far more than ten seconds.
    for (int i = 0; i < 5000 && !RunEnded() && View().IsSessionActive(); ++i) {
        Wait(10);
        for (const Bytes& written : TakeWrites()) {
            for (const Bytes& packet : device.Answer(written)) {
                Wait(100);
                Receive(packet);
            }
        }
        Pump();
    }
    EXPECT_TRUE(View().IsSessionActive());
    EXPECT_EQ(RunResults(), std::vector<LPARAM>{0});
}

} // namespace

namespace {

// A device without the variant flag whose stored data are its spot checks: they are saved
// as its recording, and acknowledged only when the saving worked.
class SavingView : public CDlgManager {
public:
    using CDlgManager::CDlgManager;
    std::wstring SaveRecording(bool downloaded) override
    {
        // As the saving code does: a saved file is listed, a failure marks the run.
        saves.push_back(downloaded);
        savedSpotChecks = GetRecords().spotChecks.size();
        if (savedName.empty()) {
            StoredData().runFailed = true;
        } else {
            StoredData().downloadedFiles.push_back(savedName);
        }
        return savedName;
    }
    std::vector<bool> saves;
    size_t savedSpotChecks = 0;
    std::wstring savedName = L"Data/points.csv";
};

class SpotCheckDownloadTest : public LiveCoreTest {
protected:
    void Start(SavingView& view)
    {
        *GetNewProtocolFlag() = 1;
        *GetDeviceVariantFlag() = 0;
        view.Connect(3);
        StoredDataState& stored = view.StoredData();
        stored.catalogueSource = 0;
        stored.users.assign(1, StoredUser{});
        stored.users[0].segments.resize(1);
        stored.users[0].segments[0].length = 3;
    }
    void Deliver(const Bytes& bytes)
    {
        links.Last().Deliver(bytes);
        Pump();
    }
    static bool Queued(const CDlgManager& view, const Bytes& head)
    {
        for (const Bytes& packet : view.GetSendQueue()) {
            if (packet.size() >= head.size() && std::equal(head.begin(), head.end(), packet.begin())) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(SpotCheckDownloadTest, SavedThenAcknowledged)
{
    for (const bool saves : {true, false}) {
        SCOPED_TRACE(saves);
        SavingView view(&host, WM_LIVE_NOTIFY, &ui, &links);
        if (!saves) {
            view.savedName.clear();
        }
        Start(view);
        // The download asks for the spot checks.
        view.SendNewCommand(0x91, 0, 0, 0);
        auto asked = [&] { return !view.GetCommandInFlight().empty() && view.GetCommandInFlight()[0] == 0x91; };
        for (int i = 0; i < 300 && !asked(); ++i) {
            Wait(10);
            if (view.IsReplyPending() && !asked()) {
                Deliver(NewPackets::BareReply());
            }
        }
        ASSERT_TRUE(asked());
        for (int i = 0; i < 3; ++i) {
            Deliver(NewPackets::SpotCheck(i, i == 2, At(2024, 7, 1, 8, i), 95, 70));
        }
        EXPECT_EQ(view.saves, std::vector<bool>{true});
        EXPECT_EQ(view.savedSpotChecks, 3u);
        EXPECT_EQ(Queued(view, {0x91, 127}), saves);
        EXPECT_EQ(view.GetStoredData().runFailed, !saves);
        EXPECT_EQ(view.GetStoredData().downloadedFiles.size(), saves ? 1u : 0u);
        // Late packets start nothing new.
        Deliver(NewPackets::SpotCheck(0, true, At(2024, 7, 1, 8, 9), 95, 70));
        EXPECT_EQ(view.saves.size(), 1u);
    }
}

TEST_F(RecordRunTest, ContinuousRecordingsGoToTheSeriesFlow)
{
    device.spotChecks.clear();
    StartRun({6});
    std::vector<Bytes> heads;
    for (int i = 0; i < 5; ++i) {
        Wait(10);
        for (const Bytes& w : TakeWrites()) {
            heads.emplace_back(w.begin(), w.begin() + 2);
        }
        if (View().IsReplyPending()) {
            Receive(NewPackets::BareReply());
        }
    }
    EXPECT_EQ(heads, (std::vector<Bytes>{{0xA0, 1}, {0xA3, 0}}));
}

} // namespace
