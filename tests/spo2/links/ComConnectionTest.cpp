/*
 * Tests the serial connection against a pseudo-terminal. The slave side is the port opened by
 * number, and the master side plays the device. The tests check that Open sets speed, framing, raw
 * input and an exclusive hold, and that Close restores the settings found at open. They also check
 * that Read never blocks, and that Write reaches the device, is traced, and returns 0 on a stalled
 * or hung-up line. The last tests show that a closed port, an unusable node or unsupported framing
 * leaves nothing open.
 */
#include "spo2/links/ComConnection.h"

#include "platform/PortTable.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempFolder.h"
#include "tests/support/links/PtyPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <vector>

namespace {

// Gives byte i the value i*13+5, wrapped to a byte: 5, 18, 31 and so on. A lost or reordered byte
// therefore changes the compared vector.
std::vector<uint8_t> Pattern(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    return bytes;
}

// TIOCGEXCL reports whether the terminal is in exclusive mode; a failing ioctl also counts as not
// exclusive.
bool IsExclusive(int fd)
{
    int exclusive = 0;
    return ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

class ComConnectionTest : public ::testing::Test {
protected:
    termios SlaveSettings() const
    {
        termios settings{};
        ::tcgetattr(m_port.SlaveFd(), &settings);
        return settings;
    }

    PtyPort m_port;
    ComConnection m_com;
};

// Whatever the open set, the port gets back what it had, and gives up its exclusive hold.
TEST_F(ComConnectionTest, CloseRestoresTheSettingsFoundAtOpen)
{
    // The test first sets settings Open would change (canonical mode, echo, 7 bits with parity,
    // 9600 baud), so a restore can be told apart from Open's own mode. It then reads them back,
    // because the pseudo-terminal drops parity.
    termios original = SlaveSettings();
    original.c_lflag |= ICANON | ECHO;
    original.c_cflag = (original.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7 | PARENB;
    cfsetispeed(&original, B9600);
    cfsetospeed(&original, B9600);
    ASSERT_EQ(::tcsetattr(m_port.SlaveFd(), TCSANOW, &original), 0);
    original = SlaveSettings();

    // (A pseudo-terminal keeps no parity; the framing table covers it.)
    ASSERT_TRUE(m_com.Open(m_port.Number(), 19200, 8, 0, 2));
    const termios during = SlaveSettings();
    EXPECT_EQ(cfgetospeed(&during), speed_t(B19200));
    EXPECT_EQ(during.c_cflag & (CSIZE | CSTOPB), tcflag_t(CS8 | CSTOPB));
    EXPECT_EQ(during.c_lflag & ICANON, 0u);
    EXPECT_TRUE(IsExclusive(m_port.SlaveFd()));

    m_com.Close();
    EXPECT_FALSE(m_com.IsOpen());
    const termios after = SlaveSettings();
    EXPECT_EQ(after.c_iflag, original.c_iflag);
    EXPECT_EQ(after.c_oflag, original.c_oflag);
    EXPECT_EQ(after.c_cflag, original.c_cflag);
    EXPECT_EQ(after.c_lflag, original.c_lflag);
    EXPECT_EQ(cfgetispeed(&after), cfgetispeed(&original));
    EXPECT_EQ(after.c_cc[VMIN], original.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], original.c_cc[VTIME]);
    EXPECT_FALSE(IsExclusive(m_port.SlaveFd()));
}

TEST_F(ComConnectionTest, ReadTakesAtMostWhatIsQueuedAndNeverWaits)
{
    ASSERT_TRUE(m_com.Open(m_port.Number(), 115200, 8, 0, 0));
    uint8_t buffer[100];
    EXPECT_EQ(m_com.Read(buffer, 100), 0); // nothing queued: at once

    const std::vector<uint8_t> sent = Pattern(40);
    ASSERT_TRUE(WriteAll(m_port.MasterFd(), sent));
    // The bytes cross the pseudo-terminal asynchronously, so the test polls until all 40 are
    // queued before reading.
    ASSERT_TRUE(Eventually([&] { return m_com.BytesQueued() == 40; }, 2000));
    ASSERT_EQ(m_com.Read(buffer, 100), 40);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 40), sent);
    EXPECT_EQ(m_com.BytesQueued(), 0);
    EXPECT_EQ(m_com.Read(buffer, 100), 0);
}

TEST_F(ComConnectionTest, WriteReachesTheDeviceAndTheTraceSeesBothWays)
{
    std::vector<std::pair<bool, int>> trace;
    m_com.SetTrace([&](bool sent, const uint8_t*, int count) { trace.emplace_back(sent, count); });
    ASSERT_TRUE(m_com.Open(m_port.Number(), 115200, 8, 0, 0));
    const std::vector<uint8_t> bytes = Pattern(300);
    EXPECT_EQ(m_com.Write(bytes.data(), 300), 300);
    EXPECT_EQ(ReadFor(m_port.MasterFd(), 300, 2000), bytes);

    ASSERT_TRUE(WriteAll(m_port.MasterFd(), {1, 2, 3}));
    ASSERT_TRUE(Eventually([&] { return m_com.BytesQueued() == 3; }, 2000));
    uint8_t buffer[8];
    EXPECT_EQ(m_com.Read(buffer, 8), 3);
    EXPECT_EQ(trace, (std::vector<std::pair<bool, int>>{{true, 300}, {false, 3}}));
}

TEST_F(ComConnectionTest, WriteGivesUpAfterTheWriteTimeoutWhenThePortTakesNothing)
{
    ASSERT_TRUE(m_com.Open(m_port.Number(), 115200, 8, 0, 0));
    m_com.SetWriteTimeout(100);
    // Suspending output on the slave side stalls the line, so Write takes nothing before the 100
    // ms timeout. Output is resumed at the end of the test.
    ASSERT_EQ(::tcflow(m_port.SlaveFd(), TCOOFF), 0); // the device holds the line
    const std::vector<uint8_t> bytes = Pattern(64);
    EXPECT_EQ(m_com.Write(bytes.data(), 64), 0);
    EXPECT_TRUE(m_com.IsOpen());
    EXPECT_FALSE(m_com.IsGone());
    ::tcflow(m_port.SlaveFd(), TCOON);
}

TEST_F(ComConnectionTest, HungUpDeviceIsGone)
{
    ASSERT_TRUE(m_com.Open(m_port.Number(), 115200, 8, 0, 0));
    // Closing the master side hangs up the line. The next Write returns 0, and the port is then
    // reported gone.
    m_port.CloseMaster();
    const uint8_t byte = 0x55;
    EXPECT_EQ(m_com.Write(&byte, 1), 0);
    EXPECT_TRUE(m_com.IsGone());
    m_com.Close(); // the descriptor is closed all the same
    EXPECT_FALSE(m_com.IsOpen());
}

TEST_F(ComConnectionTest, ClosedPortDoesNothing)
{
    uint8_t buffer[4] = {};
    EXPECT_FALSE(m_com.IsOpen());
    EXPECT_EQ(m_com.Read(buffer, 4), 0);
    EXPECT_EQ(m_com.Write(buffer, 4), 0);
    EXPECT_EQ(m_com.BytesQueued(), 0);
    m_com.Close();
}

TEST(ComConnectionOpen, FailsWithoutAUsableNodeAndLeavesNothingOpen)
{
    TempFolder folder;
    const std::string plainFile = (folder / "not-a-port").string();
    std::ofstream(plainFile).put('x');
    PortTable& table = GetPortTable();
    const int missing = table.Register((folder / "missing").string());
    const int plain = table.Register(plainFile);
    // Counts down from the highest port number to one the table has no node for.
    int unknown = PortTable::MaxPort;
    while (!table.NodeOf(unknown).empty()) {
        --unknown;
    }

    for (int number : {unknown, missing, plain}) {
        ComConnection com;
        EXPECT_FALSE(com.Open(number, 115200, 8, 0, 0)) << number;
        EXPECT_FALSE(com.IsOpen());
    }
    PtyPort port;
    ComConnection com;
    // The pseudo-terminal is usable, but one and a half stop bits are refused, and the failed Open
    // must not leave the exclusive hold set.
    EXPECT_FALSE(com.Open(port.Number(), 115200, 8, 0, 1)); // one and a half stop bits
    EXPECT_FALSE(IsExclusive(port.SlaveFd()));
    // The port table is shared by the process, so the two registrations are removed again.
    table.Remove(missing);
    table.Remove(plain);
}

} // namespace
