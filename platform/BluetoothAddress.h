// The two forms of a Bluetooth device address: the 64-bit value the links and the device
// lists carry (the first written byte of "00:11:22:33:44:55" in bits 40-47, bits 48-63
// zero) and BlueZ's bdaddr_t (the same six bytes, last written byte first).
#pragma once

#include <bluetooth/bluetooth.h>

#include <cstdint>
#include <optional>
#include <string>

// bdaddr_t.b[i] holds bits 8i..8i+7 of the value.
bdaddr_t BdAddrFromValue(std::uint64_t address);
std::uint64_t ValueFromBdAddr(const bdaddr_t& address);

// "00:11:22:33:44:55", upper-case hex digits, first written byte first.
std::string BluetoothAddressText(std::uint64_t address);
// Reads the text form back (either case); nothing for anything else.
std::optional<std::uint64_t> ParseBluetoothAddress(const std::string& text);
