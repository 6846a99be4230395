// How much memory the system could still hand out, read from the kernel's statistics; the image
// cache empties its memory when this runs low. Any thread.
#pragma once

#include <cstdint>
#include <string>

/// Available bytes; 0 (and the log line "Failed to fetch vm statistics") when the statistics cannot be read.
uint64_t freeMemoryBytes();

/// Reads the statistics from another file (tests); empty restores the system's.
void setMemoryStatisticsPathForTesting(const std::string& path);
