// How many bytes this process has read from files so far (the kernel's count), for tests that
// check a file is read once and not again.
#pragma once

#include <fstream>
#include <string>

inline long long BytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string name;
    long long value = 0;
    while (io >> name >> value) {
        if (name == "rchar:") {
            return value;
        }
    }
    return -1;
}
