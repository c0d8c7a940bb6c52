// The Widcomm stack binding over the fake stack library: which inquiry responses are recorded,
// when the discovery starts, the target device, port reuse, bonding by version, stopping.

#include "spo2/app/UnicodeIniFile.h"
#include "spo2/links/WidcommBt.h"
#include "tests/spo2/links/fakes/FakeWidcommScript.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <thread>

namespace {

// Opens the fake library at FAKE_WIDCOMM_PATH and reaches its script through the exported
// FakeWidcomm_Script function. The binding under test is given the same path, and dlopen of an
// already loaded path returns that same image, so the test and the binding share one script
// object. The script is reset on open and again on close, so each test starts with an empty script
// and record.
class FakeWidcommLibrary {
public:
    FakeWidcommLibrary() : m_handle(dlopen(FAKE_WIDCOMM_PATH, RTLD_NOW | RTLD_LOCAL))
    {
        // The script lives inside the loaded library, so this pointer is valid only until the
        // dlclose in the destructor.
        m_script = reinterpret_cast<FakeWidcomm_Script_t>(dlsym(m_handle, "FakeWidcomm_Script"))();
        m_script->Reset();
    }
    ~FakeWidcommLibrary()
    {
        // The script is emptied while the library is still mapped, because the object lives in the
        // library's memory.
        m_script->Reset();
        dlclose(m_handle);
    }
    FakeWidcommScript& Script() { return *m_script; }

private:
    void* m_handle = nullptr;
    FakeWidcommScript* m_script = nullptr;
};

using Address = WidcommStack::Address;

// Copies each char to one wchar_t with no multibyte decoding.
std::wstring Wide(const char* text)
{
    return std::wstring(text, text + std::strlen(text));
}

// All test devices share the first five address bytes and differ only in the last one. For
// example, Addr(2) appears as 001A7DDA7102 in the recorded call text checked further down.
Address Addr(uint8_t last)
{
    return {0x00, 0x1A, 0x7D, 0xDA, 0x71, last};
}

// The record is zero-initialised and strncpy copies at most size-1 bytes, so the name stays
// terminated even when it is cut short.
WidcommDiscoveryRecord SerialRecord(uint8_t channel, const char* name)
{
    WidcommDiscoveryRecord record{};
    record.channel = channel;
    std::strncpy(record.serviceName, name, sizeof record.serviceName - 1);
    return record;
}

// Each device gets two serial records: channel 1 "Serial Port", then channel 3 "SPP Dev". The port
// test below expects the binding to keep the later one, channel 3.
FakeWidcommDevice Oximeter(uint8_t last)
{
    FakeWidcommDevice device;
    device.address = Addr(last);
    device.name = "SpO2";
    device.records = {SerialRecord(1, "Serial Port"), SerialRecord(3, "SPP Dev")};
    return device;
}

// Reduces records to their addresses so that whole lists, including their order, can be compared
// in one expectation.
std::vector<Address> Addresses(const std::vector<WidcommDeviceRecord>& records)
{
    std::vector<Address> addresses;
    for (const WidcommDeviceRecord& record : records) {
        addresses.push_back(record.address);
    }
    return addresses;
}

class WidcommBtTest : public ::testing::Test {
protected:
    // Clears the target device in the settings, so no target set by an earlier test carries into
    // this one.
    WidcommBtTest()
    {
        GetSpO2Ini().AddSection(L"Bluetooth");
        GetSpO2Ini().SetValue(L"Bluetooth", L"SDKSampleTargetDevice", L"", true);
    }
    ~WidcommBtTest() override
    {
        // The binding is destroyed first, before the settings are saved and before the member
        // destructors close the fake library, so it never calls into an unloaded library.
        stack.reset();
        GetSpO2Ini().SetValue(L"Bluetooth", L"SDKSampleTargetDevice", L"", true);
        GetSpO2Ini().Save();
    }

    // Built after the script is filled: the versions are read at construction.
    CWidcommBt& Stack()
    {
        if (!stack) {
            stack = std::make_unique<CWidcommBt>(Wide(FAKE_WIDCOMM_PATH));
            stack->SetInquiryLimit(std::chrono::seconds(20));
        }
        return *stack;
    }

    // Declaration order matters. The temporary program folder outlives the fake library, and
    // script binds to fake, so fake must be declared before it. stack is declared last but is
    // reset explicitly in the destructor.
    TempProgramFolder folder;
    FakeWidcommLibrary fake;
    FakeWidcommScript& script = fake.Script();
    std::unique_ptr<CWidcommBt> stack;
};

} // namespace

TEST_F(WidcommBtTest, WithoutALibraryTheStackIsNeverReady)
{
    CWidcommBt none(L"");
    // The list starts with one entry so that a call which returns early can be seen to leave it
    // untouched.
    std::vector<WidcommDeviceRecord> list(1);
    none.GetDevices(list);
    EXPECT_EQ(list.size(), 1u);   // untouched
    EXPECT_TRUE(none.GetComPorts().empty());
    none.Stop();

    // With a library present but the stack not ready, the cycle must also stop before any inquiry
    // starts.
    script.ready = 0;
    Stack().GetDevices(list);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(script.Count("StartInquiry"), 0);
}

TEST_F(WidcommBtTest, OnlyUncategorisedDevicesAreRecordedOnceEachInAnswerOrder)
{
    FakeWidcommDevice phone = Oximeter(1);
    phone.deviceClass = {0x0C, 0x02, 0x5A};
    FakeWidcommDevice minorSet = Oximeter(2);
    minorSet.deviceClass = {0x04, 0x1F, 0x00};
    FakeWidcommDevice wrongService = Oximeter(3);
    wrongService.deviceClass = {0x00, 0x1F, 0x20};   // a service bit set
    FakeWidcommDevice repeating = Oximeter(4);
    repeating.answers = 3;
    script.devices = {phone, minorSet, wrongService, repeating};
    // The completion comes twice; the first device's discovery keeps the thread busy.
    script.inquiryDoneRepeats = 2;
    script.devices[1].discoveryEnds = false;
    Stack().SetDiscoveryWait(std::chrono::milliseconds(300));

    std::vector<WidcommDeviceRecord> list;
    Stack().GetDevices(list);
    // Of the four devices, only Addr(2) and Addr(4) are recorded. Addr(4) is recorded once
    // although it answers three times. There is one discovery per recorded device, and both
    // discoveries run on a single thread.
    EXPECT_EQ(Addresses(list), (std::vector<Address>{Addr(2), Addr(4)}));
    EXPECT_EQ(script.Count("StartDiscovery"), 2);
    std::lock_guard<std::mutex> lock(script.mutex);
    EXPECT_EQ(std::set<std::thread::id>(script.discoveryThreads.begin(), script.discoveryThreads.end()).size(), 1u);
}

// Fifty answering devices and no inquiry completion: the fiftieth answer is what moves the cycle
// on, not the 20-second limit set in Stack().
TEST_F(WidcommBtTest, TheFiftiethDeviceStartsTheDiscoveryWithoutBeingRecorded)
{
    for (uint8_t k = 1; k <= 50; ++k) {
        script.devices.push_back(Oximeter(k));
        script.devices.back().records.clear();
    }
    script.inquiryCompletes = false;
    std::vector<WidcommDeviceRecord> list;
    Stack().GetDevices(list);
    // Only the first 49 answers are recorded, so the last entry is Addr(49).
    ASSERT_EQ(list.size(), 49u);
    EXPECT_EQ(list.back().address, Addr(49));
    EXPECT_EQ(script.Count("StartDiscovery"), 49);
    EXPECT_GE(script.Count("StopInquiry"), 2);   // before the inquiry and at the limit
}

TEST_F(WidcommBtTest, ACycleMakesOnePortPerBondedDeviceAndReusesExistingOnes)
{
    FakeWidcommDevice known = Oximeter(1);
    FakeWidcommDevice fresh = Oximeter(2);
    FakeWidcommDevice noRecords = Oximeter(3);
    noRecords.records.clear();
    FakeWidcommDevice refuses = Oximeter(4);
    refuses.bondResult = 1;
    script.devices = {known, fresh, noRecords, refuses};
    // The stack already associates port 7 with the first device's service (the last record
    // read wins: "SPP Dev").
    WidcommComPortAssociation existing{};
    const Address a1 = Addr(1);
    std::copy(a1.begin(), a1.end(), existing.address);
    const uint8_t spp[16] = {0x00, 0x00, 0x11, 0x01, 0x00, 0x00, 0x10, 0x00,
                             0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB};
    std::copy(std::begin(spp), std::end(spp), existing.serviceClass);
    std::strcpy(existing.serviceName, "SPP Dev");
    existing.comPort = 7;
    // A second association for the same address and service class, under the other name and listed
    // first. This shows that a port is reused by matching the service name, not by list order.
    WidcommComPortAssociation otherName = existing;
    std::strcpy(otherName.serviceName, "Serial Port");
    otherName.comPort = 6;
    script.associations = {otherName, existing};

    std::vector<WidcommDeviceRecord> list;
    Stack().GetDevices(list);
    // All four devices are listed, but only the first two get a port. Device 3 has no records and
    // device 4's bond is refused. Port 7 is reused for device 1, and one new association is
    // created for device 2.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].channel, 3);
    EXPECT_EQ(list[0].serviceName, "SPP Dev");
    EXPECT_EQ(Stack().GetComPorts(), (std::vector<int>{7, 40}));
    EXPECT_EQ(script.Count("CreateComPortAssociation"), 1);
    EXPECT_EQ(script.Count("CreateComPortAssociation(001A7DDA7102,SPP Dev,0,1,16,0)"), 1);

    // The next cycle finds both associations and creates none.
    Stack().GetDevices(list);
    EXPECT_EQ(Stack().GetComPorts(), (std::vector<int>{7, 40}));
    EXPECT_EQ(script.Count("CreateComPortAssociation"), 1);
}

TEST_F(WidcommBtTest, BondingAsksTheHandlerFromVersionSixOnePointZeroPointFifteenOhSix)
{
    struct Case {
        const char* stackVersion;
        bool handler;
    };
    const std::vector<Case> cases = {
        {"6.1.0.1506", true}, {"10.0", true}, {"6.3", true}, {"6.1.0.999", false}, {"5.9.9.9999", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stackVersion);
        // The binding is rebuilt for each case after the script is reset and given its version,
        // because Stack() reads the versions only when it constructs the binding.
        stack.reset();
        script.Reset();
        script.stackVersion = c.stackVersion;
        script.devices = {Oximeter(1)};
        Stack().SetPin(L"1234");
        std::vector<WidcommDeviceRecord> list;
        Stack().GetDevices(list);
        EXPECT_EQ(script.Count("BondWithHandler"), c.handler ? 1 : 0);
        EXPECT_EQ(script.Count("BondWithPin"), c.handler ? 0 : 1);
        EXPECT_EQ(script.Count("PinReply(2,15)"), c.handler ? 1 : 0);
        std::lock_guard<std::mutex> lock(script.mutex);
        if (c.handler) {
            EXPECT_EQ(script.pinReplies, std::vector<std::string>{"1234"});
        } else {
            EXPECT_EQ(script.bondPins, std::vector<std::string>{"1234"});
        }
    }
}

TEST_F(WidcommBtTest, TheHandlerAcceptsCodesWithoutAnsweringThem)
{
    for (const int32_t kind : {1, 2}) {
        script.Reset();
        stack.reset();
        script.devices = {Oximeter(1)};
        script.pinEventKind = kind;
        Stack().SetPin(L"1234");
        std::vector<WidcommDeviceRecord> list;
        Stack().GetDevices(list);
        std::lock_guard<std::mutex> lock(script.mutex);
        // For each event kind, the handler returns 1 once and sends no PIN reply.
        EXPECT_EQ(script.handlerResults, std::vector<int32_t>{1});
        EXPECT_TRUE(script.pinReplies.empty());
    }
    // A PIN request without a PIN (one too long for the stack) is not answered.
    script.Reset();
    stack.reset();
    script.devices = {Oximeter(1)};
    Stack().SetPin(L"1234567890123456");
    std::vector<WidcommDeviceRecord> list;
    Stack().GetDevices(list);
    std::lock_guard<std::mutex> lock(script.mutex);
    EXPECT_EQ(script.handlerResults, std::vector<int32_t>{1});
    EXPECT_TRUE(script.pinReplies.empty());
}

TEST_F(WidcommBtTest, TheTargetDeviceAppliesFromTheNextCycle)
{
    // Mixed-case hex is accepted; this text parses to Addr(2).
    GetSpO2Ini().SetValue(L"Bluetooth", L"SDKSampleTargetDevice", L"00:1a:7D:DA:71:02", true);
    script.devices = {Oximeter(1), Oximeter(2), Oximeter(3)};
    std::vector<WidcommDeviceRecord> list;
    Stack().GetDevices(list);
    EXPECT_EQ(list.size(), 3u);   // the first cycle does not know the target yet
    EXPECT_EQ(Stack().TargetDevice(), Addr(2));

    Stack().Stop();   // the table starts empty
    // Clearing the call record makes the StartDiscovery count below cover only the second cycle.
    script.calls.clear();
    // The target's answer starts the discovery: no completion is needed.
    script.inquiryCompletes = false;
    Stack().GetDevices(list);
    EXPECT_EQ(Addresses(list), std::vector<Address>{Addr(2)});
    EXPECT_EQ(script.Count("StartDiscovery"), 1);
}

TEST_F(WidcommBtTest, AddressTexts)
{
    struct Case {
        const wchar_t* text;
        bool parsed;
        Address address;
    };
    // Groups of two hex digits separated by ':' or '-' parse. A one-digit or three-digit last
    // group is rejected.
    const std::vector<Case> cases = {
        {L"00:1A:7D:DA:71:13", true, {0x00, 0x1A, 0x7D, 0xDA, 0x71, 0x13}},
        {L"ab-cd-ef-01-23-45", true, {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45}},
        {L"00:1A:7D:DA:71:1", false, {}},
        {L"00:1A:7D:DA:71:133", false, {}},
        {L"G0:1A:7D:DA:71:13", true, {0x00, 0x1A, 0x7D, 0xDA, 0x71, 0x13}},   // no digit first: 0
        {L"001A7DDA71130000x", true, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},     // runs on: low bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.text, c.text + std::wcslen(c.text)));
        Address address{};
        EXPECT_EQ(CWidcommBt::ParseAddressText(c.text, address), c.parsed);
        if (c.parsed) {
            EXPECT_EQ(address, c.address);
        }
    }
}

TEST_F(WidcommBtTest, VersionsCompareNumberByNumber)
{
    EXPECT_GT(CompareVersionTexts("10.0", "6.1.0.1506"), 0);
    EXPECT_LT(CompareVersionTexts("6.1.0.999", "6.1.0.1506"), 0);
    EXPECT_EQ(CompareVersionTexts("6.1", "6.1.0.0"), 0);
    EXPECT_LT(CompareVersionTexts("", "6.1.0.1506"), 0);
}

TEST_F(WidcommBtTest, ACycleAfterAStopFindsTheDevicesAgain)
{
    script.devices = {Oximeter(1), Oximeter(2)};
    script.devices[0].discoveryEnds = false;   // the thread waits on the first device
    // Pre-filled, so the check below shows that a stopped cycle empties the caller's list rather
    // than leaving it as it was.
    std::vector<WidcommDeviceRecord> first = {WidcommDeviceRecord{}};
    std::thread cycle([&] { Stack().GetDevices(first); });
    // Polls until the first discovery has started, so that Stop lands in the middle of the cycle
    // and not before it.
    while (script.Count("StartDiscovery") == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Called from the test thread while the cycle thread is still waiting on device 1's discovery;
    // join then waits for the cycle to return.
    Stack().Stop();
    cycle.join();
    EXPECT_TRUE(first.empty());   // a stopped cycle hands out nothing
    EXPECT_TRUE(Stack().Records().empty());

    // The second cycle must find both devices again and end with one port per device, which shows
    // Stop left nothing behind that would block the next run.
    script.devices[0].discoveryEnds = true;
    std::vector<WidcommDeviceRecord> second;
    Stack().GetDevices(second);
    EXPECT_EQ(Addresses(second), (std::vector<Address>{Addr(1), Addr(2)}));
    EXPECT_EQ(Stack().GetComPorts().size(), 2u);
}

TEST_F(WidcommBtTest, AnInquiryThatNeverCompletesEndsAfterTheLimit)
{
    script.devices = {Oximeter(1)};
    script.inquiryCompletes = false;
    // The device has answered before the limit starts to run, however late a loaded machine
    // runs the stack's thread: only the limit ends the inquiry.
    script.answersBeforeStartReturns = true;
    // A 100 ms limit keeps the test short, since no completion ever arrives.
    Stack().SetInquiryLimit(std::chrono::milliseconds(100));
    std::vector<WidcommDeviceRecord> list;
    Stack().GetDevices(list);
    EXPECT_EQ(Addresses(list), std::vector<Address>{Addr(1)});
    EXPECT_EQ(Stack().GetComPorts().size(), 1u);

    // An inquiry that cannot start ends the cycle at once.
    script.inquiryStarts = 0;
    Stack().GetDevices(list);
    EXPECT_TRUE(list.empty());
}

TEST_F(WidcommBtTest, TheSettingsNameTheLibrary)
{
    script.stackVersion = "10.0.1";
    GetSpO2Ini().SetValue(L"Bluetooth", L"SecondStackLibrary", L"", true);
    // The default constructor takes the library path from SecondStackLibrary; with an empty value
    // no library loads and no version is known.
    EXPECT_TRUE(CWidcommBt().StackVersion().empty());
    GetSpO2Ini().SetValue(L"Bluetooth", L"SecondStackLibrary", Wide(FAKE_WIDCOMM_PATH), true);
    {
        CWidcommBt fromSettings;
        EXPECT_EQ(fromSettings.StackVersion(), "10.0.1");
        // The interface version is expected to be 6.1.0.1506 even though the script reports stack
        // version 10.0.1.
        EXPECT_EQ(fromSettings.InterfaceVersion(), "6.1.0.1506");
    }
    GetSpO2Ini().SetValue(L"Bluetooth", L"SecondStackLibrary", L"", true);
}
