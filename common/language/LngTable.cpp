/*
 * Keeps the process's language table: keys map to ids, ids to texts. Built-in texts come first,
 * then an .LNG file whose "key <==> text" lines replace texts of ids that already hold one. A file
 * is read whole through ReadWholeFile and served from memory as a FILE stream by fmemopen, so the
 * parsers work through stdio. The byte-order mark chooses between the UTF-16LE and UTF-8 line
 * readers. ReadHeader walks the same kind of stream for ";Field: value" comment lines. The free
 * functions forward to the single table behind GetLngTable.
 */
#include "common/language/LngTable.h"

#include "common/files/FileHandle.h"
#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "common/files/WholeFile.h"

#include <array>
#include <memory>

namespace {

constexpr std::wstring_view kSeparator = L"<==>";

enum class LngEncoding { None, Utf16Le, Utf8 };

// The byte-order mark decides the encoding; anything else (FE FF included) is unreadable.
LngEncoding ReadByteOrderMark(FILE* file)
{
    unsigned char mark[3] = {};
    // Two bytes are read first because the UTF-16LE mark has two; the third is read only after EF
    // BB. A file shorter than two bytes, or EF BB followed by anything but BF, gives None. The
    // stream is left just past the mark.
    if (std::fread(mark, 1, 2, file) != 2) {
        return LngEncoding::None;
    }
    if (mark[0] == 0xFF && mark[1] == 0xFE) {
        return LngEncoding::Utf16Le;
    }
    if (mark[0] == 0xEF && mark[1] == 0xBB && std::fread(mark + 2, 1, 1, file) == 1 && mark[2] == 0xBF) {
        return LngEncoding::Utf8;
    }
    return LngEncoding::None;
}

int ReadLine(LngEncoding encoding, FILE* file, std::wstring& line)
{
    // Any encoding other than Utf16Le goes to the UTF-8 reader; both callers return before None
    // reaches this point.
    return encoding == LngEncoding::Utf16Le ? ReadLineUtf16(file, line) : ReadLineUtf8(file, line);
}

// One UTF-16LE code unit, or false at the end of the file (a lone last byte included).
bool ReadUnit(FILE* file, char16_t& unit)
{
    unsigned char bytes[2];
    if (std::fread(bytes, 1, 2, file) != 2) {
        return false;
    }
    // Low byte first: bytes 41 00 give the unit 0x0041.
    unit = static_cast<char16_t>(bytes[0] | (bytes[1] << 8));
    return true;
}

void UnreadUnit(FILE* file)
{
    // Steps back over the unit just read so the next ReadUnit returns it again; this needs a
    // seekable stream, and an fmemopen stream is one.
    std::fseek(file, -2, SEEK_CUR);
}

// The file path for a language name: a name holding ":" is used as it stands.
std::wstring LanguagePath(const std::wstring& name)
{
    // For example, "C:\x.lng" stays as given, while "German.lng" becomes ".\Language\German.lng".
    if (name.find(L':') != std::wstring::npos) {
        return name;
    }
    return GetLanguageFolder() + L"\\" + name;
}

// The whole file, read into memory as a stream; null when it is missing or refused. Only
// a regular file of a sane size is read: a FIFO or a link to a device would hang the start
// or exhaust memory. A refusal is logged.
FileHandle OpenIgnoringCase(const std::wstring& path)
{
    const std::filesystem::path native = Paths::ResolveExisting(path);
    // Shipped with the program, perhaps as links into a shared install.
    WholeFile file = ReadWholeFile(native, kMostTextFileBytes, Links::Followed);
    if (file.status == WholeFile::Status::Refused) {
        WriteLog(L"Language file " + Paths::ToWide(native) + L" cannot be read: " + file.reason + L".");
    }
    // An empty file is treated like a missing one, and no stream is made.
    if (file.status != WholeFile::Status::Read || file.bytes.empty()) {
        return {};
    }
    auto bytes = std::make_shared<std::string>(std::move(file.bytes));
    FILE* stream = ::fmemopen(bytes->data(), bytes->size(), "rb");
    if (!stream) {
        return {};
    }
    // The stream reads the bytes in place: they live as long as it does.
    return FileHandle(stream, [bytes](FILE* f) { std::fclose(f); });
}

} // namespace

int CLngTable::RegisterKey(const std::wstring& key, bool create)
{
    // An existing key returns its id whatever create says.
    if (const auto it = m_keys.find(key); it != m_keys.end()) {
        return it->second;
    }
    if (!create) {
        return 0;
    }
    // m_lastId starts at 1000, so the first new key gets 1001 and the second 1002.
    m_keys.emplace(key, ++m_lastId);
    return m_lastId;
}

int CLngTable::LoadDefaultTexts(std::span<const LngDefaultText> texts)
{
    if (texts.empty()) {
        return 0;
    }
    for (const LngDefaultText& entry : texts) {
        // Id 0 never holds a text; every built-in key is registered, so none lands there.
        if (const int id = RegisterKey(entry.key, false); id != 0) {
            // This overwrites, so a text a file replaced earlier returns to its built-in text.
            m_texts[id] = entry.text;
        }
    }
    // The count covers every id holding a text, including ids set before this call.
    return static_cast<int>(m_texts.size());
}

int CLngTable::LoadLanguage(const std::wstring& name)
{
    // Resetting first means texts from a previously loaded language do not survive for keys the
    // new file lacks.
    LoadDefaultTexts(m_builtIn);
    // An empty name gives the folder itself as path, which never opens as a file.
    const int replaced = name.empty() ? 0 : LoadFile(LanguagePath(name));
    m_loaded = replaced > 0 ? name : std::wstring();
    return replaced;
}

int CLngTable::LoadFile(const std::wstring& path)
{
    const FileHandle file = OpenIgnoringCase(path);
    return file ? ParseFile(file.get()) : 0;
}

int CLngTable::ParseFile(FILE* file)
{
    const LngEncoding encoding = ReadByteOrderMark(file);
    if (encoding == LngEncoding::None) {
        return 0;
    }
    int replaced = 0;
    std::wstring line;
    for (;;) {
        const int length = ReadLine(encoding, file, line);
        if (length == 0) {
            break;
        }
        // A negative length is a line DecodeUtf8 refused. The line still ends in its LF, which
        // TrimWhite removes below.
        if (length < 0 || line.empty() || line.front() == L';') {
            continue; // invalid UTF-8 line or comment
        }
        // Only the first separator splits the line; any later "<==>" stays in the text.
        const size_t separator = line.find(kSeparator);
        if (separator == std::wstring::npos) {
            continue;
        }
        std::wstring key = line.substr(0, separator);
        std::wstring text = line.substr(separator + kSeparator.size());
        TrimWhite(key);
        TrimWhite(text);
        const int id = RegisterKey(key, false);
        const auto it = m_texts.find(id);
        // Only registered keys that already hold a text are replaced, so a file never adds keys or
        // ids. For example, "STR_X <==> Y" changes id 1005 only if STR_X was registered as 1005
        // and holds a text.
        if (id == 0 || it == m_texts.end()) {
            continue;
        }
        it->second = std::move(text);
        // A repeated key counts each time, and its last line wins.
        ++replaced;
    }
    return replaced;
}

std::wstring CLngTable::GetText(int id) const
{
    const auto it = m_texts.find(id);
    return it == m_texts.end() ? std::wstring() : it->second;
}

LngHeader CLngTable::ReadHeader(const std::wstring& path) const
{
    static constexpr std::array<std::wstring_view, 5> kFields = {L"Language", L"Author", L"Version", L"Date", L"Help"};
    LngHeader header;
    const FileHandle file = OpenIgnoringCase(path);
    if (!file) {
        return header;
    }
    const LngEncoding encoding = ReadByteOrderMark(file.get());
    if (encoding == LngEncoding::None) {
        return header;
    }
    std::wstring line;
    for (;;) {
        const int length = ReadLine(encoding, file.get(), line);
        if (length == 0) {
            break;
        }
        for (const std::wstring_view field : kFields) {
            // A line matches when it is ';' followed by the field name exactly, case included. For
            // example, ";Author : X" leaves " : X", which trims to ": X" and, without its colon,
            // to "X".
            if (line.size() < 1 + field.size() || line.front() != L';' ||
                std::wstring_view(line).substr(1, field.size()) != field) {
                continue;
            }
            std::wstring value = line.substr(1 + field.size());
            TrimWhite(value);
            if (value.empty() || value.front() != L':') {
                continue; // a field line without the colon says nothing
            }
            value.erase(0, 1);
            // A later line for the same field overwrites the earlier value. TrimWhite returns its
            // argument, so the stored value is the trimmed one.
            header[std::wstring(field)] = TrimWhite(value);
        }
    }
    return header;
}

CLngTable& GetLngTable()
{
    // A function-local static is constructed on first call, so keys registered during static
    // initialisation in other units find it ready whatever their order.
    static CLngTable table;
    return table;
}

int RegisterLngKey(const std::wstring& key)
{
    return GetLngTable().RegisterKey(key, true);
}

std::wstring GetLngText(int id)
{
    return GetLngTable().GetText(id);
}

int LoadLanguage(const std::wstring& name)
{
    return GetLngTable().LoadLanguage(name);
}

std::wstring LngErrorWords(int error)
{
    const wchar_t* name = WordedErrorName(error);
    // The lookup does not create keys: for a missing "STR_Err" + name it gets 0, and id 0 never
    // holds a text, so the result is empty.
    return name ? GetLngText(GetLngTable().RegisterKey(std::wstring(L"STR_Err") + name, false)) : std::wstring();
}

LngHeader ReadLngHeader(const std::wstring& fileName)
{
    return GetLngTable().ReadHeader(GetLanguageFolder() + L"\\" + fileName);
}

const std::wstring& GetLanguageFolder()
{
    // This is relative to the process's working directory.
    static const std::wstring folder = L".\\Language";
    return folder;
}

std::wstring& TrimWhite(std::wstring& text)
{
    constexpr const wchar_t* kWhite = L" \t\r\n";
    const size_t first = text.find_first_not_of(kWhite);
    if (first == std::wstring::npos) {
        text.clear();
        return text;
    }
    // Cutting the end first keeps `first` valid: "  ab \n" has first 2 and last 3, so erasing from
    // 4 leaves "  ab", and erasing 2 characters leaves "ab".
    text.erase(text.find_last_not_of(kWhite) + 1);
    text.erase(0, first);
    return text;
}

int ReadLineUtf16(FILE* file, std::wstring& line)
{
    line.clear();
    char16_t unit = 0;
    while (ReadUnit(file, unit)) {
        if (unit == u'\r' || unit == u'\n') {
            line += L'\n';
            char16_t after = 0;
            // CR LF counts as one line end; a CR followed by any other unit puts that unit back. A
            // CR at the end of the file has nothing to put back.
            if (unit == u'\r' && ReadUnit(file, after) && after != u'\n') {
                UnreadUnit(file);
            }
            break;
        }
        // Wide strings here hold whole code points: join a surrogate pair into one.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            char16_t low = 0;
            if (ReadUnit(file, low)) {
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate
                    // not followed by a low one has the next unit put back and is kept as it
                    // stands.
                    line += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                    continue;
                }
                UnreadUnit(file);
            }
        }
        line += static_cast<wchar_t>(unit);
    }
    // The length includes the LF at the end, so it is 0 only when no unit at all was read.
    return static_cast<int>(line.size());
}

int ReadLineUtf8(FILE* file, std::wstring& line)
{
    line.clear();
    std::string bytes;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        if (c == '\r' || c == '\n') {
            bytes += '\n';
            if (c == '\r') {
                const int after = std::fgetc(file);
                if (after != '\n' && after != EOF) {
                    // One pushed-back character is always allowed, so the byte after a lone CR is
                    // read again with the next line.
                    std::ungetc(after, file);
                }
            }
            break;
        }
        bytes += static_cast<char>(c);
    }
    return DecodeUtf8(bytes, line);
}

int DecodeUtf8(std::string_view bytes, std::wstring& out)
{
    const auto byteAt = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const auto isContinuation = [&](size_t i) { return i < bytes.size() && (byteAt(i) & 0xC0) == 0x80; };
    std::wstring decoded;
    size_t i = 0;
    // Decoding stops at the first zero byte; anything after it is ignored.
    while (i < bytes.size() && byteAt(i) != 0) {
        const unsigned char first = byteAt(i);
        if (first < 0x80) {
            decoded += static_cast<wchar_t>(first);
            i += 1;
        } else if ((first & 0xE0) == 0xC0 && isContinuation(i + 1)) {
            // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
            decoded += static_cast<wchar_t>(((first & 0x1F) << 6) | (byteAt(i + 1) & 0x3F));
            i += 2;
        } else if ((first & 0xF0) == 0xE0 && isContinuation(i + 1) && isContinuation(i + 2)) {
            // A byte-order mark inside the text consumes its three bytes and adds no character.
            const bool innerMark = first == 0xEF && byteAt(i + 1) == 0xBB && byteAt(i + 2) == 0xBF;
            if (!innerMark) {
                decoded += static_cast<wchar_t>(((first & 0x0F) << 12) | ((byteAt(i + 1) & 0x3F) << 6) |
                                                (byteAt(i + 2) & 0x3F));
            }
            i += 3;
        } else {
            // A four-byte form, a stray continuation byte or a cut-off sequence ends decoding with
            // -1.
            return -1;
        }
    }
    // out is assigned only here, so a refused line leaves it exactly as it was.
    out = std::move(decoded);
    return static_cast<int>(out.size());
}
