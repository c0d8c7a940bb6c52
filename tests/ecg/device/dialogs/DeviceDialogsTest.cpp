// The device page's small dialogs: the loading window's text and bar, the busy notice with
// its one centred button, the wait that ends 100 ms after its event whoever sets it, and the
// firmware confirmation (shots for a person to look at).
#include "ecg/device/WaitEvent.h"
#include "ecg/device/dialogs/BusyDlg.h"
#include "ecg/device/dialogs/FirmwareDlg.h"
#include "ecg/device/dialogs/LoadingDlg.h"
#include "ecg/device/dialogs/WaitDlg.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/Settings.h"
#include "ecg/shell/dialogs/AnimatedPicture.h"
#include "ecg/shell/dialogs/SmallControls.h"
#include "common/files/Paths.h"
#include "platform/DialogCodes.h"
#include "platform/dialogs/DialogFonts.h"

#include "tests/ecg/shell/TalvixShots.h"
#include "tests/support/ManualTimerService.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <fstream>
#include <ostream>
#include <thread>

namespace {

class DeviceDialogs : public ::testing::Test {
protected:
    // Every test reads the language files from the source tree and starts in English, so dialog
    // texts can be compared with English strings.
    void SetUp() override
    {
        TestApp();
        RegisterDialogFonts();
        SetLanguageFolder(Paths::ToWide(SourceFolder() / "res/talvix/language"));
        ScanLanguages();
        g_strLanguage = L"English";
        LoadCurrentLanguage();
    }
};

TEST_F(DeviceDialogs, LoadingShowsItsTextWithTrailingBlanksAndTheBar)
{
    const std::wstring exeDir = Paths::ToWide(SourceFolder() / "res/talvix") + L"/";
    CLoadingDlg loading(exeDir);
    loading.InitDialog();
    loading.SetText(QStringLiteral("Uploading 3 records: record 2, 40%"));
    loading.SetPos(40);
    // SetText is expected to pad the text with 15 blanks.
    EXPECT_EQ(loading.Text(), QStringLiteral("Uploading 3 records: record 2, 40%") + QString(15, QLatin1Char(' ')));
    EXPECT_EQ(loading.Pos(), 40);
    ASSERT_NE(loading.Bar(), nullptr);
    // The bar is drawn as a gradient between these two colours.
    EXPECT_EQ(loading.Bar()->m_clrStart, 0x208020u);
    EXPECT_EQ(loading.Bar()->m_clrEnd, 0x20F020u);
    ASSERT_NE(loading.Picture(), nullptr);
    EXPECT_TRUE(loading.Picture()->IsReady());
    SaveTalvixShot(loading.grab().toImage(), QStringLiteral("device-loading"));
}

TEST_F(DeviceDialogs, BusyShowsOnlyOkCentredUnderTheText)
{
    CBusyDlg busy;
    busy.m_strText = QString::fromStdWString(GetLanguageText(L"IDC_TXT_0081"));
    busy.InitDialog();
    auto* ok = busy.GetDlgItem<QAbstractButton>(1504);
    auto* cancel = busy.GetDlgItem<QAbstractButton>(1547);
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isHidden());
    EXPECT_FALSE(ok->isHidden());
    // Cancel is hidden and OK sits at the dialog's centre, with one pixel allowed for rounding.
    EXPECT_LE(std::abs(ok->geometry().center().x() - busy.width() / 2), 1);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    auto* text = busy.GetDlgItem<QLabel>(1512);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), busy.m_strText);
    SaveTalvixShot(busy.grab().toImage(), QStringLiteral("device-busy"));
    // The click is queued so that it runs inside DoModal's event loop, once the dialog is showing.
    QTimer::singleShot(0, &busy, [ok] { ok->click(); });
    EXPECT_EQ(busy.DoModal(), IDOK);
}

// The wait dialog, run modally while the test sets its event (from this or another thread)
// and moves the manual clock.
struct WaitCase {
    // setBeforeOpen sets the event before DoModal; otherwise it is set while the dialog is open,
    // on another thread if setFromThread is true.
    const char* name;
    bool setBeforeOpen;
    bool setFromThread;
};

// Test names print the case name, not the bytes.
void PrintTo(const WaitCase& c, std::ostream* os)
{
    *os << c.name;
}

// Takes the language setup from DeviceDialogs and one WaitCase per instance.
class WaitDialog : public DeviceDialogs, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitDialog, ClosesAHundredMillisecondsAfterItsEvent)
{
    // The manual timer service stands in for real timers, so the 100 ms close fires only when the
    // test advances it.
    ManualTimerService timers;
    CWaitEvent event;
    if (GetParam().setBeforeOpen) {
        event.Set();
    }
    CWaitDlg wait;
    wait.m_pEvent = &event;
    wait.m_strText = QStringLiteral("正在改名请稍等...");
    bool shot = false;
    std::vector<bool> armedAt;
    QTimer::singleShot(0, &wait, [&] {
        if (!shot) {
            SaveTalvixShot(wait.grab().toImage(), QStringLiteral("device-wait"));
            shot = true;
        }
        // Escape does not end the wait.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&wait, &escape);
        // Before this step sets the event, the close is armed only if the event was set before the
        // dialog opened.
        armedAt.push_back(wait.CloseArmed());
        if (!GetParam().setBeforeOpen) {
            if (GetParam().setFromThread) {
                // join makes sure Set has finished before the posted events are delivered.
                std::thread([&event] { event.Set(); }).join();
            } else {
                event.Set();
            }
        }
        // The dialog learns of the event through posted events, and delivering them arms the
        // close.
        ManualTimerService::DeliverPostedEvents();
        armedAt.push_back(wait.CloseArmed());
        timers.Advance(99);
        armedAt.push_back(wait.isVisible());
        // The hundredth millisecond ends the dialog, with IDOK.
        timers.Advance(1);
    });
    EXPECT_EQ(wait.DoModal(), IDOK);
    ASSERT_EQ(armedAt.size(), 3u);
    EXPECT_EQ(armedAt[0], GetParam().setBeforeOpen);
    EXPECT_TRUE(armedAt[1]);
    EXPECT_TRUE(armedAt[2]); // still open at 99 ms
    // No timer is left armed once the dialog has closed.
    EXPECT_EQ(timers.ArmedCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Events, WaitDialog,
                         ::testing::Values(WaitCase{"SetWhileOpen", false, false},
                                           WaitCase{"SetBeforeOpen", true, false},
                                           WaitCase{"SetFromAnotherThread", false, true}),
                         [](const ::testing::TestParamInfo<WaitCase>& info) { return info.param.name; });

TEST_F(DeviceDialogs, FirmwareDialogTakesAnotherBinFileAndTheForceSwitch)
{
    TempFolder folder;
    const std::wstring first = Paths::ToWide(folder / "FW100.bin");
    const std::wstring second = Paths::ToWide(folder / "FW140.bin");
    // Both files only need to exist; their contents do not matter.
    std::ofstream(folder / "FW100.bin") << "x";
    std::ofstream(folder / "FW140.bin") << "y";
    QString askedFilter;
    const ScopedFirmwareFileChooser chooser([&](QWidget*, const QString& filter) {
        askedFilter = filter;
        return second;
    });
    CFirmwareDlg dialog(first);
    dialog.InitDialog();
    auto* edit = dialog.GetDlgItem<QLineEdit>(1538);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text().toStdWString(), first);
    EXPECT_EQ(dialog.GetDlgItem<QCheckBox>(1619)->text(), QStringLiteral("Force upgrade"));
    SaveTalvixShot(dialog.grab().toImage(), QStringLiteral("device-firmware"));
    dialog.GetDlgItem<QAbstractButton>(1548)->click();
    // The chooser is given a filter that names .bin files only.
    EXPECT_EQ(askedFilter, QStringLiteral("Firmware Files (*.bin)|*.bin||"));
    EXPECT_EQ(edit->text().toStdWString(), second);
    dialog.GetDlgItem<QCheckBox>(1619)->setChecked(true);
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.GetDlgItem<QAbstractButton>(1504)->click(); });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_strPath, second);
    // OK returns the chosen path, with the checked force box as 1.
    EXPECT_EQ(dialog.m_bForce, 1);
}

} // namespace
