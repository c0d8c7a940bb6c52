// The two one-second sample layouts of a recording: with and without the perfusion index.
#pragma once

#include <cstdint>

// 4 bytes: perfusion index (hundredths of a percent, 0xFFFF missing), SpO2 (127 missing),
// pulse rate (255 missing).
struct FourByteSample {
    uint16_t pi = 0;
    uint8_t spo2 = 0;
    uint8_t pulse = 0;

    bool operator==(const FourByteSample&) const = default;
};

// 2 bytes: SpO2, pulse rate.
struct TwoByteSample {
    uint8_t spo2 = 0;
    uint8_t pulse = 0;

    bool operator==(const TwoByteSample&) const = default;
};

static_assert(sizeof(FourByteSample) == 4);
static_assert(sizeof(TwoByteSample) == 2);
