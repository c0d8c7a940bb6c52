/*
 * Drives a Bluetooth stack whose SDK library is opened at run time. LoadBsSdk finds the library
 * path, looks up every name in BsSdkEntryPointNames and binds the addresses into m_api in that
 * same order, or binds nothing. A scan initialises the stack and registers C handlers that reach
 * this object through one global pointer. It then runs a timed inquiry, builds a device table
 * filtered by major class, and pairs and plugs a virtual COM port into each device that offers the
 * serial-port service. PIN and authorization requests are answered on threads kept in m_replies.
 * m_operation serialises the public operations, and m_mutex guards the state the handlers share
 * with the scan.
 */
#include "spo2/links/BsSdk.h"

#include "common/text/CodePage.h"
#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "platform/BluetoothBackEnd.h"
#include "spo2/app/Options.h"
#include "spo2/app/UnicodeIniFile.h"
#include "spo2/links/PortEnumeration.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The settings section and key are read only by the default constructor's path, on the first
// LoadBsSdk call.
constexpr const wchar_t* BluetoothSection = L"Bluetooth";
constexpr const wchar_t* FirstStackLibraryKey = L"FirstStackLibrary";

// A linear search; the device and connection lists stay small, at most DeviceTableSize entries.
bool Contains(const std::vector<BtsdkHandle>& list, BtsdkHandle value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The stack's handlers carry no context: they reach the object that registered them.
std::mutex g_handlerMutex;
// Only one object receives events at a time: the last one to register callbacks replaces any
// earlier target.
BsSdkStack* g_handlerTarget = nullptr;

void SetHandlerTarget(BsSdkStack* target)
{
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    g_handlerTarget = target;
}

// Compares before clearing, so an object being destroyed does not detach a different stack that
// registered after it.
void ClearHandlerTarget(BsSdkStack* target)
{
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    if (g_handlerTarget == target) {
        g_handlerTarget = nullptr;
    }
}

// Each trampoline holds g_handlerMutex for the whole call. ClearHandlerTarget takes the same
// mutex, so a destructor cannot pass it while a handler is still running on a stack thread.
extern "C" void BtsdkOnInquiryResult(BtsdkHandle device)
{
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    if (g_handlerTarget != nullptr) {
        g_handlerTarget->OnInquiryResult(device);
    }
}

extern "C" void BtsdkOnInquiryComplete()
{
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    if (g_handlerTarget != nullptr) {
        g_handlerTarget->OnInquiryComplete();
    }
}

extern "C" void BtsdkOnConnectionEvent(uint32_t eventType, const BtsdkConnectionProperties* properties)
{
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    if (g_handlerTarget != nullptr) {
        g_handlerTarget->OnConnectionEvent(eventType, properties);
    }
}

// With no target it returns 0, which tells the stack the program will not answer this request.
extern "C" int32_t BtsdkOnPinRequest(BtsdkHandle device)
{
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    return g_handlerTarget != nullptr ? g_handlerTarget->OnPinRequest(device) : 0;
}

extern "C" int32_t BtsdkOnAuthorization(BtsdkHandle service, BtsdkHandle device)
{
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    return g_handlerTarget != nullptr ? g_handlerTarget->OnAuthorization(service, device) : 0;
}

// Returns 1 without reading the key; the handler only logs that one arrived.
extern "C" int32_t BtsdkOnLinkKey(BtsdkHandle, const uint8_t*)
{
    std::fputs("Received the link key of this device handle.\n", stdout);
    return 1;
}

extern "C" void BtsdkOnAuthenticationFailed(BtsdkHandle device)
{
    std::printf("Authentication Failed! the device handle is:%x\n", device);
}

// Registered so the stack has a status handler; every value it reports is ignored.
extern "C" void BtsdkOnStatusInfo(uint32_t, uint32_t) {}

template <typename Handler>
BtsdkCallbackRecord Record(uint16_t type, Handler handler)
{
    // The registration record holds the handler as void*, so each handler's real signature must
    // match what the stack expects for that event type.
    return BtsdkCallbackRecord{type, reinterpret_cast<void*>(handler)};
}

} // namespace

// ---- The library -------------------------------------------------------------------------------

BsSdkModule::BsSdkModule(const std::string& path)
{
    // An empty path leaves m_handle null, so Loaded() is false and Symbol returns null. RTLD_NOW
    // resolves the library's own references at open time, so a broken library fails here rather
    // than on a later call.
    if (!path.empty()) {
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
}

BsSdkModule::~BsSdkModule()
{
    if (m_handle != nullptr) {
        // After dlclose, any function pointer taken from this module is dangling. The holder must
        // therefore outlive every use of m_api.
        dlclose(m_handle);
    }
}

void* BsSdkModule::Symbol(const char* name) const
{
    return m_handle != nullptr ? dlsym(m_handle, name) : nullptr;
}

const std::vector<const char*>& BsSdkEntryPointNames()
{
    // Binding walks this list by index, so the order here must match the bind calls in LoadBsSdk
    // one for one (42 names).
    static const std::vector<const char*> names = {
        "Btsdk_Init",
        "Btsdk_IsServerConnected",
        "Btsdk_GetRemoteDeviceClass",
        "Btsdk_GetRemoteDeviceAddress",
        "Btsdk_GetRemoteDeviceName",
        "Btsdk_PinCodeReply",
        "Btsdk_AuthorizationResponse",
        "Btsdk_RegisterCallback4ThirdParty",
        "Btsdk_RegisterCallbackEx",
        "Btsdk_RegisterGetStatusInfoCB4ThirdParty",
        "Btsdk_SetStatusInfoFlag",
        "Btsdk_StopDeviceDiscovery",
        "Btsdk_StartDeviceDiscovery",
        "Btsdk_StartEnumRemoteDevice",
        "Btsdk_EnumRemoteDevice",
        "Btsdk_EndEnumRemoteDevice",
        "Btsdk_IsBluetoothHardwareExisted",
        "Btsdk_IsBluetoothReady",
        "Btsdk_StartBluetooth",
        "Btsdk_GetRemoteServices",
        "Btsdk_BrowseRemoteServices",
        "Btsdk_GetRemoteServiceAttributes",
        "Btsdk_FreeMemory",
        "Btsdk_GetASerialNum",
        "Btsdk_PlugInVComm",
        "Btsdk_InitCommObj",
        "Btsdk_ConnectEx",
        "Btsdk_PlugOutVComm",
        "Btsdk_DeinitCommObj",
        "Btsdk_UpdateRemoteDeviceName",
        "Btsdk_CommNumToSerialNum",
        "Btsdk_StartEnumConnection",
        "Btsdk_EnumConnection",
        "Btsdk_EndEnumConnection",
        "Btsdk_GetClientPort",
        "Btsdk_Disconnect",
        "Btsdk_DeleteRemoteDeviceByHandle",
        "Btsdk_Done",
        "Btsdk_PairDevice",
        "Btsdk_DeleteUnpairedDevicesByClass",
        "Btsdk_GetStoredDevicesByClass",
        "Btsdk_GetAvailableExtSPPCOMPort",
    };
    return names;
}

// ---- Loading -----------------------------------------------------------------------------------

BsSdkStack::BsSdkStack() : m_pathFromSettings(true) {}

// m_pathFromSettings stays false, so the settings are never read and an empty libraryPath means no
// library at all.
BsSdkStack::BsSdkStack(std::wstring libraryPath, PortLister presentPorts)
    : m_libraryPath(std::move(libraryPath)), m_presentPorts(std::move(presentPorts))
{
}

BsSdkStack::~BsSdkStack()
{
    // The order matters. CancelScan wakes any inquiry wait, ClearHandlerTarget stops stack events
    // from reaching this object, and JoinReplies waits for reply threads that hold a reference to
    // m_api.
    CancelScan();
    ClearHandlerTarget(this);
    JoinReplies();
}

bool BsSdkStack::LoadBsSdk()
{
    // The path is read and the library opened only once. Later calls reuse m_module even if the
    // settings change, and a failed open is not retried.
    if (!m_loadTried) {
        m_loadTried = true;
        if (m_pathFromSettings) {
            GetSpO2Ini().GetValue(BluetoothSection, FirstStackLibraryKey, m_libraryPath);
        }
        if (!m_libraryPath.empty()) {
            m_module = std::make_unique<BsSdkModule>(Paths::Resolve(m_libraryPath).string());
        }
    }
    // With no loaded library nothing can have been bound.
    if (!m_module || !m_module->Loaded()) {
        return m_bound;
    }
    if (m_bound) {
        return true;
    }
    const std::vector<const char*>& names = BsSdkEntryPointNames();
    std::vector<void*> found;
    for (const char* name : names) {
        found.push_back(m_module->Symbol(name));
    }
    // If any name is missing, m_api stays all null and false is returned. The next call looks the
    // names up again in the same module.
    if (std::find(found.begin(), found.end(), nullptr) != found.end()) {
        return false;
    }
    size_t k = 0;
    // Casts the k-th address to the field's exact pointer type and advances k. The sequence of
    // bind calls below is therefore the contract with the names list.
    const auto bind = [&found, &k](auto& pointer) {
        pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(found[k++]);
    };
    BsSdkEntryPoints& a = m_api;
    bind(a.Init);
    bind(a.IsServerConnected);
    bind(a.GetRemoteDeviceClass);
    bind(a.GetRemoteDeviceAddress);
    bind(a.GetRemoteDeviceName);
    bind(a.PinCodeReply);
    bind(a.AuthorizationResponse);
    bind(a.RegisterCallback4ThirdParty);
    bind(a.RegisterCallbackEx);
    bind(a.RegisterGetStatusInfoCB4ThirdParty);
    bind(a.SetStatusInfoFlag);
    bind(a.StopDeviceDiscovery);
    bind(a.StartDeviceDiscovery);
    bind(a.StartEnumRemoteDevice);
    bind(a.EnumRemoteDevice);
    bind(a.EndEnumRemoteDevice);
    bind(a.IsBluetoothHardwareExisted);
    bind(a.IsBluetoothReady);
    bind(a.StartBluetooth);
    bind(a.GetRemoteServices);
    bind(a.BrowseRemoteServices);
    bind(a.GetRemoteServiceAttributes);
    bind(a.FreeMemory);
    bind(a.GetASerialNum);
    bind(a.PlugInVComm);
    bind(a.InitCommObj);
    bind(a.ConnectEx);
    bind(a.PlugOutVComm);
    bind(a.DeinitCommObj);
    bind(a.UpdateRemoteDeviceName);
    bind(a.CommNumToSerialNum);
    bind(a.StartEnumConnection);
    bind(a.EnumConnection);
    bind(a.EndEnumConnection);
    bind(a.GetClientPort);
    bind(a.Disconnect);
    bind(a.DeleteRemoteDeviceByHandle);
    bind(a.Done);
    bind(a.PairDevice);
    bind(a.DeleteUnpairedDevicesByClass);
    bind(a.GetStoredDevicesByClass);
    bind(a.GetAvailableExtSPPCOMPort);
    // k reaches names.size() only when each name got exactly one bind; a name added without a bind
    // leaves m_bound false.
    m_bound = k == names.size();
    return m_bound;
}

bool BsSdkStack::BtsdkInitialise()
{
    // A server that reports itself connected (1) needs no Init; otherwise Init must return 0.
    if (m_api.IsServerConnected() == 1) {
        return true;
    }
    return m_api.Init() == 0;
}

void BsSdkStack::BtsdkRegisterCallbacks()
{
    // The target is set before any registration, so the first event the stack delivers already
    // finds this object.
    SetHandlerTarget(this);
    const auto plain = [this](const BtsdkCallbackRecord& record) { m_api.RegisterCallback4ThirdParty(&record); };
    const auto urgent = [this](const BtsdkCallbackRecord& record) { m_api.RegisterCallbackEx(&record, 3); };
    plain(Record(BtsdkEvent::InquiryResult, &BtsdkOnInquiryResult));
    plain(Record(BtsdkEvent::InquiryComplete, &BtsdkOnInquiryComplete));
    plain(Record(BtsdkEvent::Connection, &BtsdkOnConnectionEvent));
    // The PIN and authorization handlers go through RegisterCallbackEx with priority 3; the other
    // handlers use the plain registration.
    urgent(Record(BtsdkEvent::PinRequest, &BtsdkOnPinRequest));
    urgent(Record(BtsdkEvent::Authorization, &BtsdkOnAuthorization));
    plain(Record(BtsdkEvent::LinkKey, &BtsdkOnLinkKey));
    plain(Record(BtsdkEvent::AuthenticationFailed, &BtsdkOnAuthenticationFailed));
    m_api.RegisterGetStatusInfoCB4ThirdParty(&BtsdkOnStatusInfo);
    m_api.SetStatusInfoFlag(2);
}

void BsSdkStack::BtsdkUnregisterCallbacks()
{
    // Only the inquiry and connection handlers are removed. The PIN, authorization, link-key and
    // authentication-failed registrations, and g_handlerTarget, are left as they are.
    for (const uint16_t type : {BtsdkEvent::InquiryResult, BtsdkEvent::InquiryComplete, BtsdkEvent::Connection}) {
        const BtsdkCallbackRecord record{type, nullptr};
        m_api.RegisterCallback4ThirdParty(&record);
    }
}

// ---- Handlers ----------------------------------------------------------------------------------

void BsSdkStack::OnInquiryResult(BtsdkHandle device)
{
    uint32_t deviceClass = 0;
    // The class is read before m_mutex is taken, so the library call never runs under the lock.
    m_api.GetRemoteDeviceClass(device, &deviceClass);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Results after the wait belong to no scan; the table never grows past its size.
    if (!m_collecting || m_devices.size() >= static_cast<size_t>(DeviceTableSize)) {
        return;
    }
    // A filter of 0 accepts every class; otherwise the device's major class must equal the filter
    // exactly.
    if (m_classFilter == 0 || MajorClassOf(deviceClass) == m_classFilter) {
        m_devices.push_back(device);
    }
}

void BsSdkStack::OnInquiryComplete()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The flag is set under the lock before the notify, so the predicate in BtsdkDiscover
        // cannot miss the completion.
        m_inquiryDone = true;
    }
    m_inquiryEvent.notify_all();
}

void BsSdkStack::OnConnectionEvent(uint32_t eventType, const BtsdkConnectionProperties* properties)
{
    // The stack may fill all 32 bytes without a terminator. Index 32 is forced to NUL so printf
    // stops there; with null properties the name prints as empty.
    char name[33] = {};
    if (properties != nullptr) {
        uint8_t address[6] = {};
        m_api.GetRemoteDeviceAddress(properties->device, address);
        uint16_t length = 32;
        m_api.GetRemoteDeviceName(properties->device, reinterpret_cast<uint8_t*>(name), &length);
        name[32] = '\0';
    }
    switch (eventType) {
    case 1: std::printf("Receive BTSDK_APP_EV_CONN_IND from %s\n", name); break;
    case 2: std::printf("Receive BTSDK_APP_EV_DISC_IND from %s\n", name); break;
    case 7: std::printf("Receive BTSDK_APP_EV_CONN_CFM to %s\n", name); break;
    case 8: std::printf("Receive BTSDK_APP_EV_DISC_CFM to %s\n", name); break;
    default: std::printf("Receive unknown message %04x\n", eventType); break;
    }
}

bool BsSdkStack::IsScanDevice(BtsdkHandle device) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // True only while BtsdkScanComPorts is between setting and clearing m_scanning, and only for
    // devices in the current table.
    return m_scanning && Contains(m_devices, device);
}

int32_t BsSdkStack::OnPinRequest(BtsdkHandle device)
{
    std::fputs("Create other thread to handle this event\n", stdout);
    std::wstring pin;
    // The PIN comes from GetBluetoothPin. The wide copy is zeroed on every path once it has been
    // converted or rejected.
    if (!GetBluetoothPin(pin)) {
        return 0;
    }
    // Only the devices this scan is pairing are answered; the stack asks the user for others.
    if (!IsScanDevice(device)) {
        std::fill(pin.begin(), pin.end(), L'\0');
        return 0;
    }
    std::string bytes = CodePage::WideToAnsi(pin);
    std::fill(pin.begin(), pin.end(), L'\0');
    // The limit applies to the converted bytes. For example, 16 single-byte characters are
    // answered, but 17 are refused with a log entry.
    if (bytes.size() > MaxPinBytes) {
        std::fill(bytes.begin(), bytes.end(), '\0');
        WriteLog(L"The Bluetooth PIN is longer than 16 bytes: the pairing request is not answered.");
        return 0;
    }
    BsSdkEntryPoints& api = m_api;
    // The handler returns 1 before the reply is sent: the stack is told to wait, and the thread
    // calls PinCodeReply and then zeroes its captured copy. The thread uses this object's m_api,
    // so it must be joined before the object goes.
    StartReply([&api, device, bytes]() mutable {
        api.PinCodeReply(device, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint16_t>(bytes.size()));
        std::fill(bytes.begin(), bytes.end(), '\0');
    });
    return 1;
}

int32_t BsSdkStack::OnAuthorization(BtsdkHandle service, BtsdkHandle device)
{
    std::fputs("Authentication event is handled by the third party.\n", stdout);
    // Devices outside the running scan get 0, so this program gives no answer for them.
    if (!IsScanDevice(device)) {
        return 0;
    }
    std::fputs("Create other thread to handle this event\n", stdout);
    BsSdkEntryPoints& api = m_api;
    // The answer is always 1, sent on a reply thread after the handler has returned.
    StartReply([&api, service, device] { api.AuthorizationResponse(service, device, 1); });
    return 1;
}

void BsSdkStack::StartReply(std::function<void()> reply)
{
    std::lock_guard<std::mutex> lock(m_replyMutex);
    // Constructing the std::thread starts the reply at once. It is stored until the next
    // JoinReplies.
    m_replies.emplace_back(std::move(reply));
}

void BsSdkStack::JoinReplies()
{
    std::vector<std::thread> replies;
    {
        std::lock_guard<std::mutex> lock(m_replyMutex);
        // Swapping under the lock and joining outside it means a handler can add a reply meanwhile
        // without blocking. Threads added after the swap wait for the next join.
        replies.swap(m_replies);
    }
    for (std::thread& reply : replies) {
        reply.join();
    }
}

// ---- Devices -----------------------------------------------------------------------------------

void BsSdkStack::BtsdkDiscover(int filter)
{
    {
        // Resetting under the lock before discovery starts drops earlier results and reopens
        // collection for OnInquiryResult.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_devices.clear();
        m_classFilter = filter;
        m_inquiryDone = false;
        m_collecting = true;
    }
    // Any discovery still running is stopped first, so this scan starts its own inquiry.
    m_api.StopDeviceDiscovery();
    if (m_api.StartDeviceDiscovery(0, 0, 3) != 0) {
        std::fputs("Fail to initiate device searching!\n", stdout);
    } else {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Waits at most m_inquiryWait (10000 ms unless SetInquiryWait changed it) for
        // OnInquiryComplete or CancelScan; a timeout ends the wait the same way. Collection closes
        // while the lock is still held, so late results are dropped.
        m_inquiryEvent.wait_for(lock, m_inquiryWait, [this] { return m_inquiryDone || m_cancel.load(); });
        m_collecting = false;
        lock.unlock();
        BtsdkFilterDevices(filter);
    }
    // Also reached when discovery fails to start, so m_collecting never stays true.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_collecting = false;
}

void BsSdkStack::BtsdkEnumStoredDevices()
{
    std::vector<BtsdkHandle> devices;
    // A zero enumeration handle means nothing to list, and the table becomes empty.
    const BtsdkHandle enumeration = m_api.StartEnumRemoteDevice(0, 0);
    if (enumeration != 0) {
        // At most DeviceTableSize devices are kept. If the stack lists 150, only the first 100 are
        // kept.
        while (devices.size() < static_cast<size_t>(DeviceTableSize)) {
            const BtsdkHandle device = m_api.EnumRemoteDevice(enumeration, nullptr);
            if (device == 0) {
                break;
            }
            devices.push_back(device);
        }
        m_api.EndEnumRemoteDevice(enumeration);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // This replaces the discovery results outright with the stack's stored devices.
    m_devices = std::move(devices);
}

void BsSdkStack::BtsdkFilterDevices(int filter)
{
    // Works on a copy, so each library call runs without m_mutex held; only the final swap takes
    // the lock.
    std::vector<BtsdkHandle> devices = Devices();
    std::vector<BtsdkHandle> kept;
    for (const BtsdkHandle device : devices) {
        uint32_t deviceClass = 0;
        m_api.GetRemoteDeviceClass(device, &deviceClass);
        if (filter != 0 && MajorClassOf(deviceClass) != filter) {
            continue;
        }
        // Name and address are read as the stack's own record of the device; nothing uses them.
        uint8_t name[33] = {};
        uint16_t length = 32;
        // When reading the name fails, the length is reset to 32 and the stack is asked to update
        // the name.
        if (m_api.GetRemoteDeviceName(device, name, &length) != 0) {
            length = 32;
            m_api.UpdateRemoteDeviceName(device, name, &length);
        }
        uint8_t address[6] = {};
        m_api.GetRemoteDeviceAddress(device, address);
        kept.push_back(device);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_devices = std::move(kept);
}

int BsSdkStack::BtsdkRefreshDevices(int filter, const std::vector<BtsdkHandle>& ownConnections)
{
    // The client serial links this program made last time; other programs' stay.
    DisconnectOwn(0, ownConnections, true);

    // The stack forgets the devices of the class it knew, so that they pair afresh; with no
    // class every pairing of the machine would go, so then none does.
    if (filter != 0) {
        // The first call, with no buffer and no room, returns the count. The second call fills up
        // to DeviceTableSize handles.
        const int32_t stored = m_api.GetStoredDevicesByClass(static_cast<uint32_t>(filter), nullptr, 0);
        if (stored > 0) {
            std::vector<BtsdkHandle> handles(DeviceTableSize, 0);
            m_api.GetStoredDevicesByClass(static_cast<uint32_t>(filter), handles.data(), DeviceTableSize);
            // The count is capped to the buffer. With 130 stored devices, only the first 100
            // handles are examined.
            const int n = std::min<int>(stored, DeviceTableSize);
            for (int k = 0; k < n; ++k) {
                uint32_t deviceClass = 0;
                // Each handle is checked again: a zero handle, a failed class lookup or another
                // major class is skipped, not deleted.
                if (handles[static_cast<size_t>(k)] == 0 ||
                    m_api.GetRemoteDeviceClass(handles[static_cast<size_t>(k)], &deviceClass) != 0 ||
                    MajorClassOf(deviceClass) != filter) {
                    continue;
                }
                m_api.DeleteRemoteDeviceByHandle(handles[static_cast<size_t>(k)]);
            }
        }
    }

    // The order is discover, then replace the table with the stored devices, then filter again.
    // The stored list is not filtered by class until this last step.
    BtsdkDiscover(filter);
    BtsdkEnumStoredDevices();
    BtsdkFilterDevices(filter);
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_devices.size());
}

int BsSdkStack::BtsdkHasSppService(BtsdkHandle device)
{
    // Returns -1 for a null handle, 1 when a serial-port service is found and 0 otherwise.
    if (device == 0) {
        return -1;
    }
    std::vector<BtsdkHandle> services(ServiceTableSize, 0);
    uint32_t count = ServiceTableSize;
    m_api.GetRemoteServices(device, services.data(), &count);
    // The stack's known services are used first. A remote browse runs only when none are known.
    if (count == 0) {
        count = ServiceTableSize;
        m_api.BrowseRemoteServices(device, services.data(), &count);
    }
    // Clamped in case the stack reports more services than the 32-entry buffer holds.
    count = std::min<uint32_t>(count, ServiceTableSize);
    for (uint32_t k = 0; k < count; ++k) {
        BtsdkServiceAttributes attributes{};
        attributes.mask = 3;
        if (m_api.GetRemoteServiceAttributes(services[k], &attributes) == 0 &&
            attributes.serviceClass == BtsdkSerialPortClass) {
            if (attributes.extAttributes != nullptr) {
                m_api.FreeMemory(attributes.extAttributes);
            }
            return 1;
        }
    }
    return 0;
}

bool BsSdkStack::BtsdkConnectSpp(BtsdkHandle device, int& port, BtsdkHandle& connection)
{
    // Connecting needs a serial number, a plugged-in virtual COM port, an initialised comm object
    // and then ConnectEx, in that order.
    const uint32_t serial = m_api.GetASerialNum();
    uint32_t comPort = 0;
    m_api.PlugInVComm(serial, &comPort, 1, 0x11, 2200);
    // The port number passes as one byte to InitCommObj, the parameters and DeinitCommObj, so it
    // is carried intact only up to 255.
    if (m_api.InitCommObj(static_cast<uint8_t>(comPort), BtsdkSerialPortClass) == 0) {
        const BtsdkSppParameters parameters{8, 0, static_cast<uint8_t>(comPort)};
        BtsdkHandle made = 0;
        if (m_api.ConnectEx(device, BtsdkSerialPortClass, &parameters, &made) == 0) {
            port = static_cast<int>(comPort);
            connection = made;
            std::printf("Connect remote SPP Service with local COM%d\n", port);
            return true;
        }
    }
    // Any failure after plug-in undoes both the port and the comm object. The port is reported
    // only on success.
    m_api.PlugOutVComm(serial, 0x10);
    m_api.DeinitCommObj(static_cast<uint8_t>(comPort));
    return false;
}

// ---- The operations ----------------------------------------------------------------------------

bool BsSdkStack::BtsdkScanComPorts(std::vector<int>& ports)
{
    std::lock_guard<std::mutex> operation(m_operation);
    ports.clear();
    std::vector<BtsdkHandle> previous;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        previous.swap(m_connections);
    }
    // Cleared at the start, so a CancelScan issued before this call has no effect on it.
    m_cancel = false;
    if (IsBluetoothSearchDisabled()) {
        return false;
    }
    if (!LoadBsSdk() || !BtsdkInitialise()) {
        return false;
    }
    // Answers of an earlier scan have been given by now.
    JoinReplies();
    BtsdkRegisterCallbacks();
    // Bluetooth is started at most once. If it is still not ready, the scan gives up with no
    // ports.
    if (m_api.IsBluetoothReady() != 1) {
        m_api.StartBluetooth();
        if (m_api.IsBluetoothReady() != 1) {
            return false;
        }
    }
    // A negative configured class means no filter (0).
    const int filter = BluetoothSearchMajorClass() < 0 ? 0 : BluetoothSearchMajorClass();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set before refreshing, so PIN and authorization requests for table devices are answered
        // during discovery and pairing.
        m_scanning = true;
    }
    BtsdkRefreshDevices(filter, previous);
    for (const BtsdkHandle device : Devices()) {
        // CancelScan is checked between devices; a connection already under way is finished first.
        if (m_cancel) {
            break;
        }
        // Only devices that offer the serial-port service and pair with result 0 are connected.
        if (BtsdkHasSppService(device) != 1 || m_api.PairDevice(device) != 0) {
            continue;
        }
        int port = 0;
        BtsdkHandle connection = 0;
        if (BtsdkConnectSpp(device, port, connection)) {
            ports.push_back(port);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_connections.push_back(connection);
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_scanning = false;
    }
    // True when at least one port was connected.
    return !ports.empty();
}

void BsSdkStack::PlugOut(int port)
{
    // The COM number is mapped back to the stack's serial number before the port is plugged out.
    m_api.PlugOutVComm(m_api.CommNumToSerialNum(static_cast<uint32_t>(port)), 0x10);
}

bool BsSdkStack::ReleaseComPort(int port)
{
    std::lock_guard<std::mutex> operation(m_operation);
    // Nothing was ever bound, so there is nothing to release.
    if (!m_bound) {
        return true;
    }
    std::vector<int> present;
    if (m_presentPorts) {
        // The lister's return value is ignored; only the filled list counts.
        m_presentPorts(present);
    } else {
        GetSerialCommPorts(present);
    }
    // A port the machine no longer lists counts as already released.
    if (std::find(present.begin(), present.end(), port) == present.end()) {
        return true;
    }
    PlugOut(port);
    // True only when DeinitCommObj returns 0.
    return m_api.DeinitCommObj(static_cast<uint8_t>(port)) == 0;
}

void BsSdkStack::DisconnectOwn(int keep, const std::vector<BtsdkHandle>& own, bool clientsOnly)
{
    std::vector<BtsdkHandle> drop;
    const BtsdkHandle enumeration = m_api.StartEnumConnection();
    if (enumeration == 0) {
        return;
    }
    // Connections are collected first and disconnected only after EndEnumConnection, so the
    // enumeration is not changed while it runs.
    for (;;) {
        BtsdkConnectionProperties properties{};
        const BtsdkHandle connection = m_api.EnumConnection(enumeration, &properties);
        if (connection == 0) {
            break;
        }
        // A connection is kept out unless it uses the serial-port class, is listed in own and,
        // when clientsOnly is set, has role 2 in its two low bits.
        if (properties.serviceClass != BtsdkSerialPortClass || (clientsOnly && (properties.role & 3u) != 2u) ||
            !Contains(own, connection)) {
            continue;
        }
        drop.push_back(connection);
    }
    m_api.EndEnumConnection(enumeration);
    for (const BtsdkHandle connection : drop) {
        const int port = m_api.GetClientPort(connection);
        // A keep of 0 drops all matches. With keep 5 and connections on ports 5 and 7, only port 7
        // is dropped.
        if (port == keep && keep != 0) {
            continue;
        }
        m_api.Disconnect(connection);
        PlugOut(port);
        m_api.DeinitCommObj(static_cast<uint8_t>(port));
    }
}

void BsSdkStack::BtsdkDisconnectOthers(int keep)
{
    std::lock_guard<std::mutex> operation(m_operation);
    if (!LoadBsSdk()) {
        return;
    }
    // Drops every serial-port connection the last scan made, in any role, except the one on port
    // keep.
    DisconnectOwn(keep, Connections(), false);
}

void BsSdkStack::BtsdkShutdown()
{
    std::lock_guard<std::mutex> operation(m_operation);
    if (!LoadBsSdk()) {
        return;
    }
    // The order is: disconnect this program's ports, remove the status handler and the event
    // handlers, end the stack with Done, then join any reply thread.
    DisconnectOwn(0, Connections(), false);
    m_api.RegisterGetStatusInfoCB4ThirdParty(nullptr);
    BtsdkUnregisterCallbacks();
    m_api.Done();
    JoinReplies();
}

void BsSdkStack::CancelScan()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Setting the flag under m_mutex ensures the inquiry wait's predicate check cannot slip
        // between the store and the notify.
        m_cancel = true;
    }
    m_inquiryEvent.notify_all();
}

std::vector<BtsdkHandle> BsSdkStack::Devices() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy, so callers iterate without holding m_mutex while the handlers keep writing.
    return m_devices;
}

std::vector<BtsdkHandle> BsSdkStack::Connections() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections;
}

BsSdkStack& GetBsSdkStack()
{
    // Created on the first call and destroyed at program exit, when its destructor cancels any
    // scan and joins the reply threads.
    static BsSdkStack stack;
    return stack;
}
