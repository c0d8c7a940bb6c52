#include "spo2/app/UnicodeIniFile.h"

#include "common/files/AtomicFile.h"
#include "common/files/FolderHandle.h"
#include "common/text/CodePage.h"
#include "common/files/Log.h"
#include "common/files/MakeFolders.h"
#include "common/files/Paths.h"
#include "common/files/WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool IsWhiteSpace(wchar_t c)
{
    // The Unicode white space characters, fixed here so the result never depends on the locale.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
        (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
        c == 0x3000;
}

// The whole file as wide text: UTF-16LE with its mark as the files are written (every code
// unit kept as it is), UTF-8 with or without a mark as editors save them. Anything else (an
// ANSI or big-endian file) is not understood and must not be overwritten.
bool DecodeText(std::string_view bytes, std::wstring& text)
{
    text.clear();
    if (bytes.starts_with(kUtf16LeMark)) {
        bytes.remove_prefix(kUtf16LeMark.size());
        // A lone last byte is no code unit.
        text = CodePage::Utf16LeToWideKeepingUnits(bytes.substr(0, bytes.size() & ~size_t{1}));
        return true;
    }
    const bool marked = bytes.starts_with(kUtf8Mark);
    if (marked) {
        bytes.remove_prefix(kUtf8Mark.size());
    }
    bool valid = true;
    text = CodePage::Utf8ToWide(bytes, &valid);
    // Zero characters mean UTF-16 without its mark, not text.
    if (!valid || (!marked && text.find(L'\0') != std::wstring::npos)) {
        text.clear();
        return false;
    }
    return true;
}

// Read-only as a person means it: no write right for us, or no write bit for anybody
// (which a privileged process would otherwise write through). A link is none of these: the
// save refuses it for what it is.
bool IsReadOnly(const Below::Place& place)
{
    const std::optional<struct stat> st = Below::StatOf(place.folder, place.name);
    if (!st || S_ISLNK(st->st_mode)) {
        return false; // missing: a save creates it
    }
    return (st->st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
        ::faccessat(place.folder.Fd(), place.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0;
}

// A save puts a new file beside the old one and renames it over it.
bool FolderTakesNewFiles(const Below::Place& place)
{
    return ::faccessat(place.folder.Fd(), ".", W_OK | X_OK, AT_EACCESS) == 0;
}

std::wstring ErrorText(int error)
{
    return SystemErrorText(error);
}

// Never destroyed: the stores save (and may meet a problem) at exit, after statics made
// later than them are gone.
std::mutex& HandlerMutex()
{
    static auto* const m = new std::mutex;
    return *m;
}

SettingsProblemHandler& Handler()
{
    static auto* const handler = new SettingsProblemHandler;
    return *handler;
}

void LogProblem(const SettingsProblem& problem)
{
    // Start-up meets most problems before the main window makes the log folder.
    std::error_code ec;
    MakeFolders(Paths::ProgramFolder() / "log", ec);
    WriteLog(L"Settings file " + problem.file + (problem.reading ? L" cannot be read: " : L" cannot be saved: ") +
             problem.reason + L". Changes of this run will not be kept.");
}

} // namespace

void SetSettingsProblemHandler(SettingsProblemHandler handler)
{
    std::lock_guard lock(HandlerMutex());
    Handler() = std::move(handler);
}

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
        return CodePage::WideToU16KeepingUnits(std::wstring_view(left).substr(i)) <
            CodePage::WideToU16KeepingUnits(std::wstring_view(right).substr(i));
    }
    return left.size() < right.size();
}

CUnicodeIniFile::CUnicodeIniFile(std::wstring path)
    : m_path(std::move(path))
{
    // Nobody can reach the store before it is built: a problem met here is announced by
    // the first CheckSavable.
    std::lock_guard lock(m_mutex);
    if (ParseLocked() != ReadStatus::Missing) {
        return;
    }
    // A missing file is created at once, holding only the byte-order mark.
    const std::filesystem::path file = Paths::ResolveExisting(m_path);
    errno = 0;
    if (!AtomicFile::Create(file, kUtf16LeMark)) {
        const int error = errno;
        RecordProblem(false, L"it cannot be created (" + ErrorText(error) + L")");
    }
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
    bool saved = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_dirty) {
            return false;
        }
        saved = WriteLocked(m_path);
    }
    AnnounceProblem();
    return saved;
}

bool CUnicodeIniFile::WriteFile(const std::wstring& path)
{
    bool written = false;
    {
        std::lock_guard lock(m_mutex);
        written = WriteLocked(path);
    }
    AnnounceProblem();
    return written;
}

bool CUnicodeIniFile::WriteLocked(const std::wstring& path)
{
    const std::filesystem::path file = Paths::ResolveExisting(path);
    const bool ownFile = file == Paths::ResolveExisting(m_path);
    if (ownFile && m_unreadable) {
        return false; // its problem is recorded already
    }
    const std::string bytes = FileBytes();
    errno = 0;
    const Below::Place place = Below::Locate(file);
    if (ownFile && place && IsReadOnly(place)) {
        RecordProblem(false, L"it is read-only");
        return false;
    }
    // The store's own file keeps its mode only while the name still holds the file it read:
    // anything put in its place since gives way to a new file of the user's alone.
    const bool replaced = place && (ownFile ? Below::ReplaceKeepingModeOf(place.folder, place.name, bytes, m_fileRead)
                                            : Below::Replace(place.folder, place.name, bytes));
    if (!replaced) {
        const int error = errno;
        if (ownFile) {
            RecordProblem(false, error != 0 ? ErrorText(error) : std::wstring(L"it cannot be replaced"));
        }
        return false;
    }
    m_dirty = false;
    return true;
}

bool CUnicodeIniFile::Parse()
{
    bool read = false;
    {
        std::lock_guard lock(m_mutex);
        m_problem.reset();
        m_problemAnnounced = false;
        read = ParseLocked() == ReadStatus::Read;
    }
    AnnounceProblem();
    return read;
}

std::string CUnicodeIniFile::FileBytes() const
{
    std::lock_guard lock(m_mutex);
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
    bytes += CodePage::WideToUtf16LeKeepingUnits(text);
    return bytes;
}

CUnicodeIniFile::ReadStatus CUnicodeIniFile::ParseLocked()
{
    m_sections.clear();
    m_unreadable = false;

    m_fileRead.reset();
    const WholeFile file = ReadWholeFile(Paths::ResolveExisting(m_path));
    if (file.status == WholeFile::Status::Read) {
        m_fileRead = file.identity;
    }
    if (file.status == WholeFile::Status::Missing) {
        return ReadStatus::Missing;
    }
    if (file.status == WholeFile::Status::Refused || !ParseBytes(file.bytes)) {
        m_unreadable = true;
        RecordProblem(true, file.status == WholeFile::Status::Refused
                                ? file.reason
                                : L"it is neither UTF-16LE with a byte-order mark nor UTF-8 text");
        return ReadStatus::Unreadable;
    }
    return ReadStatus::Read;
}

bool CUnicodeIniFile::ParseBytes(std::string_view bytes)
{
    std::lock_guard lock(m_mutex);
    m_sections.clear();
    std::wstring text;
    if (!DecodeText(bytes, text)) {
        return false;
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

bool CUnicodeIniFile::CheckSavable()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_problem) {
            const Below::Place place = Below::Locate(Paths::ResolveExisting(m_path));
            if (!place) {
                RecordProblem(false, L"its folder cannot be reached (" + ErrorText(errno) + L")");
            } else if (IsReadOnly(place)) {
                RecordProblem(false, L"it is read-only");
            } else if (!FolderTakesNewFiles(place)) {
                RecordProblem(false, L"its folder cannot be written to");
            }
        }
    }
    AnnounceProblem();
    return !Problem().has_value();
}

std::optional<SettingsProblem> CUnicodeIniFile::Problem() const
{
    std::lock_guard lock(m_mutex);
    return m_problem;
}

void CUnicodeIniFile::RecordProblem(bool reading, std::wstring reason)
{
    if (m_problem) {
        return;
    }
    m_problem = SettingsProblem{Paths::ToWide(Paths::ResolveExisting(m_path)), std::move(reason), reading};
    LogProblem(*m_problem);
}

void CUnicodeIniFile::AnnounceProblem()
{
    std::optional<SettingsProblem> problem;
    {
        std::lock_guard lock(m_mutex);
        if (m_problem && !m_problemAnnounced) {
            problem = m_problem;
        }
    }
    if (!problem) {
        return;
    }
    SettingsProblemHandler handler;
    {
        std::lock_guard lock(HandlerMutex());
        handler = Handler();
    }
    if (handler) {
        {
            std::lock_guard lock(m_mutex);
            m_problemAnnounced = true;
        }
        handler(*problem);
    }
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
    static CUnicodeIniFile store(L"SpO2.ini");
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
