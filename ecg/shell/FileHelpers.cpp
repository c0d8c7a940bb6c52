#include "ecg/shell/FileHelpers.h"

#include "common/files/MakeFolders.h"
#include "common/files/Paths.h"
#include "common/text/CodePage.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path Native(const std::wstring& path)
{
    std::wstring text = path;
    if (!text.empty() && (text.back() == L'\\' || text.back() == L'/') && text.size() > 1) {
        text.pop_back();
    }
    return Paths::Resolve(text);
}

// Lets the owner remove what is inside (a read-only folder) or the file itself.
void MakeRemovable(const fs::path& path, bool folder)
{
    std::error_code ec;
    fs::permissions(path, folder ? fs::perms::owner_all : fs::perms::owner_write, fs::perm_options::add, ec);
}

bool RemoveTree(const fs::path& folder)
{
    std::error_code ec;
    MakeRemovable(folder, true);
    fs::directory_iterator it(folder, ec);
    if (ec) {
        return false;
    }
    bool ok = true;
    for (const fs::directory_entry& entry : it) {
        // A link is an entry of its own: it goes, what it points at stays.
        const bool isLink = entry.is_symlink(ec);
        if (!isLink && entry.is_directory(ec)) {
            if (ok && !RemoveTree(entry.path())) {
                ok = false;
            }
            continue;
        }
        if (!isLink) {
            MakeRemovable(entry.path(), false);
        }
        if (ok && !fs::remove(entry.path(), ec)) {
            ok = false;
        }
    }
    return ok && fs::remove(folder, ec);
}

} // namespace

void ListFiles(const std::wstring& folder, std::vector<std::wstring>& names, const std::wstring& pattern)
{
    std::error_code ec;
    const std::string glob = CodePage::WideToUtf8KeepingBytes(pattern);
    for (const fs::directory_entry& entry : fs::directory_iterator(Native(folder), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.' || !entry.is_regular_file(ec)) {
            continue;
        }
        if (::fnmatch(glob.c_str(), name.c_str(), 0) != 0) {
            continue;
        }
        std::wstring wide = Paths::ToWide(entry.path().filename());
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
    return fs::is_directory(native, ec) && native.filename() != ".";
}

bool CreateFolderPath(const std::wstring& path)
{
    if (path.empty()) {
        return false;
    }
    if (FolderExists(path)) {
        return true;
    }
    std::error_code ec;
    return MakeFolders(Native(path), ec);
}

// The folder, with ".." and links resolved, when it is a folder (not a link to one) strictly
// inside dataDir; nothing otherwise.
std::optional<fs::path> FolderInside(const std::wstring& path, const std::wstring& dataDir)
{
    if (path.empty() || dataDir.empty()) {
        return std::nullopt;
    }
    std::error_code ec;
    const fs::path given = Native(path);
    // The folder itself may not be a link: working through it would leave the data folder.
    if (fs::is_symlink(fs::symlink_status(given, ec)) || !fs::is_directory(fs::symlink_status(given, ec))) {
        return std::nullopt;
    }
    fs::path folder = fs::canonical(given, ec);
    if (ec) {
        return std::nullopt;
    }
    const fs::path root = fs::canonical(Native(dataDir), ec);
    if (ec) {
        return std::nullopt;
    }
    // Strictly inside: the root's every component, then at least one more.
    auto f = folder.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++f) {
        if (f == folder.end() || *f != *r) {
            return std::nullopt;
        }
    }
    if (f == folder.end()) {
        return std::nullopt;
    }
    return folder;
}

bool DeleteFolderTree(const std::wstring& path, const std::wstring& dataDir)
{
    const std::optional<fs::path> folder = FolderInside(path, dataDir);
    return folder && RemoveTree(*folder);
}

bool RenameFolderInPlace(const std::wstring& path, const std::wstring& newName, const std::wstring& dataDir)
{
    if (newName.empty() || newName == L"." || newName == L".." ||
        newName.find_first_of(L"/\\") != std::wstring::npos) {
        return false;
    }
    const std::optional<fs::path> folder = FolderInside(path, dataDir);
    if (!folder) {
        return false;
    }
    const fs::path target = folder->parent_path() / Paths::FromWide(newName);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec))) {
        return false; // a rename would replace an empty folder there
    }
    fs::rename(*folder, target, ec);
    return !ec;
}

bool IsFolderEmpty(const std::wstring& path)
{
    std::error_code ec;
    fs::directory_iterator it(Native(path), ec);
    return ec || it == fs::directory_iterator();
}

bool FileExists(const std::wstring& path)
{
    std::error_code ec;
    return !path.empty() && fs::exists(Native(path), ec);
}

int GetFileLength(const std::wstring& path)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(Native(path), ec);
    if (ec) {
        return 0;
    }
    return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
}

std::wstring FormatInt(int value)
{
    return std::to_wstring(value);
}

std::wstring FormatDouble(double value, int decimals)
{
    if (decimals < 0) {
        decimals = 0;
    }
    if (decimals > 30) {
        decimals = 30;
    }
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return std::wstring(buffer, buffer + std::strlen(buffer));
}

char* AllocAnsiCopy(const wchar_t* text)
{
    if (!text) {
        return nullptr;
    }
    const std::string ansi = CodePage::WideToAnsi(text);
    char* copy = new char[ansi.size() + 1];
    std::memcpy(copy, ansi.data(), ansi.size());
    copy[ansi.size()] = '\0';
    return copy;
}

void FreeAnsiCopy(char** buffer)
{
    if (buffer) {
        delete[] *buffer;
        *buffer = nullptr;
    }
}
