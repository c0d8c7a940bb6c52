/*
 * Ties a pseudo-terminal's slave path to a port-table COM number for the object's lifetime, and
 * runs a FakeDevice on the master end once started.
 */
#include "tests/support/links/PtyPort.h"

#include "platform/PortTable.h"

#include <stdexcept>

PtyPort::PtyPort() : m_number(GetPortTable().Register(SlavePath()))
{
    // Register returns 0 when no number is free.
    if (m_number == 0) {
        throw std::runtime_error("no free COM number for " + SlavePath());
    }
}

PtyPort::~PtyPort()
{
    GetPortTable().Remove(m_number);
}

FakeSerialDevice::FakeSerialDevice() = default;

void FakeSerialDevice::Start()
{
    if (!m_run) {
        m_run = std::make_unique<FakeDeviceOnFd>(m_device, m_port.MasterFd());
    }
}

void FakeSerialDevice::Unplug()
{
    // The device thread is stopped before the master closes.
    m_run.reset();
    m_port.CloseMaster();
}

FakeSerialDevice::~FakeSerialDevice()
{
    m_run.reset();
}
