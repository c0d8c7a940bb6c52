#include "common/files/Paths.h"

#include "common/text/CodePage.h"
#include "common/text/TextCase.h"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace Paths {
namespace {

std::mutex& FolderMutex()
{
    static std::mutex m;
    return m;
}

std::filesystem::path& OverrideFolder()
{
    static std::filesystem::path folder;
    return folder;
}

std::filesystem::path ExecutableFolder()
{
    // /proc/self/exe has no length limit of its own; grow the buffer until it fits.
    std::vector<char> buffer(512);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            std::error_code ec;
            return std::filesystem::current_path(ec);
        }
        if (static_cast<size_t>(n) < buffer.size()) {
            return std::filesystem::path(std::string(buffer.data(), static_cast<size_t>(n))).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

std::filesystem::path ProgramFolder()
{
    std::lock_guard lock(FolderMutex());
    if (!OverrideFolder().empty()) {
        return OverrideFolder();
    }
    static const std::filesystem::path folder = ExecutableFolder();
    return folder;
}

void SetProgramFolder(const std::filesystem::path& folder)
{
    std::lock_guard lock(FolderMutex());
    OverrideFolder() = folder;
}

std::wstring ToNativeSeparators(std::wstring_view windowsPath)
{
    std::wstring out(windowsPath);
    std::replace(out.begin(), out.end(), L'\\', L'/');
    return out;
}

std::filesystem::path FromWide(std::wstring_view text)
{
    return std::filesystem::path(CodePage::WideToUtf8KeepingBytes(text));
}

std::wstring ToWide(const std::filesystem::path& path)
{
    return CodePage::Utf8ToWideKeepingBytes(path.native());
}

std::filesystem::path Resolve(std::wstring_view windowsPath)
{
    std::filesystem::path native = FromWide(ToNativeSeparators(windowsPath));
    if (native.is_absolute()) {
        return native.lexically_normal();
    }
    // Keep a trailing separator: callers append file names to folder strings.
    return (ProgramFolder() / native).lexically_normal();
}

std::optional<std::filesystem::path> FindIgnoringCase(const std::filesystem::path& path)
{
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        return path;
    }
    std::filesystem::path found = path.root_path();
    for (const auto& part : path.relative_path()) {
        if (part.empty()) {
            continue;
        }
        const std::filesystem::path exact = found / part;
        if (part == "." || part == ".." || std::filesystem::exists(exact, ec)) {
            found = exact;
            continue;
        }
        const std::wstring wanted = ToWide(part);
        bool matched = false;
        for (const auto& entry : std::filesystem::directory_iterator(found.empty() ? "." : found, ec)) {
            if (TextCase::EqualsIgnoringCase(ToWide(entry.path().filename()), wanted)) {
                found = entry.path();
                matched = true;
                break;
            }
        }
        if (!matched) {
            return std::nullopt;
        }
    }
    return found;
}

std::filesystem::path ResolveExisting(std::wstring_view windowsPath)
{
    const std::filesystem::path resolved = Resolve(windowsPath);
    if (auto found = FindIgnoringCase(resolved)) {
        return *found;
    }
    return resolved;
}

} // namespace Paths
