// Talvix's settings dialog, a skinned dialog with only its close button: the language, the
// three list defaults and the CSV export folder. OK writes them to Settings.ini and, when
// something that takes effect only at start-up changed, starts a fresh copy of the program
// and ends this one with exit code 16.
#pragma once

#include "ecg/shell/Settings.h"
#include "ecg/shell/dialogs/ResizableDialog.h"

#include <functional>
#include <string>

class QComboBox;
class CSkinButton;

class CSettingsDlg : public CResizableDialog {
    Q_OBJECT
public:
    // exeDir: the program folder (a text ending in a separator).
    CSettingsDlg(const std::wstring& exeDir, QWidget* parent = nullptr);

    // The folder chooser, from the starting folder to the chosen one (empty: cancelled);
    // tests answer in place of a person.
    using FolderChooser = std::function<std::wstring(QWidget* owner, const std::wstring& start)>;
    void SetFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }
    // Starts the fresh copy: what the user is told when it did not start (empty when it
    // did); tests count the starts instead.
    using Restarter = std::function<std::wstring(const std::wstring& exeDir)>;
    void SetRestarter(Restarter restarter) { m_restart = std::move(restarter); }

    const std::wstring& CsvFolder() const { return m_strCsvPath; }
    // The recorder's mode the review page follows ([PAMA] Analyze, 0 FDA: no trace view), shown
    // in line 1639 so that a user can tell why the trace view is there or not.
    void SetAnalyze(int analyze) { m_nAnalyze = analyze; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnChooseFolder();
    QComboBox* Combo(int id) const;

    int m_nAnalyze = 0;
    CSkinButton* m_btnChoose = nullptr; // "..." (1548)
    CSkinButton* m_btnCancel = nullptr; // 1547
    CSkinButton* m_btnOk = nullptr;     // 1504
    std::wstring m_exeDir;
    std::wstring m_strCsvPath; // the value last exchanged with the edit
    std::wstring m_shownCsvPath; // the folder as first shown
    FolderChooser m_chooseFolder;
    Restarter m_restart;
};
