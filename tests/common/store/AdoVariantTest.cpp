/*
 * These tests pin down how AdoVariant values are read as integers or text, how they convert into
 * field types, and how OLE dates and AdoDecimal values are built, parsed and printed. Most tests
 * are case tables walked in a loop, with SCOPED_TRACE naming the failing case. The reading tests
 * seed the output with a sentinel, so a refusal that still wrote something is caught. The currency
 * test changes LC_ALL and puts it back at the end.
 */
#include "common/store/AdoVariant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Dereferences the parse result without a check, so callers pass only text that parses.
AdoVariant Dec(const char* text)
{
    return AdoVariant::Decimal(*AdoDecimal::Parse(text));
}

} // namespace

TEST(AdoVariantTest, IntegerReadingFollowsTheTypeTable)
{
    // result is only meaningful when ok is true; a refused case expects the output untouched.
    struct Case {
        const char* label;
        AdoVariant value;
        bool ok;
        int result;
    };
    // Bool true reads as -1, not 1. I4 values beyond 16 bits come through whole.
    const Case cases[] = {
        {"empty", AdoVariant::Empty(), true, 0},
        {"null", AdoVariant::Null(), true, 0},
        {"bool true", AdoVariant::Bool(true), true, -1},
        {"bool false", AdoVariant::Bool(false), true, 0},
        {"i2", AdoVariant::I2(-5), true, -5},
        {"ui1", AdoVariant::UI1(255), true, 255},
        {"i4 above 16 bits", AdoVariant::I4(70000), true, 70000},
        {"i4 min", AdoVariant::I4(INT32_MIN), true, INT32_MIN},
        {"int", AdoVariant::Int(-70000), true, -70000},
        // Kinds outside the table are refused instead of yielding a made-up number.
        {"r8", AdoVariant::R8(2.5), false, 0},
        {"r4", AdoVariant::R4(2.5f), false, 0},
        {"text", AdoVariant::Text(L"5"), false, 0},
        {"currency", AdoVariant::Currency(50000), false, 0},
        {"date", AdoVariant::Date(45356.0), false, 0},
        {"decimal", Dec("7"), false, 0},
        {"ui4", AdoVariant::UI4(7), false, 0},
        {"bytes", AdoVariant::Bytes("\x01"), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int out = 12345;
        EXPECT_EQ(VariantToInt(c.value, out), c.ok);
        EXPECT_EQ(out, c.ok ? c.result : 12345);
    }
}

TEST(AdoVariantTest, TextReadingFollowsTheTypeTable)
{
    // 2024-03-05 is day 65 of a leap year (31 + 29 + 5), which the "%j" case expects as 065.
    const double march5 = OleDateFromParts(2024, 3, 5, 7, 8, 9);
    struct Case {
        const char* label;
        AdoVariant value;
        std::wstring format;
        bool ok;
        std::wstring result;
    };
    // Floats print with enough digits to show their binary value: 0.1 as a double gives 20
    // significant digits. Short values such as 12.5 stay short, and decimals drop trailing zeros.
    // Booleans print as T/F here, unlike ConvertVariant's "True".
    const Case cases[] = {
        {"empty", AdoVariant::Empty(), L"", true, L""},
        {"null", AdoVariant::Null(), L"", true, L""},
        {"i2", AdoVariant::I2(-5), L"", true, L"-5"},
        {"ui1", AdoVariant::UI1(200), L"", true, L"200"},
        {"int", AdoVariant::Int(-70000), L"", true, L"-70000"},
        {"i4", AdoVariant::I4(INT32_MIN), L"", true, L"-2147483648"},
        {"ui4", AdoVariant::UI4(4294967295u), L"", true, L"4294967295"},
        {"r4 ten digits", AdoVariant::R4(1.1f), L"", true, L"1.100000024"},
        {"r8 twenty digits", AdoVariant::R8(0.1), L"", true, L"0.10000000000000000555"},
        {"r8 short", AdoVariant::R8(12.5), L"", true, L"12.5"},
        {"r8 large", AdoVariant::R8(1e25), L"", true, L"1.0000000000000000906e+25"},
        {"decimal", Dec("12.50"), L"", true, L"12.5"},
        {"decimal negative", Dec("-0.125"), L"", true, L"-0.125"},
        {"text", AdoVariant::Text(L"a'b"), L"", true, L"a'b"},
        {"bool true", AdoVariant::Bool(true), L"", true, L"T"},
        {"bool false", AdoVariant::Bool(false), L"", true, L"F"},
        {"date default format", AdoVariant::Date(march5), L"", true, L"2024-03-05 07:08:09"},
        {"date own format", AdoVariant::Date(march5), L"%d.%m.%Y", true, L"05.03.2024"},
        {"date weekday", AdoVariant::Date(march5), L"%a %j", true, L"Tue 065"},
        {"bytes", AdoVariant::Bytes("xy"), L"", false, L"unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The sentinel must survive the refused bytes case.
        std::wstring out = L"unchanged";
        EXPECT_EQ(VariantToText(c.value, out, c.format), c.ok);
        EXPECT_EQ(out, c.result);
    }
}

TEST(AdoVariantTest, CurrencyUsesTheUserLocaleFormat)
{
    // The user's locale comes from the environment; the C locale's format is the plain amount.
    const char* saved = std::getenv("LC_ALL");
    // getenv's pointer may not survive the setenv calls below, so the value is copied first.
    const std::string savedValue = saved ? saved : "";
    ::setenv("LC_ALL", "C", 1);
    std::wstring out;
    EXPECT_TRUE(VariantToText(AdoVariant::Currency(12345000), out));
    // Currency is scaled by 10000: 12345000 / 10000 = 1234.5, printed with two decimals under the
    // C locale. -5 is -0.0005, which prints as "-0.00".
    EXPECT_EQ(out, L"1234.50");
    EXPECT_TRUE(VariantToText(AdoVariant::Currency(-5), out));
    EXPECT_EQ(out, L"-0.00");
    // A locale that does not exist falls back to the "%f" text.
    ::setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
    EXPECT_TRUE(VariantToText(AdoVariant::Currency(12345000), out));
    // With no usable locale, the amount goes through "%f" and gets six decimals.
    EXPECT_EQ(out, L"1234.500000");
    // Restores LC_ALL exactly: reset to the saved text, or removed if it was unset, so later tests
    // see the original environment.
    if (saved) {
        ::setenv("LC_ALL", savedValue.c_str(), 1);
    } else {
        ::unsetenv("LC_ALL");
    }
}

TEST(AdoVariantTest, OleDatesCountFromDecember30th1899)
{
    // Day 0 is 1899-12-30, so 1900-01-01 is day 2. Before day 0, the fraction counts toward the
    // magnitude: 1899-12-29 06:00 is -1 day minus 0.25, i.e. -1.25.
    EXPECT_EQ(OleDateFromParts(1899, 12, 30, 0, 0, 0), 0.0);
    EXPECT_EQ(OleDateFromParts(1900, 1, 1, 0, 0, 0), 2.0);
    EXPECT_EQ(OleDateFromParts(1899, 12, 29, 6, 0, 0), -1.25);
    EXPECT_EQ(OleDateFromParts(2024, 3, 5, 12, 0, 0), 45356.5);
    // Each date must survive a round trip through std::tm to within one second. 2958465.0 is still
    // accepted; 2958466.0 and NaN are refused below.
    for (const double date : {0.0, 2.0, -1.25, 45356.5, 45356.99999, 2958465.0, -657434.0}) {
        std::tm t{};
        ASSERT_TRUE(OleDateToTm(date, t)) << date;
        const double back = OleDateFromParts(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
        EXPECT_NEAR(back, date, 1.0 / 86400.0) << date;
    }
    std::tm t{};
    EXPECT_FALSE(OleDateToTm(2958466.0, t));
    EXPECT_FALSE(OleDateToTm(NAN, t));
    // 0.99999 of a day is 86399.136 s, shown as 23:59:59. 0.999999999 is 86399.9999 s, which
    // rounds up into the next day.
    EXPECT_EQ(OleDateToText(45356.99999), "2024-03-05 23:59:59");
    EXPECT_EQ(OleDateToText(45356.999999999), "2024-03-06 00:00:00");

    EXPECT_EQ(ParseOleDate("2024-03-05 07:08:09"), OleDateFromParts(2024, 3, 5, 7, 8, 9));
    EXPECT_EQ(ParseOleDate("2024/03/05"), OleDateFromParts(2024, 3, 5, 0, 0, 0));
    EXPECT_EQ(ParseOleDate("2024-03-05T07:08"), OleDateFromParts(2024, 3, 5, 7, 8, 0));
    EXPECT_EQ(ParseOleDate("2024-02-29 23:59:59"), OleDateFromParts(2024, 2, 29, 23, 59, 59));
    // Refused inputs: a non-leap Feb 29, month 13, hour 24, trailing text, mixed separators, and
    // an empty string.
    for (const char* bad : {"2023-02-29", "2024-13-01", "2024-03-05 24:00:00", "2024-03-05x", "yesterday", "",
                            "2024-03/05", "2024-03-05 07:08:09 extra"}) {
        EXPECT_FALSE(ParseOleDate(bad)) << bad;
    }
}

TEST(AdoVariantTest, DecimalsKeepTheirDigits)
{
    // The value is held as the unscaled integer 1250 with scale 2 and a sign byte of 0x80. The
    // text keeps its trailing zero, unlike VariantToText.
    const AdoDecimal d = *AdoDecimal::Parse("-12.50");
    EXPECT_EQ(d.scale, 2);
    EXPECT_EQ(d.sign, 0x80);
    EXPECT_EQ(d.lo64, 1250u);
    EXPECT_EQ(d.ToText(), "-12.50");
    EXPECT_DOUBLE_EQ(d.ToDouble(), -12.5);
    // This is 2^96 - 1, the largest 96-bit mantissa; one more is refused. Exponents and a lone
    // point are refused too.
    EXPECT_EQ(AdoDecimal::Parse("79228162514264337593543950335")->ToText(), "79228162514264337593543950335");
    EXPECT_FALSE(AdoDecimal::Parse("79228162514264337593543950336")); // beyond 96 bits
    EXPECT_FALSE(AdoDecimal::Parse("1e5"));
    EXPECT_FALSE(AdoDecimal::Parse("."));
    EXPECT_EQ(AdoDecimal::Parse("0.5")->ToText(), "0.5");
}

TEST(AdoVariantTest, ConversionsIntoFieldTypes)
{
    struct Case {
        const char* label;
        AdoVariant value;
        AdoVarType target;
        AdoConvertResult result;
        AdoVariant expected;
    };
    // Text is trimmed before parsing. Halves round to even: 12.5 gives 12, 13.5 gives 14. A value
    // that does not fit the target is Overflow, while unparsable text is Mismatch. Currency rounds
    // to four places: 1.23456 becomes 12345.6 units, rounded to 12346. Date 2.5 is 1900-01-01
    // noon. Here 0.1 becomes "0.1", shorter than VariantToText's output.
    const Case cases[] = {
        {"null stays null", AdoVariant::Null(), VT_I2, AdoConvertResult::Ok, AdoVariant::Null()},
        {"empty becomes null", AdoVariant::Empty(), VT_BSTR, AdoConvertResult::Ok, AdoVariant::Null()},
        {"text to i4", AdoVariant::Text(L" 72 "), VT_I4, AdoConvertResult::Ok, AdoVariant::I4(72)},
        {"text to i2 negative", AdoVariant::Text(L"-1"), VT_I2, AdoConvertResult::Ok, AdoVariant::I2(-1)},
        {"text rounds to even", AdoVariant::Text(L"12.5"), VT_I2, AdoConvertResult::Ok, AdoVariant::I2(12)},
        {"text rounds to even up", AdoVariant::Text(L"13.5"), VT_I2, AdoConvertResult::Ok, AdoVariant::I2(14)},
        {"word to i4", AdoVariant::Text(L"abc"), VT_I4, AdoConvertResult::Mismatch, {}},
        {"empty text to i4", AdoVariant::Text(L""), VT_I4, AdoConvertResult::Mismatch, {}},
        {"70000 into i2", AdoVariant::I4(70000), VT_I2, AdoConvertResult::Overflow, {}},
        {"70000 into i4", AdoVariant::I4(70000), VT_I4, AdoConvertResult::Ok, AdoVariant::I4(70000)},
        {"70000 into text", AdoVariant::I4(70000), VT_BSTR, AdoConvertResult::Ok, AdoVariant::Text(L"70000")},
        {"-1 into byte", AdoVariant::I4(-1), VT_UI1, AdoConvertResult::Overflow, {}},
        {"bool into text", AdoVariant::Bool(true), VT_BSTR, AdoConvertResult::Ok, AdoVariant::Text(L"True")},
        {"yes into bool", AdoVariant::Text(L"Yes"), VT_BOOL, AdoConvertResult::Ok, AdoVariant::Bool(true)},
        {"0 into bool", AdoVariant::I4(0), VT_BOOL, AdoConvertResult::Ok, AdoVariant::Bool(false)},
        {"maybe into bool", AdoVariant::Text(L"maybe"), VT_BOOL, AdoConvertResult::Mismatch, {}},
        {"text into date", AdoVariant::Text(L"2024-03-05 07:08:09"), VT_DATE, AdoConvertResult::Ok,
         AdoVariant::Date(OleDateFromParts(2024, 3, 5, 7, 8, 9))},
        {"word into date", AdoVariant::Text(L"soon"), VT_DATE, AdoConvertResult::Mismatch, {}},
        {"number into date", AdoVariant::R8(2.0), VT_DATE, AdoConvertResult::Ok, AdoVariant::Date(2.0)},
        {"date into text", AdoVariant::Date(2.5), VT_BSTR, AdoConvertResult::Ok, AdoVariant::Text(L"1900-01-01 12:00:00")},
        {"text into currency", AdoVariant::Text(L"1.23456"), VT_CY, AdoConvertResult::Ok, AdoVariant::Currency(12346)},
        {"currency into text", AdoVariant::Currency(-12345), VT_BSTR, AdoConvertResult::Ok, AdoVariant::Text(L"-1.2345")},
        {"text into decimal", AdoVariant::Text(L"12.50"), VT_DECIMAL, AdoConvertResult::Ok, Dec("12.50")},
        {"i4 into decimal", AdoVariant::I4(-3), VT_DECIMAL, AdoConvertResult::Ok, Dec("-3")},
        {"r8 into text", AdoVariant::R8(0.1), VT_BSTR, AdoConvertResult::Ok, AdoVariant::Text(L"0.1")},
        {"text into r8", AdoVariant::Text(L"2.5"), VT_R8, AdoConvertResult::Ok, AdoVariant::R8(2.5)},
        {"huge into r4", AdoVariant::R8(1e300), VT_R4, AdoConvertResult::Overflow, {}},
        {"text into bytes", AdoVariant::Text(L"x"), VT_ARRAY_UI1, AdoConvertResult::Mismatch, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AdoVariant out;
        EXPECT_EQ(ConvertVariant(c.value, c.target, out), c.result);
        // Failed cases carry a default expected value, so out is compared only on Ok.
        if (c.result == AdoConvertResult::Ok) {
            EXPECT_EQ(out, c.expected);
        }
    }
}
