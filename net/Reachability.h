// Whether the network can be reached and how (not at all, WWAN or Wi-Fi), for a host name, an IPv4
// address, the default route or the link-local network; posts
// "NetworkReachabilityChangedNotification" (object: this) from the run loop that started its
// notifier whenever the flags change. An object is used on the thread that made it.
#pragma once

#include <netinet/in.h>

#include <optional>
#include <string>

#include "platform/ns/Object.h"
#include "platform/sc/NetworkReachability.h"

inline constexpr const char* kReachabilityChangedNotification = "NetworkReachabilityChangedNotification";

enum NetworkStatus { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

class Reachability : public ns::Object {
  public:
    static ns::Ref<Reachability> reachabilityWithHostName(const std::string& hostName);
    static ns::Ref<Reachability> reachabilityWithAddress(const sockaddr_in& address);
    static ns::Ref<Reachability> reachabilityForInternetConnection();
    static ns::Ref<Reachability> reachabilityForLocalWiFi();
    /// The address (network byte order) as "a.b.c.d".
    static std::string makeAddressKey(in_addr_t address);

    explicit Reachability(ns::Ref<sc::NetworkReachability> ref);
    ~Reachability() override;

    bool startNotifier();
    void stopNotifier();

    NetworkStatus networkStatusForFlags(uint32_t flags) const;
    NetworkStatus currentReachabilityStatus() const;
    bool isReachable() const { return currentReachabilityStatus() != NotReachable; }
    bool isReachableViaWWAN() const { return currentReachabilityStatus() == ReachableViaWWAN; }
    bool isReachableViaWiFi() const { return currentReachabilityStatus() == ReachableViaWiFi; }
    bool isConnectionRequired() const;
    bool connectionRequired() const { return isConnectionRequired(); }
    bool isConnectionOnDemand() const;
    bool isInterventionRequired() const;
    /// 0 when they cannot be read.
    uint32_t reachabilityFlags() const;

    const std::string& key() const { return key_; }
    void setKey(std::string key) { key_ = std::move(key); }
    const ns::Ref<sc::NetworkReachability>& reachabilityRef() const { return reachabilityRef_; }

    bool isEqual(const ns::Object& other) const override;
    std::size_t hash() const override;
    std::string className() const override { return "Reachability"; }

  private:
    std::optional<uint32_t> readFlags() const;

    ns::Ref<sc::NetworkReachability> reachabilityRef_;
    std::string key_;
    bool isLocalWiFi_ = false;  // made by reachabilityForLocalWiFi
    ns::Ref<ns::RunLoop> notifierLoop_;
};
