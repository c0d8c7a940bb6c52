#include "platform/dialogs/HelpOpener.h"

#include "platform/Launcher.h"
#include "platform/dialogs/HelpWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

#include <algorithm>
#include <system_error>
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

// The desktop's opener: xdg-open starts the viewer the desktop names for the file (Qt's own
// choice too). Its end is watched: a start alone says nothing of whether a viewer took the
// file, and without one xdg-open says "no method available for opening" and ends with 3.
void OpenWithTheDesktop(const QUrl& url, const UrlOpened& opened)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        opened(false);
        return;
    }
    const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    const QString folder = url.isLocalFile() ? QFileInfo(target).absolutePath() : QDir::homePath();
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
