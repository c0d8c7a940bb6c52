// Talvix's start-up as the program runs it, with every message box answered with its first
// button and its text printed on standard output ("box: <text>"), for the program tests.
// With TALVIX_SCRIPT=settings-language=<name> it also opens the settings dialog once the
// main window is up, picks that language and presses OK. With TALVIX_SCRIPT=preview-<end>
// (close, cancel or print) it opens the first case, types a remark, presses Print Preview
// and ends the preview that way (the print dialog pressed OK on its first choice); then it
// tells whether the main window is still up ("after preview: shown") and closes it.
#include "common/text/CodePage.h"
#include "ecg/EcgApp.h"
#include "ecg/MainDlg.h"
#include "ecg/review/dialogs/CaseReviewDlg.h"
#include "ecg/shell/dialogs/ReportListCtrl.h"
#include "ecg/shell/dialogs/ResizableDialog.h"
#include "ecg/shell/dialogs/SettingsDlg.h"
#include "platform/dialogs/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QTimer>
#include <QToolBar>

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

void Say(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// Ends the print dialog that the preview's Print opened: OK (print) or Cancel.
void EndPrintDialog(bool print)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QPrintDialog*>(widget); dialog && dialog->isVisible()) {
            Say(print ? "print dialog: ok" : "print dialog: cancel");
            print ? dialog->accept() : dialog->reject();
            return;
        }
    }
    QTimer::singleShot(50, [print] { EndPrintDialog(print); });
}

// Ends the preview once it shows: its close box, or its toolbar's Print.
void EndPreview(const QString& end)
{
    QPrintPreviewDialog* preview = FindTopLevel<QPrintPreviewDialog>();
    if (!preview) {
        QTimer::singleShot(50, [end] { EndPreview(end); });
        return;
    }
    Say("preview shown");
    QTimer::singleShot(200, [preview, end] {
        if (end == QStringLiteral("close")) {
            preview->close();
            return;
        }
        for (QToolBar* bar : preview->findChildren<QToolBar*>()) {
            for (QAction* action : bar->actions()) {
                if (action->text() == QCoreApplication::translate("QPrintPreviewDialog", "Print")) {
                    EndPrintDialog(end == QStringLiteral("print"));
                    action->trigger();
                    return;
                }
            }
        }
    });
}

void PreviewAndEnd(const QString& end)
{
    CMainDlg* main = FindTopLevel<CMainDlg>();
    if (!main) {
        QTimer::singleShot(50, [end] { PreviewAndEnd(end); });
        return;
    }
    auto* page = static_cast<CCaseReviewDlg*>(main->ReviewPage());
    CReportListCtrl& list = page->List();
    list.selectRow(0);
    page->OnCaseReview();
    page->GetDlgItem<QPlainTextEdit>(1564)->setPlainText(QStringLiteral("typed before the preview"));
    EndPreview(end);
    // The preview runs modally inside the button's handler.
    page->GetDlgItem<QAbstractButton>(1548)->click();
    QTimer::singleShot(300, [] {
        CMainDlg* shown = FindTopLevel<CMainDlg>();
        Say(shown ? "after preview: shown" : "after preview: not shown");
        if (shown) {
            shown->OnCommand(SC_CLOSE);
        }
    });
}

} // namespace

int main(int argc, char** argv)
{
    CEcgApp app(std::vector<std::string>(argv, argv + argc));
    if (!app.ClaimInstance() && !app.LacksPrivateFolder()) {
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
    const QString previewPrefix = QStringLiteral("preview-");
    if (script.startsWith(previewPrefix)) {
        const QString end = script.mid(previewPrefix.size());
        QTimer::singleShot(0, [end] { PreviewAndEnd(end); });
    }
    app.InitInstance();
    return app.ExitInstance();
}
