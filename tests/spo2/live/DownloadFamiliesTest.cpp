// Downloads from the other device families: new-protocol devices without segments (series
// with verification), variant devices (continuous recordings), old-protocol devices (the
// catalogue of users and the samples, with the end-of-download filler, and a record past the
// longest recording) and stream devices.
#include "tests/spo2/live/DownloadFixture.h"

#include "common/files/RecordFile.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/live/DownloadState.h"

using namespace download_test;

namespace {

// Fixture for new-protocol devices without segments. Script answers the start, the three stored
// lists and the series and verification requests; Download walks the chooser path for user 1,
// record 1.
class DownloadUnsegmentedTest : public DownloadTest {
protected:
    // A device without segments holding one recording; each series answered by its blocks
    // and its verification by a match unless scripted otherwise before.
    void Script(const StoredRecording& r, bool withPI, bool series = true)
    {
        // The third 0xEF flag byte differs by 0x10 between a device with PI and one without; no
        // fragment methods are offered (mask 0).
        ScriptNewStart(*device, {0, 0, withPI ? 0x13 : 0x03, 0}, 0);
        const int n = static_cast<int>(r.spo2.size());
        // Each list answers up to 100 times, so repeated asks during retries still get a reply.
        // Without PI the kind-4 list reports zero samples.
        device->On(New(0xA0, {0})).Reply(NewPackets::StoredList(0, r.start, n)).Times(100);
        device->On(New(0xA0, {1})).Reply(NewPackets::StoredList(1, r.start, n)).Times(100);
        device->On(New(0xA0, {4})).Reply(NewPackets::StoredList(4, r.start, withPI ? n : 0)).Times(100);
        // With series false no series request is scripted here, so the caller scripts every series
        // itself.
        if (series) {
            // Two series (SpO2 and pulse), or three when the recording has PI.
            for (int s = 0; s < (withPI ? 3 : 2); ++s) {
                // Only the request from block 0 is answered; its reply is every delta block of the
                // series in the unsegmented framing (0xD3/0xD2/0xD7), joined into one write.
                device->On(SeriesRequest(s, 0)).Reply(Join(DeltaBlocks(r, s, false))).Times(100);
            }
        }
        // All three verifications are scripted even without PI; a device that never asks for PI
        // simply leaves the third unused.
        for (int s = 0; s < 3; ++s) {
            device->On(VerifyRequest(s)).Reply(VerifyReply(s, true)).Times(100);
        }
    }
    // Waits for WM_STORED_INFO_DONE before answering the chooser, since choosing before the
    // catalogue is done would choose from an empty list.
    void Download()
    {
        ConnectNew();
        View().ReceiveStoredDataMenu();
        ASSERT_TRUE(Run([this] { return CatalogueDone(); }, 5000));
        ui.choice = {{1, 1}};
        View().ReceiveStoredData();
        // The end of the run is not asserted here, so a test can check that a download never
        // ended.
        Run([this] { return RunEnded(); }, 30000);
    }
};

} // namespace

TEST_F(DownloadUnsegmentedTest, ARecordWithPIIsFetchedAndVerifiedSeriesBySeries)
{
    const StoredRecording r = MakeRecording(1, 1, 100, true);
    Script(r, true);
    Download();
    ASSERT_TRUE(RunEnded());
    ASSERT_EQ(View().saved.size(), 1u);
    EXPECT_EQ(View().saved[0].samples4, Expected4(r));
    // Exactly one WM_CMD_DONE with lParam 0; the fixture's save posts 4 instead when any record of
    // the run failed.
    EXPECT_EQ(CmdDone(), (std::vector<RecordedMessage>{{WM_CMD_DONE, 0xA6, 0}}));
    for (int s = 0; s < 3; ++s) {
        // Each series and each verification goes out once when every verification matches.
        EXPECT_EQ(Count(SeriesRequest(s, 0)), 1) << s;
        EXPECT_EQ(Count(VerifyRequest(s)), 1) << s;
    }
    // Progress: SpO2 0..T, pulse T..2T, PI 2T..3T of 3T.
    ASSERT_EQ(ui.progress.size(), 1u);
    const std::vector<int>& p = ui.progress[0]->positions;
    // The first position follows the first 27-sample block out of 3 × 100 samples: 27 * 100 / 300
    // = 9 with integer division.
    EXPECT_EQ(p.front(), 27 * 100 / 300);
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
    EXPECT_LT(p.back(), 100);   // the end comes from the verification, not a position
    // FakeProgress clears open in its destructor, so false means the session destroyed the window.
    EXPECT_FALSE(ui.progress[0]->open);
}

TEST_F(DownloadUnsegmentedTest, AMismatchFetchesTheSeriesAgainAtMostThreeTimesInAll)
{
    struct Case {
        int mismatches;
        int fetches;
    };
    // Mismatches against fetches: 0→1, 1→2, 2→3, and both 3 and 5 stop at 3 fetches.
    for (const Case c : {Case{0, 1}, Case{1, 2}, Case{2, 3}, Case{3, 3}, Case{5, 3}}) {
        SCOPED_TRACE(c.mismatches);
        // Reset gives each case a fresh device, links, widgets and view.
        Reset();
        const StoredRecording r = MakeRecording(1, 1, 60, false);
        // Seed 3 shifts the SpO2 pattern, so these values differ from r's.
        const StoredRecording wrong = MakeRecording(1, 1, 60, false, 3);
        // The first fetch brings wrong values; every later one the right ones.
        device->On(SeriesRequest(0, 0)).Reply(Join(DeltaBlocks(wrong, 0, false))).Times(1);
        if (c.mismatches > 0) {
            // The first c.mismatches verifications of SpO2 report a mismatch; later ones fall
            // through to Script's match.
            device->On(VerifyRequest(0)).Reply(VerifyReply(0, false)).Times(c.mismatches);
        }
        Script(r, false);
        Download();
        ASSERT_TRUE(RunEnded());
        EXPECT_EQ(Count(SeriesRequest(0, 0)), c.fetches);
        ASSERT_EQ(View().saved.size(), 1u);
        std::vector<SpO2Sample2> expected = Expected2(r);
        // With 0 mismatches the first fetch is kept, so its wrong SpO2 values are expected. With 3
        // or 5 the third fetch is kept even though its verification also mismatched, and that
        // fetch held the right values.
        if (c.mismatches == 0) {
            // Matched as received: the first values stay.
            for (size_t i = 0; i < expected.size(); ++i) {
                expected[i].spo2 = static_cast<uint8_t>(wrong.spo2[i]);
            }
        }
        EXPECT_EQ(View().saved[0].samples2, expected);
        // One done message even when the verification never matched.
        EXPECT_EQ(CmdDone().size(), 1u);
    }
}

TEST_F(DownloadUnsegmentedTest, ALostBlockIsAskedForWithTheSeriesCommand)
{
    const StoredRecording r = MakeRecording(1, 1, 100, false);
    // Join skips packet index 2, so the third block (samples 54 to 80) never arrives in the first
    // reply.
    device->On(SeriesRequest(1, 0)).Reply(Join(DeltaBlocks(r, 1, false), 2)).Times(1);
    // The re-request from block 2 gets the blocks from the third on, numbered from 2.
    device->On(SeriesRequest(1, 2)).Reply(Join(DeltaBlocks(r, 1, false, 2)));
    Script(r, false);
    Download();
    ASSERT_TRUE(RunEnded());
    ASSERT_EQ(View().saved.size(), 1u);
    EXPECT_EQ(View().saved[0].samples2, Expected2(r));
    // The missing block is asked for with the series command from block 2, not with a new start.
    EXPECT_EQ(Count(SeriesRequest(1, 2)), 1);
    // The pulse series' stop command, scripted in ScriptNewStart to go unanswered, is written
    // exactly once.
    EXPECT_EQ(Count(New(0xA2, {127, 0, 0})), 1);
}

TEST_F(DownloadUnsegmentedTest, AnUnansweredVerificationGoesOnAsAMatch)
{
    for (const bool withPI : {false, true}) {
        SCOPED_TRACE(withPI);
        Reset();
        const StoredRecording r = MakeRecording(1, 1, 40, withPI);
        // Scripted before Script, the drop overrides the match for the pulse verification.
        device->On(VerifyRequest(1)).Drop().Times(100);
        Script(r, withPI);
        Download();
        ASSERT_TRUE(RunEnded());
        ASSERT_EQ(View().saved.size(), 1u);
        if (withPI) {
            EXPECT_EQ(View().saved[0].samples4, Expected4(r));
            // With PI the PI series is still fetched once after the unanswered pulse verification.
            EXPECT_EQ(Count(SeriesRequest(2, 0)), 1);
        } else {
            EXPECT_EQ(View().saved[0].samples2, Expected2(r));
        }
        EXPECT_EQ(CmdDone().size(), 1u);
    }
}

TEST_F(DownloadUnsegmentedTest, ALinkDroppedWhileASeriesIsVerifiedSavesNothing)
{
    const StoredRecording r = MakeRecording(1, 1, 60, true);
    device->On(VerifyRequest(1)).Drop().Times(100);
    Script(r, true);
    ConnectNew();
    View().ReceiveStoredDataMenu();
    ASSERT_TRUE(Run([this] { return CatalogueDone(); }, 5000));
    ui.choice = {{1, 1}};
    View().ReceiveStoredData();
    // The link is lost only once the pulse verification has been written, so the loss falls while
    // it is awaited.
    ASSERT_TRUE(Run([this] { return Count(VerifyRequest(1)) > 0; }, 5000));
    links.Last().Report(LinkStatus::Lost);
    // No end condition: the clock runs 5 s so any timers the session left can fire.
    Run([] { return false; }, 5000);
    EXPECT_FALSE(View().IsSessionActive());
    EXPECT_TRUE(View().saved.empty());
    // The save was never called, not merely called and failed.
    EXPECT_EQ(View().saveCalls, 0);
    EXPECT_TRUE(CmdDone().empty());
    // No write made by the session counts as a delete command.
    EXPECT_FALSE(AnyDelete());
}

TEST_F(DownloadUnsegmentedTest, APISeriesThatStaysShortCompletesNothing)
{
    // The device sends fewer PI samples than the recording holds.
    const StoredRecording r = MakeRecording(1, 1, 60, true);
    StoredRecording shortPI = r;
    // 27 PI samples make one delta block, against three blocks (27 + 27 + 6) for the 60 samples of
    // the full series.
    shortPI.pi.resize(27);
    // Script is called with series false, so the three series below are the only ones scripted.
    Script(r, true, false);
    device->On(SeriesRequest(0, 0)).Reply(Join(DeltaBlocks(r, 0, false)));
    device->On(SeriesRequest(1, 0)).Reply(Join(DeltaBlocks(r, 1, false)));
    device->On(SeriesRequest(2, 0)).Reply(Join(DeltaBlocks(shortPI, 2, false)));
    Download();
    // The PI series never fills: the download waits (and the watchdog would end it).
    EXPECT_FALSE(RunEnded());
    EXPECT_TRUE(View().saved.empty());
}

namespace {

// Fixture for variant devices: four stored summaries, lists for kinds 0 and 1, both series from
// block 0, and an answered 0xA1 delete of the recording.
class DownloadVariantTest : public DownloadTest {
protected:
    void Script(const StoredRecording& r)
    {
        ScriptNewStart(*device, {0, 0, 0, 0}, 0);
        const int n = static_cast<int>(r.spo2.size());
        // Summary counts 4, 2, 0 and 0; the test checks that these show up as SpotCheck 4 and
        // DailySteps 2.
        device->On(New(0x90, {0})).Reply(NewPackets::StoredSummary(0, 1, 4)).Times(100);
        device->On(New(0x90, {1})).Reply(NewPackets::StoredSummary(1, 1, 2)).Times(100);
        device->On(New(0x90, {2})).Reply(NewPackets::StoredSummary(2, 1, 0)).Times(100);
        device->On(New(0x90, {3})).Reply(NewPackets::StoredSummary(3, 1, 0)).Times(100);
        for (const int kind : {0, 1}) {
            device->On(New(0xA0, {kind})).Reply(NewPackets::StoredList(kind, r.start, n)).Times(100);
        }
        device->On(SeriesRequest(0, 0)).Reply(Join(DeltaBlocks(r, 0, false))).Times(100);
        device->On(SeriesRequest(1, 0)).Reply(Join(DeltaBlocks(r, 1, false))).Times(100);
        // The delete is answered with a 0xD1 list reply, so a delete that is written does not hang
        // the run.
        device->On(New(0xA1, {0})).Reply(NewPackets::ListReply(0xD1, 0, 0)).Times(100);
    }
};

} // namespace

TEST_F(DownloadVariantTest, TheDevicesCopyIsDeletedOnlyAfterTheRecordingIsSaved)
{
    for (const bool saveFails : {false, true}) {
        SCOPED_TRACE(saveFails);
        Reset();
        const StoredRecording r = MakeRecording(1, 1, 50, false);
        Script(r);
        // The true argument sets the variant flag, which makes the fixture's save end the run on
        // an empty pendingKinds instead of an empty checkedRecords.
        ConnectNew(true);
        View().ReceiveStoredDataMenu();
        ASSERT_TRUE(Run([this] { return CatalogueDone(); }, 5000));
        // The spot-check summary fills a segment the variant catalogue did not have.
        ASSERT_EQ(View().GetStoredData().users.size(), 1u);
        ASSERT_EQ(View().GetStoredData().users[0].segments.size(), 1u);
        EXPECT_EQ(View().GetStoredData().recordCounts.at(StoredDataKind::SpotCheck), 4);
        EXPECT_EQ(View().GetStoredData().recordCounts.at(StoredDataKind::DailySteps), 2);

        if (saveFails) {
            // failAt {0} makes the first save call fail.
            View().failAt = {0};
        }
        // With this answer from the kind chooser only the Recording kind is requested, as checked
        // below.
        ui.kindResult = 1002;
        View().ReceiveStoredData();
        ASSERT_TRUE(Run([this] { return RunEnded(); }, 10000));
        // Another 500 ms after the end, so a late delete would still be recorded.
        Run([] { return false; }, 500);
        EXPECT_EQ(View().kindsRequested, std::vector<int>{StoredDataKind::Recording});
        // The recording is deleted on the device only after a successful save.
        EXPECT_EQ(Count(New(0xA1, {0})), saveFails ? 0 : 1);
        // lParam is 4 when the save failed and 0 when it succeeded.
        EXPECT_EQ(CmdDone(), (std::vector<RecordedMessage>{{WM_CMD_DONE, 0xA6, saveFails ? 4 : 0}}));
        if (!saveFails) {
            ASSERT_EQ(View().saved.size(), 1u);
            EXPECT_EQ(View().saved[0].samples2, Expected2(r));
            // The delete went out after the last pulse block had been taken.
            const auto last = std::find(written.begin(), written.end(), New(0xA1, {0}));
            // Counts the pulse series requests written before the delete: exactly one, so the
            // delete followed the whole pulse series.
            EXPECT_EQ(std::count(written.begin(), last, SeriesRequest(1, 0)), 1);
        }
    }
}

TEST_F(DownloadVariantTest, APulseSeriesShorterThanTheSpO2SeriesIsPaddedWithItsMarker)
{
    // The list asked for after the SpO2 series reports ten samples fewer.
    const StoredRecording r = MakeRecording(1, 1, 60, false);
    // Registered before Script, this 50-sample list answers in place of Script's 60-sample list
    // for kind 0.
    device->On(New(0xA0, {0})).Reply(NewPackets::StoredList(0, r.start, 50)).Times(100);
    Script(r);
    ConnectNew(true);
    // The catalogue is set directly (one record of kind 6, one user) instead of being downloaded.
    View().StoredData().recordCounts = {{6, 1}};
    View().StoredData().users.resize(1);
    ui.kindResult = 1002;
    View().ReceiveStoredData();
    ASSERT_TRUE(Run([this] { return RunEnded(); }, 10000));
    ASSERT_EQ(View().saved.size(), 1u);
    std::vector<SpO2Sample2> expected = Expected2(r);
    // Samples 50 to 59 have no pulse from the device and are expected as MissingPulse.
    for (size_t i = 50; i < expected.size(); ++i) {
        expected[i].pulse = MissingPulse;
    }
    EXPECT_EQ(View().saved[0].samples2, expected);
}

TEST_F(DownloadVariantTest, AllDataQueuesTheKindsWithRecordsInOrderButNeverKindTwo)
{
    StoredRecording r = MakeRecording(1, 1, 30, false);
    Script(r);
    ConnectNew(true);
    // Kind 0 is taken at once, 1 and 6 wait; kind 2 is left out despite its five records, and kind
    // 3 has none.
    View().StoredData().recordCounts = {{0, 3}, {1, 2}, {2, 5}, {3, 0}, {6, 1}};
    ui.kindResult = 1003;
    std::deque<int> seen;
    View().ReceiveStoredData();
    // RequestNextRecordKind took the first; the rest wait in order.
    EXPECT_EQ(View().kindsRequested, std::vector<int>{0});
    // Pending kinds keep the order of the counts map.
    EXPECT_EQ(View().GetStoredData().pendingKinds, (std::deque<int>{1, 6}));
}

namespace {

// Fixture for old-protocol devices; Catalogue connects for stored data only and waits for the
// catalogue to finish.
class DownloadOldTest : public DownloadTest {
protected:
    void Catalogue()
    {
        ConnectOld();
        View().ReceiveStoredDataMenu();
        ASSERT_TRUE(Run([this] { return CatalogueDone(); }, 5000));
    }
};

} // namespace

TEST_F(DownloadOldTest, TwoRecordsOfAUserAreListedAndFetched)
{
    StoredRecording a = MakeRecording(1, 1, 40, true);
    // Seed 2 gives b values different from a's, and segment 2 gives b a start minute of 12 (10 +
    // segment).
    StoredRecording b = MakeRecording(1, 2, 30, true, 2);
    // ScriptOldDevice takes a user's name from its first recording.
    a.name = b.name = "BERT";
    ScriptOldDevice(*device, {{a, b}}, true);
    // On the wire users and segments count from 0; the chooser below counts from 1.
    device->On(Old(0xA6, {0, 0})).Reply(OldSamples(a, true));
    device->On(Old(0xA6, {0, 1})).Reply(OldSamples(b, true));
    Catalogue();
    const StoredDataState& stored = View().GetStoredData();
    ASSERT_EQ(stored.users.size(), 1u);
    EXPECT_EQ(stored.users[0].name, "BERT");
    ASSERT_EQ(stored.users[0].segments.size(), 2u);
    // The device reports 40 × 4 = 160 bytes; the catalogue holds samples.
    EXPECT_EQ(stored.users[0].segments[0].length, 40);
    EXPECT_EQ(stored.users[0].segments[1].length, 30);
    EXPECT_EQ(stored.users[0].segments[1].start.GetYear(), 2024);
    EXPECT_EQ(stored.users[0].segments[1].start.GetMinute(), 12);

    // Both records of user 1 are checked, and they are saved in this order.
    ui.choice = {{1, 1}, {1, 2}};
    View().ReceiveStoredData();
    ASSERT_TRUE(Run([this] { return RunEnded(); }, 20000));
    ASSERT_EQ(View().saved.size(), 2u);
    EXPECT_EQ(View().saved[0].samples4, Expected4(a));
    EXPECT_EQ(View().saved[1].samples4, Expected4(b));
    EXPECT_EQ(CmdDone(), (std::vector<RecordedMessage>{{WM_CMD_DONE, 0xA6, 0}}));
    EXPECT_FALSE(AnyDelete());
    ASSERT_EQ(ui.progress.size(), 2u);
    // Only the second progress window's last position is checked to reach 100.
    EXPECT_EQ(ui.progress[1]->positions.back(), 100);
}

TEST_F(DownloadOldTest, ARecordShortByOneOrTwoSamplesIsFilledAfterTwoSeconds)
{
    struct Case {
        bool fourByte;
        int count;
        int drop;
        bool completes;
    };
    // Four-byte records complete with up to two samples missing but not with three. Both two-byte
    // cases send 27 samples as nine full triples: 29 lacks two and completes, 30 lacks three and
    // does not.
    const Case cases[] = {
        {true, 30, 0, true}, {true, 30, 1, true}, {true, 30, 2, true}, {true, 30, 3, false},
        {false, 29, 2, true}, {false, 30, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fourByte << " " << c.drop);
        Reset();
        const StoredRecording r = MakeRecording(1, 1, c.count, c.fourByte);
        ScriptOldDevice(*device, {{r}}, c.fourByte);
        device->On(Old(0xA6, {0, 0})).Reply(OldSamples(r, c.fourByte, static_cast<size_t>(c.drop)));
        Catalogue();
        ui.choice = {{1, 1}};
        View().ReceiveStoredData();
        // Not before two seconds without samples.
        Run([] { return false; }, 1500);
        // A record that arrived whole is saved before the 1.5 s mark; a short one is not.
        EXPECT_EQ(View().saved.size(), c.drop == 0 ? 1u : 0u);
        // Another 1.5 s passes the two-second mark at which the short record may be filled.
        Run([this] { return RunEnded(); }, 1500);
        ASSERT_EQ(View().saved.size(), c.completes ? 1u : 0u);
        if (c.completes) {
            const SavedRecord& saved = View().saved[0];
            const size_t n = c.fourByte ? saved.samples4.size() : saved.samples2.size();
            EXPECT_EQ(n, static_cast<size_t>(c.count));
            // The last c.drop samples hold the missing markers in every field.
            for (int i = c.count - c.drop; i < c.count; ++i) {
                if (c.fourByte) {
                    EXPECT_EQ(saved.samples4[static_cast<size_t>(i)], (SpO2Sample4{MissingPI, MissingSpO2, MissingPulse}));
                } else {
                    EXPECT_EQ(saved.samples2[static_cast<size_t>(i)], (SpO2Sample2{MissingSpO2, MissingPulse}));
                }
            }
        }
        EXPECT_EQ(RunEnded(), c.completes);
    }
}

// An old device counts a record's bytes in 32 bits. A record of the longest recording is
// fetched; one sample more and it is not asked for (the device keeps it), the next record
// comes and the run's summary says why the first failed.
TEST_F(DownloadOldTest, ARecordPastTheLongestRecordingIsNotFetched)
{
    struct Case {
        const char* what;
        int samples;
        bool fetched;
    };
    const Case cases[] = {
        {"the longest recording", kMostRecordingSamples, true},
        {"one sample past it", kMostRecordingSamples + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        const StoredRecording a = MakeRecording(1, 1, c.samples, true);
        const StoredRecording b = MakeRecording(1, 2, 30, true, 2);
        ScriptOldDevice(*device, {{a, b}}, true);
        // Only b's samples are answered; a request for a's would go unanswered.
        device->On(Old(0xA6, {0, 1})).Reply(OldSamples(b, true));
        Catalogue();
        // The catalogue still lists the over-long record with its full length.
        ASSERT_EQ(View().GetStoredData().users[0].segments[0].length, c.samples);
        ui.choice = {{1, 1}, {1, 2}};
        View().ReceiveStoredData();
        if (c.fetched) {
            // In the fetched case only the request for the first record is checked; the run is not
            // awaited.
            EXPECT_TRUE(Run([this] { return Count(Old(0xA6, {0, 0})) == 1; }, 5000));
            continue;
        }
        ASSERT_TRUE(Run([this] { return RunEnded(); }, 20000));
        // A further second, so a late request for the first record would still be counted.
        Run([] { return false; }, 1000);
        EXPECT_EQ(Count(Old(0xA6, {0, 0})), 0);
        ASSERT_EQ(View().saved.size(), 1u);
        EXPECT_EQ(View().saved[0].samples4, Expected4(b));
        // lParam 4: the run failed because of the first record.
        EXPECT_EQ(CmdDone(), (std::vector<RecordedMessage>{{WM_CMD_DONE, 0xA6, 4}}));
        ASSERT_FALSE(ui.Boxes().empty());
        // The last message box holds the summary line for user 1, record 1, followed by the
        // too-long message filled with kMostRecordingDays.
        EXPECT_NE(ui.Boxes().back().text.find(L"User Index: 1, Data Index: 1 failed! "
                                               + FormatLngText(GetLngText(STR_RecordingTooLong), {kMostRecordingDays})),
                  std::wstring::npos);
        EXPECT_FALSE(AnyDelete());
    }
}

TEST_F(DownloadOldTest, RepliesNamingUsersOrSegmentsTheCatalogueLacksChangeNothing)
{
    StoredRecording a = MakeRecording(1, 1, 40, true);
    ScriptOldDevice(*device, {{a}}, true);
    Catalogue();
    const std::vector<StoredUser> before = View().GetStoredData().users;
    // Each reply names a user or segment past the catalogue's single user and segment: user 3,
    // segment 5 of user 0, user 7, segment 9 and user 9.
    links.Last().Deliver(OldPackets::Join({OldPackets::SegmentLength(3, 0, 400), OldPackets::SegmentLength(0, 5, 400),
                                           OldPackets::UserName(7, "X"), OldPackets::SegmentDate(0, 9, 2020, 1, 1),
                                           OldPackets::UserSegmentCount(9, 3)}));
    // Runs the posted handlers so the replies are processed before the checks.
    ManualTimerService::DeliverPostedEvents();
    ASSERT_EQ(View().GetStoredData().users.size(), 1u);
    EXPECT_EQ(View().GetStoredData().users[0].segments.size(), before[0].segments.size());
    EXPECT_EQ(View().GetStoredData().users[0].segments[0].length, 40);
}

namespace {

// Three time marks for 22:05, then a count of three per sample plus twelve (50 samples give 162),
// then the first `sent` samples. With sent below the recording's size the stream stops short.
Bytes StreamRecording(const StoredRecording& r, size_t sent)
{
    Bytes out = OldPackets::Join({OldPackets::StreamTimeMark(22, 5), OldPackets::StreamTimeMark(22, 5),
                                  OldPackets::StreamTimeMark(22, 5),
                                  OldPackets::StreamCount(static_cast<uint32_t>(r.spo2.size() * 3 + 12))});
    for (size_t i = 0; i < sent; ++i) {
        OldPackets::Append(out, OldPackets::StreamSample(static_cast<uint8_t>(r.spo2[i]), static_cast<uint8_t>(r.pulse[i])));
    }
    return out;
}

class DownloadStreamTest : public DownloadTest {};

} // namespace

TEST_F(DownloadStreamTest, TheStoredStreamIsSavedAndTheLiveStreamResumes)
{
    const StoredRecording r = MakeRecording(1, 1, 50, false);
    // The stream start is never answered; it is only counted.
    device->On({StreamStart}).Drop().Times(100);
    device->On({StreamStoredData}).Reply(StreamRecording(r, r.spo2.size()));
    ConnectStream();
    ASSERT_TRUE(Run([this] { return RunEnded(); }, 5000));
    Run([] { return false; }, 200);
    ASSERT_EQ(View().saved.size(), 1u);
    EXPECT_EQ(View().saved[0].samples2, Expected2(r));
    // The segment's start hour comes from the 22:05 time marks.
    EXPECT_EQ(View().GetStoredData().users[0].segments[0].start.GetHour(), 22);
    EXPECT_EQ(host.MessagesOf(WM_STORED_INFO_DONE).size(), 1u);
    EXPECT_EQ(Count({StreamStart}), 2);   // the session's start and the end of the stored stream
    EXPECT_FALSE(View().IsStreamStoredMode());
    // After the stored stream no user is current any more.
    EXPECT_EQ(View().GetStoredData().currentUser, -1);
}

TEST_F(DownloadStreamTest, CancelEndsTheStoredStreamAndSavesNothing)
{
    const StoredRecording r = MakeRecording(1, 1, 80, false);
    device->On({StreamStart}).Drop().Times(100);
    // Only 20 of the 80 samples are sent, so the stream is still under way when Cancel is pressed.
    device->On({StreamStoredData}).Reply(StreamRecording(r, 20));
    ConnectStream();
    // Cancel needs a progress window to press it in.
    ASSERT_TRUE(Run([this] { return !ui.progress.empty(); }, 3000));
    ui.CancelProgress();
    Run([] { return false; }, 300);
    EXPECT_TRUE(View().saved.empty());
    EXPECT_TRUE(CmdDone().empty());
    // The live stream is restarted after a cancel as it is after a whole stored stream.
    EXPECT_EQ(Count({StreamStart}), 2);
    EXPECT_EQ(host.MessagesOf(WM_STORED_INFO_DONE).size(), 1u);
    // The partly received samples are thrown away, not kept in the state.
    EXPECT_TRUE(View().GetStoredData().samples2.empty());
    EXPECT_FALSE(ui.progress[0]->open);
}

TEST_F(DownloadStreamTest, ACountBelowTheFramesOwnBytesHoldsNothing)
{
    device->On({StreamStart}).Drop().Times(100);
    // A count of 5 is below the twelve the three time marks and the count frame take up.
    device->On({StreamStoredData})
        .Reply(OldPackets::Join({OldPackets::StreamTimeMark(1, 0), OldPackets::StreamTimeMark(1, 0),
                                 OldPackets::StreamTimeMark(1, 0), OldPackets::StreamCount(5),
                                 OldPackets::StreamSample(95, 60)}));
    ConnectStream();
    Run([] { return false; }, 500);
    // The segment ends up with length 0, and the one sample sent is not kept.
    EXPECT_EQ(View().GetStoredData().users[0].segments[0].length, 0);
    EXPECT_TRUE(View().GetStoredData().samples2.empty());
    EXPECT_TRUE(View().saved.empty());
}
