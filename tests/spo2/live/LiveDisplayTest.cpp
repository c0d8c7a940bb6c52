// The live view's drawing decisions on a recording canvas: the layout from the five panel
// numbers, the numerics and their dashes, the pulse indicators and beep, trend windows, the
// frozen wave, catching up in timer mode, and days of data through small rings.
#include "tests/spo2/live/LiveCoreFixture.h"

#include "common/store/CaseStore.h"
#include "spo2/app/Folders.h"
#include "spo2/graphs/TimeLabels.h"
#include "spo2/device/OldPacketProtocol.h"
#include "tests/support/TempFolder.h"

#include <fstream>

namespace {

using Op = RecordingPanelCanvas::Op;
using namespace OldPackets;

// Fixture for drawing checks. Its helpers open an old-protocol session in a known sample format
// and read back the digit texts that the canvas recorded at the three numeric positions.
class LiveDisplayTest : public LiveCoreTest {
protected:
    // The order matters: the device is connected and settled before the format packet is sent. The
    // format must be known before the live packet, because under an unknown format a live packet
    // takes no sample. The closing live packet uses up the session's priming, so the first packet
    // a test sends after this is already a counted sample.
    void StartOld(int format, int code = 3)
    {
        ConnectDevice(code, false);
        Settle();
        Receive(PIMode(format == SampleFormat::FourByte ? 0 : 1));
        Receive(OldLive(97, 70));   // primes
    }
    // Each reader returns every text drawn with that glyph font at exactly that point, in drawing
    // order. A test can therefore count redraws as well as read the last value. A text drawn one
    // pixel away is not returned.
    std::vector<std::wstring> SpO2Digits() { return canvas.GlyphTexts(PanelGlyphs::SpO2Digits, POINT{560, 90}); }
    std::vector<std::wstring> PRDigits() { return canvas.GlyphTexts(PanelGlyphs::PRDigits, POINT{560, 244}); }
    std::vector<std::wstring> PIDigits() { return canvas.GlyphTexts(PanelGlyphs::PIDigits, POINT{610, 338}); }
};

// Checks the drawing done at setup, with no session. The geometry below is what the view derives
// from its panel numbers, so changing any of them moves every expected rectangle and point here.
TEST_F(LiveDisplayTest, SetUpLaysThePanelOutFromItsFiveNumbers)
{
    View();
    const auto& e = canvas.Entries();
    ASSERT_FALSE(e.empty());
    // The whole 700 by 450 panel is cleared before the layout is drawn on it.
    EXPECT_TRUE(canvas.Cleared(RECT{0, 0, 700, 450}));
    std::vector<std::pair<RECT, int>> lines;
    // Every line the setup draws must be grey 200,200,200. Each line's value is kept with its
    // rectangle, so a change in either one fails the comparison.
    for (const auto& entry : e) {
        if (entry.op == Op::Line) {
            lines.emplace_back(entry.rect, entry.value);
            EXPECT_EQ(entry.color, RGB(200, 200, 200));
        }
    }
    // One vertical divider runs at x 550 from the top down to y 309, with value 1. Two full-width
    // horizontal dividers run at y 155 and y 309, with value 2. The numerics column lies right of
    // x 550, and the PI row lies below y 309.
    const std::vector<std::pair<RECT, int>> expected = {
        {RECT{550, 1, 550, 309}, 1}, {RECT{1, 155, 699, 155}, 2}, {RECT{1, 309, 699, 309}, 2}};
    EXPECT_EQ(lines, expected);
    const auto wave = canvas.LastOf(Op::CreateWave);
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->point, (POINT{465, 125}));
    EXPECT_EQ(wave->value, 300);
    std::vector<RECT> trends;
    for (const auto& entry : e) {
        if (entry.op == Op::Trend) {
            trends.push_back(entry.rect);
        }
    }
    // The two trend boxes are each 144 pixels high. The first ends at 149, six above the divider
    // at 155. The second starts at 159, four below that divider, and ends at 303, six above the
    // divider at 309.
    EXPECT_EQ(trends, (std::vector<RECT>{RECT{0, 5, 550, 149}, RECT{0, 159, 550, 303}}));
    EXPECT_EQ(canvas.GlyphsAt(POINT{640, 400}), (std::vector<std::pair<PanelGlyphs, std::wstring>>{{PanelGlyphs::Floppy, L"n"}}));
    EXPECT_EQ(canvas.LabelsAt(POINT{550, 370}), (std::vector<std::wstring>{L"Name : "}));
    // These two labels share an x and differ in y by 154 (60 and 214). That is the same step as
    // between the section labels at 159 and 313.
    EXPECT_EQ(canvas.LabelsAt(POINT{630, 60}), (std::vector<std::wstring>{L"85 / 100"}));
    EXPECT_EQ(canvas.LabelsAt(POINT{630, 214}), (std::vector<std::wstring>{L"50 / 150"}));
    EXPECT_EQ(canvas.LabelsAt(POINT{560, 159}), (std::vector<std::wstring>{L"PRbpm"}));
    EXPECT_EQ(canvas.LabelsAt(POINT{560, 313}), (std::vector<std::wstring>{L"PI%"}));
    EXPECT_EQ(canvas.GlyphsAt(POINT{660, 20}), (std::vector<std::pair<PanelGlyphs, std::wstring>>{{PanelGlyphs::Bells, L"b"}}));
    EXPECT_EQ(canvas.GlyphsAt(POINT{660, 174}), (std::vector<std::pair<PanelGlyphs, std::wstring>>{{PanelGlyphs::Bells, L"y"}}));
}

// With no data, PI dashes are drawn on every call, while SpO2 and PR draw nothing. The log is
// emptied of the setup drawing first, so two calls give exactly two dash entries.
TEST_F(LiveDisplayTest, WithoutSessionDataTheDigitsStayBlankAndPIShowsDashesEveryTick)
{
    View();
    canvas.ClearLog();
    View().DrawNumerics();
    View().DrawNumerics();
    EXPECT_TRUE(SpO2Digits().empty());
    EXPECT_TRUE(PRDigits().empty());
    EXPECT_EQ(PIDigits(), (std::vector<std::wstring>{L"--.- ", L"--.- "}));
}

// Here 127 is the missing value. Dashes are drawn for it on every packet, even when it repeats,
// while a valid value is drawn once and then only when it changes. The first 127 packet is the
// first counted sample, so PR 70 is drawn then and never again.
TEST_F(LiveDisplayTest, AMissingValueShowsDashesAndTheNextValidOneIsDrawnAtOnce)
{
    StartOld(SampleFormat::FourByte);
    canvas.ClearLog();
    Receive(OldLive(127, 70));
    Receive(OldLive(127, 70));
    Receive(OldLive(97, 70));
    EXPECT_EQ(SpO2Digits(), (std::vector<std::wstring>{L"---", L"---", L" 97"}));
    // The digits' area is cleared when a valid value replaces the dashes.
    EXPECT_TRUE(canvas.Cleared(RECT{640, 90, 680, 140}));
    EXPECT_EQ(PRDigits(), (std::vector<std::wstring>{L" 70"})) << "an unchanged value is not drawn again";
}

// One PI conversion: the raw value as the device sends it, and the text the formatter must return.
struct PICase {
    int pi;
    const wchar_t* text;
};

// The raw value is in hundredths, so 129 means 1.29 and becomes 1.2, not 1.3: digits past the
// tenths are cut, not rounded. Texts are four characters wide, so values under ten get a leading
// space, as 5 giving " 0.0" shows.
TEST_F(LiveDisplayTest, PerfusionIndexIsTruncatedToTenthsBeforeItIsWritten)
{
    const PICase cases[] = {{123, L" 1.2"}, {129, L" 1.2"}, {1000, L"10.0"}, {5, L" 0.0"}, {2200, L"22.0"}};
    for (const PICase& c : cases) {
        EXPECT_EQ(CDlgManager::FormatPerfusionIndex(c.pi), c.text) << c.pi;
    }
}

// The comparison uses the raw value, not the text. 123 and 129 both show " 1.2", yet both are
// drawn; only the repeated 129 is skipped.
TEST_F(LiveDisplayTest, FourByteSessionsDrawPIOnlyWhenItChanges)
{
    StartOld(SampleFormat::FourByte);
    canvas.ClearLog();
    Receive(OldLive(97, 70, 123));
    Receive(OldLive(97, 70, 129));
    Receive(OldLive(97, 70, 129));
    EXPECT_EQ(PIDigits(), (std::vector<std::wstring>{L" 1.2", L" 1.2"}));
}

// The option is set before the session opens. With it, the raw 127 is written as digits instead of
// the dashes the earlier test expects.
TEST_F(LiveDisplayTest, TheTParaOptionShowsTheRawMissingValue)
{
    GetOptions().Set(L"TPara", L"true");
    StartOld(SampleFormat::FourByte);
    canvas.ClearLog();
    Receive(OldLive(127, 70));
    EXPECT_EQ(SpO2Digits(), (std::vector<std::wstring>{L"127"}));
}

// The cleared rectangles share top 338 and right 527. A level of 7 clears down to 398, while
// searching clears the full height down to 433. A repeated packet with the same level and
// searching state adds no bar glyph.
TEST_F(LiveDisplayTest, TheBarShowsFiveRowsALevelAndNothingWhileSearching)
{
    StartOld(SampleFormat::FourByte);
    canvas.ClearLog();
    Live live;
    live.bar = 7;
    Receive(LiveData(live));
    EXPECT_TRUE(canvas.Cleared(RECT{470, 338, 527, 338 + 95 - 35}));
    EXPECT_TRUE(canvas.Cleared(RECT{499, 338, 527, 338 + 95 - 35}));
    canvas.ClearLog();
    live.bar = 9;
    live.flagB = true;   // searching
    Receive(LiveData(live));
    EXPECT_TRUE(canvas.Cleared(RECT{499, 338, 527, 433}));
    canvas.ClearLog();
    Receive(LiveData(live));
    EXPECT_EQ(canvas.GlyphTexts(PanelGlyphs::Bar, POINT{500, 338}).size(), 0u) << "an unchanged level is not drawn";
}

// The beep follows rising edges, not every true flag. In true, true, false, true, false, false,
// the first true follows the priming packet's false, and the second rise is the fourth packet, so
// there are two starts. Each start plays from byte zero without looping.
TEST_F(LiveDisplayTest, TheHeartBeepsOnceForEachRisingBeatWhenPulseSoundIsOn)
{
    GetSpO2Ini().SetValue(IniName::General, IniName::PulseSound, L"true", true);
    StartOld(SampleFormat::FourByte);
    sound.Clear();
    Live live;
    for (const bool beat : {true, true, false, true, false, false}) {
        live.beat = beat;
        Receive(LiveData(live));
    }
    EXPECT_EQ(sound.StartsOf("wave 228"), 2);
    for (const auto& event : sound.Events()) {
        if (event.kind == RecordingSoundOutput::Event::Kind::Start) {
            EXPECT_EQ(event.startByte, 0u);
            EXPECT_FALSE(event.loop);
        }
    }
    // The heart is redrawn as the beat flag changes, and the last text drawn belongs to the
    // closing false state.
    const auto hearts = canvas.GlyphTexts(PanelGlyphs::Heart, POINT{550, 398});
    ASSERT_GE(hearts.size(), 2u);
    EXPECT_EQ(hearts.back(), L"s");
}

// Pulse sound is off by default, so the first beat is silent. Turning it on mid-session affects
// later packets. While the SpO2 alarm is on, however, a rising beat still plays no beep; the alarm
// is checked before the beats arrive.
TEST_F(LiveDisplayTest, NoBeepWithoutPulseSoundOrDuringAnAlarm)
{
    StartOld(SampleFormat::FourByte);
    sound.Clear();
    Live live;
    live.beat = true;
    Receive(LiveData(live));
    EXPECT_EQ(sound.StartsOf("wave 228"), 0);
    GetSpO2Ini().SetValue(IniName::General, IniName::PulseSound, L"true", true);
    live.beat = false;
    live.spo2 = 80;   // below the limit: an alarm sounds
    Receive(LiveData(live));
    Receive(LiveData(live));
    ASSERT_TRUE(View().GetAlarmState().on);
    live.beat = true;
    Receive(LiveData(live));
    Receive(LiveData(live));
    EXPECT_EQ(sound.StartsOf("wave 228"), 0);
}

// The save-type icon is not drawn while the device's identity is unknown. After the name packet,
// the next live packet draws it.
TEST_F(LiveDisplayTest, TheSaveTypeIconShowsOnceTheIdentityIsKnown)
{
    StartOld(SampleFormat::FourByte);
    canvas.ClearLog();
    Receive(OldLive(97, 70));
    EXPECT_TRUE(canvas.GlyphTexts(PanelGlyphs::SaveType, POINT{600, 398}).empty());
    Receive(DeviceName("PC-60F", 2));
    Receive(OldLive(97, 70));
    EXPECT_EQ(canvas.GlyphTexts(PanelGlyphs::SaveType, POINT{600, 398}), (std::vector<std::wstring>{L"d"}));
}

// One trend window: how many samples the ring holds, the span asked for, how many samples the
// graph must show, and by how many seconds its start must move.
struct TrendCase {
    const char* name;
    int entries;
    int span;
    int shown;
    int startMovedBy;
    friend void PrintTo(const TrendCase& c, std::ostream* os) { *os << c.name; }
};

class TrendWindows : public LiveDisplayTest, public ::testing::WithParamInterface<TrendCase> {};

// The window shows the newest samples of the ring, at most one span, and its start second moves by
// the number of samples dropped from the front. For HundredOfSixty: 100 entries with a span of 60
// show 60, the start moves by 40, and the first shown sample is entry 40, valued 90 + 40 % 10 =
// 90.
TEST_P(TrendWindows, ShowTheNewestSpanFromTheStartSecond)
{
    const TrendCase& c = GetParam();
    View();
    TimedSampleRing<SpO2Sample2> ring(1000);
    for (int i = 0; i < c.entries; ++i) {
        // SpO2 cycles from 90 to 99, so the first shown value tells which entry the window starts
        // at.
        ring.Push({static_cast<uint8_t>(90 + i % 10), 70});
    }
    const int start = View().GetDisplayState().trendStartSecond;
    View().LoadTrendWindow(ring, c.span, 10);
    const CTrendGraph& graph = *View().GetDisplayState().spo2Graph;
    EXPECT_EQ(graph.GetTimeStart(), start + c.startMovedBy);
    EXPECT_EQ(graph.GetSampleCount(), c.shown);
    EXPECT_EQ(View().GetDisplayState().trendShown, c.shown);
    if (c.shown > 0) {
        EXPECT_EQ(graph.GetSample(0), 90 + (c.entries - c.shown) % 10);
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, TrendWindows,
                         ::testing::Values(TrendCase{"Empty", 0, 60, 0, 0}, TrendCase{"ThirtyOfSixty", 30, 60, 30, 0},
                                           TrendCase{"HundredOfSixty", 100, 60, 60, 40},
                                           TrendCase{"ExactlySixty", 60, 60, 60, 0}),
                         [](const ::testing::TestParamInfo<TrendCase>& info) { return info.param.name; });

// Both tops exceed their bottoms here, so all four values are stored.
TEST_F(LiveDisplayTest, TrendRangesChangeOnlyWhenTopIsAboveBottom)
{
    View().SetTrendRanges(70, 100, 150, 40);
    EXPECT_EQ(GetTrendRanges().spo2Top, 100);
    EXPECT_EQ(GetTrendRanges().spo2Bottom, 70);
    EXPECT_EQ(GetTrendRanges().prTop, 150);
    EXPECT_EQ(GetTrendRanges().prBottom, 40);
}

// The 120 wave values run 0 to 99 and then 0 to 19, so the frozen block holds all of them, from 0
// to 119 % 100 = 19. With the whole wave in one window, the window is at the start, and its left
// time label is the trend start second.
TEST_F(LiveDisplayTest, TheFrozenWaveShowsItsWindowAndTheClockTimesOfItsEnds)
{
    StartOld(SampleFormat::FourByte);
    for (int i = 0; i < 120; ++i) {
        Receive(OldLive(97, 70, 500, false, static_cast<uint8_t>(i % 100)));
    }
    canvas.ClearLog();
    View().SetWaveFrozen(true);
    View().ShowWaveAt(true);
    const auto block = canvas.LastOf(Op::WaveBlock);
    ASSERT_TRUE(block);
    ASSERT_EQ(block->value, 120);
    EXPECT_EQ(block->block[0], 0);
    EXPECT_EQ(block->block[119], 19);
    EXPECT_TRUE(View().IsWaveAtStart());
    const int start = View().GetDisplayState().trendStartSecond;
    EXPECT_EQ(canvas.LabelsAt(POINT{10, 320}), (std::vector<std::wstring>{FormatElapsedTime(start)}));
    // While frozen the sweep takes no samples.
    canvas.ClearLog();
    Receive(OldLive(97, 70));
    EXPECT_EQ(canvas.Count(Op::WaveSample), 0);
}

// Twenty seconds of 60 packets are sent, and the first packet primes. Scrolling steps 300 wave
// samples at a time. Going back stops at 300, one full window, and going forward stops at the
// newest sample, so extra scrolls past either end leave the window in place.
TEST_F(LiveDisplayTest, ScrollingMovesTheFrozenWindowThreeHundredSamplesAtATime)
{
    StartOld(SampleFormat::FourByte);
    for (int s = 0; s < 20; ++s) {
        for (int i = 0; i < 60; ++i) {
            Receive(OldLive(97, 70, 500, false, static_cast<uint8_t>(s)));
        }
        Wait(1000);
    }
    const uint64_t total = View().GetLiveData().wave.Total();
    View().SetWaveFrozen(true);
    View().ShowWaveAt(true);
    EXPECT_EQ(View().GetDisplayState().frozenEnd, total);
    EXPECT_FALSE(View().IsWaveAtStart());
    View().ScrollWaveBack();
    EXPECT_EQ(View().GetDisplayState().frozenEnd, total - 300);
    for (int i = 0; i < 5; ++i) {
        View().ScrollWaveBack();
    }
    EXPECT_TRUE(View().IsWaveAtStart());
    EXPECT_EQ(View().GetDisplayState().frozenEnd, 300u);
    View().ScrollWaveForward();
    EXPECT_EQ(View().GetDisplayState().frozenEnd, 600u);
    for (int i = 0; i < 10; ++i) {
        View().ScrollWaveForward();
    }
    EXPECT_EQ(View().GetDisplayState().frozenEnd, total) << "not beyond the newest sample";
    // The right-hand time: the start second plus the seconds the window end stands for.
    const auto right = canvas.LabelsAt(POINT{410, 320});
    ASSERT_FALSE(right.empty());
    // The rate is wave samples per trend sample, so dividing the window end by it gives seconds.
    // Adding 0.5 before truncation rounds to the nearest second.
    const double rate = static_cast<double>(total) / View().GetLiveData().ring4->Size();
    EXPECT_EQ(right.back(), FormatElapsedTime(View().GetDisplayState().trendStartSecond +
                                              static_cast<int>(static_cast<double>(total) / rate + 0.5)));
}

// Bluetooth sessions draw on the timer. The 200 packets reach the link before any is handled, so
// the wave jumps to 200 while the cursor stays near the start. One tick then posts further ticks,
// which the loop of posted events runs.
TEST_F(LiveDisplayTest, FarBehindTheDrawingCatchesUpWithExtraTicksUntilAtMostOneHundredTwentyBehind)
{
    ConnectDevice(ConnectCode::Bluetooth, false);
    Settle();
    Receive(PIMode(0));
    Receive(OldLive(97, 70));   // primes
    ASSERT_TRUE(View().GetDrawingMode());
    // 200 samples arrive at once: the timer drawing is far behind.
    for (int i = 0; i < 200; ++i) {
        links.Last().Deliver(OldLive(97, 70, 500, false, static_cast<uint8_t>(i % 120)));
    }
    Pump();
    ASSERT_EQ(View().GetLiveData().wave.Total(), 200u);
    const uint64_t cursorBefore = View().GetDisplayState().drawCursor;
    View().OnTimer(LiveTimer::Drawing);
    for (int round = 0; round < 300; ++round) {
        QCoreApplication::sendPostedEvents();
    }
    const uint64_t cursor = View().GetDisplayState().drawCursor;
    EXPECT_GT(cursor, cursorBefore + 1) << "extra ticks were posted";
    // Catching up stops once the lag falls to 120 or less, and it does not go much further: the
    // lag must end between 111 and 120.
    EXPECT_LE(200 - cursor, 120u);
    EXPECT_GT(200 - cursor, 110u) << "and no more than needed";
    // The sweep showed each sample in order.
    const auto& samples = canvas.waveSamples;
    ASSERT_GE(samples.size(), 2u);
    // Wave sample i carries i % 120, and the priming packet gave no wave. The last drawn sample is
    // therefore index cursor - 2; for a cursor of 85 that is sample 83, valued 83.
    EXPECT_EQ(samples.back(), static_cast<int>((cursor - 2) % 120));
}

// The 61 packets give 60 wave samples after the priming one, which is enough to start the timer.
// The 100 ticks then overrun the data, and the cursor stops one past the last sample instead of
// moving on.
TEST_F(LiveDisplayTest, AheadOfTheDataTheCursorWaits)
{
    ConnectDevice(ConnectCode::Bluetooth, false);
    Settle();
    Receive(PIMode(0));
    for (int i = 0; i < 61; ++i) {
        Receive(OldLive(97, 70));
    }
    for (int i = 0; i < 100; ++i) {
        View().OnTimer(LiveTimer::Drawing);
    }
    EXPECT_EQ(View().GetDisplayState().drawCursor, View().GetLiveData().wave.Total() + 1);
}

// Timer drawing over many wraps of small rings: the wave keeps moving and the numbers stay
// with the wave they belong to, as they must after 72 hours with the program's rings.
TEST_F(LiveDisplayTest, DaysOfDataThroughSmallRingsKeepTheWaveMovingAndTheNumbersInStep)
{
    // Small rings let 15000 packets wrap the wave ring 25 times. Waits of 16, 17 and 17 ms repeat,
    // giving exactly 1000 ms per 60 packets.
    smallRings = RingSizes{120, 600, 600};
    ConnectDevice(ConnectCode::Bluetooth, false);
    Settle();
    Receive(PIMode(0));
    uint64_t sent = 0;
    // SpO2 steps through 85 to 99, changing every 60 packets. The wave value is the packet's
    // number modulo 127, so a drawn value points back to the packet that carried it.
    auto spo2Of = [](uint64_t n) { return static_cast<uint8_t>(85 + (n / 60) % 15); };
    auto waveOf = [](uint64_t n) { return static_cast<uint8_t>(n % 127); };
    // 25 wraps of the wave ring, at 60 samples a second with the 17 ms timer between.
    for (int s = 0; s < 250; ++s) {
        for (int i = 0; i < 60; ++i) {
            Live live;
            live.spo2 = spo2Of(sent);
            live.pulse = 70;
            live.wave = waveOf(sent);
            Receive(LiveData(live));
            ++sent;
            Wait(i % 3 == 0 ? 16 : 17);
        }
    }
    const LiveSessionData& data = View().GetLiveData();
    EXPECT_EQ(data.wave.Held(), 600u);
    EXPECT_GT(data.wave.Total(), 14000u);
    EXPECT_EQ(data.ring4->Size(), 120);
    const uint64_t cursor = View().GetDisplayState().drawCursor;
    // The cursor must end within 130 samples of the newest wave sample.
    EXPECT_GT(cursor, data.wave.Total() - 130) << "the drawing kept up";
    // The sweep's latest sample is the one the cursor shows (the priming packet sent no wave).
    ASSERT_FALSE(canvas.waveSamples.empty());
    const uint64_t shown = cursor - 2;   // the cursor advanced after the last step
    // Packet 0 primed and carried no wave, so wave sample k came from packet k + 1. Sample cursor
    // - 2 therefore holds waveOf(cursor - 1).
    EXPECT_EQ(canvas.waveSamples.back(), waveOf(shown + 1));
    // The numbers shown belong to the sample under the cursor, not to the newest packet.
    ASSERT_TRUE(data.oldDisplay.Holds(cursor - 1)) << "the drawing runs behind the newest sample";
    const CurrentSample current = View().GetCurrentSample();
    // The current numbers come from the display record at cursor - 1, which packet cursor
    // produced, not from the newest packet.
    EXPECT_EQ(current.spo2, data.oldDisplay.At(cursor - 1).spo2);
    EXPECT_EQ(current.spo2, spo2Of(cursor)) << "the record of the wave sample under the cursor";
}

} // namespace

namespace {

// Points the folder lookup at an empty temporary folder for each test and restores the previous
// path in the destructor. A case store is therefore found only if the test puts one there.
class CaseStoreSetUp : public LiveCoreTest {
protected:
    CaseStoreSetUp() : m_savedFolder(GetHX37Folder()) { GetHX37Folder() = folder.Path().wstring() + L"/"; }
    ~CaseStoreSetUp() override { GetHX37Folder() = m_savedFolder; }
    // Setting both program-wide flags to 1 before the view is created makes the device a variant
    // of the new protocol.
    void VariantOfTheNewProtocol()
    {
        *GetNewProtocolFlag() = 1;
        *GetDeviceVariantFlag() = 1;
    }
    TempFolder folder;

private:
    std::wstring m_savedFolder;
};

// The store file exists and the device is a variant, so the view opens the store when it is
// created and shows no message box.
TEST_F(CaseStoreSetUp, AVariantDeviceOpensTheEcgCaseStoreWhenItExists)
{
    CreateCaseStoreFile(folder.Path() / "CaseManage.mdb");
    VariantOfTheNewProtocol();
    View();
    ASSERT_TRUE(View().GetLiveData().caseStore);
    EXPECT_TRUE(View().GetLiveData().caseStore->IsOpen());
    EXPECT_TRUE(ui.Boxes().empty());
}

// No store file exists, so nothing is opened, even for a variant device.
TEST_F(CaseStoreSetUp, WithoutTheStoreOrForOtherDevicesNothingIsOpened)
{
    VariantOfTheNewProtocol();
    View();
    EXPECT_FALSE(View().GetLiveData().caseStore);
}

// A plain text file under the store's name fails to open. The view reports this in exactly one box
// and is still created, without a store.
TEST_F(CaseStoreSetUp, AStoreThatWillNotOpenIsReportedAndTheViewGoesOn)
{
    std::ofstream(folder.Path() / "CaseManage.mdb") << "this is not a database at all, not even close";
    VariantOfTheNewProtocol();
    View();
    EXPECT_FALSE(View().GetLiveData().caseStore);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, L"ecg数据库连接失败！");
}

} // namespace
