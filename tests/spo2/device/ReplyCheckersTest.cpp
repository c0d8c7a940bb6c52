// Reply checkers of the command queue and the queued steps.
#include "spo2/device/Checkers.h"
#include "spo2/device/RunAble.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace {

using Packet = std::vector<uint8_t>;

// Offers packets one by one; returns the 1-based index of the packet that answered, 0 if none.
int AnsweredAt(CheckerSlot& slot, const std::vector<Packet>& packets)
{
    for (size_t i = 0; i < packets.size(); ++i) {
        if (OfferToCheckerSlot(slot, packets[i].data())) {
            return static_cast<int>(i + 1);
        }
    }
    return 0;
}

Packet P(uint8_t type, uint8_t b1 = 0x80, uint8_t b2 = 0x80) { return {type, b1, b2, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}; }

const Packet OldLive = P(0x01);
const Packet NewLive = {0xEB, 0x00, 0x05, 0x40, 0x0A, 0x5A};

// An old command frame as it goes out: 0x7D, the high-bit byte, the command code, data.
Packet OldCommand(uint8_t code) { return {0x7D, 0x81, code, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}; }

} // namespace

TEST(ReplyChecker, SequencesFromTheTables)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> expected;
        bool ordered;
        std::vector<Packet> packets;
        int answeredAt;
    };
    const std::vector<Case> cases = {
        {"13 then 14", {0x13, 0x14}, true, {P(0x13), P(0x14)}, 2},
        {"14 13 14", {0x13, 0x14}, true, {P(0x14), P(0x13), P(0x14)}, 3},
        {"two name halves", {0x02, 0x02}, true, {P(0x02), P(0x02)}, 2},
        {"name, other, name", {0x02, 0x02}, true, {P(0x02), P(0x03), P(0x02)}, 0},
        {"name, other, name, name", {0x02, 0x02}, true, {P(0x02), P(0x03), P(0x02), P(0x02)}, 4},
        {"set: 12 then 07", {0x07, 0x12}, false, {P(0x12), P(0x07)}, 2},
        {"set: 07 other 12", {0x07, 0x12}, false, {P(0x07), P(0x03), P(0x12)}, 0},
        {"set: 07 07 12", {0x07, 0x12}, false, {P(0x07), P(0x07), P(0x12)}, 3},
        {"any packet", {0x00}, true, {P(0x33)}, 1},
        {"any packet, set", {0x00}, false, {P(0x09)}, 1},
        {"first live packet", {0x01}, true, {OldLive}, 1},
        {"new live reply", {0xEB}, true, {P(0x0C), NewLive}, 2},
    };
    for (const Case& c : cases) {
        CheckerSlot slot;
        using Function = BoolOrFunction<const uint8_t*, ReplyChecker, ErrorChecker>;
        slot = std::make_shared<CommonChecker<const uint8_t*, Function>>(
            Function(ReplyChecker(c.expected, c.ordered), ErrorChecker(0xA0, 0x0B)));
        EXPECT_EQ(AnsweredAt(slot, c.packets), c.answeredAt) << c.name;
        EXPECT_EQ(slot == nullptr, c.answeredAt != 0) << c.name;
    }
}

// Live data flows all through a session; arriving between the packets of a two-packet answer
// it used to restart the answer, so a busy device could never complete one.
TEST(ReplyChecker, LiveDataBetweenTheRepliesChangesNothing)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> expected;
        bool ordered;
        std::vector<Packet> packets;
        int answeredAt;
    };
    const std::vector<Case> cases = {
        {"name halves around old live", {0x02, 0x02}, true, {P(0x02), OldLive, P(0x02)}, 3},
        {"unique ID around live data", {0x13, 0x14}, true, {OldLive, P(0x13), OldLive, OldLive, P(0x14)}, 5},
        {"clock around new live", {0x16, 0x17}, true, {P(0x16), NewLive, P(0x17)}, 3},
        {"set around live", {0x07, 0x12}, false, {P(0x12), OldLive, NewLive, P(0x07)}, 4},
        {"other packets still restart", {0x02, 0x02}, true, {P(0x02), OldLive, P(0x05), P(0x02)}, 0},
    };
    for (const Case& c : cases) {
        ReplyChecker checker(c.expected, c.ordered);
        int answeredAt = 0;
        for (size_t i = 0; i < c.packets.size() && !answeredAt; ++i) {
            if (checker(c.packets[i].data())) {
                answeredAt = static_cast<int>(i + 1);
            }
        }
        EXPECT_EQ(answeredAt, c.answeredAt) << c.name;
    }
}

TEST(ReplyChecker, StaysAnsweredAndRejectsNull)
{
    ReplyChecker ordered({0x13}, true);
    EXPECT_FALSE(ordered(nullptr));
    EXPECT_TRUE(ordered(P(0x13).data()));
    EXPECT_TRUE(ordered(P(0x40).data()));
    ReplyChecker set({0x07, 0x12}, false);
    set(P(0x07).data());
    EXPECT_TRUE(set(P(0x12).data()));
    EXPECT_TRUE(set(P(0x55).data()));
    // A copy carries the progress made so far.
    ReplyChecker half({0x13, 0x14}, true);
    half(P(0x13).data());
    ReplyChecker copy = half;
    EXPECT_TRUE(copy(P(0x14).data()));
}

TEST(ErrorChecker, MatchesTypeAndByte2)
{
    ErrorChecker ack(0xB4, 0x0B);
    EXPECT_TRUE(ack(P(0x0B, 0x80, 0xB4).data()));
    EXPECT_FALSE(ack(P(0x0B, 0x80, 0xB5).data()));
    EXPECT_FALSE(ack(P(0x02, 0x80, 0xB4).data()));
    EXPECT_FALSE(ack(nullptr));
}

TEST(BleNoSupportChecker, AcceptsOnlyTheBareReply)
{
    BleNoSupportChecker checker(0x9F, 0xF0);
    const Packet bare{0xF0, 0x70};
    const Packet other{0xF0, 0x71};
    EXPECT_TRUE(checker(bare.data()));
    EXPECT_FALSE(checker(other.data()));
    EXPECT_FALSE(checker(P(0xEF).data()));
    EXPECT_FALSE(checker(nullptr));
}

TEST(CheckerSlot, AnOldAcknowledgementAnswersItsCommandOnly)
{
    CheckerSlot slot;
    ExpectReplyOrAck(slot, {0x13, 0x14}, true, OldCommand(0xB3).data());
    EXPECT_FALSE(OfferToCheckerSlot(slot, P(0x0B, 0x80, 0xB4).data()));
    EXPECT_TRUE(OfferToCheckerSlot(slot, P(0x0B, 0x80, 0xB3).data()));
    EXPECT_FALSE(slot);
}

TEST(CheckerSlot, ABareReplyAnswersAnyNewCommand)
{
    CheckerSlot slot;
    ExpectReplyOrNotSupported(slot, {0xEF}, 0x9F);
    EXPECT_FALSE(OfferToCheckerSlot(slot, NewLive.data()));
    const Packet bare{0xF0, 0x70};
    EXPECT_TRUE(OfferToCheckerSlot(slot, bare.data()));

    ExpectReplyOrNotSupported(slot, {0xEF}, 0x9F);
    const Packet status{0xEF, 1, 0, 0, 0, 0, 0, 0x70};
    EXPECT_TRUE(OfferToCheckerSlot(slot, status.data()));
}

TEST(CheckerSlot, EmptySlotAnswersAtOnce)
{
    CheckerSlot slot;
    EXPECT_TRUE(OfferToCheckerSlot(slot, P(0x33).data()));
    EXPECT_FALSE(CallChecker<const uint8_t*>(slot, P(0x33).data()));
}

TEST(CheckerSlot, OnePacketNeverAnswersTwoCommands)
{
    CheckerSlot slot;
    ExpectReplyOrAck(slot, {0x0A}, true, OldCommand(0xA3).data());
    const Packet reply = P(0x0A);
    EXPECT_TRUE(OfferToCheckerSlot(slot, reply.data()));
    // The next command's checker is fresh: the packet already used does not count.
    ExpectReplyOrAck(slot, {0x0A, 0x0A}, true, OldCommand(0xA3).data());
    EXPECT_FALSE(OfferToCheckerSlot(slot, P(0x03).data()));
    EXPECT_FALSE(OfferToCheckerSlot(slot, reply.data()));
    EXPECT_TRUE(OfferToCheckerSlot(slot, reply.data()));
}

// Name halves written with 0x7C frames: the device repeats the half's byte 2. The frame as
// sent has bit 7 of that byte set and its true bit in byte 1; the reply arrives restored.
TEST(ExpectEcho, SecondNameHalfIsAnsweredByItsEchoOnly)
{
    const Packet secondHalf{0x7C, 0x81, 0xFF, 0xC1, 0xC2, 0xC3, 0x80, 0x80, 0x80};
    CheckerSlot slot;
    ExpectEcho(slot, secondHalf.data(), 0x02);
    EXPECT_FALSE(OfferToCheckerSlot(slot, P(0x02, 0x80, 0x01).data()));
    EXPECT_FALSE(OfferToCheckerSlot(slot, P(0x0B, 0x80, 0xFF).data()));
    EXPECT_TRUE(OfferToCheckerSlot(slot, P(0x02, 0x81, 0xFF).data()));
}

// The first half carries the save-data type, such as 1, which goes out as 0x81 with bit 0 of
// byte 1 clear; comparing that with the restored 0x01 of the reply never matched, and the
// session resent the half until it gave up with "Device is not responding!".
TEST(ExpectEcho, FirstNameHalfIsAnsweredByTheRestoredEcho)
{
    for (const uint8_t saveDataType : {uint8_t(0x01), uint8_t(0x00), uint8_t(0x7E), uint8_t(0x85)}) {
        // Encode: byte 1 bit 0 holds bit 7 of byte 2; byte 2 goes out with bit 7 set.
        const Packet firstHalf{0x7C, static_cast<uint8_t>(0x80 | (saveDataType >> 7)),
                               static_cast<uint8_t>(saveDataType | 0x80), 0xDA, 0xD6, 0xD2, 0xC1, 0xC2, 0xB1};
        const Packet echo = P(0x02, static_cast<uint8_t>(0x80 | (saveDataType >> 7)), saveDataType);
        CheckerSlot slot;
        ExpectEcho(slot, firstHalf.data(), 0x02);
        EXPECT_FALSE(OfferToCheckerSlot(slot, P(0x02, 0x80, static_cast<uint8_t>(saveDataType ^ 0x01)).data()));
        EXPECT_TRUE(OfferToCheckerSlot(slot, echo.data())) << int(saveDataType);

        // The same frame after its high bits were put back gives the same checker.
        Packet restored = firstHalf;
        restored[2] = saveDataType;
        ExpectEcho(slot, restored.data(), 0x02);
        EXPECT_TRUE(OfferToCheckerSlot(slot, echo.data())) << int(saveDataType);
    }
}

TEST(ExpectReplyOrAck, TextFramesAreAcknowledgedWithTheirRestoredFirstByte)
{
    // A 0x04 frame whose first ID character is 0xE9 in the ANSI code page.
    const Packet idFrame{0x04, 0x81, 0xE9, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6};
    CheckerSlot slot;
    ExpectReplyOrAck(slot, {0x04}, true, idFrame.data());
    EXPECT_FALSE(OfferToCheckerSlot(slot, P(0x0B, 0x80, 0x69).data()));
    EXPECT_TRUE(OfferToCheckerSlot(slot, P(0x0B, 0x81, 0xE9).data()));
}

TEST(IRunAble, DeletingThroughTheInterfaceReachesTheStep)
{
    static_assert(std::has_virtual_destructor_v<NSRunAble::IRunAble>);
    struct Counted : NSRunAble::IRunAble {
        explicit Counted(int& destroyed) : m_destroyed(destroyed) {}
        ~Counted() override { ++m_destroyed; }
        void Run() override {}
        int& m_destroyed;
    };
    int destroyed = 0;
    {
        std::unique_ptr<NSRunAble::IRunAble> step = std::make_unique<Counted>(destroyed);
    }
    EXPECT_EQ(destroyed, 1);
}

namespace {

struct FakeWindow {
    std::vector<int> posted;
};

void PostToWindow(const std::pair<FakeWindow*, int>& target)
{
    target.first->posted.push_back(target.second);
}

// A minimal stand-in for the session's queue driver: one packet in flight, answered when its
// checker slot empties; one step per tick when nothing is left to send.
struct MiniSession {
    StepQueue steps;
    std::deque<Packet> sendQueue;
    CheckerSlot slot;
    bool inFlight = false;
    std::vector<std::string> log;

    void Tick()
    {
        if (inFlight) {
            if (slot) {
                return;
            }
            sendQueue.pop_front();
            inFlight = false;
        }
        if (sendQueue.empty()) {
            RunFirstStep(steps);
            return;
        }
        ExpectReplyOrAck(slot, {0x0A}, true, sendQueue.front().data());
        inFlight = true;
        log.push_back("sent");
    }
};

void QueueACommand(MiniSession* session)
{
    session->log.push_back("first step");
    session->sendQueue.push_back(OldCommand(0xA3));
}

void SecondStep(MiniSession* session)
{
    session->log.push_back("second step");
}

} // namespace

TEST(Steps, RunInOrderAndOnlyOnceTheQueueHasDrained)
{
    MiniSession session;
    FakeWindow window;
    RunWhenIdle(session.steps, &QueueACommand, &session);
    RunWhenIdle(session.steps, &SecondStep, &session);
    PostWhenIdle(session.steps, &PostToWindow, &window, 1042);

    session.Tick();  // runs the first step, which queues a command
    session.Tick();  // sends it
    session.Tick();  // waits for the answer
    session.Tick();
    EXPECT_EQ(session.log, (std::vector<std::string>{"first step", "sent"}));
    EXPECT_TRUE(window.posted.empty());

    EXPECT_TRUE(OfferToCheckerSlot(session.slot, P(0x0A).data()));
    session.Tick();  // answered: the command leaves, the second step runs
    session.Tick();  // then the message step
    EXPECT_EQ(session.log, (std::vector<std::string>{"first step", "sent", "second step"}));
    EXPECT_EQ(window.posted, std::vector<int>{1042});
    EXPECT_TRUE(session.steps.empty());
    EXPECT_FALSE(RunFirstStep(session.steps));
}

TEST(Steps, AStepMayQueueAnotherStep)
{
    StepQueue steps;
    std::vector<int> order;
    struct Add : NSRunAble::IRunAble {
        Add(StepQueue& queue, std::vector<int>& out, int n) : m_queue(queue), m_out(out), m_n(n) {}
        void Run() override
        {
            m_out.push_back(m_n);
            if (m_n == 1) {
                m_queue.push_back(std::make_shared<Add>(m_queue, m_out, 3));
            }
        }
        StepQueue& m_queue;
        std::vector<int>& m_out;
        int m_n;
    };
    steps.push_back(std::make_shared<Add>(steps, order, 1));
    steps.push_back(std::make_shared<Add>(steps, order, 2));
    while (RunFirstStep(steps)) {
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(CommonChecker, WrapsAPlainFunctionForTexts)
{
    auto digitsOnly = [](const std::wstring& text) {
        return text.find_first_not_of(L"0123456789") == std::wstring::npos;
    };
    std::shared_ptr<Checker_base<std::wstring>> checker =
        std::make_shared<CommonChecker<std::wstring, bool (*)(const std::wstring&)>>(+digitsOnly);
    EXPECT_TRUE(CallChecker(checker, std::wstring(L"123")));
    EXPECT_FALSE(CallChecker(checker, std::wstring(L"12a")));
    std::shared_ptr<Checker_base<std::wstring>> none;
    EXPECT_FALSE(CallChecker(none, std::wstring(L"123")));
}
