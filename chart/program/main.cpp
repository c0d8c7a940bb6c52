// Drevik, the step and SpO2 chart viewer: Drevik <chart kind> <language index>.
#include "chart/dialogs/ChartApp.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    QApplication app(argc, argv); // takes Qt's own options out of argv
    std::vector<std::wstring> parameters;
    for (int i = 1; i < argc; ++i) {
        parameters.push_back(QString::fromLocal8Bit(argv[i]).toStdWString());
    }
    CChartApp theApp(std::move(parameters));
    theApp.InitInstance();
    return 0;
}
