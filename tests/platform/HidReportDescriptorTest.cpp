#include "platform/HidDevice.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct DescriptorCase {
    std::string name;
    std::vector<uint8_t> descriptor;
    bool parsed;
    HidReportLengths lengths;
};

// Test names print the case name, not the bytes.
void PrintTo(const DescriptorCase& c, std::ostream* os)
{
    *os << c.name;
}

class HidReportLengthsFromDescriptor : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(HidReportLengthsFromDescriptor, CountsTheLongestReportOfEachKindWithItsIdByte)
{
    const DescriptorCase& c = GetParam();
    HidReportLengths lengths{-1, -1, true};
    ASSERT_EQ(ParseHidReportLengths(c.descriptor.data(), c.descriptor.size(), lengths), c.parsed);
    if (c.parsed) {
        EXPECT_EQ(lengths, c.lengths) << lengths.input << " " << lengths.output << " " << lengths.numbered;
    }
}

// 8-bit fields: Report Size 8, then Report Count n and a main item per kind.
const std::vector<uint8_t> kHeader = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08};

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HidReportLengthsFromDescriptor,
    ::testing::Values(
        DescriptorCase{"Unnumbered64In64Out", Join({kHeader, {0x95, 0x40, 0x81, 0x02, 0x95, 0x40, 0x91, 0x02, 0xC0}}), true,
                       {65, 65, false}},
        DescriptorCase{"Numbered64In64Out", Join({kHeader, {0x85, 0x01, 0x95, 0x40, 0x81, 0x02, 0x91, 0x02, 0xC0}}), true,
                       {65, 65, true}},
        DescriptorCase{"InputOnly", Join({kHeader, {0x95, 0x20, 0x81, 0x02, 0xC0}}), true, {33, 0, false}},
        // Report 1: 8 bytes in; report 2: 63 in and 7 out. Each kind takes its longest.
        DescriptorCase{"LongestOfSeveralReports",
                       Join({kHeader, {0x85, 0x01, 0x95, 0x08, 0x81, 0x02, 0x85, 0x02, 0x95, 0x3F, 0x81, 0x02, 0x95, 0x07,
                                       0x91, 0x02, 0xC0}}),
                       true, {64, 8, true}},
        // Three 1-bit buttons and 5 bits of padding make one byte.
        DescriptorCase{"BitFieldsRoundUpToBytes", {0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0x75, 0x05, 0x95, 0x01, 0x81, 0x03},
                       true, {2, 0, false}},
        // Push keeps 16-bit fields aside; after Pop the 8-bit size counts again.
        DescriptorCase{"PushAndPop",
                       Join({kHeader, {0xA4, 0x75, 0x10, 0x95, 0x02, 0x81, 0x02, 0xB4, 0x95, 0x04, 0x91, 0x02}}), true,
                       {5, 5, false}},
        DescriptorCase{"LongItemSkipped", Join({{0xFE, 0x02, 0x10, 0xAA, 0xBB}, kHeader, {0x95, 0x02, 0x81, 0x02}}), true,
                       {3, 0, false}},
        DescriptorCase{"TwoByteCount1100", Join({kHeader, {0x96, 0x4C, 0x04, 0x91, 0x02}}), true, {0, 1101, false}},
        DescriptorCase{"Empty", {}, true, {0, 0, false}},
        DescriptorCase{"CutInsideAnItem", Join({kHeader, {0x96, 0x40}}), false, {}},
        DescriptorCase{"CutInsideALongItem", {0xFE, 0x04, 0x10, 0xAA}, false, {}}),
    [](const ::testing::TestParamInfo<DescriptorCase>& info) { return info.param.name; });

// Sizes a descriptor may claim are far beyond any report; they must not wrap around.
TEST(HidReportLengths, AbsurdSizesDoNotWrap)
{
    const std::vector<uint8_t> descriptor = {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0x81, 0x02, 0x81, 0x02, 0x81, 0x02};
    HidReportLengths lengths;
    ASSERT_TRUE(ParseHidReportLengths(descriptor.data(), descriptor.size(), lengths));
    EXPECT_GT(lengths.input, 1024);
}

} // namespace

namespace {

// No HID hardware is needed to see that a path without a device opens nothing.
TEST(SystemHidBackend, PathWithoutADeviceOpensNothing)
{
    EXPECT_EQ(SystemHidBackend()->Open("/dev/hidraw-that-does-not-exist"), nullptr);
    EXPECT_EQ(SystemHidBackend()->Open(""), nullptr);
}

} // namespace
