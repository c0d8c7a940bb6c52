// The language chooser: SelectLanguage runs CDlgLngInfo, which lists the version-2 .LNG
// files of ".\Language" with their header fields; the chosen file is loaded and stored in
// SpO2.ini [General] "Language".
#pragma once

#include "platform/dialogs/TemplateDialog.h"

#include <array>
#include <string>
#include <vector>

class QPushButton;
class QTableWidget;

// Language, Author, Version, Date, file name.
using LngRow = std::array<std::wstring, 5>;
inline constexpr int kLngFileColumn = 4;

// Ascending by one column: plain less-than on UTF-16 code units, case-sensitive.
bool CompareLngRows(const LngRow& left, const LngRow& right, int column);

// The column of the last sort, for the whole process (-1 until the first); a click on the
// same column reverses, also in a chooser opened later.
int& LngSortColumn();

class CDlgLngInfo : public TemplateDialog {
    Q_OBJECT

public:
    explicit CDlgLngInfo(QWidget* parent = nullptr);

    // Reads the header of every .LNG file (any case of the extension); returns how many
    // there are. Only files whose Version begins "v2." or "V2." get a row.
    int ScanLanguageFiles();
    std::wstring GetChosenFile() const { return m_chosenFile; }

    int FileCount() const { return m_fileCount; }
    const std::vector<LngRow>& Rows() const { return m_rows; }
    QTableWidget* List() const { return m_list; }
    QPushButton* OkButton() const { return m_btnOK; }

    // A click on a column header: sort by it (or reverse when it was sorted last) and keep
    // the selected file selected.
    void OnColumnClick(int column);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void DoDataExchange();
    void LayoutControls();
    void FillList();
    void SelectCurrentLanguage();
    int SelectedRow() const;

    QTableWidget* m_list = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnOK = nullptr;
    int m_fileCount = 0;
    std::vector<LngRow> m_rows;
    std::wstring m_chosenFile;
};

// Runs the chooser. -1: no .LNG file (nothing shown); 1: a file was chosen, loaded and
// stored; 0: anything else (Cancel, the file in force chosen again, a file without text).
int SelectLanguage();
