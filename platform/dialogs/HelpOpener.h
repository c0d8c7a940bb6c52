// Opens a help file with the desktop's viewer for its type, but only a file that exists
// inside the program's folder: a language file can name anything, and the desktop would
// run or open whatever it is given. Where no viewer opens it (a machine without a browser),
// an HTML manual opens in the program's own help window. Tests capture what the desktop
// would be asked to open (ScopedUrlOpener).
#pragma once

#include <QUrl>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QWidget;

// The help file `name` (relative to the program folder, either separator) names, as a full
// path, when it is an existing regular file inside that folder (links followed); nothing
// otherwise.
std::optional<std::filesystem::path> HelpFileInside(const std::filesystem::path& programFolder, const std::wstring& name);

// Opens the help file with the desktop's viewer, else, for an HTML page, in the help window (a
// window of the owner's). False when it is not a file inside the folder, or nothing could
// show it (the caller shows its "no help" message).
bool OpenHelpFile(QWidget* owner, const std::filesystem::path& programFolder, const std::wstring& name);

// What opens a URL: the desktop's services, or a test's capture.
using UrlOpener = std::function<bool(const QUrl&)>;

// Installs an opener for as long as the object lives; the previous one comes back after.
class ScopedUrlOpener {
public:
    explicit ScopedUrlOpener(UrlOpener opener);
    ~ScopedUrlOpener();
    ScopedUrlOpener(const ScopedUrlOpener&) = delete;
    ScopedUrlOpener& operator=(const ScopedUrlOpener&) = delete;

private:
    UrlOpener m_previous;
};
