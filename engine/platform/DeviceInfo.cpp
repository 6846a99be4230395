/*
 * Answers questions about the device: memory from /proc/meminfo, disk space from statvfs on the
 * documents folder, and identifiers from a network interface's hardware address. Both identifiers
 * are MD5 digests built on macaddress; one mixes in the bundle identifier, the other uses the
 * address alone. Each failure has its own value: -1, 0, 2147483647 or nullopt.
 */
#include "engine/platform/DeviceInfo.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>

#include "engine/base/MD5.h"
#include "engine/platform/PlatformHooks.h"

namespace zazengine {

namespace {
std::string documentsFolder() {
    std::string p = VDocumentsFolder();
    return p.empty() ? "/" : p;
}
}  // namespace

double availableMemory() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    long long kb;
    // The figures are in kB and the result in MB: 2048000 becomes 2000.0. Reading ends at the
    // first entry that does not parse as key, number and unit.
    std::string unit;
    while (in >> key >> kb >> unit)
        if (key == "MemAvailable:") return double(kb) / 1024.0;
    return 2147483647.0;
}

int64_t myAvailableDiskSpace() {
    struct statvfs st;
    if (::statvfs(documentsFolder().c_str(), &st) != 0) return -1;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 give 4096000 bytes.
    return int64_t(st.f_frsize) * int64_t(st.f_bavail);
}

double totalDiskSpace() {
    struct statvfs st;
    if (::statvfs(documentsFolder().c_str(), &st) != 0) return 0;
    return double(st.f_frsize) * double(st.f_blocks);
}

std::optional<std::string> macaddress() {
    if (auto hooks = VPlatformHooks(); hooks && hooks->hardwareAddress) return hooks->hardwareAddress();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        std::fprintf(stderr, "Error: getifaddrs error\n");
        return std::nullopt;
    }
    // Sorted by name, so the choice does not depend on the order the system lists interfaces: eth0
    // wins over wlan0.
    std::map<std::string, std::string> byName;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || (a->ifa_flags & IFF_LOOPBACK)) continue;
        auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        if (ll->sll_halen != 6) continue;
        const unsigned char* m = ll->sll_addr;
        if (!(m[0] | m[1] | m[2] | m[3] | m[4] | m[5])) continue;
        char text[18];
        std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
        byName.emplace(a->ifa_name, text);
    }
    ::freeifaddrs(list);
    if (byName.empty()) {
        std::fprintf(stderr, "Error: no hardware address\n");
        return std::nullopt;
    }
    return byName.begin()->second;
}

std::optional<std::string> stringFromMD5(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    // 32 hex digits and the terminator.
    char out[33];
    MD5::HexDigest(out, reinterpret_cast<const unsigned char*>(text->data()), text->size());
    return std::string(out);
}

std::optional<std::string> uniqueDeviceIdentifier() {
    // The "(null)" text keeps the input non-empty, so an identifier results even without an
    // address.
    return stringFromMD5(macaddress().value_or("(null)") + VBundleIdentifier());
}

std::optional<std::string> uniqueGlobalDeviceIdentifier() { return stringFromMD5(macaddress()); }

}  // namespace zazengine
