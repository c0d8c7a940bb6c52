// SpO2, the oximeter program.
#include "platform/sound/QtSoundOutput.h"
#include "spo2/SpO2App.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // The options come from the untouched vector: QApplication takes out the arguments
    // it knows itself.
    std::vector<std::string> arguments(argv, argv + argc);
    QApplication qt(argc, argv);
    // Every sound of the program plays on the default audio output (silently without one).
    QtSoundOutput sound;
    ScopedSoundOutput soundInForce(sound);
    CSpO2App app(std::move(arguments));
    app.InitInstance();
    return 0;
}
