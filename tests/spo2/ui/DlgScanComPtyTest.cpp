// Whole Connect Device runs over scripted devices on pseudo-terminals with the program's own
// timers and links: shown, it scans by itself, lists every device, and Connect hands the
// chosen one over through the accessors and the device-state flags.
#include "spo2/ui/dialogs/DlgScanCom.h"

#include "common/language/LngTable.h"
#include "platform/DialogCodes.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/Options.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/device/DeviceFlags.h"
#include "tests/spo2/links/ScanPtyWorld.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RunUntil.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <functional>

namespace {

class DlgScanComPty : public ::testing::Test {
protected:
    DlgScanComPty()
    {
        TestApp();
        ClearScanOptions();
        GetSpO2Ini().Parse();
        GetCustomIni().Parse();
        GetSpO2Ini().AddSection(IniName::Scan);
        GetCustomIni().AddSection(IniName::CustomScan);
        // No Bluetooth searches: the serial candidates and the dongle only.
        GetCustomIni().SetValue(IniName::CustomScan, IniName::WirelessOld7dDevice, L"0", true);
        LoadLanguage(L"");
        ResetDeviceStateFlags();
    }
    ~DlgScanComPty() override
    {
        ResetDeviceStateFlags();
        SaveScanSettings();
    }

    // Shows the dialog and waits until the scan has listed all five devices and is done.
    bool ScanAll(CDlgScanCom& dialog)
    {
        return RunUntil(
            [&] {
                const ScanListControls& c = dialog.DeviceList().Controls();
                return c.rows.size() == 5 && c.progress == 100;
            },
            20000);
    }

    TempProgramFolder folder;
    ScanPtyWorld world;
};

TEST_F(DlgScanComPty, ShownItScansAndConnectHandsTheWristDeviceOver)
{
    CDlgScanCom dialog(nullptr, world.machine, world.memory);
    int result = -2;
    QTimer::singleShot(0, &dialog, [&] {
        const bool listed = ScanAll(dialog);
        EXPECT_TRUE(listed) << "rows " << dialog.DeviceList().Controls().rows.size();
        if (!listed) {
            dialog.EndDialog(IDCANCEL);
            return;
        }
        auto* list = dialog.GetDlgItem<QTableWidget>(CDlgScanCom::IDC_LIST_DEVICES);
        EXPECT_EQ(list->item(0, 0)->text(), QStringLiteral("COM%1").arg(world.newDevice.Number()));
        EXPECT_EQ(list->item(1, 1)->text(), "OLD5000");
        EXPECT_EQ(list->item(2, 3)->text().toStdWString(), GetLngText(STR_UNKNOWN));
        EXPECT_EQ(list->item(3, 0)->text(), "BLE_D");
        EXPECT_EQ(list->item(4, 3)->text().toStdWString(), GetLngText(STR_UNKNOWN));
        EXPECT_EQ(dialog.windowTitle().toStdWString(), GetLngText(STR_DeviceFound) + L" : 5.");
        list->selectRow(4);
        dialog.GetDlgItem<QPushButton>(CDlgScanCom::IDC_BUTTON_CONNECT)->click();
    });
    result = dialog.DoModal();
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dialog.GetConnectCode(), 769);
    EXPECT_EQ(dialog.GetDonglePort(), world.donglePort.Number());
    EXPECT_EQ(dialog.GetDongleAddress(), "1A1B2C3D4E5F6") << "address type, then the address";
    EXPECT_FALSE(dialog.GetDongleSendPrefix().empty());
    EXPECT_FALSE(dialog.GetDongleNotifyText().empty());
    EXPECT_FALSE(dialog.IsHidSelected());
    EXPECT_EQ(*GetNewProtocolFlag(), 1);
    EXPECT_EQ(*GetDeviceVariantFlag(), 1);
    EXPECT_EQ(*GetBleDongleFlag(), 1);
    EXPECT_EQ(*IsOldProtocolDevice(), 0);
    // Every link of the scan, the dongle's after its last "AT", is closed before the main
    // window opens the dongle's port.
    EXPECT_EQ(dialog.Engine().ProbeLink(0), nullptr);
    EXPECT_FALSE(dialog.Engine().DongleClosing());
    EXPECT_FALSE(dialog.Engine().DongleLinkOpen());
    EXPECT_EQ(world.dongle.Commands().back(), "AT");
}

TEST_F(DlgScanComPty, ConnectOnTheStreamDeviceGivesItsPortAndRate)
{
    CDlgScanCom dialog(nullptr, world.machine, world.memory);
    QTimer::singleShot(0, &dialog, [&] {
        if (!ScanAll(dialog)) {
            ADD_FAILURE() << "the scan did not list every device";
            dialog.EndDialog(IDCANCEL);
            return;
        }
        dialog.GetDlgItem<QTableWidget>(CDlgScanCom::IDC_LIST_DEVICES)->selectRow(2);
        dialog.GetDlgItem<QPushButton>(CDlgScanCom::IDC_BUTTON_CONNECT)->click();
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetConnectCode(), world.streamDevice.Number());
    EXPECT_EQ(dialog.GetStreamBaud(), 19200);
    EXPECT_EQ(*IsOldProtocolDevice(), 1);
    EXPECT_EQ(*GetNewProtocolFlag(), 0);
    EXPECT_EQ(*GetBleDongleFlag(), 0);
    EXPECT_FALSE(dialog.IsBthComSelected());
}

} // namespace
