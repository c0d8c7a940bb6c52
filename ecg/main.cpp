// Talvix, the ECG recorder's program.
#include "common/files/AtomicFile.h"
#include "common/files/Paths.h"
#include "common/text/CNumbers.h"
#include "ecg/EcgApp.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Everything below the program folder is reached from the folder started in, held from
    // now on, whatever is renamed on its way later.
    Paths::HoldProgramFolder();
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
