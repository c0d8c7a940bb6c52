/*
 * Loads UTF-16LE language files of key=value lines into a process-wide table and answers text
 * lookups and printf-like formatting for the pages. ScanLanguages lists the .ini files in the
 * language folder and maps each file's display name, taken after the first ';' of its first line,
 * to its title. Load finds a title by display name, parses the whole file and replaces the table's
 * texts, so the map must be filled by a scan first. LoadCurrentLanguage tries g_strLanguage, then
 * each listed file title in turn. SetLanguageFolder must run before scanning.
 */
#include "ecg/shell/LanguageTable.h"

#include "common/files/Paths.h"
#include "common/files/WholeFile.h"
#include "common/text/CodePage.h"
#include "ecg/shell/FileHelpers.h"
#include "ecg/shell/Settings.h"

#include <cwchar>
#include <cwctype>
#include <vector>

namespace {

bool IsSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f';
}

// Strips ASCII whitespace from both ends.
std::wstring Trim(std::wstring_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && IsSpace(text[end - 1])) {
        --end;
    }
    return std::wstring(text.substr(begin, end - begin));
}

// The file as lines of text, decoded unit for unit (a byte-order mark stays in the first
// line; a surrogate pair is one character). An odd last byte is dropped.
std::vector<std::wstring> Lines(std::string_view bytes)
{
    // The mask drops an odd last byte; lines split on '\n' only, so a '\r' stays at the end of
    // each line; the vector always holds at least one line.
    const std::wstring text = CodePage::Utf16LeToWideKeepingUnits(bytes.substr(0, bytes.size() & ~size_t{1}));
    std::vector<std::wstring> lines(1);
    for (const wchar_t c : text) {
        if (c == L'\n') {
            lines.emplace_back();
        } else {
            lines.back().push_back(c);
        }
    }
    return lines;
}

std::wstring DisplayNameOf(const std::wstring& firstLine)
{
    // The name is everything after the first ';', with trailing whitespace, '\r' included, removed
    // and leading spaces kept; no ';' gives an empty name, which ScanLanguages skips.
    const size_t semicolon = firstLine.find(L';');
    if (semicolon == std::wstring::npos) {
        return {};
    }
    std::wstring name = firstLine.substr(semicolon + 1);
    while (!name.empty() && IsSpace(name.back())) {
        name.pop_back();
    }
    return name;
}

std::wstring Unescape(const std::wstring& line)
{
    std::wstring out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        // Only \t and \n are translated; any other backslash, a trailing one included, is kept, so
        // "\\n" gives a backslash then a newline.
        if (line[i] == L'\\' && i + 1 < line.size() && (line[i + 1] == L't' || line[i + 1] == L'n')) {
            out.push_back(line[i + 1] == L't' ? L'\t' : L'\n');
            ++i;
        } else {
            out.push_back(line[i]);
        }
    }
    return out;
}

std::wstring FolderWithSeparator(const std::wstring& folder)
{
    // An empty folder stays empty, so only the title is passed to Paths::Resolve.
    if (folder.empty() || folder.back() == L'/' || folder.back() == L'\\') {
        return folder;
    }
    return folder + L"/";
}

WholeFile ReadLanguageFile(const std::wstring& title)
{
    // Shipped with the program, perhaps as links into a shared install.
    return ReadWholeFile(Paths::Resolve(FolderWithSeparator(Talvix::GetLanguageFolder()) + title + L".ini"),
                         kMostTextFileBytes, Links::Followed);
}

} // namespace

LanguageFileText ParseLanguageFile(std::string_view bytes)
{
    LanguageFileText file;
    const std::wstring text = CodePage::Utf16LeToWideKeepingUnits(bytes.substr(0, bytes.size() & ~size_t{1}));
    const std::wstring_view all(text);
    // The first line only gives the display name and is never read as a key=value line; with no
    // newline the file has no texts.
    size_t lineEnd = all.find(L'\n');
    file.displayName = DisplayNameOf(std::wstring(all.substr(0, lineEnd)));
    std::wstring unescaped;
    while (lineEnd != std::wstring_view::npos) {
        const size_t begin = lineEnd + 1;
        lineEnd = all.find(L'\n', begin);
        std::wstring_view line = all.substr(begin, lineEnd == std::wstring_view::npos ? std::wstring_view::npos : lineEnd - begin);
        // A ';' counts as a comment only in the first column.
        if (line.empty() || line[0] == L';') {
            continue;
        }
        // Most lines hold no escape: only those are copied.
        if (line.find(L'\\') != std::wstring_view::npos) {
            // The view points into this reused buffer, which stays valid until the next escaped
            // line.
            unescaped = Unescape(std::wstring(line));
            line = unescaped;
        }
        // The last '=' splits, so a key may hold '=' but a value may not, e.g. "a=b=c" gives key
        // "a=b" and value "c".
        const size_t equals = line.rfind(L'=');
        if (equals == std::wstring_view::npos) {
            continue;
        }
        std::wstring key = Trim(line.substr(0, equals));
        std::wstring value = Trim(line.substr(equals + 1));
        // Entries with an empty key or value after trimming are dropped; a later duplicate key
        // replaces the earlier one.
        if (!key.empty() && !value.empty()) {
            file.texts.insert_or_assign(std::move(key), std::move(value));
        }
    }
    return file;
}

std::wstring ParseLanguageDisplayName(std::string_view bytes)
{
    // Only the first line is decoded.
    size_t end = 0;
    // Steps two bytes at a time to the UTF-16LE newline (0x0A, 0x00) at an even offset; without
    // one, e.g. for 7 bytes, end stops at 6.
    while (end + 1 < bytes.size() && !(bytes[end] == '\n' && bytes[end + 1] == 0)) {
        end += 2;
    }
    return DisplayNameOf(Lines(bytes.substr(0, end)).front());
}

int CLanguageTable::Load(const std::wstring& displayName)
{
    const auto& files = GetLanguageFiles();
    const auto found = files.find(displayName);
    if (found == files.end()) {
        // An unknown name or an unreadable file returns 0 and leaves the current texts and
        // language as they were.
        return 0;
    }
    const WholeFile file = ReadLanguageFile(found->second);
    if (file.status != WholeFile::Status::Read) {
        return 0;
    }
    // A file that parses into no texts still replaces the table with an empty one and sets
    // m_language, yet returns 0.
    m_texts = ParseLanguageFile(file.bytes).texts;
    m_language = displayName;
    return static_cast<int>(m_texts.size());
}

std::wstring CLanguageTable::GetText(const std::wstring& key) const
{
    const auto found = m_texts.find(key);
    // A missing key gives empty text, which callers treat as having no words.
    return found == m_texts.end() ? std::wstring() : found->second;
}

void CLanguageTable::Clear()
{
    m_texts.clear();
    m_language.clear();
}

CLanguageTable& GetLanguageTable()
{
    static CLanguageTable table;
    return table;
}

std::map<std::wstring, std::wstring>& GetLanguageFiles()
{
    static std::map<std::wstring, std::wstring> files;
    return files;
}

namespace {
std::wstring& LanguageFolder()
{
    static std::wstring folder;
    return folder;
}
} // namespace

const std::wstring& Talvix::GetLanguageFolder()
{
    return LanguageFolder();
}

void SetLanguageFolder(const std::wstring& folder)
{
    LanguageFolder() = folder;
}

int ScanLanguages()
{
    auto& files = GetLanguageFiles();
    // A rescan starts from an empty map; with duplicate display names the title listed later wins.
    files.clear();
    std::vector<std::wstring> titles;
    // ListFiles drops four characters: ".ini".
    ListFiles(Talvix::GetLanguageFolder(), titles, L"*.ini");
    for (const std::wstring& title : titles) {
        const WholeFile file = ReadLanguageFile(title);
        // Unreadable files and files without a display name are left out.
        const std::wstring name = file.status == WholeFile::Status::Read ? ParseLanguageDisplayName(file.bytes) : L"";
        if (!name.empty()) {
            files[name] = title;
        }
    }
    return static_cast<int>(files.size());
}

void LoadCurrentLanguage()
{
    CLanguageTable& table = GetLanguageTable();
    if (table.Load(g_strLanguage) > 0) {
        return;
    }
    // "English" stays in g_strLanguage when no listed title loads any text.
    g_strLanguage = L"English";
    std::vector<std::wstring> titles;
    ListFiles(Talvix::GetLanguageFolder(), titles, L"*.ini");
    for (const std::wstring& title : titles) {
        if (table.Load(title) > 0) {
            g_strLanguage = title;
            return;
        }
    }
}

std::wstring GetLanguageText(const std::wstring& key)
{
    return GetLanguageTable().GetText(key);
}

std::wstring FormatText(const std::wstring& format, const std::vector<std::variant<int, std::wstring>>& values)
{
    std::wstring out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != L'%') {
            out += format[i];
            continue;
        }
        // "%%" gives one '%'.
        if (i + 1 < format.size() && format[i + 1] == L'%') {
            out += L'%';
            ++i;
            continue;
        }
        // A field: flags, width, precision, then one letter.
        size_t j = i + 1;
        // Flags, width, precision and 'l' are skipped and have no effect, e.g. "%5.2d" with 7
        // gives "7".
        while (j < format.size() && std::wcschr(L"-+ #0123456789.l", format[j]) != nullptr) {
            ++j;
        }
        // An unfinished field, a non-letter after the flags, or no values left copies the field
        // literally, e.g. "%d" with no values stays "%d".
        if (j >= format.size() || !std::iswalpha(format[j]) || next >= values.size()) {
            out += format.substr(i, (j < format.size() ? j + 1 : j) - i);
            i = j < format.size() ? j : format.size();
            continue;
        }
        const auto& value = values[next++];
        // Values are used in order and the letter is ignored: an int prints in decimal and a
        // string as it is, so "%s" with 3 gives "3".
        out += std::holds_alternative<int>(value) ? std::to_wstring(std::get<int>(value)) : std::get<std::wstring>(value);
        i = j;
    }
    return out;
}
