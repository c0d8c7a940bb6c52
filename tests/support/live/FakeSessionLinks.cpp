/*
 * Each Open method records an Opened entry with its kind and arguments, wraps the session's
 * receiver in a new FakeConnection, and returns that connection to the session. The fake keeps its
 * own shared pointer to every connection, so writes stay readable after the session drops its
 * copy. Record must run first, because it pushes the entry and hands back the reference that the
 * kind-specific fields are then written into.
 */
#include "tests/support/live/FakeSessionLinks.h"

FakeSessionLinks::Opened& FakeSessionLinks::Record(Kind kind, const ReceiverPtr& receiver, int sendCapacity)
{
    Opened opened{kind};
    // previousHeld is read before the new connection is pushed, so LastReleased still looks at the
    // connection opened before this one. With nothing opened yet, that counts as released and
    // previousHeld is false.
    opened.previousHeld = !LastReleased();
    m_connections.push_back(std::make_shared<FakeConnection>(receiver));
    opened.sendCapacity = sendCapacity;
    m_opens.push_back(opened);
    // The reference points into m_opens and is only valid until the next push, so callers fill
    // their fields at once.
    return m_opens.back();
}

SessionLinks::ConnectionPtr FakeSessionLinks::OpenCom(int port, int baud, ReceiverPtr receiver, int sendCapacity)
{
    Opened& opened = Record(Kind::Com, receiver, sendCapacity);
    opened.port = port;
    opened.baud = baud;
    return m_connections.back();
}

SessionLinks::ConnectionPtr FakeSessionLinks::OpenHid(const std::wstring& path, ReceiverPtr receiver, int sendCapacity)
{
    Record(Kind::Hid, receiver, sendCapacity).path = path;
    return m_connections.back();
}

SessionLinks::ConnectionPtr FakeSessionLinks::OpenBluetooth(const BluetoothAddress& address, ReceiverPtr receiver,
                                                            int sendCapacity)
{
    Record(Kind::Bluetooth, receiver, sendCapacity).address = address;
    return m_connections.back();
}

SessionLinks::ConnectionPtr FakeSessionLinks::OpenSocket(int tcpPort, int acceptWaitMs, ReceiverPtr receiver,
                                                         int sendCapacity)
{
    Opened& opened = Record(Kind::Socket, receiver, sendCapacity);
    opened.port = tcpPort;
    opened.acceptWaitMs = acceptWaitMs;
    return m_connections.back();
}
