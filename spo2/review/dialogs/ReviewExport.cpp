// The review view's diagnosis export.
#include "spo2/review/dialogs/DlgReview.h"

#include "common/files/Paths.h"
#include "common/language/LngTable.h"
#include "common/language/dialogs/LangMessageBox.h"
#include "spo2/app/LanguageKeys.h"
#include "spo2/review/draw/DiagnosisPicture.h"

bool CDlgReview::Export(const std::wstring& folder)
{
    return ExportDiagnosis(m_review, m_pages, Paths::FromWide(folder),
                           [](const std::filesystem::path& path, const std::wstring& reason) {
                               LangMessageBox(Paths::ToWide(path) + L"\n\n" + reason + L".",
                                              GetLngText(STR_FilenameError), MB_ICONERROR);
                           });
}
