// The fixture of the scan tests: a program folder of its own, manual timers, a fake machine
// and owner, settings and options reset, the clock fixed, and helpers that reply on a link
// and deliver what was posted.
#pragma once

#include "common/base/Clock.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/app/Options.h"
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/links/ScanEngine.h"
#include "spo2/device/NewPacketProtocol.h"
#include "spo2/device/OldPacketProtocol.h"
#include "tests/support/FakeDevice.h"
#include "tests/support/LocalTimePoint.h"
#include "tests/support/ManualTimerService.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/NewPacketBuilder.h"
#include "tests/support/OldPacketBuilder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/links/FakeScan.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

// The options the scan reads, emptied before and after every test.
inline const std::vector<std::wstring>& ScanOptionNames()
{
    static const std::vector<std::wstring> names = {L"TryConnectAllSerialPorts", L"ManualSelectCom",
                                                    L"ManualAddBthDevice", L"ManualBthCom", L"AutoSetDevType",
                                                    L"AutoSetDevID", L"Log"};
    return names;
}

inline void ClearScanOptions()
{
    for (const std::wstring& name : ScanOptionNames()) {
        GetOptions().Set(name, L"");
    }
}

// The settings of a scan of the serial candidates and the dongle only: no Bluetooth searches.
inline void SerialOnlyScanSettings()
{
    GetSpO2Ini().AddSection(IniName::Scan);
    GetSpO2Ini().AddSection(IniName::General);
    GetCustomIni().AddSection(IniName::CustomScan);
    GetCustomIni().SetValue(IniName::CustomScan, IniName::WirelessOld7dDevice, L"0", true);
}

// Saves the settings stores into the test's own folder, now: a store still changed at exit
// would be saved after the program folder itself is gone.
inline void SaveScanSettings()
{
    GetSpO2Ini().Save();
    GetCustomIni().Save();
}

class ScanFixture : public ::testing::Test {
protected:
    ScanFixture()
    {
        CoreTestApp();
        ClearScanOptions();
        CUnicodeIniFile& ini = GetSpO2Ini();
        ini.AddSection(IniName::Scan);
        ini.AddSection(IniName::General);
        ini.SetValue(IniName::General, IniName::BthDriverProvider, L"", true);
        GetCustomIni().AddSection(IniName::CustomScan);
        SetCustom(IniName::WirelessOld7dDevice, L"");
        // A fixed moment.
        SetNow(LocalTimePoint(2024, 3, 5, 13, 14, 15) + std::chrono::milliseconds(300));
        LoadLanguage(L"");
    }

    ~ScanFixture() override
    {
        engine.reset();
        ClearScanOptions();
        Clock::SetNowSource({});
        SaveScanSettings();
    }

    void SetUp() override { engine = std::make_unique<ScanEngine>(owner, machine, memory); }

    static void SetOption(const wchar_t* name, const std::wstring& value) { GetOptions().Set(name, value); }
    static void SetCustom(const wchar_t* key, const std::wstring& value)
    {
        GetCustomIni().SetValue(IniName::CustomScan, key, value, true);
    }
    static std::wstring Setting(const wchar_t* section, const wchar_t* key)
    {
        std::wstring value;
        GetSpO2Ini().GetValue(section, key, value);
        return value;
    }

    void SetNow(Clock::TimePoint now)
    {
        m_now = now;
        Clock::SetNowSource([this] { return m_now; });
    }
    // The clock step as the scan sends it now.
    ScanBytes ClockCommand() const
    {
        return BuildHandshakeCommand(HandshakeStep::SetClock, Clock::LocalTime(m_now), 300);
    }
    std::tm Now() const { return Clock::LocalTime(m_now); }

    static void Pump() { DeliverPosted(); }
    // Moves the manual clock, then delivers what the timers' work posted.
    void Advance(uint64_t ms)
    {
        timers.Advance(ms);
        Pump();
    }
    void Scan(bool forced = false)
    {
        engine->Refresh(forced);
        ASSERT_TRUE(SettleScan(*engine));
    }
    // Scans the COM ports given, as option TryConnectAllSerialPorts does.
    void ScanPorts(const std::vector<int>& ports)
    {
        SetOption(L"TryConnectAllSerialPorts", L"true");
        machine.presentPorts = ports;
        Scan();
    }
    static void Reply(const std::shared_ptr<FakeLink>& link, const ScanBytes& bytes)
    {
        link->Send(bytes);
        Pump();
    }
    static void Reply(const std::shared_ptr<FakeLink>& link, const std::string& text)
    {
        link->Send(text);
        Pump();
    }
    // The writes since the last call.
    static std::vector<ScanBytes> TakeWrites(const std::shared_ptr<FakeLink>& link)
    {
        std::vector<ScanBytes> writes = link->Writes();
        link->ClearWrites();
        return writes;
    }

    TempProgramFolder folder;
    ManualTimerService timers;
    FakeScanMachine machine;
    FakeScanOwner owner;
    ScanMemory memory;
    std::unique_ptr<ScanEngine> engine;

private:
    Clock::TimePoint m_now;
};

// The answers of a new-protocol device to every handshake and auto-set command.
struct NewDeviceAnswers {
    std::string deviceType = "OXI10000";   // 8 characters of the F1 reply
    std::string deviceId = "ABC1234";
    std::array<int, 4> status = {0x40, 0, 0, 0};
    int statusStored = 1;
    int recordLength = 0;
};

inline void ScriptNewDevice(FakeDevice& device, const NewDeviceAnswers& answers = {})
{
    using namespace NewPackets;
    device.On(Command(0x82)).Reply(ReplyF2({1, 2, 3, 4, 5, 6}));
    device.On(Command(0x80)).Reply(BareReply());
    device.On({0x83}).Reply(ClockSetResult(0));
    device.On(Command(0x9F)).Reply(DeviceStatus(0, answers.statusStored, answers.status));
    device.On(Command(0x8E, {3})).Reply(DeviceItemId(answers.deviceId));
    device.On(Command(0x81)).Reply(DeviceInfoReply(answers.deviceType));
    device.On(Command(0xA0, {0})).Reply(StoredList(0, {2024, 1, 2, 3, 4, 5}, answers.recordLength));
    device.On({0x8F, 0x03}).Reply(ItemSetResult(0));
    device.On({0xB0}).Reply(ReplyC0(1));
}
