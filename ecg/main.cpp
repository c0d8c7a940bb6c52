// Talvix, the ECG recorder's program.
#include "common/files/AtomicFile.h"
#include "common/files/Paths.h"
#include "common/language/UnheldFolderWords.h"
#include "common/language/dialogs/UnheldFolderBox.h"
#include "common/text/CNumbers.h"
#include "ecg/EcgApp.h"
#include "ecg/shell/Settings.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Everything below the program folder is reached from the folder started in, held from
    // now on, whatever is renamed on its way later. Without a folder found to hold the program
    // nothing there is used: it says so in the language of its command line, else in English.
    const Paths::ProgramFolderHold folder = Paths::HoldProgramFolder();
    if (!folder.held) {
        const std::vector<std::string> arguments(argv, argv + argc);
        QApplication qt(argc, argv);
        SayProgramFolderUnheld("Talvix", UnheldProgramFolderText(folder, CommandLineLanguage(arguments).value_or(L"")));
        return 1;
    }
    AtomicFile::FailWritesPastSizeLimit();
    CEcgApp app(std::vector<std::string>(argv, argv + argc));
    // A second copy leaves before it starts anything; a copy without a private runtime
    // folder starts only what it needs to say so.
    if (!app.ClaimInstance() && !app.LacksPrivateFolder()) {
        return 0;
    }
    QApplication qt(argc, argv);
    // Talvix ends with its main window, not with the last window shown: while the print
    // preview shows, it is the only one.
    QApplication::setQuitOnLastWindowClosed(false);
    CNumbers::KeepCNumericLocale();
    app.InitInstance();
    return app.ExitInstance();
}
