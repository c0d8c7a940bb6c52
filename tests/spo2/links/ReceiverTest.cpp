#include "spo2/links/Receiver.h"

#include "spo2/device/ByteRing.h"
#include "tests/support/LogOn.h"
#include "tests/support/MessageRecorder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kScanMessage = WindowMessage::kUserBase + 20;
constexpr unsigned kDataMessage = WindowMessage::kUserBase + 21;
constexpr int kTag = 5;

std::vector<uint8_t> Sequence(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    return bytes;
}

struct ScanCase {
    std::string name;
    std::function<void(Receiver&)> feed;
    std::vector<LPARAM> expected; // lParams; wParam is always the tag
};

// Test names print the case name, not the bytes.
void PrintTo(const ScanCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScanReceiverPosts : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanReceiverPosts, OneMessagePerByteAndStatusAsUpOrDown)
{
    CoreTestApp();
    MessageRecorder window;
    ScanReceiver receiver(window.Token(), kScanMessage, kTag);
    GetParam().feed(receiver);
    window.Pump();
    std::vector<RecordedMessage> expected;
    for (LPARAM lParam : GetParam().expected) {
        expected.push_back({kScanMessage, kTag, lParam});
    }
    EXPECT_EQ(window.Messages(), expected);
}

const uint8_t kZeroAndFF[] = {0x00, 0xFF};

INSTANTIATE_TEST_SUITE_P(
    Table, ScanReceiverPosts,
    ::testing::Values(
        ScanCase{"BytesInOrderBeforeALaterStatus",
                 [](Receiver& r) {
                     r.onData(kZeroAndFF, 2);
                     r.onStatus(0, L"error");
                 },
                 {0, 255, 256}},
        ScanCase{"StatusUpIs256", [](Receiver& r) { r.onStatus(0, L"error"); }, {256}},
        ScanCase{"StatusLostIs257", [](Receiver& r) { r.onStatus(-1, L"error"); }, {257}},
        ScanCase{"StatusOpenFailedIs257", [](Receiver& r) { r.onStatus(-2, L"error"); }, {257}},
        ScanCase{"EmptyChunkPostsNothing", [](Receiver& r) { r.onData(kZeroAndFF, 0); }, {}},
        ScanCase{"NullChunkPostsNothing", [](Receiver& r) { r.onData(nullptr, 2); }, {}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

class SpO2ReceiverTest : public ::testing::Test {
protected:
    SpO2ReceiverTest() { CoreTestApp(); }

    // The messages received so far, as lParams (wParam is always 0).
    std::vector<LPARAM> Posted()
    {
        m_window.Pump();
        std::vector<LPARAM> lParams;
        for (const RecordedMessage& m : m_window.Messages()) {
            EXPECT_EQ(m.message, kDataMessage);
            EXPECT_EQ(m.wParam, 0u);
            lParams.push_back(m.lParam);
        }
        return lParams;
    }

    std::vector<uint8_t> RingContents()
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(m_ring->Size()));
        m_ring->Read(bytes.data(), static_cast<int>(bytes.size()), false);
        return bytes;
    }

    MessageRecorder m_window;
    std::shared_ptr<LockedByteRing> m_ring = std::make_shared<LockedByteRing>(SessionReceiveRingCapacity);
    SpO2Receiver m_receiver{m_window.Token(), kDataMessage, m_ring};
};

TEST_F(SpO2ReceiverTest, ChunkIsStoredAndAnnouncedWithItsSize)
{
    const std::vector<uint8_t> chunk = Sequence(40);
    m_receiver.onData(chunk.data(), 40);
    EXPECT_EQ(RingContents(), chunk);
    EXPECT_EQ(Posted(), (std::vector<LPARAM>{40}));
}

TEST_F(SpO2ReceiverTest, StatusCodesArriveAsLParam)
{
    m_receiver.onStatus(0, L"error");
    m_receiver.onStatus(-1, L"error");
    m_receiver.onStatus(-2, L"error");
    EXPECT_EQ(Posted(), (std::vector<LPARAM>{0, -1, -2}));
}

TEST_F(SpO2ReceiverTest, EmptyChunkPostsNothing)
{
    const uint8_t byte = 1;
    m_receiver.onData(&byte, 0);
    m_receiver.onData(nullptr, 3);
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(m_ring->Size(), 0);
}

// Nobody drains: the ring grows from 1024 to 2049 and 4099. The drain request is posted once:
// while it waits, it stands for the second request and for the chunk's announcement.
TEST_F(SpO2ReceiverTest, ChunkOf3000GrowsTheUndrainedRingTwice)
{
    const std::vector<uint8_t> chunk = Sequence(3000);
    m_receiver.onData(chunk.data(), 3000);
    EXPECT_EQ(m_ring->Capacity(), 4099);
    EXPECT_EQ(RingContents(), chunk);
    EXPECT_EQ(Posted(), (std::vector<LPARAM>{1}));
}

// Growth stops at 65599; after 100 tries the rest of the chunk is dropped and logged with its
// count. The one waiting drain request stands for the chunk.
TEST_F(SpO2ReceiverTest, UndrainedRingStopsGrowingAt65599AndDropsTheRestAfter100Tries)
{
    LogOn log;
    const std::vector<uint8_t> chunk = Sequence(70000);
    m_receiver.onData(chunk.data(), 70000);

    EXPECT_EQ(m_ring->Capacity(), 65599);
    EXPECT_EQ(RingContents(), std::vector<uint8_t>(chunk.begin(), chunk.begin() + 65599));
    EXPECT_EQ(Posted(), (std::vector<LPARAM>{1}));
    EXPECT_NE(log.Text().find(L"4401 of 70000 received bytes dropped"), std::wstring::npos) << CodePage::WideToUtf8(log.Text());
}

TEST_F(SpO2ReceiverTest, RingDrainedMeanwhileTakesTheWholeChunkWithoutGrowing)
{
    const std::vector<uint8_t> first = Sequence(1000);
    m_receiver.onData(first.data(), 1000);
    m_ring->Read(nullptr, 1000, true); // the window drained it
    const std::vector<uint8_t> second = Sequence(1024);
    m_receiver.onData(second.data(), 1024);
    EXPECT_EQ(m_ring->Capacity(), 1024);
    EXPECT_EQ(RingContents(), second);
    // The first announcement had not reached the window yet: it stands for both chunks.
    EXPECT_EQ(Posted(), (std::vector<LPARAM>{1000}));
}

// Once the window has taken the announcement, the next chunk is announced again; a status is
// always posted, behind the announcement that waits.
TEST_F(SpO2ReceiverTest, AChunkAfterTheWindowTookTheAnnouncementIsAnnouncedAgain)
{
    const std::vector<uint8_t> chunk = Sequence(10);
    m_receiver.onData(chunk.data(), 10);
    m_receiver.onData(chunk.data(), 10);
    m_receiver.onStatus(-1, L"error");
    EXPECT_EQ(Posted(), (std::vector<LPARAM>{10, -1}));
    m_receiver.onData(chunk.data(), 7);
    EXPECT_EQ(Posted(), (std::vector<LPARAM>{10, -1, 7}));
}

// An announcement taken off the queue unseen (a session that ended) waits no more: the next
// chunk is announced.
TEST_F(SpO2ReceiverTest, AnAnnouncementRemovedFromTheQueueLetsTheNextChunkBeAnnounced)
{
    const std::vector<uint8_t> chunk = Sequence(10);
    m_receiver.onData(chunk.data(), 10);
    QCoreApplication::removePostedEvents(&m_window, static_cast<int>(kDataMessage));
    m_receiver.onData(chunk.data(), 5);
    EXPECT_EQ(Posted(), (std::vector<LPARAM>{5}));
}

// A window that drains the whole ring on every data-waiting message, as the live view does.
class DrainingWindow : public QObject {
public:
    explicit DrainingWindow(std::shared_ptr<LockedByteRing> ring) : m_ring(std::move(ring)) {}
    const std::shared_ptr<WindowToken>& Token() const { return m_token; }
    std::vector<uint8_t> received;
    // received.size(), for the sender's thread.
    std::atomic<size_t> taken{0};
    int deliveries = 0;

protected:
    void customEvent(QEvent* event) override
    {
        const WindowMessage* message = WindowMessage::From(event);
        if (!message || message->Message() != kDataMessage || message->LParam() <= 0) {
            return;
        }
        ++deliveries;
        // A window busy with other work before and after it drains (as the live view decodes
        // and draws what it took): the sender runs ahead.
        std::this_thread::sleep_for(std::chrono::microseconds(250));
        uint8_t bytes[4096];
        for (int n; (n = m_ring->Read(bytes, sizeof bytes, true)) > 0;) {
            received.insert(received.end(), bytes, bytes + n);
            taken += static_cast<size_t>(n);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }

private:
    std::shared_ptr<LockedByteRing> m_ring;
    std::shared_ptr<WindowToken> m_token = WindowToken::For(this);
};

// A sender on its own thread as fast as it can go, in bursts of chunks of 1 to 300 bytes, while
// a busy window drains: every byte arrives once and in order, and the window is woken far less
// often than once per chunk. The ring grows as it does in a session; once it can grow no more,
// the sender waits for room instead of filling it, since a ring full for 100 ms drops the chunk
// by design (a machine busy elsewhere may keep the window from draining that long). After each
// burst the link falls silent until the window has taken everything, where a next chunk would
// hide a lost announcement of the last ones. Whenever the sender is silent, every chunk it
// stored was announced before: once the window's queue is delivered, nothing may be left.
TEST(Receivers, CoalescedAnnouncementsLoseNoByteAndKeepTheOrderUnderAFastSender)
{
    CoreTestApp();
    LogOn log;
    auto ring = std::make_shared<LockedByteRing>(SessionReceiveRingCapacity);
    DrainingWindow window(ring);
    SpO2Receiver receiver(window.Token(), kDataMessage, ring);
    std::vector<uint8_t> stream(1'000'000);
    uint32_t noise = 99;
    for (uint8_t& byte : stream) {
        noise = noise * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(noise >> 24);
    }
    // How much the sender had sent when it fell silent; kSending while it sends.
    constexpr size_t kSending = SIZE_MAX;
    std::atomic<size_t> silentAt{kSending};
    std::atomic<bool> givenUp{false};
    int chunks = 0;
    std::thread sender([&] {
        const auto silentUntil = [&](size_t at, const auto& done) {
            silentAt = at;
            while (!done() && !givenUp) {
                std::this_thread::yield();
            }
            silentAt = kSending;
        };
        uint32_t seed = 7;
        int burst = 0;
        size_t at = 0;
        while (at < stream.size() && !givenUp) {
            seed = seed * 1103515245u + 12345u;
            if (burst-- == 0) {
                silentUntil(at, [&] { return window.taken >= at; });
                burst = static_cast<int>((seed >> 8) % 32);
            }
            const size_t size = std::min<size_t>(1 + (seed >> 16) % 300, stream.size() - at);
            // Only the window's drain makes room, so room seen stays room for this chunk.
            silentUntil(at, [&] {
                return ring->Capacity() < ReceiveRingGrowthLimit || ring->Capacity() - ring->Size() >= static_cast<int>(size);
            });
            receiver.onData(stream.data() + at, static_cast<unsigned>(size));
            at += size;
            ++chunks;
        }
        silentAt = at;
    });
    bool lost = false;
    while (!lost && window.taken < stream.size()) {
        const size_t silent = silentAt;
        QCoreApplication::sendPostedEvents(&window);
        lost = silent != kSending && window.taken < silent;
        std::this_thread::yield();
    }
    givenUp = true;
    sender.join();
    EXPECT_FALSE(lost) << window.taken << " of " << silentAt << " bytes taken, and no announcement waits";
    EXPECT_EQ(log.Text().find(L"dropped"), std::wstring::npos) << CodePage::WideToUtf8(log.Text());
    ASSERT_EQ(window.received.size(), stream.size());
    EXPECT_TRUE(window.received == stream);
    EXPECT_EQ(ring->Size(), 0);
    EXPECT_LT(window.deliveries, chunks / 4) << chunks << " chunks";
}

TEST(Receivers, PostNothingAfterTheirWindowIsDestroyed)
{
    CoreTestApp();
    auto window = std::make_unique<MessageRecorder>();
    auto ring = std::make_shared<LockedByteRing>(16);
    SpO2Receiver live(window->Token(), kDataMessage, ring);
    ScanReceiver scan(window->Token(), kScanMessage, kTag);
    window.reset();

    const uint8_t bytes[] = {1, 2, 3};
    live.onData(bytes, 3);
    live.onStatus(-1, L"error");
    scan.onData(bytes, 3);
    scan.onStatus(0, L"error");
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ring->Size(), 0);
}

// The ring is shared: a receiver still held by a connection keeps it alive after the view
// that made it has let it go.
TEST(Receivers, SpO2ReceiverKeepsTheRingAliveOnItsOwn)
{
    CoreTestApp();
    MessageRecorder window;
    auto ring = std::make_shared<LockedByteRing>(16);
    std::weak_ptr<LockedByteRing> watch = ring;
    SpO2Receiver receiver(window.Token(), kDataMessage, std::move(ring));
    const uint8_t bytes[] = {9};
    receiver.onData(bytes, 1);
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(watch.lock()->Size(), 1);
}

} // namespace
