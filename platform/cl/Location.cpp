/*
 * Supplies the current time, from a replaceable source or the system clock, and formats a location
 * as text. The source is shared by all threads under one mutex.
 */
#include "platform/cl/Location.h"

#include <chrono>
#include <cstdio>
#include <mutex>

namespace cl {

namespace {
std::mutex g_timeMutex;
std::function<double()> g_timeSource;
}  // namespace

double now() {
    {
        std::lock_guard<std::mutex> lock(g_timeMutex);
        // Runs with the mutex held, so the source must not call now or setTimeSource.
        if (g_timeSource) return g_timeSource();
    }
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void setTimeSource(std::function<double()> source) {
    std::lock_guard<std::mutex> lock(g_timeMutex);
    // An empty function brings back the system clock.
    g_timeSource = std::move(source);
}

std::string Location::description() const {
    char buf[160];
    std::snprintf(buf, sizeof buf, "<%+.8f,%+.8f> +/- %.2fm (speed %.2f mps / course %.2f)", coordinate_.latitude,
                  coordinate_.longitude, horizontalAccuracy_, speed_, course_);
    return buf;
}

}  // namespace cl
