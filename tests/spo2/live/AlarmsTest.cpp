// Alarms against the sound recorder on the manual clock: raising by limits and by a finger
// out, the looping sounds with their burst and pause, the red texts, the blinking, the alarm
// settings, and the checks of the alarm settings dialog.
#include "tests/spo2/live/LiveCoreFixture.h"

#include "spo2/live/AlarmInput.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <fstream>

namespace {

using Event = RecordingSoundOutput::Event;
using Kind = Event::Kind;
using namespace OldPackets;

// Each test first calls StartOld, then drives the alarm with single readings while the manual
// clock is advanced by Wait.
class AlarmsTest : public LiveCoreTest {
protected:
    void StartOld()
    {
        ConnectDevice(3, false);
        Settle();
        Receive(PIMode(0));
        Receive(OldLive(97, 70));   // primes
        // Clearing after the priming reading leaves nothing from the connection in the sound or
        // host records, so counts start at zero.
        sound.Clear();
        host.Clear();
    }
    void Send(uint8_t spo2, uint8_t pulse = 70, bool fingerOut = false)
    {
        Live live;
        live.spo2 = spo2;
        live.pulse = pulse;
        // flagA is the finger-out flag of the live packet. The pulse defaults to 70.
        live.flagA = fingerOut;
        Receive(LiveData(live));
    }
    std::vector<std::string> Playing() const { return sound.Playing(); }
    // Counts the WM_ALARM_RESET messages the host received. The tests use it as the number of
    // alarm changes reported to the main window.
    int Resets() const { return static_cast<int>(host.MessagesOf(WM_ALARM_RESET).size()); }
};

TEST_F(AlarmsTest, WithinTheLimitsNothingSounds)
{
    StartOld();
    // 86 is above the default SpO2 lower limit of 85, which the settings test confirms.
    Send(86);
    Send(86);
    EXPECT_FALSE(View().GetAlarmState().on);
    EXPECT_TRUE(sound.Events().empty());
    EXPECT_EQ(Resets(), 0);
}

TEST_F(AlarmsTest, BelowTheLowerLimitTheLimitAlarmLoopsAndTheMainWindowIsAlerted)
{
    StartOld();
    canvas.ClearLog();
    // 84 is one below 85, so a single reading raises the alarm. Its sound starts once and loops,
    // and the main window is alerted and reset once.
    Send(84);
    EXPECT_TRUE(View().GetAlarmState().on);
    EXPECT_EQ(View().GetAlarmState().kind, AlarmKind::Limit);
    ASSERT_EQ(sound.StartsOf("wave 239"), 1);
    EXPECT_EQ(Playing(), (std::vector<std::string>{"wave 239"}));
    EXPECT_TRUE(sound.Events().back().loop);
    EXPECT_EQ(ui.alerts, 1);
    EXPECT_EQ(Resets(), 1);
    const auto texts = canvas.LabelsAt(POINT{137, 62});
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), L"Alarm : |SpO2 < 85  ");
    const auto last = canvas.LastOf(RecordingPanelCanvas::Op::Label);
    EXPECT_EQ(last->color, RGB(255, 0, 0));
    EXPECT_EQ(last->value, 25);
    // While it lasts nothing starts again.
    Send(84);
    Send(83);
    EXPECT_EQ(sound.StartsOf("wave 239"), 1);
    EXPECT_EQ(Resets(), 1);
}

TEST_F(AlarmsTest, PulseAboveTheUpperLimitRaisesTheLimitAlarmWithItsText)
{
    StartOld();
    canvas.ClearLog();
    // 160 is above the default pulse upper limit of 150 that the label shows.
    Send(97, 160);
    Send(97, 160);   // the decoder takes a pulse once two agree
    EXPECT_EQ(View().GetAlarmState().kind, AlarmKind::Limit);
    EXPECT_EQ(LastOf(canvas.LabelsAt(POINT{137, 196})), L"Alarm : |PR > 150  ");
}

TEST_F(AlarmsTest, AMissingSpO2NeverRaisesALimitAlarm)
{
    StartOld();
    Send(127);
    Send(127);
    EXPECT_FALSE(View().GetAlarmState().on);
    EXPECT_TRUE(sound.Events().empty());
}

TEST_F(AlarmsTest, FingerOutIsATechnicalAlarmAndItsTextReplacesSearching)
{
    StartOld();
    canvas.ClearLog();
    // Finger out takes precedence even though 80 is below the SpO2 limit, and it uses its own
    // sound.
    Send(80, 70, true);
    EXPECT_EQ(View().GetAlarmState().kind, AlarmKind::Technical);
    EXPECT_EQ(Playing(), (std::vector<std::string>{"wave 237"}));
    EXPECT_EQ(LastOf(canvas.LabelsAt(POINT{137, 348})), L"Alarm : |Finger Out!");
    // A change of kind restarts the sound at once and tells the main window.
    Send(80, 70, false);
    EXPECT_EQ(View().GetAlarmState().kind, AlarmKind::Limit);
    EXPECT_EQ(Playing(), (std::vector<std::string>{"wave 239"}));
    // One reset came from raising the alarm and one from the change of kind.
    EXPECT_EQ(Resets(), 2);
}

TEST_F(AlarmsTest, TheSoundStopsTwoSecondsAfterTheConditionEnds)
{
    StartOld();
    Send(84);
    // Trace: the alarm is raised at 0 ms and last seen at 1000. The two seconds run from there, so
    // the sound still plays at 2990 (1500 + 1490) and has stopped by 3010.
    Wait(1000);
    Send(84);   // the last tick that sees the condition
    Wait(500);
    Send(90);
    Wait(1490);
    EXPECT_EQ(Playing(), (std::vector<std::string>{"wave 239"}));
    Wait(20);
    EXPECT_TRUE(Playing().empty());
    EXPECT_FALSE(View().GetAlarmState().on);
    EXPECT_EQ(Resets(), 1) << "the burst's end tells nobody; the next change does";
    // A new low reading is a fresh raise, giving a second reset and a second start of the sound.
    Send(84);
    EXPECT_EQ(Resets(), 2);
    EXPECT_EQ(sound.StartsOf("wave 239"), 2);
}

TEST_F(AlarmsTest, StopAlarmSoundSilencesForThePauseThenTheSoundReturnsWhileTheConditionLasts)
{
    // The pause is stored before StartOld and set to 10 seconds.
    GetSpO2Ini().SetValue(IniName::General, IniName::AlarmSoundPauseTime, L"10", true);
    StartOld();
    Send(84);
    View().SilenceAlarm();
    EXPECT_TRUE(Playing().empty());
    // The nine one-second steps end at 9000 ms with the sound still silent. The next wait of 1001
    // ms passes the ten seconds, and the reading after it starts the sound again.
    for (int s = 0; s < 9; ++s) {
        Wait(1000);
        Send(84);
    }
    EXPECT_TRUE(Playing().empty()) << "silent for the pause although the condition lasts";
    EXPECT_EQ(sound.StartsOf("wave 239"), 1);
    Wait(1001);
    Send(84);
    EXPECT_EQ(Playing(), (std::vector<std::string>{"wave 239"}));
    EXPECT_EQ(sound.StartsOf("wave 239"), 2);
}

TEST_F(AlarmsTest, AKindChangeDuringThePauseSoundsAtOnce)
{
    StartOld();
    Send(84);
    View().SilenceAlarm();
    // Finger out changes the kind, which sounds at once despite the pause still running.
    Send(84, 70, true);
    EXPECT_EQ(Playing(), (std::vector<std::string>{"wave 237"}));
}

// Each case writes, or only names, a file in the temporary folder and returns the path to store.
// filePlays says whether the recorder should show that path or the default limit sound.
struct SoundFileCase {
    const char* name;
    std::function<std::string(const std::filesystem::path& folder)> makeFile;
    bool filePlays;
    friend void PrintTo(const SoundFileCase& c, std::ostream* os) { *os << c.name; }
};

class AlarmSoundFile : public AlarmsTest, public ::testing::WithParamInterface<SoundFileCase> {};

TEST_P(AlarmSoundFile, PlaysAUsableFileElseTheSoundOfTheKind)
{
    TempFolder folder;
    const std::string path = GetParam().makeFile(folder.Path());
    // The path is stored before StartOld, so it is already set when the alarm is raised.
    GetSpO2Ini().SetValue(IniName::General, IniName::AlarmSoundPath, std::filesystem::path(path).wstring(), true);
    StartOld();
    Send(84);
    EXPECT_EQ(Playing(), (std::vector<std::string>{GetParam().filePlays ? path : std::string("wave 239")}));
}

std::string WriteWave(const std::filesystem::path& folder, const std::vector<uint8_t>& bytes)
{
    // Every case that writes a file uses the same name, alarm.wav, written with the bytes exactly
    // as given.
    const std::filesystem::path path = folder / "alarm.wav";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

std::vector<uint8_t> PcmWave(int frames)
{
    // A 40-byte header is followed by a four-byte little-endian data size and then the data. The
    // RIFF size at offset 4 is patched once the length is known.
    std::vector<uint8_t> bytes = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                  1,   0,   1,   0,   0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0,
                                  'd', 'a', 't', 'a'};
    // Trace: 100 frames give 200 data bytes, a file of 244 bytes and a RIFF size of 236. Zero
    // frames give 44 bytes and 36.
    const uint32_t size = static_cast<uint32_t>(frames * 2);
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<uint8_t>(size >> (8 * i)));
    }
    // The data is a constant filler byte. Only its length matters to the cases.
    bytes.resize(bytes.size() + size, 0x10);
    const uint32_t riff = static_cast<uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i) {
        bytes[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(riff >> (8 * i));
    }
    return bytes;
}

// Four cases: a valid wave plays, while a missing file, five bytes of text, or a wave with no data
// falls back to the limit sound. Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Files, AlarmSoundFile,
    ::testing::Values(SoundFileCase{"AWaveFilePlays", [](const auto& f) { return WriteWave(f, PcmWave(100)); }, true},
                      SoundFileCase{"AMissingFile", [](const auto& f) { return (f / "missing.wav").string(); }, false},
                      SoundFileCase{"ATextFile", [](const auto& f) { return WriteWave(f, {'h', 'e', 'l', 'l', 'o'}); }, false},
                      SoundFileCase{"AnEmptyWave", [](const auto& f) { return WriteWave(f, PcmWave(0)); }, false}),
    [](const ::testing::TestParamInfo<SoundFileCase>& info) { return info.param.name; });

// A sound file kept in the settings as a Windows user names it, beside the program.
TEST_F(AlarmsTest, ASoundFileNamedInTheWindowsFormPlaysFromTheProgramFolder)
{
    TempProgramFolder program;
    std::filesystem::create_directories(program / "Sounds");
    const std::string path = WriteWave(program / "Sounds", PcmWave(100));
    // The stored path is relative and uses backslashes. The played path may be spelled differently
    // from the written one, so the two are compared with equivalent rather than as text.
    GetSpO2Ini().SetValue(IniName::General, IniName::AlarmSoundPath, L".\\Sounds\\alarm.wav", true);
    StartOld();
    Send(84);
    const std::vector<std::string> playing = Playing();
    ASSERT_EQ(playing.size(), 1u);
    std::error_code error;
    // With an error_code, equivalent returns false instead of throwing when a path cannot be
    // resolved.
    EXPECT_TRUE(std::filesystem::equivalent(playing[0], path, error)) << playing[0];
}

TEST_F(AlarmsTest, ValuesOutsideTheirLimitsBlinkRedOnlyWhileTheAlarmIsOn)
{
    StartOld();
    Send(84);
    // The blink and its timer start together with the alarm.
    ASSERT_TRUE(View().GetAlarmState().spo2Blink.blinking);
    EXPECT_TRUE(View().Timers().IsSet(LiveTimer::SpO2AlarmBlink));
    canvas.ClearLog();
    // 50 ms ticks; a toggle every 500 ms: red bell and red digits in turn with the normal look.
    for (int i = 0; i < 24; ++i) {
        Wait(50);
    }
    const auto bells = canvas.GlyphsAt(POINT{681, 16});
    const auto normalBells = canvas.GlyphsAt(POINT{684, 20});
    EXPECT_FALSE(bells.empty());
    EXPECT_FALSE(normalBells.empty());
    for (const auto& [set, text] : bells) {
        EXPECT_EQ(text, L"r");
    }
    bool red = false;
    bool normal = false;
    for (const auto& [set, text] : canvas.GlyphsAt(POINT{560, 90})) {
        EXPECT_EQ(text, L" 84");
        red |= set == PanelGlyphs::SpO2AlarmDigits;
        normal |= set == PanelGlyphs::SpO2Digits;
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(normal);
    // Back within the limits: blinking stops, the digits and the bell return to normal.
    canvas.ClearLog();
    Send(95);
    EXPECT_FALSE(View().GetAlarmState().spo2Blink.blinking);
    EXPECT_FALSE(View().Timers().IsSet(LiveTimer::SpO2AlarmBlink));
    // The rectangle starts at the bell glyph's point.
    EXPECT_TRUE(canvas.Cleared(RECT{681, 16, 704, 49})) << "the blinking bell goes with the blinking";
    const auto digits = canvas.GlyphsAt(POINT{560, 90});
    ASSERT_FALSE(digits.empty());
    EXPECT_EQ(digits.front(), (std::pair<PanelGlyphs, std::wstring>{PanelGlyphs::SpO2Digits, L" 95"}));
}

TEST_F(AlarmsTest, WithTheAlarmOffBothPhasesDrawTheNormalLook)
{
    StartOld();
    Send(84);
    Wait(2100);   // the burst ended: alarm off, still outside the limits
    ASSERT_FALSE(View().GetAlarmState().on);
    // Each tick sees the condition again, so silence it and watch the blink alone.
    View().SilenceAlarm();
    canvas.ClearLog();
    for (int i = 0; i < 24; ++i) {
        Wait(50);
    }
    // With the alarm off, every draw of the digits while the blink runs uses the normal set, and
    // the bell is not drawn.
    for (const auto& [set, text] : canvas.GlyphsAt(POINT{560, 90})) {
        EXPECT_EQ(set, PanelGlyphs::SpO2Digits);
    }
    EXPECT_TRUE(canvas.GlyphsAt(POINT{681, 16}).empty());
}

TEST_F(AlarmsTest, AlarmSettingsTakeTheNewLimitsAndPauseAndEndTheAlarm)
{
    StartOld();
    Send(84);
    // The callback first checks the values the dialog is opened with, the defaults 85 and 10, then
    // returns new ones with IDOK.
    ui.alarmDialog = [](AlarmSettingValues& values) {
        EXPECT_EQ(values.spo2Lower, 85);
        EXPECT_EQ(values.pauseSeconds, 10);
        values.spo2Lower = 80;
        values.spo2Upper = 99;
        values.prLower = 40;
        values.prUpper = 140;
        values.pauseSeconds = 30;
        return IDOK;
    };
    host.Clear();
    canvas.ClearLog();
    View().AlarmSettings();
    const AlarmState& alarm = View().GetAlarmState();
    EXPECT_EQ(alarm.spo2Lower, 80);
    EXPECT_EQ(alarm.prUpper, 140);
    EXPECT_EQ(alarm.pauseSeconds, 30);
    EXPECT_FALSE(alarm.on);
    EXPECT_TRUE(Playing().empty());
    std::wstring stored;
    GetSpO2Ini().GetValue(IniName::General, IniName::AlarmSoundPauseTime, stored);
    EXPECT_EQ(stored, L"30");
    // Queued messages are run before the host is checked. The pause change carries the new seconds
    // in wParam.
    Pump();
    const auto changed = host.MessagesOf(WM_ALARM_PAUSE_CHANGED);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].wParam, 30u);
    ASSERT_FALSE(canvas.LabelsAt(POINT{630, 60}).empty());
    // The limits label shows the new lower and upper SpO2 limits as "lower / upper".
    EXPECT_EQ(LastOf(canvas.LabelsAt(POINT{630, 60})), L"80 / 99");
    canvas.ClearLog();
    Send(84);
    EXPECT_FALSE(View().GetAlarmState().on) << "84 is within the new limits";
    EXPECT_FALSE(View().GetAlarmState().spo2Blink.blinking);
    const auto digits = canvas.GlyphTexts(PanelGlyphs::SpO2Digits, POINT{560, 90});
    ASSERT_FALSE(digits.empty());
    EXPECT_EQ(digits.back(), L" 84");
}

TEST_F(AlarmsTest, CancelledAlarmSettingsChangeNothing)
{
    StartOld();
    ui.alarmDialog = [](AlarmSettingValues& values) {
        // IDCANCEL discards the edited value.
        values.spo2Lower = 10;
        return IDCANCEL;
    };
    View().AlarmSettings();
    EXPECT_EQ(View().GetAlarmState().spo2Lower, 85);
}

TEST_F(AlarmsTest, ClosingTheSessionSwitchesTheAlarmOffAndStopsItsSound)
{
    StartOld();
    Send(84);
    // Disconnecting ends the alarm and its sound without any further reading.
    View().Disconnect();
    EXPECT_FALSE(View().GetAlarmState().on);
    EXPECT_TRUE(Playing().empty());
}

struct PauseCase {
    const char* name;
    const wchar_t* stored;
    int seconds;
    friend void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.name; }
};

class PauseTimeSetting : public ::testing::TestWithParam<PauseCase> {};

TEST_P(PauseTimeSetting, ReadsWholeSecondsInItsRangeElseTen)
{
    CUnicodeIniFile& ini = GetSpO2Ini();
    ini.AddSection(IniName::General);
    // The text is stored in the ini file directly, and GetAlarmSoundPauseTime reads it back.
    ini.SetValue(IniName::General, IniName::AlarmSoundPauseTime, GetParam().stored, true);
    EXPECT_EQ(GetAlarmSoundPauseTime(), GetParam().seconds);
    // The stored text is set back to empty, which reads as 10, before the next case.
    ini.SetValue(IniName::General, IniName::AlarmSoundPauseTime, L"", false);
}

// Out-of-range or negative texts fall back to 10, as an empty text does. "abc" reads as 0 and
// "12s" as 12, unlike ReadWholeNumber below, which rejects "12x".
INSTANTIATE_TEST_SUITE_P(Texts, PauseTimeSetting,
                         ::testing::Values(PauseCase{"Five", L"5", 5}, PauseCase{"Zero", L"0", 0},
                                           PauseCase{"SixHundred", L"600", 600}, PauseCase{"SevenHundred", L"700", 10},
                                           PauseCase{"Empty", L"", 10}, PauseCase{"NoDigits", L"abc", 0},
                                           PauseCase{"DigitsThenText", L"12s", 12}, PauseCase{"Negative", L"-5", 10}),
                         [](const ::testing::TestParamInfo<PauseCase>& info) { return info.param.name; });

// ---- The dialog's checks ----

struct InputCase {
    const char* name;
    // The texts are the SpO2 upper, SpO2 lower, PR upper, PR lower and pause fields, in that
    // order. first is the field to focus.
    AlarmSettingTexts texts;
    std::wstring message;
    AlarmField first;
    friend void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }
};

class AlarmInputChecks : public ::testing::TestWithParam<InputCase> {
protected:
    // The language is loaded with an empty name before each case. The expected messages are the
    // English texts below.
    AlarmInputChecks() { LoadLanguage(L""); }
};

TEST_P(AlarmInputChecks, CollectOneLinePerFailureAndFocusTheFirst)
{
    const AlarmInputCheck check = ValidateAlarmInput(GetParam().texts);
    EXPECT_EQ(check.message, GetParam().message);
    EXPECT_EQ(check.firstFailed, GetParam().first);
}

// Kept character for character, because the whole message is compared exactly.
const std::wstring SpO2Upper = L"SpO2 upper limit must be in[0,100]\r\n";
const std::wstring SpO2LowerAbove = L"SpO2 Lower limit should not exceed upper limit!\r\n";
const std::wstring PRLowerAbove = L"PR Lower limit should not exceed upper limit!\r\n";

// The lines always come in a fixed order: SpO2 upper, SpO2 lower, the SpO2 comparison, PR upper,
// PR lower, the PR comparison, then the pause, as EveryCheckFails shows. The focus goes to the
// field of the first line. In PRUpperBelowThirty, both 29s are out of range but equal, so there is
// no comparison line, and PR upper is focused.
INSTANTIATE_TEST_SUITE_P(
    Inputs, AlarmInputChecks,
    ::testing::Values(
        InputCase{"Defaults", {L"100", L"85", L"150", L"50", L"10"}, L"", AlarmField::None},
        InputCase{"EqualLimits", {L"90", L"90", L"60", L"60", L"0"}, L"", AlarmField::None},
        InputCase{"SpO2UpperAndPRLowerTogether",
                  {L"101", L"85", L"150", L"20", L"10"},
                  SpO2Upper + L"PR lower limit must be in [30,254]\r\n",
                  AlarmField::SpO2Upper},
        InputCase{"LowerAboveUpper", {L"90", L"95", L"150", L"160", L"10"},
                  L"SpO2 Lower limit should not exceed upper limit!\r\nPR Lower limit should not exceed upper limit!\r\n",
                  AlarmField::SpO2Lower},
        InputCase{"PauseSixHundredOne", {L"100", L"85", L"150", L"50", L"601"},
                  L"Alarm sound pause time must be in [0 ,600]\r\n", AlarmField::Pause},
        InputCase{"PRUpperBelowThirty", {L"100", L"85", L"29", L"29", L"10"},
                  L"PR upper limit must be in [30,254]\r\nPR lower limit must be in [30,254]\r\n", AlarmField::PRUpper},
        // A text that is no number no longer reads as 0 and passes.
        InputCase{"LettersAsLowerLimit", {L"100", L"abc", L"150", L"50", L"10"},
                  L"SpO2 lower limit must be in[0,100]\r\n", AlarmField::SpO2Lower},
        InputCase{"NegativeSpO2Limit", {L"100", L"-5", L"150", L"50", L"10"}, L"SpO2 lower limit must be in[0,100]\r\n",
                  AlarmField::SpO2Lower},
        InputCase{"EmptyPause", {L"100", L"85", L"150", L"50", L""}, L"Alarm sound pause time must be in [0 ,600]\r\n",
                  AlarmField::Pause},
        // A limit out of its range is still compared with the other.
        InputCase{"SpO2LowerOutOfRangeAndAboveUpper", {L"50", L"101", L"150", L"50", L"10"},
                  L"SpO2 lower limit must be in[0,100]\r\n" + SpO2LowerAbove, AlarmField::SpO2Lower},
        InputCase{"SpO2UpperNegativeBelowLower", {L"-1", L"10", L"150", L"50", L"10"}, SpO2Upper + SpO2LowerAbove,
                  AlarmField::SpO2Upper},
        InputCase{"PRLowerOutOfRangeAndAboveUpper", {L"100", L"85", L"100", L"300", L"10"},
                  L"PR lower limit must be in [30,254]\r\n" + PRLowerAbove, AlarmField::PRLower},
        InputCase{"PRUpperBelowThirtyUnderLower", {L"100", L"85", L"20", L"40", L"10"},
                  L"PR upper limit must be in [30,254]\r\n" + PRLowerAbove, AlarmField::PRUpper},
        InputCase{"EveryCheckFails", {L"-1", L"101", L"20", L"300", L"601"},
                  SpO2Upper + L"SpO2 lower limit must be in[0,100]\r\n" + SpO2LowerAbove +
                      L"PR upper limit must be in [30,254]\r\nPR lower limit must be in [30,254]\r\n" + PRLowerAbove +
                      L"Alarm sound pause time must be in [0 ,600]\r\n",
                  AlarmField::SpO2Upper},
        // A text that is no number has nothing to compare.
        InputCase{"LettersAsUpperLimitAreNotCompared", {L"abc", L"85", L"x", L"50", L"10"},
                  SpO2Upper + L"PR upper limit must be in [30,254]\r\n", AlarmField::SpO2Upper}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return info.param.name; });

TEST(ReadWholeNumber, TakesASignedNumberWithBlanksAroundAndNothingElse)
{
    // Each accepted text overwrites value. Among the rejected texts, 99999999999 does not fit in
    // an int.
    int value = 7;
    EXPECT_TRUE(ReadWholeNumber(L" 42 ", value));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(ReadWholeNumber(L"-3", value));
    EXPECT_EQ(value, -3);
    for (const wchar_t* text : {L"", L"4 2", L"12x", L"x12", L"99999999999", L"-", L"1.5"}) {
        EXPECT_FALSE(ReadWholeNumber(text, value)) << text;
    }
}

} // namespace
