// Serial ports for link tests: a pseudo-terminal whose slave end is entered in the port table
// under a COM number (and taken out again afterwards), optionally with a scripted device
// serving the master end.
#pragma once

#include "tests/support/FakeDevice.h"
#include "tests/support/PtyPair.h"

#include <memory>

class PtyPort : public PtyPair {
public:
    // Throws std::runtime_error when the pair cannot be opened or no number is free.
    PtyPort();
    ~PtyPort();

    // The COM number that opens the slave end.
    int Number() const { return m_number; }

private:
    int m_number = 0;
};

// A scripted device behind a COM number: script Device() (Expect, On, SendAt), Start it, then
// open a connection on Number(). The device runs on real time from Start; its script must be
// complete by then, as the device reads it on its own thread.
class FakeSerialDevice {
public:
    FakeSerialDevice();
    ~FakeSerialDevice();

    void Start();
    // The device goes away: its thread ends first, then its end of the terminal closes, so no
    // write of the device races the close.
    void Unplug();

    int Number() const { return m_port.Number(); }
    FakeDevice& Device() { return m_device; }
    PtyPort& Port() { return m_port; }

private:
    PtyPort m_port;
    FakeDevice m_device;
    std::unique_ptr<FakeDeviceOnFd> m_run;
};
