/*
 * Checks the conversions between a 48-bit address held in a uint64_t, BlueZ's six-byte bdaddr_t
 * and the colon-separated text. Each table row is converted in both directions and must come back
 * unchanged. Further checks cover bits above 47, which are dropped, and parsing, which accepts
 * either letter case but refuses other lengths, separators, digits and surrounding spaces.
 */
#include "platform/BluetoothAddress.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

namespace {

struct AddressCase {
    std::string name;
    std::uint64_t value;
    // Low byte first: for 0x001122334455, b[0] is 0x55 and b[5] is 0x00. That puts the first pair
    // written, "00", in bits 40 to 47.
    std::array<std::uint8_t, 6> bdaddr; // as BlueZ stores it, b[0] first
    std::string text;
};

// Test names print the case name, not the bytes.
void PrintTo(const AddressCase& c, std::ostream* os)
{
    *os << c.name;
}

class BluetoothAddressLayout : public ::testing::TestWithParam<AddressCase> {};

TEST_P(BluetoothAddressLayout, FirstWrittenByteSitsInBits40To47)
{
    const AddressCase& c = GetParam();
    const bdaddr_t converted = BdAddrFromValue(c.value);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(converted.b[i], c.bdaddr[i]) << "byte " << i;
    }
    bdaddr_t stored{};
    for (size_t i = 0; i < 6; ++i) {
        stored.b[i] = c.bdaddr[i];
    }
    EXPECT_EQ(ValueFromBdAddr(stored), c.value);
    EXPECT_EQ(BluetoothAddressText(c.value), c.text);
    EXPECT_EQ(ParseBluetoothAddress(c.text), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BluetoothAddressLayout,
    ::testing::Values(
        AddressCase{"Counting", 0x001122334455ULL, {0x55, 0x44, 0x33, 0x22, 0x11, 0x00}, "00:11:22:33:44:55"},
        AddressCase{"Oximeter", 0x001A7DDA7113ULL, {0x13, 0x71, 0xDA, 0x7D, 0x1A, 0x00}, "00:1A:7D:DA:71:13"},
        AddressCase{"HighFirstByte", 0xF0E1D2C3B4A5ULL, {0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0}, "F0:E1:D2:C3:B4:A5"},
        AddressCase{"Zero", 0, {0, 0, 0, 0, 0, 0}, "00:00:00:00:00:00"},
        AddressCase{"AllOnes", 0xFFFFFFFFFFFFULL, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "FF:FF:FF:FF:FF:FF"}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return info.param.name; });

TEST(BluetoothAddress, BitsAbove47AreNotPartOfTheAddress)
{
    // The round trip through bdaddr_t keeps only the low six bytes, so 0xABCD001122334455 comes
    // back as 0x001122334455.
    EXPECT_EQ(ValueFromBdAddr(BdAddrFromValue(0xABCD001122334455ULL)), 0x001122334455ULL);
}

TEST(BluetoothAddress, ParsingTakesEitherCaseAndRefusesOtherShapes)
{
    EXPECT_EQ(ParseBluetoothAddress("00:1a:7d:da:71:13"), 0x001A7DDA7113ULL);
    // Refused shapes: empty, five groups, a trailing colon, dashes, a non-hex "G" and a leading
    // space.
    for (const char* text : {"", "00:1A:7D:DA:71", "00:1A:7D:DA:71:13:", "00-1A-7D-DA-71-13", "00:1A:7D:DA:71:1G",
                             " 00:1A:7D:DA:71:13"}) {
        EXPECT_FALSE(ParseBluetoothAddress(text).has_value()) << text;
    }
}

} // namespace
