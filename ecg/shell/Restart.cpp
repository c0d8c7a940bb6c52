#include "ecg/shell/Restart.h"

#include "common/files/Paths.h"
#include "platform/Launcher.h"

#include <QCoreApplication>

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

bool StartRestartedCopy(const std::wstring& exeDir)
{
    // The mark travels in the environment the new copy inherits; this copy ends right after.
    qputenv(kRestartedVariable, "1");
    const std::filesystem::path folder = Paths::Resolve(exeDir);
    return GetLauncher().Start(LaunchRequest{folder / "Talvix", {}, folder});
}

bool IsRestartedCopy()
{
    return qEnvironmentVariable(kRestartedVariable) == QStringLiteral("1");
}
