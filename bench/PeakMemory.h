// The process's resident memory from /proc/self/status, and its peak reset to what is in use
// now, so that a benchmark can report the peak of its own work above what was there before.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace PeakMemory {

// "VmRSS" or "VmHWM" in megabytes; 0 when the kernel does not say.
inline double StatusMb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            std::istringstream value(line.substr(field.size() + 1));
            double kb = 0;
            value >> kb;
            return kb / 1024.0;
        }
    }
    return 0;
}

inline double CurrentMb()
{
    return StatusMb("VmRSS");
}

inline double PeakMb()
{
    return StatusMb("VmHWM");
}

// The peak starts again from the memory in use now.
inline void Reset()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace PeakMemory
