#include "platform/dialogs/HelpWindow.h"

#include "platform/dialogs/HelpOpener.h"
#include "platform/dialogs/WindowPlace.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

QUrl UrlOf(const std::filesystem::path& file)
{
    return QUrl::fromLocalFile(QFile::decodeName(file.c_str()));
}

} // namespace

QRect HelpWindowPlace(QSize size, const QMargins& frame, const QRect& over, const QRect& available)
{
    QRect outer(QPoint(0, 0), size.grownBy(frame));
    outer.moveCenter(over.isEmpty() ? available.center() : over.center());
    return KeptWithin(outer.marginsRemoved(frame), frame, available);
}

bool ShowsInHelpWindow(const std::filesystem::path& file)
{
    const QString suffix = QFile::decodeName(file.extension().c_str()).toLower();
    return suffix == QStringLiteral(".html") || suffix == QStringLiteral(".htm");
}

CHelpWindow::CHelpWindow(QWidget* owner, std::filesystem::path programFolder, std::filesystem::path file)
    // A window of the owner's: usable while the owner runs modally, and gone with it.
    : QWidget(owner ? owner->window() : nullptr, Qt::Window),
      m_programFolder(std::move(programFolder)),
      m_file(std::move(file)),
      m_browser(new QTextBrowser(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("HelpWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    // The browser would follow any link on its own, to any file; the window decides.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &CHelpWindow::FollowLink);
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = m_browser->documentTitle().trimmed();
        setWindowTitle(title.isEmpty() ? QFile::decodeName(m_file.filename().c_str()) : title);
    });
    m_browser->setSource(UrlOf(m_file));
    // Over the owner's window, its frame taken for this one's until the window manager has
    // drawn that (a frameless owner gives none): then the window is placed again.
    const QWidget* ownerWindow = owner && owner->window()->isVisible() ? owner->window() : nullptr;
    const QScreen* screen = ownerWindow ? ownerWindow->screen() : QApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    m_wanted = QSize(std::min(900, available.width() * 3 / 4), available.height() * 4 / 5);
    if (ownerWindow) {
        m_over = ownerWindow->geometry().marginsAdded(WindowFrameOf(*ownerWindow));
    }
    setGeometry(HelpWindowPlace(m_wanted, ownerWindow ? WindowFrameOf(*ownerWindow) : QMargins(), m_over, available));
    // Placed again with its own frame once the window manager has drawn it.
    PlaceWhenFramed(*this, [this](const QMargins& frame) {
        return HelpWindowPlace(m_wanted, frame, m_over, this->screen()->availableGeometry());
    });
}

void CHelpWindow::FollowLink(const QUrl& link)
{
    // An anchor of the shown page, too, is a page inside the program folder.
    const QUrl target = m_browser->source().resolved(link);
    if (!target.isLocalFile()) {
        return;
    }
    const std::optional<std::filesystem::path> page =
        HelpFileInside(m_programFolder, target.toLocalFile().toStdWString());
    if (page && ShowsInHelpWindow(*page)) {
        QUrl url = UrlOf(*page);
        url.setFragment(target.fragment());
        m_browser->setSource(url);
    }
}

CHelpWindow* ShowHelpWindow(QWidget* owner, const std::filesystem::path& programFolder,
                            const std::filesystem::path& file)
{
    CHelpWindow* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // A closed window is hidden until it is deleted: not that one.
        if (auto* shown = dynamic_cast<CHelpWindow*>(widget); shown && shown->isVisible() && shown->File() == file) {
            window = shown;
        }
    }
    if (!window) {
        window = new CHelpWindow(owner, programFolder, file);
    }
    if (window->isMinimized()) {
        window->showNormal();
    } else {
        window->show();
    }
    window->raise();
    window->activateWindow();
    return window;
}
