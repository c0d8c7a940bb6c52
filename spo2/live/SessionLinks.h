// Where the live session's connections come from: the real transports in the program, fakes
// in tests. Every link opens asynchronously and reports through the receiver it is given.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class Receiver;

namespace MyConnection {
class Connection;
}

using BluetoothAddress = std::array<uint8_t, 8>;

class SessionLinks {
public:
    using ConnectionPtr = std::shared_ptr<MyConnection::Connection>;
    using ReceiverPtr = std::shared_ptr<Receiver>;

    virtual ~SessionLinks() = default;
    // A serial port by COM number.
    virtual ConnectionPtr OpenCom(int port, int baud, ReceiverPtr receiver, int sendCapacity) = 0;
    virtual ConnectionPtr OpenHid(const std::wstring& path, ReceiverPtr receiver, int sendCapacity) = 0;
    virtual ConnectionPtr OpenBluetooth(const BluetoothAddress& address, ReceiverPtr receiver, int sendCapacity) = 0;
    // A TCP server on the port that accepts one client within acceptWaitMs.
    virtual ConnectionPtr OpenSocket(int tcpPort, int acceptWaitMs, ReceiverPtr receiver, int sendCapacity) = 0;
    // A link through the first Bluetooth stack's virtual port has ended: the stack lets go of
    // its ports (kept for that link when the Connect Device dialog closed) and shuts down.
    virtual void ShutDownIvtStack() = 0;
};

// The program's transports: serial, HID, Bluetooth RFCOMM and the TCP bridge.
SessionLinks& GetProgramSessionLinks();
