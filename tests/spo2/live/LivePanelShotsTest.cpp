// The live view's window with its real panel: the demo replay drawn, a limit alarm, the
// frozen wave, the two settings dialogs and the device clock box, each saved as a PNG and
// checked at the pixels that matter.
#include "spo2/live/dialogs/DlgManagerView.h"

#include "common/base/Clock.h"
#include "common/language/LngTable.h"
#include "common/language/dialogs/LangMessageBox.h"
#include "platform/dialogs/MessageBox.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/Options.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/live/dialogs/DlgAlarmSetting.h"
#include "spo2/live/draw/LivePanel.h"
#include "spo2/device/DeviceFlags.h"
#include "spo2/device/dialogs/DlgSetDeviceInfo.h"
#include "tests/spo2/live/LiveCoreFixture.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// Returns the pixel as a QColor, so the separator checks can compare against QColor(r, g, b)
// values directly.
QColor PixelAt(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// The share of the rectangle's pixels that are not black.
double Lit(const QImage& image, const QRect& rect)
{
    // Counts every pixel that differs from opaque black. The fraction is lit pixels over the
    // rectangle's area: for example, 64 lit pixels in an 80 x 80 band give 64 / 6400 = 0.01.
    int lit = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // The comparison is exact and includes alpha, so only fully opaque pure black counts
            // as dark.
            lit += image.pixel(x, y) != qRgb(0, 0, 0) ? 1 : 0;
        }
    }
    return static_cast<double>(lit) / (rect.width() * rect.height());
}

// Needs an exact QRgb match, alpha included, and stops at the first hit. Blended or antialiased
// shades of the colour do not count.
bool HasColor(const QImage& image, const QRect& rect, QRgb color)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (image.pixel(x, y) == color) {
                return true;
            }
        }
    }
    return false;
}

// Accepts any strongly red pixel instead of one exact value, so blended text edges still match.
// For example, (230, 30, 30) passes, while (200, 30, 30) fails because the red test is strict.
bool HasRed(const QImage& image, const QRect& rect)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) {
                return true;
            }
        }
    }
    return false;
}

// Builds a live view inside a 720 x 480 main window. The view runs on manual timers, so each test
// drives the replay clock by hand.
class LivePanelShotsTest : public ::testing::Test {
protected:
    LivePanelShotsTest()
    {
        // Clears the shared live-core state before the view is created, so no test inherits
        // limits, flags or data from an earlier one.
        ResetLiveCoreGlobals();
        mainWindow.resize(720, 480);
        view = CreateLiveView(&mainWindow, &host, &links);
    }
    ~LivePanelShotsTest() override
    {
        // Drops the view first, then delivers deferred deletes so widgets queued for deletion are
        // destroyed before the globals are reset under them.
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ResetLiveCoreGlobals();
    }

    // Runs the demo replay for some seconds of its clock.
    void RunDemo(int seconds)
    {
        // Steps in 15 ms ticks. For seconds = 40 that is 2667 advances, or 40005 ms of timer time.
        for (int ms = 0; ms < seconds * 1000; ms += 15) {
            timers.Advance(15);
        }
    }
    // One more replay tick that takes no numeric sample: the trends were not redrawn over
    // the texts of the tick (they are once a second, after the tick that took the sample).
    void TickWithoutTrendRefresh()
    {
        // Takes at most ten ticks and stops after the first one that leaves ring2's size
        // unchanged. If every tick adds a sample, it simply returns after the tenth.
        for (int i = 0; i < 10; ++i) {
            const int held = view->Session().GetLiveData().ring2->Size();
            timers.Advance(15);
            if (view->Session().GetLiveData().ring2->Size() == held) {
                return;
            }
        }
    }
    QImage Shot(const QString& name)
    {
        // Lets queued paint and update events run, so the saved image shows the state the test
        // just set up.
        QCoreApplication::processEvents();
        return SaveShot(*view, name);
    }

    // The comma expression calls TestApp() during member initialisation, before any widget member
    // below is constructed.
    const bool appReady = (TestApp(), true);
    RecordingSoundOutput sound;
    ManualTimerService timers{1000};
    RecordingLiveViewHost host;
    FakeSessionLinks links;
    QWidget mainWindow;
    std::shared_ptr<CDlgManagerView> view;

private:
    // Members are built in declaration order, so this clock starts after the timers it runs on
    // exist. It starts at the test base time and follows each timer advance.
    WallClockOnTimers m_wallClock{timers, LiveTestBaseTime()};
};

TEST_F(LivePanelShotsTest, TheDemoReplayDrawsWaveTrendsNumericsAndIndicators)
{
    // Forty seconds of replay fill the sweep wave and both trend plots before the shot is taken.
    view->Session().Connect(ConnectCode::Demo);
    RunDemo(40);
    const QImage image = Shot(QStringLiteral("live_panel_demo"));
    ASSERT_EQ(image.size(), QSize(700, 450));
    // Separators.
    EXPECT_EQ(PixelAt(image, 550, 100), QColor(200, 200, 200));
    EXPECT_EQ(PixelAt(image, 300, 155), QColor(200, 200, 200));
    EXPECT_EQ(PixelAt(image, 300, 309), QColor(200, 200, 200));
    // The sweep wave in the scheme's wave colour (yellow), the trends with their curves.
    EXPECT_TRUE(HasColor(image.copy(5, 313, 465, 125), QRect(0, 0, 465, 125), qRgb(255, 255, 0)));
    // A 2 % lit share in each trend plot is taken as proof that a curve was drawn there.
    EXPECT_GT(Lit(image, QRect(0, 5, 550, 144)), 0.02);
    EXPECT_GT(Lit(image, QRect(0, 159, 550, 144)), 0.02);
    // SpO2 and PR digits, PI dashes of a two-byte demo, the heart and the bar.
    EXPECT_GT(Lit(image, QRect(560, 90, 123, 44)), 0.05);
    EXPECT_GT(Lit(image, QRect(560, 244, 123, 44)), 0.05);
    EXPECT_GT(Lit(image, QRect(610, 338, 80, 22)), 0.02);
    EXPECT_GT(Lit(image, QRect(550, 398, 40, 40)), 0.05);
    EXPECT_FALSE(HasRed(image, QRect(100, 40, 300, 40))) << "no alarm within the default limits";
}

TEST_F(LivePanelShotsTest, ALimitAlarmShowsItsRedTextAndBlinksTheValue)
{
    // The limits are set narrow enough that the replay's readings leave them, which raises a limit
    // alarm.
    view->Session().SetAlarmLimits(99, 100, 50, 150);
    view->Session().Connect(ConnectCode::Demo);
    RunDemo(12);
    // A moment in the red phase of the blink: the phase flips after each drawing, so the
    // red digits were drawn last when it has gone from set to clear.
    for (int i = 0; i < 30 && !view->Session().GetAlarmState().spo2Blink.digitPhase; ++i) {
        timers.Advance(50);
    }
    for (int i = 0; i < 30 && view->Session().GetAlarmState().spo2Blink.digitPhase; ++i) {
        timers.Advance(50);
    }
    // Ensures the trend redraw did not paint over the alarm text just before the shot.
    TickWithoutTrendRefresh();
    const QImage image = Shot(QStringLiteral("live_panel_limit_alarm"));
    EXPECT_TRUE(view->Session().GetAlarmState().on);
    EXPECT_EQ(view->Session().GetAlarmState().kind, AlarmKind::Limit);
    EXPECT_TRUE(HasRed(image, QRect(137, 62, 250, 25))) << "the red alarm text over the SpO2 trend";
    EXPECT_TRUE(HasRed(image, QRect(560, 90, 123, 44))) << "the SpO2 value in red digits";
    EXPECT_TRUE(HasRed(image, QRect(681, 16, 19, 33))) << "the red bell";
    // The alarm must have started its sound at least once during the replay.
    EXPECT_GE(sound.StartsOf("wave 239"), 1);
}

TEST_F(LivePanelShotsTest, TheFrozenWaveShowsAWindowWithTheClockTimesOfItsEnds)
{
    view->Session().Connect(ConnectCode::Demo);
    RunDemo(20);
    // Freezes the wave, shows the wave's clock times, and steps back once through the frozen wave.
    view->Session().SetWaveFrozen(true);
    view->Session().ShowWaveAt(true);
    view->Session().ScrollWaveBack();
    const QImage image = Shot(QStringLiteral("live_panel_frozen_wave"));
    EXPECT_TRUE(HasColor(image, QRect(10, 320, 80, 15), qRgb(255, 255, 0))) << "left time in yellow";
    EXPECT_TRUE(HasColor(image, QRect(410, 320, 80, 15), qRgb(255, 255, 0))) << "right time in yellow";
    // Frozen: more replay leaves the wave as it is.
    const QImage before = image.copy(5, 313, 465, 125);
    RunDemo(2);
    const QImage after = Shot(QStringLiteral("live_panel_frozen_wave_later")).copy(5, 313, 465, 125);
    EXPECT_EQ(before, after);
}

// Freeze Wave and Unfreeze Wave as the main window's commands run them, with or without a step
// back through the frozen wave between: once unfrozen, the band right of the wave, where only
// the frozen wave's right time reaches, is as black as a panel that never froze shows it.
TEST_F(LivePanelShotsTest, UnfreezingTheWaveLeavesNoneOfItsTimesBehind)
{
    // Right of the wave (5 to 470) and left of the PI column, down to above the pulse bar.
    const QRect besideWave(470, 313, 80, 80);
    // One session serves both passes, so the second freeze starts from the state the first
    // unfreeze left.
    CDlgManager& session = view->Session();
    session.Connect(ConnectCode::Demo);
    // One session freezes twice, the second time stepping back.
    for (const bool stepBack : {false, true}) {
        const QString name = stepBack ? QStringLiteral("live_panel_unfreeze_after_back")
                                      : QStringLiteral("live_panel_unfreeze");
        SCOPED_TRACE(name.toStdString());
        RunDemo(20);
        const QImage before = Shot(name + QStringLiteral("_1_before"));
        // An exact zero is valid here because the share is 0 / 6400 when no pixel in the band is
        // lit.
        EXPECT_EQ(Lit(before, besideWave), 0.0) << "a panel that never froze";

        session.SetWaveFrozen(true);
        session.ShowWaveAt(true);
        if (stepBack) {
            session.ScrollWaveBack();
        }
        RunDemo(1);
        const QImage frozen = Shot(name + QStringLiteral("_2_frozen"));
        EXPECT_TRUE(HasColor(frozen, QRect(410, 320, 60, 15), qRgb(255, 255, 0))) << "the right time in yellow";

        // Repeats ShowWaveAt before unfreezing, in the same order the main window's commands use.
        session.ShowWaveAt(true);
        session.SetWaveFrozen(false);
        RunDemo(2);
        const QImage after = Shot(name + QStringLiteral("_3_unfrozen"));
        // Compares the band's pixels directly, so any leftover pixel fails the check. The message
        // reports how much of the band is lit.
        EXPECT_TRUE(after.copy(besideWave) == before.copy(besideWave))
            << "a share of " << Lit(after, besideWave) << " of the band beside the wave is lit";
        // Two seconds after unfreezing, the wave area must differ from the frozen shot.
        EXPECT_TRUE(after.copy(5, 313, 465, 125) != frozen.copy(5, 313, 465, 125)) << "the wave runs again";
    }
}

TEST_F(LivePanelShotsTest, TheDeviceClockBoxShowsDateTimeAndWeekday)
{
    std::vector<std::wstring> texts;
    // Answers the box without user input. It records the text, sizes the box to its contents and
    // saves it, then returns 1.
    const ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox& box) {
        texts.push_back(request.text);
        box.adjustSize();
        SaveShot(box, QStringLiteral("live_device_clock"));
        return 1;
    });
    CDlgManager& session = view->Session();
    session.Connect(ConnectCode::Demo);
    session.LiveData().clockReplyState = 3;
    // The decoder's clock as two replies set it (fed through the demo's byte path).
    const Bytes clock = OldPackets::Join({OldPackets::ClockTime(21, 4, 59), OldPackets::ClockDate(2024, 12, 31, 2)});
    for (const uint8_t byte : clock) {
        // Each byte goes in bits 8 to 15 of the WPARAM with 1 in the low byte. For example, byte
        // 0x2A is sent as 0x2A01.
        session.OnReceiverData((static_cast<WPARAM>(byte) << 8) | 1, 0);
    }
    // Delivers events posted while the bytes were decoded, so the clock is set before the box
    // reads it.
    QCoreApplication::sendPostedEvents();
    session.ShowDeviceClock();
    ASSERT_EQ(texts.size(), 1u);
    // Expects the weekday, then the date with slashes, two spaces, and a zero-padded time: minute
    // 4 shows as "04".
    EXPECT_EQ(texts[0], L"Tuesday 2024/12/31  21:04:59");
}

// ---- The two settings dialogs ----

class SettingsDialogsTest : public ::testing::Test {
protected:
    SettingsDialogsTest()
    {
        // The application must exist before any dialog is built. The General section is added so
        // the dialogs have a section to read and write.
        TestApp();
        ResetLiveCoreGlobals();
        GetSpO2Ini().AddSection(IniName::General);
    }
    ~SettingsDialogsTest() override { ResetLiveCoreGlobals(); }
};

TEST_F(SettingsDialogsTest, DeviceInfoShowsTheTypeAndCompanyRowsOfAnOldDeviceAndTheStorageModel)
{
    CDlgSetDeviceInfo dialog(nullptr, true);
    dialog.SetDeviceId(L"007");
    dialog.SetDeviceType(L"PC-60F");
    dialog.SetDeviceCompany(L"ACME");
    dialog.SetShowStorageModel(1);
    dialog.SetStorageModel(1);
    dialog.InitDialog();
    dialog.show();
    const QImage image = SaveShot(dialog, QStringLiteral("dlg_set_device_info"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Set Device Info"));
    auto* type = dialog.GetDlgItem<QLineEdit>(CDlgSetDeviceInfo::IDC_EDIT_DEVICE_TYPE);
    auto* company = dialog.GetDlgItem<QLineEdit>(CDlgSetDeviceInfo::IDC_EDIT_DEVICE_COMPANY);
    auto* id = dialog.GetDlgItem<QLineEdit>(CDlgSetDeviceInfo::IDC_EDIT_DEVICE_ID);
    auto* combo = dialog.GetDlgItem<QComboBox>(CDlgSetDeviceInfo::IDC_COMBO_STORAGE_MODEL);
    ASSERT_TRUE(type && company && id && combo);
    EXPECT_TRUE(type->isVisible());
    EXPECT_TRUE(company->isVisible());
    // Rows sit 30 px apart, from 30 for the type row to 120 for the storage model.
    EXPECT_EQ(type->geometry().top(), 30);
    EXPECT_EQ(id->geometry().top(), 60);
    EXPECT_EQ(company->geometry().top(), 90);
    EXPECT_EQ(combo->geometry().top(), 120);
    EXPECT_EQ(id->geometry().width(), 130);
    // Storage model 1 selects the "Manual Model" entry.
    EXPECT_EQ(combo->currentText(), QStringLiteral("Manual Model"));
    EXPECT_FALSE(dialog.GetDlgItem(CDlgSetDeviceInfo::IDC_EDIT_HIDDEN)->isVisible());
    EXPECT_EQ(image.height(), dialog.height());
}

TEST_F(SettingsDialogsTest, DeviceInfoOfANewDeviceShowsTheTypeRowOnlyAndAnUnknownModelDisabled)
{
    *GetNewProtocolFlag() = 1;
    CDlgSetDeviceInfo dialog(nullptr, true);
    dialog.SetShowStorageModel(1);
    // A model of -1 leaves the combo and its label disabled.
    dialog.SetStorageModel(-1);
    dialog.InitDialog();
    dialog.show();
    SaveShot(dialog, QStringLiteral("dlg_set_device_info_new"));
    EXPECT_TRUE(dialog.GetDlgItem(CDlgSetDeviceInfo::IDC_EDIT_DEVICE_TYPE)->isVisible());
    EXPECT_FALSE(dialog.GetDlgItem(CDlgSetDeviceInfo::IDC_EDIT_DEVICE_COMPANY)->isVisible());
    EXPECT_FALSE(dialog.GetDlgItem(CDlgSetDeviceInfo::IDC_COMBO_STORAGE_MODEL)->isEnabled());
    EXPECT_FALSE(dialog.GetDlgItem(CDlgSetDeviceInfo::IDC_STATIC_STORAGE_MODEL)->isEnabled());
}

TEST_F(SettingsDialogsTest, DeviceInfoRefusesBadInputWithItsMessageAndKeepsAnUnselectedModel)
{
    std::vector<std::wstring> messages;
    const ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox&) {
        messages.push_back(request.text);
        return 1;
    });
    CDlgSetDeviceInfo dialog(nullptr, false);
    dialog.SetShowStorageModel(1);
    dialog.SetStorageModel(2);
    dialog.InitDialog();
    auto* id = dialog.GetDlgItem<QLineEdit>(CDlgSetDeviceInfo::IDC_EDIT_DEVICE_ID);
    // Model 2 selects no entry in the combo, yet GetStorageModel still returns 2 after OK.
    EXPECT_EQ(dialog.GetDlgItem<QComboBox>(CDlgSetDeviceInfo::IDC_COMBO_STORAGE_MODEL)->currentIndex(), -1);
    id->setText(QStringLiteral("12345678"));
    // An ID of eight characters is refused with one message, and the text is left as typed. Seven
    // characters are then accepted.
    dialog.accept();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], L"The device ID must not exceed 7 characters!");
    EXPECT_EQ(id->text(), QStringLiteral("12345678")) << "the field stays as typed";
    id->setText(QStringLiteral("1234567"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(dialog.GetDeviceId(), L"1234567");
    EXPECT_EQ(dialog.GetStorageModel(), 2);
}

TEST_F(SettingsDialogsTest, AlarmSettingStacksSoundGroupPauseRowAndButtonsAndGreysTheInertControls)
{
    GetSpO2Ini().SetValue(IniName::General, IniName::AlarmSoundPath, L"/sounds/bell.wav", true);
    CDlgAlarmSetting dialog;
    // Only the path is left empty; the dialog fills it from the ini value set just above.
    dialog.values = AlarmSettingValues{100, 85, 150, 50, 10, L""};
    dialog.InitDialog();
    dialog.show();
    SaveShot(dialog, QStringLiteral("dlg_alarm_setting"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Alarm Setting"));
    const QRect group = dialog.GetDlgItem(CDlgAlarmSetting::IDC_GROUP_SOUND)->geometry();
    const QRect pause = dialog.GetDlgItem(CDlgAlarmSetting::IDC_EDIT_PAUSE)->geometry();
    const QRect ok = dialog.GetDlgItem(IDOK)->geometry();
    // QRect::bottom() is top + height - 1, so + 1 gives the first row below. For example, a group
    // ending at 200 puts the pause row at 211. The OK button follows the same 10 px gap, with a 20
    // px margin under it.
    EXPECT_EQ(pause.top(), group.bottom() + 1 + 10);
    EXPECT_EQ(ok.top(), pause.bottom() + 1 + 10);
    EXPECT_EQ(dialog.height(), ok.bottom() + 1 + 20);
    EXPECT_EQ(dialog.GetDlgItem<QLineEdit>(CDlgAlarmSetting::IDC_EDIT_SOUND_PATH)->text(), QStringLiteral("/sounds/bell.wav"));
    EXPECT_EQ(dialog.GetDlgItem<QLineEdit>(CDlgAlarmSetting::IDC_EDIT_SPO2_LOWER)->text(), QStringLiteral("85"));
    // These four controls are shown but disabled.
    for (const int id : {CDlgAlarmSetting::IDC_CHECK_SPO2_SWITCH, CDlgAlarmSetting::IDC_COMBO_SPO2_LEVEL,
                         CDlgAlarmSetting::IDC_CHECK_PR_SWITCH, CDlgAlarmSetting::IDC_COMBO_PR_LEVEL}) {
        QWidget* control = dialog.GetDlgItem(id);
        ASSERT_TRUE(control) << id;
        EXPECT_TRUE(control->isVisible()) << id;
        EXPECT_FALSE(control->isEnabled()) << id;
    }
    EXPECT_EQ(dialog.GetDlgItem<QComboBox>(CDlgAlarmSetting::IDC_COMBO_SPO2_LEVEL)->count(), 4);
    // Nothing overlaps within the groups' rows.
    for (const int id : {CDlgAlarmSetting::IDC_CHECK_SPO2_SWITCH, CDlgAlarmSetting::IDC_COMBO_SPO2_LEVEL}) {
        // The SpO2 switch and level combo must not cover the upper-limit edit in the same group.
        EXPECT_FALSE(dialog.GetDlgItem(id)->geometry().intersects(
            dialog.GetDlgItem(CDlgAlarmSetting::IDC_EDIT_SPO2_UPPER)->geometry()));
    }
}

TEST_F(SettingsDialogsTest, AlarmSettingCollectsItsMessagesAndStoresThePathOnlyOnOk)
{
    std::vector<std::wstring> messages;
    const ScopedMsgBoxResponder responder([&](const MsgBoxRequest& request, QMessageBox& box) {
        messages.push_back(request.text);
        box.adjustSize();
        SaveShot(box, QStringLiteral("dlg_alarm_setting_refused"));
        return 1;
    });
    CDlgAlarmSetting dialog;
    dialog.values = AlarmSettingValues{100, 85, 150, 50, 10, L""};
    dialog.InitDialog();
    dialog.GetDlgItem<QLineEdit>(CDlgAlarmSetting::IDC_EDIT_SPO2_UPPER)->setText(QStringLiteral("101"));
    dialog.GetDlgItem<QLineEdit>(CDlgAlarmSetting::IDC_EDIT_PR_LOWER)->setText(QStringLiteral("20"));
    dialog.GetDlgItem<QLineEdit>(CDlgAlarmSetting::IDC_EDIT_SOUND_PATH)->setText(QStringLiteral("/new.wav"));
    // Both out-of-range fields are reported in one message, each line ending in \r\n. Nothing is
    // stored until a later OK passes.
    dialog.accept();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], L"SpO2 upper limit must be in[0,100]\r\nPR lower limit must be in [30,254]\r\n");
    std::wstring stored;
    GetSpO2Ini().GetValue(IniName::General, IniName::AlarmSoundPath, stored);
    EXPECT_EQ(stored, L"") << "nothing stored while the input is refused";
    dialog.GetDlgItem<QLineEdit>(CDlgAlarmSetting::IDC_EDIT_SPO2_UPPER)->setText(QStringLiteral("99"));
    dialog.GetDlgItem<QLineEdit>(CDlgAlarmSetting::IDC_EDIT_PR_LOWER)->setText(QStringLiteral("40"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(dialog.values.spo2Upper, 99);
    EXPECT_EQ(dialog.values.prLower, 40);
    // The new sound path reaches the ini only on the accepted OK.
    GetSpO2Ini().GetValue(IniName::General, IniName::AlarmSoundPath, stored);
    EXPECT_EQ(stored, L"/new.wav");
}

TEST_F(SettingsDialogsTest, BrowsingPutsTheChosenFileIntoThePath)
{
    CDlgAlarmSetting dialog;
    // The chooser is replaced, so no file dialog opens. The lambda checks the folder and filter
    // the dialog passes, and returns a fixed file.
    dialog.SetFileChooser([](QWidget*, const QString& folder, const QString& filter) {
        EXPECT_EQ(folder, QStringLiteral("./wave/"));
        EXPECT_EQ(filter, QStringLiteral("Wave Files(*.wav)"));
        return std::wstring(L"/chosen.wav");
    });
    dialog.InitDialog();
    dialog.OnBrowseSound();
    EXPECT_EQ(dialog.GetDlgItem<QLineEdit>(CDlgAlarmSetting::IDC_EDIT_SOUND_PATH)->text(), QStringLiteral("/chosen.wav"));
}

} // namespace
