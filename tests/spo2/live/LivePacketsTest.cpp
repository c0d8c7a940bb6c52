// Live packet handling on the manual clock: the once-a-second numeric intake (priming, gaps,
// time going back, PI mismatch, unknown format, full rings), the wave and its top-up, the
// start of the drawing timer, both packet tables, stream frames and the real-time requests.
#include "tests/spo2/live/LiveCoreFixture.h"

#include "spo2/device/NewPacketProtocol.h"
#include "spo2/device/OldPacketProtocol.h"
#include "tests/support/MessageCount.h"

#include <cmath>

namespace {

using namespace OldPackets;

// Fixture for intake checks on the manual clock. Sessions start on COM 3 with per-sample drawing,
// and waits pace the packets so wall-clock seconds fall where a test needs them.
class LivePacketsTest : public LiveCoreTest {
protected:
    // An old-protocol session on COM 3 whose device said which samples it sends.
    void StartOld(int format)
    {
        ConnectDevice(3, false);
        Settle();
        // Unknown skips the format packet, which leaves the session in the state where the wave
        // runs but no sample is taken.
        if (format != SampleFormat::Unknown) {
            Receive(PIMode(format == SampleFormat::FourByte ? 0 : 1));
        }
    }
    // One second of old live packets at 60 a second (the first of a session only primes).
    void OneSecond(uint8_t spo2 = 97, uint8_t pulse = 70, bool noPI = false)
    {
        // The waits run 16, 17, 17 ms in turn: 20 × 16 + 40 × 17 = 1000 ms, so each call spans
        // exactly one wall second.
        for (int i = 0; i < 60; ++i) {
            Receive(OldLive(spo2, pulse, 500, noPI));
            Wait(i % 3 == 0 ? 16 : 17);
        }
    }
    // Shorthand for the view's live data, read afresh on each call.
    const LiveSessionData& Data() { return View().GetLiveData(); }
};

// Priming sets the last sample second to one before now. The next packet, even in the same second,
// therefore counts as a new second and gives the first sample and the first wave value. Later
// packets in that second add wave only.
TEST_F(LivePacketsTest, TheFirstPacketPrimesAndTheNextOneInTheSameSecondGivesTheFirstSample)
{
    StartOld(SampleFormat::FourByte);
    Receive(OldLive(97, 70));
    EXPECT_EQ(Data().ring4->Size(), 0);
    EXPECT_EQ(Data().wave.Total(), 0u) << "the priming packet is dropped, wave included";
    EXPECT_EQ(Data().lastSampleSecond, WallSecond() - 1);

    Receive(OldLive(97, 70));
    ASSERT_EQ(Data().ring4->Size(), 1);
    const SpO2Sample4 sample = *Data().ring4->At(0);
    EXPECT_EQ(sample.pi, 500);
    EXPECT_EQ(sample.spo2, 97);
    EXPECT_EQ(sample.pulse, 70);
    EXPECT_EQ(Data().wave.Total(), 1u);
    EXPECT_EQ(NotifyCount(2), 1) << "Freeze Wave becomes available with the first sample";

    // Further packets in the same second add wave only.
    Receive(OldLive(96, 70));
    EXPECT_EQ(Data().ring4->Size(), 1);
    EXPECT_EQ(Data().wave.Total(), 2u);
}

// The ring's start is the local date and time of its first sample. The trend start is that same
// time in seconds since midnight; for example 09:08:07 gives 9 × 3600 + 8 × 60 + 7 = 32887.
TEST_F(LivePacketsTest, ARingStartsAtTheLocalTimeOfItsFirstSampleAndTheTrendFollowsIt)
{
    StartOld(SampleFormat::TwoByte);
    Receive(OldLive(97, 70, 500, true));
    Receive(OldLive(97, 70, 500, true));
    const SpO2DateTime start = Data().ring2->GetStartTime();
    const std::tm now = Clock::LocalTime(Clock::Now());
    EXPECT_EQ(start, SpO2DateTime(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec));
    EXPECT_EQ(View().GetDisplayState().trendStartSecond, now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec);
}

// Once the clock has moved back five seconds, a packet adds wave only. The view then takes the
// earlier time as its last sample second, so a packet one real second later counts again, without
// waiting five seconds to pass the old mark.
TEST_F(LivePacketsTest, TimeGoingBackOrASecondPacketInTheSameSecondAddsWaveOnly)
{
    StartOld(SampleFormat::FourByte);
    OneSecond();
    Wait(20);
    OneSecond();
    const int held = Data().ring4->Size();
    const uint64_t wave = Data().wave.Total();
    ShiftWallClock(-5000);
    Receive(OldLive(90, 70));
    EXPECT_EQ(Data().ring4->Size(), held);
    EXPECT_EQ(Data().wave.Total(), wave + 1);
    // The clock went back: the last second is now, and the next second counts again.
    Wait(1000);
    Receive(OldLive(90, 70));
    EXPECT_EQ(Data().ring4->Size(), held + 1);
}

// The session uses four-byte samples, but this packet's flags say it has no PI. No sample goes
// into either ring, yet the packet's wave value is still appended.
TEST_F(LivePacketsTest, APacketWhosePIBitDoesNotFitTheFormatAddsNoSampleButItsWave)
{
    StartOld(SampleFormat::FourByte);
    OneSecond();
    const int held = Data().ring4->Size();
    Wait(1000);
    Receive(OldLive(97, 70, 500, true));
    EXPECT_EQ(Data().ring4->Size(), held);
    EXPECT_EQ(Data().ring2->Size(), 0);
    EXPECT_EQ(Data().wave.At(Data().wave.Total() - 1), 64);
}

// The 120 packets, with the first one priming, leave 119 wave values and no samples. The view
// stays open while the device keeps sending. Once the format packet arrives, a packet in the next
// second gives a two-byte sample.
TEST_F(LivePacketsTest, UntilTheFormatIsKnownTheWaveRunsAndNoSampleIsTakenAndTheViewStays)
{
    StartOld(SampleFormat::Unknown);
    OneSecond();
    Wait(1000);
    OneSecond();
    EXPECT_EQ(Data().ring4->Size() + Data().ring2->Size(), 0);
    EXPECT_EQ(Data().wave.Total(), 119u);
    EXPECT_EQ(NotifyCount(0), 0) << "a device still streaming must not close the view";
    EXPECT_TRUE(View().IsSessionActive());

    Receive(PIMode(1));
    Wait(1000);
    Receive(OldLive(97, 70, 500, true));
    EXPECT_EQ(Data().ring2->Size(), 1);
}

// One gap: the cadence of packets before it, its length, and whether the device sends stream
// frames.
struct GapCase {
    const char* name;
    std::vector<std::pair<int, int>> before;   // (seconds, wave packets a second) before the gap
    int gap;                                   // whole seconds without packets, plus one
    bool stream;
    friend void PrintTo(const GapCase& c, std::ostream* os) { *os << c.name; }
};

class GapTopUp : public LivePacketsTest, public ::testing::WithParamInterface<GapCase> {};

// Each missing second is filled with a marker sample. The wave is topped up by the amount the
// samples imply minus what arrived, capped at the gap's share. With a rate of 60,
// ThreeSecondsInStep has 12 samples and 719 wave values before the gap: the deficit is 15 × 60 −
// 719 + 0.5 = 181.5 and the cap is 2 × 60 + 0.5 = 120.5. So 120 filler values come, then the
// packet's own value.
TEST_P(GapTopUp, FillsTheMissingSecondsAndTopsTheWaveUpByAtMostTheGap)
{
    const GapCase& c = GetParam();
    // A stream device needs the old-protocol flag set before it is connected, and its samples go
    // into the two-byte ring.
    if (c.stream) {
        *IsOldProtocolDevice() = 1;
        View().ConnectStreamDevice(4, 19200);
    } else {
        StartOld(SampleFormat::FourByte);
    }
    auto packet = [&](uint8_t spo2) {
        Live live;
        live.spo2 = spo2;
        live.pulse = 70;
        live.noPI = false;
        return c.stream ? StreamLive(live) : LiveData(live);
    };
    // A second without any packet before the first keeps the counts simple: the first
    // packet primes.
    for (const auto& [seconds, perSecond] : c.before) {
        // Each second of packets ends with a one-second wait, so the last sample second lies one
        // second before the gap's own wait begins.
        for (int s = 0; s < seconds; ++s) {
            for (int i = 0; i < perSecond; ++i) {
                Receive(packet(97));
            }
            Wait(1000);
        }
    }
    const int held = c.stream ? Data().ring2->Size() : Data().ring4->Size();
    const uint64_t pushed = c.stream ? Data().pushed2 : Data().pushed4;
    const uint64_t waveBefore = Data().wave.Total();
    // Waiting gap − 1 seconds on top of the last second's wait puts this packet gap seconds after
    // the last sample, which leaves gap − 1 seconds to fill.
    Wait(static_cast<uint64_t>(c.gap - 1) * 1000);
    Receive(packet(95));
    // The rate as the top-up saw it: measured over the five newest seconds, the gap's included.
    const double rate = View().GetRate();

    const int fillers = c.gap - 1;
    if (c.stream) {
        ASSERT_EQ(Data().ring2->Size(), held + c.gap);
        for (int i = 0; i < fillers; ++i) {
            EXPECT_EQ(Data().ring2->At(held + i)->spo2, 127);
            EXPECT_EQ(Data().ring2->At(held + i)->pulse, 255);
        }
        EXPECT_EQ(Data().ring2->At(held + fillers)->spo2, 95);
    } else {
        ASSERT_EQ(Data().ring4->Size(), held + c.gap);
        // Fillers mark missing values with 127 for SpO2 and 255 for pulse, plus -1 for PI in
        // four-byte samples.
        for (int i = 0; i < fillers; ++i) {
            const SpO2Sample4 filler = *Data().ring4->At(held + i);
            EXPECT_EQ(filler.pi, -1);
            EXPECT_EQ(filler.spo2, 127);
            EXPECT_EQ(filler.pulse, 255);
        }
        EXPECT_EQ(Data().ring4->At(held + fillers)->spo2, 95);
    }
    // Both values get 0.5 added before truncation, which rounds to the nearest sample. When the
    // wave ran ahead, the deficit is negative and no filler comes at all.
    const double deficit = static_cast<double>(pushed + static_cast<uint64_t>(c.gap)) * rate -
                           static_cast<double>(waveBefore) + 0.5;
    const double cap = fillers * rate + 0.5;
    const long long expected = std::max(0LL, static_cast<long long>(std::min(deficit, cap)));
    ASSERT_EQ(Data().wave.Total(), waveBefore + static_cast<uint64_t>(expected) + 1);
    // Stream fillers use 0 as their wave value, while old-protocol fillers use 64.
    const uint8_t fillerWave = c.stream ? 0 : 64;
    for (long long i = 0; i < expected; ++i) {
        EXPECT_EQ(Data().wave.At(waveBefore + static_cast<uint64_t>(i)), fillerWave);
    }
    EXPECT_LE(static_cast<double>(expected), fillers * rate + 0.5) << "never more wave than the gap held";
    // Here 20 seconds at 20 a second, then 10 seconds at 90, push the recent rate far above the
    // session's average. The session-wide deficit would then exceed the cap, so the cap decides.
    if (std::string(c.name) == "AfterTheRateRose") {
        EXPECT_EQ(expected, static_cast<long long>(fillers * rate + 0.5)) << "capped by the gap";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, GapTopUp,
    ::testing::Values(GapCase{"ThreeSecondsInStep", {{12, 60}}, 3, false},
                      GapCase{"ThreeSecondsStreamDevice", {{12, 60}}, 3, true},
                      // The rate measured over the last seconds is far above the session's
                      // average: the whole session's balance would be a flood of flat wave.
                      GapCase{"AfterTheRateRose", {{20, 20}, {10, 90}}, 3, false},
                      // The wave ran ahead: only what is missing comes.
                      GapCase{"AfterAFastWave", {{5, 90}, {10, 60}}, 4, false},
                      GapCase{"NineSeconds", {{12, 60}}, 9, false}),
    [](const ::testing::TestParamInfo<GapCase>& info) { return info.param.name; });

// With a trend ring of five, eight samples leave the newest five, 93 to 97, while the pushed count
// still reaches eight. Each dropped sample moves the start on by one second, so three dropped
// samples move it three seconds.
TEST_F(LivePacketsTest, AFullRingKeepsTakingSamplesAndItsStartMovesOnASecondEach)
{
    smallRings = RingSizes{5, 1000, 1000};
    StartOld(SampleFormat::TwoByte);
    Receive(OldLive(97, 70, 500, true));   // primes
    SpO2DateTime firstStart;
    for (int s = 0; s < 8; ++s) {
        Receive(OldLive(static_cast<uint8_t>(90 + s), 70, 500, true));
        if (s == 0) {
            firstStart = Data().ring2->GetStartTime();
        }
        Wait(1000);
    }
    EXPECT_EQ(Data().ring2->Size(), 5);
    EXPECT_EQ(Data().pushed2, 8u);
    SpO2DateTime expected = firstStart;
    for (int i = 0; i < 3; ++i) {
        expected.AddOneSecond();
    }
    EXPECT_EQ(Data().ring2->GetStartTime(), expected);
    EXPECT_EQ(Data().ring2->At(0)->spo2, 93);
    EXPECT_EQ(Data().ring2->At(4)->spo2, 97);
}

// A COM 3 session draws each wave sample as it arrives. Sixty packets, with the first priming,
// give 59 presents, and neither the timer nor the display records are used.
TEST_F(LivePacketsTest, PerSampleDrawingDrawsOneStepForEachWaveSample)
{
    StartOld(SampleFormat::FourByte);
    EXPECT_FALSE(View().GetDrawingMode());
    canvas.ClearLog();
    OneSecond();
    EXPECT_EQ(canvas.Count(RecordingPanelCanvas::Op::Present), 59) << "the priming packet draws nothing";
    EXPECT_FALSE(View().IsDrawTimerRunning());
    EXPECT_EQ(Data().oldDisplay.Total(), 0u) << "display records are kept for timer drawing only";
}

// On Bluetooth the drawing runs on a timer, which starts only once the wave holds 60 values; at 59
// it is still off. A display record is kept for each wave value, so 60 are held when the timer
// starts.
TEST_F(LivePacketsTest, TimerDrawingStartsWhenTheWaveFirstHoldsSixtySamples)
{
    ConnectDevice(ConnectCode::Bluetooth, false);
    ASSERT_TRUE(View().GetDrawingMode());
    Receive(PIMode(0));
    Receive(OldLive(97, 70));   // primes
    for (int i = 0; i < 59; ++i) {
        Receive(OldLive(97, 70));
    }
    EXPECT_EQ(Data().wave.Total(), 59u);
    EXPECT_FALSE(View().IsDrawTimerRunning());
    Receive(OldLive(97, 70));
    EXPECT_TRUE(View().IsDrawTimerRunning());
    EXPECT_EQ(Data().oldDisplay.Total(), 60u);
}

// Ten wave values arrive, then a three-second gap whose top-up adds more than fifty values at
// once. The timer still starts, so the start check must be a threshold, not an exact match on 60.
TEST_F(LivePacketsTest, ATopUpThatJumpsPastSixtyStillStartsTheDrawing)
{
    ConnectDevice(ConnectCode::Bluetooth, false);
    Receive(PIMode(0));
    Receive(OldLive(97, 70));   // primes
    for (int i = 0; i < 10; ++i) {
        Receive(OldLive(97, 70));
    }
    Wait(3000);
    Receive(OldLive(97, 70));
    ASSERT_GT(Data().wave.Total(), 61u) << "the top-up carried the wave past sixty in one step";
    EXPECT_TRUE(View().IsDrawTimerRunning());
}

// Disconnecting stops the timer. In a new session on the same view the wave already holds more
// than 60 values, so the new session's first counted packet restarts the timer.
TEST_F(LivePacketsTest, TheDrawingTimerStartsAgainInTheNextSession)
{
    ConnectDevice(ConnectCode::Bluetooth, false);
    Receive(PIMode(0));
    for (int i = 0; i < 61; ++i) {
        Receive(OldLive(97, 70));
    }
    ASSERT_TRUE(View().IsDrawTimerRunning());
    View().Disconnect();
    EXPECT_FALSE(View().IsDrawTimerRunning());
    ConnectDevice(ConnectCode::Bluetooth, false);
    Receive(PIMode(0));
    Receive(OldLive(97, 70));
    Receive(OldLive(97, 70));
    EXPECT_TRUE(View().IsDrawTimerRunning()) << "the ring already holds sixty and more";
}

// ---- Old packet table ----

class OldPacketTable;

// One old-protocol packet: a builder for its bytes, and a check run afterwards on the fixture and
// the view.
struct OldPacketCase {
    const char* name;
    std::function<Bytes()> packet;
    std::function<void(OldPacketTable&, CDlgManager&)> check;
    friend void PrintTo(const OldPacketCase& c, std::ostream* os) { *os << c.name; }
};

// Re-exposes the fixture's protected members so that the table's lambdas, which are not members,
// can reach them.
class OldPacketTable : public LivePacketsTest, public ::testing::WithParamInterface<OldPacketCase> {
public:
    using LivePacketsTest::Data;
    using LivePacketsTest::host;
    using LivePacketsTest::NotifyCount;
    using LivePacketsTest::ui;
};

TEST_P(OldPacketTable, ActsAsTheTableSays)
{
    // The format stays unknown, so the PI-mode cases can show the change. The host and UI logs are
    // cleared so that only the packet's own messages and boxes count.
    StartOld(SampleFormat::Unknown);
    host.Clear();
    ui.Clear();
    Receive(GetParam().packet());
    GetParam().check(*this, View());
}

INSTANTIATE_TEST_SUITE_P(
    Types, OldPacketTable,
    ::testing::Values(
        OldPacketCase{"DeviceNameMakesTheIdentityKnown", [] { return DeviceName("PC-60F"); },
                      [](OldPacketTable& t, CDlgManager&) { EXPECT_EQ(t.NotifyCount(1), 2); }},
        OldPacketCase{"CompanyRefreshesThePanes", [] { return Company("ACME"); },
                      [](OldPacketTable& t, CDlgManager&) { EXPECT_EQ(t.NotifyCount(1), 1); }},
        OldPacketCase{"DeviceIdRefreshesThePanes", [] { return DeviceId("1234567"); },
                      [](OldPacketTable& t, CDlgManager&) { EXPECT_EQ(t.NotifyCount(1), 1); }},
        OldPacketCase{"DeviceKindSevenZeroKeepsTheSession", [] { return DeviceKind(0, 7); },
                      [](OldPacketTable& t, CDlgManager& v) {
                          // Kind 7 with a first value of 0 keeps the session running and stores 7
                          // as the second kind entry.
                          EXPECT_TRUE(v.IsSessionActive());
                          EXPECT_TRUE(t.ui.Boxes().empty());
                          EXPECT_EQ(t.Data().deviceKind[1], 7);
                      }},
        OldPacketCase{"AnotherDeviceKindEndsTheSessionAsAFailedLink", [] { return DeviceKind(1, 7); },
                      [](OldPacketTable& t, CDlgManager& v) {
                          // Any other first value ends the session with a failure box, asks the
                          // main window to close the view, and sets end mark 2.
                          EXPECT_FALSE(v.IsSessionActive());
                          ASSERT_EQ(t.ui.Boxes().size(), 1u);
                          EXPECT_EQ(t.ui.Boxes()[0].text, L"Device connection failed!");
                          EXPECT_EQ(t.NotifyCount(0), 1) << "the main window closes the view";
                          EXPECT_EQ(v.GetEndMark(), 2);
                      }},
        OldPacketCase{"PowerOffEndsTheSessionAsClosedDown", [] { return PowerOff(); },
                      [](OldPacketTable& t, CDlgManager& v) {
                          // Power-off ends the session with its own box and the same end mark, 2.
                          EXPECT_FALSE(v.IsSessionActive());
                          ASSERT_EQ(t.ui.Boxes().size(), 1u);
                          EXPECT_EQ(t.ui.Boxes()[0].text, L"The device has closed down!");
                          EXPECT_EQ(v.GetEndMark(), 2);
                      }},
        OldPacketCase{"PIModeZeroMeansFourByteSamples", [] { return PIMode(0); },
                      [](OldPacketTable& t, CDlgManager&) { EXPECT_EQ(t.Data().sampleFormat, SampleFormat::FourByte); }},
        OldPacketCase{"PIModeOneMeansTwoByteSamples", [] { return PIMode(1); },
                      [](OldPacketTable& t, CDlgManager&) { EXPECT_EQ(t.Data().sampleFormat, SampleFormat::TwoByte); }},
        OldPacketCase{"StoredDataFlagAnswered", [] { return StoredDataFlag(true); },
                      [](OldPacketTable& t, CDlgManager& v) {
                          // An answered flag marks stored data and sends notice 3 once.
                          EXPECT_TRUE(v.HasStoredData());
                          EXPECT_EQ(t.NotifyCount(3), 1);
                      }},
        OldPacketCase{"StoredDataFlagNotYetAnswered", [] { return StoredDataFlag(true, 0); },
                      [](OldPacketTable& t, CDlgManager& v) {
                          // With 0 as the second argument, stored data stays unset and no notice
                          // is sent.
                          EXPECT_FALSE(v.HasStoredData());
                          EXPECT_EQ(t.NotifyCount(3), 0);
                      }},
        OldPacketCase{"UniqueIdFirstPartIsCutToSix",
                      [] { return Join({UniqueIdPart1(std::string("ABCDEF\0", 7))}); },
                      [](OldPacketTable& t, CDlgManager&) { EXPECT_EQ(t.Data().uniqueId, L"ABCDEF"); }},
        OldPacketCase{"UniqueIdBothPartsGiveTwelve", [] { return Join({UniqueIdPart1("1234567"), UniqueIdPart2("89ABCDE")}); },
                      [](OldPacketTable& t, CDlgManager&) { EXPECT_EQ(t.Data().uniqueId, L"123456789ABC"); }},
        OldPacketCase{"ClockHalvesInOrderGiveThree", [] { return Join({ClockTime(9, 8, 7), ClockDate(2024, 3, 5, 2)}); },
                      [](OldPacketTable& t, CDlgManager&) { EXPECT_EQ(t.Data().clockReplyState, 3); }},
        OldPacketCase{"ClockSecondHalfAloneGivesOne", [] { return ClockDate(2024, 3, 5, 2); },
                      [](OldPacketTable& t, CDlgManager&) { EXPECT_EQ(t.Data().clockReplyState, 1); }},
        OldPacketCase{"CommandAckIsReported", [] { return CommandAck(0xB7, 0); },
                      [](OldPacketTable& t, CDlgManager&) {
                          // The ack is passed on as one done message carrying the command byte and
                          // the ack's second value unchanged.
                          const auto done = t.host.MessagesOf(WM_CMD_DONE);
                          ASSERT_EQ(done.size(), 1u);
                          EXPECT_EQ(done[0].wParam, 0xB7u);
                          EXPECT_EQ(done[0].lParam, 0);
                      }},
        OldPacketCase{"StopAckDoesNothing", [] { return StopAck(); },
                      [](OldPacketTable& t, CDlgManager& v) {
                          // The stop ack sends nothing to the host and leaves the session running.
                          EXPECT_TRUE(t.host.Messages().empty());
                          EXPECT_TRUE(v.IsSessionActive());
                      }}),
    [](const ::testing::TestParamInfo<OldPacketCase>& info) { return info.param.name; });

// Bytes already queued on the link when Disconnect runs are handled by the pump afterwards. The
// closed session drops them, and the wave keeps its count.
TEST_F(LivePacketsTest, APacketAfterTheLinkWentIsDropped)
{
    StartOld(SampleFormat::FourByte);
    OneSecond();
    const uint64_t wave = Data().wave.Total();
    // Bytes that were on their way when the session closed.
    links.Last().Deliver(OldLive(97, 70));
    View().Disconnect();
    Pump();
    EXPECT_EQ(Data().wave.Total(), wave);
}

// ---- Stream frames ----

TEST_F(LivePacketsTest, StreamFramesRefreshTheTitleEachAndMakeTheIdentityKnownOnce)
{
    *IsOldProtocolDevice() = 1;
    // Every stream frame sends notice 4, the priming frame included, which gives three; the
    // identity notice comes once. Stream frames use the two-byte format. The second frame counts
    // within the priming second and the third after a second's wait, so two samples are held.
    View().ConnectStreamDevice(4, 19200);
    Live live;
    live.spo2 = 96;
    live.pulse = 140;
    Receive(StreamLive(live));   // primes
    Receive(StreamLive(live));
    Wait(1000);
    Receive(StreamLive(live));
    EXPECT_EQ(NotifyCount(4), 3);
    EXPECT_EQ(NotifyCount(1), 1);
    EXPECT_EQ(Data().sampleFormat, SampleFormat::TwoByte);
    ASSERT_EQ(Data().ring2->Size(), 2);
    EXPECT_EQ(Data().ring2->At(1)->pulse, 140);
}

// ---- New protocol ----

class NewPacketsTest : public LivePacketsTest {
protected:
    // Settling on the new protocol leaves host messages and a refusal box behind. Both logs are
    // cleared so each test sees only its own.
    void StartNew(bool variant = false)
    {
        ConnectDevice(3, true, false, variant);
        Settle();
        host.Clear();
        // The bare replies of the settling refuse real-time data; that box is not the test's.
        ui.Clear();
    }
    // Answers the queued commands in order, each with the next reply.
    void AnswerInOrder(const std::vector<Bytes>& replies)
    {
        for (const Bytes& reply : replies) {
            // Before each answer, waits up to 100 ms in 10 ms steps for the view's next command to
            // be in flight, and fails if none is. A reply therefore never arrives before its
            // command.
            for (int i = 0; i < 10 && !View().IsReplyPending(); ++i) {
                Wait(10);
            }
            ASSERT_TRUE(View().IsReplyPending());
            Receive(reply);
        }
        Wait(10);
    }
};

// Each new-protocol value packet gives a sample with no one-second pacing, so two back-to-back
// packets give two samples. A PI of 12 is stored as 120. A packet flagged as having no PI switches
// the format to two-byte, and its sample goes into the other ring.
TEST_F(NewPacketsTest, ValuePacketsTakeASampleEachAndSetTheFormat)
{
    StartNew();
    Receive(NewPackets::RealTimeValues(false, 72, 97, 12));
    Receive(NewPackets::RealTimeValues(false, 73, 96, 12));
    EXPECT_EQ(Data().sampleFormat, SampleFormat::FourByte);
    ASSERT_EQ(Data().ring4->Size(), 2) << "not paced by the clock";
    EXPECT_EQ(Data().ring4->At(1)->pi, 120);
    EXPECT_EQ(NotifyCount(2), 1);
    Receive(NewPackets::RealTimeValues(true, 73, 96, 0));
    EXPECT_EQ(Data().sampleFormat, SampleFormat::TwoByte);
    EXPECT_EQ(Data().ring2->Size(), 1);
}

// Seconds of values handed over together (a link that ran ahead of a busy view) refresh the
// trends once, after the last of them: a refresh draws what the rings hold, so one waiting
// stands for the samples after it. The next delivery refreshes them again.
TEST_F(NewPacketsTest, ValuesDeliveredTogetherRefreshTheTrendsOnce)
{
    // Five value packets in one delivery give five samples, one refresh message, and one drawing
    // of each of the two trends. A later single packet brings a second refresh.
    StartNew();
    MessageCount refreshes(View());
    canvas.ClearLog();
    Bytes five;
    for (int i = 0; i < 5; ++i) {
        const Bytes values = NewPackets::RealTimeValues(false, 70 + i, 95 + i, 12);
        five.insert(five.end(), values.begin(), values.end());
    }
    Receive(five);
    ASSERT_EQ(Data().ring4->Size(), 5);
    EXPECT_EQ(refreshes.Of(WM_TREND_REFRESH), 1);
    EXPECT_EQ(canvas.Count(RecordingPanelCanvas::Op::Trend), 2) << "the SpO2 and the pulse trend, once each";
    Receive(NewPackets::RealTimeValues(false, 75, 99, 12));
    EXPECT_EQ(Data().ring4->Size(), 6);
    EXPECT_EQ(refreshes.Of(WM_TREND_REFRESH), 2);
}

TEST_F(NewPacketsTest, WavePacketsFeedTheWaveAndAnUnknownSubTypeClosesTheView)
{
    // A status packet appends its wave value, 77 here. A sub-type 2 packet with six data bytes
    // leaves the view open, while one with no data closes it through notice 0.
    StartNew();
    Receive(NewPackets::RealTimeStatus(5, false, true, 77, 3, false, false));
    EXPECT_EQ(Data().wave.Total(), 1u);
    EXPECT_EQ(Data().wave.At(0), 77);
    Receive(NewPackets::RealTimeStopped());
    Receive(NewPackets::Packet(0xEB, {2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(NotifyCount(0), 0);
    // A sub-type without a length of its own: the packet is two bytes, its checksum read as
    // the sub-type.
    Receive(NewPackets::Packet(0xEB, Bytes{}));
    EXPECT_EQ(NotifyCount(0), 1);
}

// One device status: the byte that says whether anything is stored, the four flag bytes, and what
// the view must conclude from them.
struct StatusCase {
    const char* name;
    int b2;
    std::array<int, 4> flags;
    bool storedData;
    int segmentFlag;       // the program-wide flag afterwards (-1: unchanged from 1)
    bool seriesWithPI;
    bool asksFragments;
    friend void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }
};

class DeviceStatusTable : public NewPacketsTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(DeviceStatusTable, SetsStoredDataSegmentsAndAsksForFragmentMethods)
{
    const StatusCase& c = GetParam();
    // The segment flag is forced to 1 before the packet, so each case can see whether the packet
    // clears it. A fragment request appears as 0x8E with 6 at the end of the send queue.
    StartNew();
    Settle();
    *GetSegmentDataFlag() = 1;
    Receive(NewPackets::DeviceStatus(0, c.b2, c.flags));
    EXPECT_EQ(View().HasStoredData(), c.storedData);
    EXPECT_EQ(NotifyCount(3), c.storedData ? 1 : 0);
    if (c.segmentFlag >= 0) {
        EXPECT_EQ(*GetSegmentDataFlag(), c.segmentFlag);
    }
    EXPECT_EQ(Data().seriesWithPI, c.seriesWithPI);
    const auto& queue = View().GetSendQueue();
    const bool asked = !queue.empty() && queue.back() == NewPackets::Command(0x8E, {6});
    EXPECT_EQ(asked, c.asksFragments);
    EXPECT_EQ(Data().deviceStatus[0], c.flags[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, DeviceStatusTable,
    ::testing::Values(StatusCase{"SegmentsByBitSix", 1, {0x40, 0, 0, 0}, true, 1, false, true},
                      StatusCase{"SegmentsByBitZero", 1, {0x01, 0, 0, 0}, true, 1, false, false},
                      StatusCase{"WholeRecordingsWithPI", 1, {0, 0, 0x13, 0}, true, 0, true, false},
                      StatusCase{"WholeRecordingsWithoutPI", 1, {0, 0, 0x03, 0}, true, 0, false, false},
                      StatusCase{"NoKnownLayoutMeansNoStoredData", 1, {0, 0, 0x01, 0}, false, -1, false, false},
                      StatusCase{"NothingStored", 0, {0x40, 0, 0, 0}, false, 1, false, false}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

// A status whose first value is 1 ends the session as a power-off does, with the same box and end
// mark 2.
TEST_F(NewPacketsTest, ADeviceSwitchingOffEndsTheSessionAndItsStatusStillCounts)
{
    StartNew();
    Receive(NewPackets::DeviceStatus(1, 1, {0x01, 0, 0, 0}));
    EXPECT_FALSE(View().IsSessionActive());
    ASSERT_FALSE(ui.Boxes().empty());
    EXPECT_EQ(ui.Boxes()[0].text, L"The device has closed down!");
    EXPECT_EQ(View().GetEndMark(), 2);
}

// One reply: the command in flight when it arrives, and the done messages and notices it must
// cause.
struct ReplyCase {
    const char* name;
    Bytes command;      // the command in flight (empty: none)
    Bytes reply;
    std::vector<std::pair<WPARAM, LPARAM>> commandDone;
    int notify1;
    int notify0;
    friend void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }
};

class NewReplyTable : public NewPacketsTest, public ::testing::WithParamInterface<ReplyCase> {};

// A bare reply to 0x9B reports 0x9B with 5, and one to 0x9D reports 0xAE with 5; a bare reply to
// any other command reports nothing. The host log is cleared after the command is queued, so only
// the reply's effects count.
TEST_P(NewReplyTable, ReportsAsTheTableSays)
{
    const ReplyCase& c = GetParam();
    StartNew();
    Settle();
    if (!c.command.empty()) {
        // A command of the session's own, queued as its builders do.
        View().SendNewCommand(c.command[0], c.command.size() > 1 ? c.command[1] : 0, 0,
                              c.command.size() > 1 ? c.command[1] : 0);
        // The 10 ms wait lets the queued command go out, so it is in flight when the reply
        // arrives.
        Wait(10);
    }
    host.Clear();
    Receive(c.reply);
    Pump();
    std::vector<std::pair<WPARAM, LPARAM>> done;
    for (const RecordedMessage& m : host.MessagesOf(WM_CMD_DONE)) {
        done.emplace_back(m.wParam, m.lParam);
    }
    EXPECT_EQ(done, c.commandDone);
    EXPECT_EQ(NotifyCount(1), c.notify1);
    EXPECT_EQ(NotifyCount(0), c.notify0);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, NewReplyTable,
    ::testing::Values(
        ReplyCase{"AcceptedTypeRefreshesThePanes", {}, NewPackets::ReplyC0(1), {}, 1, 0},
        ReplyCase{"RefusedTypeDoesNothing", {}, NewPackets::ReplyC0(0), {}, 0, 0},
        ReplyCase{"BridgeFailureClosesTheView", {}, NewPackets::BridgeConnected(1, 0), {}, 0, 1},
        ReplyCase{"BridgeSuccess", {}, NewPackets::BridgeConnected(1, 1), {}, 0, 0},
        ReplyCase{"BareReplyToARealTimeStart", {0x9B, 0}, NewPackets::BareReply(), {{0x9B, 5}}, 0, 0},
        ReplyCase{"BareReplyToAStoredTransferStop", {0x9D, 127}, NewPackets::BareReply(), {{0xAE, 5}}, 0, 0},
        ReplyCase{"BareReplyToAnythingElse", {0x90, 1}, NewPackets::BareReply(), {}, 0, 0},
        ReplyCase{"DeviceInfoRefreshesThePanes", {}, NewPackets::DeviceInfoReply("PC-60F  "), {}, 1, 0},
        ReplyCase{"ClockSet", {}, NewPackets::ClockSetResult(0), {{0x83, 1}}, 0, 0},
        ReplyCase{"ClockNotSet", {}, NewPackets::ClockSetResult(1), {{0x83, 0}}, 0, 0},
        ReplyCase{"DeviceIdItem", {}, NewPackets::DeviceItemId("1234567"), {}, 1, 0}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

// Item 6 is kept as the fragment methods and item 7 as the storage model.
TEST_F(NewPacketsTest, DeviceItemsKeepTheFragmentMethodsAndTheStorageModel)
{
    StartNew();
    Receive(NewPackets::DeviceItem(6, 5));
    Receive(NewPackets::DeviceItem(7, 1));
    EXPECT_EQ(Data().fragmentMethods, 5);
    EXPECT_EQ(Data().storageModel, 1);
}

// With the dialog filled in and the confirmation answered yes, SetDeviceInfo queues three writes,
// which are answered one by one. The ID write and the accepted type each refresh the panes, two
// refreshes in all. The refused storage model reports a single done message, 0x8F with 7.
TEST_F(NewPacketsTest, ItemWritesAreAnsweredInTheOrderTheyWereSent)
{
    StartNew();
    Settle();
    CDlgManager& view = View();
    ui.deviceInfoDialog = [](DeviceInfoDialogValues& values) {
        values.deviceId = L"12";
        values.deviceType = L"AB";
        values.storageModel = 1;
        return IDOK;
    };
    ui.answers = {IDYES};
    view.SetDeviceInfo();
    host.Clear();
    AnswerInOrder({NewPackets::ItemSetResult(0), NewPackets::ReplyC0(1)});   // the ID, the type
    EXPECT_EQ(NotifyCount(1), 2);
    AnswerInOrder({NewPackets::ItemSetResult(1)});   // the storage model, refused
    Pump();
    const auto done = host.MessagesOf(WM_CMD_DONE);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].wParam, 0x8Fu);
    EXPECT_EQ(done[0].lParam, 7);
}

// With storage model 0 already known, an accepted write of 1 leaves exactly two commands queued: a
// read of item 7, then 0x9F.
TEST_F(NewPacketsTest, AnAcceptedStorageModelIsReadBack)
{
    StartNew();
    Receive(NewPackets::DeviceItem(7, 0));
    ui.deviceInfoDialog = [](DeviceInfoDialogValues& values) {
        values.deviceId = L"1";
        values.deviceType = L"T";
        values.storageModel = 1;
        return IDOK;
    };
    ui.answers = {IDYES};
    View().SetDeviceInfo();
    AnswerInOrder({NewPackets::ItemSetResult(0), NewPackets::ReplyC0(1), NewPackets::ItemSetResult(0)});
    const auto& queue = View().GetSendQueue();
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0], NewPackets::Command(0x8E, {7}));
    EXPECT_EQ(queue[1], NewPackets::Command(0x9F));
}

// The eight bytes are kept as sent, and a request of 0xA2 with three zero bytes is queued last.
TEST_F(NewPacketsTest, ReplyCFKeepsItsBytesAndAsksForThePulseSeries)
{
    StartNew();
    Settle();
    Receive(NewPackets::ReplyCF({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Data().replyCF[7], 8);
    ASSERT_FALSE(View().GetSendQueue().empty());
    EXPECT_EQ(View().GetSendQueue().back(), NewPackets::Command(0xA2, {0, 0, 0}));
}

// ---- Real time and identity requests ----

struct RequestCase {
    const char* name;
    bool newProtocol;
    bool variant;
    // When set, the program-wide segment flag is 1 before the request; otherwise it is 0.
    bool segmented;
    std::function<void(CDlgManager&)> request;
    // The commands the request must add to the send queue, in order; an empty list means none.
    std::vector<Bytes> queued;
    friend void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }
};

class RealTimeRequests : public LiveCoreTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(RealTimeRequests, QueueTheirCommands)
{
    const RequestCase& c = GetParam();
    ConnectDevice(3, c.newProtocol, false, c.variant);
    *GetSegmentDataFlag() = c.segmented ? 1 : 0;
    // The queue size is taken before the request, so commands queued while connecting are left out
    // of the comparison.
    const size_t before = View().GetSendQueue().size();
    c.request(View());
    const auto& queue = View().GetSendQueue();
    std::vector<Bytes> queued(queue.begin() + static_cast<std::ptrdiff_t>(before), queue.end());
    EXPECT_EQ(queued, c.queued);
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, RealTimeRequests,
    ::testing::Values(
        RequestCase{"OldStart", false, false, true, [](CDlgManager& v) { v.StartRealTime(); }, {OldPackets::Command(0xA1)}},
        RequestCase{"OldStop", false, false, true, [](CDlgManager& v) { v.StopRealTime(); }, {OldPackets::Command(0xA2)}},
        RequestCase{"OldIdentity", false, false, true, [](CDlgManager& v) { v.RequestDeviceIdentity(); },
                    {OldPackets::Command(0xA8), OldPackets::Command(0xAA), OldPackets::Command(0xA9)}},
        RequestCase{"NewStart", true, false, true, [](CDlgManager& v) { v.StartRealTime(); },
                    {NewPackets::Command(0x9B, {0}), NewPackets::Command(0x9B, {1})}},
        RequestCase{"NewStartOfAVariantSendsNothing", true, true, true, [](CDlgManager& v) { v.StartRealTime(); }, {}},
        RequestCase{"NewStop", true, false, true, [](CDlgManager& v) { v.StopRealTime(); }, {NewPackets::Command(0x9B, {127})}},
        RequestCase{"NewIdentitySegmented", true, false, true, [](CDlgManager& v) { v.RequestDeviceIdentity(); },
                    {NewPackets::Command(0x8E, {3}), NewPackets::Command(0x9F)}},
        RequestCase{"NewIdentityWholeRecordings", true, false, false, [](CDlgManager& v) { v.RequestDeviceIdentity(); },
                    {NewPackets::Command(0x8E, {3}), NewPackets::Command(0xA0, {1}), NewPackets::Command(0xA0, {4})}}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return info.param.name; });

// Starting real time arms the keep-alive timer, enters the live state and sets the real-time flag.
// Stopping disarms the timer and clears the flag at once, and the idle step count rises by exactly
// one across the stop.
TEST_F(LiveCoreTest, StartingRealTimeRunsTheKeepAliveAndStoppingItDisarmsTheDataWaitOnceAnswered)
{
    ConnectDevice(3, true);
    const size_t steps = View().GetIdleStepCount();
    View().StartRealTime();
    EXPECT_TRUE(View().Timers().IsSet(LiveTimer::KeepAlive));
    EXPECT_EQ(View().GetSessionState(), SessionState::Live);
    EXPECT_TRUE(View().GetLiveData().realTimeOn);
    View().StopRealTime();
    EXPECT_FALSE(View().Timers().IsSet(LiveTimer::KeepAlive));
    EXPECT_FALSE(View().GetLiveData().realTimeOn);
    EXPECT_EQ(View().GetIdleStepCount(), steps + 1) << "the data wait ends once the stop is answered";
}

} // namespace
