/*
 * Keeps one INI path and hands it, with each section and key, to the PrivateProfile functions, so
 * every public call is an independent read or write of the file. Values other than strings are
 * kept as text: integers through the local parser and formatter in base 2, 8, 10 or 16; booleans
 * as "1" or "0"; points, rectangles and raw bytes as upper-case hex pairs. Numeric reads go
 * through the 64-character GetShortString, while string, boolean, character and hex reads take the
 * whole value. Append, increase, invert, copy and move are a read followed by a separate write.
 */
#include "common/files/IniFile.h"

#include "common/text/CNumbers.h"
#include "common/files/PrivateProfile.h"
#include "common/text/TextCase.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace {

// Growth step, in characters, of ReadList's buffer: each pass holds 512 more than the last.
constexpr uint32_t kReadStep = 512;
// Characters the numeric reads take; their buffer holds one more for the terminator.
constexpr uint32_t kShortRead = 64;
// A default no stored value can equal, to tell a missing key from an empty one.
constexpr const wchar_t* kAbsentMark = L"{63788286-AE30-4D6B-95DF-3B451C1C79F9}";

// Any base but 2, 8 or 16 becomes 10, so 0, 1 or 36 parse and print as decimal and the digit table
// below is never indexed past 15.
int NormalBase(int base)
{
    return base == 2 || base == 8 || base == 16 ? base : 10;
}

// Letters count 10 to 35 in either case. Anything else gives 99, so a `< base` test stops parsing
// at it for every base, and a `>= 16` test marks it as not hexadecimal.
int DigitValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9') {
        return c - L'0';
    }
    if (c >= L'a' && c <= L'z') {
        return c - L'a' + 10;
    }
    if (c >= L'A' && c <= L'Z') {
        return c - L'A' + 10;
    }
    return 99;
}

// The 32-bit unsigned conversion the files were written for: leading blanks, a sign, a
// "0x" before base 16 digits; too large a magnitude gives all ones; a minus negates.
uint32_t ToUnsigned32(const std::wstring& text, int base)
{
    size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) {
        negative = text[i] == L'-';
        ++i;
    }
    // The prefix is skipped only when a hex digit follows it, so "0x" or "0xg" parses the 0, stops
    // at the x and gives 0.
    if (base == 16 && i + 2 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X') &&
        DigitValue(text[i + 2]) < 16) {
        i += 2;
    }
    uint64_t value = 0;
    bool overflow = false;
    // The value is clamped to 0xFFFFFFFF each time it passes 32 bits, so one more digit (at most
    // 0xFFFFFFFF * 16 + 15) never overflows the 64-bit accumulator.
    for (; i < text.size() && DigitValue(text[i]) < base; ++i) {
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(text[i]));
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            value = 0xFFFFFFFFu;
        }
    }
    // Overflow ignores the sign: "-4294967296" gives 0xFFFFFFFF just as "4294967296" does.
    if (overflow) {
        return 0xFFFFFFFFu;
    }
    const auto result = static_cast<uint32_t>(value);
    // Negation is modulo 2^32: "-1" gives 0xFFFFFFFF, which GetInt then casts to -1.
    return negative ? 0u - result : result;
}

// Digits are produced least significant first and then reversed, e.g. 255 in base 16: 255 % 16 =
// 15 gives "F", then 15 gives "F", so "FF". No sign and no prefix are written.
std::wstring FormatUnsigned(uint32_t value, int base)
{
    if (value == 0) {
        return L"0";
    }
    std::wstring digits;
    for (; value != 0; value /= static_cast<uint32_t>(base)) {
        digits += L"0123456789ABCDEF"[value % static_cast<uint32_t>(base)];
    }
    std::reverse(digits.begin(), digits.end());
    return digits;
}

// Two upper-case digits per byte, high half first, in memory order: bytes 0x0A, 0xFF give "0AFF";
// zero bytes give an empty string.
std::wstring HexBytes(const void* data, size_t size)
{
    std::wstring text;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        text += L"0123456789ABCDEF"[bytes[i] >> 4];
        text += L"0123456789ABCDEF"[bytes[i] & 0x0F];
    }
    return text;
}

// Only space, tab, CR and LF are trimmed, not every iswspace character; an item made only of these
// becomes empty.
std::wstring TrimItem(const std::wstring& item)
{
    const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; };
    size_t begin = 0;
    size_t end = item.size();
    while (begin < end && blank(item[begin])) {
        ++begin;
    }
    while (end > begin && blank(item[end - 1])) {
        --end;
    }
    return item.substr(begin, end - begin);
}

} // namespace

CIniFile::CIniFile(const wchar_t* path)
{
    SetPathName(path);
}

void CIniFile::SetPathName(const wchar_t* path)
{
    if (path) {
        m_path = path;
    } else {
        m_path.reset();
    }
}

std::wstring CIniFile::GetPathName() const
{
    return m_path.value_or(L"");
}

std::wstring CIniFile::GetString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue) const
{
    std::wstring value;
    GetString(section, key, defaultValue, value);
    return value;
}

void CIniFile::GetString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                         std::wstring& value) const
{
    // A null section or key never reaches PrivateProfile; the default comes back as given.
    if (!section || !key) {
        value = defaultValue ? defaultValue : L"";
        return;
    }
    // Whole in one read: a value of megabytes read into ever larger buffers was copied over
    // and over.
    PrivateProfile::GetPrivateProfileValue(section, key, defaultValue ? defaultValue : L"", value, Path());
}

std::wstring CIniFile::GetShortString(const wchar_t* section, const wchar_t* key) const
{
    if (!section || !key) {
        return {};
    }
    // The buffer takes 64 characters plus the terminator, and the length returned sets the
    // string's size. With an empty default, a missing key and an empty value both come back empty,
    // and the numeric getters then return their default.
    wchar_t buffer[kShortRead + 1] = {};
    const uint32_t length = PrivateProfile::GetPrivateProfileString(section, key, L"", buffer, kShortRead + 1, Path());
    return std::wstring(buffer, length);
}

bool CIniFile::WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value) const
{
    if (!section || !key) {
        return false;
    }
    return PrivateProfile::WritePrivateProfileString(section, key, value ? value : L"", Path());
}

// A missing key appends to an empty value; a null text writes the current value back unchanged.
bool CIniFile::AppendString(const wchar_t* section, const wchar_t* key, const wchar_t* text) const
{
    const std::wstring value = GetString(section, key) + (text ? text : L"");
    return WriteString(section, key, value.c_str());
}

void CIniFile::GetArray(const wchar_t* section, const wchar_t* key, std::vector<std::wstring>& items,
                        const wchar_t* delimiter, bool trim) const
{
    items.clear();
    const std::wstring value = GetString(section, key);
    // An empty value gives no items, not one empty item.
    if (value.empty()) {
        return;
    }
    const std::wstring separator = delimiter ? delimiter : L"";
    size_t start = 0;
    for (;;) {
        // An empty separator ends the loop at once with the whole value as one item. Otherwise
        // "a,,b" gives "a", "", "b" and a trailing delimiter adds a last empty item.
        const size_t at = separator.empty() ? std::wstring::npos : value.find(separator, start);
        const std::wstring item = value.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start);
        items.push_back(trim ? TrimItem(item) : item);
        if (at == std::wstring::npos) {
            return;
        }
        start = at + separator.size();
    }
}

bool CIniFile::WriteArray(const wchar_t* section, const wchar_t* key, const std::vector<std::wstring>& items,
                          int count, const wchar_t* delimiter) const
{
    // With 5 items, a count of 2 joins the first two; a count of 9 is cut to 5; a count of 0
    // writes an empty value.
    const size_t n = count < 0 ? items.size() : std::min(items.size(), static_cast<size_t>(count));
    std::wstring value;
    for (size_t i = 0; i < n; ++i) {
        if (i != 0) {
            value += delimiter ? delimiter : L"";
        }
        value += items[i];
    }
    return WriteString(section, key, value.c_str());
}

int CIniFile::GetInt(const wchar_t* section, const wchar_t* key, int defaultValue, int base) const
{
    const std::wstring value = GetShortString(section, key);
    if (value.empty()) {
        return defaultValue;
    }
    // The text is parsed as unsigned and cast, so "4294967295", "-1" and any too large magnitude
    // all come back as -1.
    return static_cast<int>(ToUnsigned32(value, NormalBase(base)));
}

bool CIniFile::WriteInt(const wchar_t* section, const wchar_t* key, int value, int base) const
{
    base = NormalBase(base);
    // Decimal keeps the minus sign. Other bases write the 32-bit pattern, e.g. -1 in base 16 is
    // "FFFFFFFF", which GetInt reads back as -1.
    const std::wstring text = base == 10 ? std::to_wstring(value) : FormatUnsigned(static_cast<uint32_t>(value), base);
    return WriteString(section, key, text.c_str());
}

unsigned CIniFile::GetUInt(const wchar_t* section, const wchar_t* key, unsigned defaultValue, int base) const
{
    const std::wstring value = GetShortString(section, key);
    if (value.empty()) {
        return defaultValue;
    }
    return ToUnsigned32(value, NormalBase(base));
}

bool CIniFile::WriteUInt(const wchar_t* section, const wchar_t* key, unsigned value, int base) const
{
    return WriteString(section, key, FormatUnsigned(value, NormalBase(base)).c_str());
}

bool CIniFile::IncreaseInt(const wchar_t* section, const wchar_t* key, int increase, int base) const
{
    // A missing key counts from 0; adding in uint32_t wraps rather than overflowing a signed int.
    const auto sum = static_cast<uint32_t>(GetInt(section, key, 0, base)) + static_cast<uint32_t>(increase);
    return WriteInt(section, key, static_cast<int>(sum), base);
}

bool CIniFile::IncreaseUInt(const wchar_t* section, const wchar_t* key, unsigned increase, int base) const
{
    return WriteUInt(section, key, GetUInt(section, key, 0, base) + increase, base);
}

bool CIniFile::GetBool(const wchar_t* section, const wchar_t* key, bool defaultValue) const
{
    const std::wstring value = GetString(section, key);
    if (value.empty()) {
        return defaultValue;
    }
    if (TextCase::EqualsIgnoringCase(value, L"true") || TextCase::EqualsIgnoringCase(value, L"yes")) {
        return true;
    }
    // wcstol reads any leading number, so "2" and "1abc" are true, while "0", "no" and "false"
    // give 0 and are false.
    return std::wcstol(value.c_str(), nullptr, 10) != 0;
}

bool CIniFile::WriteBool(const wchar_t* section, const wchar_t* key, bool value) const
{
    return WriteString(section, key, value ? L"1" : L"0");
}

bool CIniFile::InvertBool(const wchar_t* section, const wchar_t* key) const
{
    return WriteBool(section, key, !GetBool(section, key, false));
}

double CIniFile::GetDouble(const wchar_t* section, const wchar_t* key, double defaultValue) const
{
    const std::wstring value = GetShortString(section, key);
    if (value.empty()) {
        return defaultValue;
    }
    // Stored numbers use the C locale's point, whatever locale the program shows.
    return CNumbers::ParseDouble(value.c_str());
}

bool CIniFile::WriteDouble(const wchar_t* section, const wchar_t* key, double value, int precision) const
{
    // Precision 3 makes "%.3f"; 0 or less uses "%f" and its six decimals.
    const std::wstring format = precision > 0 ? L"%." + std::to_wstring(precision) + L"f" : L"%f";
    const std::wstring text = CNumbers::FormatDouble(format.c_str(), value);
    // An empty formatted text writes nothing and reports failure.
    if (text.empty()) {
        return false;
    }
    return WriteString(section, key, text.c_str());
}

bool CIniFile::IncreaseDouble(const wchar_t* section, const wchar_t* key, double increase, int precision) const
{
    return WriteDouble(section, key, GetDouble(section, key, 0.0) + increase, precision);
}

wchar_t CIniFile::GetChar(const wchar_t* section, const wchar_t* key, wchar_t defaultValue) const
{
    const std::wstring value = GetString(section, key);
    return value.empty() ? defaultValue : value.front();
}

bool CIniFile::WriteChar(const wchar_t* section, const wchar_t* key, wchar_t value) const
{
    // A zero character writes an empty value, which GetChar reads back as its default.
    const wchar_t text[2] = {value, 0};
    return WriteString(section, key, text);
}

size_t CIniFile::GetDataBlock(const wchar_t* section, const wchar_t* key, void* buffer, size_t size,
                              size_t offset) const
{
    const std::wstring value = GetString(section, key);
    // Every character is checked before any byte is converted; one blank or letter past F gives 0.
    // An empty value passes this check and returns 0 below, having no bytes.
    if (std::any_of(value.begin(), value.end(), [](wchar_t c) { return DigitValue(c) >= 16; })) {
        return 0;
    }
    // An odd last digit is ignored: "ABC" holds one byte.
    const size_t available = value.size() / 2;
    if (offset >= available) {
        return 0;
    }
    // Without a buffer, the count from the offset is returned: 16 hex digits with offset 3 give 8
    // - 3 = 5.
    if (!buffer) {
        return available - offset;
    }
    const size_t count = std::min(size, available - offset);
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (size_t i = 0; i < count; ++i) {
        const size_t at = (offset + i) * 2;
        bytes[i] = static_cast<unsigned char>(DigitValue(value[at]) * 16 + DigitValue(value[at + 1]));
    }
    return count;
}

bool CIniFile::WriteDataBlock(const wchar_t* section, const wchar_t* key, const void* data, size_t size) const
{
    return WriteString(section, key, HexBytes(data, size).c_str());
}

bool CIniFile::AppendDataBlock(const wchar_t* section, const wchar_t* key, const void* data, size_t size) const
{
    return AppendString(section, key, HexBytes(data, size).c_str());
}

IniPoint CIniFile::GetPoint(const wchar_t* section, const wchar_t* key, IniPoint defaultValue) const
{
    IniPoint point;
    // The size must match exactly, so a rectangle's 16 bytes or a shorter block are never taken as
    // an 8-byte point; only then is it converted.
    if (GetDataBlock(section, key, nullptr, 0) != sizeof point ||
        GetDataBlock(section, key, &point, sizeof point) != sizeof point) {
        return defaultValue;
    }
    return point;
}

bool CIniFile::WritePoint(const wchar_t* section, const wchar_t* key, IniPoint value) const
{
    return WriteDataBlock(section, key, &value, sizeof value);
}

IniRect CIniFile::GetRect(const wchar_t* section, const wchar_t* key, IniRect defaultValue) const
{
    IniRect rect;
    if (GetDataBlock(section, key, nullptr, 0) != sizeof rect ||
        GetDataBlock(section, key, &rect, sizeof rect) != sizeof rect) {
        return defaultValue;
    }
    return rect;
}

bool CIniFile::WriteRect(const wchar_t* section, const wchar_t* key, IniRect value) const
{
    return WriteDataBlock(section, key, &value, sizeof value);
}

std::vector<std::wstring> CIniFile::ReadList(bool sectionNames, const wchar_t* section) const
{
    // Probe with growing buffers until the whole list fits.
    std::vector<wchar_t> buffer;
    uint32_t length = 0;
    // Each pass re-reads the whole list into a buffer 512 larger. The list is taken as whole once
    // at least two characters remain spare: 510 returned into 512 retries with 1024.
    do {
        buffer.assign(buffer.size() + kReadStep, 0);
        const auto size = static_cast<uint32_t>(buffer.size());
        length = sectionNames ? PrivateProfile::GetPrivateProfileSectionNames(buffer.data(), size, Path())
                              : PrivateProfile::GetPrivateProfileSection(section, buffer.data(), size, Path());
    } while (length + 2 >= buffer.size());

    std::vector<std::wstring> items;
    // The list is strings each ended by a zero, with an empty string last; each step skips the
    // item just added and its terminator.
    for (const wchar_t* p = buffer.data(); *p; p += items.back().size() + 1) {
        items.emplace_back(p);
    }
    return items;
}

void CIniFile::ListSectionLines(const wchar_t* section, std::vector<std::wstring>& lines) const
{
    // A null section yields an empty list without calling PrivateProfile.
    lines = section ? ReadList(false, section) : std::vector<std::wstring>{};
}

void CIniFile::ListKeys(const wchar_t* section, std::vector<std::wstring>& keys) const
{
    keys.clear();
    std::vector<std::wstring> lines;
    ListSectionLines(section, lines);
    for (const auto& line : lines) {
        const size_t equals = line.find(L'=');
        // Lines without '=' or beginning with it are skipped; "  name = x" gives the key "name".
        if (equals != std::wstring::npos && equals != 0) {
            keys.push_back(TrimItem(line.substr(0, equals)));
        }
    }
}

void CIniFile::ListSections(std::vector<std::wstring>& sections) const
{
    sections = ReadList(true, nullptr);
}

bool CIniFile::HasSection(const wchar_t* section) const
{
    if (!section) {
        return false;
    }
    std::vector<std::wstring> sections;
    ListSections(sections);
    // Names are compared ignoring case, so "Main" finds a section stored as "MAIN".
    return std::any_of(sections.begin(), sections.end(),
                       [&](const std::wstring& name) { return TextCase::EqualsIgnoringCase(name, section); });
}

bool CIniFile::HasKey(const wchar_t* section, const wchar_t* key) const
{
    // A missing key, or a null section or key, returns the mark itself and so counts as absent; an
    // empty stored value counts as present.
    return GetString(section, key, kAbsentMark) != kAbsentMark;
}

bool CIniFile::DeleteSection(const wchar_t* section) const
{
    // A null section returns false before PrivateProfile is called.
    return section && PrivateProfile::WritePrivateProfileString(section, nullptr, nullptr, Path());
}

bool CIniFile::DeleteKey(const wchar_t* section, const wchar_t* key) const
{
    return section && key && PrivateProfile::WritePrivateProfileString(section, key, nullptr, Path());
}

bool CIniFile::CopySection(const wchar_t* source, const wchar_t* target, bool failIfExists) const
{
    // A source equal to the target in any case is refused, so a section is never copied onto
    // itself; a missing source is refused too.
    if (!source || !target || TextCase::EqualsIgnoringCase(source, target) || !HasSection(source) ||
        (failIfExists && HasSection(target))) {
        return false;
    }
    // Read the source first: the target is only replaced once its new lines are in hand.
    std::vector<std::wstring> lines;
    ListSectionLines(source, lines);
    std::wstring list;
    for (const auto& line : lines) {
        list += line;
        list += L'\0';
    }
    list += L'\0';
    // Each line ends in a zero and one more zero ends the list. A section with no lines yields
    // just the final terminator.
    return PrivateProfile::WritePrivateProfileSection(target, list.c_str(), Path());
}

bool CIniFile::CopyKey(const wchar_t* sourceSection, const wchar_t* sourceKey, const wchar_t* targetSection,
                       const wchar_t* targetKey, bool failIfExists) const
{
    // The same key in the same section, compared ignoring case in both, is refused, as is a
    // missing source key.
    if (!sourceSection || !sourceKey || !targetSection || !targetKey ||
        (TextCase::EqualsIgnoringCase(sourceSection, targetSection) && TextCase::EqualsIgnoringCase(sourceKey, targetKey)) ||
        !HasKey(sourceSection, sourceKey) || (failIfExists && HasKey(targetSection, targetKey))) {
        return false;
    }
    return WriteString(targetSection, targetKey, GetString(sourceSection, sourceKey).c_str());
}

bool CIniFile::MoveSection(const wchar_t* source, const wchar_t* target, bool failIfExists) const
{
    // The source is deleted only after the copy succeeds; if the delete fails, both sections
    // remain.
    return CopySection(source, target, failIfExists) && DeleteSection(source);
}

bool CIniFile::MoveKey(const wchar_t* sourceSection, const wchar_t* sourceKey, const wchar_t* targetSection,
                       const wchar_t* targetKey, bool failIfExists) const
{
    // As with sections: the source key goes only once its copy is written.
    return CopyKey(sourceSection, sourceKey, targetSection, targetKey, failIfExists) &&
        DeleteKey(sourceSection, sourceKey);
}
