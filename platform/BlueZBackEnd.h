// The Bluetooth back-end over BlueZ: inquiry through libbluetooth, what the daemon knows
// and pairing through its D-Bus interface, serial nodes through the RFCOMM tty ioctls.
#pragma once

#include "platform/BluetoothBackEnd.h"

#include <filesystem>
#include <functional>
#include <mutex>

class BlueZBackEnd : public BluetoothBackEnd {
public:
    // log receives one line per problem worth telling (never a PIN). sysRoot is where
    // the bound serial nodes are read from.
    explicit BlueZBackEnd(std::function<void(const std::wstring&)> log, std::filesystem::path sysRoot = "/sys");

    BluetoothSearchResult FindDevices(int inquiryUnits, std::vector<BluetoothDeviceRecord>& devices) override;
    int PairDevice(std::uint64_t address, const std::string& pin) override;
    std::string BindSerialPort(std::uint64_t address) override;
    std::map<std::string, std::uint64_t> BoundSerialPorts() override;
    bool RemoveDevice(std::uint64_t address) override;

private:
    void LogOnce(bool& told, const std::wstring& text);

    std::function<void(const std::wstring&)> m_log;
    std::filesystem::path m_sysRoot;
    std::mutex m_logMutex;
    bool m_toldNoBus = false;
    bool m_toldNoEventLoop = false;
    bool m_toldNoBindRight = false;
};
