// Deleting stored recordings: the chains of new-protocol devices with and without segments,
// the spot-check delete, the old devices' user delete, the automatic delete after a run,
// and the summaries and boxes the results produce.
#include "tests/spo2/live/LiveCoreFixture.h"

#include <ostream>

namespace {

// The destructor blanks the auto-delete setting, so a value set by one test does not carry into
// the next.
class DeleteTest : public LiveCoreTest {
protected:
    ~DeleteTest() override { GetCustomIni().SetValue(IniName::SaveData, IniName::AutoDeleteSegmentSaveData, L"", false); }

    // A new-protocol device, idle, with the given stored-data layout.
    void StartNew(bool segments, uint8_t statusFlags, bool withPI = false)
    {
        ConnectDevice(3, true);
        Settle();
        *GetSegmentDataFlag() = segments ? 1 : 0;
        // The tests use 0x40 for segmented devices and 0x01 for the spot-check delete.
        View().LiveData().deviceStatus[0] = statusFlags;
        View().LiveData().seriesWithPI = withPI;
        ui.Clear();
        host.Clear();
        // The start-up writes are discarded, so Next sees only what the delete sends.
        TakeWrites();
    }
    // What the session sends next, as (type, byte 1 ... byte 4).
    std::vector<Bytes> Next()
    {
        // Five 10 ms waits collect the writes. Each is cut to at most its first five bytes and
        // never includes its last byte: an 8-byte write keeps 5 and a 3-byte write keeps 2. Every
        // write must be non-empty.
        std::vector<Bytes> heads;
        for (int i = 0; i < 5; ++i) {
            Wait(10);
            for (const Bytes& w : TakeWrites()) {
                heads.emplace_back(w.begin(), w.begin() + std::min<size_t>(w.size() - 1, 5));
            }
        }
        return heads;
    }
    std::vector<std::pair<WPARAM, LPARAM>> Results() const
    {
        std::vector<std::pair<WPARAM, LPARAM>> results;
        for (const RecordedMessage& m : host.MessagesOf(WM_CMD_DONE)) {
            results.emplace_back(m.wParam, m.lParam);
        }
        return results;
    }
    void Check(std::deque<std::pair<int, int>> records, int action)
    {
        // Records are (user, segment) pairs, consumed in order by the delete.
        View().StoredData().checkedRecords = std::move(records);
        View().StoredData().pendingAction = action;
    }
};

TEST_F(DeleteTest, WithoutSegmentsTheSeriesGoInTurnBeforeSuccess)
{
    struct Case {
        bool withPI;
        std::vector<Bytes> chain;
    };
    // With PI the chain asks for kinds 0, 1 and 4. Without PI it stops after 1.
    for (const Case& c : {Case{true, {{0xA1, 0}, {0xA1, 1}, {0xA1, 4}}}, Case{false, {{0xA1, 0}, {0xA1, 1}}}}) {
        SCOPED_TRACE(c.withPI);
        StartNew(false, 0, c.withPI);
        Check({{1, 1}}, PendingAction::Delete);
        View().DeleteSelectedRecord();
        std::vector<Bytes> sent = Next();
        for (int kind : {0, 1, 4}) {
            if (kind == 4 && !c.withPI) {
                break;
            }
            // Each list reply for the current kind lets the next one go out.
            Receive(NewPackets::ListReply(0xD1, kind, 0));
            for (Bytes& b : Next()) {
                sent.push_back(b);
            }
        }
        for (Bytes& b : sent) {
            // Only the type and byte 1 are compared.
            b.resize(2);
        }
        EXPECT_EQ(sent, c.chain);
        Pump();
        EXPECT_EQ(Results(), (std::vector<std::pair<WPARAM, LPARAM>>{{0xAE, 0}}));
        EXPECT_FALSE(View().GetLiveData().deletePending);
        View().StopSession();
    }
}

TEST_F(DeleteTest, SegmentedRecordsDeletePulseThenSpO2ThenPI)
{
    StartNew(true, 0x40, true);
    View().StoredData().catalogueSource = 6;
    Check({{2, 3}, {2, 4}}, PendingAction::Delete);
    View().DeleteSelectedRecord();
    std::vector<Bytes> sent = Next();
    // The replies follow the order asked for: series 2, then 1, then 3.
    for (int series : {2, 1, 3}) {
        Receive(NewPackets::TransferEnd(series, 2, 3, 0));
        for (Bytes& b : Next()) {
            sent.push_back(b);
        }
    }
    // The next record's delete follows at once, again from its pulse series.
    const std::vector<Bytes> chain{{0x9D, 127, 2, 2, 3}, {0x9D, 127, 1, 2, 3}, {0x9D, 127, 3, 2, 3}, {0x9D, 127, 2, 2, 4}};
    EXPECT_EQ(sent, chain);
    Pump();
    EXPECT_EQ(Results(), (std::vector<std::pair<WPARAM, LPARAM>>{{0xAE, 0}}));
    // One record is left: no box yet, the line waits in the summary.
    EXPECT_TRUE(ui.Boxes().empty());
    // Only the finished record's line is in the summary. It waits there until the run's last
    // result.
    EXPECT_EQ(View().GetStoredData().deleteSummary, L"Delete device stored data:User Index: 2, Data Index: 3 succeed!\r\n");
    EXPECT_TRUE(View().GetStoredData().checkedRecords.empty());
}

TEST_F(DeleteTest, ARefusalReportsFailureAndTheLastResultDecidesTheBox)
{
    StartNew(true, 0x40, false);
    View().StoredData().catalogueSource = 6;
    Check({{1, 2}}, PendingAction::Delete);
    View().DeleteSelectedRecord();
    Next();
    // The last byte, 1, marks a refusal, reported as status 4 with an error box.
    Receive(NewPackets::TransferEnd(2, 1, 2, 1));
    Pump();
    EXPECT_EQ(Results(), (std::vector<std::pair<WPARAM, LPARAM>>{{0xAE, 4}}));
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, L"Delete device stored data:User Index: 1, Data Index: 2 failed!\r\n");
    EXPECT_EQ(ui.Boxes()[0].type, MB_ICONERROR);
    // After a refusal the data-wait timer stays unarmed.
    EXPECT_FALSE(View().Timers().IsSet(LiveTimer::DataWait));
}

TEST_F(DeleteTest, ADeleteTheDeviceDoesNotSupportEndsTheRun)
{
    StartNew(true, 0x40, false);
    View().StoredData().catalogueSource = 6;
    Check({{1, 1}, {1, 2}}, PendingAction::Delete);
    View().DeleteSelectedRecord();
    Next();
    // A bare reply means the device lacks the delete. The run ends and the second record is
    // dropped as well.
    Receive(NewPackets::BareReply());
    Pump();
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, L"Device does not support this feature!");
    EXPECT_TRUE(View().GetStoredData().checkedRecords.empty());
}

TEST_F(DeleteTest, DeleteAllClearsTheCatalogue)
{
    StartNew(true, 0x40, false);
    StoredDataState& stored = View().StoredData();
    stored.catalogueSource = 6;
    stored.users.resize(2);
    stored.users[0].segments.resize(3);
    stored.pendingAction = PendingAction::DeleteAll;
    View().LiveData().deletePending = true;
    View().DeleteAllStoredData();
    // Deleting everything sends 127 in all four places.
    EXPECT_EQ(Next(), (std::vector<Bytes>{{0x9D, 127, 127, 127, 127}}));
    Receive(NewPackets::TransferEnd(127, 127, 127, 0));
    Pump();
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, L"Delete device stored data:all data success!\r\n");
    EXPECT_TRUE(View().GetStoredData().users.empty());
    EXPECT_FALSE(View().HasStoredData());
    // Clearing the catalogue sends one notify with code 3.
    EXPECT_EQ(NotifyCount(3), 1);
}

TEST_F(DeleteTest, TheSpotCheckDeleteIsJudgedByTheSummaryAfterIt)
{
    // A summary with 0 records left means the delete worked, and 3 left means it failed.
    for (const int left : {0, 3}) {
        SCOPED_TRACE(left);
        StartNew(true, 0x01, false);
        View().StoredData().catalogueSource = 0;
        Check({{1, 1}}, PendingAction::Delete);
        View().DeleteSelectedRecord();
        const std::vector<Bytes> sent = Next();
        ASSERT_EQ(sent.size(), 2u);
        // The spot-check delete is a 0x91 with 127, followed by a 0x90 request for the summary.
        EXPECT_EQ(sent[0][0], 0x91);
        EXPECT_EQ(sent[0][1], 127);
        EXPECT_EQ(sent[1][0], 0x90);
        Receive(NewPackets::StoredSummary(0, left > 0 ? 1 : 0, left));
        Next();
        Pump();
        EXPECT_EQ(Results(), (std::vector<std::pair<WPARAM, LPARAM>>{{0xAE, left == 0 ? 0 : 4}}));
        EXPECT_FALSE(View().GetLiveData().deletePending);
        View().StopSession();
    }
}

TEST_F(DeleteTest, OldDeleteUserDeletesEachUserOnce)
{
    ConnectDevice(3, false);
    Settle();
    TakeWrites();
    // Three records belong to two users, so two user deletes are expected.
    Check({{1, 1}, {1, 2}, {2, 1}}, PendingAction::DeleteUser);
    std::vector<std::pair<int, int>> deleted;
    // The bound of three stops the loop even if the records never run out.
    for (int i = 0; i < 3 && !View().GetStoredData().checkedRecords.empty(); ++i) {
        View().DeleteSelectedUser();
        for (Bytes w : Settle()) {
            // The bytes are restored before reading the command code and user from them.
            RestoreOldPacket(w.data(), w.size());
            if (w[0] == OldCommandFrame && w[2] == OldCommand::DeleteStoredData) {
                // The user is sent zero-based with 255 as data index, so users 1 and 2 go out as 0
                // and 1.
                deleted.emplace_back(w[3], w[4]);
            }
        }
    }
    EXPECT_EQ(deleted, (std::vector<std::pair<int, int>>{{0, 255}, {1, 255}}));
}

TEST(KeepFirstRecordPerUser, KeepsTheFirstOfEachUserInOrder)
{
    struct Case {
        std::deque<std::pair<int, int>> in, out;
    };
    // The first record of each user is kept in first-seen order and later ones are dropped. For
    // example (3,2), (1,5), (3,1), (1,1), (2,2) becomes (3,2), (1,5), (2,2).
    for (const Case& c : {Case{{}, {}}, Case{{{1, 1}, {1, 2}, {2, 1}}, {{1, 1}, {2, 1}}},
                          Case{{{3, 2}, {1, 5}, {3, 1}, {1, 1}, {2, 2}}, {{3, 2}, {1, 5}, {2, 2}}},
                          Case{{{4, 4}}, {{4, 4}}}}) {
        auto records = c.in;
        CDlgManager::KeepFirstRecordPerUser(records);
        EXPECT_EQ(records, c.out);
    }
}

// ---- The end of a download run and the automatic delete ----

class RunEndTest : public DeleteTest {
protected:
    // This sets up one user with two segments and the given number of downloaded files. The
    // summary carries a body line that the box must show.
    void VerifiedRun(int files)
    {
        StartNew(true, 0x40, false);
        StoredDataState& stored = View().StoredData();
        stored.catalogueSource = 6;
        stored.users.resize(1);
        stored.users[0].segments.resize(2);
        stored.downloadedFiles.clear();
        for (int i = 0; i < files; ++i) {
            stored.downloadedFiles.push_back(L"file" + std::to_wstring(i));
        }
        stored.downloadSummary = L"The device stored data:\nline";
    }
};

TEST_F(RunEndTest, AVerifiedRunEmptiesTheDeviceUnlessSwitchedOff)
{
    struct Case {
        const wchar_t* key;   // nullptr: absent
        int files;
        bool failed;
        bool deletes;
    };
    // An absent key or "1" deletes and "0" does not. One file against two segments does not
    // delete, and neither does a failed run.
    for (const Case& c : {Case{nullptr, 2, false, true}, Case{L"0", 2, false, false}, Case{L"1", 2, false, true},
                          Case{nullptr, 1, false, false}, Case{nullptr, 2, true, false}}) {
        SCOPED_TRACE(testing::Message() << (c.key ? "key" : "absent") << c.files << c.failed);
        GetCustomIni().AddSection(IniName::SaveData);
        // An empty value counts as absent.
        GetCustomIni().SetValue(IniName::SaveData, IniName::AutoDeleteSegmentSaveData, c.key ? c.key : L"", true);
        VerifiedRun(c.files);
        View().StoredData().runFailed = c.failed;
        // Reporting 0xA6 done ends the download run.
        View().OnCommandDone(0xA6, 0);
        const std::vector<Bytes> sent = Next();
        const Bytes deleteAll{0x9D, 127, 127, 127, 127};
        EXPECT_EQ(!sent.empty() && sent[0] == deleteAll, c.deletes);
        ASSERT_EQ(ui.Boxes().size(), 1u);
        EXPECT_EQ(ui.Boxes()[0].text, L"The device stored data:\nline");
        EXPECT_EQ(ui.Boxes()[0].type, c.failed ? MB_ICONERROR : MB_ICONINFORMATION);
        // After the box the summary is cut back to its header line.
        EXPECT_EQ(View().GetStoredData().downloadSummary, L"The device stored data:");
        if (c.deletes) {
            // The automatic delete reports nothing and leaves no catalogue.
            Receive(NewPackets::TransferEnd(127, 127, 127, 0));
            Pump();
            EXPECT_EQ(ui.Boxes().size(), 1u);
            EXPECT_TRUE(View().GetStoredData().users.empty());
            EXPECT_TRUE(Results().empty());
        }
        View().StopSession();
    }
}

TEST_F(RunEndTest, AVariantRunNeverEmptiesTheDevice)
{
    VerifiedRun(2);
    *GetDeviceVariantFlag() = 1;
    View().OnCommandDone(0xA6, 0);
    EXPECT_TRUE(Next().empty());
}

// ---- Command results row by row ----

struct DoneCase {
    // The row's command and status feed OnCommandDone. box is the expected text and type the
    // expected icon.
    const char* name;
    WPARAM command;
    LPARAM status;
    std::wstring box;     // empty: none
    unsigned type;
};

// Test names print the case name, not the bytes.
void PrintTo(const DoneCase& c, std::ostream* os)
{
    *os << c.name;
}

class CommandDoneTable : public DeleteTest, public ::testing::WithParamInterface<DoneCase> {};

TEST_P(CommandDoneTable, ShowsWhatTheRowSays)
{
    const DoneCase& c = GetParam();
    StartNew(true, 0x40, false);
    // A checked record and a summary header are preset, so the rows that show or clear them have
    // something to act on.
    View().StoredData().checkedRecords = {{1, 1}};
    View().StoredData().downloadSummary = L"The device stored data:";
    View().OnCommandDone(c.command, c.status);
    if (c.box.empty()) {
        EXPECT_TRUE(ui.Boxes().empty());
    } else {
        ASSERT_EQ(ui.Boxes().size(), 1u);
        EXPECT_EQ(ui.Boxes()[0].text, c.box);
        EXPECT_EQ(ui.Boxes()[0].caption, L"Venmora");
        EXPECT_EQ(ui.Boxes()[0].type, c.type);
    }
}

// Status 0 on 0x83 shows a failure and status 1 shows nothing. Run results show the download
// summary, with the icon chosen by status 0 or 4. Status 7 on 0xA6 shows nothing.
INSTANTIATE_TEST_SUITE_P(
    Rows, CommandDoneTable,
    ::testing::Values(DoneCase{"ClockFailed", 0x83, 0, L"Set failed because of unknown reason!", MB_ICONERROR},
                      DoneCase{"ClockSet", 0x83, 1, L"", 0},
                      DoneCase{"DeviceItem", 0x8F, 0, L"Set failed because of unknown reason!", MB_ICONERROR},
                      DoneCase{"RealTimeRefused", 0x9B, 5, L"Device does not support this feature!", MB_ICONERROR},
                      DoneCase{"DeviceBusyStoring", 0xA6, 3, L"Device is storing data, and can't upload now!", MB_ICONERROR},
                      DoneCase{"RunDone", 0xA6, 0, L"The device stored data:", MB_ICONINFORMATION},
                      DoneCase{"RunFailed", 0xA6, 4, L"The device stored data:", MB_ICONERROR},
                      DoneCase{"RunOther", 0xA6, 7, L"", 0},
                      DoneCase{"DeleteNotSupported", 0xAE, 5, L"Device does not support this feature!", MB_ICONERROR},
                      DoneCase{"PairNotSupported", 0xB1, 5, L"Device does not support this feature!", MB_ICONERROR},
                      DoneCase{"PairDisagreed", 0xB5, 255, L"Set failed because of unknown reason!", MB_ICONERROR},
                      DoneCase{"PairDone", 0xB2, 0, L"", 0},
                      DoneCase{"UniqueIdNotSupported", 0xB3, 5, L"Device does not support this feature!", MB_ICONERROR},
                      DoneCase{"UniqueIdOther", 0xB3, 255, L"", 0},
                      DoneCase{"ModelNotSupported", 0xB8, 5, L"Device does not support this feature!", MB_ICONERROR},
                      DoneCase{"Unknown", 0x42, 5, L"", 0}),
    [](const ::testing::TestParamInfo<DoneCase>& info) { return info.param.name; });

TEST_F(DeleteTest, RowSideEffects)
{
    StartNew(true, 0x40, false);
    // A real-time refusal also turns the real-time switch off.
    View().OnCommandDone(0x9B, 5);
    EXPECT_FALSE(View().GetLiveData().realTimeSwitch);
    View().StoredData().checkedRecords = {{1, 1}, {1, 2}};
    // Both the busy answer and the unsupported delete drop every checked record.
    View().OnCommandDone(0xA6, 3);
    EXPECT_TRUE(View().GetStoredData().checkedRecords.empty());
    View().StoredData().checkedRecords = {{1, 1}};
    View().OnCommandDone(0xAE, 5);
    EXPECT_TRUE(View().GetStoredData().checkedRecords.empty());
}

struct LineCase {
    const char* name;
    // user and segment are zero-based and the line shows them one-based: user 0, segment 1 reads
    // User Index: 1, Data Index: 2. A user delete ignores the segment. A refused delete-all prints
    // 127 as it is.
    int action, user, segment;
    LPARAM status;
    std::wstring line;   // empty: none
};

void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

class DeleteLineTable : public DeleteTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(DeleteLineTable, AddsTheLineAndShowsTheSummaryAtTheEnd)
{
    const LineCase& c = GetParam();
    StartNew(true, 0x40, false);
    StoredDataState& stored = View().StoredData();
    stored.pendingAction = c.action;
    stored.currentUser = c.user;
    stored.currentSegment = c.segment;
    stored.deleteSummary = L"Delete device stored data:";
    // No records are checked, so this result is the run's last and the summary box appears.
    View().OnCommandDone(0xAE, c.status);
    if (c.line.empty()) {
        EXPECT_TRUE(ui.Boxes().empty());
        return;
    }
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, L"Delete device stored data:" + c.line + L"\r\n");
    EXPECT_EQ(ui.Boxes()[0].type, c.status == 0 ? MB_ICONINFORMATION : MB_ICONERROR);
    // Showing the box resets the summary to its header.
    EXPECT_EQ(View().GetStoredData().deleteSummary, L"Delete device stored data:");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DeleteLineTable,
    ::testing::Values(LineCase{"Record", PendingAction::Delete, 0, 1, 0, L"User Index: 1, Data Index: 2 succeed!"},
                      LineCase{"User", PendingAction::DeleteUser, 2, -1, 0, L"User Index: 3 succeed!"},
                      LineCase{"All", PendingAction::DeleteAll, 127, 127, 0, L"all data success!"},
                      LineCase{"RecordRefused", PendingAction::Delete, 0, 1, 4, L"User Index: 1, Data Index: 2 failed!"},
                      LineCase{"UserRefused", PendingAction::DeleteUser, 0, -1, 4, L"User Index: 1 failed!"},
                      LineCase{"AllRefused", PendingAction::DeleteAll, 127, 127, 4, L"User Index: 127, Data Index: 127 failed!"},
                      LineCase{"NotADeleteRun", PendingAction::Receive, 0, 1, 0, L""}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

} // namespace
