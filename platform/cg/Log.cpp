#include "platform/cg/Log.h"

#include <string>

#if __has_include("platform/ns/Log.h")
#include "platform/ns/Log.h"
#define TD_HAVE_NS_LOG 1
#else
#include <cstdio>
#include <mutex>
#endif

namespace cg {

void logLine(std::string_view text) {
#ifdef TD_HAVE_NS_LOG
    ns::log(std::string(text));
#else
    // Until the platform log is in the build: one line on stderr.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::string line(text);
    std::fprintf(stderr, "%s\n", line.c_str());
#endif
}

}  // namespace cg
