#include "ecg/device/RecorderProtocol.h"

#include <gtest/gtest.h>

TEST(RecorderProtocol, Sum7IsTheSumModulo128)
{
    const uint8_t bytes[] = {0x90, 0x03, 0x13};
    EXPECT_EQ(Sum7(bytes, 2), 0x13);
    EXPECT_TRUE(CheckSum7(bytes, 3));
}
