// Drevik, the step and SpO2 chart viewer: Drevik <chart kind> <language index>.
#include "chart/ChartStart.h"
#include "chart/ChartText.h"
#include "chart/dialogs/ChartApp.h"
#include "common/files/AtomicFile.h"
#include "common/files/Paths.h"
#include "common/language/UnheldFolderWords.h"
#include "common/language/dialogs/UnheldFolderBox.h"
#include "common/text/CNumbers.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Everything below the program folder is reached from the folder started in, held from
    // now on, whatever is renamed on its way later. Without a folder found to hold the program
    // nothing there is used: it says so in the language its command line chooses.
    const Paths::ProgramFolderHold folder = Paths::HoldProgramFolder();
    // The parameters come from the untouched vector: QApplication takes out the arguments
    // it knows itself.
    std::vector<std::wstring> parameters;
    for (int i = 1; i < argc; ++i) {
        parameters.push_back(QString::fromLocal8Bit(argv[i]).toStdWString());
    }
    if (!folder.held) {
        QApplication app(argc, argv);
        const ChartLanguage& language = ChartLanguageFor(ParseChartCommandLine(parameters).languageIndex);
        SayProgramFolderUnheld("Drevik", UnheldProgramFolderText(folder, language.file));
        return 1;
    }
    AtomicFile::FailWritesPastSizeLimit();
    QApplication app(argc, argv);
    // The application took the user's locale; numbers keep the C locale's point.
    CNumbers::KeepCNumericLocale();
    CChartApp theApp(std::move(parameters));
    theApp.InitInstance();
    return 0;
}
