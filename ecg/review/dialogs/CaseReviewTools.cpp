// The caliper and the CSV export of the case review page.
#include "common/files/Paths.h"
#include "ecg/review/CsvExport.h"
#include "ecg/review/dialogs/CaseReviewDlg.h"
#include "ecg/review/dialogs/MeasureMode.h"
#include "ecg/shell/AppState.h"
#include "ecg/shell/FileHelpers.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/Settings.h"
#include "ecg/shell/dialogs/ShellMessageBox.h"

void CCaseReviewDlg::OnMeasure()
{
    m_measure->OnMeasure();
}

void CCaseReviewDlg::OnExportCsv()
{
    const std::wstring folder = g_strCsvPath;
    if (!FolderExists(folder)) {
        CreateFolderPath(folder);
    }
    const std::wstring path = CsvExportPath(folder, CsvFileTitle());
    // Where the user finds the file: by the names its folders have now.
    const std::wstring shown = Paths::NamedNowText(path);
    int fileError = 0;
    if (ExportCsv(path, fileError)) {
        ShellMessageBox(this, shown + L"  " + GetLanguageText(L"IDC_TXT_SUCCESS"));
    } else if (fileError != 0) {
        // The file that could not be made is named with why (a name taken, a link in its place).
        ShellMessageBox(this, FormatText(GetLanguageText(L"ExportFileFailed"), {shown, RefusalReason(fileError)}));
    } else {
        ShellMessageBox(this, GetLanguageText(L"IDC_TXT_FAIL"));
    }
}

bool CCaseReviewDlg::ExportCsv(const std::wstring& path, int& fileError)
{
    return ::ExportCsv(TheApp().m_db, CaseSearchQuery(ReadFilterFields()), path, CurrentCsvTexts(), &fileError);
}
