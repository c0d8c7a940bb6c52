/*
 * Searches serial ports for streaming oximeters. All ports are tried at the first baud rate, then
 * all at the second. Each attempt writes the stream start byte and gathers a fixed number of
 * bytes, which mark a device when enough valid live frames lie in them. A port that cannot be
 * opened, or that has already shown a device, is dropped from its later attempts. The loop stops
 * as soon as ProbeRunFlag reads 0.
 */
#include "spo2/links/OldDeviceProbe.h"

#include "spo2/device/OldPacketProtocol.h"

#include <algorithm>
#include <atomic>

namespace {

int AccessFlag(std::atomic<int>& flag, int value)
{
    // RunFlagRead only reads; any other value is stored and returned, so RunFlagRead itself can
    // never be stored.
    if (value == RunFlagRead) {
        return flag.load();
    }
    flag.store(value);
    return value;
}

bool Contains(const std::vector<int>& list, int value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

int ProbeRunFlag(int value)
{
    // Each function keeps its own flag, starting at 0, so the probe does nothing until some caller
    // sets ProbeRunFlag to a non-zero value.
    static std::atomic<int> flag{0};
    return AccessFlag(flag, value);
}

int SearchRunFlag(int value)
{
    static std::atomic<int> flag{0};
    return AccessFlag(flag, value);
}

int CountStreamLiveFrames(const uint8_t* bytes, int count)
{
    int frames = 0;
    int at = 0;
    // A valid frame is skipped whole and a mismatch advances one byte, so counted frames never
    // overlap.
    while (at + StreamLiveFrameLength <= count) {
        if (CheckStreamLiveFrame(bytes + at, static_cast<size_t>(count - at)) == 1) {
            ++frames;
            at += StreamLiveFrameLength;
        } else {
            ++at;
        }
    }
    return frames;
}

OldDeviceProbeResult ProbeOldDevicesThread(const std::vector<int>& ports, const ProbePortOpener& open, const ProbeSleep& sleep)
{
    struct Attempt {
        int candidate;
        int baud;   // 0: struck off
    };
    std::vector<Attempt> attempts;
    // Ports {5, 7} give the order (5, first baud), (7, first), (5, second), (7, second).
    for (const int baud : {StreamProbeFirstBaud, StreamProbeSecondBaud}) {
        for (size_t c = 0; c < ports.size(); ++c) {
            attempts.push_back({static_cast<int>(c), baud});
        }
    }
    // Matches by port number, so a port listed twice is struck at every position.
    const auto strikeLater = [&](size_t from, int port) {
        for (size_t later = from + 1; later < attempts.size(); ++later) {
            if (ports[static_cast<size_t>(attempts[later].candidate)] == port) {
                attempts[later].baud = 0;
            }
        }
    };

    OldDeviceProbeResult result;
    result.streamDevice.assign(ports.size(), 0);
    result.streamBaud.assign(ports.size(), 0);
    for (size_t a = 0; a < attempts.size() && ProbeRunFlag(RunFlagRead) != 0; ++a) {
        const int port = ports[static_cast<size_t>(attempts[a].candidate)];
        const int baud = attempts[a].baud;
        if (baud == 0 || Contains(result.unopenablePorts, port)) {
            continue;
        }
        PortOpenFailure failure = PortOpenFailure::None;
        std::unique_ptr<ProbePort> link = open(port, baud, failure);
        if (!link) {
            result.unopenablePorts.push_back(port);
            if (failure == PortOpenFailure::Busy) {
                result.busyPorts.push_back(port);
            }
            strikeLater(a, port);
            continue;
        }

        // 0xF6 starts the stream; 99 bytes within 500 ms, read while the device keeps sending.
        uint8_t bytes[StreamProbeBytes] = {};
        const uint8_t start = StreamStart;
        link->Write(&start, 1);
        int received = std::max(0, link->Read(bytes, StreamProbeBytes));
        int waited = 0;
        while (ProbeRunFlag(RunFlagRead) != 0 && received < StreamProbeBytes && waited < StreamProbeWaitMs &&
               (waited == 0 || received > 0)) {
            sleep(StreamProbeStepMs);
            waited += StreamProbeStepMs;
            received += std::max(0, link->Read(bytes + received, StreamProbeBytes - received));
        }
        link.reset();

        if (ProbeRunFlag(RunFlagRead) != 0 && received == StreamProbeBytes &&
            CountStreamLiveFrames(bytes, StreamProbeBytes) >= StreamProbeMinimumFrames) {
            // For a port listed twice, the result marks its first position.
            const size_t c = static_cast<size_t>(std::find(ports.begin(), ports.end(), port) - ports.begin());
            result.streamDevice[c] = 1;
            result.streamBaud[c] = baud;
            // A device found at the first baud skips the port's second attempt.
            strikeLater(a, port);
        }
    }
    return result;
}
