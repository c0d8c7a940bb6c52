// The C table through which this program drives the Widcomm ("Broadcom") Bluetooth stack: a
// stack library for this program exports WidcommGetStackApi, which returns the table. Calls
// never deliver a notification on the caller's thread; once SetNotifications(null) has
// returned, no notification runs or will run.
#pragma once

#include <cstdint>

extern "C" {

// What one service record of a discovery tells.
struct WidcommDiscoveryRecord {
    uint8_t channel;          // the RFCOMM channel
    char serviceName[101];    // ANSI, zero-terminated
};

// One of the stack's COM port associations.
struct WidcommComPortAssociation {
    uint8_t address[6];
    uint8_t serviceClass[16];
    char serviceName[100];
    uint16_t comPort;
};

// The stack's three notifications of interest, called on its own threads.
struct WidcommNotifications {
    void* context;
    void (*inquiryResponse)(void* context, const uint8_t* address, const uint8_t* deviceClass, const char* name,
                            int32_t connected);
    void (*inquiryDone)(void* context, int32_t success, int32_t responses);
    void (*serviceDiscoveryDone)(void* context);
};

// Asked during bonding: kind 0 a PIN, 1 a number to confirm, 2 a code to type on the remote
// keyboard; 1 accepts.
using WidcommPinEventHandler = int32_t (*)(void* context, int32_t kind, uint32_t number);

struct WidcommStackApi {
    uint32_t size;   // sizeof(WidcommStackApi) of the library
    void (*SetNotifications)(const WidcommNotifications* notifications);
    int32_t (*IsStackReady)();
    int32_t (*StartInquiry)();   // 1 started
    void (*StopInquiry)();
    int32_t (*StartDiscovery)(const uint8_t* address, const uint8_t* serviceClass);   // 1 started
    // Up to room records of the last discovery of (address, service class); the count.
    int32_t (*ReadDiscoveryRecords)(const uint8_t* address, int32_t room, const uint8_t* serviceClass,
                                    WidcommDiscoveryRecord* records);
    int32_t (*IsBonded)(const uint8_t* address);   // 1 bonded
    // 0: bonded.
    int32_t (*BondWithPin)(const uint8_t* address, const char* pin16);
    int32_t (*BondWithHandler)(const uint8_t* address, WidcommPinEventHandler handler, void* context);
    void (*PinReply)(int32_t first, int32_t second, const char* pin16);
    // Up to room associations; the count.
    int32_t (*ReadComPortAssociations)(WidcommComPortAssociation* records, int32_t room);
    // 1: created, its port in *comPort.
    int32_t (*CreateComPortAssociation)(const uint8_t* address, const uint8_t* serviceClass, const char* serviceName,
                                        int32_t a, int32_t b, int32_t c, int32_t d, uint16_t* comPort);
    // The installed stack's version and the interface library's own, zero-terminated.
    void (*StackVersion)(char* text, int32_t room);
    void (*InterfaceVersion)(char* text, int32_t room);
};

using WidcommGetStackApi_t = const WidcommStackApi* (*)();

} // extern "C"
