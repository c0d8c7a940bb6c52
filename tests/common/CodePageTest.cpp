/*
 * Tests the CodePage conversions between wide strings and UTF-8, UTF-16LE and a settable ANSI code
 * page. The tests cover round trips, the exact bytes produced, malformed input turned into U+FFFD
 * with the ok flag cleared, and the code page chosen from a language file's name.
 */
#include "common/CodePage.h"

#include <gtest/gtest.h>

using namespace CodePage;

TEST(CodePage, Utf8RoundTripsEveryPlane)
{
    // The characters need one, two, three and four UTF-8 bytes, so every sequence length is
    // covered, including a character outside the basic plane.
    const std::wstring text = L"a\u00e9\u4e2d\U0001F600z";
    EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
    EXPECT_EQ(WideToUtf8(text), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z");
}

TEST(CodePage, Utf16LeUsesSurrogatePairs)
{
    const std::wstring text = L"A\U0001F600";
    const std::string bytes = WideToUtf16Le(text);
    // A character outside the basic plane becomes a surrogate pair of two 16-bit units, each
    // written low byte first.
    EXPECT_EQ(bytes, std::string("A\0\x3D\xD8\x00\xDE", 6));
    EXPECT_EQ(Utf16LeToWide(bytes), text);
}

TEST(CodePage, InvalidInputBecomesReplacementCharacters)
{
    struct Case {
        std::string bytes;
        std::wstring expected;
    };
    // Each malformed sequence gives exactly one U+FFFD, never one per byte, and it also clears ok.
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
    // An unpaired surrogate unit becomes U+FFFD, and the unit after it still decodes.
    EXPECT_EQ(Utf16LeToWide(std::string("\x00\xD8" "A\0", 4), &ok), L"\uFFFDA");
    EXPECT_FALSE(ok);
}

TEST(CodePage, AnsiFollowsTheConfiguredCodePage)
{
    SetAnsiCodePage("WINDOWS-1252");
    EXPECT_EQ(WideToAnsi(L"caf\u00e9 \u20ac"), "caf\xE9 \x80");
    EXPECT_EQ(AnsiToWide("caf\xE9 \x80"), L"caf\u00e9 \u20ac");
    // A character the code page cannot hold comes out as "?".
    EXPECT_EQ(WideToAnsi(L"\u4e2d"), "?");

    SetAnsiCodePage("GBK");
    EXPECT_EQ(WideToAnsi(L"\u4e2d\u6587"), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(AnsiToWide("\xD6\xD0\xCE\xC4"), L"\u4e2d\u6587");
    // Puts back the code page set at the top, so the switch to GBK is undone.
    SetAnsiCodePage("WINDOWS-1252");

    // The code page follows the language named in the file, and the extension's case does not
    // matter.
    EXPECT_EQ(AnsiCodePageForLanguage(L"Chinese_Simplified.lng"), "GBK");
    EXPECT_EQ(AnsiCodePageForLanguage(L"German.LNG"), "WINDOWS-1252");
}
