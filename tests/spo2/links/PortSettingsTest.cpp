/*
 * Checks that a PortTable attached to a store built over a UTF-16 ini file keeps port numbers in
 * their own section. The table reads the entries already there and hands out the next free
 * numbers. After the ini is saved and reloaded, a fresh table sees the same map, and the other
 * sections are kept.
 */
#include "spo2/links/PortSettings.h"

#include "common/text/CodePage.h"
#include "spo2/app/UnicodeIniFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Utf16File(std::wstring_view text)
{
    // The FF FE mark opens the text as UTF-16 little-endian, which is the form this ini file is
    // written in.
    return "\xFF\xFE" + CodePage::WideToUtf16Le(text);
}

// A number taken in one run is found in the next, and a path named by hand takes its number.
TEST(PortSettings, NumbersLiveInTheirOwnSectionOfTheSettings)
{
    TempFolder folder;
    const std::filesystem::path file = folder / "SpO2.ini";
    WriteFileBytes(file, Utf16File(L"[General]\r\nLanguage=English.lng\r\n[Serial Ports]\r\nCOM1=/dev/ttyXRUSB0\r\n"));
    {
        CUnicodeIniFile ini(file.wstring());
        PortTable table(folder.Path() / "by-id");
        table.Attach(MakeIniPortStore(ini));
        EXPECT_EQ(table.NodeOf(1), "/dev/ttyXRUSB0");
        // COM1 already comes from the file, so the first new path gets 2 and the next gets 3.
        EXPECT_EQ(table.Register("/dev/ttyUSB0"), 2);
        EXPECT_EQ(table.Register("/dev/ttyACM0"), 3);
        // Removing 3 before the save leaves only COM1 and COM2 in the saved section.
        table.Remove(3);
        ASSERT_TRUE(ini.Save());
    }
    CUnicodeIniFile ini(file.wstring());
    std::wstring value;
    EXPECT_TRUE(ini.GetValue(SerialPortsSection, L"COM2", value));
    EXPECT_EQ(value, L"/dev/ttyUSB0");
    // The General section written at the start is still there after the save.
    EXPECT_TRUE(ini.GetValue(L"General", L"Language", value));

    PortTable next(folder.Path() / "by-id");
    next.Attach(MakeIniPortStore(ini));
    EXPECT_EQ(next.Entries(), (std::map<int, std::string>{{1, "/dev/ttyXRUSB0"}, {2, "/dev/ttyUSB0"}}));
    EXPECT_EQ(next.Register("/dev/ttyACM0"), 3); // forgotten, so free again
}

} // namespace
