// The Widcomm ("Broadcom") Bluetooth stack: one cycle on demand of an inquiry, a serial-port
// service discovery on every device that answered, bonding and a serial port per device
// (an existing one reused). The stack is reached through the table of the library named in
// SpO2.ini [Bluetooth] "SecondStackLibrary"; without it the stack is never ready.
#pragma once

#include "spo2/links/BluetoothStacks.h"
#include "spo2/links/WidcommApi.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct WidcommDeviceRecord {
    std::array<uint8_t, 6> address{};   // most significant byte first
    std::wstring name;
    uint8_t channel = 0;
    std::string serviceName;   // ANSI, up to 100 characters
};

// <0, 0 or >0 as the dotted version a is below, equal to or above b, number by number
// ("10.0" is above "6.1.0.1506"); a missing number counts as 0.
int CompareVersionTexts(std::string_view a, std::string_view b);

class CWidcommBt : public WidcommStack {
public:
    static constexpr size_t MaxDevices = 49;
    static constexpr int MaxDiscoveryRecords = 20;
    static constexpr int MaxAssociations = 100;
    static constexpr int DiscoveryWaitMs = 30000;
    static constexpr int StopAckShortMs = 100;
    static constexpr int StopAckLongMs = 3000;
    // An inquiry that has not completed by then is taken as done.
    static constexpr int InquiryLimitMs = 60000;

    // The library named in the settings.
    CWidcommBt();
    // The library at libraryPath (empty: none).
    explicit CWidcommBt(const std::wstring& libraryPath);
    ~CWidcommBt() override;
    CWidcommBt(const CWidcommBt&) = delete;
    CWidcommBt& operator=(const CWidcommBt&) = delete;

    void SetPin(const std::wstring& pin) override;
    // Runs one cycle and returns when it has ended: the devices that answered, in answer order.
    void GetDevices(std::vector<WidcommDeviceRecord>& list);
    std::vector<Address> GetDevices() override;
    std::vector<int> GetComPorts() override;
    void Stop() override;

    // The target device of the next cycle: SpO2.ini [Bluetooth] "SDKSampleTargetDevice".
    void ReadTargetDevice();
    // Six hexadecimal pairs joined by single other characters ("00:1A:7D:DA:71:13").
    static bool ParseAddressText(std::wstring_view text, Address& address);

    const std::string& StackVersion() const { return m_stackVersion; }
    const std::string& InterfaceVersion() const { return m_interfaceVersion; }
    const Address& TargetDevice() const { return m_target; }
    void SetInquiryLimit(std::chrono::milliseconds limit) { m_inquiryLimit = limit; }
    void SetDiscoveryWait(std::chrono::milliseconds wait) { m_discoveryWait = wait; }
    // The records of the table as they stand.
    std::vector<WidcommDeviceRecord> Records() const;

    // The notifications.
    void OnInquiryResponse(const uint8_t* address, const uint8_t* deviceClass, const char* name, bool connected);
    void OnInquiryDone(bool success, int responses);
    void OnServiceDiscoveryDone();
    int32_t OnPinEvent(int32_t kind, uint32_t number);

private:
    void Load(const std::wstring& libraryPath);
    bool StackReady() const;
    void StopInquiry();
    // Under m_mutex: true when the caller is to start the discovery cycle.
    bool OnDeviceFound(const Address& address, const std::wstring& name);
    void StartDiscoveryCycle();
    void DiscoveryThread();
    bool EnsureBonded(const WidcommDeviceRecord& device);
    bool GetOrCreateComPort(const Address& address, const std::string& serviceName, uint16_t& port);
    bool WaitFlag(std::unique_lock<std::mutex>& lock, bool& flag, std::chrono::milliseconds limit);
    // Under m_mutex: a running discovery thread is told to end and given a short while to say so.
    void AskThreadToStop(std::unique_lock<std::mutex>& lock);
    void JoinEndedThread();

    struct Library;
    std::unique_ptr<Library> m_library;
    const WidcommStackApi* m_api = nullptr;
    WidcommNotifications m_notifications{};

    std::array<uint8_t, 16> m_sppClass{};
    Address m_target{};
    std::string m_stackVersion;
    std::string m_interfaceVersion;
    std::array<char, 16> m_pin{};   // zero-filled; empty: none
    std::chrono::milliseconds m_inquiryLimit{InquiryLimitMs};
    std::chrono::milliseconds m_discoveryWait{DiscoveryWaitMs};

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<WidcommDeviceRecord> m_devices;
    std::vector<int> m_comPorts;
    bool m_discoveryRunning = false;
    bool m_stop = false;
    bool m_threadRunning = false;
    bool m_discoveryDone = false;   // the events reset themselves when a waiter takes them
    bool m_stopAcknowledged = false;
    bool m_cycleEnded = false;
    std::thread m_thread;
};

// The program's own, for the whole run.
CWidcommBt& GetWidcommBt();
