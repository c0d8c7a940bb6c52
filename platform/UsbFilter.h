// The ECG recorder's USB link: finds the recorder among the HID devices by its ids, reads its
// 65-byte reports on a thread of its own into a bounded receive buffer and tells the window
// how many bytes wait there with WM_USER+100 (wParam 0, lParam the byte count).
#pragma once

#include "platform/HidDevice.h"
#include "platform/WindowMessage.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CUsbFilter {
public:
    // A report as the window sees it: the report number (0) first, then 64 data bytes.
    static constexpr size_t kReportSize = 65;
    // The message that announces received reports.
    static constexpr unsigned kDataMessage = WindowMessage::kUserBase + 100;
    // Reports the receive buffer holds at most; the reader waits for room beyond that.
    static constexpr size_t kBufferReports = 256;

    // Null: the system's HID devices.
    explicit CUsbFilter(std::shared_ptr<HidBackend> backend = nullptr);
    ~CUsbFilter();
    CUsbFilter(const CUsbFilter&) = delete;
    CUsbFilter& operator=(const CUsbFilter&) = delete;

    // Opens the first device with these ids and starts its reader; reports are announced to
    // the window. reportBytes and flags are accepted for the callers' sake and not used. 1
    // when a device was opened, 0 otherwise (the open flag tells the same).
    int OpenUsb(uint16_t vendorId, uint16_t productId, int reportBytes, std::shared_ptr<WindowToken> window,
                void* reserved, int flags);
    // Sends one report (report number first); 1 when it was written whole, 0 otherwise.
    int SendToUsb(const uint8_t* report, size_t length);
    // Stops the reader, closes the device and empties the receive buffer. The device path
    // stays, so that its return can be recognised.
    void CloseUsb();

    // Non-zero while a device is open.
    int IsOpen() const { return m_bOpen.load() ? 1 : 0; }
    // The path of the device last opened ("/dev/hidrawN"); empty before the first open.
    std::string DevicePath() const;

    // Takes up to `bytes` announced bytes off the front of the receive buffer (whole reports),
    // in the order they arrived.
    std::vector<uint8_t> TakeReceived(size_t bytes);
    // Bytes waiting in the receive buffer.
    size_t ReceivedBytes() const;

private:
    void ReadLoop(std::stop_token stop);

    std::shared_ptr<HidBackend> m_backend;
    std::atomic<bool> m_bOpen = false;

    mutable std::mutex m_mutex; // guards everything below
    std::condition_variable m_room;
    std::shared_ptr<HidDevice> m_device;
    std::shared_ptr<WindowToken> m_window;
    std::string m_devicePath;
    std::deque<uint8_t> m_received;
    bool m_closing = false;

    std::jthread m_reader;
};
