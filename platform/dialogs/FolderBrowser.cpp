/*
 * Asks the user for a folder through a FileChooser limited to directories, or through the
 * responder while a ScopedFolderBrowserResponder lives. The function-local static responder is the
 * state that the scope swaps in and restores.
 */
#include "platform/dialogs/FolderBrowser.h"

#include "platform/dialogs/FileChooser.h"

#include <QStringList>

#include <utility>

namespace {

FolderBrowserResponder& Responder()
{
    static FolderBrowserResponder responder;
    return responder;
}

} // namespace

std::wstring BrowseForFolder(QWidget* owner, const std::wstring& title, const std::wstring& initialFolder)
{
    FileChooser dialog(owner, QString::fromStdWString(title), QString::fromStdWString(initialFolder));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const FolderBrowseRequest request{title, initialFolder};
    // A responder gets the built dialog instead of exec, and its nullopt becomes the empty string,
    // just as a cancel does.
    if (const FolderBrowserResponder responder = Responder()) {
        return responder(request, dialog).value_or(std::wstring());
    }
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    // The folder the chooser accepted (typed or picked) and checked as a folder.
    const QStringList chosen = dialog.Accepted().isEmpty() ? dialog.selectedFiles() : dialog.Accepted();
    return chosen.isEmpty() ? std::wstring() : chosen.front().toStdWString();
}

// std::exchange installs the new responder and keeps the previous one, so nested scopes must end
// in reverse order.
ScopedFolderBrowserResponder::ScopedFolderBrowserResponder(FolderBrowserResponder responder)
    : m_previous(std::exchange(Responder(), std::move(responder)))
{
}

ScopedFolderBrowserResponder::~ScopedFolderBrowserResponder()
{
    Responder() = std::move(m_previous);
}
