// A pseudo-terminal pair in raw mode: the slave end stands in for a device's serial port, the
// master end for the device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class PtyPair {
public:
    // Opens the pair (raw, 8N1, no echo); throws std::runtime_error when it cannot.
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int MasterFd() const { return m_master; }
    int SlaveFd() const { return m_slave; }
    // The device node of the slave end (e.g. /dev/pts/7), for code that opens a port by name.
    const std::string& SlavePath() const { return m_slavePath; }

    void CloseMaster();
    void CloseSlave();

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

// Writes all bytes to a descriptor; false when it cannot.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes);
// Reads until `count` bytes have arrived or `timeoutMs` passed since the call; returns what
// arrived (possibly fewer bytes).
std::vector<uint8_t> ReadFor(int fd, size_t count, int timeoutMs);
