// The demo session's data: the identity packets it starts with and the recorded live stream
// it replays in a loop, both as old-protocol bytes as they travel on the wire.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// 7988 live packets of 9 bytes, compiled in as a resource; empty when it is missing.
const std::vector<uint8_t>& DemoReplayTable();
inline constexpr size_t DemoReplayLength = 71892;

// The 79 identity bytes: device kind, both name halves, storage mode, maker, device ID and
// four live packets. The maker (first 7 bytes) and device type (up to 12 bytes) are given in
// the ANSI code page; empty texts keep the built-in ones.
std::vector<uint8_t> DemoIdentityBytes(const std::string& company, const std::string& deviceType);
inline constexpr size_t DemoIdentityLength = 79;

// The same from custom.ini [DEMO] "Company" and "DeviceType".
std::vector<uint8_t> DemoIdentityFromSettings();
