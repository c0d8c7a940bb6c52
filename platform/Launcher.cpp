#include "platform/Launcher.h"

#include "platform/Descriptor.h"

#include "platform/Diagnostics.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <fcntl.h>
#include <set>
#include <string>
#include <utility>

namespace {

Launcher*& Installed()
{
    static Launcher* launcher = nullptr;
    return launcher;
}

QString PathText(const std::filesystem::path& path)
{
    return QFile::decodeName(path.c_str());
}

QStringList Arguments(const LaunchRequest& request)
{
    QStringList arguments;
    for (const std::wstring& argument : request.arguments) {
        arguments.push_back(QString::fromStdWString(argument));
    }
    return arguments;
}

// The program, its arguments and folder, as the child reaches them; it never reads from us.
// The child clears close-on-exec of the descriptors it keeps in its own copies alone: no other
// start of ours, on another thread, gets them. The paths through held folders are resolved by
// the child too, its chdir and its exec before the exec closes the rest.
void SetUp(QProcess& process, const LaunchRequest& request)
{
    process.setProgram(PathText(request.reachedProgram.empty() ? request.program : request.reachedProgram));
    process.setArguments(Arguments(request));
    process.setWorkingDirectory(PathText(request.reachedFolder.empty() ? request.folder : request.reachedFolder));
    process.setStandardInputFile(QProcess::nullDevice());
    if (!request.inherited.empty()) {
        process.setChildProcessModifier([inherited = request.inherited] {
            for (const int fd : inherited) {
                ::fcntl(fd, F_SETFD, 0);
            }
        });
    }
}

void LogFailedStart(const LaunchRequest& request, const QString& reason)
{
    PlatformLog(L"Could not start " + request.program.wstring() + L" in " + request.folder.wstring() + L": " +
                reason.toStdWString());
}

// The watched programs still running. Never destroyed: a program may run as long as what it
// started does (xdg-open without a desktop waits for the browser), and when we end it is left
// running, as a detached one is, instead of being killed or waited for.
std::set<QProcess*>& Watched()
{
    static auto* const watched = new std::set<QProcess*>;
    return *watched;
}

} // namespace

LaunchRequest LaunchInHeldFolder(int folder, const std::filesystem::path& folderPath, const std::filesystem::path& name,
                                 std::vector<std::wstring> arguments)
{
    const std::filesystem::path through = ProcDescriptorPath(folder);
    return LaunchRequest{folderPath / name, std::move(arguments), folderPath, through / name, through, {folder}};
}

bool ProcessLauncher::Start(const LaunchRequest& request)
{
    // Qt's detached start runs no child modifier (Qt 6.4), so it would hand the program none
    // of the descriptors it keeps: such a program is started watched, its end unseen.
    if (!request.inherited.empty()) {
        return StartWatched(request, [](bool) {});
    }
    QProcess process;
    SetUp(process, request);
    if (!process.startDetached()) {
        LogFailedStart(request, process.errorString());
        return false;
    }
    return true;
}

bool ProcessLauncher::StartWatched(const LaunchRequest& request, std::function<void(bool succeeded)> ended)
{
    if (!QCoreApplication::instance()) {
        LogFailedStart(request, QStringLiteral("no event loop to watch it from"));
        return false;
    }
    auto* process = new QProcess;
    SetUp(*process, request);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, &QProcess::finished, process,
                     [process, program = request.program, ended = std::move(ended)](int code, QProcess::ExitStatus status) {
                         Watched().erase(process);
                         process->deleteLater();
                         const bool succeeded = status == QProcess::NormalExit && code == 0;
                         if (!succeeded) {
                             PlatformLog(program.wstring() + (status == QProcess::NormalExit
                                                                   ? L" ended with exit status " + std::to_wstring(code)
                                                                   : std::wstring(L" ended by a signal")));
                         }
                         ended(succeeded);
                     });
    process->start();
    if (!process->waitForStarted(-1)) {
        LogFailedStart(request, process->errorString());
        delete process;
        return false;
    }
    Watched().insert(process);
    return true;
}

bool ProcessLauncher::StartAndWait(const LaunchRequest& request)
{
    QProcess process;
    SetUp(process, request);
    // Its output goes where ours goes instead of piling up in our memory.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    process.start();
    if (!process.waitForStarted(-1)) {
        LogFailedStart(request, process.errorString());
        return false;
    }
    if (!QCoreApplication::instance()) {
        // No event loop to keep running (a tool without an application object).
        process.waitForFinished(-1);
    } else if (process.state() != QProcess::NotRunning) {
        loop.exec();
    }
    return true;
}

Launcher& GetLauncher()
{
    static ProcessLauncher processes;
    Launcher* installed = Installed();
    return installed ? *installed : processes;
}

ScopedLauncher::ScopedLauncher(Launcher& launcher) : m_previous(std::exchange(Installed(), &launcher)) {}

ScopedLauncher::~ScopedLauncher()
{
    Installed() = m_previous;
}
