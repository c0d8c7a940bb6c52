// One whole scan over real links on pseudo-terminals, with the program's timers: a new-protocol
// device, an old device, a five-byte stream device and the BLE dongle with two devices behind
// it, all identified in one scan.
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/Options.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/links/ScanEngine.h"
#include "tests/spo2/links/ScanFixture.h"
#include "tests/spo2/links/ScanPtyWorld.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/RunUntil.h"
#include "tests/support/TempFolder.h"
#include "tests/support/links/FakeScan.h"

#include <gtest/gtest.h>

namespace {

class ScanEndToEnd : public ::testing::Test {
protected:
    ScanEndToEnd()
    {
        // Sets up the app, clears the scan options, picks serial-only settings and loads the
        // language with an empty name before any scan.
        CoreTestApp();
        ClearScanOptions();
        SerialOnlyScanSettings();
        LoadLanguage(L"");
    }
    ~ScanEndToEnd() override
    {
        // Clears the old-device custom key and saves the scan settings.
        GetCustomIni().SetValue(IniName::CustomScan, IniName::WirelessOld7dDevice, L"", true);
        SaveScanSettings();
    }

    TempProgramFolder m_folder;
};

TEST_F(ScanEndToEnd, NewOldStreamAndTwoDongleDevicesInOneScan)
{
    // Owns the pseudo-terminal devices, the scripted dongle, and the machine and memory handed to
    // the engine.
    ScanPtyWorld world;
    FakeScanOwner owner;
    ScanEngine engine(owner, world.machine, world.memory);

    engine.PostRefresh();
    // Waits until the latest list has five rows with nothing pending. On a timeout the message
    // shows the row count and the probe and dongle states.
    ASSERT_TRUE(RunUntil([&] { return !owner.lists.empty() && owner.List().rows.size() == 5 && owner.List().pending == 0; },
                         20000))
        << "rows " << (owner.lists.empty() ? 0 : owner.List().rows.size()) << ", candidate states "
        << engine.ProbeState(0) << engine.ProbeState(1) << engine.ProbeState(2) << ", dongle states "
        << engine.DongleState(0) << engine.DongleState(1);

    const std::vector<ScanRow>& rows = owner.List().rows;
    EXPECT_EQ(rows[0].port, world.newDevice.Number());
    EXPECT_EQ(rows[0].deviceType, L"OXI10000");
    EXPECT_EQ(rows[0].deviceId, L"ABC1234");
    // Protocol 2 for the new device, 1 for the old.
    EXPECT_EQ(engine.Protocol(0), 2);
    EXPECT_EQ(rows[1].port, world.oldDevice.Number());
    EXPECT_EQ(rows[1].deviceType, L"OLD5000");
    EXPECT_EQ(rows[1].deviceId, L"OLD0001");
    EXPECT_EQ(rows[1].stored, ScanRow::Stored::No);
    EXPECT_EQ(engine.Protocol(1), 1);
    EXPECT_EQ(rows[2].port, world.streamDevice.Number());
    EXPECT_EQ(rows[2].stored, ScanRow::Stored::Unknown);
    // The stream device answers at the first rate tried, so 19200 is its only start rate.
    EXPECT_EQ(engine.StreamBaud(2), 19200);
    EXPECT_EQ(rows[3].kind, ScanRow::Kind::Dongle);
    EXPECT_EQ(rows[3].deviceType, L"FINGER01");
    EXPECT_EQ(rows[3].deviceId, L"F000001");
    EXPECT_EQ(rows[4].kind, ScanRow::Kind::Dongle);
    EXPECT_EQ(rows[4].deviceType, L"Z4W10   ");
    EXPECT_EQ(rows[4].stored, ScanRow::Stored::Unknown);
    EXPECT_TRUE(engine.DongleStored(1));
    EXPECT_EQ(engine.RowToLinkCode(3), 768);
    // The second dongle row maps to one more than the first.
    EXPECT_EQ(engine.RowToLinkCode(4), 769);
    EXPECT_EQ(world.streamDevice.StartRates(), std::vector<int>{19200});

    // The scan is complete: the probe links are closed and the dongle closes after its "AT".
    EXPECT_EQ(engine.ProbeLink(0), nullptr);
    // The dongle link ends after its closing "AT", the last command it received.
    ASSERT_TRUE(RunUntil([&] { return !engine.DongleClosing() && !engine.DongleLinkOpen(); }, 5000));
    const std::vector<std::string> commands = world.dongle.Commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands.back(), "AT");
}

} // namespace
