// The scripted fake device, by direct calls and over a pseudo-terminal pair.
#include "tests/support/FakeDevice.h"
#include "tests/support/NewPacketBuilder.h"
#include "tests/support/PtyPair.h"

#include "spo2/device/NewPacketProtocol.h"
#include "spo2/device/ReadSpO2PackInfoNew.h"

#include <gtest/gtest.h>

using namespace NewPackets;

TEST(FakeDevice, AnswersItsScriptInOrderWithWaits)
{
    // Expect entries are matched in script order; Reply takes a delay in ms after the request, and
    // Then chains a further reply timed from the previous one.
    FakeDevice device;
    device.Expect(Command(0x81)).Reply(DeviceInfoReply("ZVRPO40"), 30);
    device.Expect(Command(0x8E, {7})).Reply(DeviceItem(7, 1)).Then(BareReply(), 100);

    device.Receive(Command(0x81), 0);
    // The request arrives at 0 with a 30 ms reply: at 29 nothing is due, NextOutputMs names 30,
    // and at 30 the reply comes out.
    EXPECT_TRUE(device.Transmit(29).empty());
    EXPECT_EQ(device.NextOutputMs(), 30);
    EXPECT_EQ(device.Transmit(30), DeviceInfoReply("ZVRPO40"));

    // A request split over two arrivals is matched once whole.
    const Bytes ask = Command(0x8E, {7});
    device.Receive(ask.data(), 1, 40);
    // One byte alone matches nothing, so nothing is counted yet.
    EXPECT_EQ(device.MatchCount(ask), 0);
    device.Receive(ask.data() + 1, ask.size() - 1, 41);
    EXPECT_EQ(device.Transmit(41), DeviceItem(7, 1));
    // The Then reply waits 100 ms after the first reply sent at 41, so 140 gives nothing and 141
    // gives it.
    EXPECT_EQ(device.Transmit(140), Bytes{});
    EXPECT_EQ(device.Transmit(141), BareReply());
    EXPECT_TRUE(device.ScriptDone());
    EXPECT_TRUE(device.UnmatchedBytes().empty());
}

TEST(FakeDevice, DropsRequestsAndSetsAsideWhatNothingWants)
{
    FakeDevice device;
    // Drop matches the request and sends nothing back.
    device.Expect(Command(0x8F, {3, ' ', ' ', ' ', ' ', ' ', '1', '2'})).Drop();
    device.On(Command(0x9A));  // keep-alive: consumed, never answered
    device.On(Command(0x9F)).Reply(DeviceStatus(1, 0, {0, 0, 0, 0})).Times(2);

    // The two leading stray bytes match no entry and are set aside, while the two commands behind
    // them are still found.
    device.Receive(Concat({{0x11, 0x22}, Command(0x9A), Command(0x8F, {3, ' ', ' ', ' ', ' ', ' ', '1', '2'})}), 0);
    EXPECT_TRUE(device.Transmit(10000).empty());
    EXPECT_EQ(device.UnmatchedBytes(), (Bytes{0x11, 0x22}));
    EXPECT_TRUE(device.ScriptDone());

    for (int i = 0; i < 3; ++i) {
        device.Receive(Command(0x9F), 100 + i);
    }
    // Times(2) caps the answers, so of three 0x9F requests only two get a status reply; the third
    // goes to the unmatched bytes, which then hold 2 stray bytes plus one command.
    EXPECT_EQ(device.Transmit(200), Concat({DeviceStatus(1, 0, {0, 0, 0, 0}), DeviceStatus(1, 0, {0, 0, 0, 0})}));
    EXPECT_EQ(device.MatchCount(Command(0x9F)), 2);
    EXPECT_EQ(device.UnmatchedBytes().size(), 2u + Command(0x9F).size());
}

TEST(FakeDevice, SendsUnsolicitedDataOnItsClock)
{
    FakeDevice device;
    for (int i = 0; i < 5; ++i) {
        // Five 6-byte packets, due at 0, 20, 40, 60 and 80 ms.
        device.SendAt(20 * i, RealTimeStatus(4, false, i % 2 == 0, 10 * i, 3, false, false));
    }
    // Transmit hands over everything due by the given time: at 39 the packets from 0 and 20, at
    // 1000 the other three; after that nothing is pending and NextOutputMs gives -1.
    EXPECT_EQ(device.Transmit(39).size(), 2 * 6u);
    EXPECT_EQ(device.Transmit(1000).size(), 3 * 6u);
    EXPECT_EQ(device.NextOutputMs(), -1);
}

// The same device behind a real byte transport: the test writes to the slave end as the PC
// would and reads the decoded replies back.
TEST(FakeDevice, ServesOverAPseudoTerminal)
{
    PtyPair pty;
    ASSERT_FALSE(pty.SlavePath().empty());
    FakeDevice device;
    device.Expect(Command(0x9B, {1})).Reply(RealTimeValues(false, 72, 98, 25)).Then(RealTimeValues(false, 72, 97, 25), 20);
    device.Expect(Command(0x8F, {7, 1, 0})).Drop();
    device.On(Command(0x9F)).Reply(DeviceStatus(0, 1, {1, 2, 3, 4}), 10);
    FakeDeviceOnFd runner(device, pty.MasterFd());

    ASSERT_TRUE(WriteAll(pty.SlaveFd(), Command(0x9B, {1})));
    // Two 8-byte replies, the second 20 ms after the first, read for up to 2000 ms.
    Bytes received = ReadFor(pty.SlaveFd(), 16, 2000);
    ASSERT_EQ(received.size(), 16u);

    ReadSpO2PackInfoNew decoder;
    // ParsePacket returns the type byte 0xEB for each packet, and the decoded value shows which
    // reply came first.
    EXPECT_EQ(decoder.ParsePacket(received.data(), 8), 0xEB);
    EXPECT_EQ(decoder.GetRealTimeValues().spo2, 98);
    EXPECT_EQ(decoder.ParsePacket(received.data() + 8, 8), 0xEB);
    EXPECT_EQ(decoder.GetRealTimeValues().spo2, 97);

    // A dropped request gets nothing; the next one is answered after its wait.
    ASSERT_TRUE(WriteAll(pty.SlaveFd(), Concat({Command(0x8F, {7, 1, 0}), Command(0x9F)})));
    // Asking for up to 64 bytes lets any extra reply show up as a mismatch.
    received = ReadFor(pty.SlaveFd(), 64, 300);
    EXPECT_EQ(received, DeviceStatus(0, 1, {1, 2, 3, 4}));
    runner.Stop();
    EXPECT_TRUE(device.ScriptDone());
    // Three requests matched: the 0x9B, the dropped 0x8F and the 0x9F.
    EXPECT_EQ(device.MatchedRequests().size(), 3u);
}

TEST(PtyPair, BytesPassBothWaysUnchanged)
{
    PtyPair pty;
    Bytes all(256);
    // Every byte value goes both ways, so any translation by the terminal layer would show.
    for (int i = 0; i < 256; ++i) {
        all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    }
    ASSERT_TRUE(WriteAll(pty.MasterFd(), all));
    EXPECT_EQ(ReadFor(pty.SlaveFd(), 256, 2000), all);
    ASSERT_TRUE(WriteAll(pty.SlaveFd(), all));
    EXPECT_EQ(ReadFor(pty.MasterFd(), 256, 2000), all);
    pty.CloseMaster();
    // Once the master end is closed, a read on the slave yields nothing within 200 ms.
    EXPECT_TRUE(ReadFor(pty.SlaveFd(), 1, 200).empty());
}
