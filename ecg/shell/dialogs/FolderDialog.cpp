/*
 * Opens the shared folder browser over the active window and keeps the chosen path.
 */
#include "ecg/shell/dialogs/FolderDialog.h"

#include "platform/dialogs/FolderBrowser.h"

#include <QApplication>

int CFolderDialog::DoModal()
{
    QWidget* owner = QApplication::activeWindow();
    const std::wstring chosen =
        BrowseForFolder(owner, m_strTitle.toStdWString(), m_strInitialFolder.toStdWString());
    // An empty result counts as a cancel and leaves m_strPath as it was.
    if (chosen.empty()) {
        return 0;
    }
    m_strPath = QString::fromStdWString(chosen);
    m_nImage = 0;
    return 1;
}
