// A CUPS scheduler of the test's own: cupsd on a socket in a temporary folder, with its
// configuration, spool, state and log there, and raw queues whose jobs a small backend keeps
// as files. While it runs, CUPS_SERVER names its socket and libcups is told to read it again,
// so Qt's printers, libcups in this process and the CUPS commands the test runs reach this
// scheduler and no other; afterwards the variable is as it was.
#pragma once

#include "tests/support/TempFolder.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

class PrintScheduler {
public:
    // Why no scheduler can run on this machine (cupsd or the CUPS commands are not
    // installed); empty when one can.
    static std::string WhyUnavailable();

    PrintScheduler();
    ~PrintScheduler();
    PrintScheduler(const PrintScheduler&) = delete;
    PrintScheduler& operator=(const PrintScheduler&) = delete;

    // Starts cupsd and waits until its socket takes connections; false with the reason
    // (what cupsd logged) when it did not.
    bool Start(std::string& failure);
    // A raw queue whose jobs the backend keeps, accepting jobs; the default queue when asked.
    bool AddQueue(const std::string& name, bool makeDefault, std::string& failure);
    // The queue turns jobs away (cupsreject).
    bool Reject(const std::string& queue, std::string& failure);
    // Ends cupsd and waits until it has exited.
    void Stop();

    struct Job {
        int id = 0;
        int state = 0; // IPP job state: 3 pending .. 9 completed
    };
    // The queue's jobs as the scheduler lists them, finished or not.
    std::vector<Job> Jobs(const std::string& queue) const;
    // Waits until the queue has the number of jobs and all of them have finished; false (with
    // what the scheduler lists) when they did not within a patience far beyond need.
    bool WaitForFinishedJobs(const std::string& queue, size_t count, std::string& failure) const;
    // The bytes the backend kept of a job; nothing when it kept none.
    std::optional<std::string> JobBytes(int id) const;

    const std::filesystem::path& Socket() const { return m_socket; }
    // What cupsd logged so far.
    std::string Log() const;

private:
    bool Run(const std::string& command, const std::vector<std::string>& args, std::string& failure) const;
    void WriteConfiguration();

    TempFolder m_folder;
    std::filesystem::path m_socket;
    std::optional<std::string> m_oldServer;
    pid_t m_pid = -1;
};
