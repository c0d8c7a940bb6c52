#include "common/files/Paths.h"

#include "common/text/CodePage.h"
#include "common/text/TextCase.h"
#include "platform/Descriptor.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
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

// The folder of the running executable: held only once checked to hold the executable.
struct ExecutableHeld : Held {
    bool looked = false;
    bool changing = false;
    int error = 0;
};

ExecutableHeld& ExecutableFolder()
{
    static ExecutableHeld held;
    return held;
}

// Why the executable's folder is not held: it kept changing, it could not be looked for, or
// it was not there.
int UnheldError(const ExecutableHeld& executable)
{
    return executable.changing ? ESTALE : executable.error != 0 ? executable.error : ENOENT;
}

// The folders handed to the program, held from its start.
std::vector<Held>& HandedFolders()
{
    static std::vector<Held> handed;
    return handed;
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
// until the folder opened holds that very file, since a rename may come between the two. A
// folder that never did is not held at all: going on with it would take another's settings
// and files for the program's own.
void HoldExecutableFolder(ExecutableHeld& held)
{
    held.looked = true;
    struct stat running {};
    if (::stat("/proc/self/exe", &running) != 0) {
        held.error = errno;
        return;
    }
    // What is told when none is held: the folder the program was first found in, as started.
    std::filesystem::path first;
    for (int look = 0; look < kProgramFolderTries; ++look) {
        errno = 0;
        const std::filesystem::path executable = ExecutablePath();
        if (executable.empty()) {
            held.error = errno != 0 ? errno : ENOENT;
            break;
        }
        held.path = executable.parent_path();
        if (first.empty()) {
            first = held.path;
        }
        FolderHandle folder = Below::OpenRoot(held.path);
        struct stat found {};
        if (!folder) {
            held.error = errno;
            continue;
        }
        if (::fstatat(folder.Fd(), executable.filename().c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
            found.st_dev == running.st_dev && found.st_ino == running.st_ino) {
            held.folder = std::move(folder);
            held.changing = false;
            held.error = 0;
            return;
        }
        held.changing = true;
    }
    held.path = first;
}

// The program folder in force, held when it can be (a folder set before it is made is held
// at its first use once there; the executable's folder only once checked). Under FolderMutex.
Held& InForce()
{
    Held& set = OverrideFolder();
    if (!set.path.empty()) {
        if (!set.folder) {
            set.folder = Below::OpenRoot(set.path);
        }
        return set;
    }
    ExecutableHeld& executable = ExecutableFolder();
    if (!executable.looked) {
        HoldExecutableFolder(executable);
    }
    return executable;
}

std::filesystem::path Absolute(const std::filesystem::path& path)
{
    std::error_code ignored;
    const std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path, ignored);
    return absolute.lexically_normal();
}

// The path's part below the folder, or none when it lies elsewhere.
std::optional<std::filesystem::path> RelativeBelow(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    if (folder.empty()) {
        return std::nullopt;
    }
    std::filesystem::path relative = Absolute(path).lexically_relative(Absolute(folder));
    if (relative.empty() || *relative.begin() == "..") {
        return std::nullopt;
    }
    return relative;
}

// The held folder that holds the path, the deepest of them (the program folder in force or
// one handed); its part below it. Under FolderMutex.
const Held* HolderOf(const Held& programFolder, const std::filesystem::path& path, std::filesystem::path& relative)
{
    const Held* holder = nullptr;
    size_t depth = 0;
    const auto consider = [&](const Held& held) {
        const std::optional<std::filesystem::path> below = RelativeBelow(path, held.path);
        if (!below) {
            return;
        }
        const std::filesystem::path root = Absolute(held.path);
        const auto parts = static_cast<size_t>(std::distance(root.begin(), root.end()));
        if (!holder || parts > depth) {
            holder = &held;
            depth = parts;
            relative = *below;
        }
    };
    consider(programFolder);
    for (const Held& handed : HandedFolders()) {
        consider(handed);
    }
    return holder;
}

} // namespace

std::filesystem::path ProgramFolder()
{
    std::lock_guard lock(FolderMutex());
    Held& set = OverrideFolder();
    if (!set.path.empty()) {
        return set.path;
    }
    ExecutableHeld& executable = ExecutableFolder();
    if (!executable.looked) {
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
    if (held.folder) {
        return held.folder;
    }
    // A folder set was opened anew just now and failed: errno tells why. The executable's
    // folder was never found to hold the executable, or could not be looked for.
    if (&held == &ExecutableFolder()) {
        errno = UnheldError(ExecutableFolder());
    }
    return {};
}

ProgramFolderHold HoldProgramFolder()
{
    std::lock_guard lock(FolderMutex());
    const Held& held = InForce();
    if (&held != &ExecutableFolder()) {
        return {true, held.path};
    }
    const ExecutableHeld& executable = ExecutableFolder();
    return {static_cast<bool>(executable.folder), executable.path, !executable.folder && executable.changing,
            executable.folder ? 0 : executable.error};
}

std::filesystem::path DescriptorPath(const FolderHandle& folder)
{
    return folder ? std::filesystem::path(ProcDescriptorPath(folder.Fd())) : std::filesystem::path();
}

void HoldFolder(const std::filesystem::path& path, FolderHandle folder)
{
    std::lock_guard lock(FolderMutex());
    std::vector<Held>& handed = HandedFolders();
    const std::filesystem::path absolute = Absolute(path);
    std::erase_if(handed, [&](const Held& held) { return held.path == absolute; });
    if (folder) {
        handed.push_back(Held{absolute, std::move(folder)});
    }
}

std::optional<HeldBelow> HeldFolderOf(const std::filesystem::path& path)
{
    std::lock_guard lock(FolderMutex());
    const Held& programFolder = InForce();
    // A folder set that could not be opened just now: why.
    const int opening = errno;
    std::filesystem::path relative;
    const Held* holder = HolderOf(programFolder, path, relative);
    if (!holder) {
        return std::nullopt;
    }
    HeldBelow below{holder->folder, holder->path, relative};
    if (!below.folder && holder == &ExecutableFolder()) {
        errno = UnheldError(ExecutableFolder());
    } else if (!below.folder) {
        errno = opening;
    }
    return below;
}

std::optional<std::filesystem::path> BelowProgramFolder(const std::filesystem::path& path)
{
    return RelativeBelow(path, ProgramFolder());
}

std::filesystem::path Reached(const std::filesystem::path& path)
{
    std::lock_guard lock(FolderMutex());
    std::filesystem::path relative;
    const Held* holder = HolderOf(InForce(), path, relative);
    if (!holder || !holder->folder) {
        return path;
    }
    const std::filesystem::path through = ProcDescriptorPath(holder->folder.Fd());
    return relative == "." ? through : through / relative;
}

std::filesystem::path NamedNow(const std::filesystem::path& path)
{
    if (path.empty()) {
        return path;
    }
    const std::optional<HeldBelow> below = HeldFolderOf(path);
    if (!below || !below->folder) {
        return path;
    }
    const std::filesystem::path now = PathOfDescriptor(below->folder.Fd());
    // A folder removed since has no name to tell.
    if (!now.is_absolute() || now.native().ends_with(" (deleted)")) {
        return path;
    }
    // Where the name the user knows still leads to the folder (through links of theirs, say),
    // it stays as they know it.
    std::error_code error;
    if (std::filesystem::canonical(below->root, error) == now && !error) {
        return path;
    }
    const std::filesystem::path relative = below->relative.lexically_normal();
    if (relative.empty() || relative == "." || relative == "./") {
        return path.has_filename() ? now : now / "";
    }
    return now / relative;
}

std::wstring NamedNowText(std::wstring_view windowsPath)
{
    const std::wstring native = ToNativeSeparators(windowsPath);
    if (native.empty() || native.front() != L'/') {
        return std::wstring(windowsPath);
    }
    const std::filesystem::path path = FromWide(native).lexically_normal();
    const std::filesystem::path named = NamedNow(path);
    if (named == path) {
        return std::wstring(windowsPath);
    }
    std::wstring text = ToWide(named);
    if (native.back() == L'/' && !text.empty() && text.back() != L'/') {
        text += L'/';
    }
    return text;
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
