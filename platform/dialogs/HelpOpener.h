// Opens a help file with the desktop's opener (xdg-open, started through the launcher and
// watched), but only a file that exists inside the program's folder: a language file can name
// anything, and the desktop would run or open whatever it is given. The viewer gets a copy of
// the file in the user's private runtime folder, which it reads after the program has ended
// too (a path through the program's held folder leads nowhere then). Where the opener cannot
// be started or fails (without a browser xdg-open says "no method available" and ends with 3),
// an HTML manual opens in the program's own help window. The opener is never waited for: its
// end arrives through the event loop. Tests put an opener of their own in place
// (ScopedUrlOpener), or script the launcher (ScopedLauncher).
#pragma once

#include <QUrl>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QWidget;

// The help file `name` (relative to the program folder, either separator) names, as a full
// path below `programFolder` as given, when it is an existing regular file inside that folder
// (links followed); nothing otherwise. The folder may be a held one's path (Paths::Reached),
// which leads to it whatever is renamed.
std::optional<std::filesystem::path> HelpFileInside(const std::filesystem::path& programFolder, const std::wstring& name);

// A copy of the file for a viewer of another process, made whole and put in place in one
// rename: "manuals/<its name>" in the user's private runtime folder (PrivateRuntimeFolder),
// where no one else may put or rename anything and which outlasts the program; a copy of the
// same name before it goes (a viewer still reading it keeps it). None when it cannot be made.
std::optional<std::filesystem::path> CopyForViewer(const std::filesystem::path& file);

// Opens the help file with the desktop's opener; when that fails, an HTML page opens in the
// help window (a window of the owner's). `nothingShown` runs when nothing could show it (it is
// not a file inside the folder, or the opener failed on a file the window does not show): at
// once, or when the opener has ended, but never once the owner has gone. The caller shows its
// "no help" message there.
void OpenHelpFile(QWidget* owner, const std::filesystem::path& programFolder, const std::wstring& name,
                  std::function<void()> nothingShown);

// Told once whether the URL opened: at once, or later from the event loop.
using UrlOpened = std::function<void(bool opened)>;
// What opens a URL: the desktop's opener, or a test's.
using UrlOpener = std::function<void(const QUrl& url, UrlOpened opened)>;

// Installs an opener for as long as the object lives; the previous one comes back after.
class ScopedUrlOpener {
public:
    explicit ScopedUrlOpener(UrlOpener opener);
    // An opener that answers at once whether the URL opened.
    explicit ScopedUrlOpener(std::function<bool(const QUrl&)> answersAtOnce);
    ~ScopedUrlOpener();
    ScopedUrlOpener(const ScopedUrlOpener&) = delete;
    ScopedUrlOpener& operator=(const ScopedUrlOpener&) = delete;

private:
    UrlOpener m_previous;
};
