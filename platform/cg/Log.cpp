#include "platform/cg/Log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace cg {

void logLine(std::string_view text) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::string line(text);
    std::fprintf(stderr, "cg: %s\n", line.c_str());
}

}  // namespace cg
