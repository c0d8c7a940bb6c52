/*
 * Converts a Bluetooth address between the 64-bit value, BlueZ's bdaddr_t and the colon-separated
 * text. The value keeps the first written byte in bits 40-47, so the text is printed from the top
 * byte down while bdaddr_t.b[0] gets the lowest byte.
 */
#include "platform/BluetoothAddress.h"

#include <cstdio>

bdaddr_t BdAddrFromValue(std::uint64_t address)
{
    bdaddr_t out{};
    for (int i = 0; i < 6; ++i) {
        // Byte i counted from the low end: for 0x001122334455, b[0] is 0x55 and b[5] is 0x00.
        out.b[i] = static_cast<std::uint8_t>(address >> (8 * i));
    }
    return out;
}

std::uint64_t ValueFromBdAddr(const bdaddr_t& address)
{
    std::uint64_t value = 0;
    for (int i = 0; i < 6; ++i) {
        value |= static_cast<std::uint64_t>(address.b[i]) << (8 * i);
    }
    return value;
}

std::string BluetoothAddressText(std::uint64_t address)
{
    // Seventeen characters of "XX:XX:XX:XX:XX:XX" plus the terminating null.
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", static_cast<unsigned>((address >> 40) & 0xFF),
                  static_cast<unsigned>((address >> 32) & 0xFF), static_cast<unsigned>((address >> 24) & 0xFF),
                  static_cast<unsigned>((address >> 16) & 0xFF), static_cast<unsigned>((address >> 8) & 0xFF),
                  static_cast<unsigned>(address & 0xFF));
    return text;
}

std::optional<std::uint64_t> ParseBluetoothAddress(const std::string& text)
{
    // Six pairs of hex digits joined by five colons, nothing around them.
    if (text.size() != 17) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Positions 2, 5, 8, 11 and 14 must be colons; each of the twelve digits shifts in four
        // bits, so the first digit ends in bits 44-47.
        if (i % 3 == 2) {
            if (c != ':') {
                return std::nullopt;
            }
            continue;
        }
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return value;
}
