/*
 * Reads the kernel's estimate of available memory, with a replaceable path guarded by a mutex, and
 * tunes the allocator.
 */
#include "images/FreeMemory.h"

#include <malloc.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/ns/Log.h"

namespace {

std::mutex pathMutex;
std::string statisticsPath = "/proc/meminfo";

// Returns a copy, so the lock is not held while the file is read.
std::string currentPath() {
    std::lock_guard lock(pathMutex);
    return statisticsPath;
}

}  // namespace

uint64_t freeMemoryBytes() {
    std::ifstream in(currentPath());
    std::string line;
    while (in && std::getline(in, line)) {
        if (!line.starts_with("MemAvailable:")) continue;
        // Skips the 13 characters of the label: "MemAvailable: 2048 kB" gives 2048 * 1024 =
        // 2097152.
        std::istringstream fields(line.substr(13));
        uint64_t kib = 0;
        std::string unit;
        if (fields >> kib >> unit && unit == "kB") return kib * 1024;
        break;
    }
    ns::log("Failed to fetch vm statistics");
    return 0;
}

void mapLargeBuffersSeparately() { mallopt(M_MMAP_THRESHOLD, 256 * 1024); }

void setMemoryStatisticsPathForTesting(const std::string& path) {
    std::lock_guard lock(pathMutex);
    statisticsPath = path.empty() ? "/proc/meminfo" : path;
}
