/*
 * Tests the language table. Keys are registered to numeric ids and given built-in texts, and
 * LoadLanguage replaces some of those texts from a UTF-16 LE or UTF-8 file. A bare name is looked
 * for in the program's Language folder; a name with a colon is taken as a full path. The fixture
 * gives each test its own table, the keys of kDefaults and a temporary program folder, and it
 * loads "" once so that the built-in texts are in force. Further tests cover the line parser,
 * UTF-8 decoding, header fields, FormatLngText's filling of %d and %s, trimming, the two line
 * readers, and the logged refusal of FIFOs, device links and oversize files.
 */
#include "common/text/CodePage.h"
#include "common/files/FileHandle.h"
#include "common/language/LngTable.h"
#include "common/files/Paths.h"
#include "common/files/WholeFile.h"

#include "tests/support/TempFolder.h"
#include "tests/support/LogText.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The loader accepts UTF-16 only with the little-endian mark FF FE in front; WideToUtf16Le
// supplies just the text.
std::string Utf16File(const std::wstring& text)
{
    return std::string("\xFF\xFE", 2) + CodePage::WideToUtf16Le(text);
}

// Prepends the three-byte UTF-8 mark; HalfUtf8Mark below shows that two of these bytes are not
// enough.
std::string Utf8File(const std::string& bytes)
{
    return "\xEF\xBB\xBF" + bytes;
}

// A table of its own with a few keys, built-in texts and a program folder holding
// ".\Language".
class LngTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // true lets RegisterKey create the key. Text() later looks keys up with false, which finds
        // only what was registered here.
        for (const LngDefaultText& entry : kDefaults) {
            m_table.RegisterKey(entry.key, true);
        }
        m_table.SetBuiltInTexts(kDefaults);
        // The first test shows that GetText gives "" before any load. This empty-name load puts
        // the built-in texts in force for every test.
        m_table.LoadLanguage(L"");
    }

    void WriteLanguageFile(const std::string& name, const std::string& bytes)
    {
        WriteFileBytes(m_folder / "Language" / name, bytes);
    }

    // A lookup with false returns 0 for an unknown key, and GetText(0) gives "", so misspelt keys
    // read as empty text.
    std::wstring Text(const wchar_t* key) { return m_table.GetText(m_table.RegisterKey(key, false)); }

    static constexpr LngDefaultText kDefaults[] = {
        {L"STR_Error", L"Error"},
        {L"STR_Yes", L"Yes"},
        {L"BTN_Ok", L"Ok"},
        {L"STR_UserIndexDataIndexFailed", L"User Index: %d, Data Index: %d failed!"},
    };

    // WriteLanguageFile writes under this folder's Language subfolder, where LoadLanguage looks
    // for bare names. It is declared before m_table, so the table is destroyed first.
    TempProgramFolder m_folder;
    CLngTable m_table;
};

} // namespace

// Ids start at 1001 and follow registration order; a repeated key keeps its id. The lookup of "a"
// with false returns 0, which shows that keys are case-sensitive and that a failed lookup adds
// nothing, since the count stays 2.
TEST_F(LngTableTest, KeysGetIdsFrom1001InOrderAndLookupsNeverCreate)
{
    CLngTable table;
    EXPECT_EQ(table.RegisterKey(L"A", true), 1001);
    EXPECT_EQ(table.RegisterKey(L"B", true), 1002);
    EXPECT_EQ(table.RegisterKey(L"A", true), 1001);
    EXPECT_EQ(table.RegisterKey(L"a", false), 0);
    EXPECT_EQ(table.KeyCount(), 2);
    EXPECT_EQ(table.GetText(1001), L"") << "no text before the first load";
    EXPECT_EQ(table.GetText(0), L"");
    // An empty list of defaults yields a count of 0.
    EXPECT_EQ(table.LoadDefaultTexts({}), 0);
}

TEST_F(LngTableTest, Utf16AndUtf8FilesWithMixedLineEndsGiveTheSameTexts)
{
    // CR LF, LF and CR line ends in one file; the last line has none.
    const std::wstring lines = L"; a comment\r\nSTR_Error<==>Ошибка\nSTR_Yes <==> 是\rBTN_Ok\t<==>\tOK \u00e9";
    WriteLanguageFile("Utf16.LNG", Utf16File(lines));
    WriteLanguageFile("Utf8.LNG", Utf8File(CodePage::WideToUtf8(lines)));

    for (const wchar_t* name : {L"Utf16.LNG", L"Utf8.LNG"}) {
        SCOPED_TRACE(CodePage::WideToUtf8(name));
        // Three replacements: the comment line is skipped. The blanks and tabs around the
        // separator are trimmed, but the blank inside "OK é" is kept.
        EXPECT_EQ(m_table.LoadLanguage(name), 3);
        EXPECT_EQ(Text(L"STR_Error"), L"Ошибка");
        EXPECT_EQ(Text(L"STR_Yes"), L"是");
        EXPECT_EQ(Text(L"BTN_Ok"), L"OK \u00e9");
        // LoadedLanguage reports the name exactly as it was passed in, not the resolved path.
        EXPECT_EQ(m_table.LoadedLanguage(), name);
    }
}

TEST_F(LngTableTest, FilesWithoutALittleEndianOrUtf8MarkReplaceNothing)
{
    const std::string body = "STR_Error<==>X\r\n";
    // Each file lacks a complete little-endian or UTF-8 mark: a big-endian mark, no mark, a single
    // byte, no bytes at all, or two of the three UTF-8 mark bytes. Every one loads nothing and
    // leaves LoadedLanguage empty.
    const std::pair<const char*, std::string> files[] = {
        {"BigEndian.LNG", std::string("\xFE\xFF", 2) + "\0S\0T\0R"},
        {"NoMark.LNG", body},
        {"Short.LNG", "\xFF"},
        {"Empty.LNG", ""},
        {"HalfUtf8Mark.LNG", "\xEF\xBB" + body},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        WriteLanguageFile(name, bytes);
        EXPECT_EQ(m_table.LoadLanguage(CodePage::Utf8ToWide(name)), 0);
        EXPECT_EQ(Text(L"STR_Error"), L"Error");
        EXPECT_EQ(m_table.LoadedLanguage(), L"");
    }
}

TEST_F(LngTableTest, LineRulesOfTheTextParser)
{
    const std::wstring lines =
        L"str_error<==>lower-case key matches nothing\r\n"
        L"STR_Unknown<==>not registered\r\n"
        L" ;STR_Error<==>a blank before ; makes no comment, the key holds the ;\r\n"
        L";STR_Error<==>comment\r\n"
        L"STR_Yes\r\n"
        L"\r\n"
        L"STR_Yes<==>first\r\n"
        L"STR_Yes<==>a<==>b <==> c\r\n"           // later separators belong to the text
        L"BTN_Ok<==>\r\n"                         // empty text is a replacement
        L"STR_Error <==> \t tab\\n kept \t\r\n"; // "\n" stays a backslash and an n
    WriteLanguageFile("Rules.LNG", Utf16File(lines));
    // The count is 4 because repeats count too. STR_Yes is replaced twice, then BTN_Ok and
    // STR_Error once each. The lower-case key, the unregistered key, the key holding ";", the
    // comment, the line without a separator and the empty line add nothing.
    EXPECT_EQ(m_table.LoadLanguage(L"Rules.LNG"), 4);
    EXPECT_EQ(Text(L"STR_Yes"), L"a<==>b <==> c");
    EXPECT_EQ(Text(L"BTN_Ok"), L"");
    // Only blanks, tabs and line ends are trimmed from both ends of " \t tab\\n kept \t"; the
    // backslash sequence is not interpreted.
    EXPECT_EQ(Text(L"STR_Error"), L"tab\\n kept");
}

TEST_F(LngTableTest, InvalidUtf8LinesAreSkippedAndAnInnerMarkIsIgnored)
{
    const std::string lines =
        "STR_Error<==>bad \x80 byte\n"
        "STR_Yes<==>four bytes \xF0\x9F\x98\x80\n"
        "\xEF\xBB\xBF" "BTN_Ok<==>after a second mark\n"
        "STR_UserIndexDataIndexFailed<==>cut \xE4\xB8\n"
        "STR_Error<==>\xC3\xA9t\xC3\xA9\n";
    WriteLanguageFile("Mixed.LNG", Utf8File(lines));
    // The count is 2. The lone 0x80 byte, the four-byte sequence and the sequence cut after two
    // bytes each drop their whole line. The line after an inner mark still counts, with the mark
    // removed, and so does the last line's "été".
    EXPECT_EQ(m_table.LoadLanguage(L"Mixed.LNG"), 2);
    EXPECT_EQ(Text(L"STR_Error"), L"\u00e9t\u00e9");
    // STR_Yes kept its built-in text because its line held a four-byte sequence, which DecodeUtf8
    // rejects.
    EXPECT_EQ(Text(L"STR_Yes"), L"Yes");
    EXPECT_EQ(Text(L"BTN_Ok"), L"after a second mark");
    EXPECT_EQ(Text(L"STR_UserIndexDataIndexFailed"), L"User Index: %d, Data Index: %d failed!");
}

TEST_F(LngTableTest, Utf16SurrogatePairsBecomeOneCharacter)
{
    WriteLanguageFile("Pair.LNG", Utf16File(L"STR_Yes<==>\U0001F600\r\n"));
    // The UTF-16 surrogate pair in the file is joined into the single wchar_t that the literal
    // holds.
    EXPECT_EQ(m_table.LoadLanguage(L"Pair.LNG"), 1);
    EXPECT_EQ(Text(L"STR_Yes"), L"\U0001F600");
}

TEST_F(LngTableTest, EveryLoadStartsFromTheBuiltInTexts)
{
    WriteLanguageFile("A.LNG", Utf16File(L"STR_Error<==>A error\r\nSTR_Yes<==>A yes\r\n"));
    WriteLanguageFile("B.LNG", Utf16File(L"STR_Yes<==>B yes\r\n"));
    EXPECT_EQ(m_table.LoadLanguage(L"A.LNG"), 2);
    EXPECT_EQ(m_table.LoadLanguage(L"B.LNG"), 1);
    // B.LNG names only STR_Yes. STR_Error is back to its built-in text, so A.LNG's replacement did
    // not carry over into the later load.
    EXPECT_EQ(Text(L"STR_Error"), L"Error");
    EXPECT_EQ(Text(L"STR_Yes"), L"B yes");

    EXPECT_EQ(m_table.LoadLanguage(L""), 0);
    EXPECT_EQ(Text(L"STR_Yes"), L"Yes");
    EXPECT_EQ(m_table.LoadedLanguage(), L"");
    // A missing file also counts 0 and leaves the built-in texts in force.
    EXPECT_EQ(m_table.LoadLanguage(L"Missing.LNG"), 0);
}

TEST_F(LngTableTest, TextsAreCopiesThatOutliveTheNextLoad)
{
    WriteLanguageFile("A.LNG", Utf16File(L"STR_Error<==>A error\r\n"));
    m_table.LoadLanguage(L"A.LNG");
    const std::wstring held = Text(L"STR_Error");
    m_table.LoadLanguage(L"");
    // The text taken before the reload keeps its content after the table has returned to the
    // built-in texts.
    EXPECT_EQ(held, L"A error");
    EXPECT_EQ(Text(L"STR_Error"), L"Error");
}

TEST_F(LngTableTest, NamesWithAColonAreFullPathsOthersLiveInTheLanguageFolder)
{
    // "C:\Lang\Full.LNG" is a Windows full path; here it resolves under the program folder,
    // and must not be looked for in ".\Language".
    WriteFileBytes(m_folder / "C:" / "Lang" / "Full.LNG", Utf16File(L"STR_Yes<==>full path\r\n"));
    EXPECT_EQ(m_table.LoadLanguage(L"C:\\Lang\\Full.LNG"), 1);
    EXPECT_EQ(Text(L"STR_Yes"), L"full path");

    WriteLanguageFile("Sub/Nested.LNG", Utf16File(L"STR_Yes<==>nested\r\n"));
    // The backslash in a bare name acts as a folder separator, so "Sub\Nested.LNG" is found in
    // Language/Sub.
    EXPECT_EQ(m_table.LoadLanguage(L"Sub\\Nested.LNG"), 1);
    EXPECT_EQ(Text(L"STR_Yes"), L"nested");

    // Windows file names ignore case.
    WriteLanguageFile("English.LNG", Utf16File(L"STR_Yes<==>english\r\n"));
    // The file on disk is "English.LNG", and the lower-case name still finds it.
    EXPECT_EQ(m_table.LoadLanguage(L"english.lng"), 1);
}

TEST_F(LngTableTest, HeaderFieldsOfVersionOneAndTwoFiles)
{
    WriteLanguageFile("V1.LNG", Utf16File(L";Language: Old\r\n;Author: Someone\r\n;Version: v1.0\r\n;Date:2001-01-01\r\n"
                                          L"STR_Error<==>x\r\n"));
    // In this UTF-8 file, blanks and tabs around the field name and the value are trimmed. The
    // Version that follows a text line still counts as a header.
    WriteLanguageFile("V2.LNG", Utf8File(";Language \t:  Русский  \n;Version: V2.1\n;Help: manual_ru.pdf\n"
                                         "STR_Error<==>y\n;Version : v2.5\n;Author\n;Date:\n"));
    WriteLanguageFile("NoMark.LNG", ";Language: None\r\n;Version: v2.0\r\n");

    const LngHeader v1 = ReadLngHeader(L"V1.LNG");
    const LngHeader v2 = ReadLngHeader(L"V2.LNG");
    EXPECT_EQ(v1, (LngHeader{{L"Language", L"Old"}, {L"Author", L"Someone"}, {L"Version", L"v1.0"}, {L"Date", L"2001-01-01"}}));
    // The later Version wins; a field without colon gives nothing; a bare colon gives "".
    EXPECT_EQ(v2, (LngHeader{{L"Language", L"Русский"}, {L"Version", L"v2.5"}, {L"Help", L"manual_ru.pdf"}, {L"Date", L""}}));
    // A file without a mark yields no fields even though its lines look like headers; a missing
    // file yields none either.
    EXPECT_TRUE(ReadLngHeader(L"NoMark.LNG").empty());
    EXPECT_TRUE(ReadLngHeader(L"Missing.LNG").empty());
    // Headers are comments to the text parser.
    EXPECT_EQ(m_table.LoadLanguage(L"V1.LNG"), 1);
}

// FormatLngText replaces only "%d", in order, with the given numbers. Surplus numbers are dropped,
// surplus "%d"s stay as text, and any other "%" sequence, including a trailing "%", is copied as
// it stands. In the second case, 1 fills only the first "%d", after "%x ".
TEST(LngText, FormatFillsOnlyDecimalsInOrder)
{
    struct Case {
        const wchar_t* text;
        std::initializer_list<long long> numbers;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"User Index: %d, Data Index: %d failed!", {3, -7}, L"User Index: 3, Data Index: -7 failed!"},
        // A hostile translation: other conversions are copied, surplus "%d"s stay as text.
        {L"%s%n%x %d %d %d %p", {1}, L"%s%n%x 1 %d %d %p"},
        {L"no number", {1, 2}, L"no number"},
        {L"100% %d%", {5}, L"100% 5%"},
        {L"ends with %", {}, L"ends with %"},
        {L"%d", {}, L"%d"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatLngText(c.text, c.numbers), c.expected);
    }
}

// "%s" is filled in order the same way. In the second case, "%s%d" goes into the first "%s" and is
// not scanned again, "x" goes into the second, and the third "%s" has nothing left.
TEST(LngText, FormatFillsOnlyTextsInOrder)
{
    struct Case {
        const wchar_t* text;
        std::initializer_list<std::wstring_view> texts;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"The file name is %s.", {L"/a/b joint.SpO2"}, L"The file name is /a/b joint.SpO2."},
        // A filled-in text is never read again; numbers and other conversions stay text.
        {L"%d %s %n %s %s", {L"%s%d", L"x"}, L"%d %s%d %n x %s"},
        {L"no text", {L"a"}, L"no text"},
        {L"ends with %", {}, L"ends with %"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatLngText(c.text, c.texts), c.expected);
    }
}

TEST(LngText, TrimWhiteRemovesOnlyBlanksTabsAndLineEnds)
{
    std::wstring a = L" \t\r\nx y\n\t ";
    std::wstring b = L" \t\r\n";
    std::wstring c = L"\u00a0x\u3000";
    EXPECT_EQ(TrimWhite(a), L"x y");
    EXPECT_EQ(TrimWhite(b), L"");
    // No-break space and ideographic space are not in the trimmed set, so this string comes back
    // unchanged.
    EXPECT_EQ(TrimWhite(c), L"\u00a0x\u3000");
}

TEST(LngText, DecodeUtf8)
{
    struct Case {
        std::string bytes;
        int result;
        std::wstring text;
    };
    // The result is the number of characters decoded, or -1 with out left untouched. Decoding
    // stops at a NUL byte ("ab\0cd" gives 2), a mark inside the text is dropped, and overlong and
    // surrogate forms are decoded without checks. A lone continuation byte, any four-byte sequence
    // and a cut sequence give -1. Empty input gives 0 and clears out.
    const Case cases[] = {
        {"abc\n", 4, L"abc\n"},
        {"\xC3\xA9\xE4\xB8\xAD", 2, L"\u00e9\u4e2d"},
        {"a\xEF\xBB\xBF" "b", 2, L"ab"},
        {std::string("ab\0cd", 5), 2, L"ab"},
        {"\xC0\x80", 1, std::wstring(1, L'\0')}, // overlong forms decode as they stand
        {"\xED\xA0\x80", 1, std::wstring(1, static_cast<wchar_t>(0xD800))},
        {"\x80", -1, L"kept"},
        {"\xF0\x9F\x98\x80", -1, L"kept"},
        {"\xE4\xB8", -1, L"kept"},
        {"", 0, L""},
    };
    for (const Case& c : cases) {
        std::wstring out = L"kept";
        EXPECT_EQ(DecodeUtf8(c.bytes, out), c.result);
        EXPECT_EQ(out, c.text);
    }
}

TEST(LngText, LineReadersReturnZeroOnlyAtTheEnd)
{
    TempFolder folder;
    WriteFileBytes(folder / "u16", CodePage::WideToUtf16Le(L"a\r\rb\r\nc\n\nd"));
    WriteFileBytes(folder / "u8", "a\r\rb\r\nc\n\nd");
    // Every line end, whether CR, CR LF or LF, comes back as a single "\n". CR CR gives two lines,
    // the second of them empty, and the last line, which has no end, comes back without "\n".
    const std::vector<std::wstring> expected = {L"a\n", L"\n", L"b\n", L"c\n", L"\n", L"d"};
    for (const char* name : {"u16", "u8"}) {
        const FileHandle file = OpenFileHandle(Paths::ToWide(folder / name), L"rb");
        // ASSERT here ends the whole test, so a missing file is not also reported as a wrong line
        // list.
        ASSERT_TRUE(file);
        std::vector<std::wstring> lines;
        std::wstring line;
        const bool utf16 = std::string(name) == "u16";
        // Reading stops at the first return that is not positive. Empty lines still return a
        // positive count because of their "\n", which is why only the end of the file returns
        // zero.
        while ((utf16 ? ReadLineUtf16(file.get(), line) : ReadLineUtf8(file.get(), line)) > 0) {
            lines.push_back(line);
        }
        EXPECT_EQ(lines, expected) << name;
    }
}

TEST_F(LngTableTest, OnlyRegularFilesOfSaneSizeAreReadAndRefusalsAreLogged)
{
    std::filesystem::create_directories(m_folder / "log");
    std::filesystem::create_directories(m_folder / "Language");
    ASSERT_EQ(::mkfifo((m_folder / "Language/Fifo.lng").c_str(), 0600), 0);
    // Reading through this link would never end, and the big file exceeds kMostTextFileBytes by
    // two bytes, padded with spaces after a valid line.
    std::filesystem::create_symlink("/dev/zero", m_folder / "Language/Zero.lng");
    std::string big = Utf16File(L"STR_Error<==>Fehler\r\n");
    big.resize(kMostTextFileBytes + 2, ' ');
    WriteLanguageFile("Big.lng", big);

    // Neither hangs nor runs out of memory; the built-in texts stay in force.
    for (const wchar_t* name : {L"Fifo.lng", L"Zero.lng", L"Big.lng"}) {
        EXPECT_EQ(m_table.LoadLanguage(name), 0);
        // ReadHeader takes a full path built from GetLanguageFolder, and it refuses the same three
        // files.
        EXPECT_TRUE(m_table.ReadHeader(GetLanguageFolder() + L"\\" + name).empty());
        EXPECT_EQ(Text(L"STR_Error"), L"Error");
    }
    // A missing file is no news for the log.
    EXPECT_EQ(m_table.LoadLanguage(L"Missing.lng"), 0);
    const std::wstring log = LogText(m_folder.Path());
    EXPECT_NE(log.find(L"Fifo.lng cannot be read: it is not a regular file."), std::wstring::npos);
    EXPECT_NE(log.find(L"Zero.lng cannot be read: it is not a regular file."), std::wstring::npos);
    EXPECT_NE(log.find(L"Big.lng cannot be read: it is larger than"), std::wstring::npos);
    // The three refusals are logged with their reasons, but a file that is simply missing leaves
    // no entry at all.
    EXPECT_EQ(log.find(L"Missing.lng"), std::wstring::npos);
}
