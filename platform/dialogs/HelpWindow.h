// The programs' own window for an HTML manual, for a machine where no other program opens
// it (no browser): Qt's text browser over the file, a window of the owner's that leaves the
// owner usable. Links move within the manual or to another HTML page inside the program
// folder; nothing else is followed. One window per manual: asked again, it comes forward.
#pragma once

#include <QWidget>

#include <filesystem>

class QTextBrowser;

// Whether the window shows the file: an HTML page.
bool ShowsInHelpWindow(const std::filesystem::path& file);

class CHelpWindow : public QWidget {
public:
    // `file` lies inside `programFolder` (HelpFileInside).
    CHelpWindow(QWidget* owner, std::filesystem::path programFolder, std::filesystem::path file);

    const std::filesystem::path& File() const { return m_file; }
    QTextBrowser& Browser() const { return *m_browser; }

    // Follows a link of the shown page, where it may go.
    void FollowLink(const QUrl& link);

private:
    std::filesystem::path m_programFolder;
    std::filesystem::path m_file;
    QTextBrowser* m_browser;
};

// Shows the manual in its window, a new one or the one already open for it, and brings it
// forward; the window.
CHelpWindow* ShowHelpWindow(QWidget* owner, const std::filesystem::path& programFolder,
                            const std::filesystem::path& file);
