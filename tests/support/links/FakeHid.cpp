/*
 * HidDescriptor builds report descriptors, and FakeHidBackend maps paths to shared FakeHidDevice
 * objects, returning a FakeHidHandle on one unless it is unplugged or scripted to refuse. All
 * handles share the device's mutex and condition variable. Writes and Play feed the input queue
 * and the written log, reads wait on that queue, and every change wakes the waiters,
 * WaitForWritten and WaitForReader included. An unplug raises the device's generation, so handles
 * opened before it stay dead even after Replug.
 */
#include "tests/support/links/FakeHid.h"

#include <algorithm>
#include <chrono>
#include <pthread.h>

std::vector<uint8_t> HidDescriptor(int inputBytes, int outputBytes, uint8_t reportId)
{
    std::vector<uint8_t> d = {
        0x06, 0x00, 0xFF, // Usage Page (vendor defined)
        0x09, 0x01,       // Usage (1)
        0xA1, 0x01,       // Collection (application)
    };
    // The Report ID item is added only for a nonzero id, so an unnumbered descriptor declares no
    // id byte.
    if (reportId != 0) {
        d.insert(d.end(), {0x85, reportId}); // Report ID
    }
    d.insert(d.end(), {0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08}); // 0..255, 8-bit fields
    auto field = [&](int count, uint8_t main) {
        if (count > 0) {
            // The Report Count value is two bytes, low byte first: 300 bytes gives 0x2C, 0x01.
            d.insert(d.end(), {0x96, static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8)}); // Report Count
            d.insert(d.end(), {0x09, 0x01, main, 0x02}); // Usage, Input/Output (data, variable)
        }
    };
    // 0x81 is the HID Input main item and 0x91 the Output main item; each is emitted only for a
    // positive size.
    field(inputBytes, 0x81);
    field(outputBytes, 0x91);
    d.push_back(0xC0); // End Collection
    return d;
}

// One open handle on the fake device.
class FakeHidHandle : public HidDevice {
public:
    explicit FakeHidHandle(std::shared_ptr<FakeHidDevice> device) : m_device(std::move(device))
    {
        // Captures the generation at open; a later Unplug bumps the device's and makes Dead true
        // for this handle from then on.
        m_generation = m_device->m_generation;
    }

    ~FakeHidHandle() override
    {
        // Releases the count taken in Open and wakes waiters, so OpenHandles drops when the handle
        // is destroyed, not when Close is called.
        std::lock_guard lock(m_device->m_mutex);
        --m_device->m_handles;
        m_device->m_changed.notify_all();
    }

    int Write(const uint8_t* report, size_t length) override
    {
        std::unique_lock lock(m_device->m_mutex);
        if (Dead() || m_device->m_failWrites) {
            return -1;
        }
        FakeHidDevice::Report written(report, report + length);
        // Every matching rule queues its reply, in the order the rules were added, so one write
        // can queue several input reports before it is itself logged.
        for (const auto& [prefix, reply] : m_device->m_answers) {
            if (written.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), written.begin())) {
                m_device->m_input.push_back(reply);
            }
        }
        m_device->m_written.push_back(written);
        m_device->m_changed.notify_all();
        // The handler is held through a copied shared_ptr, so a concurrent OnWrite cannot destroy
        // it while it runs; unlocking first lets it call Play, which takes the same mutex.
        if (const auto onWrite = m_device->m_onWrite) {
            // Outside the lock: the handler plays its answers.
            lock.unlock();
            (*onWrite)(written);
        }
        return static_cast<int>(length);
    }

    int Read(uint8_t* buffer, size_t length, int timeoutMs) override
    {
        std::unique_lock lock(m_device->m_mutex);
        // Counting the waiting read and notifying is what lets WaitForReader see a blocked reader.
        ++m_device->m_waitingReads;
        m_device->m_changed.notify_all();
        auto ready = [&] { return Dead() || !m_device->m_input.empty(); };
        // A negative timeout waits without limit; otherwise the wait ends on timeout, on a queued
        // report or on the handle's death.
        if (timeoutMs < 0) {
            m_device->m_changed.wait(lock, ready);
        } else {
            m_device->m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        }
        --m_device->m_waitingReads;
        // Death wins over queued input and gives -1; 0 means the timeout passed with nothing
        // queued.
        if (Dead()) {
            return -1;
        }
        if (m_device->m_input.empty()) {
            return 0;
        }
        const FakeHidDevice::Report report = std::move(m_device->m_input.front());
        m_device->m_input.pop_front();
        // A longer report is cut to the buffer and its rest dropped: a 64-byte report read into 10
        // bytes returns 10.
        const size_t n = std::min(length, report.size());
        std::copy(report.begin(), report.begin() + static_cast<long>(n), buffer);
        return static_cast<int>(n);
    }

    std::vector<uint8_t> ReportDescriptor() override
    {
        std::lock_guard lock(m_device->m_mutex);
        return m_device->m_descriptor;
    }

    void Close() override
    {
        std::lock_guard lock(m_device->m_mutex);
        // Only this handle is marked dead and its blocked reads woken; the device's handle count
        // drops only in the destructor.
        m_closed = true;
        m_device->m_changed.notify_all();
    }

private:
    // Under the device's lock.
    bool Dead() const { return m_closed || m_device->m_unplugged || m_generation != m_device->m_generation; }

    std::shared_ptr<FakeHidDevice> m_device;
    int m_generation = 0;
    bool m_closed = false;
};

FakeHidDevice::FakeHidDevice(std::vector<uint8_t> descriptor) : m_descriptor(std::move(descriptor)) {}

void FakeHidDevice::Play(Report report)
{
    std::lock_guard lock(m_mutex);
    m_input.push_back(std::move(report));
    m_changed.notify_all();
}

void FakeHidDevice::Answer(Report prefix, Report reply)
{
    std::lock_guard lock(m_mutex);
    m_answers.emplace_back(std::move(prefix), std::move(reply));
}

void FakeHidDevice::OnWrite(std::function<void(const Report&)> handler)
{
    std::lock_guard lock(m_mutex);
    m_onWrite = std::make_shared<std::function<void(const Report&)>>(std::move(handler));
}

void FakeHidDevice::FailOpens(int count)
{
    std::lock_guard lock(m_mutex);
    m_failOpens = count;
}

void FakeHidDevice::FailOpensOnThread(std::string name)
{
    std::lock_guard lock(m_mutex);
    m_failThread = std::move(name);
}

void FakeHidDevice::FailWrites(bool fail)
{
    std::lock_guard lock(m_mutex);
    m_failWrites = fail;
}

void FakeHidDevice::Unplug()
{
    std::lock_guard lock(m_mutex);
    m_unplugged = true;
    // Bumping the generation kills every existing handle for good, and clearing the queue drops
    // reports not yet read.
    ++m_generation;
    m_input.clear();
    m_changed.notify_all();
}

void FakeHidDevice::Replug()
{
    std::lock_guard lock(m_mutex);
    // Only new opens are allowed again; older handles stay dead because the generation stays
    // raised.
    m_unplugged = false;
}

std::vector<FakeHidDevice::Report> FakeHidDevice::Written() const
{
    std::lock_guard lock(m_mutex);
    return m_written;
}

int FakeHidDevice::Opens() const
{
    std::lock_guard lock(m_mutex);
    return m_opens;
}

int FakeHidDevice::OpenHandles() const
{
    std::lock_guard lock(m_mutex);
    return m_handles;
}

bool FakeHidDevice::WaitForWritten(size_t count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // False if fewer than count reports were written within timeoutMs.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_written.size() >= count; });
}

bool FakeHidDevice::WaitForReader(int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_waitingReads > 0; });
}

void FakeHidBackend::Add(const std::string& path, std::shared_ptr<FakeHidDevice> device)
{
    std::lock_guard lock(m_mutex);
    m_devices[path] = std::move(device);
}

std::unique_ptr<HidDevice> FakeHidBackend::Open(const std::string& path)
{
    std::shared_ptr<FakeHidDevice> device;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_devices.find(path);
        if (found == m_devices.end()) {
            return nullptr;
        }
        // The device is copied out under the backend's lock and its own lock taken afterwards, so
        // the two mutexes are never held together.
        device = found->second;
    }
    {
        std::lock_guard lock(device->m_mutex);
        if (device->m_unplugged) {
            return nullptr;
        }
        // Refusals are checked in order (unplugged, the scripted count, then the thread name);
        // each counted refusal uses one, and no refused open counts in Opens.
        if (device->m_failOpens > 0) {
            --device->m_failOpens;
            return nullptr;
        }
        // The buffer takes at most 15 characters plus the terminator, so a FailOpensOnThread name
        // longer than that never matches.
        char name[16] = {};
        ::pthread_getname_np(::pthread_self(), name, sizeof name);
        if (!device->m_failThread.empty() && device->m_failThread == name) {
            return nullptr;
        }
        ++device->m_opens;
        // Taken here and released by the handle's destructor.
        ++device->m_handles;
    }
    return std::make_unique<FakeHidHandle>(device);
}

void FakeHidBackend::SetListing(std::vector<HidDeviceInfo> listing)
{
    std::lock_guard lock(m_mutex);
    m_listing = std::move(listing);
}

std::vector<HidDeviceInfo> FakeHidBackend::Enumerate()
{
    std::lock_guard lock(m_mutex);
    // A copy of the scripted listing, whatever devices were added.
    return m_listing;
}
