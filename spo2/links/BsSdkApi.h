// The C interface of the IVT stack's SDK library as this program calls it: the records it
// passes, the handler shapes it registers and the types of the 42 entry points it binds by
// name. A stack library for this program exports these names with these shapes.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

using BtsdkHandle = uint32_t;   // devices, services, connections and enumerations
using BtsdkResult = int32_t;    // 0 for success unless an entry point says otherwise

// Handler registration: an event type, then the handler (null removes it).
struct BtsdkCallbackRecord {
    uint16_t type;
    void* handler;
};

// What a service search tells of one service. The caller frees extAttributes with
// Btsdk_FreeMemory.
struct BtsdkServiceAttributes {
    uint16_t mask;           // 3: the service class and the name
    uint16_t serviceClass;
    uint8_t address[6];
    char name[64];
    uint8_t reserved[14];
    void* extAttributes;
};

// Where a serial-port connection ends on this machine.
struct BtsdkSppParameters {
    uint32_t size;   // 8
    uint16_t mask;   // 0
    uint8_t comPort;
};

// One open connection; the role in the two low bits of the first word, the service class at
// byte 12.
struct BtsdkConnectionProperties {
    uint32_t role;
    BtsdkHandle device;
    BtsdkHandle service;
    uint16_t serviceClass;
    uint16_t reserved;
    uint32_t duration;
    uint32_t received;
    uint32_t sent;
};
static_assert(sizeof(BtsdkConnectionProperties) == 28);
static_assert(offsetof(BtsdkConnectionProperties, serviceClass) == 12);
static_assert(sizeof(void*) != 8 || sizeof(BtsdkServiceAttributes) == 96);

// Handlers, called on the stack's threads.
using BtsdkInquiryResultHandler = void (*)(BtsdkHandle device);
using BtsdkInquiryCompleteHandler = void (*)();
using BtsdkConnectionEventHandler = void (*)(uint32_t eventType, const BtsdkConnectionProperties* properties);
// 1: the program answers (later, through Btsdk_PinCodeReply); 0: it does not.
using BtsdkPinRequestHandler = int32_t (*)(BtsdkHandle device);
// The service the device asks to use and the device; 1: the program answers through
// Btsdk_AuthorizationResponse; 0: it does not.
using BtsdkAuthorizationHandler = int32_t (*)(BtsdkHandle service, BtsdkHandle device);
using BtsdkLinkKeyHandler = int32_t (*)(BtsdkHandle device, const uint8_t* key);
using BtsdkAuthenticationFailedHandler = void (*)(BtsdkHandle device);
using BtsdkStatusHandler = void (*)(uint32_t type, uint32_t value);

// The entry points, in binding order.
using Btsdk_Init_t = BtsdkResult (*)();
using Btsdk_IsServerConnected_t = int32_t (*)();
using Btsdk_GetRemoteDeviceClass_t = BtsdkResult (*)(BtsdkHandle device, uint32_t* deviceClass);
using Btsdk_GetRemoteDeviceAddress_t = BtsdkResult (*)(BtsdkHandle device, uint8_t* address);
using Btsdk_GetRemoteDeviceName_t = BtsdkResult (*)(BtsdkHandle device, uint8_t* name, uint16_t* length);
using Btsdk_PinCodeReply_t = BtsdkResult (*)(BtsdkHandle device, const uint8_t* pin, uint16_t length);
using Btsdk_AuthorizationResponse_t = BtsdkResult (*)(BtsdkHandle service, BtsdkHandle device, uint16_t answer);
using Btsdk_RegisterCallback4ThirdParty_t = BtsdkResult (*)(const BtsdkCallbackRecord* record);
using Btsdk_RegisterCallbackEx_t = BtsdkResult (*)(const BtsdkCallbackRecord* record, int32_t priority);
using Btsdk_RegisterGetStatusInfoCB4ThirdParty_t = BtsdkResult (*)(BtsdkStatusHandler handler);
using Btsdk_SetStatusInfoFlag_t = BtsdkResult (*)(uint16_t flag);
using Btsdk_StopDeviceDiscovery_t = BtsdkResult (*)();
using Btsdk_StartDeviceDiscovery_t = BtsdkResult (*)(uint32_t deviceClass, uint16_t maxCount, uint16_t duration);
using Btsdk_StartEnumRemoteDevice_t = BtsdkHandle (*)(uint32_t flag, uint32_t deviceClass);
using Btsdk_EnumRemoteDevice_t = BtsdkHandle (*)(BtsdkHandle enumeration, void* properties);
using Btsdk_EndEnumRemoteDevice_t = BtsdkResult (*)(BtsdkHandle enumeration);
using Btsdk_IsBluetoothHardwareExisted_t = int32_t (*)();
using Btsdk_IsBluetoothReady_t = int32_t (*)();
using Btsdk_StartBluetooth_t = BtsdkResult (*)();
using Btsdk_GetRemoteServices_t = BtsdkResult (*)(BtsdkHandle device, BtsdkHandle* services, uint32_t* count);
using Btsdk_BrowseRemoteServices_t = BtsdkResult (*)(BtsdkHandle device, BtsdkHandle* services, uint32_t* count);
using Btsdk_GetRemoteServiceAttributes_t = BtsdkResult (*)(BtsdkHandle service, BtsdkServiceAttributes* attributes);
using Btsdk_FreeMemory_t = void (*)(void* memory);
using Btsdk_GetASerialNum_t = uint32_t (*)();
using Btsdk_PlugInVComm_t = int32_t (*)(uint32_t serial, uint32_t* comPort, uint32_t usage, uint32_t flag,
                                        uint32_t timeout);
using Btsdk_InitCommObj_t = BtsdkResult (*)(uint8_t comPort, uint16_t serviceClass);
using Btsdk_ConnectEx_t = BtsdkResult (*)(BtsdkHandle device, uint16_t serviceClass,
                                          const BtsdkSppParameters* parameters, BtsdkHandle* connection);
using Btsdk_PlugOutVComm_t = void (*)(uint32_t serial, uint32_t flag);
using Btsdk_DeinitCommObj_t = BtsdkResult (*)(uint8_t comPort);
using Btsdk_UpdateRemoteDeviceName_t = BtsdkResult (*)(BtsdkHandle device, uint8_t* name, uint16_t* length);
using Btsdk_CommNumToSerialNum_t = uint32_t (*)(uint32_t comPort);
using Btsdk_StartEnumConnection_t = BtsdkHandle (*)();
using Btsdk_EnumConnection_t = BtsdkHandle (*)(BtsdkHandle enumeration, BtsdkConnectionProperties* properties);
using Btsdk_EndEnumConnection_t = BtsdkResult (*)(BtsdkHandle enumeration);
using Btsdk_GetClientPort_t = uint16_t (*)(BtsdkHandle connection);
using Btsdk_Disconnect_t = BtsdkResult (*)(BtsdkHandle connection);
using Btsdk_DeleteRemoteDeviceByHandle_t = BtsdkResult (*)(BtsdkHandle device);
using Btsdk_Done_t = BtsdkResult (*)();
using Btsdk_PairDevice_t = BtsdkResult (*)(BtsdkHandle device);
using Btsdk_DeleteUnpairedDevicesByClass_t = BtsdkResult (*)(uint32_t deviceClass);
using Btsdk_GetStoredDevicesByClass_t = int32_t (*)(uint32_t deviceClass, BtsdkHandle* devices, int32_t room);
using Btsdk_GetAvailableExtSPPCOMPort_t = BtsdkResult (*)(void* ports, uint32_t* count);

} // extern "C"

// Event types of the handler registration.
namespace BtsdkEvent {
inline constexpr uint16_t PinRequest = 0;
inline constexpr uint16_t LinkKey = 2;
inline constexpr uint16_t AuthenticationFailed = 3;
inline constexpr uint16_t InquiryResult = 4;
inline constexpr uint16_t InquiryComplete = 5;
inline constexpr uint16_t Authorization = 6;
inline constexpr uint16_t Connection = 9;
} // namespace BtsdkEvent

// The serial-port service class.
inline constexpr uint16_t BtsdkSerialPortClass = 0x1101;
