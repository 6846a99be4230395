// How much memory the system could still hand out, read from the kernel's statistics; the image
// cache empties its memory when this runs low. Any thread.
#pragma once

#include <cstdint>
#include <string>

/// Available bytes; 0 (and the log line "Failed to fetch vm statistics") when the statistics cannot be read.
uint64_t freeMemoryBytes();

/// Gives every large allocation (a decoded picture's pixels) a mapping of its own, so that freeing it
/// hands the memory back at once. The allocator otherwise raises its mapping threshold after such frees
/// and keeps later buffers in a heap that does not shrink, and a long scroll's resident size grows well
/// past the image cache's budget. Call once at start, before threads are made.
void mapLargeBuffersSeparately();

/// Reads the statistics from another file (tests); empty restores the system's.
void setMemoryStatisticsPathForTesting(const std::string& path);
