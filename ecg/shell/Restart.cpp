#include "ecg/shell/Restart.h"

#include "common/files/Paths.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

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
    const QString folder = QString::fromStdString(Paths::Resolve(exeDir).string());
    QProcess process;
    process.setProgram(QString::fromStdString((Paths::Resolve(exeDir) / "Talvix").string()));
    process.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kRestartedVariable), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    // The new copy outlives this one: it must not write into channels that end with it.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

bool IsRestartedCopy()
{
    return qEnvironmentVariable(kRestartedVariable) == QStringLiteral("1");
}
