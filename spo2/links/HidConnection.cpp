/*
 * Opens a device through the HID backend, sizes its input and output reports from the report
 * descriptor, drains the reports already queued, and publishes the device and its lengths as one
 * immutable Opened record. Read, Write and the length getters copy that record under the lock and
 * then work without the lock. So CloseConnection on another thread only drops the connection's own
 * reference, and it closes the device outside the lock. Write prepends the id byte and pads the
 * report; Read strips the id only for numbered reports.
 */
#include "spo2/links/HidConnection.h"

#include "common/text/CodePage.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

bool Usable(int length)
{
    // A report must carry at least one byte after its id, and fit the buffers sized for it.
    return length >= 2 && length <= HidConnection::MaxReportLength;
}

// Reports the driver held from before the open belong to nobody.
constexpr int kStaleReportLimit = 512;

} // namespace

HidConnection::HidConnection(std::shared_ptr<HidBackend> backend) : m_backend(std::move(backend)) {}

HidConnection::~HidConnection()
{
    CloseConnection();
}

std::shared_ptr<const HidConnection::Opened> HidConnection::Current() const
{
    CSLockGuard guard(m_lock);
    return m_opened;
}

int HidConnection::InputReportLength() const
{
    const auto opened = Current();
    return opened ? opened->lengths.input : 0;
}

int HidConnection::OutputReportLength() const
{
    const auto opened = Current();
    return opened ? opened->lengths.output : 0;
}

bool HidConnection::InitConnection(const std::wstring& path)
{
    CSLockGuard guard(m_lock);
    // When already open, the new path is ignored and the current device stays.
    if (m_open) {
        return true;
    }
    if (!m_backend) {
        return false;
    }
    std::unique_ptr<HidDevice> device = m_backend->Open(CodePage::WideToUtf8(path));
    if (!device) {
        return false;
    }
    HidReportLengths lengths{DefaultReportLength, DefaultReportLength, false};
    const std::vector<uint8_t> descriptor = device->ReportDescriptor();
    // An empty descriptor keeps the 65-byte unnumbered defaults; a descriptor that fails to parse
    // refuses the device.
    if (!descriptor.empty() && !ParseHidReportLengths(descriptor.data(), descriptor.size(), lengths)) {
        device->Close();
        return false;
    }
    if (!Usable(lengths.input) || !Usable(lengths.output)) {
        device->Close();
        return false;
    }
    std::vector<uint8_t> stale(static_cast<size_t>(lengths.input));
    // Timeout 0 makes each read return at once; the limit stops a device that streams without
    // pause from holding the open forever.
    for (int i = 0; i < kStaleReportLimit && device->Read(stale.data(), stale.size(), 0) > 0; ++i) {
    }
    auto opened = std::make_shared<Opened>();
    opened->device = std::move(device);
    opened->lengths = lengths;
    m_opened = std::move(opened);
    m_open = true;
    return true;
}

void HidConnection::CloseConnection()
{
    std::shared_ptr<const Opened> opened;
    {
        CSLockGuard guard(m_lock);
        if (!m_open) {
            return;
        }
        m_open = false;
        opened = std::move(m_opened);
        m_opened.reset();
    }
    // The device is closed outside the lock, so calls taking Current() do not wait on it.
    opened->device->Close();
}

int HidConnection::Write(const uint8_t* data, int length)
{
    if (!data || length <= 0) {
        return 0;
    }
    const auto opened = Current();
    if (!opened || !IsOpen()) {
        return 0;
    }
    const int reportLength = opened->lengths.output;
    std::vector<uint8_t> report(static_cast<size_t>(reportLength), 0);
    // With 65-byte output reports and 100 bytes given, 64 are carried and the caller keeps the
    // other 36; report[0] stays 0 as the id.
    const int carried = std::min(length, reportLength - 1);
    std::memcpy(report.data() + 1, data, static_cast<size_t>(carried));
    return opened->device->Write(report.data(), report.size()) == reportLength ? carried : 0;
}

int HidConnection::Read(uint8_t* destination, int timeoutMs)
{
    const auto opened = Current();
    if (!destination || !opened || !IsOpen()) {
        return -1;
    }
    const int reportLength = opened->lengths.input;
    std::vector<uint8_t> report(static_cast<size_t>(reportLength), 0);
    const int got = opened->device->Read(report.data(), report.size(), timeoutMs);
    // A read that a close ended reports -1 even when it returned bytes.
    if (got < 0 || !IsOpen()) {
        return -1;
    }
    // hidraw hands unnumbered reports over without their id byte: only a numbered report has
    // one to strip.
    const int skip = opened->lengths.numbered ? 1 : 0;
    // A numbered read of 65 bytes yields 64 payload bytes from offset 1. The clamp keeps the copy
    // within the destination's InputReportLength() - 1 bytes, and a timeout's 0 stays 0.
    const int payload = std::clamp(got - skip, 0, reportLength - 1);
    std::memcpy(destination, report.data() + skip, static_cast<size_t>(payload));
    return payload;
}
