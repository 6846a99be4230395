/*
 * Reads process facts from the C library, the environment block and /proc, and wraps them in the
 * platform's own types. One shared object serves all callers of processInfo(). The name is worked
 * out once and kept, while the identifier, environment, arguments and uptime are read afresh on
 * each call.
 */
#include "platform/ns/ProcessInfo.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>

#include "platform/ns/String.h"
#include "platform/ns/UUID.h"

extern char** environ;

namespace ns {

namespace {

std::atomic<double> gFoundation{1141.1};
std::atomic<double> gCoreFoundation{1141.14};

// Reads to the end of the stream rather than by size, since /proc files report a size of 0. A file
// that cannot be opened gives an empty string.
std::string readProcFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

Ref<ProcessInfo> ProcessInfo::processInfo() {
    static const Ref<ProcessInfo> info = std::make_shared<ProcessInfo>();
    return info;
}

std::string ProcessInfo::processName() const {
    static const std::string name = [] {
        std::string n = program_invocation_short_name ? program_invocation_short_name : "";
        return n.empty() ? std::string("tradedir") : n;
    }();
    return name;
}

int ProcessInfo::processIdentifier() const { return static_cast<int>(getpid()); }

std::string ProcessInfo::globallyUniqueString() const {
    static std::atomic<uint64_t> counter{0};
    char tail[64];
    // fetch_add returns the old value, so the first call in process 1234 ends in
    // "-1234-0000000000000001". The atomic counter gives concurrent callers different numbers.
    std::snprintf(tail, sizeof tail, "-%d-%016" PRIX64, processIdentifier(), counter.fetch_add(1) + 1);
    return UUID::uuid()->UUIDString() + tail;
}

Ref<Dictionary> ProcessInfo::environment() const {
    auto d = MutableDictionary::dictionary();
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        // Splits at the first "=", so a value may hold more of them: "A=b=c" gives "A" and "b=c".
        auto eq = entry.find('=');
        if (eq == std::string::npos) continue;
        auto key = String::withUTF8(entry.substr(0, eq));
        auto value = String::withUTF8(entry.substr(eq + 1));
        if (key && value) d->setObject(value, key);
    }
    return std::static_pointer_cast<Dictionary>(d->copy());
}

Ref<Array> ProcessInfo::arguments() const {
    std::string cmdline = readProcFile("/proc/self/cmdline");
    std::vector<Id> args;
    std::size_t start = 0;
    // Each argument ends in a NUL: "prog\0-x\0" gives "prog" and "-x", and start then equals the
    // size, so no empty argument is added at the end. An empty argument in between is kept.
    while (start < cmdline.size()) {
        std::size_t end = cmdline.find('\0', start);
        if (end == std::string::npos) end = cmdline.size();
        if (auto s = String::withUTF8(std::string_view(cmdline).substr(start, end - start))) args.push_back(s);
        start = end + 1;
    }
    return Array::withVector(std::move(args));
}

double ProcessInfo::systemUptime() const {
    timespec ts{};
    // CLOCK_BOOTTIME also counts time the machine spent suspended, which CLOCK_MONOTONIC leaves
    // out on Linux.
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double foundationVersionNumber() { return gFoundation.load(); }
double coreFoundationVersionNumber() { return gCoreFoundation.load(); }

void setVersionNumbers(double foundation, double coreFoundation) {
    gFoundation.store(foundation);
    gCoreFoundation.store(coreFoundation);
}

}  // namespace ns
