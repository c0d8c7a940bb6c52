// The program-wide device-state flags.
#include "spo2/device/DeviceFlags.h"

#include <gtest/gtest.h>

#include <array>

namespace {

std::array<int, 4> ReadFlags()
{
    // Dereferences the four accessors in a fixed order, new protocol, segment data, device
    // variant, BLE dongle, which the expected arrays below follow.
    return {*GetNewProtocolFlag(), *GetSegmentDataFlag(), *GetDeviceVariantFlag(), *GetBleDongleFlag()};
}

// Read during static initialisation, before any test can change the flags.
const std::array<int, 4> AtProgramStart = ReadFlags();

} // namespace

TEST(DeviceFlags, ValuesAtProgramStart)
{
    EXPECT_EQ(AtProgramStart, (std::array<int, 4>{0, 1, 0, 0}));
}

TEST(DeviceFlags, AccessorsReachOneByteEach)
{
    // Each call returns the same address, so a write through it persists until the reset.
    EXPECT_EQ(GetNewProtocolFlag(), GetNewProtocolFlag());
    *GetNewProtocolFlag() = 1;
    *GetDeviceVariantFlag() = 7;
    EXPECT_EQ(*GetNewProtocolFlag(), 1);
    EXPECT_EQ(*GetDeviceVariantFlag(), 7);
    EXPECT_NE(static_cast<void*>(GetNewProtocolFlag()), static_cast<void*>(GetBleDongleFlag()));
    ResetDeviceStateFlags();
}

TEST(DeviceFlags, ADemoStartOrClosingTheViewResetsThem)
{
    *GetNewProtocolFlag() = 1;
    *GetSegmentDataFlag() = 0;
    *GetDeviceVariantFlag() = 3;
    *GetBleDongleFlag() = 1;
    ResetDeviceStateFlags();
    // Reset returns the flags to their start values, with the segment-data flag at 1, not to all
    // zeros.
    EXPECT_EQ(ReadFlags(), (std::array<int, 4>{0, 1, 0, 0}));
}
