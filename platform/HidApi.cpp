/*
 * Implements the HID interface on hidapi. HidapiBackend lists devices and opens them by path,
 * initialising hidapi once on first use. Each HidapiDevice serialises its hidapi calls with a
 * mutex, and Read waits in slices of at most 5 ms so a concurrent Write gets the lock between
 * them. Close only sets a flag that Read and Write check; the hidapi handle is closed when the
 * object is destroyed. The report descriptor is read from the hidraw node itself by ioctl.
 */
#include "platform/HidDevice.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// hidapi keeps one error text per device that every call replaces, so calls on one device are
// serialised; a read waits in short slices so that a write never waits long for its turn.
constexpr int kReadSliceMs = 5;

class HidapiDevice : public HidDevice {
public:
    HidapiDevice(hid_device* device, std::string path) : m_device(device), m_path(std::move(path)) {}
    ~HidapiDevice() override { hid_close(m_device); }

    int Write(const uint8_t* report, size_t length) override
    {
        if (m_closed) {
            return -1;
        }
        std::lock_guard lock(m_mutex);
        // A success is reported as the full length asked for.
        return hid_write(m_device, report, length) < 0 ? -1 : static_cast<int>(length);
    }

    int Read(uint8_t* buffer, size_t length, int timeoutMs) override
    {
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            if (m_closed) {
                return -1;
            }
            // With no limit every slice is 5 ms and the loop runs until data, an error or Close.
            // With a limit the slice is the time left capped at 5: timeoutMs 12 gives slices of 5,
            // 5 and then about 2.
            int slice = kReadSliceMs;
            if (timeoutMs >= 0) {
                const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
                slice = std::clamp(timeoutMs - static_cast<int>(spent.count()), 0, kReadSliceMs);
            }
            int got = 0;
            {
                std::lock_guard lock(m_mutex);
                got = hid_read_timeout(m_device, buffer, length, slice);
            }
            if (got != 0) {
                return got < 0 ? -1 : got;
            }
            // A slice under 5 ms is chosen only when less time than that remains, so an empty read
            // then means the limit ran out; timeoutMs 0 polls once with slice 0.
            if (timeoutMs >= 0 && slice < kReadSliceMs) {
                return 0;
            }
        }
    }

    std::vector<uint8_t> ReportDescriptor() override
    {
        // hidapi of this generation cannot give it; the hidraw node can.
        std::vector<uint8_t> bytes;
        // A separate non-blocking descriptor, closed again before returning, independent of
        // hidapi's handle.
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return bytes;
        }
        int size = 0;
        hidraw_report_descriptor descriptor{};
        // The size is bounded by HID_MAX_DESCRIPTOR_SIZE because the value array of
        // hidraw_report_descriptor holds that many bytes.
        if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) == 0 && size > 0 && size <= HID_MAX_DESCRIPTOR_SIZE) {
            descriptor.size = static_cast<uint32_t>(size);
            if (::ioctl(fd, HIDIOCGRDESC, &descriptor) == 0) {
                bytes.assign(descriptor.value, descriptor.value + size);
            }
        }
        ::close(fd);
        return bytes;
    }

    void Close() override { m_closed = true; }

private:
    hid_device* m_device;
    std::string m_path;
    std::mutex m_mutex;
    std::atomic<bool> m_closed{false};
};

bool HidapiReady()
{
    // hid_init runs only on the first call; if it failed, Enumerate stays empty and Open stays
    // null for the rest of the process.
    static const bool ready = hid_init() == 0;
    return ready;
}

class HidapiBackend : public HidBackend {
public:
    std::vector<HidDeviceInfo> Enumerate() override
    {
        std::vector<HidDeviceInfo> devices;
        if (!HidapiReady()) {
            return devices;
        }
        // Vendor and product 0 match every device.
        hid_device_info* list = hid_enumerate(0, 0);
        for (const hid_device_info* info = list; info; info = info->next) {
            HidDeviceInfo device;
            device.path = info->path ? info->path : "";
            device.vendorId = info->vendor_id;
            device.productId = info->product_id;
            // An empty product string counts as not told.
            device.hasProduct = info->product_string && info->product_string[0] != L'\0';
            device.product = device.hasProduct ? info->product_string : L"";
            devices.push_back(std::move(device));
        }
        hid_free_enumeration(list);
        return devices;
    }

    std::unique_ptr<HidDevice> Open(const std::string& path) override
    {
        if (!HidapiReady()) {
            return nullptr;
        }
        hid_device* device = hid_open_path(path.c_str());
        if (!device) {
            return nullptr;
        }
        return std::make_unique<HidapiDevice>(device, path);
    }
};

} // namespace

std::shared_ptr<HidBackend> SystemHidBackend()
{
    // One backend is shared by every caller.
    static const std::shared_ptr<HidBackend> backend = std::make_shared<HidapiBackend>();
    return backend;
}
