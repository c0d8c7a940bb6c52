// A USB HID device opened by its path, exchanging reports whose first byte is the report id
// 0; the report lengths come from the device's report descriptor.
#pragma once

#include "common/base/Lock.h"
#include "platform/HidDevice.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// Opening and closing are serialised on the object's lock; Read and Write may run at the
// same time on two threads, and CloseConnection from a third wakes a waiting Read.
class HidConnection {
public:
    // The report length of a device without a descriptor (64 bytes and the id).
    static constexpr int DefaultReportLength = 65;
    // Longer reports (or none: 0) are refused at open.
    static constexpr int MaxReportLength = 1024;

    explicit HidConnection(std::shared_ptr<HidBackend> backend = SystemHidBackend());
    virtual ~HidConnection();
    HidConnection(const HidConnection&) = delete;
    HidConnection& operator=(const HidConnection&) = delete;

    bool IsOpen() const { return m_open.load(); }
    // True when already open. False when the path cannot be opened or its report lengths are
    // unusable (no reports of a kind, or longer than MaxReportLength).
    bool InitConnection(const std::wstring& path);
    // Closes the device; a Read waiting meanwhile returns. Nothing when closed.
    void CloseConnection();

    // One output report: id 0, then min(length, output length - 1) bytes. Returns that count
    // when the whole report went out, else 0 (the caller keeps the bytes).
    int Write(const uint8_t* data, int length);
    // One input report's payload (the id stripped for numbered reports) into destination,
    // which holds InputReportLength() - 1 bytes. Waits at most timeoutMs (-1: no limit).
    // Returns the payload size, 0 when no report came in time, -1 when the read failed (the
    // device has gone) or the device is closed.
    int Read(uint8_t* destination, int timeoutMs);

    // Report lengths with the id byte; 0 while closed.
    int InputReportLength() const;
    int OutputReportLength() const;

private:
    // What an open device is, taken whole by each call so a concurrent close cannot pull it
    // away mid-call; the device is released when the last call holding it returns.
    struct Opened {
        std::shared_ptr<HidDevice> device;
        HidReportLengths lengths;
    };
    std::shared_ptr<const Opened> Current() const;

    std::shared_ptr<HidBackend> m_backend;
    mutable CSLock m_lock;
    std::shared_ptr<const Opened> m_opened;
    std::atomic<bool> m_open{false};
};
