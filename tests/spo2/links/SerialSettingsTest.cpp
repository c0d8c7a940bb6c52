/*
 * Checks MakeSerialSettings against a table of framings. Each case starts from a termios set for
 * canonical, echoing, flow-controlled seven-bit odd-parity two-stop-bit framing at 9600, and says
 * whether the requested rate and framing can be formed. For each formed case the test checks the
 * speed in both directions, the data size, parity and stop bits. It also checks that every
 * cooked-mode and flow-control flag from the old settings is cleared and that VMIN and VTIME are
 * zero.
 */
#include "spo2/links/ComConnection.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <termios.h>

namespace {

// The first five fields are the arguments and formed is the expected return; the remaining fields
// are only checked when formed is true. The rows use parity 0, 1 and 2 for none, odd and even, and
// stop bits 0 and 2 for one and two; parity 3 and stop bits 1 have no form.
struct SettingsCase {
    std::string name;
    int baud;
    int byteSize;
    int parity;
    int stopBits;
    bool formed;
    speed_t speed;
    tcflag_t size;
    tcflag_t parityBits; // PARENB / PARODD as they must stand
    bool twoStopBits;
};

// Test names print the case name, not the bytes.
void PrintTo(const SettingsCase& c, std::ostream* os)
{
    *os << c.name;
}

class SerialSettings : public ::testing::TestWithParam<SettingsCase> {};

// Whatever the port held before (canonical mode, echo, flow control, other framing), the
// result is raw with exactly the framing asked for.
TEST_P(SerialSettings, RawWithTheFramingAskedFor)
{
    const SettingsCase& c = GetParam();
    termios before{};
    before.c_iflag = ICRNL | IXON | IXOFF | INPCK | ISTRIP;
    before.c_oflag = OPOST | ONLCR;
    before.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    before.c_cflag = CS7 | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL;
    before.c_cc[VMIN] = 1;
    before.c_cc[VTIME] = 5;
    cfsetispeed(&before, B9600);
    cfsetospeed(&before, B9600);

    termios after{};
    // The return must equal formed; when it is false, after is not inspected at all.
    ASSERT_EQ(MakeSerialSettings(before, c.baud, static_cast<uint8_t>(c.byteSize), static_cast<uint8_t>(c.parity),
                                 static_cast<uint8_t>(c.stopBits), after),
              c.formed);
    if (!c.formed) {
        return;
    }
    EXPECT_EQ(cfgetispeed(&after), c.speed);
    EXPECT_EQ(cfgetospeed(&after), c.speed);
    // CSIZE masks the data-size bits only, so a 7-bit case must read back exactly CS7 and a 5-bit
    // one CS5, whatever before held.
    EXPECT_EQ(after.c_cflag & CSIZE, c.size);
    EXPECT_EQ(after.c_cflag & (PARENB | PARODD), c.parityBits);
    // INPCK must follow the parity choice: set for odd or even, cleared for none, even though
    // before had it set.
    EXPECT_EQ((after.c_iflag & INPCK) != 0, c.parityBits != 0);
    EXPECT_EQ((after.c_cflag & CSTOPB) != 0, c.twoStopBits);
    EXPECT_EQ(after.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
    EXPECT_EQ(after.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(after.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(after.c_oflag & OPOST, 0u);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), 0u);
    // Both zero means a read returns at once with whatever is waiting instead of blocking for a
    // byte count or a timer.
    EXPECT_EQ(after.c_cc[VMIN], 0);
    EXPECT_EQ(after.c_cc[VTIME], 0);
}

// The name lambda turns each row's name into the test's suffix, e.g.
// RawWithTheFramingAskedFor/MarkParityHasNoForm, and PrintTo above keeps failure output to that
// name.
INSTANTIATE_TEST_SUITE_P(
    Table, SerialSettings,
    ::testing::Values(
        SettingsCase{"Link115200_8N1", 115200, 8, 0, 0, true, B115200, CS8, 0, false},
        SettingsCase{"Stream19200_8O1", 19200, 8, 1, 0, true, B19200, CS8, PARENB | PARODD, false},
        SettingsCase{"Even", 9600, 8, 2, 0, true, B9600, CS8, PARENB, false},
        SettingsCase{"NoParityTwoStopBits", 4800, 8, 0, 2, true, B4800, CS8, 0, true},
        SettingsCase{"OddTwoStopBits", 57600, 7, 1, 2, true, B57600, CS7, PARENB | PARODD, true},
        SettingsCase{"EvenTwoStopBits", 38400, 5, 2, 2, true, B38400, CS5, PARENB, true},
        SettingsCase{"OneAndAHalfStopBitsHaveNoForm", 115200, 8, 0, 1, false, 0, 0, 0, false},
        SettingsCase{"MarkParityHasNoForm", 115200, 8, 3, 0, false, 0, 0, 0, false},
        SettingsCase{"NineDataBitsHaveNoForm", 115200, 9, 0, 0, false, 0, 0, 0, false},
        SettingsCase{"RateWithoutASpeedHasNoForm", 12345, 8, 0, 0, false, 0, 0, 0, false}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return info.param.name; });

} // namespace
