/*
 * Finds a network interface's hardware address, formats it, and derives a device identifier from
 * its SHA-256 digest. The configured interface name decides which interface is asked; an empty
 * name means a search. The identifier is built from the address without separators, so the same
 * address always yields the same text.
 */
#include "core/DeviceHelpers.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cctype>
#include <cstdio>

#include "core/AppConfiguration.h"
#include "platform/sec/Digest.h"

std::optional<std::string> macAddressOfInterface(const std::string& separator, const std::string& interfaceName) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0 || !list) return std::nullopt;
    std::optional<std::string> result;
    for (ifaddrs* a = list; a && !result; a = a->ifa_next) {
        // An interface can appear several times, once per address family; only its AF_PACKET entry
        // carries the hardware address.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || !a->ifa_name) continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        if (ll->sll_halen != 6) continue;
        // A named interface is accepted even when it is down or a loopback; those flags matter
        // only in the search without a name.
        if (!interfaceName.empty()) {
            if (interfaceName != a->ifa_name) continue;
        } else if ((a->ifa_flags & IFF_LOOPBACK) || !(a->ifa_flags & IFF_UP)) {
            continue;
        }
        std::string text;
        for (int i = 0; i < 6; ++i) {
            // Two digits and the terminating zero: a byte of 10 becomes "0A".
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02X", ll->sll_addr[i]);
            if (i) text += separator;
            text += pair;
        }
        result = text;
    }
    ::freeifaddrs(list);
    return result;
}

std::optional<std::string> macAddress(const std::string& separator) {
    return macAddressOfInterface(separator, AppConfiguration::shared().macInterface);
}

std::string uniqueDeviceIdentifierForAddress(const std::string& address) {
    const std::string hex = sec::toHex(sec::sha256(address));
    // Groups of 8, 4, 4, 4, 12, 12, 4, 4, 4 and 8 digits.
    static constexpr std::size_t kGroups[] = {8, 4, 4, 4, 12, 12, 4, 4, 4, 8};
    std::string out;
    std::size_t at = 0;
    for (std::size_t g : kGroups) {
        if (at) out.push_back('-');
        for (std::size_t i = 0; i < g; ++i)
            out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(hex[at + i]))));
        at += g;
    }
    return out;
}

std::optional<std::string> uniqueDeviceIdentifier() {
    auto address = macAddress("");
    if (!address) return std::nullopt;
    return uniqueDeviceIdentifierForAddress(*address);
}
