/*
 * Builds the fake opener as a shell script beside a FIFO named gate. The script appends its
 * argument to "asked", then blocks reading the gate. Waiting can open the gate's write end only
 * while the script sits at that read. Release writes one line, closes the gate and resets it, and
 * the destructor releases a script still waiting.
 */
#include "tests/support/FailingOpener.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

FailingOpener::FailingOpener()
{
    const fs::path gate = m_folder / "gate";
    ::mkfifo(gate.c_str(), 0600);
    // Only the shell's own commands: the PATH holds nothing else.
    WriteFileBytes(m_folder / "xdg-open", "#!/bin/sh\n"
                                          "printf '%s\\n' \"$1\" >> '" + (m_folder / "asked").string() + "'\n"
                                          "read go < '" + gate.string() + "'\n"
                                          "echo \"xdg-open: no method available for opening '$1'\" >&2\n"
                                          "exit 3\n");
    // Owner read, write and execute, so the PATH lookup can run the script.
    fs::permissions(m_folder / "xdg-open", fs::perms::owner_all);
}

FailingOpener::~FailingOpener()
{
    if (Waiting()) {
        Release();
    }
}

bool FailingOpener::Waiting()
{
    if (m_gate < 0) {
        // A FIFO opens for writing without waiting only while a reader waits at it.
        m_gate = ::open((m_folder / "gate").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    }
    return m_gate >= 0;
}

bool FailingOpener::Release()
{
    if (m_gate < 0) {
        return false;
    }
    // The whole line "go\n" must go out for the script's read to finish.
    const bool written = ::write(m_gate, "go\n", 3) == 3;
    ::close(m_gate);
    m_gate = -1;
    return written;
}

std::string FailingOpener::Asked() const
{
    return ReadFileBytes(m_folder / "asked");
}
