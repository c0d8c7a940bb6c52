// Talvix's start-up as the program runs it, with every message box answered with its first
// button and its text printed on standard output ("box: <text>"), for the program tests.
// With TALVIX_SCRIPT=settings-language=<name> it also opens the settings dialog once the
// main window is up, picks that language and presses OK.
#include "common/text/CodePage.h"
#include "ecg/EcgApp.h"
#include "ecg/MainDlg.h"
#include "ecg/shell/dialogs/SettingsDlg.h"
#include "platform/dialogs/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

namespace {

template <class T>
T* FindTopLevel()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = dynamic_cast<T*>(widget); found && found->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

void ChangeLanguageInSettings(const QString& language)
{
    CMainDlg* main = FindTopLevel<CMainDlg>();
    if (!main) {
        QTimer::singleShot(50, [language] { ChangeLanguageInSettings(language); });
        return;
    }
    // The settings dialog runs modally inside the button's handler: the change is made from
    // within its loop.
    QTimer::singleShot(200, [language] {
        if (CSettingsDlg* settings = FindTopLevel<CSettingsDlg>()) {
            settings->GetDlgItem<QComboBox>(1552)->setCurrentText(language);
            settings->GetDlgItem<QAbstractButton>(1504)->click();
        }
    });
    main->OnCommand(CMainDlg::kSettingsButton);
}

} // namespace

int main(int argc, char** argv)
{
    CEcgApp app(std::vector<std::string>(argv, argv + argc));
    if (!app.ClaimInstance()) {
        return 0;
    }
    QApplication qt(argc, argv);
    const ScopedMsgBoxResponder responder([](const MsgBoxRequest& request, QMessageBox&) {
        std::printf("box: %s\n", CodePage::WideToUtf8(request.text).c_str());
        std::fflush(stdout);
        return 1;
    });
    const QString script = qEnvironmentVariable("TALVIX_SCRIPT");
    const QString prefix = QStringLiteral("settings-language=");
    if (script.startsWith(prefix)) {
        const QString language = script.mid(prefix.size());
        QTimer::singleShot(0, [language] { ChangeLanguageInSettings(language); });
    }
    app.InitInstance();
    return app.ExitInstance();
}
