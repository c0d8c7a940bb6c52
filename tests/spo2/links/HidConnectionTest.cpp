/*
 * Exercises HidConnection over a scripted HID backend: each test plugs a fake device, built from a
 * report descriptor, at one path, opens it with InitConnection, then checks the reports Write
 * hands the device and the payloads Read returns from reports the fake plays in. Report lengths
 * come from the descriptor plus one byte for the report id, and lengths the buffers cannot hold
 * make the open fail and release the device. Read returns 0 when its wait runs out and -1 once the
 * connection is closed or the device unplugged. The threaded cases start the read with std::async
 * and wait for the fake to see a reader before closing or unplugging.
 */
#include "spo2/links/HidConnection.h"

#include "tests/support/links/FakeHid.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <numeric>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The same node in narrow form for the fake backend's table and in wide form for InitConnection.
constexpr const char* kPath = "/dev/hidraw7";
constexpr const wchar_t* kWidePath = L"/dev/hidraw7";

// Bytes first, first+1 and so on, wrapping past 255, so Counting(2000) is well defined.
std::vector<uint8_t> Counting(size_t count, uint8_t first = 1)
{
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// m_backend is declared before m_hid so it exists when m_hid is built from it.
class HidConnectionTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeHidDevice> Plug(std::vector<uint8_t> descriptor)
    {
        auto device = std::make_shared<FakeHidDevice>(std::move(descriptor));
        m_backend->Add(kPath, device);
        return device;
    }

    std::shared_ptr<FakeHidBackend> m_backend = std::make_shared<FakeHidBackend>();
    HidConnection m_hid{m_backend};
};

// 65-byte output reports: a 100-byte write carries 64 bytes after id 0; the caller writes the rest.
TEST_F(HidConnectionTest, WriteCarriesOneReportOfPayload)
{
    auto device = Plug(HidDescriptor(64, 64));
    ASSERT_TRUE(m_hid.InitConnection(kWidePath));
    const std::vector<uint8_t> bytes = Counting(100);
    // The first write stops after one 64-byte report payload and returns 64; the second sends the
    // remaining 36 bytes.
    EXPECT_EQ(m_hid.Write(bytes.data(), 100), 64);
    EXPECT_EQ(m_hid.Write(bytes.data() + 64, 36), 36);

    const auto written = device->Written();
    ASSERT_EQ(written.size(), 2u);
    std::vector<uint8_t> first = {0};
    first.insert(first.end(), bytes.begin(), bytes.begin() + 64);
    EXPECT_EQ(written[0], first);
    // The short write is zero-padded to the full report: id 0, the 36 bytes valued 65 to 100, then
    // 28 zeros, 65 bytes in all.
    std::vector<uint8_t> second(65, 0);
    std::copy(bytes.begin() + 64, bytes.end(), second.begin() + 1);
    EXPECT_EQ(written[1], second);
}

struct ReadCase {
    std::string name;
    std::vector<uint8_t> descriptor;
    std::vector<uint8_t> delivered; // as the system hands the report over
    std::vector<uint8_t> payload;
};

// Test names print the case name, not the bytes.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class HidConnectionRead : public HidConnectionTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(HidConnectionRead, YieldsThePayloadOfOneInputReport)
{
    auto device = Plug(GetParam().descriptor);
    ASSERT_TRUE(m_hid.InitConnection(kWidePath));
    device->Play(GetParam().delivered);
    // The destination holds one input report without its id byte, e.g. 64 for HidDescriptor(64,
    // 64) and 128 for HidDescriptor(128, 8).
    std::vector<uint8_t> destination(static_cast<size_t>(m_hid.InputReportLength() - 1));
    const int got = m_hid.Read(destination.data(), 2000);
    ASSERT_EQ(got, static_cast<int>(GetParam().payload.size()));
    EXPECT_EQ(std::vector<uint8_t>(destination.begin(), destination.begin() + got), GetParam().payload);
}

// Puts a report id in front of the payload, as the system delivers a numbered report.
std::vector<uint8_t> WithId(uint8_t id, std::vector<uint8_t> bytes)
{
    bytes.insert(bytes.begin(), id);
    return bytes;
}

// An empty descriptor falls back to 65-byte reports; with report id 3 the leading id byte is
// stripped from what Read returns.
INSTANTIATE_TEST_SUITE_P(
    Table, HidConnectionRead,
    ::testing::Values(
        // hidraw hands an unnumbered 65-byte report (id 0 + 64) over as its 64 bytes.
        ReadCase{"Unnumbered65ByteReport", HidDescriptor(64, 64), Counting(64), Counting(64)},
        ReadCase{"Numbered65ByteReport", HidDescriptor(64, 64, 3), WithId(3, Counting(64)), Counting(64)},
        // Reads are sized by the input report, not the (short) output report.
        ReadCase{"InputLongerThanOutput", HidDescriptor(128, 8), Counting(128), Counting(128)},
        ReadCase{"NoDescriptorMeans65", {}, Counting(64, 9), Counting(64, 9)}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

struct RefusedCase {
    std::string name;
    std::vector<uint8_t> descriptor;
};

void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class HidConnectionRefused : public HidConnectionTest, public ::testing::WithParamInterface<RefusedCase> {};

// Report lengths the buffers cannot serve fail the open and release the device.
TEST_P(HidConnectionRefused, OpenFailsAndReleasesTheDevice)
{
    auto device = Plug(GetParam().descriptor);
    EXPECT_FALSE(m_hid.InitConnection(kWidePath));
    EXPECT_FALSE(m_hid.IsOpen());
    EXPECT_EQ(device->OpenHandles(), 0);
    // The connection left closed by the failed open writes nothing and returns 0.
    const uint8_t byte = 1;
    EXPECT_EQ(m_hid.Write(&byte, 1), 0);
}

// The limit is 1024 bytes with the id byte, so output payloads of 1100 and input payloads of 1024
// are refused, as are descriptors without input or output reports and one that ends early.
INSTANTIATE_TEST_SUITE_P(Table, HidConnectionRefused,
                         ::testing::Values(RefusedCase{"NoOutputReports", HidDescriptor(64, 0)},
                                           RefusedCase{"NoInputReports", HidDescriptor(0, 64)},
                                           RefusedCase{"OutputAbove1024", HidDescriptor(64, 1100)},
                                           RefusedCase{"InputAbove1024", HidDescriptor(1024, 64)},
                                           RefusedCase{"CutDescriptor", {0x75, 0x08, 0x96, 0x40}}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST_F(HidConnectionTest, LongestUsableReportsAreServed)
{
    auto device = Plug(HidDescriptor(1023, 1023));
    ASSERT_TRUE(m_hid.InitConnection(kWidePath));
    // 1023 payload bytes plus the id give 1024, the largest length accepted.
    EXPECT_EQ(m_hid.OutputReportLength(), 1024);
    const std::vector<uint8_t> bytes = Counting(2000);
    // A 2000-byte write still carries just one report.
    EXPECT_EQ(m_hid.Write(bytes.data(), 2000), 1023);
    device->Play(Counting(1023));
    std::vector<uint8_t> destination(1023);
    EXPECT_EQ(m_hid.Read(destination.data(), 2000), 1023);
    EXPECT_EQ(destination, Counting(1023));
}

TEST_F(HidConnectionTest, OpenFailuresAndAFailedWriteGiveNothing)
{
    EXPECT_FALSE(m_hid.InitConnection(L"/dev/hidraw99")); // no such device
    auto device = Plug(HidDescriptor(64, 64));
    // Only the next open fails; the one after it succeeds.
    device->FailOpens(1);
    EXPECT_FALSE(m_hid.InitConnection(kWidePath));
    ASSERT_TRUE(m_hid.InitConnection(kWidePath));
    // A second InitConnection on an open connection returns true without opening the device again,
    // so Opens stays at 1.
    EXPECT_TRUE(m_hid.InitConnection(kWidePath)); // already open: the same device
    EXPECT_EQ(device->Opens(), 1);

    device->FailWrites(true);
    const uint8_t byte = 1;
    EXPECT_EQ(m_hid.Write(&byte, 1), 0);
}

TEST_F(HidConnectionTest, ReadTimesOutAndReportsACloseOrAnUnplug)
{
    auto device = Plug(HidDescriptor(64, 64));
    ASSERT_TRUE(m_hid.InitConnection(kWidePath));
    std::vector<uint8_t> destination(64);
    EXPECT_EQ(m_hid.Read(destination.data(), 10), 0);

    // Closed from another thread while waiting without a limit.
    auto waiting = std::async(std::launch::async, [&] { return m_hid.Read(destination.data(), -1); });
    // Waiting until the fake sees a reader makes sure the close ends a read already in progress
    // instead of coming before it.
    ASSERT_TRUE(device->WaitForReader());
    m_hid.CloseConnection();
    EXPECT_EQ(waiting.get(), -1);
    EXPECT_EQ(device->OpenHandles(), 0);
    // After the close even a zero wait returns -1, keeping a closed connection apart from one with
    // nothing to read.
    EXPECT_EQ(m_hid.Read(destination.data(), 0), -1);

    // Opening again after a close is allowed; an unplug ends a waiting read.
    ASSERT_TRUE(m_hid.InitConnection(kWidePath));
    auto unplugged = std::async(std::launch::async, [&] { return m_hid.Read(destination.data(), -1); });
    ASSERT_TRUE(device->WaitForReader());
    device->Unplug();
    EXPECT_EQ(unplugged.get(), -1);
}

TEST_F(HidConnectionTest, ReportsHeldFromBeforeTheOpenAreDropped)
{
    auto device = Plug(HidDescriptor(64, 64));
    device->Play(Counting(64));
    ASSERT_TRUE(m_hid.InitConnection(kWidePath));
    std::vector<uint8_t> destination(64);
    // The report played before the open is not delivered, so the read times out with 0.
    EXPECT_EQ(m_hid.Read(destination.data(), 10), 0);
}

} // namespace
