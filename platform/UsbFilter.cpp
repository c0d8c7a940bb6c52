/*
 * Links one HID device to a window. OpenUsb takes the first enumerated device that matches both
 * ids and opens. A jthread reader then appends each incoming report to a byte deque under m_mutex
 * and posts kDataMessage to the window. The window's side drains the deque with TakeReceived,
 * which wakes a reader waiting on m_room for space. CloseUsb sets m_closing, closes the device so
 * a blocked Read returns, stops and joins the reader, then clears device, window and buffer. The
 * device is copied out under the lock, so Write and Read run without holding it.
 */
#include "platform/UsbFilter.h"

#include <algorithm>

namespace {

// A read wakes this often to notice a close that came while it waited.
constexpr int kReadSliceMs = 200;

} // namespace

CUsbFilter::CUsbFilter(std::shared_ptr<HidBackend> backend) : m_backend(std::move(backend)) {}

CUsbFilter::~CUsbFilter()
{
    CloseUsb();
}

int CUsbFilter::OpenUsb(uint16_t vendorId, uint16_t productId, int /*reportBytes*/, std::shared_ptr<WindowToken> window,
                        void* /*reserved*/, int /*flags*/)
{
    // This joins any earlier reader first, so at most one reader runs and reassigning m_reader
    // below never meets a live thread.
    CloseUsb();
    if (!m_backend) {
        m_backend = SystemHidBackend();
    }
    for (const HidDeviceInfo& info : m_backend->Enumerate()) {
        if (info.vendorId != vendorId || info.productId != productId) {
            continue;
        }
        std::unique_ptr<HidDevice> device = m_backend->Open(info.path);
        // A matching device that fails to open is skipped and the next one tried; 0 when none
        // opens.
        if (!device) {
            continue;
        }
        {
            std::lock_guard lock(m_mutex);
            m_device = std::move(device);
            m_window = std::move(window);
            m_devicePath = info.path;
            m_received.clear();
            // The last CloseUsb left this true; without the reset the new reader would quit at its
            // first report.
            m_closing = false;
        }
        m_bOpen = true;
        m_reader = std::jthread([this](std::stop_token stop) { ReadLoop(stop); });
        return 1;
    }
    return 0;
}

int CUsbFilter::SendToUsb(const uint8_t* report, size_t length)
{
    std::shared_ptr<HidDevice> device;
    {
        std::lock_guard lock(m_mutex);
        device = m_device;
    }
    if (!device || !report || length == 0) {
        return 0;
    }
    // A partial write counts as failure: Write must return exactly length.
    return device->Write(report, length) == static_cast<int>(length) ? 1 : 0;
}

void CUsbFilter::CloseUsb()
{
    std::shared_ptr<HidDevice> device;
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        device = m_device;
    }
    // Wakes a reader waiting for room, so it sees m_closing and returns before the join below.
    m_room.notify_all();
    if (device) {
        device->Close();
    }
    if (m_reader.joinable()) {
        m_reader.request_stop();
        m_reader.join();
    }
    std::lock_guard lock(m_mutex);
    m_device.reset();
    m_window.reset();
    m_received.clear();
    m_bOpen = false;
}

std::string CUsbFilter::DevicePath() const
{
    std::lock_guard lock(m_mutex);
    return m_devicePath;
}

std::vector<uint8_t> CUsbFilter::TakeReceived(size_t bytes)
{
    std::vector<uint8_t> taken;
    {
        std::lock_guard lock(m_mutex);
        // The request is rounded down to whole reports: 130 or 140 takes 130 (two reports), 64
        // takes nothing, and never more than waits.
        const size_t n = std::min(bytes - bytes % kReportSize, m_received.size());
        taken.assign(m_received.begin(), m_received.begin() + static_cast<long>(n));
        m_received.erase(m_received.begin(), m_received.begin() + static_cast<long>(n));
    }
    m_room.notify_all();
    return taken;
}

size_t CUsbFilter::ReceivedBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_received.size();
}

void CUsbFilter::ReadLoop(std::stop_token stop)
{
    std::shared_ptr<HidDevice> device;
    {
        std::lock_guard lock(m_mutex);
        device = m_device;
    }
    uint8_t buffer[kReportSize + 1];
    while (!stop.stop_requested()) {
        // The buffer is one byte larger than a report; the 200 ms slice lets the loop notice a
        // stop request.
        const int n = device->Read(buffer, sizeof buffer, kReadSliceMs);
        if (n < 0) {
            // The device has gone (or was closed): the link is no longer open.
            m_bOpen = false;
            return;
        }
        if (n == 0) {
            continue;
        }
        // An unnumbered report arrives without its number: the window sees it with a 0 in front.
        uint8_t report[kReportSize] = {};
        const size_t size = static_cast<size_t>(n);
        // A read of 65 bytes or more keeps its first 65; a shorter one, such as 64 bytes, goes
        // behind a zero at report[0], with the rest zero.
        if (size >= kReportSize) {
            std::copy(buffer, buffer + kReportSize, report);
        } else {
            std::copy(buffer, buffer + size, report + 1);
        }
        std::shared_ptr<WindowToken> window;
        {
            std::unique_lock lock(m_mutex);
            // The reader blocks while 256 reports (16640 bytes) wait.
            m_room.wait(lock, [&] { return m_closing || m_received.size() < kBufferReports * kReportSize; });
            if (m_closing) {
                return;
            }
            m_received.insert(m_received.end(), report, report + kReportSize);
            window = m_window;
        }
        // This is posted outside the lock; lParam is always one report's size, not the total
        // waiting.
        PostWindowMessage(window, kDataMessage, 0, static_cast<LPARAM>(kReportSize));
    }
}
