// Merlix, the segment merge tool.
#include "common/files/AtomicFile.h"
#include "common/files/Paths.h"
#include "common/text/CNumbers.h"
#include "merge/dialogs/MergeApp.h"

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
    std::vector<std::string> arguments(argv, argv + argc);
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Merlix"));
    // The application took the user's locale; numbers in files keep the C locale's point.
    CNumbers::KeepCNumericLocale();
    CMergeApp app(std::move(arguments));
    app.InitInstance();
    return 0;
}
