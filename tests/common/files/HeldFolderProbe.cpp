// A program that holds its program folder as the suite's programs do first thing at their
// start, then says on its standard output what it holds: "held <mark> ran <inode>", the text
// of the file "mark" in the folder held (read through the folder's descriptor) and the inode
// of the executable that runs; or "unheld changing" (each look found another folder under
// the name), "unheld <errno>". Ends with 0 when it holds a folder, else 1.
#include "common/files/Paths.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

int main()
{
    const Paths::ProgramFolderHold hold = Paths::HoldProgramFolder();
    if (!hold.held) {
        std::printf("unheld %s\n", hold.changing ? "changing" : std::to_string(hold.error).c_str());
        return 1;
    }
    std::string mark;
    const FolderHandle folder = Paths::HeldProgramFolder();
    if (const int fd = ::openat(folder.Fd(), "mark", O_RDONLY | O_CLOEXEC); fd >= 0) {
        char buffer[64];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            mark.append(buffer, static_cast<size_t>(n));
        }
        ::close(fd);
    }
    struct stat running {};
    ::stat("/proc/self/exe", &running);
    std::printf("held %s ran %llu\n", mark.c_str(), static_cast<unsigned long long>(running.st_ino));
    return 0;
}
