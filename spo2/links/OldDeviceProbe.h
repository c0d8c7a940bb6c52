// The probe for older oximeters that stream five-byte frames after a single 0xF6: every COM
// candidate is tried at 19200 and then at 4800 baud (8 data bits, odd parity, one stop bit),
// on a worker thread of its own. Also the two process-wide run flags that stop the probe and
// the system-stack Bluetooth search.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The flag access functions: the value RunFlagRead reads the flag, any other value stores it.
// Both return the flag's value. Safe from any thread.
inline constexpr int RunFlagRead = 256;
int ProbeRunFlag(int value);
int SearchRunFlag(int value);

// A serial port opened for the probe: reads take only what has arrived.
class ProbePort {
public:
    virtual ~ProbePort() = default;
    virtual int Write(const uint8_t* bytes, int count) = 0;
    virtual int Read(uint8_t* buffer, int count) = 0;
};

// Why a port did not open: held by another program, or anything else (gone, no such port).
enum class PortOpenFailure {
    None,
    Busy,
    Other,
};

// Opens port `port` at `baud`, 8 data bits, odd parity, one stop bit; null with the reason
// when it cannot. Called on the probe's thread.
using ProbePortOpener = std::function<std::unique_ptr<ProbePort>(int port, int baud, PortOpenFailure& failure)>;
// Waits that many milliseconds (the probe's only waits; tests may shorten them).
using ProbeSleep = std::function<void(int ms)>;

inline constexpr int StreamProbeBytes = 99;
inline constexpr int StreamProbeWaitMs = 500;
inline constexpr int StreamProbeStepMs = 50;
// 99 bytes hold 19 frames; two may be cut by a start in mid-frame.
inline constexpr int StreamProbeMinimumFrames = StreamProbeBytes / 5 - 2;
inline constexpr int StreamProbeFirstBaud = 19200;
inline constexpr int StreamProbeSecondBaud = 4800;

// The number of valid live frames in the bytes: from the front, a valid frame counts and is
// stepped over, anything else steps one byte.
int CountStreamLiveFrames(const uint8_t* bytes, int count);

// What one probe pass found.
struct OldDeviceProbeResult {
    // One entry per candidate port, in candidate order: 1 and the baud rate where a stream
    // device answered, 0 and 0 elsewhere.
    std::vector<int> streamDevice;
    std::vector<int> streamBaud;
    // Ports that did not open, in the order they failed, and of them those held by another
    // program.
    std::vector<int> unopenablePorts;
    std::vector<int> busyPorts;
};

// The probe's thread body: the attempts in order while ProbeRunFlag reads non-zero. A port
// that does not open is not tried again; a port where a stream device answered is not tried
// at the second rate.
OldDeviceProbeResult ProbeOldDevicesThread(const std::vector<int>& ports, const ProbePortOpener& open, const ProbeSleep& sleep);
