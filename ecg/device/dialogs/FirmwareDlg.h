// The firmware upgrade's confirmation: shows the chosen image, lets the user choose another
// ".bin" file and set the force switch. The file-open dialog goes through a chooser that tests
// replace.
#pragma once

#include "ecg/shell/dialogs/ResizableDialog.h"

#include <functional>
#include <string>

// Asks for an existing file with the filter ("Firmware Files (*.bin)|*.bin||"); empty when
// cancelled.
using FirmwareFileChooser = std::function<std::wstring(QWidget* owner, const QString& filter)>;
// The chooser in force: the one a ScopedFirmwareFileChooser installed, else a file dialog.
std::wstring ChooseFirmwareFile(QWidget* owner, const QString& filter);

class ScopedFirmwareFileChooser {
public:
    explicit ScopedFirmwareFileChooser(FirmwareFileChooser chooser);
    ~ScopedFirmwareFileChooser();
    ScopedFirmwareFileChooser(const ScopedFirmwareFileChooser&) = delete;
    ScopedFirmwareFileChooser& operator=(const ScopedFirmwareFileChooser&) = delete;

private:
    FirmwareFileChooser m_previous;
};

class CFirmwareDlg : public CResizableDialog {
    Q_OBJECT
public:
    explicit CFirmwareDlg(const std::wstring& path, QWidget* parent = nullptr);

    std::wstring m_strPath;
    int m_bForce = 0;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnReselect();

    CSkinButton* m_btnReselect = nullptr;
    CSkinButton* m_btnOk = nullptr;
    CSkinButton* m_btnCancel = nullptr;
};
