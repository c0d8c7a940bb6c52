#include "platform/WindowMessage.h"

#include "tests/support/MessageRecorder.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <memory>
#include <thread>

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
