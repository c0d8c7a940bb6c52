// One whole scan over real links on pseudo-terminals, with the program's timers: a new-protocol
// device, an old device, a five-byte stream device and the BLE dongle with two devices behind
// it, all identified in one scan.
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/Options.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/links/ScanEngine.h"
#include "tests/spo2/links/ScanFixture.h"
#include "tests/support/FakeDevice.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/NewPacketBuilder.h"
#include "tests/support/OldPacketBuilder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/links/FakeScan.h"
#include "tests/support/links/FakeStreamDevice.h"
#include "tests/support/links/PtyPort.h"
#include "tests/support/links/ScriptedDongle.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <thread>

namespace {

// An old device: it acknowledges the stop frames, date and time, then tells its identity.
void ScriptOldDevice(FakeDevice& device)
{
    using namespace OldPackets;
    // Command frames carry the command code in byte 2 (bit 7 set, noted in bit 0 of byte 1).
    const auto command = [](uint8_t code) { return FakeDevice::Bytes{0x7D, 0x81, code}; };
    device.On(command(0xA7)).Reply(StopAck());
    device.On(command(0xB2)).Reply(CommandAck(0xB2));
    device.On(command(0xB1)).Reply(CommandAck(0xB1));
    device.On(command(0xA8)).Reply(DeviceName("OLD5000"));
    device.On(command(0xA9)).Reply(Company("Tolvek"));
    device.On(command(0xAA)).Reply(DeviceId("OLD0001"));
    device.On(command(0xB0)).Reply(StoredDataFlag(false));
}

bool RunUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}

class ScanEndToEnd : public ::testing::Test {
protected:
    ScanEndToEnd()
    {
        CoreTestApp();
        for (const std::wstring& name : ScanOptionNames()) {
            GetOptions().Set(name, L"");
        }
        GetSpO2Ini().AddSection(IniName::Scan);
        GetSpO2Ini().AddSection(IniName::General);
        GetCustomIni().AddSection(IniName::CustomScan);
        // No Bluetooth searches: the serial candidates and the dongle only.
        GetCustomIni().SetValue(IniName::CustomScan, IniName::WirelessOld7dDevice, L"0", true);
        LoadLanguage(L"");
    }
    ~ScanEndToEnd() override
    {
        GetCustomIni().SetValue(IniName::CustomScan, IniName::WirelessOld7dDevice, L"", true);
        SaveScanSettings();
    }

    TempProgramFolder m_folder;
};

TEST_F(ScanEndToEnd, NewOldStreamAndTwoDongleDevicesInOneScan)
{
    FakeSerialDevice newDevice;
    ScriptNewDevice(newDevice.Device());
    newDevice.Start();
    FakeSerialDevice oldDevice;
    ScriptOldDevice(oldDevice.Device());
    oldDevice.Start();
    FakeStreamDevice streamDevice(19200, FakeStreamDevice::Frames(150));

    PtyPort donglePort;
    ScriptedDongle dongle;
    FakeDevice finger;
    ScriptNewDevice(finger, {"FINGER01", "F000001"});
    FakeDevice wrist;
    NewDeviceAnswers wristAnswers;
    wristAnswers.deviceType = "Z4W10   ";
    wristAnswers.deviceId = "W000001";
    wristAnswers.recordLength = 16384;
    ScriptNewDevice(wrist, wristAnswers);
    ScriptedDongle::Device fingerEntry;
    fingerEntry.name = "SpO2 Finger";
    fingerEntry.address = "001A7DDA7113";
    fingerEntry.device = &finger;
    dongle.Add(fingerEntry);
    ScriptedDongle::Device wristEntry;
    wristEntry.name = "SpO210 Wrist";
    wristEntry.addressType = '1';
    wristEntry.address = "A1B2C3D4E5F6";
    wristEntry.device = &wrist;
    dongle.Add(wristEntry);
    ScriptedDongleOnFd dongleRun(dongle, donglePort.MasterFd());

    FakeScanMachine machine;
    machine.realLinks = true;
    // The old-device probe's waits also let the stream device answer, however slow the machine.
    machine.sleepHook = [&streamDevice, &machine](int ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        streamDevice.WaitAnswered(machine.StartsSent(streamDevice.Number()), machine.ReadSinceStart(streamDevice.Number()));
    };
    machine.adapterPorts = {newDevice.Number(), oldDevice.Number(), streamDevice.Number()};
    machine.donglePorts = {donglePort.Number()};
    machine.presentPorts = {newDevice.Number(), oldDevice.Number(), streamDevice.Number(), donglePort.Number()};
    FakeScanOwner owner;
    ScanMemory memory;
    ScanEngine engine(owner, machine, memory);

    engine.PostRefresh();
    ASSERT_TRUE(RunUntil([&] { return !owner.lists.empty() && owner.List().rows.size() == 5 && owner.List().pending == 0; },
                         20000))
        << "rows " << (owner.lists.empty() ? 0 : owner.List().rows.size()) << ", candidate states "
        << engine.ProbeState(0) << engine.ProbeState(1) << engine.ProbeState(2) << ", dongle states "
        << engine.DongleState(0) << engine.DongleState(1);

    const std::vector<ScanRow>& rows = owner.List().rows;
    EXPECT_EQ(rows[0].port, newDevice.Number());
    EXPECT_EQ(rows[0].deviceType, L"OXI10000");
    EXPECT_EQ(rows[0].deviceId, L"ABC1234");
    EXPECT_EQ(engine.Protocol(0), 2);
    EXPECT_EQ(rows[1].port, oldDevice.Number());
    EXPECT_EQ(rows[1].deviceType, L"OLD5000");
    EXPECT_EQ(rows[1].deviceId, L"OLD0001");
    EXPECT_EQ(rows[1].stored, ScanRow::Stored::No);
    EXPECT_EQ(engine.Protocol(1), 1);
    EXPECT_EQ(rows[2].port, streamDevice.Number());
    EXPECT_EQ(rows[2].stored, ScanRow::Stored::Unknown);
    EXPECT_EQ(engine.StreamBaud(2), 19200);
    EXPECT_EQ(rows[3].kind, ScanRow::Kind::Dongle);
    EXPECT_EQ(rows[3].deviceType, L"FINGER01");
    EXPECT_EQ(rows[3].deviceId, L"F000001");
    EXPECT_EQ(rows[4].kind, ScanRow::Kind::Dongle);
    EXPECT_EQ(rows[4].deviceType, L"Z4W10   ");
    EXPECT_EQ(rows[4].stored, ScanRow::Stored::Unknown);
    EXPECT_TRUE(engine.DongleStored(1));
    EXPECT_EQ(engine.RowToLinkCode(3), 768);
    EXPECT_EQ(engine.RowToLinkCode(4), 769);
    EXPECT_EQ(streamDevice.StartRates(), std::vector<int>{19200});

    // The scan is complete: the probe links are closed and the dongle closes after its "AT".
    EXPECT_EQ(engine.ProbeLink(0), nullptr);
    ASSERT_TRUE(RunUntil([&] { return !engine.DongleClosing() && !engine.DongleLinkOpen(); }, 5000));
    const std::vector<std::string> commands = dongle.Commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands.back(), "AT");
}

} // namespace
