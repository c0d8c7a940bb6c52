// The scan over the two third-party stack bindings and their fake libraries: the stacks run
// on the scan's worker, their ports become candidates, and a stop while they run leaves the
// user-interface thread free and gives back what the IVT stack connected.

#include "spo2/links/BsSdk.h"
#include "spo2/links/WidcommBt.h"
#include "tests/spo2/links/ScanFixture.h"
#include "tests/spo2/links/StackMachine.h"
#include "tests/spo2/links/fakes/FakeBsSdkScript.h"
#include "tests/spo2/links/fakes/FakeWidcommScript.h"

#include <dlfcn.h>

#include <cstring>
#include <thread>

namespace {

template <typename Script>
class FakeStackLibrary {
public:
    FakeStackLibrary(const char* path, const char* entry) : m_handle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        m_script = reinterpret_cast<Script* (*)()>(dlsym(m_handle, entry))();
        m_script->Reset();
    }
    ~FakeStackLibrary()
    {
        m_script->Reset();
        dlclose(m_handle);
    }
    Script& Get() { return *m_script; }

private:
    void* m_handle;
    Script* m_script;
};

template <typename Condition>
bool WaitFor(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class ScanStacks : public ScanFixture {
protected:
    ScanStacks()
    {
        owner.choice = {false, true, true, false, L""};
        ivt.devices.push_back(FakeBtDevice{});
        FakeBtDevice& device = ivt.devices.back();
        device.handle = 11;
        device.services = {BtsdkSerialPortClass};
        FakeWidcommDevice oximeter;
        oximeter.address = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
        WidcommDiscoveryRecord record{};
        record.channel = 1;
        std::strcpy(record.serviceName, "SPP");
        oximeter.records = {record};
        widcomm.devices = {oximeter};
    }
    ~ScanStacks() override
    {
        engine.reset();
        stacks.reset();
    }
    void SetUp() override
    {
        stacks = std::make_unique<StackMachine>();
        stacks->presentPorts = {20, 40};
        engine = std::make_unique<ScanEngine>(owner, *stacks, memory);
    }
    void SetProvider(const wchar_t* provider)
    {
        GetSpO2Ini().SetValue(IniName::General, IniName::BthDriverProvider, provider, true);
    }

    FakeStackLibrary<FakeBsSdkScript> ivtLibrary{FAKE_BSSDK_PATH, "FakeBsSdk_Script"};
    FakeStackLibrary<FakeWidcommScript> widcommLibrary{FAKE_WIDCOMM_PATH, "FakeWidcomm_Script"};
    FakeBsSdkScript& ivt = ivtLibrary.Get();
    FakeWidcommScript& widcomm = widcommLibrary.Get();
    std::unique_ptr<StackMachine> stacks;
};

} // namespace

TEST_F(ScanStacks, TheStacksPortsBecomeCandidatesAndTheFinderIsRemembered)
{
    // Nothing remembered: the system search finds nothing, the Widcomm cycle finds the
    // oximeter, so the IVT stack is not asked.
    engine->Refresh(false);
    ASSERT_TRUE(SettleScan(*engine));
    EXPECT_EQ(engine->Ports(), std::vector<int>{40});
    EXPECT_EQ(Setting(IniName::General, IniName::BthDriverProvider), L"Broadcom");
    EXPECT_EQ(memory.bthAddressesSeen.at(0x001122334455ULL), 1);
    EXPECT_EQ(ivt.Count("Btsdk_StartDeviceDiscovery"), 0);

    SetProvider(L"IVT");
    engine->Refresh(true);
    ASSERT_TRUE(SettleScan(*engine));
    EXPECT_EQ(engine->Ports(), std::vector<int>{20});
    EXPECT_TRUE(engine->IvtPorts());
    EXPECT_EQ(memory.ivtComPorts, std::vector<int>{20});
    EXPECT_EQ(widcomm.Count("StartInquiry"), 1);

    // Clearing gives the port back and lets the stack go.
    ivt.calls.clear();
    engine->StopAndClear();
    EXPECT_GE(ivt.Count("Btsdk_DeinitCommObj(20)"), 1);
    EXPECT_EQ(ivt.Count("Btsdk_Disconnect(500)"), 1);
    EXPECT_EQ(ivt.Count("Btsdk_Done"), 1);
    EXPECT_TRUE(memory.ivtComPorts.empty());
}

TEST_F(ScanStacks, AStopDuringTheCycleReturnsAtOnceAndDropsItsResult)
{
    widcomm.devices[0].discoveryEnds = false;   // the cycle waits 30 s on the device
    engine->Refresh(false);
    ASSERT_TRUE(WaitFor([this] {
        DeliverPosted();
        return widcomm.Count("StartDiscovery") == 1;
    }));
    EXPECT_TRUE(engine->WorkersRunning());
    engine->StopAndClear();
    ASSERT_TRUE(SettleScan(*engine));
    EXPECT_TRUE(engine->Ports().empty());
    EXPECT_EQ(Setting(IniName::General, IniName::BthDriverProvider), L"");
}

TEST_F(ScanStacks, AStopDuringTheIvtScanGivesBackWhatItConnectsAfterItEnds)
{
    SetProvider(L"IVT");
    ivt.inquiryCompletes = false;   // the inquiry wait holds the scan
    engine->Refresh(false);
    ASSERT_TRUE(WaitFor([this] {
        DeliverPosted();
        return ivt.Count("Btsdk_StartDeviceDiscovery") == 1;
    }));
    ivt.calls.clear();
    engine->StopAndClear();
    EXPECT_EQ(ivt.Count("Btsdk_Done"), 0);   // the stack is still busy: it lets go later
    ASSERT_TRUE(SettleScan(*engine, 15000));
    EXPECT_EQ(ivt.Count("Btsdk_PairDevice"), 0);
    EXPECT_EQ(ivt.Count("Btsdk_Done"), 1);
    EXPECT_TRUE(engine->Ports().empty());
    EXPECT_TRUE(memory.ivtComPorts.empty());
}
