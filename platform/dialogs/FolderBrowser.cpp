#include "platform/dialogs/FolderBrowser.h"

#include <QFileDialog>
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
    QFileDialog dialog(owner, QString::fromStdWString(title), QString::fromStdWString(initialFolder));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const FolderBrowseRequest request{title, initialFolder};
    if (const FolderBrowserResponder responder = Responder()) {
        return responder(request, dialog).value_or(std::wstring());
    }
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? std::wstring() : chosen.front().toStdWString();
}

ScopedFolderBrowserResponder::ScopedFolderBrowserResponder(FolderBrowserResponder responder)
    : m_previous(std::exchange(Responder(), std::move(responder)))
{
}

ScopedFolderBrowserResponder::~ScopedFolderBrowserResponder()
{
    Responder() = std::move(m_previous);
}
