// The old-device probe over pseudo-terminals: the fake device answers 0xF6 only at its own
// rate, read from the terminal settings the probe put on the port.
#include "spo2/links/OldDeviceProbe.h"

#include "platform/PortTable.h"
#include "spo2/links/ComConnection.h"
#include "tests/support/links/FakeScan.h"
#include "tests/support/links/FakeStreamDevice.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Sets the probe's run flag for each test and clears it afterwards, since the flag keeps its value
// between calls and would otherwise carry into later tests.
class OldDeviceProbe : public ::testing::Test {
protected:
    OldDeviceProbe() { ProbeRunFlag(1); }
    ~OldDeviceProbe() override { ProbeRunFlag(0); }

    // The probe's waits also let the devices answer every 0xF6 sent so far, however slow the
    // machine.
    OldDeviceProbeResult Probe(const std::vector<int>& ports, const std::vector<const FakeStreamDevice*>& devices,
                               ProbeSleep sleep = {})
    {
        m_machine.realLinks = true;
        if (!sleep) {
            sleep = [this, devices](int ms) {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                for (const FakeStreamDevice* device : devices) {
                    device->WaitAnswered(m_machine.StartsSent(device->Number()), m_machine.ReadSinceStart(device->Number()));
                }
            };
        }
        // Every port is opened through m_machine, which the default sleep and the tests query for
        // the starts sent and bytes read per port.
        return ProbeOldDevicesThread(
            ports, [this](int port, int baud, PortOpenFailure& failure) { return m_machine.OpenProbePort(port, baud, failure); },
            sleep);
    }

    FakeScanMachine m_machine;
};

// One device at one rate, its reply bytes, and the probe's expected verdict.
struct StreamCase {
    std::string name;
    int deviceBaud;
    Bytes reply;
    int foundBaud;               // 0: not a stream device
    std::vector<int> startRates; // the rates the device saw 0xF6 at
};

// Test names print the case name, not the bytes.
void PrintTo(const StreamCase& c, std::ostream* os)
{
    *os << c.name;
}

class OldDeviceProbeStreams : public OldDeviceProbe, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(OldDeviceProbeStreams, FindOnlyWholeStreamsOfEnoughFrames)
{
    const StreamCase& c = GetParam();
    FakeStreamDevice device(c.deviceBaud, c.reply);
    const OldDeviceProbeResult result = Probe({device.Number()}, {&device});
    // streamDevice and streamBaud hold one entry per probed port: a flag and a rate, or 0 and 0
    // when no stream was found.
    EXPECT_EQ(result.streamDevice, std::vector<int>{c.foundBaud != 0 ? 1 : 0});
    EXPECT_EQ(result.streamBaud, std::vector<int>{c.foundBaud});
    EXPECT_TRUE(result.unopenablePorts.empty());
    // StartRates shows the order of attempts: 19200 first, 4800 only when 19200 did not give a
    // stream.
    EXPECT_EQ(device.StartRates(), c.startRates);
}

// A single stray byte ahead of 120 bytes of frames, so the probe must find the frames past it.
Bytes WithStrayByte()
{
    Bytes bytes = {0x05};
    const Bytes frames = FakeStreamDevice::Frames(120);
    bytes.insert(bytes.end(), frames.begin(), frames.end());
    return bytes;
}

Bytes SixteenFrames()
{
    // Sixteen 5-byte frames padded with zeros to 99 bytes, too few frames for the probe at either
    // rate.
    Bytes bytes = FakeStreamDevice::Frames(16 * 5);
    bytes.resize(99, 0x00);
    return bytes;
}

// NinetyEightBytes and SixteenFrames are rejected at both rates; the other three rows are found at
// the device's own rate.
INSTANTIATE_TEST_SUITE_P(
    Devices, OldDeviceProbeStreams,
    ::testing::Values(StreamCase{"At19200NeverTriedAt4800", 19200, FakeStreamDevice::Frames(150), 19200, {19200}},
                      StreamCase{"Only4800", 4800, FakeStreamDevice::Frames(150), 4800, {19200, 4800}},
                      StreamCase{"StrayByteInFront", 19200, WithStrayByte(), 19200, {19200}},
                      StreamCase{"NinetyEightBytes", 19200, FakeStreamDevice::Frames(98), 0, {19200, 4800}},
                      StreamCase{"SixteenFrames", 19200, SixteenFrames(), 0, {19200, 4800}}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

TEST_F(OldDeviceProbe, AnUnopenablePortIsNotTriedAgainAndTheNextCandidateIsFound)
{
    // A registered port whose node does not exist cannot be opened.
    const int missing = GetPortTable().Register("/dev/no-such-serial-node-for-the-probe");
    ASSERT_NE(missing, 0);
    FakeStreamDevice device(4800, FakeStreamDevice::Frames(150));
    const OldDeviceProbeResult result = Probe({missing, device.Number()}, {&device});
    GetPortTable().Remove(missing);
    // The missing port is listed as unopenable but not busy, and probing moves on to find the 4800
    // device on the next port.
    EXPECT_EQ(result.unopenablePorts, std::vector<int>{missing});
    EXPECT_TRUE(result.busyPorts.empty());
    EXPECT_EQ(result.streamDevice, (std::vector<int>{0, 1}));
    EXPECT_EQ(result.streamBaud, (std::vector<int>{0, 4800}));
}

TEST_F(OldDeviceProbe, APortAnotherProgramHoldsIsBusy)
{
    FakeStreamDevice device(19200, FakeStreamDevice::Frames(150));
    ComConnection holder;
    // The holder keeps the port open at another rate, so the probe's own open is refused.
    ASSERT_TRUE(holder.Open(device.Number(), 115200, 8, 0, 0));
    // A process with the administrator's capability opens an exclusive terminal anyway.
    const int other = ::open(device.Port().SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (other >= 0) {
        ::close(other);
        GTEST_SKIP() << "exclusive terminals do not refuse this process";
    }
    const OldDeviceProbeResult result = Probe({device.Number()}, {&device});
    EXPECT_EQ(result.unopenablePorts, std::vector<int>{device.Number()});
    EXPECT_EQ(result.busyPorts, std::vector<int>{device.Number()});
    // A busy port is also listed as unopenable, and no start is sent to it.
    EXPECT_TRUE(device.StartRates().empty());
}

TEST_F(OldDeviceProbe, ClearingTheRunFlagStopsTheProbe)
{
    FakeStreamDevice first(19200, FakeStreamDevice::Frames(150));
    FakeStreamDevice second(19200, FakeStreamDevice::Frames(150));
    // Cleared while the first port is open, whether or not its answer is already complete
    // when the probe first reads.
    m_machine.realLinks = true;
    const OldDeviceProbeResult result = ProbeOldDevicesThread(
        {first.Number(), second.Number()},
        [this](int port, int baud, PortOpenFailure& failure) {
            auto link = m_machine.OpenProbePort(port, baud, failure);
            // The flag is cleared right after the first port opens, so the probe sends one start
            // there and nothing to the second port.
            ProbeRunFlag(0);
            return link;
        },
        [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
    EXPECT_EQ(result.streamDevice, (std::vector<int>{0, 0}));
    EXPECT_EQ(m_machine.StartsSent(first.Number()), 1);
    EXPECT_EQ(m_machine.StartsSent(second.Number()), 0);
}

TEST(StreamFrames, AreCountedFromTheFrontSteppingOverWholeFrames)
{
    const Bytes frames = FakeStreamDevice::Frames(99);
    // 99 bytes hold 19 whole 5-byte frames; with two stray bytes in front the count is still 19,
    // and 4 bytes hold none.
    EXPECT_EQ(CountStreamLiveFrames(frames.data(), 99), 19);
    Bytes shifted = {0x05, 0x06};
    shifted.insert(shifted.end(), frames.begin(), frames.begin() + 97);
    EXPECT_EQ(CountStreamLiveFrames(shifted.data(), 99), 19);
    EXPECT_EQ(CountStreamLiveFrames(frames.data(), 4), 0);
}

TEST(RunFlags, ReadWith256AndStoreAnythingElse)
{
    // RunFlagRead reads the flag without changing it; any other value is stored and returned.
    EXPECT_EQ(SearchRunFlag(1), 1);
    EXPECT_EQ(SearchRunFlag(RunFlagRead), 1);
    EXPECT_EQ(SearchRunFlag(0), 0);
    EXPECT_EQ(SearchRunFlag(RunFlagRead), 0);
    EXPECT_EQ(ProbeRunFlag(7), 7);
    EXPECT_EQ(ProbeRunFlag(RunFlagRead), 7);
    // Resets the probe flag so later tests start with it cleared.
    ProbeRunFlag(0);
}

} // namespace
