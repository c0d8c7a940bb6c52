// The live samples the live benchmarks stream: a wave with a beat every 48 samples and values
// that drift slowly, the same for every protocol. Header only.
#pragma once

#include "tests/support/OldPacketBuilder.h"

#include <cstdint>

inline OldPackets::Live LiveAt(int sample)
{
    OldPackets::Live live;
    live.wave = static_cast<uint8_t>(20 + (sample * 7) % 90);
    live.bar = static_cast<uint8_t>(live.wave * 15 / 127);
    live.beat = sample % 48 == 0;
    live.pulse = static_cast<uint8_t>(70 + (sample / 600) % 20);
    live.spo2 = static_cast<uint8_t>(94 + (sample / 900) % 5);
    live.pi = static_cast<uint16_t>(300 + (sample / 60) % 400);
    return live;
}
