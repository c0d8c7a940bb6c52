// The colour-scheme chooser: lists the scheme folders under "colorscheme" in the program
// folder, checks the chosen one (colour values, bitmaps present, bitmap sizes the live view
// can draw) and stores its name in SpO2.ini [General] "ColorScheme". The live view takes it
// when it next starts.
#pragma once

#include "platform/dialogs/TemplateDialog.h"

#include <filesystem>

class QListWidget;

class CDlgChooseColorScheme : public TemplateDialog {
public:
    static constexpr int IDC_LIST_SCHEMES = 1099;

    explicit CDlgChooseColorScheme(QWidget* parent = nullptr);

    // Checks the selected scheme; the first failure shows its message and gives false. On
    // success the name is stored, SpO2.ini saved at once, and the result is true.
    bool CheckAndApplyScheme();

    QListWidget* List() const;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    std::filesystem::path m_programFolder;
};
