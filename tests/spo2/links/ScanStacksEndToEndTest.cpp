// Whole scans through the stack bindings and their fake libraries to devices on
// pseudo-terminals: the serial port the Widcomm stack associates, then the one the IVT stack
// connects, are probed like any other and the devices behind them identified.
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/Options.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/links/BsSdk.h"
#include "spo2/links/ScanEngine.h"
#include "spo2/links/WidcommBt.h"
#include "tests/spo2/links/ScanFixture.h"
#include "tests/spo2/links/StackMachine.h"
#include "tests/spo2/links/fakes/FakeBsSdkScript.h"
#include "tests/spo2/links/fakes/FakeWidcommScript.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/RunUntil.h"
#include "tests/support/TempFolder.h"
#include "tests/support/links/FakeScan.h"
#include "tests/support/links/PtyPort.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QCoreApplication>

#include <cstring>
#include <functional>

namespace {

// Loads both stack libraries with dlopen and takes their script objects through the exported
// script functions, resetting them before and after each test so that calls and devices recorded
// by one test do not reach the next. The settings are emptied as in ScanFixture, but the clock is
// not fixed, and the scans run on real links and real time.
class ScanStacksEndToEnd : public ::testing::Test {
protected:
    ScanStacksEndToEnd()
    {
        CoreTestApp();
        ClearScanOptions();
        GetSpO2Ini().AddSection(IniName::Scan);
        GetSpO2Ini().AddSection(IniName::General);
        GetSpO2Ini().SetValue(IniName::General, IniName::BthDriverProvider, L"", true);
        GetCustomIni().AddSection(IniName::CustomScan);
        GetCustomIni().SetValue(IniName::CustomScan, IniName::WirelessOld7dDevice, L"", true);
        LoadLanguage(L"");
        // RTLD_NOW resolves every symbol at load time, and RTLD_LOCAL keeps the symbols of the two
        // libraries out of global symbol lookup.
        m_ivtHandle = dlopen(FAKE_BSSDK_PATH, RTLD_NOW | RTLD_LOCAL);
        m_widcommHandle = dlopen(FAKE_WIDCOMM_PATH, RTLD_NOW | RTLD_LOCAL);
        ivt = reinterpret_cast<FakeBsSdk_Script_t>(dlsym(m_ivtHandle, "FakeBsSdk_Script"))();
        widcomm = reinterpret_cast<FakeWidcomm_Script_t>(dlsym(m_widcommHandle, "FakeWidcomm_Script"))();
        ivt->Reset();
        widcomm->Reset();
    }
    ~ScanStacksEndToEnd() override
    {
        // The scripts are reset while their libraries are still loaded, since the pointers were
        // obtained from those libraries.
        ivt->Reset();
        widcomm->Reset();
        dlclose(m_ivtHandle);
        dlclose(m_widcommHandle);
        // The settings are saved here, before m_folder is destroyed after this body, so they are
        // written into the test's folder.
        SaveScanSettings();
    }

    TempProgramFolder m_folder;
    void* m_ivtHandle = nullptr;
    void* m_widcommHandle = nullptr;
    FakeBsSdkScript* ivt = nullptr;
    FakeWidcommScript* widcomm = nullptr;
};

} // namespace

TEST_F(ScanStacksEndToEnd, DevicesBehindBothStacksArePortsLikeAnyOther)
{
    FakeSerialDevice behindWidcomm;
    ScriptNewDevice(behindWidcomm.Device(), {"WIDCOMM1", "W000001"});
    behindWidcomm.Start();
    FakeSerialDevice behindIvt;
    ScriptNewDevice(behindIvt.Device(), {"IVTDEV01", "I000001"});
    behindIvt.Start();

    FakeWidcommDevice oximeter;
    oximeter.address = {0x00, 0x1A, 0x7D, 0xDA, 0x71, 0x13};
    WidcommDiscoveryRecord record{};
    record.channel = 1;
    std::strcpy(record.serviceName, "SPP");
    oximeter.records = {record};
    widcomm->devices = {oximeter};
    // The port the stack reports is the pseudo-terminal number, so probing it reaches the scripted
    // device behind it.
    widcomm->nextPort = static_cast<uint16_t>(behindWidcomm.Number());
    FakeBtDevice device;
    device.handle = 11;
    device.services = {BtsdkSerialPortClass};
    ivt->devices = {device};
    ivt->nextPort = static_cast<uint32_t>(behindIvt.Number());

    StackMachine machine;
    machine.realLinks = true;
    machine.presentPorts = {behindWidcomm.Number(), behindIvt.Number()};
    FakeScanOwner owner;
    owner.choice = {false, true, true, false, L""};
    ScanMemory memory;
    ScanEngine engine(owner, machine, memory);

    // Nothing remembered: the Widcomm cycle finds the oximeter, so the IVT stack is not asked.
    engine.PostRefresh();
    // The wait ends at a list with one row and nothing pending, that is, once the probe behind the
    // stack has finished.
    ASSERT_TRUE(RunUntil([&] { return !owner.lists.empty() && owner.List().rows.size() == 1 && owner.List().pending == 0; },
                         20000));
    EXPECT_EQ(owner.List().rows[0].port, behindWidcomm.Number());
    EXPECT_EQ(owner.List().rows[0].deviceType, L"WIDCOMM1");
    EXPECT_EQ(engine.WirelessPorts(), std::vector<int>{behindWidcomm.Number()});
    // The remembered address is the six bytes read as one number, first byte highest, as
    // ReverseBdAddr gives them.
    EXPECT_EQ(engine.BthAddresses(), std::vector<uint64_t>{0x001A7DDA7113ULL});
    EXPECT_EQ(ivt->Count("Btsdk_StartDeviceDiscovery"), 0);

    // The IVT stack remembered instead: Refresh scans through it alone.
    GetSpO2Ini().SetValue(IniName::General, IniName::BthDriverProvider, L"IVT", true);
    owner.lists.clear();
    // A forced Refresh rereads the remembered stack. The inquiry count stays at 1, from the first
    // scan only.
    engine.Refresh(true);
    ASSERT_TRUE(RunUntil([&] { return !owner.lists.empty() && owner.List().rows.size() == 1 && owner.List().pending == 0; },
                         20000));
    EXPECT_EQ(owner.List().rows[0].port, behindIvt.Number());
    EXPECT_EQ(owner.List().rows[0].deviceId, L"I000001");
    EXPECT_TRUE(engine.IvtPorts());
    EXPECT_EQ(widcomm->Count("StartInquiry"), 1);

    // Clearing gives the port back.
    {
        // The calls are cleared under the script's mutex, so the counts below reflect only what
        // StopAndClear causes.
        std::lock_guard<std::mutex> lock(ivt->mutex);
        ivt->calls.clear();
    }
    engine.StopAndClear();
    // Stopping deinitialises the port that was connected, identified by its number, and shuts the
    // stack down exactly once.
    EXPECT_GE(ivt->Count("Btsdk_DeinitCommObj(" + std::to_string(behindIvt.Number()) + ")"), 1);
    EXPECT_EQ(ivt->Count("Btsdk_Done"), 1);
}
