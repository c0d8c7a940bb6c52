/*
 * Tests of the scan's option readers: the ManualBthCom port list, the byte order of ReverseBdAddr,
 * the on/off switch options, and the AutoSet type and ID texts with their padding, cutting and
 * logged refusals. OptionValue sets one option for the length of a scope, so each case starts and
 * ends with its options empty. The parameterised suites name each case after its name field,
 * through PrintTo and the name lambda of the instantiation, so a failing case reads as its name
 * and not as its bytes.
 */
#include "spo2/links/ScanOptions.h"

#include "spo2/app/LanguageKeys.h"
#include "spo2/app/Options.h"
#include "tests/support/LogOn.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

class OptionValue {
public:
    OptionValue(const wchar_t* key, const std::wstring& value) : m_key(key) { GetOptions().Set(m_key, value); }
    // Empties the option rather than restoring an earlier value, so any option used in a scope
    // reads empty afterwards, whatever it held before.
    ~OptionValue() { GetOptions().Set(m_key, L""); }

private:
    std::wstring m_key;
};

struct ManualPortsCase {
    std::string name;
    std::wstring option;
    std::vector<int> expected;
};

// Test names print the case name, not the bytes.
void PrintTo(const ManualPortsCase& c, std::ostream* os)
{
    *os << c.name;
}

class ManualBthComPorts : public ::testing::TestWithParam<ManualPortsCase> {};

TEST_P(ManualBthComPorts, TakeTheNumbersOfComItemsEndedBySemicolons)
{
    const OptionValue option(L"ManualBthCom", GetParam().option);
    // The vector starts with 99 so the check proves the reader replaces the contents instead of
    // appending; even the Missing case must come back empty.
    std::vector<int> ports = {99};
    GetManualBthComPorts(ports);
    EXPECT_EQ(ports, GetParam().expected);
}

// Only items ended by a semicolon count: "com3;com4" gives {3}. Empty items, the short "co" and
// the zero "com0" are dropped, so ";;co;com0;cOm7;" gives {7}. The prefix is matched in any case,
// "tty5" and "COMX" give nothing, and "com 8" is read as 8.
INSTANTIATE_TEST_SUITE_P(
    Options, ManualBthComPorts,
    ::testing::Values(ManualPortsCase{"TwoItemsAnyCase", L"com5;COM12;", {5, 12}},
                      ManualPortsCase{"LastItemWithoutSemicolonIgnored", L"com3;com4", {3}},
                      ManualPortsCase{"ShortEmptyAndZeroItemsIgnored", L";;co;com0;cOm7;", {7}},
                      ManualPortsCase{"OtherPrefixIgnored", L"tty5;COMX;com 8;", {8}},
                      ManualPortsCase{"Missing", L"", {}}),
    [](const ::testing::TestParamInfo<ManualPortsCase>& info) { return info.param.name; });

TEST(ReverseBdAddr, PutsTheFirstWrittenByteHighest)
{
    // The six bytes, read in the order written, form one 48-bit number with the first byte
    // highest: 00 1A 7D DA 71 13 becomes 0x001A7DDA7113.
    const uint8_t address[6] = {0x00, 0x1A, 0x7D, 0xDA, 0x71, 0x13};
    EXPECT_EQ(ReverseBdAddr(address), 0x001A7DDA7113ULL);
}

TEST(OptionSwitches, AreOnOnlyForExactlyTrue)
{
    {
        const OptionValue a(L"TryConnectAllSerialPorts", L"true");
        const OptionValue b(L"ManualSelectCom", L"TRUE");
        const OptionValue c(L"ManualAddBthDevice", L"1");
        EXPECT_TRUE(IsTryConnectAllSerialPorts());
        EXPECT_FALSE(IsManualSelectCom());
        EXPECT_FALSE(IsManualAddBthDevice());
    }
    // Out of the inner scope the option is empty again, and an empty switch reads as off.
    EXPECT_FALSE(IsTryConnectAllSerialPorts());
}

struct AutoSetCase {
    std::string name;
    std::wstring type;
    std::wstring id;
    bool typeFlag;
    bool idFlag;
    std::string typeText;
    std::string idText;
    bool typeRefusalLogged;
    bool idRefusalLogged;
};

void PrintTo(const AutoSetCase& c, std::ostream* os)
{
    *os << c.name;
}

class AutoSetOptionsCases : public ::testing::TestWithParam<AutoSetCase> {};

TEST_P(AutoSetOptionsCases, ReadsCheckedAndCutTexts)
{
    // The language is loaded so that GetLngText returns the limit texts the captured log is
    // searched for.
    LoadLanguage(L"");
    const LogOn log;
    const AutoSetCase& c = GetParam();
    const OptionValue type(L"AutoSetDevType", c.type);
    const OptionValue id(L"AutoSetDevID", c.id);
    // Both flags start true and both texts start as "old", so each case proves the reader writes
    // every output, false and empty included.
    bool typeFlag = true;
    bool idFlag = true;
    std::string typeText = "old";
    std::string idText = "old";
    ReadAutoSetOptions(typeFlag, idFlag, typeText, idText);
    EXPECT_EQ(typeFlag, c.typeFlag);
    EXPECT_EQ(idFlag, c.idFlag);
    EXPECT_EQ(typeText, c.typeText);
    EXPECT_EQ(idText, c.idText);
    EXPECT_EQ(log.Text().find(GetLngText(STR_DeviceTypeInputLimit)) != std::wstring::npos, c.typeRefusalLogged);
    EXPECT_EQ(log.Text().find(GetLngText(STR_DeviceIDInputLimit)) != std::wstring::npos, c.idRefusalLogged);
}

// The ID is right-aligned to seven characters: "12" and " 12" both become five spaces and "12",
// and "123456789" is cut to "1234567". The type is cut to twelve characters. "Z4W.09" is refused,
// which logs only the type limit text, clears both flags and leaves the ID unread. "1/2" is
// refused as an ID, while the type "OXI" is still taken.
INSTANTIATE_TEST_SUITE_P(
    Options, AutoSetOptionsCases,
    ::testing::Values(
        AutoSetCase{"NeitherSet", L"", L"", false, false, "", "", false, false},
        AutoSetCase{"IdRightAligned", L"", L"12", false, true, "", "     12", false, false},
        AutoSetCase{"IdLeadingSpaceDropped", L"", L" 12", false, true, "", "     12", false, false},
        AutoSetCase{"IdCutToSeven", L"", L"123456789", false, true, "", "1234567", false, false},
        AutoSetCase{"TypeWithHyphen", L"Z4W-09", L"7", true, true, "Z4W-09", "      7", false, false},
        AutoSetCase{"TypeCutToTwelve", L"ABCDEFGHIJKLMN", L"", true, false, "ABCDEFGHIJKL", "", false, false},
        AutoSetCase{"TypeWithFullStopLeavesIdUnread", L"Z4W.09", L"12", false, false, "", "", true, false},
        AutoSetCase{"IdWithSlashRefused", L"OXI", L"1/2", true, false, "OXI", "", false, true}),
    [](const ::testing::TestParamInfo<AutoSetCase>& info) { return info.param.name; });

} // namespace
