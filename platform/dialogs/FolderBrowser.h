// Asks the user for a folder: the folder chooser (folders only, a FileChooser) with a title,
// opened on an initial folder; the answer is the folder typed or picked. Tests answer in place
// of a person with ScopedFolderBrowserResponder.
#pragma once

#include <functional>
#include <optional>
#include <string>

class QFileDialog;
class QWidget;

struct FolderBrowseRequest {
    std::wstring title;
    std::wstring initialFolder;
};

// The chosen folder's path; empty when the user cancelled.
std::wstring BrowseForFolder(QWidget* owner, const std::wstring& title, const std::wstring& initialFolder);

// Answers in place of a person: gets the request and the built chooser (not shown), returns
// the chosen folder, or nothing for Cancel.
using FolderBrowserResponder = std::function<std::optional<std::wstring>(const FolderBrowseRequest&, QFileDialog&)>;

// Installs a responder for as long as the object lives; the previous one comes back after.
class ScopedFolderBrowserResponder {
public:
    explicit ScopedFolderBrowserResponder(FolderBrowserResponder responder);
    ~ScopedFolderBrowserResponder();
    ScopedFolderBrowserResponder(const ScopedFolderBrowserResponder&) = delete;
    ScopedFolderBrowserResponder& operator=(const ScopedFolderBrowserResponder&) = delete;

private:
    FolderBrowserResponder m_previous;
};
