// SpO2, the oximeter program.
#include "common/files/AtomicFile.h"
#include "common/files/Paths.h"
#include "common/language/UnheldFolderWords.h"
#include "common/language/dialogs/UnheldFolderBox.h"
#include "common/text/CNumbers.h"
#include "platform/sound/QtSoundOutput.h"
#include "spo2/SpO2App.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Everything below the program folder is reached from the folder started in, held from
    // now on, whatever is renamed on its way later. Without a folder found to hold the program
    // nothing there is used: SpO2 names its language in its settings there, so it says so in
    // its built-in English.
    const Paths::ProgramFolderHold folder = Paths::HoldProgramFolder();
    if (!folder.held) {
        QApplication qt(argc, argv);
        SayProgramFolderUnheld("SpO2", UnheldProgramFolderText(folder, L""));
        return 1;
    }
    AtomicFile::FailWritesPastSizeLimit();
    // The options come from the untouched vector: QApplication takes out the arguments
    // it knows itself.
    CSpO2App app(std::vector<std::string>(argv, argv + argc));
    // A second copy leaves before it starts anything; a copy without a private runtime
    // folder starts only what it needs to say so.
    if (!app.ClaimInstance() && !app.LacksPrivateFolder()) {
        return 0;
    }
    QApplication qt(argc, argv);
    // The application took the user's locale; stored numbers keep the C locale's point.
    CNumbers::KeepCNumericLocale();
    // Every sound of the program plays on the default audio output (silently without one).
    QtSoundOutput sound;
    ScopedSoundOutput soundInForce(sound);
    app.InitInstance();
    return app.LacksPrivateFolder() ? 1 : 0;
}
