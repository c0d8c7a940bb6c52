// Query User File: lists the recordings of the data folder, narrows the list by search
// terms and hands back the chosen file name.
#pragma once

#include "platform/dialogs/TemplateDialog.h"

#include <QRect>

#include <filesystem>
#include <string>
#include <vector>

class CDlgUserHisFile : public TemplateDialog {
public:
    static constexpr int IDC_GROUP_QUERY = 1101;
    static constexpr int IDC_EDIT_QUERY = 1049;
    static constexpr int IDC_LIST_FILES = 1075;
    static constexpr int IDC_BUTTON_OPEN = 1002;
    static constexpr int IDC_CHECK_AND = 1117;
    static constexpr int IDC_CHECK_OR = 1118;
    static constexpr int IDC_CHECK_CASE = 1119;

    // The rectangle of a control laid out on a dialog of width w; empty for the others.
    static QRect ControlRect(int id, int w);

    // excluded: a file of exactly this name is left out (the live recording being written).
    explicit CDlgUserHisFile(const std::wstring& excluded, QWidget* parent = nullptr);

    // The chosen file name without folder, after 1002 or 1075.
    const std::wstring& GetSelectedName() const { return m_selectedName; }
    // The names of the latest listing.
    const std::vector<std::wstring>& FileNames() const { return m_fileNames; }
    // Where the recordings are looked for (".\Data\" under the program folder unless set).
    void SetDataFolder(const std::filesystem::path& folder) { m_folder = folder; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void ListFiles();
    void OnQueryChanged();
    void Choose(int result);

    std::wstring m_excluded;
    std::filesystem::path m_folder;
    std::vector<std::wstring> m_fileNames;
    int m_fileCount = 0;
    std::wstring m_query;
    std::wstring m_selectedName;
};
