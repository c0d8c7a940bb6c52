// A receiver for link tests: records what a connection's workers hand it (data chunks and
// status reports, with notes a test adds from elsewhere) in one ordered list, and lets a test
// wait for it or hold a worker inside onData.
#pragma once

#include "spo2/links/Receiver.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class RecordingReceiver : public Receiver {
public:
    struct Event {
        enum Kind { Data, Status, Note } kind;
        std::vector<uint8_t> bytes; // Data
        int code = 0;               // Status
        std::string note;           // Note
    };

    void onData(const uint8_t* bytes, unsigned count) override;
    void onStatus(int code, const std::wstring& text) override;
    // Adds an entry to the same ordered list (from a transport trace, for instance).
    void Note(std::string text);

    std::vector<Event> Events() const;
    // Every data byte received, in order.
    std::vector<uint8_t> Bytes() const;
    // The status codes, in order.
    std::vector<int> Statuses() const;
    // The texts that came with the status reports.
    std::vector<std::wstring> StatusTexts() const;
    int DataCalls() const;

    // Wait until that many bytes or status reports have arrived; false after timeoutMs.
    bool WaitForBytes(size_t count, int timeoutMs = 5000) const;
    bool WaitForStatuses(size_t count, int timeoutMs = 5000) const;

    // The next onData call records its chunk and then waits until Release.
    void HoldNextData();
    // True once a worker waits inside onData.
    bool WaitUntilHeld(int timeoutMs = 5000) const;
    void Release();

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Event> m_events;
    std::vector<std::wstring> m_statusTexts;
    size_t m_byteCount = 0;
    size_t m_statusCount = 0;
    bool m_holdNext = false;
    bool m_held = false;
};
