#include "platform/dialogs/HelpOpener.h"

#include "platform/dialogs/HelpWindow.h"

#include <QDesktopServices>
#include <QFile>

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
    return file;
}

bool OpenHelpFile(QWidget* owner, const std::filesystem::path& programFolder, const std::wstring& name)
{
    const std::optional<std::filesystem::path> file = HelpFileInside(programFolder, name);
    if (!file) {
        return false;
    }
    const QUrl url = QUrl::fromLocalFile(QFile::decodeName(file->c_str()));
    const UrlOpener opener = Opener();
    if (opener ? opener(url) : QDesktopServices::openUrl(url)) {
        return true;
    }
    if (!ShowsInHelpWindow(*file)) {
        return false;
    }
    ShowHelpWindow(owner, programFolder, *file);
    return true;
}

ScopedUrlOpener::ScopedUrlOpener(UrlOpener opener) : m_previous(std::exchange(Opener(), std::move(opener))) {}

ScopedUrlOpener::~ScopedUrlOpener()
{
    Opener() = std::move(m_previous);
}
