/*
 * Tests CIniFile against a real Settings.ini in a temporary program folder. Each fixture test
 * either plants exact file bytes with Given and checks what the getters return, or calls the
 * writers and compares the whole file with Bytes. The file is read again on every call: Given can
 * replace it between calls and the next read sees the new text. m_folder is declared before m_ini,
 * so it is built before the CIniFile and destroyed after it.
 */
#include "common/files/IniFile.h"

#include "common/text/CNumbers.h"
#include "tests/support/GermanLocale.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <map>

namespace {

class IniFileTest : public ::testing::Test {
protected:
    // Replaces the whole file, CRLF line ends included, so a test controls every byte m_ini reads.
    void Given(const std::string& bytes) { WriteFileBytes(File(), bytes); }
    std::string Bytes() const { return ReadFileBytes(File()); }
    // The same place m_ini's relative name "Settings.ini" lands in, which is why Given and Bytes
    // see its file.
    std::filesystem::path File() const { return m_folder / "Settings.ini"; }

    TempProgramFolder m_folder;
    CIniFile m_ini{L"Settings.ini"};
};

} // namespace

TEST_F(IniFileTest, LongValuesAreReadWhole)
{
    const std::string longValue(3000, 'x');
    // One value of 3000 characters and one of exactly 511 must both come back whole.
    Given("[PAMA]\r\nCSVPATH=" + longValue + "\r\nEXACT=" + std::string(511, 'y') + "\r\n");
    EXPECT_EQ(m_ini.GetString(L"PAMA", L"CSVPATH", L""), std::wstring(3000, L'x'));
    EXPECT_EQ(m_ini.GetString(L"PAMA", L"EXACT"), std::wstring(511, L'y'));
    EXPECT_EQ(m_ini.GetString(L"PAMA", L"missing", L"English"), L"English");
    // A null section or key is never looked up: reads give the default, or an empty string when no
    // default is passed, and writes return false.
    EXPECT_EQ(m_ini.GetString(nullptr, L"CSVPATH", L"d"), L"d");
    EXPECT_EQ(m_ini.GetString(L"PAMA", nullptr), L"");
    EXPECT_FALSE(m_ini.WriteString(L"PAMA", nullptr, L"v"));
    EXPECT_FALSE(m_ini.WriteString(nullptr, L"k", L"v"));
}

// Read into a string the caller keeps, a value is what GetString gives, whatever the string held
// before (the default may even be that string); a value of megabytes read again goes into the
// memory it is in, and a short one does not keep a long one's memory.
TEST_F(IniFileTest, ReadIntoAKeptStringAsGetStringReads)
{
    // The comparison in the loop is against the returning overload, not a fixed text, so the
    // quoted CSVPATH and the case-insensitive "pama"/"csvpath" lookup only have to agree between
    // the two overloads.
    Given("[PAMA]\r\nCSVPATH=\" /media/usb \"\r\nLONG=" + std::string(1 << 20, 'x') + "\r\nSHORT=y\r\n");
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* defaultValue;
    };
    const Case cases[] = {
        {L"pama", L"csvpath", L"d"}, {L"PAMA", L"missing", L"default  "}, {L"PAMA", L"missing", nullptr},
        {nullptr, L"CSVPATH", L"raw  "}, {L"PAMA", nullptr, nullptr},     {L"PAMA", L"SHORT", L""},
    };
    for (const Case& c : cases) {
        std::wstring value = L"what was there";
        m_ini.GetString(c.section, c.key, c.defaultValue, value);
        EXPECT_EQ(value, m_ini.GetString(c.section, c.key, c.defaultValue)) << (c.key ? c.key : L"(null key)");
    }
    std::wstring value = L"own default";
    // The default points into the very string being filled, so it has to be read before the string
    // is overwritten.
    m_ini.GetString(L"PAMA", L"missing", value.c_str(), value);
    EXPECT_EQ(value, L"own default");

    m_ini.GetString(L"PAMA", L"LONG", L"", value);
    ASSERT_EQ(value, std::wstring(1 << 20, L'x'));
    // Rereading the one-megabyte value must leave value.data() unchanged, which means the existing
    // buffer was reused and nothing was reallocated.
    const wchar_t* const memory = value.data();
    m_ini.GetString(L"PAMA", L"LONG", L"", value);
    EXPECT_EQ(value.data(), memory);
    EXPECT_EQ(value.size(), 1u << 20);
    m_ini.GetString(L"PAMA", L"SHORT", L"", value);
    EXPECT_EQ(value, L"y");
    // After reading "y", the capacity must be below 1000, so the megabyte buffer was released
    // rather than kept.
    EXPECT_LT(value.capacity(), 1000u);
}

TEST_F(IniFileTest, NumbersRead)
{
    Given("[N]\r\nhex=FF\r\nneg=-5\r\nbig=99999999999\r\nbin=1010\r\noct=17\r\nlead=0x1f\r\nten=077\r\nlong=" +
          std::string(63, '0') + "12\r\nempty=\r\n");
    struct Case {
        const wchar_t* key;
        int base;
        int expected;
    };
    // A base other than 2, 8 or 16 reads as decimal, so "077" in base 7 gives 77 and "FF" gives 0.
    // Base 16 accepts the "0x" prefix. Only the first 64 characters are parsed: 63 zeros and a '1'
    // give 1. An empty or missing value gives the default 42.
    const Case cases[] = {
        {L"hex", 16, 255}, {L"hex", 7, 0},     {L"neg", 10, -5},    {L"big", 10, -1},   {L"bin", 2, 10},
        {L"oct", 8, 15},   {L"lead", 16, 31},  {L"ten", 7, 77},     {L"long", 10, 1},   {L"empty", 10, 42},
        {L"missing", 16, 42},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_ini.GetInt(L"N", c.key, 42, c.base), c.expected) << c.key << " base " << c.base;
    }
    // "-5" read unsigned wraps to 2^32 - 5 = 4294967291; section and key match regardless of case.
    EXPECT_EQ(m_ini.GetUInt(L"n", L"NEG", 0), 4294967291u);
    EXPECT_EQ(m_ini.GetUInt(L"N", L"missing", 7), 7u);
}

TEST_F(IniFileTest, NumbersWritten)
{
    // Each write appends its key to section N in call order. Base 2 writes "1010", base 8 writes
    // "10", base 16 writes uppercase "FF", and base 5 falls back to decimal "12".
    EXPECT_TRUE(m_ini.WriteInt(L"N", L"b2", 10, 2));
    EXPECT_TRUE(m_ini.WriteInt(L"N", L"zero", 0, 2));
    EXPECT_TRUE(m_ini.WriteInt(L"N", L"b8", 8, 8));
    EXPECT_TRUE(m_ini.WriteInt(L"N", L"b16", 255, 16));
    EXPECT_TRUE(m_ini.WriteInt(L"N", L"neg", -5, 10));
    EXPECT_TRUE(m_ini.WriteInt(L"N", L"other", 12, 5));
    EXPECT_TRUE(m_ini.WriteUInt(L"N", L"u", 4294967295u, 10));
    // -5 + 7 leaves 2. IncreaseUInt on a missing key starts from 0, giving 1.
    EXPECT_TRUE(m_ini.IncreaseInt(L"N", L"neg", 7));
    EXPECT_TRUE(m_ini.IncreaseUInt(L"N", L"count"));
    // With no decimal count six are written, "1.500000". IncreaseDouble writes 2.5 + 1.0 back with
    // one decimal, "3.5".
    EXPECT_TRUE(m_ini.WriteDouble(L"N", L"d", 1.5));
    EXPECT_TRUE(m_ini.WriteDouble(L"N", L"d2", 2.5, 2));
    EXPECT_EQ(m_ini.GetString(L"N", L"d2"), L"2.50");
    EXPECT_TRUE(m_ini.IncreaseDouble(L"N", L"d2", 1.0, 1));
    EXPECT_EQ(Bytes(), "[N]\r\nb2=1010\r\nzero=0\r\nb8=10\r\nb16=FF\r\nneg=2\r\nother=12\r\nu=4294967295\r\n"
                       "count=1\r\nd=1.500000\r\nd2=3.5\r\n");
    EXPECT_DOUBLE_EQ(m_ini.GetDouble(L"N", L"d", 0), 1.5);
    EXPECT_DOUBLE_EQ(m_ini.GetDouble(L"N", L"missing", 4.25), 4.25);
}

TEST_F(IniFileTest, Booleans)
{
    Given("[B]\r\nyes=Yes\r\ntrue=TRUE\r\ntwo=2\r\nminus=-1\r\nno=no\r\nzero=0\r\nabc=abc\r\nempty=\r\n");
    // "Yes" and "TRUE" in any case, and any nonzero number, read as true. "no", "0" and other text
    // read as false. An empty value keeps the default.
    for (const wchar_t* key : {L"yes", L"true", L"two", L"minus"}) {
        EXPECT_TRUE(m_ini.GetBool(L"B", key, false)) << key;
    }
    for (const wchar_t* key : {L"no", L"zero", L"abc"}) {
        EXPECT_FALSE(m_ini.GetBool(L"B", key, true)) << key;
    }
    EXPECT_TRUE(m_ini.GetBool(L"B", L"empty", true));
    EXPECT_TRUE(m_ini.WriteBool(L"B", L"w", true));
    EXPECT_TRUE(m_ini.InvertBool(L"B", L"w"));
    // A missing key inverts from false, so it is written as 1.
    EXPECT_TRUE(m_ini.InvertBool(L"B", L"new"));
    EXPECT_EQ(Bytes(), "[B]\r\nyes=Yes\r\ntrue=TRUE\r\ntwo=2\r\nminus=-1\r\nno=no\r\nzero=0\r\nabc=abc\r\nempty=\r\n"
                       "w=0\r\nnew=1\r\n");
}

TEST_F(IniFileTest, TextsArraysAndCharacters)
{
    // A null value writes an empty one, which the two appends then extend to "abcd".
    EXPECT_TRUE(m_ini.WriteString(L"T", L"s", nullptr));
    EXPECT_TRUE(m_ini.AppendString(L"T", L"s", L"ab"));
    EXPECT_TRUE(m_ini.AppendString(L"T", L"s", L"cd"));
    // The count 2 writes only the first two items, joined by ";".
    EXPECT_TRUE(m_ini.WriteArray(L"T", L"list", {L"a", L"b", L"c"}, 2, L";"));
    EXPECT_TRUE(m_ini.WriteChar(L"T", L"c", L'Z'));
    EXPECT_EQ(Bytes(), "[T]\r\ns=abcd\r\nlist=a;b\r\nc=Z\r\n");

    Given("[T]\r\nitems= a , b\t,,c\r\n");
    std::vector<std::wstring> items{L"stale"};
    // GetArray first clears the vector. By default it splits on "," and trims spaces and tabs from
    // each item, and an empty item between two commas is kept.
    m_ini.GetArray(L"T", L"items", items);
    EXPECT_EQ(items, (std::vector<std::wstring>{L"a", L"b", L"", L"c"}));
    m_ini.GetArray(L"T", L"items", items, L",", false);
    EXPECT_EQ(items, (std::vector<std::wstring>{L"a ", L" b\t", L"", L"c"}));
    // An empty separator yields the whole value as a single item; the leading space of the stored
    // value is already gone.
    m_ini.GetArray(L"T", L"items", items, L"");
    EXPECT_EQ(items, (std::vector<std::wstring>{L"a , b\t,,c"}));
    m_ini.GetArray(L"T", L"missing", items);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(m_ini.GetChar(L"T", L"items", L'?'), L'a');
    EXPECT_EQ(m_ini.GetChar(L"T", L"missing", L'?'), L'?');
}

TEST_F(IniFileTest, DataBlocksPointsAndRectangles)
{
    const unsigned char bytes[] = {0x00, 0x7F, 0xAB, 0xFF};
    // Bytes are written as uppercase hex pairs, and AppendDataBlock adds FF after 007FABFF. A
    // point is two 32-bit little-endian integers, so -2 becomes FEFFFFFF. A rectangle is four such
    // integers.
    EXPECT_TRUE(m_ini.WriteDataBlock(L"D", L"blk", bytes, 4));
    EXPECT_TRUE(m_ini.AppendDataBlock(L"D", L"blk", bytes + 3, 1));
    EXPECT_TRUE(m_ini.WritePoint(L"D", L"pt", IniPoint{1, -2}));
    EXPECT_TRUE(m_ini.WriteRect(L"D", L"rc", IniRect{1, 2, 3, 4}));
    EXPECT_EQ(Bytes(), "[D]\r\nblk=007FABFFFF\r\npt=01000000FEFFFFFF\r\n"
                       "rc=01000000020000000300000004000000\r\n");

    unsigned char out[8] = {};
    // With no buffer the call returns how many bytes lie from the offset on: 5 in all, 3 from
    // offset 2. With a buffer, at most its size is copied. An offset of 5 is the end, so 0 bytes.
    EXPECT_EQ(m_ini.GetDataBlock(L"D", L"blk", nullptr, 0), 5u);
    EXPECT_EQ(m_ini.GetDataBlock(L"D", L"blk", nullptr, 0, 2), 3u);
    EXPECT_EQ(m_ini.GetDataBlock(L"D", L"blk", out, 2, 1), 2u);
    EXPECT_EQ(out[0], 0x7F);
    EXPECT_EQ(out[1], 0xAB);
    EXPECT_EQ(m_ini.GetDataBlock(L"D", L"blk", out, 8, 5), 0u);
    const IniPoint point = m_ini.GetPoint(L"D", L"pt", {});
    EXPECT_EQ(point.x, 1);
    EXPECT_EQ(point.y, -2);
    EXPECT_EQ(m_ini.GetRect(L"D", L"rc", {}).bottom, 4);
    // A block of the wrong size or with a non-hexadecimal digit reads as the default.
    EXPECT_EQ(m_ini.GetPoint(L"D", L"blk", IniPoint{9, 9}).x, 9);
    m_ini.WriteString(L"D", L"bad", L"01000000FEFFFFFG");
    EXPECT_EQ(m_ini.GetDataBlock(L"D", L"bad", nullptr, 0), 0u);
    EXPECT_EQ(m_ini.GetPoint(L"D", L"bad", IniPoint{9, 9}).y, 9);
}

TEST_F(IniFileTest, SectionsAndKeys)
{
    // The line "=odd" has no key: it is left out of every listing but stays in the file through
    // the deletes. "KEEPCASE = 1" is listed with the spaces around '=' removed.
    Given("[PAMA]\r\nLANGUAGE=English\r\n=odd\r\nKEEPCASE = 1\r\n[SYSTEM]\r\nUSERTYPE=0\r\n");
    std::vector<std::wstring> list;
    m_ini.ListSections(list);
    EXPECT_EQ(list, (std::vector<std::wstring>{L"PAMA", L"SYSTEM"}));
    m_ini.ListSectionLines(L"pama", list);
    EXPECT_EQ(list, (std::vector<std::wstring>{L"LANGUAGE=English", L"KEEPCASE=1"}));
    m_ini.ListKeys(L"PAMA", list);
    EXPECT_EQ(list, (std::vector<std::wstring>{L"LANGUAGE", L"KEEPCASE"}));
    EXPECT_TRUE(m_ini.HasSection(L"system"));
    EXPECT_FALSE(m_ini.HasSection(L"REPORT"));
    EXPECT_TRUE(m_ini.HasKey(L"PAMA", L"keepcase"));
    EXPECT_FALSE(m_ini.HasKey(L"PAMA", L"CSVPATH"));

    EXPECT_TRUE(m_ini.DeleteKey(L"PAMA", L"KEEPCASE"));
    EXPECT_TRUE(m_ini.DeleteSection(L"SYSTEM"));
    EXPECT_EQ(Bytes(), "[PAMA]\r\nLANGUAGE=English\r\n=odd\r\n");
}

TEST_F(IniFileTest, CopyAndMove)
{
    Given("[A]\r\nx=1\r\ny=2\r\n[B]\r\nold=1\r\n");
    // Copying fails onto "a", which differs from the source only in case, and from a missing
    // section. With true as the last argument it also fails when the target exists. Otherwise B is
    // replaced whole, so old=1 is gone.
    EXPECT_FALSE(m_ini.CopySection(L"A", L"a", false));
    EXPECT_FALSE(m_ini.CopySection(L"Missing", L"C", false));
    EXPECT_FALSE(m_ini.CopySection(L"A", L"B", true));
    EXPECT_TRUE(m_ini.CopySection(L"A", L"B", false));
    EXPECT_EQ(Bytes(), "[A]\r\nx=1\r\ny=2\r\n[B]\r\nx=1\r\ny=2\r\n");

    EXPECT_FALSE(m_ini.CopyKey(L"A", L"x", L"a", L"X", false));
    EXPECT_FALSE(m_ini.CopyKey(L"A", L"x", L"B", L"y", true));
    EXPECT_TRUE(m_ini.CopyKey(L"A", L"x", L"B", L"y", false));
    // MoveKey creates section C at the end and takes y out of A. MoveSection then writes D at the
    // end and removes B.
    EXPECT_TRUE(m_ini.MoveKey(L"A", L"y", L"C", L"z"));
    EXPECT_TRUE(m_ini.MoveSection(L"B", L"D"));
    EXPECT_EQ(Bytes(), "[A]\r\nx=1\r\n[C]\r\nz=2\r\n[D]\r\nx=1\r\ny=1\r\n");
}

TEST_F(IniFileTest, CopyOntoTheSameSectionUnderAnotherSpellingLosesNothing)
{
    // " A" names the same section as "A" once trimmed: the target is the source. Reading
    // the source before replacing the target keeps its lines.
    Given("[A]\r\nx=1\r\ny=2\r\n");
    EXPECT_TRUE(m_ini.CopySection(L"A", L" A", false));
    EXPECT_EQ(m_ini.GetString(L"A", L"x"), L"1");
    EXPECT_EQ(m_ini.GetString(L"A", L"y"), L"2");
    EXPECT_EQ(Bytes(), "[A]\r\nx=1\r\ny=2\r\n");
}

TEST_F(IniFileTest, PathHandling)
{
    EXPECT_EQ(m_ini.GetPathName(), L"Settings.ini");
    // A CIniFile with no path reads only defaults and refuses writes until SetPathName gives it a
    // file; SetPathName(nullptr) clears the path again.
    CIniFile none;
    EXPECT_EQ(none.GetPathName(), L"");
    EXPECT_EQ(none.GetString(L"A", L"k", L"d"), L"d");
    EXPECT_FALSE(none.WriteString(L"A", L"k", L"v"));
    none.SetPathName(L"other.ini");
    EXPECT_TRUE(none.WriteString(L"A", L"k", L"v"));
    EXPECT_EQ(ReadFileBytes(m_folder / "other.ini"), "[A]\r\nk=v\r\n");
    none.SetPathName(nullptr);
    EXPECT_EQ(none.GetPathName(), L"");
}

TEST(IniFileNumbers, StoredDoublesAreTheSameInAGermanAndTheCLocale)
{
    const std::string german = GermanLocale();
    ASSERT_FALSE(german.empty()) << "localedef could not build a German locale";
    std::map<std::string, std::string> written;
    // The same writes run once in "C" and once in the German locale, each in a fresh folder, and
    // the two files must be byte for byte equal.
    for (const std::string& locale : {std::string("C"), german}) {
        ASSERT_NE(std::setlocale(LC_ALL, locale.c_str()), nullptr) << locale;
        TempProgramFolder folder;
        const CIniFile ini(L"Settings.ini");
        EXPECT_TRUE(ini.WriteDouble(L"N", L"a", 1.5));
        // -2.25 at one decimal is written as "-2.2". For c, 0.5 + 0.25 is written at three
        // decimals as "0.750".
        EXPECT_TRUE(ini.WriteDouble(L"N", L"b", -2.25, 1));
        EXPECT_TRUE(ini.WriteDouble(L"N", L"c", 0.5, 3));
        EXPECT_TRUE(ini.IncreaseDouble(L"N", L"c", 0.25, 3));
        EXPECT_TRUE(ini.WriteString(L"N", L"d", L"2.75"));
        // Text with a '.' must parse as 2.75 even while the German locale, whose decimal mark is a
        // comma, is in force.
        EXPECT_EQ(ini.GetDouble(L"N", L"d", 0.0), 2.75) << locale;
        EXPECT_EQ(ini.GetDouble(L"N", L"a", 0.0), 1.5) << locale;
        written[locale] = ReadFileBytes(folder / "Settings.ini");
    }
    // The German locale was really in force: it writes a decimal comma of its own.
    char shown[16];
    std::snprintf(shown, sizeof shown, "%.2f", 1.5);
    EXPECT_STREQ(shown, "1,50");
    // Restores the C locale so the tests that follow do not run under German number formatting.
    std::setlocale(LC_ALL, "C");

    EXPECT_EQ(written["C"], "[N]\r\na=1.500000\r\nb=-2.2\r\nc=0.750\r\nd=2.75\r\n");
    EXPECT_EQ(written[german], written["C"]);
}

TEST(IniFileNumbers, ProgramsKeepTheCNumericLocale)
{
    const std::string german = GermanLocale();
    ASSERT_FALSE(german.empty()) << "localedef could not build a German locale";
    ASSERT_NE(std::setlocale(LC_ALL, german.c_str()), nullptr); // as the application object does
    CNumbers::KeepCNumericLocale();
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    EXPECT_STREQ(std::setlocale(LC_MONETARY, nullptr), german.c_str()); // the rest stays the user's
    // Same restore as above, for the tests that run after this one.
    std::setlocale(LC_ALL, "C");
}
