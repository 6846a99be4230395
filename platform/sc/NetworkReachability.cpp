/*
 * Works out reachability flags from the chosen mode or the machine's interfaces, and reports
 * changes to scheduled objects. Scheduling records the current flags, enters the object in a
 * global registry and opens a netlink socket watched by the run loop. A mode switch, which walks
 * the registry, and a netlink event both lead to recheck(), which calls back only if the flags
 * differ from the last ones seen. closeWatch() undoes the scheduling, for unscheduling and for
 * destruction alike.
 */
#include "platform/sc/NetworkReachability.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace sc {

namespace {

// Atomic, so getFlags() can read the mode without taking a lock.
std::atomic<NetworkMode> currentMode{NetworkMode::Machine};

// Holds weak references, so being scheduled does not keep an object alive; expired entries are
// swept out when the registry is next walked.
struct Registry {
    std::mutex mutex;
    std::vector<std::weak_ptr<NetworkReachability>> scheduled;
};

Registry& registry() {
    static Registry* r = new Registry;  // scheduled objects may outlive static destruction
    return *r;
}

/// An interface other than loopback is up and running with an address.
bool machineHasNetwork() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    bool found = false;
    for (ifaddrs* i = list; i && !found; i = i->ifa_next) {
        // getifaddrs can list an interface with no address, and then this pointer is null.
        if (!i->ifa_addr) continue;
        int family = i->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        unsigned flags = i->ifa_flags;
        // Up is the administrative state and running the operational one; an enabled port with its
        // cable unplugged has the first without the second.
        if ((flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK)) found = true;
    }
    ::freeifaddrs(list);
    return found;
}

bool isLinkLocal(const std::optional<in_addr>& a) {
    return a && (ntohl(a->s_addr) & 0xFFFF0000u) == 0xA9FE0000u;  // 169.254.0.0/16
}

bool isLoopback(const std::optional<std::string>& host, const std::optional<in_addr>& a) {
    if (a) return (ntohl(a->s_addr) >> 24) == 127;
    if (!host) return false;
    std::string h = *host;
    // Host names ignore case, so "LocalHost" matches. The lambda takes unsigned char because
    // tolower is undefined for negative values.
    std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return std::tolower(c); });
    if (h == "localhost" || h == "::1") return true;
    in_addr parsed{};
    return ::inet_pton(AF_INET, h.c_str(), &parsed) == 1 && (ntohl(parsed.s_addr) >> 24) == 127;
}

}  // namespace

void setNetworkMode(NetworkMode mode) {
    // Stored before any object is told, so each recheck reads the new mode.
    currentMode.store(mode);
    // Strong references are gathered first, so the registry mutex is released before any object's
    // mutex_ is taken.
    std::vector<std::shared_ptr<NetworkReachability>> live;
    {
        auto& r = registry();
        std::lock_guard<std::mutex> g(r.mutex);
        std::erase_if(r.scheduled, [](const auto& w) { return w.expired(); });
        for (auto& w : r.scheduled) {
            if (auto s = w.lock()) live.push_back(s);
        }
    }
    for (auto& s : live) {
        ns::Ref<ns::RunLoop> loop;
        std::string mode;
        {
            std::lock_guard<std::mutex> g(s->mutex_);
            loop = s->loop_;
            mode = s->mode_;
        }
        // The object may have been unscheduled since the list was gathered.
        if (!loop) continue;
        std::weak_ptr<NetworkReachability> weak = s;
        // Posted and not called directly, because callbacks belong on the loop the object was
        // scheduled with, whichever thread sets the mode.
        loop->perform(
            [weak] {
                if (auto me = weak.lock()) me->recheck();
            },
            {mode}, ns::PerformTarget(weak));  // nothing to recheck once it is gone
    }
}

NetworkMode networkMode() { return currentMode.load(); }

// Loopback is reachable in every mode but Offline, giving 0x30002. A link-local target is direct
// on Wi-Fi and unreachable on cellular, where other targets give 0x40002.
uint32_t NetworkReachability::flagsFor(NetworkMode mode, bool linkLocalTarget, bool loopbackTarget) {
    switch (mode) {
        case NetworkMode::Offline:
            return 0;
        case NetworkMode::Machine:
            if (loopbackTarget) return kReachable | kIsLocalAddress | kIsDirect;
            // A machine with a network follows the Wi-Fi rule; loopback has been handled already,
            // hence the false.
            return machineHasNetwork() ? flagsFor(NetworkMode::WiFi, linkLocalTarget, false) : 0;
        case NetworkMode::WiFi:
            if (loopbackTarget) return kReachable | kIsLocalAddress | kIsDirect;
            return linkLocalTarget ? kReachable | kIsDirect : kReachable;
        case NetworkMode::Cellular:
            if (loopbackTarget) return kReachable | kIsLocalAddress | kIsDirect;
            return linkLocalTarget ? 0 : kReachable | kIsWWAN;
    }
    return 0;
}

NetworkReachability::NetworkReachability(std::optional<std::string> host, std::optional<in_addr> address)
    : host_(std::move(host)), address_(address) {}

NetworkReachability::~NetworkReachability() { closeWatch(); }

ns::Ref<NetworkReachability> NetworkReachability::withName(const std::string& host) {
    if (host.empty()) return nullptr;
    return std::make_shared<NetworkReachability>(host, std::nullopt);
}

ns::Ref<NetworkReachability> NetworkReachability::withAddress(const sockaddr_in& address) {
    if (address.sin_family != AF_INET) return nullptr;
    return std::make_shared<NetworkReachability>(std::nullopt, address.sin_addr);
}

bool NetworkReachability::getFlags(uint32_t* flags) const {
    if (!flags) return false;
    *flags = flagsFor(networkMode(), isLinkLocal(address_), isLoopback(host_, address_));
    return true;
}

bool NetworkReachability::setCallback(Callback callback) {
    std::lock_guard<std::mutex> g(mutex_);
    callback_ = std::move(callback);
    return true;
}

bool NetworkReachability::scheduleWithRunLoop(const ns::Ref<ns::RunLoop>& loop, const std::string& mode) {
    if (!loop) return false;
    auto self = std::static_pointer_cast<NetworkReachability>(shared_from_this());
    uint32_t flags = 0;
    // These flags are the baseline: scheduling itself causes no callback, only a later difference
    // does.
    getFlags(&flags);
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (loop_) return false;  // one run loop at a time
        loop_ = loop;
        mode_ = mode;
        lastFlags_ = flags;
    }
    {
        auto& r = registry();
        std::lock_guard<std::mutex> g(r.mutex);
        r.scheduled.push_back(self);
    }
    // Address and link changes of the machine; without netlink only the switch is heard.
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd >= 0) {
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        // Subscribes to link changes and to IPv4 and IPv6 address changes.
        local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd >= 0) {
        // This object owns the source through watch_, so a strong capture would form a cycle and
        // neither would be freed.
        std::weak_ptr<NetworkReachability> weak = self;
        auto source = std::make_shared<ns::FileDescriptorSource>(fd, ns::FileDescriptorSource::kRead,
                                                                 [weak, fd](ns::FileDescriptorSource&, int) {
                                                                     char buffer[8192];
                                                                     // Drains the queued messages unread, since recheck()
                                                                     // looks at the interfaces afresh. The socket is
                                                                     // non-blocking, so recv fails once the queue is
                                                                     // empty and ends the loop.
                                                                     while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
                                                                     }
                                                                     if (auto me = weak.lock()) me->recheck();
                                                                 });
        std::lock_guard<std::mutex> g(mutex_);
        netlink_ = fd;
        watch_ = source;
        loop->addFileDescriptorSource(source, mode);
    }
    return true;
}

bool NetworkReachability::unscheduleFromRunLoop(const ns::Ref<ns::RunLoop>& loop, const std::string& mode) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        // The loop and mode must be the pair given when scheduling; anything else changes nothing.
        if (!loop_ || loop_ != loop || mode_ != mode) return false;
    }
    // Called with mutex_ released, because closeWatch() locks it again.
    closeWatch();
    auto& r = registry();
    std::lock_guard<std::mutex> g(r.mutex);
    std::erase_if(r.scheduled, [this](const auto& w) {
        auto s = w.lock();
        return !s || s.get() == this;
    });
    return true;
}

void NetworkReachability::closeWatch() {
    ns::Ref<ns::FileDescriptorSource> watch;
    ns::Ref<ns::RunLoop> loop;
    std::string mode;
    int fd;
    {
        std::lock_guard<std::mutex> g(mutex_);
        // The handles are moved out under the lock, so a second call, such as the destructor's
        // after unscheduling, finds nothing left to close.
        watch = std::move(watch_);
        loop = std::move(loop_);
        mode = mode_;
        fd = netlink_;
        netlink_ = -1;
        lastFlags_.reset();
    }
    if (watch) {
        // The source is stopped before its descriptor is closed; otherwise it could go on watching
        // a number the system has given to another file.
        watch->invalidate();
        if (loop) loop->removeFileDescriptorSource(watch, mode);
    }
    if (fd >= 0) ::close(fd);
}

void NetworkReachability::recheck() {
    uint32_t flags = 0;
    getFlags(&flags);
    Callback callback;
    {
        std::lock_guard<std::mutex> g(mutex_);
        // A recheck still queued after unscheduling finds loop_ empty and stops. A burst of events
        // that leaves the flags equal is silent.
        if (!loop_ || (lastFlags_ && *lastFlags_ == flags)) return;
        lastFlags_ = flags;
        callback = callback_;
    }
    // Runs on a copy with mutex_ released, so the callback may itself call setCallback() or
    // unschedule the object.
    if (callback) callback(flags);
}

std::string NetworkReachability::description() const {
    if (host_) return "<SCNetworkReachability " + *host_ + ">";
    char text[INET_ADDRSTRLEN] = {};
    if (address_) ::inet_ntop(AF_INET, &*address_, text, sizeof text);
    return std::string("<SCNetworkReachability ") + text + ">";
}

}  // namespace sc
