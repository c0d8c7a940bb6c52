// A machine of scripted devices on pseudo-terminals for whole Connect Device runs: a
// new-protocol device with stored data, an old device, a five-byte stream device at 19200
// baud and the BLE dongle with a finger device and a wrist device behind it. Header only (the
// tests and the benchmark share it).
#pragma once

#include "tests/spo2/links/ScanFixture.h"
#include "tests/support/FakeDevice.h"
#include "tests/support/OldPacketBuilder.h"
#include "tests/support/links/FakeScan.h"
#include "tests/support/links/FakeStreamDevice.h"
#include "tests/support/links/PtyPort.h"
#include "tests/support/links/ScriptedDongle.h"

#include <chrono>
#include <thread>

// An old device: it acknowledges the stop frames, date and time, then tells its identity.
inline void ScriptOldPtyDevice(FakeDevice& device)
{
    using namespace OldPackets;
    // Command frames carry the command code in byte 2 (bit 7 set, noted in bit 0 of byte 1).
    const auto command = [](uint8_t code) { return FakeDevice::Bytes{0x7D, 0x81, code}; };
    device.On(command(0xA7)).Reply(StopAck());
    device.On(command(0xB2)).Reply(CommandAck(0xB2));
    device.On(command(0xB1)).Reply(CommandAck(0xB1));
    device.On(command(0xA8)).Reply(DeviceName("OLD5000"));
    device.On(command(0xA9)).Reply(Company("Tolvek"));
    device.On(command(0xAA)).Reply(DeviceId("OLD0001"));
    device.On(command(0xB0)).Reply(StoredDataFlag(false));
}

class ScanPtyWorld {
public:
    ScanPtyWorld() : streamDevice(19200, FakeStreamDevice::Frames(150)), dongleRun(nullptr)
    {
        ScriptNewDevice(newDevice.Device());
        newDevice.Start();
        ScriptOldPtyDevice(oldDevice.Device());
        oldDevice.Start();

        ScriptNewDevice(finger, {"FINGER01", "F000001"});
        NewDeviceAnswers wristAnswers;
        wristAnswers.deviceType = "Z4W10   ";
        wristAnswers.deviceId = "W000001";
        wristAnswers.recordLength = 16384;
        ScriptNewDevice(wrist, wristAnswers);
        ScriptedDongle::Device fingerEntry;
        fingerEntry.name = "SpO2 Finger";
        fingerEntry.address = "001A7DDA7113";
        fingerEntry.device = &finger;
        dongle.Add(fingerEntry);
        ScriptedDongle::Device wristEntry;
        wristEntry.name = "SpO210 Wrist";
        wristEntry.addressType = '1';
        wristEntry.address = "A1B2C3D4E5F6";
        wristEntry.device = &wrist;
        dongle.Add(wristEntry);
        dongleRun = std::make_unique<ScriptedDongleOnFd>(dongle, donglePort.MasterFd());

        machine.realLinks = true;
        // The old-device probe's waits also let the stream device answer, however slow the machine.
        machine.sleepHook = [this](int ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            streamDevice.WaitAnswered(machine.StartsSent(streamDevice.Number()),
                                      machine.ReadSinceStart(streamDevice.Number()));
        };
        machine.adapterPorts = {newDevice.Number(), oldDevice.Number(), streamDevice.Number()};
        machine.donglePorts = {donglePort.Number()};
        machine.presentPorts = {newDevice.Number(), oldDevice.Number(), streamDevice.Number(), donglePort.Number()};
    }

    FakeSerialDevice newDevice;
    FakeSerialDevice oldDevice;
    FakeStreamDevice streamDevice;
    PtyPort donglePort;
    ScriptedDongle dongle;
    FakeDevice finger;
    FakeDevice wrist;
    std::unique_ptr<ScriptedDongleOnFd> dongleRun;
    FakeScanMachine machine;
    ScanMemory memory;
};
