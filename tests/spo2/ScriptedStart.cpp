// A helper program for the start-up tests, not a test itself: SpO2's real start-up, run
// from a program folder named on the command line, with a scripted user in place of a
// person. It reports on its standard output, one line each, what a person would see:
//   BOX <caption> | <text>       a message box (answered with its first button)
//   CHOOSER <rows>               the language chooser (German.lng chosen when listed)
//   PASSWORD                     the start-up password dialog (cancelled)
//   MAIN <language in force>     the main window (closed, unless it is to stay)
//   END                          start-up returned
//   spo2_scripted_start <program folder's bytes in hex> [SpO2 arguments ...]
// With SCRIPTED_MAIN_STAYS=1 in its environment the user leaves the main window open and
// plays the dialogs that other processes' requests bring up:
//   VIEW <mode>                  the main window's view changed (0 start, 1 live, 2 review)
//   FILE <path>                  the file dialog, given SCRIPTED_OPEN_FILE and accepted
//   CONNECT                      the Connect Device dialog, closed half a second later
//   WAIT                         Generate Report's wait box
#include "common/text/CNumbers.h"
#include "common/language/LngTable.h"
#include "common/files/Paths.h"
#include "platform/dialogs/MessageBox.h"
#include "spo2/SpO2App.h"
#include "spo2/app/dialogs/DlgLngInfo.h"
#include "spo2/app/dialogs/DlgPassword.h"
#include "spo2/ui/dialogs/DlgSpO2Main.h"
#include "tests/support/FileRights.h"

#include "spo2/report/dialogs/DlgWaitReport.h"
#include "spo2/ui/dialogs/DlgScanCom.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void Report(const std::wstring& line)
{
    std::printf("%s\n", QString::fromStdWString(line).toUtf8().constData());
    std::fflush(stdout);
}

std::wstring OneLine(std::wstring text)
{
    for (wchar_t& c : text) {
        if (c == L'\n' || c == L'\r') {
            c = L' ';
        }
    }
    return text;
}

bool MainStays()
{
    return qEnvironmentVariable("SCRIPTED_MAIN_STAYS") == QLatin1String("1");
}

// What the user has seen of the main window and of the dialog on top of it.
struct Seen {
    QPointer<CDlgSpO2Main> main;
    int viewMode = -1;
    QPointer<QWidget> dialog;
    QElapsedTimer dialogShown;
};

void ReportView(Seen& seen)
{
    if (seen.main && seen.main->GetViewMode() != seen.viewMode) {
        seen.viewMode = seen.main->GetViewMode();
        Report(L"VIEW " + std::to_wstring(seen.viewMode));
    }
}

// The dialogs other processes' requests bring up over a main window that stays.
void ActOnRequestDialog(QWidget* modal, Seen& seen)
{
    if (modal != seen.dialog) {
        seen.dialog = modal;
        seen.dialogShown.start();
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            const QString path = qEnvironmentVariable("SCRIPTED_OPEN_FILE");
            Report(L"FILE " + path.toStdWString());
            // A file dialog whose name field has the focus keeps its text through selectFile:
            // the user has moved on from typing before choosing.
            if (QWidget* focused = files->focusWidget()) {
                focused->clearFocus();
            }
            files->selectFile(path);
            static_cast<QDialog*>(files)->accept(); // QFileDialog keeps its override protected
        } else if (dynamic_cast<CDlgScanCom*>(modal)) {
            Report(L"CONNECT");
        } else if (dynamic_cast<CDlgWaitReport*>(modal)) {
            Report(L"WAIT");
        }
        return;
    }
    // The search runs a while before the user closes it.
    if (auto* connect = dynamic_cast<CDlgScanCom*>(modal); connect && seen.dialogShown.elapsed() >= 500) {
        connect->reject();
    }
}

// Plays the user on whatever modal window is up.
void ActOn(QWidget* modal, Seen& seen)
{
    if (MainStays() && seen.main && modal != seen.main) {
        ActOnRequestDialog(modal, seen);
        return;
    }
    if (auto* chooser = qobject_cast<CDlgLngInfo*>(modal)) {
        Report(L"CHOOSER " + std::to_wstring(chooser->Rows().size()));
        QTableWidget* list = chooser->List();
        for (int row = 0; row < list->rowCount(); ++row) {
            if (list->item(row, kLngFileColumn) && list->item(row, kLngFileColumn)->text() == "German.lng") {
                list->selectRow(row);
                chooser->OkButton()->click();
                return;
            }
        }
        chooser->reject();
    } else if (auto* password = dynamic_cast<CDlgPassword*>(modal)) {
        Report(L"PASSWORD");
        password->reject();
    } else if (auto* main = dynamic_cast<CDlgSpO2Main*>(modal); main && main != seen.main) {
        seen.main = main;
        Report(L"MAIN " + GetLngTable().LoadedLanguage());
        if (MainStays()) {
            ReportView(seen);
        } else {
            main->reject();
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return 98;
    }
    QApplication qt(argc, argv);
    CNumbers::KeepCNumericLocale();
    // File modes count as they would for an ordinary user, also when the tests run as root.
    const OrdinaryFileRights rights;
    // The folder's bytes as given: its name need not be UTF-8.
    Paths::SetProgramFolder(std::filesystem::path(QByteArray::fromHex(argv[1]).toStdString()));

    const ScopedMsgBoxResponder boxes([](const MsgBoxRequest& request, QMessageBox&) {
        Report(L"BOX " + request.caption + L" | " + OneLine(request.text));
        return 1;
    });
    Seen seen;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&seen] {
        ReportView(seen);
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            ActOn(modal, seen);
        }
    });
    user.start();

    std::vector<std::string> arguments{"SpO2"};
    for (int i = 2; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    CSpO2App app(std::move(arguments));
    app.InitInstance();
    Report(L"END");
    return 0; // the stores save (or refuse to) as the process exits
}
