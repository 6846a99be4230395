// The process's resident memory from /proc/self/status, for the benchmarks' growth figures.
#pragma once

#include <fstream>
#include <string>

namespace residentmemory {

/// The field's value in KiB ("VmRSS:" now, "VmHWM:" the peak); 0 when it cannot be read.
inline long residentKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field)) return std::stol(line.substr(std::string(field).size()));
    return 0;
}

/// Starts the peak afresh, so that it belongs to what follows.
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace residentmemory
