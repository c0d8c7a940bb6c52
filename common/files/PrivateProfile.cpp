#include "common/files/PrivateProfile.h"

#include "common/files/AtomicFile.h"
#include "common/files/LargeMemory.h"
#include "common/text/CodePage.h"
#include "common/files/Paths.h"
#include "common/text/TextCase.h"
#include "common/files/WholeFile.h"

#include <algorithm>
#include <memory>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <cstring>
#include <string_view>
#include <vector>

namespace PrivateProfile {
namespace {

enum class Encoding { Ansi, Utf8, Utf16Le };
enum class LineKind : uint8_t { Blank, Comment, Header, Entry, Other };

constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// A line is read as its own bytes when they are plain ASCII in an encoding that reads them
// so, else as its decoded wide text: the helpers below take either.
template <typename Char>
wchar_t Wide(Char c)
{
    if constexpr (sizeof(Char) == 1) {
        return static_cast<wchar_t>(static_cast<unsigned char>(c));
    } else {
        return static_cast<wchar_t>(c);
    }
}

template <typename Char>
bool IsBlank(Char c)
{
    const wchar_t w = Wide(c);
    return w == L' ' || w == L'\t' || w == L'\v' || w == L'\f' || w == L'\r' || w == L'\n';
}

template <typename Char>
std::basic_string_view<Char> Trim(std::basic_string_view<Char> text)
{
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::wstring_view TrimBlanks(std::wstring_view text)
{
    return Trim(text);
}

// The text widened into wide, in the memory wide holds when that is enough, but not in far
// more than the text needs.
template <typename Char>
void AssignWide(std::basic_string_view<Char> text, std::wstring& wide)
{
    if (wide.capacity() / 2 > text.size()) {
        std::wstring().swap(wide);
    }
    wide.clear();
    wide.reserve(text.size());
    if (text.size() * sizeof(wchar_t) >= LargeMemory::kHugePageBytes) {
        LargeMemory::AdviseHugePages(wide.data(), wide.capacity() * sizeof(wchar_t));
    }
    // A piece at a time: the memory is written once, with no zeros first nor a copy after.
    wchar_t chunk[1024];
    while (!text.empty()) {
        const size_t n = std::min(text.size(), std::size(chunk));
        std::transform(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), chunk, [](Char c) { return Wide(c); });
        wide.append(chunk, n);
        text.remove_prefix(n);
    }
}

template <typename Char>
std::wstring WideText(std::basic_string_view<Char> text)
{
    std::wstring wide;
    AssignWide(text, wide);
    return wide;
}

template <typename Char>
bool SameText(std::basic_string_view<Char> a, std::wstring_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](Char x, wchar_t y) { return Wide(x) == y; });
}

// As TextCase::EqualsIgnoringCase.
template <typename A, typename B>
bool EqualsIgnoringCase(std::basic_string_view<A> a, std::basic_string_view<B> b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](A x, B y) {
               return Wide(x) == Wide(y) || TextCase::ToLower(Wide(x)) == TextCase::ToLower(Wide(y));
           });
}

// A name's hash ignoring case: names EqualsIgnoringCase finds equal have the same.
template <typename Char>
uint64_t NameHash(std::basic_string_view<Char> name)
{
    uint64_t hash = 14695981039346656037ull;
    for (const Char c : name) {
        hash = (hash ^ static_cast<uint32_t>(TextCase::ToLower(Wide(c)))) * 1099511628211ull;
    }
    return hash;
}

std::wstring Decode(Encoding encoding, std::string_view bytes)
{
    switch (encoding) {
    case Encoding::Utf16Le:
        return CodePage::Utf16LeToWide(bytes);
    case Encoding::Utf8:
        return CodePage::Utf8ToWide(bytes);
    case Encoding::Ansi:
        break;
    }
    return CodePage::AnsiToWide(bytes);
}

std::string Encode(Encoding encoding, std::wstring_view text)
{
    switch (encoding) {
    case Encoding::Utf16Le:
        return CodePage::WideToUtf16Le(text);
    case Encoding::Utf8:
        return CodePage::WideToUtf8(text);
    case Encoding::Ansi:
        break;
    }
    return CodePage::WideToAnsi(text);
}

// A stretch of one of a profile's two buffers, or of a line's text. A profile holds a file
// of a few megabytes at most (files are read up to 4 MB): 32 bits keep the lines small.
struct Piece {
    uint32_t at = 0;
    uint32_t size = 0;
};

Piece MakePiece(size_t at, size_t size)
{
    if (at > UINT32_MAX || size > UINT32_MAX - at) {
        throw std::length_error("a private profile of more than 4 GB");
    }
    return Piece{static_cast<uint32_t>(at), static_cast<uint32_t>(size)};
}

template <typename Char>
std::basic_string_view<Char> Part(std::basic_string_view<Char> text, Piece piece)
{
    return text.substr(piece.at, piece.size);
}

// What a line is, and where its name and value are in its text.
struct Parts {
    LineKind kind = LineKind::Blank;
    Piece name;  // section name of a header, key of an entry
    Piece value; // value of an entry, trimmed, quotes kept; it ends where the trimmed line ends
    bool hasEquals = false; // an entry with an "="
};

template <typename Char>
Parts Classify(std::basic_string_view<Char> text)
{
    const auto piece = [&](std::basic_string_view<Char> part) {
        return MakePiece(static_cast<size_t>(part.data() - text.data()), part.size());
    };
    const std::basic_string_view<Char> t = Trim(text);
    Parts parts;
    parts.value = piece(t.substr(t.size())); // none: empty, at the end
    if (t.empty()) {
        parts.kind = LineKind::Blank;
    } else if (Wide(t.front()) == L';') {
        parts.kind = LineKind::Comment;
    } else if (Wide(t.front()) == L'[') {
        parts.kind = LineKind::Header;
        const auto close = std::find_if(t.begin(), t.end(), [](Char c) { return Wide(c) == L']'; });
        parts.name = piece(Trim(t.substr(1, static_cast<size_t>(close - t.begin()) - 1)));
    } else {
        const auto equals = std::find_if(t.begin(), t.end(), [](Char c) { return Wide(c) == L'='; });
        const auto at = static_cast<size_t>(equals - t.begin());
        const std::basic_string_view<Char> name = Trim(t.substr(0, at));
        parts.name = piece(name);
        if (equals != t.end()) {
            parts.value = piece(Trim(t.substr(at + 1)));
            parts.hasEquals = true;
        }
        parts.kind = name.empty() ? LineKind::Other : LineKind::Entry;
    }
    return parts;
}

// Eight bytes at a time, for files of megabytes: a byte-by-byte loop was most of a start's
// parse of a long value.
constexpr uint64_t kEveryByte = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Whether a byte of word is zero.
constexpr bool HasZeroByte(uint64_t word)
{
    return ((word - kEveryByte) & ~word & kHighBits) != 0;
}

// The place of the first '\r' or '\n' in bytes from `from` on (bytes.size() when none), with
// the bytes before it or'ed into seen as far as their high bits go.
size_t NextLineBreak(std::string_view bytes, size_t from, unsigned& seen)
{
    size_t at = from;
    uint64_t high = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + at, 8);
        if (HasZeroByte(word ^ ('\r' * kEveryByte)) || HasZeroByte(word ^ ('\n' * kEveryByte))) {
            break;
        }
        high |= word;
    }
    seen |= (high & kHighBits) != 0 ? 0x80u : 0u;
    for (; at < bytes.size() && bytes[at] != '\r' && bytes[at] != '\n'; ++at) {
        seen |= static_cast<unsigned char>(bytes[at]);
    }
    return at;
}

// How a line ends: as read, in the file's units (a byte, or two in UTF-16), or as the lines
// this engine writes end, in the file's encoding.
enum class LineEnd : uint8_t { None, Cr, Lf, CrLf, Made };

// One line of a profile. A file of megabytes has a hundred thousand of them, so a line is
// small: its name and value are kept as short distances within its text, and found in the
// text again on the rare line where they are too far in for that (tens of kilobytes of blanks).
struct Line {
    Piece text;            // its text: its bytes when plain, else its decoded text in the texts
    uint32_t raw = 0;      // read and not plain: its bytes as read are the profile's raws[raw]
    uint32_t nameSize = 0; // the section name of a header, the key of an entry
    uint16_t nameAt = 0;   // where the name starts in the text
    uint16_t valueAt = 0;  // from the name's end to the value's start
    uint16_t valueCut = 0; // from the value's end to the text's end
    LineKind kind = LineKind::Blank;
    LineEnd end : 3 = LineEnd::None;
    bool hasEquals : 1 = false;
    bool changed : 1 = false;
    bool plain : 1 = false;
    bool far : 1 = false; // name or value too far in: found in the text again

    // Its kind and where its name and value are, once its text is set.
    void SetParts(const Parts& parts)
    {
        kind = parts.kind;
        hasEquals = parts.hasEquals;
        nameSize = 0;
        nameAt = valueAt = valueCut = 0;
        far = false;
        if (kind != LineKind::Header && kind != LineKind::Entry) {
            return; // no name or value anyone reads
        }
        const uint32_t nameEnd = parts.name.at + parts.name.size;
        const uint32_t valueEnd = parts.value.at + parts.value.size;
        far = parts.name.at > UINT16_MAX || parts.value.at - nameEnd > UINT16_MAX || text.size - valueEnd > UINT16_MAX;
        if (!far) {
            nameSize = parts.name.size;
            nameAt = static_cast<uint16_t>(parts.name.at);
            valueAt = static_cast<uint16_t>(parts.value.at - nameEnd);
            valueCut = static_cast<uint16_t>(text.size - valueEnd);
        }
    }

    // Its name and value within its text (the line's text when far).
    template <typename Char>
    Piece Name(std::basic_string_view<Char> lineText) const
    {
        return far ? Classify(lineText).name : Piece{nameAt, nameSize};
    }
    template <typename Char>
    Piece Value(std::basic_string_view<Char> lineText) const
    {
        if (far) {
            return Classify(lineText).value;
        }
        const uint32_t at = nameAt + nameSize + valueAt;
        return Piece{at, text.size - at - valueCut};
    }
};
static_assert(sizeof(Line) <= 24, "a line of a large file stays small");

// The first header of a section name: its name's hash and its place among the headers.
struct SectionEntry {
    uint64_t hash = 0;
    size_t header = 0;
};

// The memory a profile is held in: the file's bytes, the decoded texts, the lines and the
// index of the sections. A profile no longer used hands it to the next one parsed.
struct Storage {
    LargeBytes bytes;
    LargeWideText text;
    LargeVector<Piece> raws;
    LargeVector<Line> lines;
    std::vector<size_t> headers;
    std::vector<SectionEntry> sections;

    size_t Capacity() const
    {
        return bytes.capacity() + text.capacity() * sizeof(wchar_t) + raws.capacity() * sizeof(Piece) +
            lines.capacity() * sizeof(Line) + headers.capacity() * sizeof(size_t) +
            sections.capacity() * sizeof(SectionEntry);
    }
};

// One file's text in memory, line by line, so that a write changes only the lines it must.
// The file's bytes are kept as read and each line keeps its places in them; a line is decoded
// into the second buffer only when its bytes are not plain ASCII its encoding reads as such,
// and a changed or new line adds its pieces at the ends of both: a file of megabytes is held
// in about twice its size, not in a decoded copy four times its size besides, and a value is
// decoded when it is read. The section headers are indexed by name, so a value is found
// without walking the file.
class Profile {
    std::wstring_view View(Piece piece) const { return Part(std::wstring_view(m_text), piece); }
    std::string_view RawView(Piece piece) const { return Part(std::string_view(m_bytes), piece); }

    // Calls read with the line's text: its bytes when plain, else its decoded text.
    template <typename Read>
    auto WithText(size_t i, Read read) const
    {
        const Line& line = m_lines[i];
        return line.plain ? read(RawView(line.text)) : read(View(line.text));
    }

    // Calls read with the line's name: a view of its bytes or of its decoded text.
    template <typename Read>
    auto WithName(size_t i, Read read) const
    {
        return WithText(i, [&](auto text) { return read(Part(text, m_lines[i].Name(text))); });
    }

public:
    Profile() = default;
    // Any bytes: UTF-16LE after FF FE, UTF-8 after EF BB BF, else the ANSI code page.
    explicit Profile(std::string_view bytes) : Profile(Storage{LargeBytes(bytes), {}, {}, {}, {}, {}}) {}
    // The file's bytes in storage.bytes; the rest of the storage is memory to reuse.
    explicit Profile(Storage storage)
        : m_bytes(std::move(storage.bytes)), m_text(std::move(storage.text)), m_raws(std::move(storage.raws)),
          m_lines(std::move(storage.lines)), m_headers(std::move(storage.headers)),
          m_sections(std::move(storage.sections))
    {
        m_text.clear();
        m_raws.clear();
        m_lines.clear();
        Split();
        IndexSections();
    }

    // Its memory, for the next profile.
    Storage Release() &&
    {
        return Storage{std::move(m_bytes),   std::move(m_text),    std::move(m_raws),
                       std::move(m_lines),   std::move(m_headers), std::move(m_sections)};
    }

    // The first section of that name: the index of its header and one past its last line.
    std::optional<std::pair<size_t, size_t>> FindSection(std::wstring_view name) const
    {
        const uint64_t hash = NameHash(name);
        auto entry = std::lower_bound(m_sections.begin(), m_sections.end(), hash,
                                      [](const SectionEntry& e, uint64_t h) { return e.hash < h; });
        for (; entry != m_sections.end() && entry->hash == hash; ++entry) {
            const size_t header = m_headers[entry->header];
            if (WithName(header, [&](auto own) { return EqualsIgnoringCase(own, name); })) {
                const size_t next = entry->header + 1;
                return std::make_pair(header, next < m_headers.size() ? m_headers[next] : m_lines.size());
            }
        }
        return std::nullopt;
    }

    std::optional<size_t> FindKey(std::wstring_view section, std::wstring_view key) const
    {
        const auto range = FindSection(section);
        if (!range) {
            return std::nullopt;
        }
        for (size_t i = range->first + 1; i < range->second; ++i) {
            if (m_lines[i].kind == LineKind::Entry && WithName(i, [&](auto own) { return EqualsIgnoringCase(own, key); })) {
                return i;
            }
        }
        return std::nullopt;
    }

    // Calls read with the value of an entry, trimmed, quotes kept: a view of its bytes or of
    // its decoded text.
    template <typename Read>
    auto WithValue(size_t i, Read read) const
    {
        return WithText(i, [&](auto text) { return read(Part(text, m_lines[i].Value(text))); });
    }

    std::vector<std::wstring> SectionNames() const
    {
        std::vector<std::wstring> names;
        for (size_t h = 0; h < m_headers.size(); ++h) {
            if (m_firstOfName[h]) {
                names.push_back(Name(m_headers[h]));
            }
        }
        return names;
    }

    // Entry lines of the section as "key=value", or the keys alone.
    std::vector<std::wstring> SectionEntries(std::wstring_view section, bool keysOnly) const
    {
        std::vector<std::wstring> out;
        const auto range = FindSection(section);
        if (!range) {
            return out;
        }
        for (size_t i = range->first + 1; i < range->second; ++i) {
            if (m_lines[i].kind != LineKind::Entry) {
                continue;
            }
            std::wstring name = Name(i);
            if (keysOnly) {
                if (!Contains(out, name)) {
                    out.push_back(std::move(name));
                }
            } else {
                if (m_lines[i].hasEquals) {
                    name += L'=';
                    name += WithValue(i, [](auto value) { return WideText(value); });
                }
                out.push_back(std::move(name));
            }
        }
        return out;
    }

    void SetValue(std::wstring_view section, std::wstring_view key, std::wstring_view value)
    {
        const auto range = FindSection(section);
        if (!range) {
            Append(L"[" + std::wstring(section) + L"]");
            Append(std::wstring(key) + L"=" + std::wstring(value));
            IndexSections();
            return;
        }
        if (const auto found = FindKey(section, key)) {
            // The key keeps the spelling the file gave it.
            const std::wstring text = Name(*found) + L"=" + std::wstring(value);
            if (!WithText(*found, [&](auto now) { return SameText(now, text); })) {
                Replace(*found, text);
                IndexSections();
            }
            return;
        }
        Insert(LastContentLine(*range) + 1, std::wstring(key) + L"=" + std::wstring(value));
        IndexSections();
    }

    // Every entry of that key in the section.
    void DeleteKey(std::wstring_view section, std::wstring_view key)
    {
        while (const auto found = FindKey(section, key)) {
            Erase(*found, *found + 1);
            IndexSections();
        }
    }

    // Every section of that name, with all its lines.
    void DeleteSection(std::wstring_view section)
    {
        while (const auto range = FindSection(section)) {
            Erase(range->first, range->second);
            IndexSections();
        }
    }

    void ReplaceSection(std::wstring_view section, const std::vector<std::wstring>& lines)
    {
        auto range = FindSection(section);
        if (!range) {
            Append(L"[" + std::wstring(section) + L"]");
            for (const auto& line : lines) {
                Append(line);
            }
            IndexSections();
            return;
        }
        // Blank lines that close the section stay where they are.
        const size_t end = LastContentLine(*range) + 1;
        Erase(range->first + 1, end);
        for (size_t i = 0; i < lines.size(); ++i) {
            Insert(range->first + 1 + i, lines[i]);
        }
        IndexSections();
    }

    bool Modified() const { return m_modified; }

    // The bytes a save writes: the mark and every line as read, but the changed ones.
    std::string Bytes() const
    {
        std::string bytes(std::string_view(m_bytes).substr(0, m_markSize));
        bytes.reserve(m_bytes.size());
        const std::string made = Encode(m_encoding, L"\r\n");
        for (const Line& line : m_lines) {
            if (line.changed) {
                bytes += Encode(m_encoding, View(line.text));
            } else {
                bytes += RawView(line.plain ? line.text : m_raws[line.raw]);
            }
            bytes += line.end == LineEnd::Made ? std::string_view(made) : ReadEnd(line.end);
        }
        return bytes;
    }

private:
    std::wstring Name(size_t i) const
    {
        return WithName(i, [](auto name) { return WideText(name); });
    }

    bool SameName(size_t a, size_t b) const
    {
        return WithName(a, [&](auto first) { return WithName(b, [&](auto second) { return EqualsIgnoringCase(first, second); }); });
    }

    // A line end as read, in the file's units.
    std::string_view ReadEnd(LineEnd end) const
    {
        using namespace std::string_view_literals;
        static constexpr std::string_view kBytes[] = {""sv, "\r"sv, "\n"sv, "\r\n"sv};
        static constexpr std::string_view kUnits[] = {""sv, "\r\0"sv, "\n\0"sv, "\r\0\n\0"sv};
        const auto at = static_cast<size_t>(end);
        return m_encoding == Encoding::Utf16Le ? kUnits[at] : kBytes[at];
    }

    static bool Contains(const std::vector<std::wstring>& names, std::wstring_view name)
    {
        return std::any_of(names.begin(), names.end(),
                           [&](const std::wstring& n) { return TextCase::EqualsIgnoringCase(n, name); });
    }

    // The headers in file order and, by the hash of its name, the first of each name.
    void IndexSections()
    {
        m_headers.clear();
        m_sections.clear();
        for (size_t i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i].kind == LineKind::Header) {
                const uint64_t hash = WithName(i, [](auto name) { return NameHash(name); });
                m_sections.push_back({hash, m_headers.size()});
                m_headers.push_back(i);
            }
        }
        std::sort(m_sections.begin(), m_sections.end(), [](const SectionEntry& a, const SectionEntry& b) {
            return a.hash != b.hash ? a.hash < b.hash : a.header < b.header;
        });
        // A header whose name an earlier one of the same hash has is not the first of its name.
        m_firstOfName.assign(m_headers.size(), true);
        for (size_t at = 0; at < m_sections.size(); ++at) {
            for (size_t before = at; before-- > 0 && m_sections[before].hash == m_sections[at].hash;) {
                if (m_firstOfName[m_sections[before].header] &&
                    SameName(m_headers[m_sections[before].header], m_headers[m_sections[at].header])) {
                    m_firstOfName[m_sections[at].header] = false;
                    break;
                }
            }
        }
        std::erase_if(m_sections, [this](const SectionEntry& e) { return !m_firstOfName[e.header]; });
    }

    size_t LastContentLine(std::pair<size_t, size_t> range) const
    {
        size_t last = range.first;
        for (size_t i = range.first + 1; i < range.second; ++i) {
            if (m_lines[i].kind != LineKind::Blank) {
                last = i;
            }
        }
        return last;
    }

    // A line's decoded text, and what it is.
    void SetText(Line& line, std::wstring_view text)
    {
        line.text = AddText(text);
        line.plain = false;
        line.SetParts(Classify(View(line.text)));
    }

    Piece AddText(std::wstring_view text)
    {
        const Piece piece = MakePiece(m_text.size(), text.size());
        m_text += text;
        return piece;
    }

    Piece AddBytes(std::string_view bytes)
    {
        const Piece piece = MakePiece(m_bytes.size(), bytes.size());
        m_bytes += bytes;
        return piece;
    }

    // The lines of the bytes after the mark.
    void Split()
    {
        const std::string_view all = m_bytes;
        size_t unit = 1;
        if (all.starts_with(kUtf16LeMark)) {
            m_encoding = Encoding::Utf16Le;
            m_markSize = kUtf16LeMark.size();
            unit = 2;
        } else if (all.starts_with(kUtf8Mark)) {
            m_encoding = Encoding::Utf8;
            m_markSize = kUtf8Mark.size();
        }
        // Plain ASCII is its own text but in UTF-16 and in code pages that read some ASCII
        // bytes as other characters.
        const bool asciiIsText =
            m_encoding == Encoding::Utf8 || (m_encoding == Encoding::Ansi && CodePage::AnsiKeepsAscii());
        const std::string_view rest = all.substr(m_markSize);

        // Room for every line first: nothing is moved twice.
        size_t ends = 1;
        unsigned ignored = 0;
        for (size_t at = NextLineBreak(rest, 0, ignored); at < rest.size(); at = NextLineBreak(rest, at + 1, ignored)) {
            ends += rest[at] == '\n' || at + 1 == rest.size() || rest[at + 1] != '\n' ? 1 : 0;
        }
        m_lines.reserve(ends);
        if (unit == 2) {
            m_text.reserve(rest.size() / 2 + 1); // every line decoded
        }
        auto unitAt = [&](size_t i) -> unsigned {
            if (unit == 1) {
                return static_cast<unsigned char>(rest[i]);
            }
            return i + 1 < rest.size()
                ? static_cast<unsigned char>(rest[i]) | (static_cast<unsigned char>(rest[i + 1]) << 8)
                : 0xFFFFu;
        };
        size_t start = 0;
        size_t i = 0;
        unsigned seen = 0; // the line's units or'ed: below 0x80 when all are ASCII
        while (i < rest.size()) {
            if (unit == 1) {
                i = NextLineBreak(rest, i, seen);
                if (i == rest.size()) {
                    break;
                }
            }
            const unsigned c = unitAt(i);
            if (c != '\r' && c != '\n') {
                seen |= c;
                i += unit;
                continue;
            }
            size_t eolEnd = i + unit;
            LineEnd end = c == '\r' ? LineEnd::Cr : LineEnd::Lf;
            if (c == '\r' && eolEnd < rest.size() && unitAt(eolEnd) == '\n') {
                eolEnd += unit;
                end = LineEnd::CrLf;
            }
            AddRead(start, i - start, end, asciiIsText && seen < 0x80);
            start = i = eolEnd;
            seen = 0;
        }
        if (start < rest.size()) {
            // A last line without its line end is still a line.
            AddRead(start, rest.size() - start, LineEnd::None, asciiIsText && seen < 0x80);
        }
    }

    // A line read at that place after the mark.
    void AddRead(size_t at, size_t size, LineEnd end, bool plain)
    {
        Line line;
        line.end = end;
        const Piece raw = MakePiece(m_markSize + at, size);
        if (plain) {
            line.plain = true;
            line.text = raw;
            line.SetParts(Classify(RawView(raw)));
        } else {
            line.raw = MakePiece(m_raws.size(), 0).at;
            m_raws.push_back(raw);
            SetText(line, Decode(m_encoding, RawView(raw)));
        }
        m_lines.push_back(line);
    }

    Line MakeLine(std::wstring_view text)
    {
        Line line;
        SetText(line, text);
        line.end = LineEnd::Made;
        line.changed = true;
        return line;
    }

    void Replace(size_t i, std::wstring_view text)
    {
        SetText(m_lines[i], text);
        m_lines[i].changed = true;
        m_modified = true;
    }

    // The callers index the sections again once they are done.
    void Insert(size_t at, std::wstring_view text)
    {
        // The line before the new one needs an end of its own. A last line cut inside a
        // UTF-16 unit gets the replacement character it reads as in place of its lone
        // byte, so the lines after it start on whole units.
        if (at > 0 && m_lines[at - 1].end == LineEnd::None) {
            Line& before = m_lines[at - 1];
            before.end = LineEnd::Made;
            if (m_encoding == Encoding::Utf16Le && !before.changed && m_raws[before.raw].size % 2 != 0) {
                std::string raw(RawView(m_raws[before.raw]));
                raw.back() = '\xFD';
                raw += '\xFF';
                m_raws[before.raw] = AddBytes(raw);
            }
        }
        const Line line = MakeLine(text);
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), line);
        m_modified = true;
    }

    void Append(std::wstring_view text) { Insert(m_lines.size(), text); }

    // The callers index the sections again once they are done.
    void Erase(size_t from, size_t to)
    {
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(from),
                      m_lines.begin() + static_cast<std::ptrdiff_t>(to));
        m_modified = true;
    }

    Encoding m_encoding = Encoding::Ansi;
    size_t m_markSize = 0; // the byte-order mark that starts m_bytes
    LargeBytes m_bytes;         // the file's bytes as read, then the pieces of changed lines
    LargeWideText m_text;       // the decoded texts of lines that are not plain, then of changed lines
    LargeVector<Piece> m_raws;  // the bytes as read of lines that are not plain
    LargeVector<Line> m_lines;
    std::vector<size_t> m_headers;         // the header lines in file order
    std::vector<bool> m_firstOfName;       // per header: no header before it has its name
    std::vector<SectionEntry> m_sections;  // the first header of each name, by hash
    bool m_modified = false;
};

// Calls from several threads would otherwise lose each other's writes.
std::mutex& ProfileMutex()
{
    static std::mutex m;
    return m;
}

template <typename Char>
std::basic_string_view<Char> StripQuotes(std::basic_string_view<Char> value)
{
    if (value.size() >= 2 && (Wide(value.front()) == L'"' || Wide(value.front()) == L'\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

template <typename Char>
uint32_t CopyText(std::basic_string_view<Char> text, wchar_t* buffer, uint32_t size)
{
    if (!buffer || size == 0) {
        return 0;
    }
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::transform(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), buffer, [](Char c) { return Wide(c); });
    buffer[n] = 0;
    return static_cast<uint32_t>(n);
}

uint32_t CopyList(const std::vector<std::wstring>& items, wchar_t* buffer, uint32_t size)
{
    if (!buffer || size == 0) {
        return 0;
    }
    std::wstring joined;
    for (const auto& item : items) {
        // A zero ends an item and an empty item ends the list: a name holding a zero is
        // given up to it, and an empty one is left out rather than hide the names after it.
        const std::wstring_view name(item.c_str());
        if (name.empty()) {
            continue;
        }
        joined += name;
        joined += L'\0';
    }
    if (joined.size() + 1 <= size) {
        std::copy(joined.begin(), joined.end(), buffer);
        buffer[joined.size()] = 0;
        if (joined.empty() && size > 1) {
            buffer[1] = 0;
        }
        return static_cast<uint32_t>(joined.size());
    }
    if (size < 2) {
        buffer[0] = 0;
        return 0;
    }
    std::copy_n(joined.begin(), size - 2, buffer);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

// A file's profile. A missing file is an empty profile that may be created; a file that
// exists but cannot be read is not readable and must never be written over.
struct FileProfile {
    std::filesystem::path path;
    bool readable = false;
    int error = 0; // why it could not be read (errno)
    std::shared_ptr<const Profile> profile;
};

// The profiles of the files read last, each with the stamp its file had when it was read,
// so that a file is parsed once and again only after it changed: settings are read a value
// at a time, and a large file parsed for each value held up the first window for seconds.
class ProfileCache {
public:
    // The cached profile when the file is as it was when read.
    std::optional<FileProfile> Find(const std::filesystem::path& path, const FileStamp& stamp)
    {
        for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
            if (entry->file.path == path) {
                if (!(entry->stamp == stamp)) {
                    m_entries.erase(entry);
                    return std::nullopt;
                }
                // The most recent first, so the least used goes first when room is needed.
                std::rotate(m_entries.begin(), entry, entry + 1);
                return m_entries.front().file;
            }
        }
        return std::nullopt;
    }

    void Keep(const FileProfile& file, const FileStamp& stamp)
    {
        Forget(file.path);
        const auto bytes = [this] {
            std::uintmax_t sum = 0;
            for (const Entry& entry : m_entries) {
                sum += static_cast<std::uintmax_t>(entry.stamp.size);
            }
            return sum;
        };
        while (!m_entries.empty() &&
               (m_entries.size() >= kMostFiles || bytes() + static_cast<std::uintmax_t>(stamp.size) > kMostBytes)) {
            m_entries.pop_back();
        }
        m_entries.insert(m_entries.begin(), Entry{file, stamp});
    }

    void Forget(const std::filesystem::path& path)
    {
        std::erase_if(m_entries, [&](const Entry& entry) { return entry.file.path == path; });
    }

private:
    // A program reads a handful of these files, of a few kilobytes each; a file parsed
    // takes about twice its size in memory, and only two of the largest are kept.
    static constexpr size_t kMostFiles = 8;
    static constexpr std::uintmax_t kMostBytes = 2 * kMostTextFileBytes;
    struct Entry {
        FileProfile file;
        FileStamp stamp;
    };
    std::vector<Entry> m_entries;
};

// Guarded by the engine's lock.
ProfileCache& Cache()
{
    static ProfileCache cache;
    return cache;
}

// The memory of a profile no longer used, kept for the next file parsed: memory new to the
// process costs a page fault for every page touched, which on a busy machine costs more than
// reading and parsing a large file, and the C library gives large blocks back to the system
// as soon as they are freed. Only a large file's is kept, the larger of two, up to the
// largest file's.
class SpareStorage {
public:
    // The spare for a file of that size. None for a small file: the heap gives it memory from
    // what was freed before, and a large file's buffers would sit idle in its profile.
    Storage Take(std::uintmax_t fileBytes)
    {
        if (fileBytes < kLargeFileBytes) {
            return {};
        }
        std::lock_guard lock(m_mutex);
        Storage taken = std::move(m_spare);
        m_spare = Storage{};
        return taken;
    }

    void Keep(Storage storage)
    {
        const size_t capacity = storage.Capacity();
        std::lock_guard lock(m_mutex);
        if (capacity >= kLargeFileBytes && capacity <= kMostBytes && capacity > m_spare.Capacity()) {
            m_spare = std::move(storage);
        }
    }

private:
    // Where the C library starts to map memory afresh for each block.
    static constexpr std::uintmax_t kLargeFileBytes = 128 * 1024;
    // A file of the largest size with lines of an ordinary length.
    static constexpr size_t kMostBytes = 4 * kMostTextFileBytes;
    std::mutex m_mutex;
    Storage m_spare;
};

// Never destroyed: the cache's profiles, let go at exit after it would be, still hand it theirs.
SpareStorage& Spare()
{
    static SpareStorage* const spare = new SpareStorage;
    return *spare;
}

// A profile whose memory goes to the spare once its last user lets it go.
std::shared_ptr<const Profile> Share(Profile profile)
{
    return std::shared_ptr<const Profile>(new Profile(std::move(profile)), [](Profile* done) {
        Spare().Keep(std::move(*done).Release());
        delete done;
    });
}

FileProfile ReadProfile(const wchar_t* fileName)
{
    FileProfile file;
    if (!fileName) {
        file.profile = std::make_shared<const Profile>();
        return file;
    }
    file.path = Paths::ResolveExisting(fileName);
    // Taken first: a change while the file is read shows as another stamp next time.
    const std::optional<FileStamp> stamp = StampOf(file.path);
    if (stamp) {
        if (std::optional<FileProfile> cached = Cache().Find(file.path, *stamp)) {
            return *cached;
        }
    } else {
        Cache().Forget(file.path);
    }
    // Only a regular file of a sane size: a FIFO would hang the reader, a device of
    // endless zeros exhaust memory.
    Storage storage = Spare().Take(stamp ? static_cast<std::uintmax_t>(stamp->size) : 0);
    const WholeFile whole = ReadWholeFile(file.path, storage.bytes);
    file.error = errno;
    file.readable = whole.status != WholeFile::Status::Refused;
    if (whole.status == WholeFile::Status::Read) {
        file.profile = Share(Profile(std::move(storage)));
    } else {
        Spare().Keep(std::move(storage));
        file.profile = std::make_shared<const Profile>();
    }
    if (stamp && IsSettled(*stamp)) {
        Cache().Keep(file, *stamp);
    }
    return file;
}

// Reads, changes and writes one file under the engine's lock; nothing is written when
// the file could not be read or nothing changed. A file just written is read anew at its
// next use (see IsSettled).
template <typename Change>
bool Modify(const wchar_t* fileName, Change change)
{
    std::lock_guard lock(ProfileMutex());
    const FileProfile file = ReadProfile(fileName);
    if (!file.readable) {
        // What kept it from being read tells the caller why nothing was written.
        errno = file.error;
        return false;
    }
    Profile changed = *file.profile;
    change(changed);
    if (!changed.Modified()) {
        return true;
    }
    Cache().Forget(file.path);
    return AtomicFile::Replace(file.path, changed.Bytes());
}

// The default of a value read: trailing blanks removed, null is empty.
std::wstring_view DefaultText(const wchar_t* defaultValue)
{
    std::wstring_view text = defaultValue ? defaultValue : L"";
    while (!text.empty() && text.back() == L' ') {
        text.remove_suffix(1);
    }
    return text;
}

// The answers and changes over one profile, shared by the file functions and ProfileText.
uint32_t GetString(const Profile& profile, const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                   wchar_t* buffer, uint32_t size)
{
    if (!section) {
        return CopyList(profile.SectionNames(), buffer, size);
    }
    if (!key) {
        return CopyList(profile.SectionEntries(TrimBlanks(section), true), buffer, size);
    }
    if (const auto found = profile.FindKey(TrimBlanks(section), TrimBlanks(key))) {
        return profile.WithValue(*found, [&](auto value) { return CopyText(StripQuotes(value), buffer, size); });
    }
    return CopyText(DefaultText(defaultValue), buffer, size);
}

// The leading decimal number (an optional sign first; no digits: 0).
uint32_t LeadingNumber(const wchar_t* p)
{
    while (*p == L' ' || *p == L'\t') {
        ++p;
    }
    const bool negative = *p == L'-';
    if (*p == L'-' || *p == L'+') {
        ++p;
    }
    uint32_t value = 0;
    for (; *p >= L'0' && *p <= L'9'; ++p) {
        value = value * 10 + static_cast<uint32_t>(*p - L'0');
    }
    return negative ? 0u - value : value;
}

uint32_t GetInt(const Profile& profile, const wchar_t* section, const wchar_t* key, int defaultValue)
{
    wchar_t buffer[64];
    if (!section || !key || GetString(profile, section, key, L"", buffer, 64) == 0) {
        return static_cast<uint32_t>(defaultValue);
    }
    return LeadingNumber(buffer);
}

uint32_t GetSection(const Profile& profile, const wchar_t* section, wchar_t* buffer, uint32_t size)
{
    if (!section) {
        return CopyList({}, buffer, size);
    }
    return CopyList(profile.SectionEntries(TrimBlanks(section), false), buffer, size);
}

void WriteString(Profile& profile, const wchar_t* section, const wchar_t* key, const wchar_t* value)
{
    const std::wstring_view name = TrimBlanks(section);
    if (!key) {
        profile.DeleteSection(name);
    } else if (!value) {
        profile.DeleteKey(name, TrimBlanks(key));
    } else {
        profile.SetValue(name, TrimBlanks(key), value);
    }
}

void WriteSection(Profile& profile, const wchar_t* section, const wchar_t* lines)
{
    if (!lines) {
        profile.DeleteSection(TrimBlanks(section));
        return;
    }
    std::vector<std::wstring> list;
    for (const wchar_t* p = lines; *p; p += list.back().size() + 1) {
        list.emplace_back(p);
    }
    profile.ReplaceSection(TrimBlanks(section), list);
}

} // namespace

uint32_t GetPrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                                 wchar_t* buffer, uint32_t size, const wchar_t* fileName)
{
    std::lock_guard lock(ProfileMutex());
    return GetString(*ReadProfile(fileName).profile, section, key, defaultValue, buffer, size);
}

std::wstring GetPrivateProfileValue(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                                    const wchar_t* fileName)
{
    std::wstring value;
    GetPrivateProfileValue(section, key, defaultValue, value, fileName);
    return value;
}

void GetPrivateProfileValue(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                            std::wstring& value, const wchar_t* fileName)
{
    std::lock_guard lock(ProfileMutex());
    if (section && key) {
        const FileProfile file = ReadProfile(fileName);
        if (const auto found = file.profile->FindKey(TrimBlanks(section), TrimBlanks(key))) {
            file.profile->WithValue(*found, [&](auto text) { AssignWide(StripQuotes(text), value); });
            return;
        }
    }
    // Made before it is given: the default may be a part of value.
    value = std::wstring(DefaultText(defaultValue));
}

uint32_t GetPrivateProfileInt(const wchar_t* section, const wchar_t* key, int defaultValue, const wchar_t* fileName)
{
    std::lock_guard lock(ProfileMutex());
    return GetInt(*ReadProfile(fileName).profile, section, key, defaultValue);
}

uint32_t GetPrivateProfileSection(const wchar_t* section, wchar_t* buffer, uint32_t size, const wchar_t* fileName)
{
    std::lock_guard lock(ProfileMutex());
    return GetSection(*ReadProfile(fileName).profile, section, buffer, size);
}

uint32_t GetPrivateProfileSectionNames(wchar_t* buffer, uint32_t size, const wchar_t* fileName)
{
    std::lock_guard lock(ProfileMutex());
    return CopyList(ReadProfile(fileName).profile->SectionNames(), buffer, size);
}

bool WritePrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                               const wchar_t* fileName)
{
    if (!section || !fileName) {
        return false;
    }
    return Modify(fileName, [&](Profile& profile) { WriteString(profile, section, key, value); });
}

bool WritePrivateProfileSection(const wchar_t* section, const wchar_t* lines, const wchar_t* fileName)
{
    if (!section || !fileName) {
        return false;
    }
    return Modify(fileName, [&](Profile& profile) { WriteSection(profile, section, lines); });
}

struct ProfileText::Data {
    Profile profile;
};

ProfileText::ProfileText(std::string_view bytes) : m_data(std::make_unique<Data>(Data{Profile(bytes)})) {}

ProfileText::~ProfileText() = default;

uint32_t ProfileText::GetString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                                wchar_t* buffer, uint32_t size) const
{
    return PrivateProfile::GetString(m_data->profile, section, key, defaultValue, buffer, size);
}

uint32_t ProfileText::GetInt(const wchar_t* section, const wchar_t* key, int defaultValue) const
{
    return PrivateProfile::GetInt(m_data->profile, section, key, defaultValue);
}

uint32_t ProfileText::GetSection(const wchar_t* section, wchar_t* buffer, uint32_t size) const
{
    return PrivateProfile::GetSection(m_data->profile, section, buffer, size);
}

uint32_t ProfileText::GetSectionNames(wchar_t* buffer, uint32_t size) const
{
    return CopyList(m_data->profile.SectionNames(), buffer, size);
}

bool ProfileText::WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value)
{
    if (!section) {
        return false;
    }
    PrivateProfile::WriteString(m_data->profile, section, key, value);
    return true;
}

bool ProfileText::WriteSection(const wchar_t* section, const wchar_t* lines)
{
    if (!section) {
        return false;
    }
    PrivateProfile::WriteSection(m_data->profile, section, lines);
    return true;
}

bool ProfileText::Modified() const
{
    return m_data->profile.Modified();
}

std::string ProfileText::Bytes() const
{
    return m_data->profile.Bytes();
}

} // namespace PrivateProfile
