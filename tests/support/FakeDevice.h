// A scripted device for link and session tests: it answers the bytes it receives with the
// bytes its script gives, after waits, or drops them; usable by direct calls or over a byte
// transport such as a pseudo-terminal.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeDevice {
public:
    using Bytes = std::vector<uint8_t>;

    // What the device does when a request matches.
    class Rule {
    public:
        // Sends these bytes delayMs after the request arrived (after the previous reply's
        // time when chained with Then).
        Rule& Reply(Bytes bytes, int delayMs = 0);
        // Another reply, delayMs after the previous one.
        Rule& Then(Bytes bytes, int delayMs = 0);
        // Answers nothing (the request is consumed and counted).
        Rule& Drop();
        // Applies to the first `count` matching requests, then no longer.
        Rule& Times(int count);

    private:
        friend class FakeDevice;
        struct Output {
            int delayMs;
            Bytes bytes;
            bool chained;
        };
        Bytes m_request;
        std::vector<Output> m_outputs;
        int m_remaining = 1;
        bool m_standing = false;
        int m_matches = 0;
    };

    // The next request of the script, in order: answered once.
    Rule& Expect(Bytes request);
    // A standing rule: answered every time (unless limited with Times) at any point.
    Rule& On(Bytes request);
    // Unsolicited bytes, sent at a moment on the device's clock.
    void SendAt(int atMs, Bytes bytes);
    // Live values: from a request that matches `start` (a rule must answer it) until one that
    // matches `stop`, the packet goes out every periodMs, as a device streams between its
    // start and stop commands.
    void Stream(Bytes start, Bytes stop, Bytes packet, int periodMs);

    // Function-call transport. The device's clock only moves forward.
    // Bytes from the PC, received at `nowMs`.
    void Receive(const uint8_t* bytes, size_t count, int nowMs);
    void Receive(const Bytes& bytes, int nowMs) { Receive(bytes.data(), bytes.size(), nowMs); }
    // Everything the device has sent by `nowMs`, removed from its output.
    Bytes Transmit(int nowMs);
    // The time of the next pending output, or -1 when nothing is pending.
    int NextOutputMs() const;

    // What happened, for assertions.
    std::vector<Bytes> MatchedRequests() const;   // in arrival order
    Bytes UnmatchedBytes() const;                 // bytes no rule or script step wanted
    bool ScriptDone() const;                      // every Expect step has been matched
    int MatchCount(const Bytes& request) const;

private:
    struct Pending {
        int atMs;
        Bytes bytes;
    };

    void MatchInput(int nowMs);
    void Fire(Rule& rule, int nowMs);
    static bool StartsWith(const std::deque<uint8_t>& input, const Bytes& prefix);
    static bool IsPrefixOf(const std::deque<uint8_t>& input, const Bytes& whole);

    mutable std::mutex m_mutex;
    std::deque<Rule> m_script;   // deque: rules keep their address while more are added
    size_t m_scriptNext = 0;
    std::deque<Rule> m_rules;
    std::deque<uint8_t> m_input;
    std::vector<Pending> m_output;
    struct Streaming {
        Bytes start;
        Bytes stop;
        Bytes packet;
        int periodMs = 0;
        int nextMs = -1; // while streaming, when the next packet goes; -1 when stopped
    };
    Streaming m_stream;
    std::vector<Bytes> m_matched;
    Bytes m_unmatched;
};

// Runs a fake device on one end of a byte transport (a file descriptor such as a pty master)
// in its own thread, on real time: what arrives is handed to the device, what the device sends
// is written back. Stops and joins in its destructor.
class FakeDeviceOnFd {
public:
    FakeDeviceOnFd(FakeDevice& device, int fd);
    ~FakeDeviceOnFd();
    FakeDeviceOnFd(const FakeDeviceOnFd&) = delete;
    FakeDeviceOnFd& operator=(const FakeDeviceOnFd&) = delete;

    void Stop();

private:
    void Loop();

    FakeDevice& m_device;
    int m_fd;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
