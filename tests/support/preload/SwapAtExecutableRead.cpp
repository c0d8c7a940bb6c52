// Preloaded into a program a test starts (LD_PRELOAD): each time the program reads where its
// executable lies (readlink of /proc/self/exe), the folders SWAP_FOLDER and SWAP_WITH swap
// their names before the call returns, so before the program can open the folder it read: the
// swap of someone who may write the folder holding both, landing in the one moment that counts,
// every time. SWAP_COUNT names a file that gets a line for each swap.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

extern "C" ssize_t readlink(const char* path, char* buffer, size_t size)
{
    using Real = ssize_t (*)(const char*, char*, size_t);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "readlink"));
    const ssize_t length = real(path, buffer, size);
    const char* folder = std::getenv("SWAP_FOLDER");
    const char* with = std::getenv("SWAP_WITH");
    if (length >= 0 && folder && with && std::strcmp(path, "/proc/self/exe") == 0 &&
        ::renameat2(AT_FDCWD, folder, AT_FDCWD, with, RENAME_EXCHANGE) == 0) {
        if (const char* count = std::getenv("SWAP_COUNT")) {
            if (std::FILE* file = std::fopen(count, "a")) {
                std::fputs("swapped\n", file);
                std::fclose(file);
            }
        }
    }
    return length;
}
