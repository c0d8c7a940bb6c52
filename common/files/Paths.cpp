#include "common/files/Paths.h"

#include "common/text/CodePage.h"
#include "common/text/TextCase.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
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

// A program folder and its descriptor, once it could be opened.
struct Held {
    std::filesystem::path path;
    FolderHandle folder;
};

Held& OverrideFolder()
{
    static Held held;
    return held;
}

Held& ExecutableFolder()
{
    static Held held;
    return held;
}

std::filesystem::path ExecutablePath()
{
    // /proc/self/exe has no length limit of its own; grow the buffer until it fits.
    std::vector<char> buffer(512);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return {};
        }
        if (static_cast<size_t>(n) < buffer.size()) {
            return std::filesystem::path(std::string(buffer.data(), static_cast<size_t>(n)));
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The folder that holds the running executable, opened: the executable's place is read anew
// until the folder opened holds that very file, since a rename may come between the two.
void HoldExecutableFolder(Held& held)
{
    struct stat running {};
    const bool known = ::stat("/proc/self/exe", &running) == 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::filesystem::path executable = ExecutablePath();
        if (executable.empty()) {
            std::error_code ec;
            held.path = std::filesystem::current_path(ec);
            held.folder = Below::OpenRoot(held.path);
            return;
        }
        held.path = executable.parent_path();
        held.folder = Below::OpenRoot(held.path);
        struct stat found {};
        if (!known || !held.folder ||
            (::fstatat(held.folder.Fd(), executable.filename().c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
             found.st_dev == running.st_dev && found.st_ino == running.st_ino)) {
            return;
        }
    }
}

// The program folder in force, held when it can be (a folder set before it is made is held
// at its first use once there). Under FolderMutex.
Held& InForce()
{
    Held& set = OverrideFolder();
    if (!set.path.empty()) {
        if (!set.folder) {
            set.folder = Below::OpenRoot(set.path);
        }
        return set;
    }
    Held& executable = ExecutableFolder();
    if (executable.path.empty()) {
        HoldExecutableFolder(executable);
    } else if (!executable.folder) {
        executable.folder = Below::OpenRoot(executable.path);
    }
    return executable;
}

std::filesystem::path Absolute(const std::filesystem::path& path)
{
    std::error_code ignored;
    const std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path, ignored);
    return absolute.lexically_normal();
}

// The path's part below the program folder, or none when it lies elsewhere.
std::optional<std::filesystem::path> RelativeBelow(const std::filesystem::path& path, const std::filesystem::path& program)
{
    if (program.empty()) {
        return std::nullopt;
    }
    std::filesystem::path relative = Absolute(path).lexically_relative(Absolute(program));
    if (relative.empty() || *relative.begin() == "..") {
        return std::nullopt;
    }
    return relative;
}

// The path through the held program folder's descriptor as `proc` ("self" or a process id)
// names it; the path itself when it lies elsewhere or the folder is not held.
std::filesystem::path ReachedAs(const std::filesystem::path& path, const std::string& proc)
{
    std::lock_guard lock(FolderMutex());
    const Held& held = InForce();
    const std::optional<std::filesystem::path> relative = held.folder ? RelativeBelow(path, held.path) : std::nullopt;
    if (!relative) {
        return path;
    }
    const std::filesystem::path through = "/proc/" + proc + "/fd/" + std::to_string(held.folder.Fd());
    return *relative == "." ? through : through / *relative;
}

} // namespace

std::filesystem::path ProgramFolder()
{
    std::lock_guard lock(FolderMutex());
    Held& set = OverrideFolder();
    if (!set.path.empty()) {
        return set.path;
    }
    Held& executable = ExecutableFolder();
    if (executable.path.empty()) {
        HoldExecutableFolder(executable);
    }
    return executable.path;
}

void SetProgramFolder(const std::filesystem::path& folder)
{
    std::lock_guard lock(FolderMutex());
    OverrideFolder() = Held{folder, folder.empty() ? FolderHandle() : Below::OpenRoot(folder)};
}

FolderHandle HeldProgramFolder()
{
    std::lock_guard lock(FolderMutex());
    const Held& held = InForce();
    if (held.path.empty()) {
        errno = ENOENT;
    }
    // When not held, it was opened anew just now and failed: errno tells why.
    return held.folder;
}

void HoldProgramFolder()
{
    std::lock_guard lock(FolderMutex());
    InForce();
}

std::optional<std::filesystem::path> BelowProgramFolder(const std::filesystem::path& path)
{
    return RelativeBelow(path, ProgramFolder());
}

std::filesystem::path Reached(const std::filesystem::path& path)
{
    return ReachedAs(path, "self");
}

std::filesystem::path ReachedByOthers(const std::filesystem::path& path)
{
    return ReachedAs(path, std::to_string(::getpid()));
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
    if (std::filesystem::exists(Reached(path), ec)) {
        return path;
    }
    // What is found keeps the path as given; it is looked for through the held program
    // folder when it lies below it.
    std::filesystem::path found = path.root_path();
    std::filesystem::path looked = found;
    std::filesystem::path rest = path.relative_path();
    if (const auto below = BelowProgramFolder(path); below && path.is_absolute()) {
        found = ProgramFolder();
        looked = Reached(found);
        rest = *below;
    }
    for (const auto& part : rest) {
        if (part.empty()) {
            continue;
        }
        if (part == "." || part == ".." || std::filesystem::exists(looked / part, ec)) {
            found /= part;
            looked /= part;
            continue;
        }
        const std::wstring wanted = ToWide(part);
        bool matched = false;
        for (const auto& entry : std::filesystem::directory_iterator(looked.empty() ? "." : looked, ec)) {
            if (TextCase::EqualsIgnoringCase(ToWide(entry.path().filename()), wanted)) {
                found /= entry.path().filename();
                looked /= entry.path().filename();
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
