#include "ecg/EcgApp.h"

#include "common/files/FolderHandle.h"
#include "common/files/IniFile.h"
#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "common/store/CaseStore.h"
#include "common/text/CodePage.h"
#include "common/language/dialogs/QtLanguage.h"
#include "ecg/MainDlg.h"
#include "ecg/shell/ControlTexts.h"
#include "ecg/shell/FileHelpers.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/OwnWords.h"
#include "ecg/shell/Restart.h"
#include "ecg/shell/Settings.h"
#include "ecg/shell/dialogs/ResizableDialog.h"
#include "ecg/shell/dialogs/ShellMessageBox.h"
#include "platform/WindowMessage.h"
#include "platform/dialogs/DialogFonts.h"

#include <QCoreApplication>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace {

// How long a restarted copy waits for the old one to end.
constexpr int kRestartWaitMs = 8000;

} // namespace

std::optional<CaseStoreRefusal> OpenCaseStore(CADODatabase& db, const std::wstring& exeDir)
{
    int error = EIO;
    std::optional<RefusedFile> atFault;
    std::wstring said;
    try {
        if (db.Open(MakeCaseStoreConnectionString(exeDir), L"", L"")) {
            return std::nullopt;
        }
    } catch (const CADOException& e) {
        said = e.GetDescription();
        if (e.GetSystemError() != 0) {
            error = e.GetSystemError();
        }
        atFault = e.GetRefused();
    }
    const std::filesystem::path store = Paths::Resolve(exeDir + kCaseStoreFileName);
    if (atFault && atFault->error == kSharedStoreFolderError) {
        // The folder others may write (the store's, or one on its way) is named with why; nothing
        // is written there, the log neither.
        return CaseStoreRefusal{
            FormatText(GetLanguageText(L"initlink"),
                       {Paths::ToWide(store), Paths::ToWide(atFault->path) + L": " + RefusalReason(atFault->error)}),
            true};
    }
    // The provider's words are English and the log's: the user is told why in theirs.
    if (!said.empty()) {
        WriteLog(L"The case store could not be opened: " + said);
    }
    if (atFault && atFault->path.filename() != store.filename()) {
        // A file beside the store (its journal) kept it shut: that file is named, and why.
        return CaseStoreRefusal{FormatText(GetLanguageText(L"StoreFileRefused"),
                                           {Paths::ToWide(store), Paths::ToWide(atFault->path), RefusalReason(atFault->error)})};
    }
    const std::wstring why = error == kNotADatabaseError ? GetLanguageText(L"NotADatabase") : RefusalReason(error);
    return CaseStoreRefusal{FormatText(GetLanguageText(L"initlink"), {Paths::ToWide(store), why})};
}

CEcgApp::CEcgApp(std::vector<std::string> arguments)
    : m_arguments(std::move(arguments))
{
}

QString CEcgApp::InstanceName()
{
    return SingleInstance::ServerName(QStringLiteral("tolvek_hx37"), "TALVIX_INSTANCE_NAME");
}

bool CEcgApp::ClaimInstance()
{
    if (!m_claim) {
        m_claim.emplace(InstanceName(), IsRestartedCopy() ? kRestartWaitMs : 0);
    }
    return m_claim->IsHeld();
}

bool CEcgApp::LacksPrivateFolder() const
{
    return m_claim && m_claim->LacksPrivateFolder();
}

bool CEcgApp::InitInstance()
{
    // One copy per user: the old copy holds the database, the recorder and data/tmp.dat.
    if (!ClaimInstance()) {
        if (LacksPrivateFolder()) {
            ExplainRefusal();
        }
        return false;
    }
    // The refusals of files below shared folders are told in the language in force.
    UseTalvixWordsForFileRefusals();
    m_uCloseMsg = RegisterWindowMessage(L"TOLVEK__HX37__CLOSE__MSG");
    // Every skinned dialog that receives it cancels.
    CResizableDialog::SetCloseMessage(m_uCloseMsg);
    RegisterDialogFonts();

    // The program folder, with its separator; the program works in it: in the one held since
    // the start, whatever has been renamed since.
    const std::filesystem::path folder = Paths::ProgramFolder();
    m_strExeDir = Paths::ToWide(folder) + L"/";
    if (const FolderHandle held = Paths::HeldProgramFolder()) {
        ::fchdir(held.Fd());
    }

    // The command line's language is this run's; it is kept for later ones below, once the
    // case store is known not to lie in a folder others may write.
    const std::optional<std::wstring> language = CommandLineLanguage(m_arguments);
    LoadSettings(m_strExeDir);
    if (language) {
        g_strLanguage = *language;
    }
    LoadCurrentLanguage();
    UseQtLanguage(LocaleForLanguage(g_strLanguage));
    // The skinned controls show their texts from the same table.
    SetControlTextSource([](const std::string& key) {
        return GetLanguageText(std::wstring(key.begin(), key.end()));
    });

    // The case database: delivered with the program, never made by it.
    {
        const CIniFile ini(SettingsFilePath(m_strExeDir).c_str());
        const std::wstring password = ini.GetString(SettingsKey::System, SettingsKey::CaseStorePassword, L"");
        if (!password.empty()) {
            GetCaseStorePassword() = password;
        }
    }
    const std::optional<CaseStoreRefusal> refusal = OpenCaseStore(m_db, m_strExeDir);
    // In a program folder others may write nothing is written, the settings neither; in any
    // other the command line's language is kept for later runs, whether the store opened or not.
    if (language && !(refusal && refusal->sharedFolder)) {
        const CIniFile ini(SettingsFilePath(m_strExeDir).c_str());
        ini.WriteString(SettingsKey::Pama, SettingsKey::Language, language->c_str());
    }
    if (refusal) {
        ShellMessageBox(nullptr, refusal->text, MsgBoxIcon::None);
        return false;
    }
    // A store from before the index of the IDs gets it now; one that cannot be written lists
    // its cases all the same, only more slowly.
    try {
        m_db.Execute(CodePage::Utf8ToWide(CaseManageIdIndexSql()));
    } catch (const CADOException& e) {
        WriteLog(L"The case store's index of IDs was not made: " + e.GetDescription());
    }
    m_strDataDir = m_strExeDir + L"data/";
    CreateFolderPath(m_strDataDir);

    const StartupValues values = ReadStartupValues(SettingsFilePath(m_strExeDir));
    m_nAnalyze = values.analyze;
    m_bProduction = values.production ? 1 : 0;
    m_nModBleType = values.modBleType;

    CMainDlg main(nullptr);
    // Other processes reach the running copy through the one-copy server; the close
    // message ends the main window.
    SingleInstance server(InstanceName());
    server.SetHandler([&main](const InstanceMessage& message) {
        if (WindowMessage::IsMessageId(message.id)) {
            WindowMessage event(message.id, static_cast<WPARAM>(message.wParam), static_cast<LPARAM>(message.lParam));
            QCoreApplication::sendEvent(&main, &event);
        }
    });
    server.Listen();
    main.Run();
    // Also when the program quits (a settings restart): what the review page holds is stored.
    main.LeavePages();
    return false;
}

void CEcgApp::ExplainRefusal() const
{
    // Nothing is loaded yet: the language this start would load (the command line's, else the
    // one the settings name) is, and nothing is written; the box has its own caption.
    LoadSettings(Paths::ToWide(Paths::ProgramFolder()) + L"/");
    if (const std::optional<std::wstring> language = CommandLineLanguage(m_arguments)) {
        g_strLanguage = *language;
    }
    LoadCurrentLanguage();
    const RuntimeFolderWords words = TalvixRuntimeFolderWords();
    m_claim->SayOnStandardError("Talvix", words);
    ShellMessageBox(nullptr, m_claim->Explanation(words).toStdWString(), MsgBoxIcon::Hand, L"Talvix");
}

int CEcgApp::ExitInstance()
{
    if (m_db.IsOpen()) {
        m_db.Close();
    }
    if (LacksPrivateFolder()) {
        return 1;
    }
    return PostedQuitCode().value_or(0);
}
