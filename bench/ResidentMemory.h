// The process's resident memory from /proc/self/status, for benchmarks that report memory growth.
#pragma once

#include <fstream>
#include <string>

namespace {

/// A field of /proc/self/status in KiB ("VmRSS:" now, "VmHWM:" the peak); 0 when it cannot be read.
long residentKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field)) return std::stol(line.substr(std::string(field).size()));
    return 0;
}

}  // namespace
