// How many bytes this process has read from files so far (the kernel's count), for tests that
// check a file is read once and not again, or not at all.
#pragma once

#include <fstream>
#include <string>

inline long long BytesReadFrom(const char* ioFile)
{
    std::ifstream io(ioFile);
    std::string name;
    long long value = 0;
    while (io >> name >> value) {
        if (name == "rchar:") {
            return value;
        }
    }
    return -1;
}

inline long long BytesReadSoFar()
{
    return BytesReadFrom("/proc/self/io");
}

// The same for the calling thread alone, where other threads read too.
inline long long BytesReadByThisThread()
{
    return BytesReadFrom("/proc/thread-self/io");
}
