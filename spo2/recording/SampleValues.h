// The missing-sample markers of the recording series and the program-wide "value present" tests.
#pragma once

#include <cstdint>

// A second without a value holds these markers, in files and in the working series alike.
inline constexpr uint8_t MissingSpO2 = 127;
inline constexpr uint8_t MissingPulse = 255;
inline constexpr int16_t MissingPI = -1;       // 0xFFFF read as an unsigned 16-bit number

// The largest values a recording file may hold (a larger sample rejects the whole file).
inline constexpr int MaxSpO2 = 100;
inline constexpr int MaxPI = 2200;             // hundredths of a percent

// Only the marker counts as missing; there is no range test (SpO2 101 counts as present).
inline constexpr bool IsValidSpO2(int value) { return value != MissingSpO2; }
// A pulse of 0 counts as present here; only the file validation refuses it.
inline constexpr bool IsPulseValid(int value) { return value != MissingPulse; }
// The argument is the PI sample read as an unsigned 16-bit number.
inline constexpr bool IsValidPI(int value) { return value != 0xFFFF; }

// The sample records of a recording file, one a second (little-endian, no padding).
struct SpO2Sample4 {
    int16_t pi;       // hundredths of a percent, MissingPI = no value
    uint8_t spo2;     // percent, MissingSpO2 = no value
    uint8_t pulse;    // beats per minute, MissingPulse = no value
};
struct SpO2Sample2 {
    uint8_t spo2;
    uint8_t pulse;
};
static_assert(sizeof(SpO2Sample4) == 4);
static_assert(sizeof(SpO2Sample2) == 2);
