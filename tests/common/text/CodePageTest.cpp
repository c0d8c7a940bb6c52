/*
 * Tests the CodePage conversions between wide strings and UTF-8, UTF-16LE and a chosen ANSI code
 * page. The strict conversions turn bad input into U+FFFD and clear the optional ok flag, while
 * the "Keeping" variants return ill-formed input unchanged on the way back. SetAnsiCodePage
 * changes a setting shared by later calls, so the ANSI test puts back WINDOWS-1252 before it ends.
 */
#include "common/text/CodePage.h"

#include <gtest/gtest.h>

using namespace CodePage;

TEST(CodePage, Utf8RoundTripsEveryPlane)
{
    // One character each of one, two, three and four UTF-8 bytes; U+1F600 fits in a single wchar_t
    // here.
    const std::wstring text = L"a\u00e9\u4e2d\U0001F600z";
    EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
    EXPECT_EQ(WideToUtf8(text), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z");
}

TEST(CodePage, Utf16LeUsesSurrogatePairs)
{
    const std::wstring text = L"A\U0001F600";
    const std::string bytes = WideToUtf16Le(text);
    // U+1F600 becomes the pair D83D DE00, written low byte first as 3D D8 00 DE after "A\0".
    EXPECT_EQ(bytes, std::string("A\0\x3D\xD8\x00\xDE", 6));
    EXPECT_EQ(Utf16LeToWide(bytes), text);
}

TEST(CodePage, InvalidInputBecomesReplacementCharacters)
{
    struct Case {
        std::string bytes;
        std::wstring expected;
    };
    const Case cases[] = {
        {"a\xFF" "b", L"a\uFFFDb"},          // byte that cannot start a sequence
        {"\xE4\xB8", L"\uFFFD"},              // truncated sequence
        {"\xC0\x80", L"\uFFFD"},              // overlong encoding of NUL
        {"\xED\xA0\x80", L"\uFFFD"},          // encoded surrogate
    };
    for (const auto& c : cases) {
        bool ok = true;
        EXPECT_EQ(Utf8ToWide(c.bytes, &ok), c.expected);
        EXPECT_FALSE(ok);
    }
    bool ok = true;
    // The unit 0xD800 (bytes 00 D8) is a high surrogate followed by 'A', not a low one, so it
    // alone becomes U+FFFD.
    EXPECT_EQ(Utf16LeToWide(std::string("\x00\xD8" "A\0", 4), &ok), L"\uFFFDA");
    EXPECT_FALSE(ok);
}

TEST(CodePage, AnsiFollowsTheConfiguredCodePage)
{
    SetAnsiCodePage("WINDOWS-1252");
    EXPECT_EQ(WideToAnsi(L"caf\u00e9 \u20ac"), "caf\xE9 \x80");
    EXPECT_EQ(AnsiToWide("caf\xE9 \x80"), L"caf\u00e9 \u20ac");
    // A character with no byte in the code page is written as '?'.
    EXPECT_EQ(WideToAnsi(L"\u4e2d"), "?");

    SetAnsiCodePage("GBK");
    EXPECT_EQ(WideToAnsi(L"\u4e2d\u6587"), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(AnsiToWide("\xD6\xD0\xCE\xC4"), L"\u4e2d\u6587");
    SetAnsiCodePage("WINDOWS-1252");

    EXPECT_EQ(AnsiCodePageForLanguage(L"Chinese_Simplified.lng"), "GBK");
    EXPECT_EQ(AnsiCodePageForLanguage(L"German.LNG"), "WINDOWS-1252");
}

TEST(CodePage, KeepingUnitsGivesEveryUtf16UnitBack)
{
    // Pairs join into one character; every unpaired surrogate and U+FFFF stay as they are.
    const std::u16string units = {u'a', 0xD83D, 0xDE00, 0xFFFF, 0xD800, u'b', 0xDC00, 0xDBFF, 0xDFFF, 0xDC00, 0xD800};
    std::string bytes;
    for (char16_t u : units) {
        // Low byte first, so the bytes are little-endian.
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    const std::wstring wide = CodePage::Utf16LeToWideKeepingUnits(bytes);
    EXPECT_EQ(wide, (std::wstring{L'a', static_cast<wchar_t>(0x1F600), static_cast<wchar_t>(0xFFFF),
                                  static_cast<wchar_t>(0xD800), L'b', static_cast<wchar_t>(0xDC00),
                                  static_cast<wchar_t>(0x10FFFF), static_cast<wchar_t>(0xDC00),
                                  static_cast<wchar_t>(0xD800)}));
    EXPECT_EQ(CodePage::WideToUtf16LeKeepingUnits(wide), bytes);
    EXPECT_EQ(CodePage::WideToU16KeepingUnits(wide), units);
}

TEST(CodePage, KeepingBytesGivesEveryByteBack)
{
    for (const std::string& bytes : {std::string("caf\xE9"), std::string("\xE2\x82"), std::string("\xED\xA0\x80"),
                                    std::string("\xC0\xAF\xF8\xFF"), std::string("ok \xC3\xA9 \xF0\x9F\x98\x80")}) {
        const std::wstring wide = CodePage::Utf8ToWideKeepingBytes(bytes);
        EXPECT_EQ(CodePage::WideToUtf8KeepingBytes(wide), bytes);
    }
    // The lone byte E9 is not valid UTF-8 and is kept as 0xDC00 plus the byte, 0xDCE9.
    EXPECT_EQ(CodePage::Utf8ToWideKeepingBytes("caf\xE9"),
              (std::wstring{L'c', L'a', L'f', static_cast<wchar_t>(0xDCE9)}));
    // Well-formed sequences decode as usual: C3 A9 gives U+00E9.
    EXPECT_EQ(CodePage::Utf8ToWideKeepingBytes("\xC3\xA9"), L"\u00E9");
}
