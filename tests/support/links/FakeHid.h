// A scripted HID device for link tests: it plays input reports, records the output reports
// written to it, answers written reports by rule, and fails, unplugs and comes back on
// demand. FakeHidBackend hands out handles to it by path.
#pragma once

#include "platform/HidDevice.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A report descriptor of one vendor-defined input and one output report of the given payload
// sizes (8-bit fields), numbered with reportId when it is not 0; 0 bytes leaves a kind out.
std::vector<uint8_t> HidDescriptor(int inputBytes, int outputBytes, uint8_t reportId = 0);

class FakeHidDevice {
public:
    using Report = std::vector<uint8_t>;

    // An empty descriptor stands for a device whose descriptor cannot be read.
    explicit FakeHidDevice(std::vector<uint8_t> descriptor = HidDescriptor(64, 64));

    // Input reports, delivered in order as the system hands them over (an unnumbered report
    // without its id byte).
    void Play(Report report);
    // Every written report that starts with `prefix` is answered with `reply`.
    void Answer(Report prefix, Report reply);
    // Every written report is also handed to the handler, on the writer's thread, after it
    // was recorded (the handler may Play answers).
    void OnWrite(std::function<void(const Report&)> handler);

    // The next `count` opens fail.
    void FailOpens(int count);
    // Opens from the thread of that name (as the system knows it) fail.
    void FailOpensOnThread(std::string name);
    // While set, every write fails.
    void FailWrites(bool fail);
    // Unplugged: every read and write on an open handle fails, a waiting read at once, and
    // opens fail; Replug allows opens again.
    void Unplug();
    void Replug();

    std::vector<Report> Written() const;
    int Opens() const;       // successful opens
    int OpenHandles() const; // handles not yet released
    bool WaitForWritten(size_t count, int timeoutMs = 5000) const;
    // True once a read waits for a report.
    bool WaitForReader(int timeoutMs = 5000) const;

private:
    friend class FakeHidHandle;
    friend class FakeHidBackend;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<uint8_t> m_descriptor;
    std::deque<Report> m_input;
    std::vector<std::pair<Report, Report>> m_answers;
    std::shared_ptr<std::function<void(const Report&)>> m_onWrite;
    std::vector<Report> m_written;
    int m_failOpens = 0;
    std::string m_failThread;
    bool m_failWrites = false;
    bool m_unplugged = false;
    int m_opens = 0;
    int m_handles = 0;
    int m_waitingReads = 0;
    int m_generation = 0; // counts unplugs: a handle from before one stays dead
};

class FakeHidBackend : public HidBackend {
public:
    void Add(const std::string& path, std::shared_ptr<FakeHidDevice> device);
    std::unique_ptr<HidDevice> Open(const std::string& path) override;

    // What Enumerate lists, in order (independent of the devices that can be opened).
    void SetListing(std::vector<HidDeviceInfo> listing);
    std::vector<HidDeviceInfo> Enumerate() override;

private:
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<FakeHidDevice>> m_devices;
    std::vector<HidDeviceInfo> m_listing;
};
