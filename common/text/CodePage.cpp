/*
 * Converts text between wide strings, UTF-8, UTF-16 (as code units or as little-endian bytes) and
 * a process-wide ANSI code page, the last through iconv. The plain conversions turn invalid input
 * into U+FFFD and clear the caller's ok flag where one is passed. The KeepingUnits and
 * KeepingBytes variants carry unpaired surrogates or undecodable bytes through instead of
 * replacing them. The code page name is shared by all threads under a mutex, while each thread
 * opens and keeps its own iconv descriptors.
 */
#include "common/text/CodePage.h"

#include "common/text/TextCase.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <map>
#include <mutex>

namespace CodePage {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c)
{
    // Surrogates and values past U+10FFFF have no UTF-8 form, so they are written as U+FFFD's
    // three bytes. For example, U+00E9 takes the two-byte branch: 0xC0|0x03 = 0xC3, then 0x80|0x29
    // = 0xA9.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        c = kReplacement;
    }
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// c (at most U+10FFFF) as UTF-16: a surrogate pair above U+FFFF, else the one unit.
void AppendU16(std::u16string& out, char32_t c)
{
    if (c >= 0x10000) {
        // For example, U+1F600 minus 0x10000 is 0xF600; the high unit is 0xD800 + 0x3D = 0xD83D
        // and the low unit is 0xDC00 + 0x200 = 0xDE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

// iconv descriptors are costly to open (each open builds its tables) and must not be shared
// between threads: each thread keeps the ones it has used, closed when it ends.
class IconvCache {
public:
    IconvCache() = default;
    IconvCache(const IconvCache&) = delete;
    IconvCache& operator=(const IconvCache&) = delete;
    ~IconvCache()
    {
        for (const auto& [names, cd] : m_open) {
            iconv_close(cd);
        }
    }

    // A descriptor in its initial state, or (iconv_t)-1 when iconv knows a name not.
    iconv_t Get(const std::string& to, const std::string& from)
    {
        // Joining the names with a NUL keeps the pair ("AB", "C") apart from ("A", "BC").
        const std::string names = to + '\0' + from;
        if (const auto it = m_open.find(names); it != m_open.end()) {
            // A call with only null buffers returns the cached descriptor to its initial shift
            // state, so state left by an earlier conversion does not carry over.
            iconv(it->second, nullptr, nullptr, nullptr, nullptr);
            return it->second;
        }
        const iconv_t cd = iconv_open(to.c_str(), from.c_str());
        // A failed open is not cached, so an unknown name is tried again on every call.
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            m_open.emplace(names, cd);
        }
        return cd;
    }

private:
    std::map<std::string, iconv_t> m_open;
};

iconv_t OpenIconv(const std::string& to, const std::string& from)
{
    thread_local IconvCache cache;
    return cache.Get(to, from);
}

std::mutex& CodePageMutex()
{
    static std::mutex m;
    return m;
}

std::string& CurrentAnsi()
{
    // Used until SetAnsiCodePage names another code page; an empty name there brings it back.
    static std::string name = "WINDOWS-1252";
    return name;
}

} // namespace

std::string WideToUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        AppendUtf8(out, static_cast<char32_t>(w));
    }
    return out;
}

char32_t DecodeUtf8(std::string_view bytes, size_t& i, bool& valid)
{
    const size_t n = bytes.size();
    // Reads one character at bytes[i] (i must be below the size) and advances i past what it used.
    // It only ever clears valid, never sets it.
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra = 0;
    char32_t c = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, c = b0 & 0x07, min = 0x10000;
    } else {
        valid = false;
        ++i;
        return kReplacement;
    }
    size_t j = 1;
    // Stops at the end of the text or at the first byte that is not a continuation byte
    // (10xxxxxx).
    for (; j <= static_cast<size_t>(extra) && i + j < n; ++j) {
        const auto b = static_cast<unsigned char>(bytes[i + j]);
        if ((b & 0xC0) != 0x80) {
            break;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Truncated, overlong, surrogate or out-of-range sequences end up here. E2 82 'A' breaks at j
    // = 2, so i moves by 2 and 'A' is read next. C0 80 decodes to 0, which is below the minimum of
    // 0x80, so both bytes give one U+FFFD.
    if (j != static_cast<size_t>(extra) + 1 || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        // The bytes read so far go with it; the one that broke the sequence starts the next.
        valid = false;
        i += std::max<size_t>(1, j);
        return kReplacement;
    }
    i += j;
    return c;
}

std::wstring Utf8ToWide(std::string_view bytes, bool* ok)
{
    std::wstring out;
    out.reserve(bytes.size());
    bool valid = true;
    for (size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += static_cast<wchar_t>(b);
            ++i;
        } else {
            out += static_cast<wchar_t>(DecodeUtf8(bytes, i, valid));
        }
    }
    if (ok) {
        *ok = valid;
    }
    return out;
}

std::u16string WideToU16(std::wstring_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        auto c = static_cast<char32_t>(w);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            c = kReplacement;
        }
        AppendU16(out, c);
    }
    return out;
}

namespace {

// An unpaired surrogate becomes U+FFFD (and clears *ok), or with keepUnpaired stays as it is.
std::wstring U16UnitsToWide(const char16_t* units, size_t n, bool* ok, bool keepUnpaired = false)
{
    std::wstring out;
    out.reserve(n);
    bool valid = true;
    for (size_t i = 0; i < n; ++i) {
        const char16_t u = units[i];
        // A high surrogate followed by a low one is combined. D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            out += static_cast<wchar_t>(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF && !keepUnpaired) {
            out += static_cast<wchar_t>(kReplacement);
            valid = false;
        } else {
            out += static_cast<wchar_t>(u);
        }
    }
    if (ok) {
        *ok = valid;
    }
    return out;
}

// Little-endian bytes as UTF-16 code units; an odd last byte is left out.
std::u16string LittleEndianToUnits(std::string_view bytes)
{
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return units;
}

// UTF-16 code units as little-endian bytes, the byte order of the files we write.
std::string UnitsToLittleEndian(const std::u16string& units)
{
    std::string out;
    out.reserve(units.size() * 2);
    for (char16_t u : units) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

} // namespace

std::wstring U16ToWide(std::u16string_view text)
{
    return U16UnitsToWide(text.data(), text.size(), nullptr);
}

std::string WideToUtf16Le(std::wstring_view text)
{
    return UnitsToLittleEndian(WideToU16(text));
}

std::wstring Utf16LeToWide(std::string_view bytes, bool* ok)
{
    const std::u16string units = LittleEndianToUnits(bytes);
    bool valid = true;
    std::wstring out = U16UnitsToWide(units.data(), units.size(), &valid);
    // LittleEndianToUnits drops an odd last byte, so here it is reported as one U+FFFD and the
    // text counts as invalid.
    if (bytes.size() % 2 != 0) {
        out += static_cast<wchar_t>(kReplacement);
        valid = false;
    }
    if (ok) {
        *ok = valid;
    }
    return out;
}

namespace {

// The length of the valid UTF-8 sequence at the front of bytes (shortest form, no
// surrogate, at most U+10FFFF) and its character; 0 when there is none.
size_t ValidUtf8Sequence(std::string_view bytes, char32_t& c)
{
    size_t length = 0;
    bool valid = true;
    c = DecodeUtf8(bytes, length, valid);
    return valid ? length : 0;
}

constexpr char32_t kEscapedByteBase = 0xDC00; // bytes 0x80-0xFF become U+DC80-U+DCFF

} // namespace

std::wstring Utf16LeToWideKeepingUnits(std::string_view bytes)
{
    const std::u16string units = LittleEndianToUnits(bytes);
    return U16UnitsToWide(units.data(), units.size(), nullptr, true);
}

std::u16string WideToU16KeepingUnits(std::wstring_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        auto c = static_cast<char32_t>(w);
        // Only values past U+10FFFF are replaced; surrogates pass through as single units.
        if (c > 0x10FFFF) {
            c = kReplacement;
        }
        AppendU16(out, c); // an unpaired surrogate included
    }
    return out;
}

std::string WideToUtf16LeKeepingUnits(std::wstring_view text)
{
    return UnitsToLittleEndian(WideToU16KeepingUnits(text));
}

std::wstring Utf8ToWideKeepingBytes(std::string_view bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        char32_t c = 0;
        size_t length = ValidUtf8Sequence(bytes, c);
        if (length == 0) {
            // Each byte that starts no valid sequence maps into U+DC80 to U+DCFF, so a lone 0xE9
            // becomes U+DCE9. A truncated multibyte sequence is escaped one byte at a time,
            // because ValidUtf8Sequence returns 0 for it rather than a length.
            c = kEscapedByteBase + static_cast<unsigned char>(bytes[0]);
            length = 1;
        }
        out += static_cast<wchar_t>(c);
        bytes.remove_prefix(length);
    }
    return out;
}

std::string WideToUtf8KeepingBytes(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        const auto c = static_cast<char32_t>(w);
        // Valid UTF-8 never decodes to a surrogate, so a character in this range can only come
        // from an escaped byte and turns back into that one raw byte. Other surrogates go through
        // AppendUtf8 and become U+FFFD.
        if (c >= kEscapedByteBase + 0x80 && c <= kEscapedByteBase + 0xFF) {
            out += static_cast<char>(c - kEscapedByteBase);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

void SetAnsiCodePage(const std::string& iconvName)
{
    std::lock_guard lock(CodePageMutex());
    // An empty name selects the default WINDOWS-1252.
    CurrentAnsi() = iconvName.empty() ? std::string("WINDOWS-1252") : iconvName;
}

std::string AnsiCodePage()
{
    std::lock_guard lock(CodePageMutex());
    return CurrentAnsi();
}

std::string AnsiCodePageForLanguage(std::wstring_view languageFileName)
{
    // The language file's name is lowered by TextCase::Lower before the search, so "Chinese" and
    // "CHINESE" both pick GBK; any other name picks WINDOWS-1252.
    return TextCase::Lower(languageFileName).find(L"chinese") != std::wstring::npos ? "GBK" : "WINDOWS-1252";
}

bool Convert(const std::string& from, const std::string& to, std::string_view in, std::string& out)
{
    out.clear();
    iconv_t cd = OpenIconv(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    char buffer[1024]; // refilled as often as the output needs
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    // Each pass converts as much as fits into the 1024-byte buffer and appends what was written.
    // E2BIG only means the buffer filled, so the loop carries on from where iconv stopped.
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, sizeof buffer - dstLeft);
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                continue;
            }
            // Invalid or incomplete input: skip one byte and mark the gap.
            out += '?';
            // An invalid or incomplete sequence costs one input byte, and the conversion resumes
            // at the next one.
            ++src;
            --srcLeft;
        }
    }
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    // Flushing with null input writes whatever a stateful target needs to return to its initial
    // state. Convert returns false only when iconv has no descriptor for the pair of names.
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, sizeof buffer - dstLeft);
    return true;
}

std::string WideToAnsi(std::wstring_view text)
{
    const std::string target = AnsiCodePage();
    std::string out;
    iconv_t cd = OpenIconv(target, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // When iconv does not know the code page, the text is given as UTF-8 instead.
        return WideToUtf8(text);
    }
    // Character by character, so that an unmappable character becomes one '?'.
    char buffer[16];
    for (wchar_t w : text) {
        std::string one;
        AppendUtf8(one, static_cast<char32_t>(w));
        char* src = one.data();
        size_t srcLeft = one.size();
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        // A failed character leaves the descriptor reset before the next one, so one unmappable
        // character cannot spoil what follows. The 16-byte buffer holds the output of one
        // character.
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) {
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            out += '?';
            continue;
        }
        out.append(buffer, sizeof buffer - dstLeft);
    }
    return out;
}

namespace {

// Code pages in which every byte below 0x80 is that ASCII character (so plain ASCII text
// needs no conversion). Shift-JIS, for one, is not: its 0x5C is the yen sign.
bool IsAsciiCompatible(const std::string& name)
{
    const std::string upper = [&name] {
        std::string out = name;
        // Only ASCII letters are uppercased, so "windows-1252" and "gbk" match the prefixes as
        // well.
        std::transform(out.begin(), out.end(), out.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
        return out;
    }();
    for (const char* prefix : {"WINDOWS-", "CP125", "ISO-8859-", "GBK", "GB18030", "CP936", "UTF-8"}) {
        if (upper.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::wstring AnsiToWide(std::string_view bytes)
{
    // Pure ASCII bytes in an ASCII-compatible code page are widened one by one without iconv. For
    // example, "abc" under GBK becomes L"abc".
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
        IsAsciiCompatible(AnsiCodePage())) {
        return std::wstring(bytes.begin(), bytes.end());
    }
    std::string utf8;
    // When iconv does not know the code page, the bytes are read as UTF-8.
    if (!Convert(AnsiCodePage(), "UTF-8", bytes, utf8)) {
        return Utf8ToWide(bytes);
    }
    return Utf8ToWide(utf8);
}

bool AnsiKeepsAscii()
{
    // True when plain ASCII text needs no conversion under the current code page.
    return IsAsciiCompatible(AnsiCodePage());
}

} // namespace CodePage
