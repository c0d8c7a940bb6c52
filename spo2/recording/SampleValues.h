// The program-wide "value present" tests and value limits of the recording series; the
// sample records and their missing-sample markers belong to the file layout.
#pragma once

#include "common/files/RecordFile.h"

#include <cstdint>

// The largest values a recording file may hold (a larger sample rejects the whole file).
inline constexpr int MaxSpO2 = 100;
inline constexpr int MaxPI = 2200;             // hundredths of a percent

// Only the marker counts as missing; there is no range test (SpO2 101 counts as present).
inline constexpr bool IsValidSpO2(int value) { return value != MissingSpO2; }
// A pulse of 0 counts as present here; only the file validation refuses it.
inline constexpr bool IsPulseValid(int value) { return value != MissingPulse; }
// The argument is the PI sample read as an unsigned 16-bit number.
inline constexpr bool IsValidPI(int value) { return value != 0xFFFF; }
