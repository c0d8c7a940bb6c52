// The IVT Bluetooth stack, reached through its SDK library loaded at run time: finds the
// oximeters, pairs them and connects their serial-port service to new serial ports, and
// gives those ports back. Without the library (SpO2.ini [Bluetooth] "FirstStackLibrary"
// empty, missing or lacking an entry point) every operation does nothing and a scan finds
// nothing.
#pragma once

#include "spo2/links/BluetoothStacks.h"
#include "spo2/links/BsSdkApi.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The loaded library; released when the holder goes.
class BsSdkModule {
public:
    explicit BsSdkModule(const std::string& path);
    ~BsSdkModule();
    BsSdkModule(const BsSdkModule&) = delete;
    BsSdkModule& operator=(const BsSdkModule&) = delete;

    bool Loaded() const { return m_handle != nullptr; }
    void* Symbol(const char* name) const;

private:
    void* m_handle = nullptr;
};

// The entry points, bound by name; all 42 or none.
struct BsSdkEntryPoints {
    Btsdk_Init_t Init = nullptr;
    Btsdk_IsServerConnected_t IsServerConnected = nullptr;
    Btsdk_GetRemoteDeviceClass_t GetRemoteDeviceClass = nullptr;
    Btsdk_GetRemoteDeviceAddress_t GetRemoteDeviceAddress = nullptr;
    Btsdk_GetRemoteDeviceName_t GetRemoteDeviceName = nullptr;
    Btsdk_PinCodeReply_t PinCodeReply = nullptr;
    Btsdk_AuthorizationResponse_t AuthorizationResponse = nullptr;
    Btsdk_RegisterCallback4ThirdParty_t RegisterCallback4ThirdParty = nullptr;
    Btsdk_RegisterCallbackEx_t RegisterCallbackEx = nullptr;
    Btsdk_RegisterGetStatusInfoCB4ThirdParty_t RegisterGetStatusInfoCB4ThirdParty = nullptr;
    Btsdk_SetStatusInfoFlag_t SetStatusInfoFlag = nullptr;
    Btsdk_StopDeviceDiscovery_t StopDeviceDiscovery = nullptr;
    Btsdk_StartDeviceDiscovery_t StartDeviceDiscovery = nullptr;
    Btsdk_StartEnumRemoteDevice_t StartEnumRemoteDevice = nullptr;
    Btsdk_EnumRemoteDevice_t EnumRemoteDevice = nullptr;
    Btsdk_EndEnumRemoteDevice_t EndEnumRemoteDevice = nullptr;
    Btsdk_IsBluetoothHardwareExisted_t IsBluetoothHardwareExisted = nullptr;
    Btsdk_IsBluetoothReady_t IsBluetoothReady = nullptr;
    Btsdk_StartBluetooth_t StartBluetooth = nullptr;
    Btsdk_GetRemoteServices_t GetRemoteServices = nullptr;
    Btsdk_BrowseRemoteServices_t BrowseRemoteServices = nullptr;
    Btsdk_GetRemoteServiceAttributes_t GetRemoteServiceAttributes = nullptr;
    Btsdk_FreeMemory_t FreeMemory = nullptr;
    Btsdk_GetASerialNum_t GetASerialNum = nullptr;
    Btsdk_PlugInVComm_t PlugInVComm = nullptr;
    Btsdk_InitCommObj_t InitCommObj = nullptr;
    Btsdk_ConnectEx_t ConnectEx = nullptr;
    Btsdk_PlugOutVComm_t PlugOutVComm = nullptr;
    Btsdk_DeinitCommObj_t DeinitCommObj = nullptr;
    Btsdk_UpdateRemoteDeviceName_t UpdateRemoteDeviceName = nullptr;
    Btsdk_CommNumToSerialNum_t CommNumToSerialNum = nullptr;
    Btsdk_StartEnumConnection_t StartEnumConnection = nullptr;
    Btsdk_EnumConnection_t EnumConnection = nullptr;
    Btsdk_EndEnumConnection_t EndEnumConnection = nullptr;
    Btsdk_GetClientPort_t GetClientPort = nullptr;
    Btsdk_Disconnect_t Disconnect = nullptr;
    Btsdk_DeleteRemoteDeviceByHandle_t DeleteRemoteDeviceByHandle = nullptr;
    Btsdk_Done_t Done = nullptr;
    Btsdk_PairDevice_t PairDevice = nullptr;
    Btsdk_DeleteUnpairedDevicesByClass_t DeleteUnpairedDevicesByClass = nullptr;
    Btsdk_GetStoredDevicesByClass_t GetStoredDevicesByClass = nullptr;
    Btsdk_GetAvailableExtSPPCOMPort_t GetAvailableExtSPPCOMPort = nullptr;
};

// The names of the entry points, in binding order.
const std::vector<const char*>& BsSdkEntryPointNames();

class BsSdkStack : public IvtStack {
public:
    static constexpr int DeviceTableSize = 100;
    static constexpr int ServiceTableSize = 32;
    static constexpr int InquiryWaitMs = 10000;
    static constexpr size_t MaxPinBytes = 16;

    using PortLister = std::function<bool(std::vector<int>&)>;

    // The library named in the settings, looked up on the first load.
    BsSdkStack();
    // The library at libraryPath (empty: none); presentPorts lists the machine's serial ports
    // (null: the system's).
    BsSdkStack(std::wstring libraryPath, PortLister presentPorts);
    ~BsSdkStack() override;
    BsSdkStack(const BsSdkStack&) = delete;
    BsSdkStack& operator=(const BsSdkStack&) = delete;

    // Loads the library on the first call and binds the entry points; true when all are bound.
    bool LoadBsSdk();

    bool BtsdkScanComPorts(std::vector<int>& ports) override;
    void BtsdkReleaseComPort(int port) override { ReleaseComPort(port); }
    // False when the stack could not give the port back.
    bool ReleaseComPort(int port);
    void BtsdkDisconnectOthers(int keep) override;
    void BtsdkShutdown() override;
    // A running scan ends its inquiry wait now and connects no further device.
    void CancelScan() override;

    void SetInquiryWait(std::chrono::milliseconds wait) { m_inquiryWait = wait; }
    // The device table and the connections the last scan made.
    std::vector<BtsdkHandle> Devices() const;
    std::vector<BtsdkHandle> Connections() const;

    // The handlers the stack calls; public for the trampolines that reach this object.
    void OnInquiryResult(BtsdkHandle device);
    void OnInquiryComplete();
    int32_t OnPinRequest(BtsdkHandle device);
    int32_t OnAuthorization(BtsdkHandle service, BtsdkHandle device);
    void OnConnectionEvent(uint32_t eventType, const BtsdkConnectionProperties* properties);

private:
    bool BtsdkInitialise();
    void BtsdkRegisterCallbacks();
    void BtsdkUnregisterCallbacks();
    int BtsdkRefreshDevices(int filter, const std::vector<BtsdkHandle>& ownConnections);
    void BtsdkDiscover(int filter);
    void BtsdkEnumStoredDevices();
    void BtsdkFilterDevices(int filter);
    int BtsdkHasSppService(BtsdkHandle device);
    bool BtsdkConnectSpp(BtsdkHandle device, int& port, BtsdkHandle& connection);
    void DisconnectOwn(int keep, const std::vector<BtsdkHandle>& own, bool clientsOnly);
    void PlugOut(int port);
    bool IsScanDevice(BtsdkHandle device) const;
    void StartReply(std::function<void()> reply);
    void JoinReplies();

    std::wstring m_libraryPath;
    bool m_pathFromSettings = false;
    PortLister m_presentPorts;
    std::unique_ptr<BsSdkModule> m_module;
    bool m_loadTried = false;
    bool m_bound = false;
    BsSdkEntryPoints m_api;
    std::chrono::milliseconds m_inquiryWait{InquiryWaitMs};

    // One public operation at a time.
    std::mutex m_operation;

    // What the handlers share with the scan.
    mutable std::mutex m_mutex;
    std::condition_variable m_inquiryEvent;
    bool m_inquiryDone = false;
    bool m_collecting = false;
    bool m_scanning = false;
    std::vector<BtsdkHandle> m_devices;   // at most DeviceTableSize
    int m_classFilter = 0;
    std::vector<BtsdkHandle> m_connections;
    std::atomic<bool> m_cancel{false};

    // The threads that answer PIN and authorization requests.
    std::mutex m_replyMutex;
    std::vector<std::thread> m_replies;
};

// The program's own, for the whole run.
BsSdkStack& GetBsSdkStack();
