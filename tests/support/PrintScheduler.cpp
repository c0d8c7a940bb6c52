/*
 * Runs a CUPS scheduler of the test's own, configured and spooling entirely below its folder, and
 * points this process's libcups at it. Start writes the configuration and starts cupsd as a child
 * in the foreground. It waits until the socket takes a connection, then sets CUPS_SERVER. Queues
 * are added or refused by running lpadmin and cupsreject against the same socket; the "keep"
 * backend stores each job's bytes in the jobs folder, where JobBytes reads them. The destructor
 * stops the scheduler and puts CUPS_SERVER back as Start found it.
 */
#include "tests/support/PrintScheduler.h"

#include "tests/support/Eventually.h"
#include "tests/support/RunProgram.h"

#include <cups/cups.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Far beyond what a busy machine needs; only a scheduler that never comes runs into it.
constexpr int kPatienceMs = 60000;

// The CUPS programs live in sbin, which need not be on PATH.
fs::path Locate(const std::string& name)
{
    // The sbin folders are searched only when the PATH search finds nothing; an empty path from
    // both means the program is not installed, as WhyUnavailable reports.
    fs::path found = FindProgram(name);
    if (found.empty()) {
        for (const char* folder : {"/usr/sbin", "/sbin"}) {
            const fs::path candidate = fs::path(folder) / name;
            if (::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
    }
    return found;
}

void WriteText(const fs::path& file, const std::string& text, fs::perms mode)
{
    // The temporary stream is flushed and closed at the end of this statement, so the mode below
    // is set on the whole file.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    fs::permissions(file, mode);
}

bool Answers(const fs::path& socketPath)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed, and at most sun_path minus one byte is copied, so the path stays
    // terminated; Start refuses any path that would not fit.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    // Nothing is sent: a connection taken means cupsd is listening, and a refused or absent socket
    // gives false so that Eventually asks again.
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace

std::string PrintScheduler::WhyUnavailable()
{
    // The first program missing is named; an empty string means all three were found.
    for (const char* program : {"cupsd", "lpadmin", "cupsreject"}) {
        if (Locate(program).empty()) {
            return std::string("no CUPS scheduler can run here: ") + program +
                   " is not installed (scripts/setup installs cups-daemon and cups-client)";
        }
    }
    return {};
}

// The socket lies in the scheduler's folder, where cupsd.conf's Listen line and CUPS_SERVER both
// point.
PrintScheduler::PrintScheduler() : m_socket(m_folder / "cups.sock")
{
}

PrintScheduler::~PrintScheduler()
{
    Stop();
    // m_oldServer is set only by a Start that succeeded, and an empty value there stands for no
    // variable at all, so it is unset rather than set empty.
    if (m_oldServer) {
        if (m_oldServer->empty()) {
            ::unsetenv("CUPS_SERVER");
        } else {
            ::setenv("CUPS_SERVER", m_oldServer->c_str(), 1);
        }
        cupsSetServer(nullptr);
    }
}

void PrintScheduler::WriteConfiguration()
{
    const fs::path root = m_folder.Path();
    for (const char* folder : {"spool/tmp", "cache", "state", "log", "jobs", "bin/backend", "bin/filter", "bin/daemon"}) {
        fs::create_directories(root / folder);
    }
    // Anyone may connect to the socket; nothing asks for a password.
    WriteText(root / "cupsd.conf",
              "Listen " + m_socket.string() +
                  "\n"
                  "Browsing No\n"
                  "WebInterface No\n"
                  "LogLevel info\n"
                  "DefaultAuthType None\n"
                  "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                  "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n",
              fs::perms::owner_read | fs::perms::owner_write);
    // Every folder the scheduler writes is below the test's own; the log goes to its
    // standard error, which is a file there.
    WriteText(root / "cups-files.conf",
              "ServerRoot " + root.string() + "\nRequestRoot " + (root / "spool").string() + "\nTempDir " +
                  (root / "spool/tmp").string() + "\nCacheDir " + (root / "cache").string() + "\nStateDir " +
                  (root / "state").string() + "\nServerBin " + (root / "bin").string() +
                  "\nErrorLog stderr\nAccessLog " + (root / "log/access_log").string() + "\nPageLog " +
                  (root / "log/page_log").string() + "\nPrintcap " + (root / "printcap").string() + "\n",
              fs::perms::owner_read | fs::perms::owner_write);
    // The scheduler starts its backends through its helper.
    std::error_code ignored;
    // The error is ignored, so a link left by an earlier Start in the same folder does not stop a
    // second one.
    fs::create_symlink("/usr/lib/cups/daemon/cups-exec", root / "bin/daemon/cups-exec", ignored);
    // keep:FOLDER stores each job's bytes as FOLDER/job-ID. Owner-only, so that a scheduler
    // running as root runs it as root too.
    WriteText(root / "bin/backend/keep",
              "#!/bin/sh\n"
              "if [ $# -eq 0 ]; then echo 'direct keep \"Unknown\" \"Job keeper\"'; exit 0; fi\n"
              "folder=\"${DEVICE_URI#keep:}\"\n"
              "if [ $# -ge 6 ]; then cat \"$6\"; else cat; fi > \"$folder/.job-$1\" || exit 1\n"
              "mv \"$folder/.job-$1\" \"$folder/job-$1\"\n",
              fs::perms::owner_all);
}

bool PrintScheduler::Start(std::string& failure)
{
    // sun_path must also hold the terminating zero: with Linux's 108 bytes, a path of 108
    // characters or more cannot be given to connect or Listen.
    if (m_socket.string().size() >= sizeof(sockaddr_un::sun_path)) {
        failure = "the socket's path is too long: " + m_socket.string();
        return false;
    }
    WriteConfiguration();
    const std::string cupsd = Locate("cupsd").string();
    const std::string configuration = (m_folder / "cupsd.conf").string();
    const std::string files = (m_folder / "cups-files.conf").string();
    const std::string log = (m_folder / "log/cupsd.log").string();
    // With -f cupsd stays in the foreground, so the forked pid is the scheduler itself and waitpid
    // and kill reach it.
    const char* argv[] = {cupsd.c_str(), "-f", "-c", configuration.c_str(), "-s", files.c_str(), nullptr};
    // The parent's pid is read before the fork, for the child to compare against after it asks for
    // its death signal.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        failure = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        // A scheduler outlives no test: it ends with the test program, however that ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Had the parent died before prctl, no signal would ever come; the changed parent pid
        // shows that, and the child quits instead of running on.
        if (::getppid() != parent) {
            ::_exit(127);
        }
        // The configuration sends the error log to standard error, so this file holds everything
        // Log returns.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0) {
            ::_exit(127);
        }
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::execv(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    m_pid = pid;
    bool exited = false;
    const bool up = Eventually(
        [&] {
            int status = 0;
            // A child reaped here is gone, and m_pid is cleared so that Stop never signals a pid
            // the system may have given to another process.
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                exited = true;
                m_pid = -1;
            }
            return exited || Answers(m_socket);
        },
        kPatienceMs);
    // A timeout leaves cupsd running, so Stop ends and reaps it; an exited one was already reaped
    // and Stop does nothing.
    if (!up || exited) {
        failure = std::string(exited ? "cupsd exited" : "cupsd's socket never took a connection") +
                  "; it logged:\n" + Log();
        Stop();
        return false;
    }
    // Only the first successful Start records the variable, so a later Start cannot make the
    // scheduler's own socket the value the destructor restores.
    if (!m_oldServer) {
        const char* old = std::getenv("CUPS_SERVER");
        m_oldServer = old ? old : "";
    }
    ::setenv("CUPS_SERVER", m_socket.c_str(), 1);
    // libcups read its server once per thread: it reads the variable again.
    cupsSetServer(nullptr);
    return true;
}

bool PrintScheduler::Run(const std::string& command, const std::vector<std::string>& args, std::string& failure) const
{
    // The socket is handed to the child in its environment, even before Start sets this process's
    // variable.
    const ProgramResult result = RunProgram(Locate(command), args, {"CUPS_SERVER=" + m_socket.string()});
    if (result.exitCode != 0) {
        failure = command + " failed (" + std::to_string(result.exitCode) + "): " + result.output + "\ncupsd logged:\n" + Log();
        return false;
    }
    return true;
}

bool PrintScheduler::AddQueue(const std::string& name, bool makeDefault, std::string& failure)
{
    // The device URI keep:FOLDER is what the backend strips to find where job files go; -E enables
    // the queue and lets it accept jobs.
    if (!Run("lpadmin", {"-p", name, "-v", "keep:" + (m_folder / "jobs").string(), "-E"}, failure)) {
        return false;
    }
    // The default is set only when asked; its failure text then replaces nothing, as the first
    // call succeeded.
    return !makeDefault || Run("lpadmin", {"-d", name}, failure);
}

bool PrintScheduler::Reject(const std::string& queue, std::string& failure)
{
    return Run("cupsreject", {queue}, failure);
}

void PrintScheduler::Stop()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        // Waiting is retried after a signal, so the scheduler is always reaped before m_pid is
        // cleared.
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
}

std::vector<PrintScheduler::Job> PrintScheduler::Jobs(const std::string& queue) const
{
    cups_job_t* jobs = nullptr;
    // CUPS_HTTP_DEFAULT connects to the server libcups read from CUPS_SERVER, which Start set to
    // this scheduler.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    std::vector<Job> listed;
    for (int i = 0; i < count; ++i) {
        listed.push_back({jobs[i].id, static_cast<int>(jobs[i].state)});
    }
    cupsFreeJobs(count, jobs);
    return listed;
}

bool PrintScheduler::WaitForFinishedJobs(const std::string& queue, size_t count, std::string& failure) const
{
    std::vector<Job> jobs;
    const bool finished = Eventually(
        [&] {
            jobs = Jobs(queue);
            // The queue must list exactly the count wanted: with fewer, a job may not have reached
            // the scheduler yet.
            if (jobs.size() != count) {
                return false;
            }
            for (const Job& job : jobs) {
                // IPP's canceled (7), aborted (8) and completed (9) are the states a job ends in;
                // pending (3) up to stopped (6) all lie below canceled and are still waited on.
                if (job.state < IPP_JSTATE_CANCELED) {
                    return false;
                }
            }
            return true;
        },
        kPatienceMs);
    if (!finished) {
        std::ostringstream listed;
        listed << queue << " lists " << jobs.size() << " jobs, " << count << " wanted, all finished:";
        for (const Job& job : jobs) {
            listed << " " << job.id << " in state " << job.state;
        }
        failure = listed.str() + "\ncupsd logged:\n" + Log();
    }
    return finished;
}

std::optional<std::string> PrintScheduler::JobBytes(int id) const
{
    // The backend writes .job-ID and renames it to job-ID only after the whole job is copied, so a
    // file found here is complete.
    const fs::path file = m_folder / "jobs" / ("job-" + std::to_string(id));
    if (!fs::exists(file)) {
        return std::nullopt;
    }
    return ReadFileBytes(file);
}

std::string PrintScheduler::Log() const
{
    return ReadFileBytes(m_folder / "log/cupsd.log");
}
