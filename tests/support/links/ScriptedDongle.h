// A BLE serial dongle for tests: it answers the AT commands with the dongle's reply texts and
// passes the device packets sent behind "AT+SEND_DATA" to the connected device, a scripted
// FakeDevice whose answers come back as raw bytes. Driven by calls (Receive, Transmit) or on a
// pseudo-terminal's master end (ScriptedDongleOnFd).
#pragma once

#include "tests/support/FakeDevice.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ScriptedDongle {
public:
    using Bytes = std::vector<uint8_t>;

    static const std::string StarLine;     // 56 "*"
    static const std::string EqualsLine;   // 56 "="

    struct Device {
        std::string name;
        char addressType = '0';
        std::string address;                 // 12 characters
        FakeDevice* device = nullptr;        // answers the packets; null: answers nothing
        bool inReport = true;
        bool connects = true;
        bool servicesError = false;          // the service list comes framed by "=" lines
        std::string servicesBody = "0001 1800\r\n0010 FF12\r\n";
        bool charsError = false;
        std::string charsBody = "0023 WN WR FF01\r\n0025 N FF02\r\n";
        std::string notifyReply = "OK+DATA-OK";
    };

    // Adds a device; its index.
    int Add(Device device);

    // Function-call transport: bytes from the PC at a moment of the dongle's clock, and what
    // the dongle has sent by a moment (removed from its output).
    void Receive(const uint8_t* bytes, size_t count, int nowMs = 0);
    void Receive(const Bytes& bytes, int nowMs = 0) { Receive(bytes.data(), bytes.size(), nowMs); }
    Bytes Transmit(int nowMs = 0);

    // What the dongle was asked, in order: the AT commands as texts ("AT+SEND_DATA..." with its
    // packet's bytes), and the packets passed to each device.
    std::vector<std::string> Commands() const;
    std::vector<Bytes> Packets(int device) const;
    // The index of the connected device, -1 for none.
    int Connected() const;

private:
    void Process(int nowMs);
    // Takes one whole command off the input; empty while none is complete.
    std::string TakeCommand();
    void Reply(const std::string& text);
    int FindDevice(const std::string& addressText) const;

    mutable std::mutex m_mutex;
    std::vector<Device> m_devices;
    std::vector<std::vector<Bytes>> m_packets;
    std::string m_input;
    Bytes m_output;
    std::vector<std::string> m_commands;
    int m_connected = -1;
    bool m_notifying = false;
};

// Runs a scripted dongle on a descriptor (a pty master) in its own thread, on real time.
class ScriptedDongleOnFd {
public:
    ScriptedDongleOnFd(ScriptedDongle& dongle, int fd);
    ~ScriptedDongleOnFd();
    ScriptedDongleOnFd(const ScriptedDongleOnFd&) = delete;
    ScriptedDongleOnFd& operator=(const ScriptedDongleOnFd&) = delete;

private:
    void Loop();

    ScriptedDongle& m_dongle;
    int m_fd;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
