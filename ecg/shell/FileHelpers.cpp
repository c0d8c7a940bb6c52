/*
 * Thin wrappers over std::filesystem and the shared path helpers for the pages' wide paths, plus
 * builders of the user's refusal messages and a tally that folds repeated refusals into one line
 * per cause. Every path goes through Native, which drops one trailing separator and resolves it,
 * so "dir/" and "dir" name the same place. The message builders look up a language text by key and
 * fill it with FormatText. Filesystem calls take an error_code and turn failures into false, zero
 * or an empty listing rather than exceptions.
 */
#include "ecg/shell/FileHelpers.h"

#include "common/files/FolderHandle.h"
#include "common/files/Log.h"
#include "common/files/MakeFolders.h"
#include "common/files/Paths.h"
#include "common/text/CodePage.h"
#include "ecg/shell/LanguageTable.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path Native(const std::wstring& path)
{
    std::wstring text = path;
    // The size check keeps a lone "/" as the root instead of turning it into an empty path.
    if (!text.empty() && (text.back() == L'\\' || text.back() == L'/') && text.size() > 1) {
        text.pop_back();
    }
    return Paths::Resolve(text);
}

} // namespace

void ListFiles(const std::wstring& folder, std::vector<std::wstring>& names, const std::wstring& pattern)
{
    std::error_code ec;
    // Converted keeping bytes so that fnmatch compares the pattern with the narrow file names byte
    // for byte.
    const std::string glob = CodePage::WideToUtf8KeepingBytes(pattern);
    // With the error_code overload an unreadable folder yields no entries instead of throwing, and
    // names keeps what it held.
    for (const fs::directory_entry& entry : fs::directory_iterator(Paths::Reached(Native(folder)), ec)) {
        const std::string name = entry.path().filename().string();
        // A leading dot excludes ".", ".." and hidden files; is_regular_file excludes folders and
        // other non-regular entries.
        if (name.empty() || name[0] == '.' || !entry.is_regular_file(ec)) {
            continue;
        }
        if (::fnmatch(glob.c_str(), name.c_str(), 0) != 0) {
            continue;
        }
        std::wstring wide = Paths::ToWide(entry.path().filename());
        // Exactly four characters are dropped whatever the pattern, which removes the extension
        // for a pattern like "*.ini"; a name shorter than four becomes empty.
        wide.resize(wide.size() >= 4 ? wide.size() - 4 : 0);
        names.push_back(wide);
    }
}

bool FolderExists(const std::wstring& path)
{
    if (path.empty()) {
        return false;
    }
    const fs::path native = Native(path);
    std::error_code ec;
    // The file system here compares names exactly, as the check asks.
    return fs::is_directory(Paths::Reached(native), ec) && native.filename() != ".";
}

bool CreateFolderPath(const std::wstring& path)
{
    if (path.empty()) {
        return false;
    }
    // An existing folder returns at once; MakeFolders runs only for a missing one.
    if (FolderExists(path)) {
        return true;
    }
    std::error_code ec;
    // The error code is discarded; the caller learns only success or failure.
    return MakeFolders(Native(path), ec);
}

std::wstring RefusalReason(int error)
{
    // The seam's own refusals come in Talvix's language (UseTalvixWordsForFileRefusals).
    return SystemErrorText(error);
}

std::wstring FolderRefusalReason(int error)
{
    // Four known errors map to language keys; any other error leaves key null.
    const wchar_t* key = error == ELOOP                ? L"LinkInFolderPlace"
                         : error == kOthersFolderError ? L"OthersFolderInFolderPlace"
                         : error == kOthersLinkError   ? L"OthersLinkInFolderPlace"
                         : error == kSharedFolderLinkError ? L"SharedFolderLinkInFolderPlace"
                                                       : nullptr;
    const std::wstring words = key ? GetLanguageText(key) : std::wstring();
    // Empty words, from a null key or a text the language lacks, fall back to the system's
    // wording.
    return words.empty() ? RefusalReason(error) : words;
}

std::wstring FolderRefusedText(const std::wstring& folder, int error)
{
    return FormatText(GetLanguageText(L"CaseFolderRefused"), {folder, FolderRefusalReason(error)});
}

std::wstring FolderKeptText(const std::wstring& folder, int error)
{
    return FormatText(GetLanguageText(L"CaseFolderKept"), {folder, FolderRefusalReason(error)});
}

std::wstring CaseFoldersKeptText(const std::wstring& dayFolder, int error)
{
    return FormatText(GetLanguageText(L"CaseFoldersKept"), {dayFolder, FolderRefusalReason(error)});
}

std::wstring FileRefusedText(const std::wstring& file, int error)
{
    return FormatText(GetLanguageText(L"FileRefused"), {file, RefusalReason(error)});
}

std::wstring StoreFailureText(const std::optional<RefusedFile>& atFault, const std::wstring& said)
{
    if (!atFault) {
        // Without a file at fault, the store's own message is shown unchanged.
        return said;
    }
    const std::wstring path = Paths::ToWide(atFault->path);
    switch (atFault->step) {
    case RefusedFile::Step::Write:
        return FormatText(GetLanguageText(L"StoreReadOnly"), {path, RefusalReason(atFault->error)});
    case RefusedFile::Step::Make:
        return FormatText(GetLanguageText(L"JournalNotMade"), {path, RefusalReason(atFault->error)});
    case RefusedFile::Step::Open:
        // Open, like any other step value, ends in the generic file-refused text below.
        break;
    }
    return FileRefusedText(path, atFault->error);
}

void CauseTally::Add(const std::wstring& where, const std::wstring& why, const std::wstring& words,
                     const std::wstring& together)
{
    // Every call counts toward Cases(), even for a cause already met; an entry is added only for a
    // new (where, why) pair.
    ++m_cases;
    for (Entry& entry : m_entries) {
        // Matching uses only where and why; the words and together of a later case of a known
        // cause are ignored.
        if (entry.where == where && entry.why == why) {
            ++entry.cases;
            return;
        }
    }
    m_entries.push_back({where, why, words, together, 1});
}

std::wstring CauseTally::Text() const
{
    std::wstring text;
    for (const Entry& entry : m_entries) {
        if (!text.empty()) {
            text += L"\n";
        }
        // E.g. an entry met three times with single-line words becomes those words, a space, then
        // the CauseCount text filled with 3.
        const std::wstring& words = entry.cases > 1 && !entry.together.empty() ? entry.together : entry.words;
        text += words;
        if (entry.cases > 1) {
            // After words of several lines the count stands on a line of its own.
            text += (words.find(L'\n') == std::wstring::npos ? L" " : L"\n") +
                    FormatText(GetLanguageText(L"CauseCount"), {entry.cases});
        }
    }
    return text;
}

bool FileExists(const std::wstring& path)
{
    std::error_code ec;
    // An empty path returns false before Native is reached.
    return !path.empty() && fs::exists(Native(path), ec);
}

int GetFileLength(const std::wstring& path)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(Native(path), ec);
    if (ec) {
        return 0;
    }
    // Sizes above 0x7FFFFFFF are clamped to it; a read error gives 0, the same as an empty file.
    return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
}

std::wstring FormatInt(int value)
{
    return std::to_wstring(value);
}

std::wstring FormatDouble(double value, int decimals)
{
    // Decimals are clamped to 0..30; snprintf cuts its output to the buffer rather than running
    // past it.
    if (decimals < 0) {
        decimals = 0;
    }
    if (decimals > 30) {
        decimals = 30;
    }
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    // Each byte of the narrow output becomes one wide character.
    return std::wstring(buffer, buffer + std::strlen(buffer));
}

char* AllocAnsiCopy(const wchar_t* text)
{
    if (!text) {
        return nullptr;
    }
    const std::string ansi = CodePage::WideToAnsi(text);
    // Allocated with new[]; FreeAnsiCopy releases it with the matching delete[].
    char* copy = new char[ansi.size() + 1];
    std::memcpy(copy, ansi.data(), ansi.size());
    copy[ansi.size()] = '\0';
    return copy;
}

void FreeAnsiCopy(char** buffer)
{
    // A null pointer-to-pointer is ignored, and because the pointer is nulled, a second call on
    // the same pointer does nothing.
    if (buffer) {
        delete[] *buffer;
        *buffer = nullptr;
    }
}
