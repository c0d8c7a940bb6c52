// Merlix, the segment merge tool.
#include "common/files/AtomicFile.h"
#include "common/files/Paths.h"
#include "common/language/UnheldFolderWords.h"
#include "common/language/dialogs/UnheldFolderBox.h"
#include "common/text/CodePage.h"
#include "common/text/CNumbers.h"
#include "merge/dialogs/MergeApp.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Everything below the program folder is reached from the folder started in, held from
    // now on, whatever is renamed on its way later. Without a folder found to hold the program
    // nothing there is used: it says so in the language its command line names, else in
    // English.
    const Paths::ProgramFolderHold folder = Paths::HoldProgramFolder();
    // The parameters come from the untouched vector: QApplication takes out the arguments
    // it knows itself.
    std::vector<std::string> arguments(argv, argv + argc);
    if (!folder.held) {
        QApplication qt(argc, argv);
        const std::wstring language = arguments.size() > 2 ? CodePage::Utf8ToWideKeepingBytes(arguments[2]) : L"";
        SayProgramFolderUnheld("Merlix", UnheldProgramFolderText(folder, language));
        return 1;
    }
    AtomicFile::FailWritesPastSizeLimit();
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Merlix"));
    // The application took the user's locale; numbers in files keep the C locale's point.
    CNumbers::KeepCNumericLocale();
    CMergeApp app(std::move(arguments));
    app.InitInstance();
    return 0;
}
