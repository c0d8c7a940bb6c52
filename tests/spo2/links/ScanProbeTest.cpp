// Probing candidates over fake links with manual timers: the opening frames, the new and old
// handshakes, automatic ID and type, time-outs and what counts as identified.
#include "tests/spo2/links/ScanFixture.h"
#include "tests/support/LocalTimePoint.h"

namespace {

using namespace NewPackets;
using Writes = std::vector<ScanBytes>;

// Adds helpers that take the candidate on port 5 through a handshake one reply at a time, checking
// after each reply the single write the engine sends next. In these tests ProbeState 0 means the
// probe is still running, 1 that it ended unidentified and 2 that it identified the device.
class ScanProbe : public ScanFixture {
protected:
    // Scans port 5 and opens its link; the opening frames are taken.
    std::shared_ptr<FakeLink> OpenPort5()
    {
        ScanPorts({5});
        std::shared_ptr<FakeLink> link = machine.ComLink(5);
        EXPECT_TRUE(link);
        if (link) {
            // The opening frames, written before the link opened, are taken here so that the
            // helpers' checks see only the handshake writes.
            TakeWrites(link);
            link->Open();
            // The engine learns of the open through a posted notification, so nothing happens
            // until Pump delivers it.
            Pump();
        }
        return link;
    }

    // Walks a new device through the handshake up to and including its F1 reply.
    void NewHandshakeTo81(const std::shared_ptr<FakeLink>& link, const std::string& type = "OXI10000")
    {
        // The engine sends each step only after the reply to the one before, so every Reply is
        // checked against exactly one new write.
        Reply(link, ReplyF2({1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(TakeWrites(link), Writes{Command(0x80)});
        Reply(link, BareReply());
        // ClockCommand builds the frame from the fixture's fixed time, so the expected bytes match
        // what the engine sent.
        EXPECT_EQ(TakeWrites(link), Writes{ClockCommand()});
        Reply(link, ClockSetResult(0));
        EXPECT_EQ(TakeWrites(link), Writes{Command(0x9F)});
        Reply(link, DeviceStatus(0, 1, {0x40, 0, 0, 0}));
        EXPECT_EQ(TakeWrites(link), Writes{Command(0x8E, {3})});
        Reply(link, DeviceItemId("ABC1234"));
        EXPECT_EQ(TakeWrites(link), Writes{Command(0x81)});
        Reply(link, DeviceInfoReply(type));
    }

    // Walks an old device to its identity requests.
    void OldHandshakeToRequests(const std::shared_ptr<FakeLink>& link)
    {
        Reply(link, OldPackets::StopAck());
        EXPECT_EQ(TakeWrites(link), Writes{BuildOldSetDate(Now())});
        // After the stop acknowledgement the candidate is taken as old-protocol (1); a
        // new-protocol candidate reads 2.
        EXPECT_EQ(engine->Protocol(0), 1);
        Reply(link, OldPackets::CommandAck(0xB2));
        EXPECT_EQ(TakeWrites(link), Writes{BuildOldSetTime(Now())});
        Reply(link, OldPackets::CommandAck(0xB1));
        // The identity requests, after the date and time acknowledgements, go out together as a
        // single write.
        EXPECT_EQ(TakeWrites(link), Writes{BuildOldIdentityRequests()});
    }
};

TEST_F(ScanProbe, EveryLinkOpensWithTheStopFramesAndTheNewHello)
{
    // Two probed ports give a single discovered entry. Each link gets the same three opening
    // writes, and none of them is left waiting to be sent.
    ScanPorts({5, 6});
    ASSERT_EQ(owner.discovered.size(), 1u);
    EXPECT_TRUE(owner.discovered[0].found);
    for (const int port : {5, 6}) {
        const std::shared_ptr<FakeLink> link = machine.ComLink(port);
        ASSERT_TRUE(link);
        EXPECT_EQ(link->Writes(), (Writes{OldPackets::Command(0xA7), OldPackets::Command(0xA2), {0x82, 0x02}}));
        EXPECT_EQ(link->WaitSentWrites(), 0);
    }
    EXPECT_EQ(engine->CandidateCount(), 2);
    EXPECT_EQ(engine->ProbeState(0), 0);
}

TEST_F(ScanProbe, TheOpeningWaitsForQueuedBytesInTimerStepsOf100Ms)
{
    SetOption(L"TryConnectAllSerialPorts", L"true");
    machine.presentPorts = {5, 6};
    // The first link's worker has not sent the stop frames yet.
    machine.peers[5] = [](FakeLink& link, const ScanBytes&) { link.queued = 18; };
    engine->Refresh(false);
    ASSERT_TRUE(SettleScan(*engine));
    const std::shared_ptr<FakeLink> first = machine.ComLink(5);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Writes().size(), 2u);
    EXPECT_FALSE(machine.ComLink(6)) << "the next link waits its turn";
    Advance(100);
    EXPECT_EQ(first->Writes().size(), 2u);
    first->queued = 0;
    // Polls run on a 100 ms grid: with the queue emptied just after the first poll, the hello goes
    // at the 200 ms poll, not 99 ms later.
    Advance(99);
    EXPECT_EQ(first->Writes().size(), 2u);
    Advance(1);
    EXPECT_EQ(first->Writes().size(), 3u);
    // The hello stays queued too: after 11 polls of 100 ms the next link opens anyway.
    Advance(1000);
    EXPECT_FALSE(machine.ComLink(6));
    Advance(100);
    EXPECT_TRUE(machine.ComLink(6));
}

TEST_F(ScanProbe, ANewDeviceIsIdentifiedAfterFiveSteps)
{
    const std::shared_ptr<FakeLink> link = OpenPort5();
    NewHandshakeTo81(link);
    // Once the info reply is in, nothing more is written. The row is filled from the replies: the
    // type and ID come from their replies, Stored::Yes from a status stored value of 1, and the
    // capabilities from the status byte 0x40.
    EXPECT_TRUE(TakeWrites(link).empty());
    EXPECT_EQ(engine->ProbeState(0), 2);
    EXPECT_EQ(engine->Protocol(0), 2);
    ASSERT_EQ(owner.List().rows.size(), 1u);
    const ScanRow& row = owner.List().rows[0];
    EXPECT_EQ(row.kind, ScanRow::Kind::Com);
    EXPECT_EQ(row.port, 5);
    EXPECT_EQ(row.deviceType, L"OXI10000");
    EXPECT_EQ(row.deviceId, L"ABC1234");
    EXPECT_EQ(row.stored, ScanRow::Stored::Yes);
    EXPECT_EQ(engine->Capabilities(0), 0x40u);
    // Nothing pending: the probe links are closed.
    EXPECT_EQ(owner.List().pending, 0);
    EXPECT_EQ(engine->ProbeLink(0), nullptr);
}

TEST_F(ScanProbe, ANewDeviceGetsTheConfiguredIdAndType)
{
    SetOption(L"AutoSetDevType", L"OXI-7");
    SetOption(L"AutoSetDevID", L"12");
    const std::shared_ptr<FakeLink> link = OpenPort5();
    NewHandshakeTo81(link);
    // The ID "12" is padded on the left to seven characters behind the item byte 3, and the type
    // "OXI-7" is padded on the right with spaces to eight.
    EXPECT_EQ(TakeWrites(link), Writes{Command(0x8F, {3, ' ', ' ', ' ', ' ', ' ', '1', '2'})});
    Reply(link, ItemSetResult(0));
    EXPECT_EQ(TakeWrites(link), Writes{Command(0xB0, {'O', 'X', 'I', '-', '7', ' ', ' ', ' '})});
    // The probe stays open until the type set is answered.
    EXPECT_EQ(engine->ProbeState(0), 0);
    Reply(link, ReplyC0(1));
    EXPECT_EQ(engine->ProbeState(0), 2);
    EXPECT_EQ(owner.List().rows.at(0).deviceId, L"     12");
    EXPECT_EQ(owner.List().rows.at(0).deviceType, L"OXI-7");
}

TEST_F(ScanProbe, ABareReplyAnswersAnyStep)
{
    const std::shared_ptr<FakeLink> link = OpenPort5();
    Reply(link, ReplyF2({1, 2, 3, 4, 5, 6}));
    // A bare reply counts as the answer to each of the five steps. Because no info reply carries a
    // type, the row's type ends empty.
    const Writes expected = {Command(0x80), ClockCommand(), Command(0x9F), Command(0x8E, {3}), Command(0x81)};
    for (size_t step = 0; step < expected.size(); ++step) {
        EXPECT_EQ(TakeWrites(link), Writes{expected[step]}) << step;
        EXPECT_EQ(engine->ProbeState(0), 0);
        Reply(link, BareReply());
    }
    EXPECT_EQ(engine->ProbeState(0), 2);
    EXPECT_EQ(owner.List().rows.at(0).deviceType, L"");
}

TEST_F(ScanProbe, AReplyOutOfTurnSendsTheStepAgain)
{
    const std::shared_ptr<FakeLink> link = OpenPort5();
    Reply(link, ReplyF2({1, 2, 3, 4, 5, 6}));
    Reply(link, BareReply());
    EXPECT_EQ(TakeWrites(link), (Writes{Command(0x80), ClockCommand()}));
    Reply(link, DeviceItemId("ABC1234"));
    // A reply that belongs to another step makes the engine send the pending clock step again.
    EXPECT_EQ(TakeWrites(link), Writes{ClockCommand()});
    // Replies the handshake does not know neither count nor send.
    Reply(link, RealTimeStopped());
    EXPECT_TRUE(TakeWrites(link).empty());
    Reply(link, ClockSetResult(0));
    EXPECT_EQ(TakeWrites(link), Writes{Command(0x9F)});
    EXPECT_EQ(engine->Handshake(0)->counts, (std::array<int, 8>{1, 1, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ScanProbe, AWristDeviceWithoutOptionsCompletesAtItsInfoReply)
{
    const std::shared_ptr<FakeLink> link = OpenPort5();
    // The type "ZVRZ4W09" marks the wrist variant and is shown as "Z4W09". With no auto-set
    // options the probe ends at the info reply.
    NewHandshakeTo81(link, "ZVRZ4W09");
    EXPECT_TRUE(engine->IsWristVariant(0));
    EXPECT_EQ(engine->ProbeState(0), 2);
    EXPECT_EQ(owner.List().rows.at(0).deviceType, L"Z4W09");
}

TEST_F(ScanProbe, AWristDeviceWithBothOptionsCompletesAtTheIdReplyAndNeverGetsTheType)
{
    SetOption(L"AutoSetDevType", L"OXI");
    SetOption(L"AutoSetDevID", L"12");
    const std::shared_ptr<FakeLink> link = OpenPort5();
    // With both options set, a wrist device gets the ID and then completes on the result of that
    // set. The type frame is never written.
    NewHandshakeTo81(link, "Z4W10   ");
    EXPECT_EQ(TakeWrites(link), Writes{Command(0x8F, {3, ' ', ' ', ' ', ' ', ' ', '1', '2'})});
    EXPECT_EQ(engine->ProbeState(0), 0);
    Reply(link, ItemSetResult(0));
    EXPECT_TRUE(TakeWrites(link).empty());
    EXPECT_EQ(engine->ProbeState(0), 2);
}

TEST_F(ScanProbe, OutsideTheSendableYearsTheClockStepIsLeftOut)
{
    // In the year 2128 the clock step is left out, so after the bare reply the status request
    // follows the 0x80 step directly.
    SetNow(LocalTimePoint(2128, 1, 2, 0));
    const std::shared_ptr<FakeLink> link = OpenPort5();
    Reply(link, ReplyF2({1, 2, 3, 4, 5, 6}));
    Reply(link, BareReply());
    EXPECT_EQ(TakeWrites(link), (Writes{Command(0x80), Command(0x9F)}));
    Reply(link, DeviceStatus(0, 0, {0, 0, 0, 0}));
    Reply(link, DeviceItemId("ABC1234"));
    EXPECT_EQ(TakeWrites(link), (Writes{Command(0x8E, {3}), Command(0x81)}));
    Reply(link, DeviceInfoReply("OXI10000"));
    EXPECT_EQ(engine->ProbeState(0), 2);
    // A status stored value of 0 gives Stored::No.
    EXPECT_EQ(owner.List().rows.at(0).stored, ScanRow::Stored::No);
}

TEST_F(ScanProbe, AnOldDeviceIsIdentifiedByNameCompanyIdAndStoredFlag)
{
    const std::shared_ptr<FakeLink> link = OpenPort5();
    OldHandshakeToRequests(link);
    // The name "ZVRAB1234567" is shown as "AB1234567". Name, company and ID alone leave the probe
    // open; only the stored-data flag completes it.
    const ScanBytes name = OldPackets::DeviceName("ZVRAB1234567");
    Reply(link, name);
    Reply(link, OldPackets::Company("Tolvek1"));
    Reply(link, OldPackets::DeviceId("ID12345"));
    EXPECT_EQ(engine->ProbeState(0), 0);
    EXPECT_EQ(engine->Handshake(0)->counts[0], 2);
    Reply(link, OldPackets::StoredDataFlag(true));
    EXPECT_EQ(engine->ProbeState(0), 2);
    EXPECT_TRUE(TakeWrites(link).empty());
    const ScanRow& row = owner.List().rows.at(0);
    EXPECT_EQ(row.deviceType, L"AB1234567");
    EXPECT_EQ(row.deviceId, L"ID12345");
    EXPECT_EQ(row.stored, ScanRow::Stored::Yes);
}

TEST_F(ScanProbe, AnOldDeviceWithTooManyPacketsIsNotIdentified)
{
    const std::shared_ptr<FakeLink> link = OpenPort5();
    OldHandshakeToRequests(link);
    // All five packets arrive in one joined reply: one name packet too many. The candidate is not
    // identified and, a second later, times out as unidentified.
    Reply(link, OldPackets::Join({OldPackets::DeviceName("OXI"), OldPackets::DeviceNameFirstHalf("OXI"),
                                  OldPackets::Company("X"), OldPackets::DeviceId("1"), OldPackets::StoredDataFlag(false)}));
    EXPECT_EQ(engine->ProbeState(0), 0);
    Advance(1000);
    EXPECT_EQ(engine->ProbeState(0), 1);
}

TEST_F(ScanProbe, AnOldDeviceGetsTheIdFrameAfterItsCompanyAndTheTypeFramesAfterItsSecondId)
{
    SetOption(L"AutoSetDevID", L"12");
    SetOption(L"AutoSetDevType", L"ABCDEFGHIJ");
    const std::shared_ptr<FakeLink> link = OpenPort5();
    OldHandshakeToRequests(link);
    Reply(link, OldPackets::DeviceName("OXI100"));
    Reply(link, OldPackets::Company("X"));
    // The ID frame goes as soon as the company is in. The first ID packet, which still carries the
    // old ID, triggers nothing; the type frames wait for the ID packet that carries the new value.
    EXPECT_EQ(TakeWrites(link), Writes{OldPackets::DeviceIdFrame("     12")});
    Reply(link, OldPackets::DeviceId("OLD0001"));
    EXPECT_TRUE(TakeWrites(link).empty());
    Reply(link, OldPackets::DeviceId("     12"));
    // The type is split across two frames: the first six characters with marker 0x00, then, 10 ms
    // later, the rest with 0xFF.
    EXPECT_EQ(TakeWrites(link), Writes{OldPackets::NameFrame(0x00, "ABCDEF")});
    Advance(9);
    EXPECT_TRUE(TakeWrites(link).empty());
    Advance(1);
    EXPECT_EQ(TakeWrites(link), Writes{OldPackets::NameFrame(0xFF, "GHIJ")});
    Reply(link, OldPackets::StoredDataFlag(false));
    // After the stored flag the probe still waits for the name packet, which then shows the new
    // type.
    EXPECT_EQ(engine->ProbeState(0), 0);
    Reply(link, OldPackets::DeviceName("ABCDEFGHIJ"));
    EXPECT_EQ(engine->ProbeState(0), 2);
    EXPECT_EQ(owner.List().rows.at(0).deviceId, L"     12");
    EXPECT_EQ(owner.List().rows.at(0).deviceType, L"ABCDEFGHIJ");
}

TEST_F(ScanProbe, AnOldDeviceWithTheTypeOptionAloneCompletes)
{
    SetOption(L"AutoSetDevType", L"OXI");
    const std::shared_ptr<FakeLink> link = OpenPort5();
    OldHandshakeToRequests(link);
    Reply(link, OldPackets::DeviceName("OXI100"));
    Reply(link, OldPackets::Company("X"));
    EXPECT_TRUE(TakeWrites(link).empty());
    // The type goes once the one ID packet it waits for is in.
    Reply(link, OldPackets::DeviceId("ID12345"));
    EXPECT_EQ(TakeWrites(link), Writes{OldPackets::NameFrame(0x00, "OXI")});
    Advance(10);
    // "OXI" fits in the first frame, so the second frame carries no characters.
    EXPECT_EQ(TakeWrites(link), Writes{OldPackets::NameFrame(0xFF, "")});
    Reply(link, OldPackets::StoredDataFlag(false));
    Reply(link, OldPackets::DeviceName("OXI"));
    EXPECT_EQ(engine->ProbeState(0), 2);
}

TEST_F(ScanProbe, TheSecondTypeFrameWaitsUntilTheFirstHasGone)
{
    SetOption(L"AutoSetDevType", L"OXI");
    const std::shared_ptr<FakeLink> link = OpenPort5();
    OldHandshakeToRequests(link);
    // Nine queued bytes hold back the second type frame. The 10 ms wait counts only from the poll
    // that first finds the queue empty: 1 ms to see it empty, then 9 + 1 ms more.
    link->queued = 9;
    Reply(link, OldPackets::DeviceId("ID12345"));
    EXPECT_EQ(TakeWrites(link).size(), 1u);
    Advance(50);
    EXPECT_TRUE(TakeWrites(link).empty());
    link->queued = 0;
    Advance(1);
    Advance(9);
    EXPECT_TRUE(TakeWrites(link).empty());
    Advance(1);
    EXPECT_EQ(TakeWrites(link), Writes{OldPackets::NameFrame(0xFF, "")});
}

TEST_F(ScanProbe, AStalledDeviceTimesOutOneSecondAfterItsLastStep)
{
    const std::shared_ptr<FakeLink> link = OpenPort5();
    Reply(link, ReplyF2({1, 2, 3, 4, 5, 6}));
    // Each step restarts the one-second wait: after 999 ms the bare reply comes in time, and the
    // time-out falls 1000 ms after that reply.
    Advance(999);
    Reply(link, BareReply());
    Advance(999);
    EXPECT_EQ(engine->ProbeState(0), 0);
    Advance(1);
    EXPECT_EQ(engine->ProbeState(0), 1);
    EXPECT_TRUE(owner.List().rows.empty());
    // Later bytes are ignored.
    Reply(link, ClockSetResult(0));
    EXPECT_EQ(engine->ProbeState(0), 1);
}

TEST_F(ScanProbe, TimersStartWhenEveryComLinkHasReportedFailuresIncluded)
{
    ScanPorts({5, 6, 7});
    machine.ComLink(5)->Open();
    machine.ComLink(6)->Open();
    Pump();
    // The probe timers wait until every COM link has reported, so even 5000 ms end no probe while
    // link 7 is silent.
    Advance(5000);
    EXPECT_EQ(engine->ProbeState(0), 0) << "no timer before the last link reported";
    // The last link to report fails: the others' timers start all the same.
    machine.ComLink(7)->Fail();
    Pump();
    EXPECT_EQ(engine->ProbeState(2), 1);
    Advance(999);
    EXPECT_EQ(engine->ProbeState(0), 0);
    Advance(1);
    EXPECT_EQ(engine->ProbeState(0), 1);
    EXPECT_EQ(engine->ProbeState(1), 1);
    EXPECT_EQ(owner.List().pending, 0);
}

TEST_F(ScanProbe, AHidCandidateStartsItsTimerWhenItsLinkOpens)
{
    machine.hidPaths = {L"/dev/hidraw3"};
    // With wireless off the scan probes the HID path. Its one-second timer starts when its own
    // link opens.
    owner.choice.wireless = false;
    Scan();
    const std::shared_ptr<FakeLink> link = machine.HidLink(L"/dev/hidraw3");
    ASSERT_TRUE(link);
    link->Open();
    Pump();
    Advance(1000);
    EXPECT_EQ(engine->ProbeState(0), 1);
}

TEST_F(ScanProbe, BytesOfAnEarlierScansLinkAreDropped)
{
    ScanPorts({5});
    const std::shared_ptr<FakeLink> old = machine.ComLink(5);
    // A second Refresh creates a new link on port 5. Bytes and a failure from the earlier link
    // must leave the new candidate untouched.
    engine->Refresh(false);
    ASSERT_TRUE(SettleScan(*engine));
    const std::shared_ptr<FakeLink> current = machine.ComLink(5);
    ASSERT_NE(old, current);
    TakeWrites(current);
    Reply(old, ReplyF2({1, 2, 3, 4, 5, 6}));
    old->Fail();
    Pump();
    EXPECT_TRUE(TakeWrites(current).empty());
    EXPECT_EQ(engine->Protocol(0), 0);
    EXPECT_EQ(engine->ProbeState(0), 0);
}

TEST_F(ScanProbe, TwoOldDevicesProbedAtOnceKeepTheirOwnNames)
{
    ScanPorts({5, 6});
    const std::shared_ptr<FakeLink> first = machine.ComLink(5);
    const std::shared_ptr<FakeLink> second = machine.ComLink(6);
    for (const auto& link : {first, second}) {
        Reply(link, OldPackets::StopAck());
        Reply(link, OldPackets::CommandAck(0xB2));
        Reply(link, OldPackets::CommandAck(0xB1));
    }
    // The halves arrive interleaved across the two links, yet each name is assembled only from the
    // halves of its own candidate.
    Reply(first, OldPackets::DeviceNameFirstHalf("AAAAAA"));
    Reply(second, OldPackets::DeviceNameFirstHalf("BBBBBB"));
    Reply(first, OldPackets::DeviceNameSecondHalf("111111"));
    Reply(second, OldPackets::DeviceNameSecondHalf("222222"));
    EXPECT_EQ(engine->DeviceInfo(0)->GetDeviceTypeText(), L"AAAAAA111111");
    EXPECT_EQ(engine->DeviceInfo(1)->GetDeviceTypeText(), L"BBBBBB222222");
}

TEST_F(ScanProbe, ResultsForKnownCandidatesChangeNothing)
{
    const std::shared_ptr<FakeLink> link = OpenPort5();
    const size_t updates = owner.lists.size();
    // A not-identified result ends the running probe and sends one more list update. A later
    // identified result for the same candidate changes neither the state nor the list.
    engine->OnProbeResult(0, ScanEngine::ResultNotIdentified);
    EXPECT_EQ(engine->ProbeState(0), 1);
    EXPECT_EQ(owner.lists.size(), updates + 1);
    engine->OnProbeResult(0, ScanEngine::ResultIdentified);
    EXPECT_EQ(engine->ProbeState(0), 1);
    EXPECT_EQ(owner.lists.size(), updates + 1);
}

} // namespace
