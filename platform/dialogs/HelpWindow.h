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

// Where a window whose client area is `size`, with `frame` round it, goes: centred over
// `over` (the owner's window with its frame; the middle of the area when empty), then moved,
// and made smaller where it is larger, so that it lies with its frame wholly within
// `available`. The client area's place.
QRect HelpWindowPlace(QSize size, const QMargins& frame, const QRect& over, const QRect& available);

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
    QSize m_wanted;   // the client area's size, where the screen has room for it
    QRect m_over;     // the owner's window with its frame; none without an owner
};

// Shows the manual in its window, a new one or the one already open for it, and brings it
// forward; the window.
CHelpWindow* ShowHelpWindow(QWidget* owner, const std::filesystem::path& programFolder,
                            const std::filesystem::path& file);
