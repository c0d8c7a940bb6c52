#include "platform/WindowMessage.h"

#include "tests/support/MessageRecorder.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kMessage = WindowMessage::kUserBase + 16;

TEST(WindowMessage, CarriesItsIdAsEventTypeAndBothParameters)
{
    const WindowMessage message(kMessage, 7, -2);
    EXPECT_EQ(static_cast<unsigned>(message.type()), kMessage);
    EXPECT_EQ(message.Message(), kMessage);
    EXPECT_EQ(message.WParam(), 7u);
    EXPECT_EQ(message.LParam(), -2);
    EXPECT_EQ(WindowMessage::From(&message), &message);

    const QEvent other(QEvent::Timer);
    EXPECT_EQ(WindowMessage::From(&other), nullptr);
}

TEST(WindowMessage, OnlyUserEventTypesCanBeCarried)
{
    EXPECT_TRUE(WindowMessage::IsMessageId(WindowMessage::kUserBase));
    EXPECT_TRUE(WindowMessage::IsMessageId(QEvent::MaxUser));
    EXPECT_FALSE(WindowMessage::IsMessageId(0x0219)); // a system message id
    EXPECT_FALSE(WindowMessage::IsMessageId(QEvent::MaxUser + 1));

    TestApp();
    MessageRecorder window;
    EXPECT_FALSE(window.Token()->Post(0x0219, 0, 0));
    window.Pump();
    EXPECT_TRUE(window.Messages().empty());
}

TEST(WindowToken, PostsArriveInOrderFromAnotherThread)
{
    TestApp();
    MessageRecorder window;
    std::thread poster([token = window.Token()] {
        for (LPARAM i = 0; i < 50; ++i) {
            token->Post(kMessage, 3, i);
        }
    });
    poster.join();
    ASSERT_TRUE(window.WaitFor(50));
    for (LPARAM i = 0; i < 50; ++i) {
        EXPECT_EQ(window.Messages()[static_cast<size_t>(i)], (RecordedMessage{kMessage, 3, i}));
    }
}

TEST(WindowToken, NullWindowGivesNoTokenAndPostingThroughNoneFails)
{
    EXPECT_EQ(WindowToken::For(nullptr), nullptr);
    EXPECT_FALSE(PostWindowMessage(nullptr, kMessage, 0, 0));
}

TEST(WindowToken, DestroyedWindowDropsPostsIncludingThoseStillQueued)
{
    TestApp();
    auto window = std::make_unique<MessageRecorder>();
    const std::shared_ptr<WindowToken> token = window->Token();
    EXPECT_TRUE(token->IsWindow());
    EXPECT_TRUE(token->Post(kMessage, 0, 1)); // queued, never delivered
    window.reset();
    EXPECT_FALSE(token->IsWindow());
    EXPECT_FALSE(token->Post(kMessage, 0, 2));
    QCoreApplication::sendPostedEvents();    // nothing is left for the freed window
}

TEST(WindowToken, InvalidateStopsPostingBeforeTheWindowGoes)
{
    TestApp();
    MessageRecorder window;
    window.Token()->Invalidate();
    EXPECT_FALSE(window.Token()->IsWindow());
    EXPECT_FALSE(window.Token()->Post(kMessage, 0, 0));
    window.Pump();
    EXPECT_TRUE(window.Messages().empty());
}

// A worker keeps posting while the window is destroyed under it, round after round: every
// post either lands before the destruction (and is discarded with the window) or is refused.
TEST(WindowToken, PostingWhileTheWindowIsDestroyedIsSafe)
{
    TestApp();
    for (int round = 0; round < 100; ++round) {
        auto window = std::make_unique<MessageRecorder>();
        std::atomic<bool> started{false};
        std::thread poster([token = window->Token(), &started] {
            started = true;
            while (token->Post(kMessage, 0, 0)) {
            }
        });
        while (!started) {
            std::this_thread::yield();
        }
        window.reset();
        poster.join();
        QCoreApplication::sendPostedEvents();
    }
}

} // namespace

namespace {

// A window that posts one more message through its own token when it handles the first.
class ReplyingWindow : public MessageRecorder {
public:
    ReplyingWindow() : m_batched(WindowToken::For(this, WindowDelivery::Batched)) {}
    const std::shared_ptr<WindowToken>& Batched() const { return m_batched; }

protected:
    void customEvent(QEvent* event) override
    {
        MessageRecorder::customEvent(event);
        if (const WindowMessage* message = WindowMessage::From(event); message && message->LParam() == 0) {
            m_batched->Post(kMessage, 9, 1);
        }
    }

private:
    std::shared_ptr<WindowToken> m_batched;
};

TEST(BatchedWindowToken, DeliversEveryMessageInOrderBehindOneEvent)
{
    TestApp();
    MessageRecorder window;
    const std::shared_ptr<WindowToken> token = WindowToken::For(&window, WindowDelivery::Batched);
    std::thread poster([token] {
        for (LPARAM i = 0; i < 500; ++i) {
            token->Post(kMessage, 4, i);
        }
    });
    poster.join();
    // One delivery of the window's posted events hands over all of them.
    window.Pump();
    ASSERT_EQ(window.Messages().size(), 500u);
    for (LPARAM i = 0; i < 500; ++i) {
        EXPECT_EQ(window.Messages()[static_cast<size_t>(i)], (RecordedMessage{kMessage, 4, i}));
    }
    EXPECT_FALSE(token->Post(0x0219, 0, 0));
}

TEST(BatchedWindowToken, TakesAlongWhatIsPostedDuringTheDelivery)
{
    TestApp();
    ReplyingWindow window;
    window.Batched()->Post(kMessage, 9, 0);
    window.Pump();
    EXPECT_EQ(window.Messages(), (std::vector<RecordedMessage>{{kMessage, 9, 0}, {kMessage, 9, 1}}));
    // The next post starts a new delivery.
    window.Batched()->Post(kMessage, 9, 2);
    window.Pump();
    EXPECT_EQ(window.Messages().size(), 3u);
}

TEST(BatchedWindowToken, ADestroyedWindowDropsWhatWaits)
{
    TestApp();
    auto window = std::make_unique<MessageRecorder>();
    const std::shared_ptr<WindowToken> token = WindowToken::For(window.get(), WindowDelivery::Batched);
    EXPECT_TRUE(token->Post(kMessage, 0, 1));
    window.reset();
    EXPECT_FALSE(token->Post(kMessage, 0, 2));
    QCoreApplication::sendPostedEvents();
}

TEST(BatchedWindowToken, MadeOffTheWindowsThreadPostsEachMessage)
{
    TestApp();
    MessageRecorder window;
    std::shared_ptr<WindowToken> token;
    std::thread maker([&] { token = WindowToken::For(&window, WindowDelivery::Batched); });
    maker.join();
    token->Post(kMessage, 1, 1);
    token->Post(kMessage, 1, 2);
    window.Pump();
    EXPECT_EQ(window.Messages().size(), 2u);
}

} // namespace

namespace {

constexpr unsigned kOther = WindowMessage::kUserBase + 17;
constexpr unsigned kDone = WindowMessage::kUserBase + 18;

// A window whose handler of the first message posts the same message coalesced again, as a
// sender would that stores more while the window handles the first announcement.
class ReannouncingWindow : public MessageRecorder {
protected:
    void customEvent(QEvent* event) override
    {
        MessageRecorder::customEvent(event);
        if (const WindowMessage* message = WindowMessage::From(event); message && message->LParam() == 1) {
            reposted = Token()->PostCoalesced(kMessage, 0, 2);
        }
    }

public:
    bool reposted = false;
};

TEST(CoalescedPost, OneWaitingMessageStandsForTheLaterOnesOfItsId)
{
    TestApp();
    MessageRecorder window;
    EXPECT_TRUE(window.Token()->PostCoalesced(kMessage, 0, 1));
    EXPECT_TRUE(window.Token()->PostCoalesced(kMessage, 0, 2));
    EXPECT_TRUE(window.Token()->PostCoalesced(kOther, 0, 3));
    EXPECT_TRUE(window.Token()->PostCoalesced(kOther, 0, 4));
    window.Pump();
    EXPECT_EQ(window.Messages(), (std::vector<RecordedMessage>{{kMessage, 0, 1}, {kOther, 0, 3}}));
    // Taken: the next one is posted.
    EXPECT_TRUE(window.Token()->PostCoalesced(kMessage, 0, 5));
    window.Pump();
    EXPECT_EQ(window.Messages().back(), (RecordedMessage{kMessage, 0, 5}));
    EXPECT_FALSE(window.Token()->PostCoalesced(0x0219, 0, 0));
}

TEST(CoalescedPost, TheMessageIsTakenBeforeItsHandlerRuns)
{
    TestApp();
    ReannouncingWindow window;
    window.Token()->PostCoalesced(kMessage, 0, 1);
    window.Pump();
    EXPECT_TRUE(window.reposted);
    window.Pump();
    EXPECT_EQ(window.Messages(), (std::vector<RecordedMessage>{{kMessage, 0, 1}, {kMessage, 0, 2}}));
}

TEST(CoalescedPost, AMessageDiscardedUnseenWaitsNoMore)
{
    TestApp();
    MessageRecorder window;
    window.Token()->PostCoalesced(kMessage, 0, 1);
    QCoreApplication::removePostedEvents(&window, static_cast<int>(kMessage));
    window.Token()->PostCoalesced(kMessage, 0, 2);
    window.Pump();
    EXPECT_EQ(window.Messages(), (std::vector<RecordedMessage>{{kMessage, 0, 2}}));
}

TEST(CoalescedPost, AGoneWindowGetsNothing)
{
    TestApp();
    auto window = std::make_unique<MessageRecorder>();
    const std::shared_ptr<WindowToken> token = window->Token();
    EXPECT_TRUE(token->PostCoalesced(kMessage, 0, 1));
    window.reset();
    EXPECT_FALSE(token->PostCoalesced(kMessage, 0, 2));
    QCoreApplication::sendPostedEvents();
}

TEST(CoalescedPost, ATokenMadeOffTheWindowsThreadPostsEveryMessage)
{
    TestApp();
    MessageRecorder window;
    std::shared_ptr<WindowToken> token;
    std::thread maker([&] { token = WindowToken::For(&window); });
    maker.join();
    token->PostCoalesced(kMessage, 1, 1);
    token->PostCoalesced(kMessage, 1, 2);
    window.Pump();
    EXPECT_EQ(window.Messages().size(), 2u);
}

// A window that reads what a sender stored whenever an announcement of it arrives.
class ReadingWindow : public QObject {
public:
    explicit ReadingWindow(const std::atomic<int>& stored) : m_stored(stored) {}

    std::atomic<int> seen{0};
    std::atomic<int> announcements{0};

protected:
    void customEvent(QEvent* event) override
    {
        if (const WindowMessage* message = WindowMessage::From(event); message && message->Message() != kDone) {
            announcements.fetch_add(1);
            seen.store(m_stored.load(std::memory_order_acquire));
        } else if (message) {
            QCoreApplication::exit(0);
        }
    }

private:
    const std::atomic<int>& m_stored;
};

// A fast sender on a thread of its own announces every piece it stores, in bursts of one to
// a few dozen pieces, sometimes under a second id, and waits until the window has read the
// last piece of the burst before the next. An announcement lost between the sender's mark
// and the window's take leaves the window short of that piece for good: the sender then
// gives up and the test fails.
TEST(CoalescedPost, TheWindowReadsTheLastPieceOfEveryBurstFromAThreadOfItsOwn)
{
    TestApp();
    std::atomic<int> stored{0};
    ReadingWindow window(stored);
    const std::shared_ptr<WindowToken> token = WindowToken::For(&window);
    constexpr int kBursts = 4000;
    int bursts = 0;
    std::thread sender([&] {
        int piece = 0;
        for (; bursts < kBursts; ++bursts) {
            const int length = 1 + (bursts * 7919) % 40;
            for (int i = 0; i < length; ++i) {
                stored.store(++piece, std::memory_order_release);
                token->PostCoalesced(bursts % 5 == 0 && i % 2 ? kOther : kMessage, 0, piece);
            }
            const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (window.seen.load() != piece && std::chrono::steady_clock::now() < patience) {
                std::this_thread::yield();
            }
            if (window.seen.load() != piece) {
                break;
            }
        }
        token->Post(kDone, 0, 0);
    });
    QCoreApplication::exec();
    sender.join();
    EXPECT_EQ(bursts, kBursts) << "the window never read the last piece of burst " << bursts;
    // Coalesced: far fewer wake-ups than pieces.
    EXPECT_LT(window.announcements.load(), stored.load());
}

// Many tokens of one window share its one courier: the window keeps one event filter.
TEST(CoalescedPost, TokensOfOneWindowShareOneCourier)
{
    TestApp();
    MessageRecorder window;
    const size_t children = window.children().size();
    std::vector<std::shared_ptr<WindowToken>> tokens;
    for (int i = 0; i < 5; ++i) {
        tokens.push_back(WindowToken::For(&window, i % 2 ? WindowDelivery::Batched : WindowDelivery::Each));
    }
    EXPECT_EQ(window.children().size(), children);
    tokens[1]->Post(kMessage, 0, 7);
    tokens[3]->Post(kMessage, 0, 8);
    tokens[0]->PostCoalesced(kOther, 0, 9);
    window.Pump();
    EXPECT_EQ(window.Messages(), (std::vector<RecordedMessage>{{kMessage, 0, 7}, {kMessage, 0, 8}, {kOther, 0, 9}}));
}

} // namespace
