// The IVT stack binding over the fake stack library: loading, the scan's calls, the class
// filter, what a second scan and the disconnects drop, the PIN and authorization answers.

#include "spo2/app/Options.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/links/BsSdk.h"
#include "tests/spo2/links/fakes/FakeBsSdkScript.h"
#include "tests/support/LogText.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <thread>

namespace {

// The fake's script, from a handle of the test's own on the library.
class FakeLibrary {
public:
    // Opens the fake library with a handle of the test's own. Opening a path that is already
    // loaded gives back the same loaded object, so this script is the one the stack under test
    // records into.
    explicit FakeLibrary(const char* path) : m_handle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        // The exported function hands out the fake's script. Reset at construction and again at
        // destruction keeps one test's devices, options of the fake and recorded calls from
        // reaching the next test.
        const auto entry = reinterpret_cast<FakeBsSdk_Script_t>(dlsym(m_handle, "FakeBsSdk_Script"));
        m_script = entry != nullptr ? entry() : nullptr;
        if (m_script != nullptr) {
            m_script->Reset();
        }
    }
    // The script is reset before dlclose, while this handle still keeps the library loaded.
    ~FakeLibrary()
    {
        if (m_script != nullptr) {
            m_script->Reset();
        }
        if (m_handle != nullptr) {
            dlclose(m_handle);
        }
    }
    FakeBsSdkScript& Script() { return *m_script; }

private:
    void* m_handle = nullptr;
    FakeBsSdkScript* m_script = nullptr;
};

// Builds a device that a default scan pairs and connects: class 0x001F00 passes the default class
// filter, and the service list holds the serial port class. The handle also becomes the last
// address byte and part of the name, so devices in one test differ, e.g. handle 11 gives the name
// "SpO2 11".
FakeBtDevice Oximeter(BtsdkHandle handle)
{
    FakeBtDevice device;
    device.handle = handle;
    device.deviceClass = 0x001F00;
    device.address = {0x00, 0x1A, 0x7D, 0xDA, 0x71, static_cast<uint8_t>(handle)};
    device.name = "SpO2 " + std::to_string(handle);
    device.services = {0x1200, BtsdkSerialPortClass};
    return device;
}

// Formats a call the way the fake records it: the name, then the arguments in parentheses with
// commas between them. For example, Call("Btsdk_PairDevice", {11}) gives "Btsdk_PairDevice(11)",
// and an empty list gives "Btsdk_FreeMemory()".
std::string Call(const char* name, std::initializer_list<long long> args)
{
    std::string text = std::string(name) + "(";
    for (auto it = args.begin(); it != args.end(); ++it) {
        text += (it == args.begin() ? "" : ",") + std::to_string(*it);
    }
    return text + ")";
}

// Positions of the calls in the record; -1 for one that is missing.
long Position(const std::vector<std::string>& calls, const std::string& call)
{
    // Only the first match counts, so a call made twice is placed at its first occurrence in every
    // order check.
    const auto found = std::find(calls.begin(), calls.end(), call);
    return found == calls.end() ? -1 : static_cast<long>(found - calls.begin());
}

// Members are built in declaration order, so the fake is loaded and reset before the constructor
// body makes the stack. The destructor then drops the stack before the fake unloads.
class BsSdkStackTest : public ::testing::Test {
protected:
    BsSdkStackTest()
    {
        // The options are process-wide, and tests set them, so they are cleared on the way in and
        // again on the way out.
        for (const wchar_t* name : {L"btauth", L"scanlimit", L"disablebt"}) {
            GetOptions().Set(name, L"");
        }
        std::filesystem::create_directories(folder / "log");
        stack = MakeStack(FAKE_BSSDK_PATH);
    }
    ~BsSdkStackTest() override
    {
        stack.reset();
        for (const wchar_t* name : {L"btauth", L"scanlimit", L"disablebt"}) {
            GetOptions().Set(name, L"");
        }
    }

    // The stack asks this callback which ports exist on the machine: it copies present and reports
    // whether any exist. present starts empty, so by default every port counts as gone, which
    // ReleaseAndShutdown relies on. The five-second wait bounds an inquiry that never completes.
    std::unique_ptr<BsSdkStack> MakeStack(const std::string& path)
    {
        auto made = std::make_unique<BsSdkStack>(std::wstring(path.begin(), path.end()), [this](std::vector<int>& ports) {
            ports = present;
            return !ports.empty();
        });
        made->SetInquiryWait(std::chrono::seconds(5));
        return made;
    }

    TempProgramFolder folder;
    FakeLibrary fake{FAKE_BSSDK_PATH};
    FakeBsSdkScript& script = fake.Script();
    std::vector<int> present;
    std::unique_ptr<BsSdkStack> stack;
};

} // namespace

// Three paths cannot give a whole binding: an empty one, a missing file, and a library that lacks
// only the last entry point. For each, loading fails, a scan reports nothing, and the other
// operations return quietly.
TEST_F(BsSdkStackTest, WithoutAWholeLibraryEveryOperationDoesNothing)
{
    // Holding the partial library open keeps its script reachable, so the test can show afterwards
    // that binding to it called nothing.
    FakeLibrary partial(FAKE_BSSDK_NO42_PATH);
    const std::vector<std::string> paths = {"", "/nonexistent/libbssdk.so", FAKE_BSSDK_NO42_PATH};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        std::unique_ptr<BsSdkStack> unbound = MakeStack(path);
        EXPECT_FALSE(unbound->LoadBsSdk());
        // ports starts non-empty so the test shows that a failed scan empties the vector instead
        // of leaving the old number in it.
        std::vector<int> ports = {5};
        EXPECT_FALSE(unbound->BtsdkScanComPorts(ports));
        EXPECT_TRUE(ports.empty());
        unbound->BtsdkDisconnectOthers(0);
        unbound->BtsdkReleaseComPort(5);
        unbound->BtsdkShutdown();
    }
    // The library that lacks only the last entry point was never called.
    EXPECT_TRUE(partial.Script().Calls().empty());
    EXPECT_EQ(BsSdkEntryPointNames().size(), 42u);
    EXPECT_STREQ(BsSdkEntryPointNames().back(), "Btsdk_GetAvailableExtSPPCOMPort");
    EXPECT_TRUE(stack->LoadBsSdk());
}

TEST_F(BsSdkStackTest, ScanPairsTheSerialDevicesAndConnectsEachToANewPort)
{
    // Four devices, one case each. Device 11 has cached services and gets a port. Device 12 needs
    // a service browse and still gets a port. Device 13 has no serial service and is never paired.
    // Device 14 refuses pairing with result 5, so it is tried but gets no port.
    FakeBtDevice plain = Oximeter(11);
    FakeBtDevice browsed = Oximeter(12);
    browsed.servicesCached = false;   // only a service search finds its serial port
    FakeBtDevice noSerial = Oximeter(13);
    noSerial.services = {0x1200};
    FakeBtDevice refuses = Oximeter(14);
    refuses.pairResult = 5;
    script.devices = {plain, browsed, noSerial, refuses};

    std::vector<int> ports;
    ASSERT_TRUE(stack->BtsdkScanComPorts(ports));
    EXPECT_EQ(ports, (std::vector<int>{20, 21}));
    EXPECT_EQ(stack->Connections(), (std::vector<BtsdkHandle>{500, 501}));

    // The handler registrations and the discovery start must each appear; this loop checks only
    // that they are present, not their order.
    const std::vector<std::string> calls = script.Calls();
    // Handlers: inquiry, completion and connection events plain; PIN and authorization urgent.
    for (const std::string& call :
         {Call("Btsdk_RegisterCallback4ThirdParty", {4, 1}), Call("Btsdk_RegisterCallback4ThirdParty", {5, 1}),
          Call("Btsdk_RegisterCallback4ThirdParty", {9, 1}), Call("Btsdk_RegisterCallbackEx", {0, 1, 3}),
          Call("Btsdk_RegisterCallbackEx", {6, 1, 3}), Call("Btsdk_RegisterCallback4ThirdParty", {2, 1}),
          Call("Btsdk_RegisterCallback4ThirdParty", {3, 1}), Call("Btsdk_RegisterGetStatusInfoCB4ThirdParty", {1}),
          Call("Btsdk_SetStatusInfoFlag", {2}), Call("Btsdk_StartDeviceDiscovery", {0, 0, 3})}) {
        EXPECT_NE(Position(calls, call), -1) << call;
    }
    // The first device: its services, pairing, a new port and the connection, in this order.
    const std::vector<std::string> first = {
        Call("Btsdk_GetRemoteServices", {11, 32}),         Call("Btsdk_GetRemoteServiceAttributes", {1101, 3}),
        Call("Btsdk_FreeMemory", {}),                      Call("Btsdk_PairDevice", {11}),
        Call("Btsdk_GetASerialNum", {100}),                Call("Btsdk_PlugInVComm", {100, 20, 1, 0x11, 2200}),
        Call("Btsdk_InitCommObj", {20, 0x1101}),           Call("Btsdk_ConnectEx", {11, 0x1101, 8, 0, 20})};
    // last starts at -1, so a missing call (Position -1) fails the check as well, and each call
    // must come after the one before it.
    long last = -1;
    for (const std::string& call : first) {
        const long at = Position(calls, call);
        EXPECT_GT(at, last) << call;
        last = at;
    }
    EXPECT_NE(Position(calls, Call("Btsdk_BrowseRemoteServices", {12, 32})), -1);
    EXPECT_EQ(Position(calls, Call("Btsdk_PairDevice", {13})), -1);   // no serial port: skipped
    EXPECT_NE(Position(calls, Call("Btsdk_PairDevice", {14})), -1);
    EXPECT_EQ(script.Count("Btsdk_GetASerialNum"), 2);   // the refused pairing got no port
}

// A failing InitCommObj must undo the port that was plugged in and skip ConnectEx. With no port
// left, the scan reports failure.
TEST_F(BsSdkStackTest, APortThatCannotBeConnectedIsPluggedOutAgain)
{
    script.devices = {Oximeter(11)};
    script.initCommResult = 1;
    std::vector<int> ports;
    EXPECT_FALSE(stack->BtsdkScanComPorts(ports));
    const std::vector<std::string> calls = script.Calls();
    EXPECT_NE(Position(calls, Call("Btsdk_PlugOutVComm", {100, 0x10})), -1);
    EXPECT_NE(Position(calls, Call("Btsdk_DeinitCommObj", {20})), -1);
    EXPECT_EQ(script.Count("Btsdk_ConnectEx"), 0);
}

TEST_F(BsSdkStackTest, TheClassFilterKeepsUncategorisedDevicesUnlessTheLimitIsOff)
{
    FakeBtDevice phone = Oximeter(21);
    // By the expected results, the default filter keeps only device 23, and "none" keeps all
    // three.
    phone.deviceClass = 0x5A020C;   // major class 2
    FakeBtDevice audio = Oximeter(22);
    audio.deviceClass = 0x000504;   // major class 5
    FakeBtDevice oximeter = Oximeter(23);
    oximeter.deviceClass = 0x001F04;   // major class 31, a minor class set
    script.devices = {phone, audio, oximeter};

    struct Case {
        const wchar_t* scanlimit;
        std::vector<BtsdkHandle> kept;
    };
    // One stack scans twice. Devices() must show only the last scan's result, since the "none"
    // case expects all three devices again.
    for (const Case& c : {Case{L"", {23}}, Case{L"none", {21, 22, 23}}}) {
        SCOPED_TRACE(testing::Message() << (c.scanlimit[0] != 0 ? "none" : "default"));
        GetOptions().Set(L"scanlimit", c.scanlimit);
        std::vector<int> ports;
        stack->BtsdkScanComPorts(ports);
        EXPECT_EQ(stack->Devices(), c.kept);
    }
}

// None of the 120 devices has a serial service, so none gets a port and the scan fails. The device
// table and the service queries stop at 100.
TEST_F(BsSdkStackTest, TheDeviceTableHoldsAHundredDevices)
{
    for (BtsdkHandle h = 1; h <= 120; ++h) {
        script.devices.push_back(Oximeter(h));
        script.devices.back().services = {0x1200};
    }
    std::vector<int> ports;
    EXPECT_FALSE(stack->BtsdkScanComPorts(ports));
    EXPECT_EQ(stack->Devices().size(), 100u);
    EXPECT_EQ(script.Count("Btsdk_GetRemoteServices"), 100);
}

TEST_F(BsSdkStackTest, ASecondScanDropsOnlyItsOwnLinksAndForgetsOnlyItsClass)
{
    FakeBtDevice audio = Oximeter(22);
    audio.deviceClass = 0x000504;
    script.devices = {Oximeter(11), Oximeter(12), audio};
    // A stack whose stored-device look-up does not honour the class.
    script.storedLookupIgnoresClass = true;
    std::vector<int> ports;
    ASSERT_TRUE(stack->BtsdkScanComPorts(ports));
    // Another program's serial link, and a server link of the stack.
    script.connections.push_back(FakeBtConnection{900, 2, BtsdkSerialPortClass, 7, 99});
    script.connections.push_back(FakeBtConnection{901, 1, BtsdkSerialPortClass, 8, 98});
    // The record is cleared so that the checks below see only the second scan.
    script.calls.clear();

    ASSERT_TRUE(stack->BtsdkScanComPorts(ports));
    const std::vector<std::string> calls = script.Calls();
    // The scan's own links, 500 and 501, must be dropped before the new inquiry starts.
    for (const BtsdkHandle own : {500u, 501u}) {
        EXPECT_LT(Position(calls, Call("Btsdk_Disconnect", {own})), Position(calls, Call("Btsdk_StartDeviceDiscovery", {0, 0, 3})));
    }
    // Port 20's virtual port is taken down with its link. Port 7 belongs to connection 900, which
    // is not the scan's, and must be left alone.
    EXPECT_NE(Position(calls, Call("Btsdk_DeinitCommObj", {20})), -1);
    EXPECT_NE(Position(calls, Call("Btsdk_PlugOutVComm", {100, 0x10})), -1);
    EXPECT_EQ(Position(calls, Call("Btsdk_Disconnect", {900})), -1);
    EXPECT_EQ(Position(calls, Call("Btsdk_Disconnect", {901})), -1);
    EXPECT_EQ(Position(calls, Call("Btsdk_DeinitCommObj", {7})), -1);
    // The stored oximeters are forgotten; the headset stays paired.
    EXPECT_NE(Position(calls, Call("Btsdk_DeleteRemoteDeviceByHandle", {11})), -1);
    EXPECT_NE(Position(calls, Call("Btsdk_DeleteRemoteDeviceByHandle", {12})), -1);
    EXPECT_EQ(Position(calls, Call("Btsdk_DeleteRemoteDeviceByHandle", {22})), -1);

    // Without the class limit nothing is forgotten.
    GetOptions().Set(L"scanlimit", L"none");
    script.calls.clear();
    stack->BtsdkScanComPorts(ports);
    EXPECT_EQ(script.Count("Btsdk_DeleteRemoteDeviceByHandle"), 0);
    EXPECT_EQ(script.Count("Btsdk_GetStoredDevicesByClass"), 0);
}

TEST_F(BsSdkStackTest, DisconnectOthersKeepsTheChosenPortAndOtherProgramsLinks)
{
    script.devices = {Oximeter(11), Oximeter(12)};
    std::vector<int> ports;
    ASSERT_TRUE(stack->BtsdkScanComPorts(ports));
    ASSERT_EQ(ports, (std::vector<int>{20, 21}));
    // Connection 900 is added after the scan, so it is not among the scan's links.
    script.connections.push_back(FakeBtConnection{900, 2, BtsdkSerialPortClass, 7, 99});

    struct Case {
        int keep;
        std::vector<BtsdkHandle> dropped;
    };
    // Keeping port 21 drops only 500, the link on port 20. In the second case no port is kept, but
    // 500 is already gone from the fake, so only 501 remains to drop. Link 900 is never dropped.
    for (const Case& c : {Case{21, {500}}, Case{0, {501}}}) {
        SCOPED_TRACE(c.keep);
        script.calls.clear();
        stack->BtsdkDisconnectOthers(c.keep);
        std::vector<std::string> disconnects;
        for (const std::string& call : script.Calls()) {
            // A starts-with test; the "(" keeps other calls whose names begin with
            // Btsdk_Disconnect out of the list.
            if (call.rfind("Btsdk_Disconnect(", 0) == 0) {
                disconnects.push_back(call);
            }
        }
        std::vector<std::string> expected;
        for (const BtsdkHandle h : c.dropped) {
            expected.push_back(Call("Btsdk_Disconnect", {h}));
        }
        EXPECT_EQ(disconnects, expected);
        // The list of the scan's links stays as it was.
        EXPECT_EQ(stack->Connections(), (std::vector<BtsdkHandle>{500, 501}));
    }
    ASSERT_EQ(script.connections.size(), 1u);
    EXPECT_EQ(script.connections[0].handle, 900u);
}

TEST_F(BsSdkStackTest, PinRequestsAreAnsweredForTheScansDevicesEachWithItsOwn)
{
    GetOptions().Set(L"btauth", L"4321");
    FakeBtDevice a = Oximeter(11);
    a.asksPin = true;
    a.asksAuthorization = true;
    FakeBtDevice b = Oximeter(12);
    b.asksPin = true;
    script.devices = {a, b};
    std::vector<int> ports;
    ASSERT_TRUE(stack->BtsdkScanComPorts(ports));
    // PIN and authorization answers arrive on the fake's callback threads, so the test waits for
    // them before reading.
    ASSERT_TRUE(script.WaitForPinReplies(2));
    ASSERT_TRUE(script.WaitForAuthorizations(1));
    {
        // The lock guards the vectors the callback threads write. The replies are sorted because
        // the two devices can be answered in either order.
        std::lock_guard<std::mutex> lock(script.mutex);
        std::vector<std::pair<BtsdkHandle, std::string>> replies = script.pinReplies;
        std::sort(replies.begin(), replies.end());
        EXPECT_EQ(replies, (std::vector<std::pair<BtsdkHandle, std::string>>{{11, "4321"}, {12, "4321"}}));
        EXPECT_EQ(script.authorizations, (std::vector<std::array<uint32_t, 3>>{{7, 11, 1}}));
    }

    // Outside a scan, or for a device the scan does not know, the stack asks the user.
    EXPECT_EQ(script.RaisePinRequest(11), 0);
    EXPECT_EQ(script.RaiseAuthorization(7, 99), 0);
    stack->BtsdkShutdown();
    EXPECT_EQ(script.Count("Btsdk_PinCodeReply"), 2);
    EXPECT_EQ(script.Count("Btsdk_AuthorizationResponse"), 1);
}

TEST_F(BsSdkStackTest, PinsThatMustNotBeSentAreNotAnswered)
{
    struct Case {
        const wchar_t* btauth;
        bool logged;
    };
    // "[none]" asks for no PIN and logs nothing. The 17-character value is one byte over the limit
    // and must be logged as too long.
    for (const Case& c : {Case{L"[none]", false}, Case{L"12345678901234567", true}}) {
        SCOPED_TRACE(testing::Message() << (c.logged ? "long" : "none"));
        // The fake is reset for each case while the same stack is kept.
        script.Reset();
        GetOptions().Set(L"btauth", c.btauth);
        FakeBtDevice a = Oximeter(11);
        a.asksPin = true;
        script.devices = {a};
        std::vector<int> ports;
        stack->BtsdkScanComPorts(ports);
        stack->BtsdkShutdown();
        EXPECT_EQ(script.Count("Btsdk_PinCodeReply"), 0);
    }
    const std::wstring log = LogText(folder.Path());
    EXPECT_NE(log.find(L"longer than 16 bytes"), std::wstring::npos);
    // Any echo of the long PIN would contain its first ten digits, so their absence shows the log
    // names the problem without the PIN.
    EXPECT_EQ(log.find(L"1234567890"), std::wstring::npos);

    // Sixteen bytes still fit.
    script.Reset();
    GetOptions().Set(L"btauth", L"1234567890123456");
    FakeBtDevice a = Oximeter(11);
    a.asksPin = true;
    script.devices = {a};
    std::vector<int> ports;
    stack->BtsdkScanComPorts(ports);
    ASSERT_TRUE(script.WaitForPinReplies(1));
    std::lock_guard<std::mutex> lock(script.mutex);
    EXPECT_EQ(script.pinReplies.at(0).second, "1234567890123456");
}

TEST_F(BsSdkStackTest, AnInquiryThatNeverCompletesEndsAfterTheWaitOrACancel)
{
    script.devices = {Oximeter(11)};
    // With no completion event, only the 100 ms wait ends the inquiry. The stored device is then
    // connected, so the scan succeeds.
    script.inquiryCompletes = false;
    stack->SetInquiryWait(std::chrono::milliseconds(100));
    std::vector<int> ports;
    EXPECT_TRUE(stack->BtsdkScanComPorts(ports));   // the stored devices go on

    // A cancel ends the wait and connects nothing more.
    stack->SetInquiryWait(std::chrono::seconds(600));
    script.calls.clear();
    // The scan runs on its own thread so that CancelScan can be called from here while the scan is
    // inside the 600-second wait.
    std::thread scan([&] { stack->BtsdkScanComPorts(ports); });
    // Polling until discovery has started makes sure the cancel lands during the wait and not
    // before the scan begins. ports is read only after join.
    while (script.Count("Btsdk_StartDeviceDiscovery") == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stack->CancelScan();
    scan.join();
    EXPECT_TRUE(ports.empty());
    EXPECT_EQ(script.Count("Btsdk_PairDevice"), 0);
}

TEST_F(BsSdkStackTest, ScansEndEarlyWhenTheStackCannotRun)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* lastCall;
    };
    const std::vector<Case> cases = {
        {"disabled", [] { GetOptions().Set(L"disablebt", L"true"); }, nullptr},
        {"no server", [this] { script.serverConnected = 0; script.initResult = 3; }, "Btsdk_Init"},
        {"not ready", [this] { script.ready = 0; script.readyAfterStart = 0; }, "Btsdk_IsBluetoothReady"},
        // Without the class limit the stack keeps its stored devices, which the scan still uses.
        {"no inquiry",
         [this] {
             GetOptions().Set(L"scanlimit", L"none");
             script.discoveryResult = 1;
             script.devices = {Oximeter(11)};
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake and both options are reset for each case, since an earlier case's arrange may
        // have set them.
        script.Reset();
        GetOptions().Set(L"disablebt", L"");
        GetOptions().Set(L"scanlimit", L"");
        c.arrange();
        std::vector<int> ports;
        const bool found = stack->BtsdkScanComPorts(ports);
        const std::vector<std::string> calls = script.Calls();
        // "no inquiry" is the only case expected to succeed, so the failure checks below do not
        // apply to it.
        if (std::string(c.name) == "no inquiry") {
            // The stored devices are connected all the same.
            EXPECT_TRUE(found);
            continue;
        }
        EXPECT_FALSE(found);
        if (c.lastCall == nullptr) {
            EXPECT_TRUE(calls.empty());
        } else {
            ASSERT_FALSE(calls.empty());
            // rfind at position 0 tests whether the last recorded call starts with the expected
            // name, whatever its arguments.
            EXPECT_EQ(calls.back().rfind(c.lastCall, 0), 0u) << calls.back();
        }
        EXPECT_EQ(script.Count("Btsdk_StartBluetooth"), std::string(c.name) == "not ready" ? 1 : 0);
        EXPECT_EQ(script.Count("Btsdk_StartDeviceDiscovery"), 0);
    }
}

TEST_F(BsSdkStackTest, ReleaseAndShutdown)
{
    script.devices = {Oximeter(11)};
    std::vector<int> ports;
    ASSERT_TRUE(stack->BtsdkScanComPorts(ports));

    script.calls.clear();
    // present is still empty here, so port 20 counts as gone and the stack makes no call to
    // release it.
    EXPECT_TRUE(stack->ReleaseComPort(20));   // gone from the machine: nothing to give back
    EXPECT_TRUE(script.Calls().empty());
    present = {3, 20};
    // Once port 20 is present, the release looks up its serial number, then plugs out the virtual
    // port and deinits the port object, in that order.
    EXPECT_TRUE(stack->ReleaseComPort(20));
    EXPECT_EQ(script.Calls(), (std::vector<std::string>{Call("Btsdk_CommNumToSerialNum", {20}),
                                                        Call("Btsdk_PlugOutVComm", {100, 0x10}),
                                                        Call("Btsdk_DeinitCommObj", {20})}));

    script.calls.clear();
    stack->BtsdkShutdown();
    const std::vector<std::string> calls = script.Calls();
    // Shutdown must drop the link first and unregister the status and event handlers before
    // Btsdk_Done. As above, starting at -1 also fails on a call that is missing.
    long last = -1;
    for (const std::string& call :
         {Call("Btsdk_Disconnect", {500}), Call("Btsdk_RegisterGetStatusInfoCB4ThirdParty", {0}),
          Call("Btsdk_RegisterCallback4ThirdParty", {4, 0}), Call("Btsdk_RegisterCallback4ThirdParty", {5, 0}),
          Call("Btsdk_RegisterCallback4ThirdParty", {9, 0}), Call("Btsdk_Done", {})}) {
        const long at = Position(calls, call);
        EXPECT_GT(at, last) << call;
        last = at;
    }
}

TEST_F(BsSdkStackTest, TheInquiryKeepsAHundredDevicesOfTheMajorClass)
{
    // Devices that answer the inquiry without the stack keeping them: only the inquiry's own
    // table sees them, and the filter after the wait reads the name of each entry kept.
    script.inquiryStores = false;
    // Three phones come first, then 110 devices of major class 31. Only devices 10 to 109 fit in
    // the 100 entries kept, so the phones and devices 110 to 119 are never named.
    for (BtsdkHandle h = 1; h <= 3; ++h) {
        script.devices.push_back(Oximeter(h));
        script.devices.back().stored = false;
        script.devices.back().deviceClass = 0x5A020C;   // phones, major class 2
    }
    for (BtsdkHandle h = 10; h < 120; ++h) {
        script.devices.push_back(Oximeter(h));
        script.devices.back().stored = false;
        script.devices.back().deviceClass = 0x001F04;   // major class 31 with a minor class
    }
    std::vector<int> ports;
    EXPECT_FALSE(stack->BtsdkScanComPorts(ports));
    const std::vector<std::string> calls = script.Calls();
    const long from = Position(calls, Call("Btsdk_StartDeviceDiscovery", {0, 0, 3}));
    const long to = Position(calls, Call("Btsdk_StartEnumRemoteDevice", {0, 0}));
    ASSERT_LT(from, to);
    std::vector<std::string> named;
    // Only calls between the discovery start and the enumeration are scanned, so name reads from
    // later steps are left out.
    for (long k = from; k < to; ++k) {
        if (calls[static_cast<size_t>(k)].rfind("Btsdk_GetRemoteDeviceName(", 0) == 0) {
            named.push_back(calls[static_cast<size_t>(k)]);
        }
    }
    ASSERT_EQ(named.size(), 100u);
    EXPECT_EQ(named.front(), Call("Btsdk_GetRemoteDeviceName", {10, 32}));
    EXPECT_EQ(named.back(), Call("Btsdk_GetRemoteDeviceName", {109, 32}));
    {
        std::lock_guard<std::mutex> lock(script.mutex);
        EXPECT_EQ(script.inquiryThreads.size(), 1u);
    }
    EXPECT_TRUE(stack->Devices().empty());   // the stack kept none of them
}

TEST_F(BsSdkStackTest, TheSettingsNameTheLibrary)
{
    // A default-constructed stack takes its library path from the Bluetooth section's
    // FirstStackLibrary value. The value is emptied and saved at the end so the shared settings
    // file is left without a path.
    CUnicodeIniFile& ini = GetSpO2Ini();
    ini.AddSection(L"Bluetooth");
    ini.SetValue(L"Bluetooth", L"FirstStackLibrary", L"", true);
    EXPECT_FALSE(BsSdkStack().LoadBsSdk());
    const std::string path = FAKE_BSSDK_PATH;
    ini.SetValue(L"Bluetooth", L"FirstStackLibrary", std::wstring(path.begin(), path.end()), true);
    EXPECT_TRUE(BsSdkStack().LoadBsSdk());
    ini.SetValue(L"Bluetooth", L"FirstStackLibrary", L"", true);
    ini.Save();
}
