// Talvix's start-up puts Qt's own texts and the date pickers in the language it runs in, and
// the words of a file refused below a shared folder.
#include "common/files/FolderHandle.h"
#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "common/language/dialogs/QtLanguage.h"
#include "common/store/CaseStore.h"
#include "ecg/EcgApp.h"
#include "ecg/MainDlg.h"
#include "ecg/shell/LanguageTable.h"
#include "ecg/shell/Settings.h"
#include "platform/dialogs/MessageBox.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDateEdit>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(TalvixQtTexts, TheLanguageOfTheCommandLineReachesQtsTextsTheDatePickersAndFileRefusals)
{
    // TestApp();
    TestApp();
    TempFolder sockets;
    // Putting the instance name inside a fresh temporary folder keeps this start from meeting any
    // other Talvix instance.
    const std::string instance = (sockets.Path() / "talvix").string();
    ::setenv("TALVIX_INSTANCE_NAME", instance.c_str(), 1);
    TempProgramFolder program;
    // Only the language folder is copied into the program folder, so the language chosen on the
    // command line can be found there.
    fs::copy(SourceFolder() / "res/talvix/language", program / "language", fs::copy_options::recursive);
    CreateCaseStoreFile(program / "CaseManage.mdb");
    const fs::path previous = fs::current_path();
    // Every message box is answered with 1, so no prompt during the start waits for a user.
    const ScopedMsgBoxResponder responder([](const MsgBoxRequest&, QMessageBox&) { return 1; });

    QLocale::Language pickerLocale = QLocale::AnyLanguage;
    QString pickerFormat;
    QString cancel;
    // A zero-delay timer fires only once an event loop runs, here the main window's loop inside
    // InitInstance, after the window is shown.
    QTimer::singleShot(0, [&] {
        // The main window runs its own loop, not as a modal dialog: find it among the shown
        // windows. Without it nothing would end the loop, so every window is closed instead.
        CMainDlg* main = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = dynamic_cast<CMainDlg*>(widget); found && found->isVisible()) {
                main = found;
            }
        }
        if (!main) {
            ADD_FAILURE() << "Talvix's main window is not shown";
            QApplication::closeAllWindows();
            return;
        }
        // If no date picker exists, pickerLocale stays AnyLanguage and the Russian check below
        // fails.
        if (const auto* picker = main->findChild<QDateEdit*>()) {
            pickerLocale = picker->locale().language();
            pickerFormat = picker->displayFormat();
        }
        // Qt's own text is read while the start's language is still in use.
        cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
        main->close();
    });
    {
        CEcgApp app({"Talvix", "7"}); // Russian
        // The start returns false here after the main window's loop has ended.
        EXPECT_FALSE(app.InitInstance());
        app.ExitInstance();
    }
    // The start may change the working folder, so it is put back for later tests.
    fs::current_path(previous);
    ::unsetenv("TALVIX_INSTANCE_NAME");
    EXPECT_EQ(pickerLocale, QLocale::Russian);
    EXPECT_EQ(pickerFormat, QLocale(QLocale::Russian, QLocale::Russia).dateFormat(QLocale::ShortFormat));
    EXPECT_EQ(cancel, QStringLiteral("Отмена"));
    // The refusal texts are checked after the application object is gone, so they must outlast it.
    EXPECT_EQ(SystemErrorText(ELOOP), L"на его месте находится символическая ссылка");
    EXPECT_EQ(SystemErrorText(ESTALE), L"на его месте находится другой файл");
    EXPECT_EQ(SystemErrorText(kOthersLinkError), L"на его месте находится ссылка другого пользователя");
    EXPECT_EQ(SystemErrorText(kSharedFolderLinkError),
              L"другие пользователи могут записывать в эту папку, в которой находится ссылка в скобках или через которую проходит её путь, поэтому ссылка не используется; сделайте папку доступной для записи только вам или поместите на место ссылки настоящую папку");
    // The Qt language, Talvix's language and the own error words are reset so later tests in this
    // process start from English.
    UseQtLanguage(LocaleForLanguage(L""));
    g_strLanguage = L"English";
    LoadCurrentLanguage();
    SetOwnErrorWords({});
}

} // namespace
