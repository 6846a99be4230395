/*
 * Formats each message into one stamped line on stderr and, while capturing is on, also keeps the
 * bare text in memory. One lazily made state holds the mutex that covers both the kept lines and
 * the write, so concurrent calls do not mix their output. Capturing starts with the first call to
 * captureLogForTesting, and nothing here turns it off again.
 */
#include "platform/ns/Log.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/ns/ProcessInfo.h"

namespace ns {

namespace {

struct LogState {
    std::mutex mutex;
    bool capturing = false;
    std::vector<std::string> lines;
};

LogState& state() {
    static LogState* s = new LogState;  // outlives static destructors: threads may log at exit
    return *s;
}

}  // namespace

void log(std::string_view text) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&secs, &tm);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    std::string line = std::string(stamp) + " " + ProcessInfo::processInfo()->processName() + "[" +
                       std::to_string(getpid()) + "] " + std::string(text) + "\n";
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.capturing) s.lines.emplace_back(text);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::vector<std::string> captureLogForTesting() {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.capturing = true;
    std::vector<std::string> out;
    // The swap empties the kept lines while handing them over, so the next call starts from an
    // empty list.
    out.swap(s.lines);
    return out;
}

}  // namespace ns
