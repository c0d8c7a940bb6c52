#include "spo2/links/ThrdHidCon.h"

#include "tests/support/Eventually.h"
#include "tests/support/links/FakeHid.h"
#include "tests/support/links/RecordingReceiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace {

constexpr const char* kPath = "/dev/hidraw3";
constexpr const wchar_t* kWidePath = L"/dev/hidraw3";

std::vector<uint8_t> Counting(size_t count, uint8_t first = 1)
{
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// How long the destruction of a connection takes, in milliseconds.
template <typename Connection>
long long DestructionMs(std::unique_ptr<Connection>& connection)
{
    const auto start = std::chrono::steady_clock::now();
    connection.reset();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Destruction waits for reads that time out every 20 ms; a second is far beyond that yet far
// below a hang.
constexpr long long kPromptMs = 1000;

class ThrdHidConTest : public ::testing::Test {
protected:
    ThrdHidConTest() { m_backend->Add(kPath, m_device); }

    std::unique_ptr<ThrdHidCon> Make() { return std::make_unique<ThrdHidCon>(kWidePath, m_receiver, 1024, m_backend); }

    // A connection whose two threads have both reported the device open.
    std::unique_ptr<ThrdHidCon> Connect()
    {
        auto connection = Make();
        EXPECT_TRUE(m_receiver->WaitForStatuses(2));
        EXPECT_EQ(m_receiver->Statuses(), (std::vector<int>{LinkStatus::Up, LinkStatus::Up}));
        return connection;
    }

    std::shared_ptr<FakeHidDevice> m_device = std::make_shared<FakeHidDevice>(HidDescriptor(64, 64));
    std::shared_ptr<FakeHidBackend> m_backend = std::make_shared<FakeHidBackend>();
    std::shared_ptr<RecordingReceiver> m_receiver = std::make_shared<RecordingReceiver>();
};

TEST_F(ThrdHidConTest, BothThreadsReportUpAndReportsFlowBothWays)
{
    auto connection = Connect();
    EXPECT_EQ(m_receiver->StatusTexts(), (std::vector<std::wstring>{L"error", L"error"}));
    EXPECT_EQ(m_device->Opens(), 1);

    m_device->Play(Counting(64));
    m_device->Play(Counting(64, 100));
    ASSERT_TRUE(m_receiver->WaitForBytes(128));
    std::vector<uint8_t> expected = Counting(64);
    const std::vector<uint8_t> second = Counting(64, 100);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(m_receiver->Bytes(), expected);
    EXPECT_EQ(m_receiver->DataCalls(), 2); // one chunk per report

    // 300 bytes leave as 64, 64, 64, 64 and 44 bytes of payload after id 0.
    const std::vector<uint8_t> bytes = Counting(300);
    EXPECT_EQ(connection->Write(bytes.data(), 300, true), 300);
    EXPECT_EQ(connection->Sending(), 0);
    const auto written = m_device->Written();
    ASSERT_EQ(written.size(), 5u);
    std::vector<uint8_t> carried;
    for (const auto& report : written) {
        ASSERT_EQ(report.size(), 65u);
        EXPECT_EQ(report[0], 0);
        carried.insert(carried.end(), report.begin() + 1, report.end());
    }
    EXPECT_EQ(std::vector<uint8_t>(carried.begin(), carried.begin() + 300), bytes);
    EXPECT_EQ(std::count(carried.begin() + 300, carried.end(), 0), 20); // the last report's fill
}

TEST_F(ThrdHidConTest, UnplugMidReadReportsLostOnceAndClosesTheDevice)
{
    auto connection = Connect();
    ASSERT_TRUE(m_device->WaitForReader());
    m_device->Unplug();
    ASSERT_TRUE(m_receiver->WaitForStatuses(3));
    EXPECT_TRUE(Eventually([&] { return !connection->IsConnected() && m_device->OpenHandles() == 0; }));
    const uint8_t byte = 1;
    EXPECT_EQ(connection->Write(&byte, 1, true), 1); // queued; waitSent ends as the device is closed
    EXPECT_LT(DestructionMs(connection), kPromptMs);
    EXPECT_EQ(m_receiver->Statuses(), (std::vector<int>{LinkStatus::Up, LinkStatus::Up, LinkStatus::Lost}));
}

TEST_F(ThrdHidConTest, DestructionDuringReadsIsPromptClosesOnceAndReportsNothing)
{
    auto connection = Connect();
    ASSERT_TRUE(m_device->WaitForReader());
    EXPECT_LT(DestructionMs(connection), kPromptMs);
    EXPECT_EQ(m_device->OpenHandles(), 0);
    EXPECT_EQ(m_receiver->Statuses(), (std::vector<int>{LinkStatus::Up, LinkStatus::Up}));
}

// Reports keep arriving while the connection is destroyed: the reader must not open the device
// again behind the writer's close.
TEST_F(ThrdHidConTest, NoReopenWhileTheOwnerCloses)
{
    auto connection = Connect();
    std::atomic<bool> playing{true};
    std::thread player([&] {
        while (playing) {
            m_device->Play(Counting(64));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    ASSERT_TRUE(m_receiver->WaitForBytes(64 * 20));
    EXPECT_LT(DestructionMs(connection), kPromptMs);
    playing = false;
    player.join();
    EXPECT_EQ(m_device->Opens(), 1);
    EXPECT_EQ(m_device->OpenHandles(), 0);
}

// The writer cannot open the device but the reader can: -2 and 0, the reader delivers, writes
// are refused, and destruction closes the reader's device at once.
TEST_F(ThrdHidConTest, WriterThatFailedToOpenLeavesNothingOpenBehind)
{
    m_device->FailOpensOnThread("hid-writer");
    auto connection = Make();
    ASSERT_TRUE(m_receiver->WaitForStatuses(2));
    EXPECT_EQ(m_receiver->Statuses(), (std::vector<int>{LinkStatus::OpenFailed, LinkStatus::Up}));

    m_device->Play(Counting(10));
    ASSERT_TRUE(m_receiver->WaitForBytes(10));
    const uint8_t byte = 1;
    EXPECT_EQ(connection->Write(&byte, 1, true), 0);
    ASSERT_TRUE(m_device->WaitForReader());
    EXPECT_LT(DestructionMs(connection), kPromptMs);
    EXPECT_EQ(m_device->OpenHandles(), 0);
    EXPECT_EQ(m_receiver->Statuses().size(), 2u);
}

TEST_F(ThrdHidConTest, DeviceThatCannotBeOpenedReportsOpenFailedFromBothThreads)
{
    m_device->Unplug();
    auto connection = Make();
    ASSERT_TRUE(m_receiver->WaitForStatuses(2));
    EXPECT_FALSE(connection->IsConnected());
    EXPECT_LT(DestructionMs(connection), kPromptMs);
    EXPECT_EQ(m_receiver->Statuses(), (std::vector<int>{LinkStatus::OpenFailed, LinkStatus::OpenFailed}));
}

TEST_F(ThrdHidConTest, FailedReportWriteKeepsTheBytesQueued)
{
    auto connection = Connect();
    connection->SetWriteTimeout(100);
    m_device->FailWrites(true);
    const std::vector<uint8_t> bytes = Counting(100);
    EXPECT_EQ(connection->Write(bytes.data(), 100, true), 100); // gives up: nothing leaves
    EXPECT_EQ(connection->Sending(), 100);
    m_device->FailWrites(false);
    connection->Write(bytes.data(), 0); // nothing more; the next wake sends the rest
    const uint8_t more = 0xEE;
    connection->Write(&more, 1);
    ASSERT_TRUE(m_device->WaitForWritten(2));
    EXPECT_TRUE(Eventually([&] { return connection->Sending() == 0; }));
}

// Status from both threads, data from the reader and calls from the owner's thread all at once;
// run under ThreadSanitizer too.
TEST_F(ThrdHidConTest, ConcurrentStatusDataAndOwnerCalls)
{
    m_device->Answer({0x00}, Counting(64)); // every written report is answered by one
    for (int round = 0; round < 5; ++round) {
        auto receiver = std::make_shared<RecordingReceiver>();
        auto connection = std::make_unique<ThrdHidCon>(kWidePath, receiver, 1024, m_backend);
        std::atomic<bool> polling{true};
        std::thread poller([&] {
            uint8_t buffer[64];
            while (polling) {
                connection->IsConnected();
                connection->Sending();
                connection->InputReportLength();
                connection->read(buffer, 0, false);
            }
        });
        ASSERT_TRUE(receiver->WaitForStatuses(2));
        const std::vector<uint8_t> bytes = Counting(64 * 8);
        for (int i = 0; i < 4; ++i) {
            connection->Write(bytes.data(), static_cast<int>(bytes.size()), i % 2 == 0);
        }
        ASSERT_TRUE(receiver->WaitForBytes(64 * 32));
        polling = false;
        poller.join();
        connection.reset();
        EXPECT_EQ(receiver->Statuses(), (std::vector<int>{LinkStatus::Up, LinkStatus::Up}));
    }
    EXPECT_EQ(m_device->OpenHandles(), 0);
}

} // namespace
