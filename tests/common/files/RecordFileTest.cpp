// The header records: byte layout at the fixed offsets, setters with their limits, and
// moving a start time one second forward.
#include "common/files/RecordFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Writes the value as four bytes, least significant first, so -72250 lands as its two's
// complement. For example, 856 (0x358) becomes 58 03 00 00 at the offset.
void PutInt(std::string& bytes, size_t offset, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
}

// Writes each UTF-16 unit as two bytes, low byte first, and writes no terminator. Callers start
// from a zero-filled string, so the units after the text are already zero.
void PutText(std::string& bytes, size_t offset, const std::u16string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        bytes[offset + 2 * i] = static_cast<char>(text[i] & 0xFF);
        bytes[offset + 2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
}

// Copies the object's raw memory, so comparing with an expected string checks both the record's
// size and every byte, padding included.
template <class Record>
std::string BytesOf(const Record& record)
{
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// Reads exactly sizeof(Record) bytes from the string, which must be at least that long. A
// default-built record is overwritten whole.
template <class Record>
Record FromBytes(const std::string& bytes)
{
    Record record;
    std::memcpy(static_cast<void*>(&record), bytes.data(), sizeof record);
    return record;
}

// A fresh 856-byte record holds its own size 856 at offset 0, 1 at offset 4 and zeros everywhere
// else.
TEST(SpO2UserInfoTest, FreshRecordHoldsItsSizeAndSecondWord)
{
    std::string expected(856, '\0');
    PutInt(expected, 0, 856);
    PutInt(expected, 4, 1);
    EXPECT_EQ(BytesOf(SpO2UserInfo()), expected);
}

// The text fields follow each other: name at 24 for 128 units (24 + 2 * 128 = 280), comment at 280
// for 256 units (280 + 2 * 256 = 792) and nationality at 792 for 32 units (792 + 2 * 32 = 856),
// which is the record's size.
TEST(SpO2UserInfoTest, FieldsSitAtTheirOffsetsAndRoundTrip)
{
    SpO2UserInfo user;
    user.SetHeight(175500);
    user.SetWeight(-72250);
    user.SetAge(63);
    user.SetSex(2);
    user.SetName(std::wstring(L"Zo\u00eb \u6797"));
    user.SetComment(u"night study", 11);
    user.SetNationality(std::wstring(L"NL"));

    std::string expected(856, '\0');
    PutInt(expected, 0, 856);
    PutInt(expected, 4, 1);
    PutInt(expected, 8, 175500);
    PutInt(expected, 12, -72250);
    PutInt(expected, 16, 63);
    PutInt(expected, 20, 2);
    PutText(expected, 24, u"Zo\u00eb \u6797");
    PutText(expected, 280, u"night study");
    PutText(expected, 792, u"NL");
    ASSERT_EQ(BytesOf(user), expected);

    // A record rebuilt from the expected bytes reproduces them exactly and gives back the values
    // that were set.
    const auto back = FromBytes<SpO2UserInfo>(expected);
    EXPECT_EQ(BytesOf(back), expected);
    EXPECT_EQ(back.GetNameText(), L"Zo\u00eb \u6797");
    EXPECT_EQ(back.GetCommentText(), L"night study");
    EXPECT_EQ(back.GetNationalityText(), L"NL");
    EXPECT_EQ(back.GetSex(), 2);
    EXPECT_EQ(back.GetHeight(), 175500);
}

TEST(SpO2UserInfoTest, TextLimitsKeepRoomForTheTerminator)
{
    // Each case pairs a field's capacity in units with its wide-string setter and getter, called
    // through member pointers.
    struct Case {
        const char* field;
        int units;
        void (SpO2UserInfo::*set)(std::wstring_view);
        std::wstring (SpO2UserInfo::*get)() const;
    };
    const Case cases[] = {
        {"name", 128, &SpO2UserInfo::SetName, &SpO2UserInfo::GetNameText},
        {"comment", 256, &SpO2UserInfo::SetComment, &SpO2UserInfo::GetCommentText},
        {"nationality", 32, &SpO2UserInfo::SetNationality, &SpO2UserInfo::GetNationalityText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        SpO2UserInfo user;
        // The longest text a field accepts is one unit short of its capacity, so the terminator
        // still fits.
        const std::wstring longest(c.units - 1, L'a');
        (user.*c.set)(longest);
        EXPECT_EQ((user.*c.get)(), longest);
        // One unit too many: the previous text stays.
        (user.*c.set)(std::wstring(c.units, L'b'));
        EXPECT_EQ((user.*c.get)(), longest);
        // A shorter text replaces the whole field, nothing of the old one is left behind.
        (user.*c.set)(L"xy");
        EXPECT_EQ((user.*c.get)(), L"xy");
        const std::string bytes = BytesOf(user);
        // No byte with the value of 'a' may remain anywhere in the record, so the setter must zero
        // the rest of the field, not just write over the start of it.
        EXPECT_EQ(bytes.find('a'), std::string::npos);
    }
    // The pointer-and-length setter ignores a null pointer and a negative length, so the last good
    // name is kept.
    SpO2UserInfo user;
    user.SetName(u"kept", 4);
    user.SetName(nullptr, 2);
    user.SetName(u"bad", -1);
    EXPECT_EQ(user.GetNameText(), L"kept");
}

// Each field is filled to its full capacity with no terminator. TerminateTexts then leaves 127,
// 255 and 31 units, putting a zero in each field's last unit.
TEST(SpO2UserInfoTest, TerminateTextsCutsUnterminatedFields)
{
    std::string bytes = BytesOf(SpO2UserInfo());
    PutText(bytes, 24, std::u16string(128, u'n'));
    PutText(bytes, 280, std::u16string(256, u'c'));
    PutText(bytes, 792, std::u16string(32, u'x'));
    auto user = FromBytes<SpO2UserInfo>(bytes);
    user.TerminateTexts();
    EXPECT_EQ(user.GetNameText(), std::wstring(127, L'n'));
    EXPECT_EQ(user.GetCommentText(), std::wstring(255, L'c'));
    EXPECT_EQ(user.GetNationalityText(), std::wstring(31, L'x'));
    EXPECT_EQ(std::char_traits<char16_t>::length(user.GetName()), 127u);
}

// The device record is 200 bytes: two words at offsets 0 and 4, then three 32-unit texts at 8, 72
// and 136 (8 + 64 = 72, 72 + 64 = 136, 136 + 64 = 200).
TEST(SpO2DeviceInfoTest, FieldsSitAtTheirOffsetsAndRoundTrip)
{
    SpO2DeviceInfo device;
    EXPECT_EQ(BytesOf(device), std::string(200, '\0'));
    device.SetStorageMode(1);
    device.SetSaveDataType(0x0102);
    device.SetDeviceType(std::wstring(L"BLE"));
    device.SetDeviceId(u"ID-0042", 7);
    device.SetDeviceCompany(std::wstring(L"Maker"));

    std::string expected(200, '\0');
    PutInt(expected, 0, 1);
    PutInt(expected, 4, 0x0102);
    PutText(expected, 8, u"BLE");
    PutText(expected, 72, u"ID-0042");
    PutText(expected, 136, u"Maker");
    ASSERT_EQ(BytesOf(device), expected);

    const auto back = FromBytes<SpO2DeviceInfo>(expected);
    // GetPIType reads back the word at offset 0 that SetStorageMode wrote.
    EXPECT_EQ(back.GetPIType(), 1);
    EXPECT_EQ(back.GetSaveDataType(), 0x0102);
    EXPECT_EQ(back.GetDeviceTypeText(), L"BLE");
    EXPECT_EQ(back.GetDeviceIdText(), L"ID-0042");
    EXPECT_EQ(back.GetDeviceCompanyText(), L"Maker");

    device.SetDeviceId(std::wstring(32, L'z'));   // too long: unchanged
    EXPECT_EQ(device.GetDeviceIdText(), L"ID-0042");
    device.SetDeviceId(std::wstring(31, L'z'));
    EXPECT_EQ(device.GetDeviceIdText(), std::wstring(31, L'z'));
    // Clear returns every one of the 200 bytes to zero.
    device.Clear();
    EXPECT_EQ(BytesOf(device), std::string(200, '\0'));
}

// Year, month, day, hour, minute and second are six 32-bit words at offsets 0, 4, 8, 12, 16 and
// 20.
TEST(SpO2DateTimeTest, SixWordsInOrderAndRoundTrip)
{
    SpO2DateTime time;
    EXPECT_EQ(BytesOf(time), std::string(24, '\0'));
    time.SetDate(2024, 2, 29);
    time.SetTime(23, 59, 58);
    std::string expected(24, '\0');
    const int32_t fields[] = {2024, 2, 29, 23, 59, 58};
    for (int i = 0; i < 6; ++i)
        PutInt(expected, 4 * i, fields[i]);
    EXPECT_EQ(BytesOf(time), expected);

    SpO2DateTime copy;
    copy.Assign(FromBytes<SpO2DateTime>(expected));
    EXPECT_EQ(copy, time);
}

TEST(SpO2DateTimeTest, AddOneSecond)
{
    struct Case {
        SpO2DateTime before;
        SpO2DateTime after;
    };
    // 1900 is divisible by 100 but not by 400, so it has no 29 February; 2000 is divisible by 400,
    // so it does. Hour 25 reduces to 1, and minute 61 carries one hour, giving 11:01.
    const Case cases[] = {
        {{2024, 3, 5, 10, 20, 30}, {2024, 3, 5, 10, 20, 31}},
        {{2024, 3, 5, 10, 20, 59}, {2024, 3, 5, 10, 21, 0}},
        {{2024, 3, 5, 10, 59, 59}, {2024, 3, 5, 11, 0, 0}},
        {{2024, 3, 5, 23, 59, 59}, {2024, 3, 6, 0, 0, 0}},
        {{2024, 2, 28, 23, 59, 59}, {2024, 2, 29, 0, 0, 0}},   // leap year
        {{2023, 2, 28, 23, 59, 59}, {2023, 3, 1, 0, 0, 0}},
        {{1900, 2, 28, 23, 59, 59}, {1900, 3, 1, 0, 0, 0}},    // not a leap year
        {{2000, 2, 29, 23, 59, 59}, {2000, 3, 1, 0, 0, 0}},
        {{2023, 12, 31, 23, 59, 59}, {2024, 1, 1, 0, 0, 0}},
        {{2024, 4, 30, 23, 59, 59}, {2024, 5, 1, 0, 0, 0}},
        // Not a calendar date: only the time of day moves on, wrapping at midnight.
        {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1}},
        {{0, 0, 0, 0, 59, 59}, {0, 0, 0, 1, 0, 0}},
        {{0, 0, 0, 23, 59, 59}, {0, 0, 0, 0, 0, 0}},
        {{2023, 2, 29, 23, 59, 59}, {2023, 2, 29, 0, 0, 0}},
        {{2024, 13, 1, 5, 6, 59}, {2024, 13, 1, 5, 7, 0}},
        // Not a time of day: it is brought into the day first.
        {{2024, 3, 5, 25, 0, 10}, {2024, 3, 5, 1, 0, 11}},
        {{2024, 3, 5, 10, 61, 10}, {2024, 3, 5, 11, 1, 11}},
    };
    // On a failure, the message shows the time before the step, as year-month-day
    // hour:minute:second.
    for (const auto& c : cases) {
        SpO2DateTime t = c.before;
        t.AddOneSecond();
        EXPECT_EQ(t, c.after) << c.before.GetYear() << '-' << c.before.GetMonth() << '-' << c.before.GetDay()
                              << ' ' << c.before.GetHour() << ':' << c.before.GetMinute() << ':'
                              << c.before.GetSecond();
    }
}

} // namespace
