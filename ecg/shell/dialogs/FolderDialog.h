// The folder chooser of Talvix's dialogs: a plain object around the suite's one folder
// browser, opened on an initial folder when one is given.
#pragma once

#include <QString>

class CFolderDialog {
public:
    CFolderDialog() = default;
    virtual ~CFolderDialog() = default;

    // 1 when a folder was chosen and m_strPath holds its path, else 0.
    int DoModal();

    unsigned m_ulFlags = 9;        // folders of the file system only, as the browser always is
    QString m_strPath;             // the chosen folder
    QString m_strInitialFolder;    // selected when the chooser opens; empty: the default
    QString m_strTitle;            // shown above the folders; empty: none
    int m_nImage = 0;              // no image list here: always 0
};
