#include "ecg/shell/Restart.h"

#include "common/files/FolderHandle.h"
#include "common/files/Log.h"
#include "common/files/Paths.h"
#include "ecg/shell/FileHelpers.h"
#include "ecg/shell/LanguageTable.h"
#include "platform/Launcher.h"

#include <QCoreApplication>

#include <cerrno>
#include <filesystem>

namespace {

constexpr const char* kRestartedVariable = "TALVIX_RESTARTED";

std::optional<int>& QuitCode()
{
    static std::optional<int> code;
    return code;
}

} // namespace

void PostQuitMessage(int exitCode)
{
    QuitCode() = exitCode;
    QCoreApplication::exit(exitCode);
}

std::optional<int> PostedQuitCode()
{
    return QuitCode();
}

std::wstring StartRestartedCopy(const std::wstring& exeDir)
{
    const std::filesystem::path program = Paths::Resolve(exeDir) / "Talvix";
    const Below::Place place = Below::Locate(program);
    int refusal = place ? Below::ProgramRefusal(place.folder, place.name) : errno;
    // By the name its folder has now, which the user finds it under.
    const std::wstring shown = Paths::ToWide(Paths::NamedNow(program));
    const std::wstring told = FormatText(GetLanguageText(L"RestartNotStarted"), {shown});
    if (refusal != 0) {
        const std::wstring reason = RefusalReason(refusal);
        WriteLog(L"The restarted copy cannot be started: " + shown + L": " + reason);
        return told + L"\n\n" + reason;
    }
    // The mark travels in the environment the new copy inherits; this copy ends right after.
    qputenv(kRestartedVariable, "1");
    if (!GetLauncher().Start(LaunchInHeldFolder(place.folder.Fd(), program.parent_path(), place.name, {}))) {
        qunsetenv(kRestartedVariable);
        return told; // the launcher has logged why
    }
    return {};
}

bool IsRestartedCopy()
{
    return qEnvironmentVariable(kRestartedVariable) == QStringLiteral("1");
}
