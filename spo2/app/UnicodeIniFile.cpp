#include "spo2/app/UnicodeIniFile.h"

#include "common/AtomicFile.h"
#include "common/CodePage.h"
#include "common/FileHandle.h"
#include "common/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
// Where the files were first written, U+FFFF came back as the end-of-file value.
constexpr wchar_t kEndOfFile = 0xFFFF;

bool IsWhiteSpace(wchar_t c)
{
    // The Unicode white space characters, fixed here so the result never depends on the locale.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
        (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
        c == 0x3000;
}

enum class ReadResult { Read, Missing, Unreadable };

// The whole file as wide text: UTF-16LE with its mark as the files are written, UTF-8 with
// or without a mark as editors save them. Anything else (an ANSI or big-endian file) is
// not understood and must not be overwritten.
ReadResult ReadText(const std::filesystem::path& file, std::wstring& text)
{
    text.clear();
    errno = 0;
    FileHandle handle = OpenFileHandle(Paths::ToWide(file), L"rb");
    if (!handle) {
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Unreadable;
    }
    std::string bytes;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, handle.get())) > 0) {
        bytes.append(buffer, n);
    }
    if (std::ferror(handle.get())) {
        return ReadResult::Unreadable;
    }

    std::string_view view = bytes;
    if (view.starts_with(kUtf16LeMark)) {
        view.remove_prefix(kUtf16LeMark.size());
        // A lone last byte is no character.
        text = CodePage::Utf16LeToWide(view.substr(0, view.size() & ~size_t{1}));
    } else {
        bool marked = view.starts_with(kUtf8Mark);
        if (marked) {
            view.remove_prefix(kUtf8Mark.size());
        }
        bool valid = true;
        text = CodePage::Utf8ToWide(view, &valid);
        // Zero characters mean UTF-16 without its mark, not text.
        if (!valid || (!marked && text.find(L'\0') != std::wstring::npos)) {
            text.clear();
            return ReadResult::Unreadable;
        }
    }
    const size_t end = text.find(kEndOfFile);
    if (end != std::wstring::npos) {
        text.resize(end);
    }
    return ReadResult::Read;
}

} // namespace

bool Utf16KeyLess::operator()(const std::wstring& left, const std::wstring& right) const
{
    const size_t common = std::min(left.size(), right.size());
    for (size_t i = 0; i < common; ++i) {
        if (left[i] == right[i]) {
            continue;
        }
        if (left[i] < 0x10000 && right[i] < 0x10000) {
            return left[i] < right[i];
        }
        // A character beyond the first plane is a surrogate pair in UTF-16: compare units.
        return CodePage::WideToU16(std::wstring_view(left).substr(i)) <
            CodePage::WideToU16(std::wstring_view(right).substr(i));
    }
    return left.size() < right.size();
}

CUnicodeIniFile::CUnicodeIniFile(std::wstring path, bool ownerOnly)
    : m_ownerOnly(ownerOnly), m_path(std::move(path))
{
    const std::filesystem::path file = Paths::ResolveExisting(m_path);
    std::error_code ec;
    if (std::filesystem::exists(file, ec) || ec) {
        Parse();
        return;
    }
    // A missing file is created at once, holding only the byte-order mark.
    AtomicFile::Create(file, kUtf16LeMark, m_ownerOnly ? 0600 : 0666);
}

CUnicodeIniFile::~CUnicodeIniFile()
{
    try {
        Save();
    } catch (...) {
        // Nothing can be reported at exit; the settings stay as last saved.
    }
}

bool CUnicodeIniFile::Save()
{
    std::lock_guard lock(m_mutex);
    if (!m_dirty) {
        return false;
    }
    return WriteFile(m_path);
}

bool CUnicodeIniFile::WriteFile(const std::wstring& path)
{
    std::lock_guard lock(m_mutex);
    const std::filesystem::path file = Paths::ResolveExisting(path);
    if (m_unreadable && file == Paths::ResolveExisting(m_path)) {
        return false;
    }

    std::wstring text;
    for (size_t i = 0; i < m_sections.size(); ++i) {
        const Section& section = m_sections[i];
        // Only the leading unnamed section (entries before any header) goes without a
        // header: a later one without it would join the section before it, and an empty
        // one would vanish, handing its name's look-ups to a later section of that name.
        if (i != 0 || !section.name.empty() || section.entries.empty()) {
            text += L"[" + section.name + L"]\r\n";
        }
        for (const auto& [key, value] : section.entries) {
            text += key + L"=" + value + L"\r\n";
        }
        text += L"\r\n";
    }
    std::string bytes(kUtf16LeMark);
    bytes += CodePage::WideToUtf16Le(text);

    if (!AtomicFile::Replace(file, bytes, m_ownerOnly ? 0600 : 0666)) {
        return false;
    }
    m_dirty = false;
    return true;
}

bool CUnicodeIniFile::Parse()
{
    std::lock_guard lock(m_mutex);
    m_sections.clear();
    m_unreadable = false;

    std::wstring text;
    switch (ReadText(Paths::ResolveExisting(m_path), text)) {
    case ReadResult::Missing:
        return false;
    case ReadResult::Unreadable:
        m_unreadable = true;
        return false;
    case ReadResult::Read:
        break;
    }

    std::wstring_view unread = text;
    std::wstring line;
    while (ReadLine(unread, line)) {
        const std::wstring trimmed = Trim(line);
        if (trimmed.empty()) {
            continue;
        }
        if (trimmed.front() == L'[') {
            const size_t close = trimmed.find(L']');
            if (close != std::wstring::npos) {
                m_sections.push_back({Trim(std::wstring_view(trimmed).substr(1, close - 1)), {}});
            }
            continue;
        }
        const size_t equals = trimmed.find(L'=');
        if (equals == std::wstring::npos || equals == 0) {
            continue;
        }
        if (m_sections.empty()) {
            m_sections.push_back({});
        }
        const std::wstring_view view = trimmed;
        m_sections.back().entries[Trim(view.substr(0, equals))] = Trim(view.substr(equals + 1));
    }
    return true;
}

bool CUnicodeIniFile::ReadLine(std::wstring_view& unread, std::wstring& line)
{
    line.clear();
    if (unread.empty()) {
        return false;
    }
    const size_t end = unread.find_first_of(L"\r\n");
    if (end == std::wstring_view::npos) {
        // The last line may lack its line end; it is still a line.
        line = unread;
        unread = {};
        return true;
    }
    line = unread.substr(0, end);
    const size_t lineEnd = unread.substr(end).starts_with(L"\r\n") ? 2 : 1;
    unread.remove_prefix(end + lineEnd);
    return true;
}

std::wstring CUnicodeIniFile::Trim(std::wstring_view text)
{
    while (!text.empty() && IsWhiteSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsWhiteSpace(text.back())) {
        text.remove_suffix(1);
    }
    return std::wstring(text);
}

bool CUnicodeIniFile::IsDirty() const
{
    std::lock_guard lock(m_mutex);
    return m_dirty;
}

CUnicodeIniFile::Section* CUnicodeIniFile::FindSection(const std::wstring& name)
{
    const auto it = std::find_if(m_sections.begin(), m_sections.end(),
                                 [&](const Section& s) { return s.name == name; });
    return it == m_sections.end() ? nullptr : &*it;
}

const CUnicodeIniFile::Section* CUnicodeIniFile::FindSection(const std::wstring& name) const
{
    return const_cast<CUnicodeIniFile*>(this)->FindSection(name);
}

bool CUnicodeIniFile::GetValue(const std::wstring& section, const std::wstring& key, std::wstring& value) const
{
    std::lock_guard lock(m_mutex);
    value.clear();
    const Section* found = FindSection(section);
    if (!found) {
        return false;
    }
    const auto entry = found->entries.find(key);
    if (entry == found->entries.end()) {
        return false;
    }
    value = entry->second;
    return true;
}

bool CUnicodeIniFile::AddSection(const std::wstring& name)
{
    std::lock_guard lock(m_mutex);
    if (FindSection(name)) {
        return false;
    }
    m_sections.push_back({name, {}});
    m_dirty = true;
    return true;
}

bool CUnicodeIniFile::SetValue(const std::wstring& section, const std::wstring& key, const std::wstring& value,
                               bool create)
{
    std::lock_guard lock(m_mutex);
    if (create) {
        return SetOrAddValue(section, key, value);
    }
    Section* found = FindSection(section);
    if (!found) {
        return false;
    }
    const auto entry = found->entries.find(key);
    if (entry == found->entries.end()) {
        return false;
    }
    entry->second = value;
    m_dirty = true;
    return true;
}

bool CUnicodeIniFile::SetOrAddValue(const std::wstring& section, const std::wstring& key, const std::wstring& value)
{
    std::lock_guard lock(m_mutex);
    Section* found = FindSection(section);
    if (!found) {
        return false;
    }
    std::wstring& stored = found->entries[key];
    if (stored != value) {
        stored = value;
        m_dirty = true;
    }
    return true;
}

CUnicodeIniFile& GetSpO2Ini()
{
    // Holds the start-up password digest and the Bluetooth PIN: readable by its owner only.
    static CUnicodeIniFile store(L"SpO2.ini", true);
    return store;
}

CUnicodeIniFile& GetCustomIni()
{
    static CUnicodeIniFile store(L"custom.ini");
    return store;
}

bool SetIniBool(const std::wstring& section, const std::wstring& key, bool value, bool create)
{
    return GetSpO2Ini().SetValue(section, key, value ? L"true" : L"false", create);
}

bool SetIniInt(const std::wstring& section, const std::wstring& key, int value, bool create)
{
    return GetSpO2Ini().SetValue(section, key, std::to_wstring(value), create);
}
