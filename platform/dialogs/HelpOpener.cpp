#include "platform/dialogs/HelpOpener.h"

#include "platform/Descriptor.h"
#include "platform/Diagnostics.h"
#include "platform/Launcher.h"
#include "platform/SingleInstance.h"
#include "platform/dialogs/HelpWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

UrlOpener& Opener()
{
    static UrlOpener opener;
    return opener;
}

// True when `path` is `folder` itself or lies below it (both canonical).
bool IsInside(const std::filesystem::path& folder, const std::filesystem::path& path)
{
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

// Copies the file whole from one descriptor to the other.
bool CopyBytes(int from, int to)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0) {
            return true;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(to, buffer + written, static_cast<size_t>(got - written));
            if (put < 0 && errno != EINTR) {
                return false;
            }
            written += put > 0 ? put : 0;
        }
    }
}

} // namespace

std::optional<std::filesystem::path> CopyForViewer(const std::filesystem::path& file)
{
    // The folder of the user's alone that the single-copy claim lives in: no one else may
    // enter it, so no one puts anything under the copy's name or renames a folder on its way.
    const QString runtime = PrivateRuntimeFolder().path;
    if (runtime.isEmpty()) {
        return std::nullopt;
    }
    const std::filesystem::path folder = std::filesystem::path(QFile::encodeName(runtime).toStdString()) / "manuals";
    const Descriptor source(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (source.Get() < 0 || ::fstat(source.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    const Descriptor parent(::open(QFile::encodeName(runtime).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (parent.Get() < 0 || (::mkdirat(parent.Get(), "manuals", 0700) != 0 && errno != EEXIST)) {
        return std::nullopt;
    }
    const Descriptor manuals(::openat(parent.Get(), "manuals", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat own {};
    if (manuals.Get() < 0 || ::fstat(manuals.Get(), &own) != 0 || own.st_uid != ::geteuid() || (own.st_mode & 077) != 0) {
        return std::nullopt;
    }
    // Written whole under a name of this process's own, then put in place in one rename: a
    // viewer still showing the older copy keeps it.
    const std::string name = file.filename().native();
    const std::string temporary = "." + name + "." + std::to_string(::getpid()) + ".tmp";
    ::unlinkat(manuals.Get(), temporary.c_str(), 0);
    bool copied = false;
    {
        const Descriptor copy(::openat(manuals.Get(), temporary.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        copied = copy.Get() >= 0 && CopyBytes(source.Get(), copy.Get());
    }
    if (!copied || ::renameat(manuals.Get(), temporary.c_str(), manuals.Get(), name.c_str()) != 0) {
        ::unlinkat(manuals.Get(), temporary.c_str(), 0);
        return std::nullopt;
    }
    return folder / name;
}

namespace {

// The desktop's opener: xdg-open starts the viewer the desktop names for the file (Qt's own
// choice too). Its end is watched: a start alone says nothing of whether a viewer took the
// file, and without one xdg-open says "no method available for opening" and ends with 3. A
// file is handed as a copy of the user's alone (CopyForViewer), which the viewer, a process of
// its own that may outlive this one, reads whatever is renamed and after this program ends.
void OpenWithTheDesktop(const QUrl& url, const UrlOpened& opened)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        opened(false);
        return;
    }
    QString target = url.toString(QUrl::FullyEncoded);
    QString folder = QDir::homePath();
    if (url.isLocalFile()) {
        const std::optional<std::filesystem::path> copy =
            CopyForViewer(std::filesystem::path(QFile::encodeName(url.toLocalFile()).toStdString()));
        if (!copy) {
            PlatformLog(L"The manual could not be copied for the viewer: " + url.toLocalFile().toStdWString());
            opened(false);
            return;
        }
        target = QFile::decodeName(copy->c_str());
        folder = QFile::decodeName(copy->parent_path().c_str());
    }
    const LaunchRequest request{std::filesystem::path(QFile::encodeName(opener).toStdString()),
                                {target.toStdWString()},
                                std::filesystem::path(QFile::encodeName(folder).toStdString())};
    if (!GetLauncher().StartWatched(request, opened)) {
        opened(false);
    }
}

} // namespace

std::optional<std::filesystem::path> HelpFileInside(const std::filesystem::path& programFolder, const std::wstring& name)
{
    if (name.empty()) {
        return std::nullopt;
    }
    std::wstring relative = name;
    std::replace(relative.begin(), relative.end(), L'\\', L'/');
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::canonical(programFolder, ec);
    if (ec) {
        return std::nullopt;
    }
    // canonical follows links and "..", so what is compared is where the file really is.
    const std::filesystem::path file = std::filesystem::canonical(folder / std::filesystem::path(relative), ec);
    if (ec || !std::filesystem::is_regular_file(file, ec) || ec || file == folder || !IsInside(folder, file)) {
        return std::nullopt;
    }
    // Named below the folder as given: a held folder's path keeps leading to that folder after
    // a rename, where its canonical path leads to whatever takes the old name.
    return programFolder / file.lexically_relative(folder);
}

void OpenHelpFile(QWidget* owner, const std::filesystem::path& programFolder, const std::wstring& name,
                  std::function<void()> nothingShown)
{
    const std::optional<std::filesystem::path> file = HelpFileInside(programFolder, name);
    if (!file) {
        nothingShown();
        return;
    }
    const QUrl url = QUrl::fromLocalFile(QFile::decodeName(file->c_str()));
    // The opener may end long after this returns, when the owner may have gone.
    const bool owned = owner != nullptr;
    UrlOpened opened = [owned, owner = QPointer<QWidget>(owner), programFolder, file = *file,
                        nothingShown = std::move(nothingShown)](bool done) {
        if (done || (owned && !owner)) {
            return;
        }
        if (ShowsInHelpWindow(file)) {
            ShowHelpWindow(owner, programFolder, file);
        } else {
            nothingShown();
        }
    };
    const UrlOpener opener = Opener();
    if (opener) {
        opener(url, std::move(opened));
    } else {
        OpenWithTheDesktop(url, opened);
    }
}

ScopedUrlOpener::ScopedUrlOpener(UrlOpener opener) : m_previous(std::exchange(Opener(), std::move(opener))) {}

ScopedUrlOpener::ScopedUrlOpener(std::function<bool(const QUrl&)> answersAtOnce)
    : ScopedUrlOpener(UrlOpener([answersAtOnce = std::move(answersAtOnce)](const QUrl& url, const UrlOpened& opened) {
          opened(answersAtOnce(url));
      }))
{
}

ScopedUrlOpener::~ScopedUrlOpener()
{
    Opener() = std::move(m_previous);
}
