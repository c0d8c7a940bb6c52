// Units of height and weight: the stored choice, its texts and the conversions; and the two
// text checks of the number fields.
#include "spo2/recording/UserUnits.h"

#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"

#include <gtest/gtest.h>


TEST(UserUnitsTest, ConversionsUseTheUnitFactors)
{
    EXPECT_DOUBLE_EQ(HeightFromCm(180, 0), 180);
    EXPECT_DOUBLE_EQ(HeightFromCm(180, 1), 1.8);
    EXPECT_DOUBLE_EQ(HeightFromCm(182.88, 2), 6);
    EXPECT_DOUBLE_EQ(HeightFromCm(25.4, 3), 10);
    EXPECT_DOUBLE_EQ(HeightToCm(6, 2), 182.88);
    EXPECT_DOUBLE_EQ(HeightToCm(1.75, 1), 175);
    EXPECT_DOUBLE_EQ(WeightFromKg(45.4, 1), 100);
    EXPECT_DOUBLE_EQ(WeightToKg(100, 1), 45.4);
    EXPECT_DOUBLE_EQ(WeightToKg(70, 0), 70);
}

// IsDecimalText and TextToDouble are independent of each other. The first accepts only digits and
// points, and it also accepts the empty text. The second reads the leading number it can find, so
// "1.2.3" gives 1.2, "-5" gives -5 and " 12" gives 12 even though none of these pass the text
// check.
TEST(UserUnitsTest, DecimalTextAllowsDigitsAndPointsOnly)
{
    const struct {
        const wchar_t* text;
        bool decimal;
        double value;
    } cases[] = {
        {L"", true, 0},         {L"175", true, 175},  {L"1.75", true, 1.75}, {L".", true, 0},
        {L"1.2.3", true, 1.2},  {L"abc", false, 0},   {L"-5", false, -5},    {L"1,5", false, 1},
        {L" 12", false, 12},    {L"12a", false, 12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsDecimalText(c.text), c.decimal) << c.text;
        EXPECT_DOUBLE_EQ(TextToDouble(c.text), c.value) << c.text;
    }
}

// A read keeps height codes 0 to 3 and weight codes 0 to 1. Anything else, including non-numeric
// text, reads as 0, and the 0 is also written back into the settings.
TEST(UserUnitsTest, AStoredUnitOutsideItsRangeReadsAndIsWrittenBackAsZero)
{
    CUnicodeIniFile& ini = GetSpO2Ini();
    ini.AddSection(IniName::General);
    const struct {
        const wchar_t* key;
        const wchar_t* stored;
        int unit;
        const wchar_t* after;
    } cases[] = {
        {IniName::HeightUnit, L"2", 2, L"2"},  {IniName::HeightUnit, L"3", 3, L"3"},
        {IniName::HeightUnit, L"4", 0, L"0"},  {IniName::HeightUnit, L"-1", 0, L"0"},
        {IniName::HeightUnit, L"x", 0, L"0"},  {IniName::WeightUnit, L"1", 1, L"1"},
        {IniName::WeightUnit, L"2", 0, L"0"},
    };
    for (const auto& c : cases) {
        ini.SetValue(IniName::General, c.key, c.stored, true);
        EXPECT_EQ(c.key == IniName::HeightUnit ? GetHeightUnit() : GetWeightUnit(), c.unit) << c.stored;
        std::wstring value;
        ini.GetValue(IniName::General, c.key, value);
        EXPECT_EQ(value, c.after) << c.stored;
    }
    // The settings object is shared by the whole process, so both units go back to 0 here;
    // otherwise later tests would inherit the last value stored.
    ini.SetValue(IniName::General, IniName::HeightUnit, L"0", true);
    ini.SetValue(IniName::General, IniName::WeightUnit, L"0", true);
}
