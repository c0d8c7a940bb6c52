/*
 * Checks the setting-name table's size, chosen positions and structure. It then checks that
 * GetValueOrDefault falls back to the table's default when a value is missing or empty, and that
 * FindSettingKey looks a key up by file, section and key name together.
 */
#include "spo2/app/SettingKeys.h"
#include "spo2/app/UnicodeIniFile.h"

#include "common/text/CodePage.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <set>

TEST(SettingKeys, TheTableHoldsTheEightyNamesInOrder)
{
    const auto& names = SettingTable::kNames;
    ASSERT_EQ(names.size(), 80u);
    EXPECT_STREQ(names[0].name, L"General");
    EXPECT_STREQ(names[13].name, L"btauth");
    EXPECT_STREQ(names[39].name, L"FromEmailpassword");
    EXPECT_STREQ(names[57].name, L"Password");
    // The same name may sit at more than one position, so the table is not unique by name.
    EXPECT_STREQ(names[59].name, L"Password");
    EXPECT_STREQ(names[62].name, L"case sensitive");
    EXPECT_STREQ(names[79].name, L"version");

    // Holds the (file, section name) pairs of the sections met so far. A section is inserted only
    // after the switch, so a key can match only a section listed before it, and the loop also
    // checks the table's order.
    std::set<std::pair<int, std::wstring>> seen;
    int unused = 0;
    for (const SettingName& entry : names) {
        switch (entry.role) {
        case SettingRole::Unused:
            ++unused;
            EXPECT_EQ(entry.file, SettingFile::None);
            break;
        case SettingRole::Section:
            EXPECT_EQ(entry.section, nullptr);
            break;
        case SettingRole::Key: {
            // Every key names a section of its own file that the table lists before it.
            ASSERT_NE(entry.section, nullptr) << entry.name;
            // The file is cast to int because the set is keyed on int, and count gives 0 or 1
            // here.
            EXPECT_TRUE(seen.count({static_cast<int>(entry.file), entry.section})) << entry.name;
            break;
        }
        }
        if (entry.role == SettingRole::Section) {
            seen.insert({static_cast<int>(entry.file), entry.name});
        }
    }
    // Eight entries are Unused, and each of them belongs to SettingFile::None.
    EXPECT_EQ(unused, 8);
}

TEST(SettingKeys, MissingOrEmptyValuesReadAsTheTableDefault)
{
    TempProgramFolder folder;
    // The file has its byte-order mark and "\n" line ends. WirelessShow is present but empty, and
    // EnableRealConnect holds a stored value.
    WriteFileBytes(folder / "custom.ini",
                   "\xFF\xFE" + CodePage::WideToUtf16Le(L"[Scan]\nWirelessShow=\nEnableRealConnect=0"));
    CUnicodeIniFile custom(L"custom.ini");
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* expected;
    };
    // WirelessShow is empty in the file yet reads "1", so an empty value counts as missing. Keys
    // absent from the file read their table default. The last key has no default, so it reads "".
    const Case cases[] = {
        {IniName::CustomScan, IniName::WirelessShow, L"1"},      // empty
        {IniName::CustomScan, IniName::EnableRealConnect, L"0"}, // stored
        {IniName::CustomScan, IniName::WirelessOld7dDevice, L"1"},
        {IniName::SaveData, IniName::MergeSegmentData, L"1"},
        {IniName::SaveData, IniName::AutoDeleteSegmentSaveData, L"0"},
        {IniName::CustomScan, IniName::WirelessDefault, L""}, // no default: absence decides
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetValueOrDefault(custom, SettingFile::CustomIni, c.section, c.key), c.expected) << c.key;
    }
    // Asserted first so that the dereference on the next line cannot hit a null result.
    ASSERT_NE(FindSettingKey(SettingFile::SpO2Ini, L"BLE Socket", L"Port"), nullptr);
    EXPECT_STREQ(FindSettingKey(SettingFile::SpO2Ini, L"BLE Socket", L"Port")->defaultValue, L"8888");
    EXPECT_STREQ(FindSettingKey(SettingFile::SpO2Ini, L"General", L"Alarm Sound Pause Time")->defaultValue, L"10");
    // Language belongs to a section of SpO2.ini, not custom.ini, so looking it up under the wrong
    // file finds nothing: the file is part of the key.
    EXPECT_EQ(FindSettingKey(SettingFile::CustomIni, L"General", L"Language"), nullptr);
}
