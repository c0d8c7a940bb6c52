// A fake IVT stack library: every entry point the binding looks up, answering from the
// script and recording each call. Built twice: once whole, once without the last entry point.

#include "tests/spo2/links/fakes/FakeBsSdkScript.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// C linkage and default visibility let the binding find each entry point with dlsym by its plain
// name.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// A function-local static, one per loaded image of the library, created on first use. The test and
// the binding reach the same object through FakeBsSdk_Script.
FakeBsSdkScript& S()
{
    static FakeBsSdkScript script;
    return script;
}

// Formats a call as name(a,b,...). For example, Text("Btsdk_PairDevice", {5}) gives
// "Btsdk_PairDevice(5)", and no arguments give "name()". Tests count calls by these exact texts.
std::string Text(const char* name, std::initializer_list<long long> args)
{
    std::string text = name;
    text += "(";
    bool first = true;
    for (const long long arg : args) {
        if (!first) {
            text += ",";
        }
        first = false;
        text += std::to_string(arg);
    }
    return text + ")";
}

// Takes the script mutex itself. Entry points therefore call it before taking the lock, since
// std::mutex is not recursive and taking it twice would deadlock.
void Call(const char* name, std::initializer_list<long long> args = {})
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().calls.push_back(Text(name, args));
}

// Under the lock.
FakeBtDevice* Find(BtsdkHandle device)
{
    // Linear search: the first device with the handle wins, and nullptr means no device has it.
    // The pointer stays valid only while the lock is held and devices is unchanged.
    for (FakeBtDevice& d : S().devices) {
        if (d.handle == device) {
            return &d;
        }
    }
    return nullptr;
}

int MajorOf(uint32_t deviceClass)
{
    // Bits 8 to 12 of the class. For example, the default class 0x001F00 gives (0x1F00 >> 8) &
    // 0x1F = 31.
    return static_cast<int>((deviceClass >> 8) & 0x1F);
}

// Enumeration snapshots.
std::vector<BtsdkHandle> g_enumDevices;
// The cursor into g_enumDevices. Because these are globals, only one device enumeration and one
// connection enumeration can be walked at a time.
size_t g_enumDeviceNext = 0;
std::vector<FakeBtConnection> g_enumConnections;
size_t g_enumConnectionNext = 0;
std::map<uint32_t, uint32_t> g_serialPorts;   // serial -> port

} // namespace

FAKE_EXPORT FakeBsSdkScript* FakeBsSdk_Script()
{
    return &S();
}

// Each status entry point records its call first, then returns the scripted value under the lock.
FAKE_EXPORT BtsdkResult Btsdk_Init()
{
    Call("Btsdk_Init");
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().initResult;
}

FAKE_EXPORT int32_t Btsdk_IsServerConnected()
{
    Call("Btsdk_IsServerConnected");
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().serverConnected;
}

// An unknown handle returns 1 and leaves the output untouched.
FAKE_EXPORT BtsdkResult Btsdk_GetRemoteDeviceClass(BtsdkHandle device, uint32_t* deviceClass)
{
    Call("Btsdk_GetRemoteDeviceClass", {device});
    std::lock_guard<std::mutex> lock(S().mutex);
    const FakeBtDevice* d = Find(device);
    if (d == nullptr) {
        return 1;
    }
    *deviceClass = d->deviceClass;
    return 0;
}

FAKE_EXPORT BtsdkResult Btsdk_GetRemoteDeviceAddress(BtsdkHandle device, uint8_t* address)
{
    Call("Btsdk_GetRemoteDeviceAddress", {device});
    std::lock_guard<std::mutex> lock(S().mutex);
    const FakeBtDevice* d = Find(device);
    if (d == nullptr) {
        return 1;
    }
    std::copy(d->address.begin(), d->address.end(), address);
    return 0;
}

FAKE_EXPORT BtsdkResult Btsdk_GetRemoteDeviceName(BtsdkHandle device, uint8_t* name, uint16_t* length)
{
    // Records the caller's buffer size before it is overwritten with the copied length.
    Call("Btsdk_GetRemoteDeviceName", {device, *length});
    std::lock_guard<std::mutex> lock(S().mutex);
    const FakeBtDevice* d = Find(device);
    if (d == nullptr || d->name.empty()) {
        return 1;
    }
    // The name is copied without a terminator and cut to the buffer size. For example, "SpO2" with
    // a length of 3 copies "SpO" and sets the length to 3.
    const size_t n = std::min<size_t>(d->name.size(), *length);
    std::memcpy(name, d->name.data(), n);
    *length = static_cast<uint16_t>(n);
    return 0;
}

FAKE_EXPORT BtsdkResult Btsdk_PinCodeReply(BtsdkHandle device, const uint8_t* pin, uint16_t length)
{
    Call("Btsdk_PinCodeReply", {device, length});
    std::lock_guard<std::mutex> lock(S().mutex);
    // Copies exactly length bytes, then wakes WaitForPinReplies, which waits on changed for the
    // reply count.
    S().pinReplies.emplace_back(device, std::string(reinterpret_cast<const char*>(pin), length));
    S().changed.notify_all();
    return 0;
}

FAKE_EXPORT BtsdkResult Btsdk_AuthorizationResponse(BtsdkHandle service, BtsdkHandle device, uint16_t answer)
{
    Call("Btsdk_AuthorizationResponse", {service, device, answer});
    std::lock_guard<std::mutex> lock(S().mutex);
    S().authorizations.push_back({service, device, answer});
    S().changed.notify_all();
    return 0;
}

FAKE_EXPORT BtsdkResult Btsdk_RegisterCallback4ThirdParty(const BtsdkCallbackRecord* record)
{
    // A null handler is recorded as 0 and removes the registration for that event type.
    Call("Btsdk_RegisterCallback4ThirdParty", {record->type, record->handler != nullptr ? 1 : 0});
    std::lock_guard<std::mutex> lock(S().mutex);
    if (record->handler != nullptr) {
        S().handlers[record->type] = record->handler;
    } else {
        S().handlers.erase(record->type);
    }
    return 0;
}

FAKE_EXPORT BtsdkResult Btsdk_RegisterCallbackEx(const BtsdkCallbackRecord* record, int32_t priority)
{
    // Unlike the third-party registration, this stores even a null handler. Handler() then still
    // returns null for that type.
    Call("Btsdk_RegisterCallbackEx", {record->type, record->handler != nullptr ? 1 : 0, priority});
    std::lock_guard<std::mutex> lock(S().mutex);
    S().handlers[record->type] = record->handler;
    return 0;
}

FAKE_EXPORT BtsdkResult Btsdk_RegisterGetStatusInfoCB4ThirdParty(BtsdkStatusHandler handler)
{
    Call("Btsdk_RegisterGetStatusInfoCB4ThirdParty", {handler != nullptr ? 1 : 0});
    return 0;
}

FAKE_EXPORT BtsdkResult Btsdk_SetStatusInfoFlag(uint16_t flag)
{
    Call("Btsdk_SetStatusInfoFlag", {flag});
    return 0;
}

FAKE_EXPORT BtsdkResult Btsdk_StopDeviceDiscovery()
{
    Call("Btsdk_StopDeviceDiscovery");
    return 0;
}

FAKE_EXPORT BtsdkResult Btsdk_StartDeviceDiscovery(uint32_t deviceClass, uint16_t maxCount, uint16_t duration)
{
    Call("Btsdk_StartDeviceDiscovery", {deviceClass, maxCount, duration});
    std::lock_guard<std::mutex> lock(S().mutex);
    // A scripted failure returns before any device is marked stored or any thread starts.
    if (S().discoveryResult != 0) {
        return S().discoveryResult;
    }
    std::vector<BtsdkHandle> answers;
    for (FakeBtDevice& d : S().devices) {
        // The stack keeps every device that answers.
        d.stored = d.stored || (S().inquiryStores && d.inquiryAnswers > 0);
        // Each device contributes inquiryAnswers entries in script order. For example, a device
        // with 3 answers produces three result calls in a row.
        for (int k = 0; k < d.inquiryAnswers; ++k) {
            answers.push_back(d.handle);
        }
    }
    // The handlers are read once, at start. A handler registered later is not used for this
    // inquiry.
    const auto result = reinterpret_cast<BtsdkInquiryResultHandler>(S().handlers[BtsdkEvent::InquiryResult]);
    const auto complete = reinterpret_cast<BtsdkInquiryCompleteHandler>(S().handlers[BtsdkEvent::InquiryComplete]);
    const bool completes = S().inquiryCompletes;
    // The answers arrive on the stack's own thread.
    S().threads.emplace_back([answers, result, complete, completes] {
        {
            std::lock_guard<std::mutex> lock(S().mutex);
            S().inquiryThreads.push_back(std::this_thread::get_id());
        }
        for (const BtsdkHandle device : answers) {
            if (result != nullptr) {
                result(device);
            }
        }
        if (completes && complete != nullptr) {
            complete();
        }
    });
    return 0;
}

FAKE_EXPORT BtsdkHandle Btsdk_StartEnumRemoteDevice(uint32_t flag, uint32_t deviceClass)
{
    Call("Btsdk_StartEnumRemoteDevice", {flag, deviceClass});
    std::lock_guard<std::mutex> lock(S().mutex);
    // Snapshots the stored devices' handles at start; Btsdk_EnumRemoteDevice then walks this
    // snapshot.
    g_enumDevices.clear();
    g_enumDeviceNext = 0;
    for (const FakeBtDevice& d : S().devices) {
        if (d.stored) {
            g_enumDevices.push_back(d.handle);
        }
    }
    return 77;
}

FAKE_EXPORT BtsdkHandle Btsdk_EnumRemoteDevice(BtsdkHandle, void*)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    // Returns the next handle from the snapshot, and 0 once it is exhausted. The enumeration
    // handle argument is ignored.
    return g_enumDeviceNext < g_enumDevices.size() ? g_enumDevices[g_enumDeviceNext++] : 0;
}

FAKE_EXPORT BtsdkResult Btsdk_EndEnumRemoteDevice(BtsdkHandle enumeration)
{
    Call("Btsdk_EndEnumRemoteDevice", {enumeration});
    return 0;
}

FAKE_EXPORT int32_t Btsdk_IsBluetoothHardwareExisted()
{
    Call("Btsdk_IsBluetoothHardwareExisted");
    return 1;
}

FAKE_EXPORT int32_t Btsdk_IsBluetoothReady()
{
    Call("Btsdk_IsBluetoothReady");
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().ready;
}

FAKE_EXPORT BtsdkResult Btsdk_StartBluetooth()
{
    Call("Btsdk_StartBluetooth");
    std::lock_guard<std::mutex> lock(S().mutex);
    // A test can set readyAfterStart to 0 to script a stack that stays unready even after a start.
    S().ready = S().readyAfterStart;
    return 0;
}

namespace {

// Service handles encode device*100 + index, and Btsdk_GetRemoteServiceAttributes decodes them
// with /100 and %100. For example, the second service of device 3 is 301. Without a browse,
// nothing is returned unless servicesCached is set. An unknown device yields a count of 0 with
// success.
BtsdkResult Services(const char* name, BtsdkHandle device, BtsdkHandle* services, uint32_t* count, bool browse)
{
    Call(name, {device, *count});
    std::lock_guard<std::mutex> lock(S().mutex);
    const FakeBtDevice* d = Find(device);
    uint32_t n = 0;
    if (d != nullptr && (browse || d->servicesCached)) {
        // The caller's *count is the capacity. Writing stops there, and *count is then set to the
        // number written.
        for (size_t k = 0; k < d->services.size() && n < *count; ++k) {
            services[n++] = device * 100 + static_cast<BtsdkHandle>(k);
        }
    }
    *count = n;
    return 0;
}

} // namespace

FAKE_EXPORT BtsdkResult Btsdk_GetRemoteServices(BtsdkHandle device, BtsdkHandle* services, uint32_t* count)
{
    return Services("Btsdk_GetRemoteServices", device, services, count, false);
}

FAKE_EXPORT BtsdkResult Btsdk_BrowseRemoteServices(BtsdkHandle device, BtsdkHandle* services, uint32_t* count)
{
    return Services("Btsdk_BrowseRemoteServices", device, services, count, true);
}

FAKE_EXPORT BtsdkResult Btsdk_GetRemoteServiceAttributes(BtsdkHandle service, BtsdkServiceAttributes* attributes)
{
    Call("Btsdk_GetRemoteServiceAttributes", {service, attributes->mask});
    std::lock_guard<std::mutex> lock(S().mutex);
    const FakeBtDevice* d = Find(service / 100);
    const size_t k = service % 100;
    if (d == nullptr || k >= d->services.size()) {
        return 1;
    }
    attributes->serviceClass = d->services[k];
    // Memory is allocated only for the serial-port class and is meant to go back through
    // Btsdk_FreeMemory, whose recorded calls let tests count the frees.
    attributes->extAttributes = attributes->serviceClass == BtsdkSerialPortClass ? std::malloc(8) : nullptr;
    return 0;
}

FAKE_EXPORT void Btsdk_FreeMemory(void* memory)
{
    Call("Btsdk_FreeMemory");
    std::free(memory);
}

FAKE_EXPORT uint32_t Btsdk_GetASerialNum()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    // Serial numbers count up from nextSerial, which is 100 after Reset. The number is taken and
    // recorded under one lock rather than through Call.
    const uint32_t serial = S().nextSerial++;
    S().calls.push_back(Text("Btsdk_GetASerialNum", {serial}));
    return serial;
}

FAKE_EXPORT int32_t Btsdk_PlugInVComm(uint32_t serial, uint32_t* comPort, uint32_t usage, uint32_t flag,
                                      uint32_t timeout)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    *comPort = S().nextPort++;
    g_serialPorts[serial] = *comPort;
    S().calls.push_back(Text("Btsdk_PlugInVComm", {serial, *comPort, usage, flag, timeout}));
    return 1;
}

FAKE_EXPORT BtsdkResult Btsdk_InitCommObj(uint8_t comPort, uint16_t serviceClass)
{
    Call("Btsdk_InitCommObj", {comPort, serviceClass});
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().initCommResult;
}

FAKE_EXPORT BtsdkResult Btsdk_ConnectEx(BtsdkHandle device, uint16_t serviceClass,
                                        const BtsdkSppParameters* parameters, BtsdkHandle* connection)
{
    Call("Btsdk_ConnectEx", {device, serviceClass, parameters->size, parameters->mask, parameters->comPort});
    std::lock_guard<std::mutex> lock(S().mutex);
    // A scripted failure returns before any connection is added.
    if (S().connectResult != 0) {
        return S().connectResult;
    }
    // A new connection takes its handle from nextConnection (500 after Reset) and its port from
    // the parameters. Role and service class keep FakeBtConnection's defaults.
    FakeBtConnection made;
    made.handle = S().nextConnection++;
    made.port = parameters->comPort;
    made.device = device;
    S().connections.push_back(made);
    *connection = made.handle;
    return 0;
}

FAKE_EXPORT void Btsdk_PlugOutVComm(uint32_t serial, uint32_t flag)
{
    Call("Btsdk_PlugOutVComm", {serial, flag});
}

FAKE_EXPORT BtsdkResult Btsdk_DeinitCommObj(uint8_t comPort)
{
    Call("Btsdk_DeinitCommObj", {comPort});
    return 0;
}

FAKE_EXPORT BtsdkResult Btsdk_UpdateRemoteDeviceName(BtsdkHandle device, uint8_t*, uint16_t* length)
{
    Call("Btsdk_UpdateRemoteDeviceName", {device, *length});
    // Only records the call; it always returns 1 and leaves the name buffer untouched.
    return 1;
}

FAKE_EXPORT uint32_t Btsdk_CommNumToSerialNum(uint32_t comPort)
{
    Call("Btsdk_CommNumToSerialNum", {comPort});
    std::lock_guard<std::mutex> lock(S().mutex);
    for (const auto& [serial, port] : g_serialPorts) {
        if (port == comPort) {
            return serial;
        }
    }
    // A port never plugged in gets a computed serial; for example, port 5 gives 1005.
    return 1000 + comPort;
}

FAKE_EXPORT BtsdkHandle Btsdk_StartEnumConnection()
{
    Call("Btsdk_StartEnumConnection");
    std::lock_guard<std::mutex> lock(S().mutex);
    // Copies the open connections, so a Btsdk_Disconnect during the walk does not change what is
    // enumerated.
    g_enumConnections = S().connections;
    g_enumConnectionNext = 0;
    return 55;
}

FAKE_EXPORT BtsdkHandle Btsdk_EnumConnection(BtsdkHandle, BtsdkConnectionProperties* properties)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    if (g_enumConnectionNext >= g_enumConnections.size()) {
        return 0;
    }
    const FakeBtConnection& c = g_enumConnections[g_enumConnectionNext++];
    *properties = BtsdkConnectionProperties{};
    properties->role = c.role;
    properties->device = c.device;
    properties->serviceClass = c.serviceClass;
    return c.handle;
}

FAKE_EXPORT BtsdkResult Btsdk_EndEnumConnection(BtsdkHandle enumeration)
{
    Call("Btsdk_EndEnumConnection", {enumeration});
    return 0;
}

FAKE_EXPORT uint16_t Btsdk_GetClientPort(BtsdkHandle connection)
{
    Call("Btsdk_GetClientPort", {connection});
    std::lock_guard<std::mutex> lock(S().mutex);
    for (const FakeBtConnection& c : S().connections) {
        if (c.handle == connection) {
            return c.port;
        }
    }
    // 0 means the connection handle is unknown.
    return 0;
}

FAKE_EXPORT BtsdkResult Btsdk_Disconnect(BtsdkHandle connection)
{
    Call("Btsdk_Disconnect", {connection});
    std::lock_guard<std::mutex> lock(S().mutex);
    // Removes every connection with this handle.
    std::erase_if(S().connections, [connection](const FakeBtConnection& c) { return c.handle == connection; });
    return 0;
}

FAKE_EXPORT BtsdkResult Btsdk_DeleteRemoteDeviceByHandle(BtsdkHandle device)
{
    Call("Btsdk_DeleteRemoteDeviceByHandle", {device});
    std::lock_guard<std::mutex> lock(S().mutex);
    if (FakeBtDevice* d = Find(device)) {
        // The device drops out of stored look-ups and enumerations. A later inquiry marks it
        // stored again if it answers while inquiryStores is set.
        d->stored = false;
    }
    return 0;
}

FAKE_EXPORT BtsdkResult Btsdk_Done()
{
    Call("Btsdk_Done");
    return 0;
}

FAKE_EXPORT BtsdkResult Btsdk_PairDevice(BtsdkHandle device)
{
    Call("Btsdk_PairDevice", {device});
    BtsdkResult result = 1;
    bool asksPin = false;
    bool asksAuthorization = false;
    {
        // Copies what it needs under the lock and releases it before raising events. Handler()
        // takes the same mutex, and a PIN handler may call Btsdk_PinCodeReply, which locks it too.
        // An unknown device returns 1 and raises nothing.
        std::lock_guard<std::mutex> lock(S().mutex);
        if (const FakeBtDevice* d = Find(device)) {
            result = d->pairResult;
            asksPin = d->asksPin;
            asksAuthorization = d->asksAuthorization;
        }
    }
    // Each event runs its handler on a separate thread that is joined, so pairing returns only
    // after the handlers have returned.
    if (asksPin) {
        S().RaisePinRequest(device);
    }
    if (asksAuthorization) {
        S().RaiseAuthorization(7, device);
    }
    return result;
}

FAKE_EXPORT BtsdkResult Btsdk_DeleteUnpairedDevicesByClass(uint32_t deviceClass)
{
    Call("Btsdk_DeleteUnpairedDevicesByClass", {deviceClass});
    return 0;
}

FAKE_EXPORT int32_t Btsdk_GetStoredDevicesByClass(uint32_t deviceClass, BtsdkHandle* devices, int32_t room)
{
    // The call records only whether an output array was given, not its address.
    Call("Btsdk_GetStoredDevicesByClass", {deviceClass, devices != nullptr ? 1 : 0, room});
    std::lock_guard<std::mutex> lock(S().mutex);
    int32_t n = 0;
    for (const FakeBtDevice& d : S().devices) {
        // Matches on major class unless storedLookupIgnoresClass is set.
        if (!d.stored || (!S().storedLookupIgnoresClass && MajorOf(d.deviceClass) != static_cast<int>(deviceClass))) {
            continue;
        }
        // A null array or a full room stops writing, but n keeps counting every match. For
        // example, 3 matches with room 2 write 2 handles and return 3, so a caller can ask for the
        // count first.
        if (devices != nullptr && n < room) {
            devices[n] = d.handle;
        }
        ++n;
    }
    return n;
}

#ifndef FAKE_WITHOUT_LAST_ENTRY
// When FAKE_WITHOUT_LAST_ENTRY is defined this export is absent, and a dlsym for it fails in that
// build of the library.
FAKE_EXPORT BtsdkResult Btsdk_GetAvailableExtSPPCOMPort(void*, uint32_t*)
{
    Call("Btsdk_GetAvailableExtSPPCOMPort");
    return 0;
}
#endif
