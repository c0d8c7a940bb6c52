// Drevik, the step and SpO2 chart viewer: Drevik <chart kind> <language index>.
#include "chart/dialogs/ChartApp.h"
#include "common/files/AtomicFile.h"
#include "common/files/Paths.h"
#include "common/text/CNumbers.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Everything below the program folder is reached from the folder started in, held from
    // now on, whatever is renamed on its way later.
    Paths::HoldProgramFolder();
    AtomicFile::FailWritesPastSizeLimit();
    // The parameters come from the untouched vector: QApplication takes out the arguments
    // it knows itself.
    std::vector<std::wstring> parameters;
    for (int i = 1; i < argc; ++i) {
        parameters.push_back(QString::fromLocal8Bit(argv[i]).toStdWString());
    }
    QApplication app(argc, argv);
    // The application took the user's locale; numbers keep the C locale's point.
    CNumbers::KeepCNumericLocale();
    CChartApp theApp(std::move(parameters));
    theApp.InitInstance();
    return 0;
}
