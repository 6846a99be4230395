// Network reachability of a host name or an IPv4 address: the platform's flag bits, read on demand
// from the machine's interfaces (getifaddrs; never a name lookup, so a read never blocks), and a
// callback on a run loop when they change (netlink events, or the network switch being set). The
// switch stands in for the phone's radio: tests and the demo choose offline, Wi-Fi or cellular;
// by default the machine's interfaces decide. An object lives on the thread that schedules it.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/ns/Object.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/RunLoopSource.h"

namespace sc {

enum ReachabilityFlags : uint32_t {
    kTransientConnection = 1u << 0,
    kReachable = 1u << 1,
    kConnectionRequired = 1u << 2,
    kConnectionOnTraffic = 1u << 3,
    kInterventionRequired = 1u << 4,
    kConnectionOnDemand = 1u << 5,
    kIsLocalAddress = 1u << 16,
    kIsDirect = 1u << 17,
    kIsWWAN = 1u << 18,
};

/// What the flags are derived from: the machine's interfaces, or a chosen state.
enum class NetworkMode { Machine, Offline, WiFi, Cellular };

/// Sets the switch; every scheduled object whose flags change hears of it on its run loop.
void setNetworkMode(NetworkMode mode);
NetworkMode networkMode();

class NetworkReachability : public ns::Object {
  public:
    using Callback = std::function<void(uint32_t flags)>;

    /// nil for an empty name.
    static ns::Ref<NetworkReachability> withName(const std::string& host);
    /// nil unless the address is IPv4 (family AF_INET).
    static ns::Ref<NetworkReachability> withAddress(const sockaddr_in& address);
    ~NetworkReachability() override;

    /// False when the flags cannot be read.
    bool getFlags(uint32_t* flags) const;
    /// An empty callback removes it.
    bool setCallback(Callback callback);
    bool scheduleWithRunLoop(const ns::Ref<ns::RunLoop>& loop, const std::string& mode);
    bool unscheduleFromRunLoop(const ns::Ref<ns::RunLoop>& loop, const std::string& mode);

    /// The flags for a mode and target, without the machine (the pure rule; tests and the switch).
    static uint32_t flagsFor(NetworkMode mode, bool linkLocalTarget, bool loopbackTarget);

    std::string className() const override { return "SCNetworkReachability"; }
    std::string description() const override;

    // Use withName / withAddress.
    NetworkReachability(std::optional<std::string> host, std::optional<in_addr> address);

  private:
    friend void setNetworkMode(NetworkMode);
    /// Compares with the flags last seen and calls back when they differ (on the scheduled loop).
    void recheck();
    void closeWatch();

    std::optional<std::string> host_;
    std::optional<in_addr> address_;
    mutable std::mutex mutex_;
    Callback callback_;
    ns::Ref<ns::RunLoop> loop_;
    std::string mode_;
    ns::Ref<ns::FileDescriptorSource> watch_;
    int netlink_ = -1;
    std::optional<uint32_t> lastFlags_;
};

}  // namespace sc
