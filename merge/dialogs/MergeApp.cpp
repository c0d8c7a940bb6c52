#include "merge/dialogs/MergeApp.h"

#include "common/text/CodePage.h"
#include "common/language/LngTable.h"
#include "common/language/dialogs/QtLanguage.h"
#include "common/files/FolderHandle.h"
#include "common/files/Log.h"
#include "common/files/MakeFolders.h"
#include "common/files/Paths.h"
#include "common/language/dialogs/LangMessageBox.h"
#include "merge/MergeDataFolder.h"
#include "merge/MergeKeys.h"
#include "merge/dialogs/MergeDlg.h"
#include "platform/dialogs/DialogFonts.h"

#include <filesystem>
#include <system_error>

bool ParseMergeCommandLine(const std::vector<std::string>& arguments)
{
    if (arguments.size() < 3) {
        LangMessageBox(GetLngText(STR_ArgNumErr), GetLngText(STR_Merlix), MB_OK | MB_ICONERROR);
        return false;
    }
    // Names on disk are bytes, not always UTF-8: every byte is kept, so that the folder and
    // the language file are opened under the names they were given. The data folder is held
    // from now on, and named by the path it has.
    GetMergeDataFolder() = HoldMergeDataFolder(CodePage::Utf8ToWideKeepingBytes(arguments[1]));
    const std::wstring language = CodePage::Utf8ToWideKeepingBytes(arguments[2]);
    LoadLanguage(language);
    // The side files are written in the language's ANSI code page.
    CodePage::SetAnsiCodePage(CodePage::AnsiCodePageForLanguage(language));
    UseQtLanguage(LocaleForLanguage(language));
    return true;
}

CMergeApp::CMergeApp(std::vector<std::string> arguments)
    : m_arguments(std::move(arguments))
{
}

bool CMergeApp::InitInstance()
{
    RegisterDialogFonts();
    // The reasons of refusals in the language of the texts (a system error worded in it).
    SetOwnErrorWords([](int error) {
        return error == kSharedFolderLinkError ? GetLngText(STR_SharedFolderLinkInPlace) : LngErrorWords(error);
    });
    // Merlix always logs; its log folder sits in its program folder.
    std::error_code ec;
    MakeFolders(Paths::Resolve(L".\\log"), ec);

    // The built-in English texts, so that a command-line error is shown in English.
    LoadLanguage(L"");
    if (!ParseMergeCommandLine(m_arguments))
        return false;

    CMergeDlg dialog(nullptr);
    dialog.DoModal();
    return false;
}
