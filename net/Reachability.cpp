/*
 * Turns the raw flags of one system reachability reference into a network status, and announces
 * changes. The factories pair the reference with a string key, which alone decides equality and
 * hash. Status queries read the flags anew on each call and map them through
 * networkStatusForFlags, so nothing is cached. startNotifier records the run loop it scheduled on,
 * and the destructor uses that record to undo the registration.
 */
#include "net/Reachability.h"

#include <arpa/inet.h>

#include "platform/ns/NotificationCenter.h"
#include "platform/ns/String.h"

namespace {

sockaddr_in ipv4(uint32_t hostOrder) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(hostOrder);
    return a;
}

}  // namespace

ns::Ref<Reachability> Reachability::reachabilityWithHostName(const std::string& hostName) {
    auto ref = sc::NetworkReachability::withName(hostName);
    if (!ref) return nullptr;
    auto r = std::make_shared<Reachability>(ref);
    r->key_ = hostName;
    return r;
}

ns::Ref<Reachability> Reachability::reachabilityWithAddress(const sockaddr_in& address) {
    auto ref = sc::NetworkReachability::withAddress(address);
    if (!ref) return nullptr;
    auto r = std::make_shared<Reachability>(ref);
    r->key_ = makeAddressKey(address.sin_addr.s_addr);
    return r;
}

ns::Ref<Reachability> Reachability::reachabilityForInternetConnection() {
    auto r = reachabilityWithAddress(ipv4(0));
    if (r) r->key_ = "InternetConnection";
    return r;
}

ns::Ref<Reachability> Reachability::reachabilityForLocalWiFi() {
    auto r = reachabilityWithAddress(ipv4(0xA9FE0000u));  // 169.254.0.0
    if (r) {
        r->key_ = "LocalWiFiConnection";
        r->isLocalWiFi_ = true;
    }
    return r;
}

std::string Reachability::makeAddressKey(in_addr_t address) {
    auto* b = reinterpret_cast<const unsigned char*>(&address);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

Reachability::Reachability(ns::Ref<sc::NetworkReachability> ref) : reachabilityRef_(std::move(ref)) {}

Reachability::~Reachability() {
    if (notifierLoop_ && reachabilityRef_) {
        reachabilityRef_->setCallback(nullptr);
        reachabilityRef_->unscheduleFromRunLoop(notifierLoop_, ns::kDefaultRunLoopMode);
    }
}

bool Reachability::startNotifier() {
    if (!reachabilityRef_) return false;
    // The reference belongs to this object, so a strong capture would form a cycle and keep both
    // alive. shared_from_this needs the object to be held by a shared pointer already.
    std::weak_ptr<Reachability> weak = std::static_pointer_cast<Reachability>(shared_from_this());
    bool ok = reachabilityRef_->setCallback([weak](uint32_t) {
        // Runs on the loop that started the notifier; nothing may escape it.
        auto me = weak.lock();
        if (!me) return;
        try {
            ns::NotificationCenter::defaultCenter()->postNotification(kReachabilityChangedNotification, me);
        } catch (...) {
        }
    });
    auto loop = ns::RunLoop::current();
    if (!ok || !reachabilityRef_->scheduleWithRunLoop(loop, ns::kDefaultRunLoopMode)) return false;
    notifierLoop_ = loop;
    return true;
}

void Reachability::stopNotifier() {
    if (!reachabilityRef_) return;
    reachabilityRef_->unscheduleFromRunLoop(ns::RunLoop::current(), ns::kDefaultRunLoopMode);
    // Only the caller's own loop is forgotten; a notifier started on another loop stays recorded
    // for the destructor.
    if (notifierLoop_ == ns::RunLoop::current()) notifierLoop_.reset();
}

NetworkStatus Reachability::networkStatusForFlags(uint32_t flags) const {
    if (!(flags & sc::kReachable)) return NotReachable;
    // The link-local object counts as reachable only when the address is direct, whatever the
    // other flags say.
    if (isLocalWiFi_) return (flags & sc::kIsDirect) ? ReachableViaWiFi : NotReachable;
    if (flags & sc::kIsWWAN) return ReachableViaWWAN;
    uint32_t rest = flags & ~(sc::kReachable | sc::kIsLocalAddress | sc::kIsDirect);
    // The match is exact: reachable with connection-required alone gives Wi-Fi further down, while
    // adding transient-connection gives not reachable.
    if (rest == (sc::kTransientConnection | sc::kConnectionRequired)) return NotReachable;
    if (rest & sc::kTransientConnection) return ReachableViaWiFi;
    if (rest == 0) return ReachableViaWiFi;
    return (rest & sc::kConnectionRequired) ? ReachableViaWiFi : NotReachable;
}

// No value means the flags could not be read; the callers turn that into NotReachable or 0.
std::optional<uint32_t> Reachability::readFlags() const {
    uint32_t flags = 0;
    if (!reachabilityRef_ || !reachabilityRef_->getFlags(&flags)) return std::nullopt;
    return flags;
}

NetworkStatus Reachability::currentReachabilityStatus() const {
    auto flags = readFlags();
    return flags ? networkStatusForFlags(*flags) : NotReachable;
}

bool Reachability::isConnectionRequired() const { return readFlags().value_or(0) & sc::kConnectionRequired; }

bool Reachability::isConnectionOnDemand() const {
    uint32_t f = readFlags().value_or(0);
    return (f & sc::kConnectionRequired) && (f & (sc::kConnectionOnTraffic | sc::kConnectionOnDemand));
}

bool Reachability::isInterventionRequired() const {
    uint32_t f = readFlags().value_or(0);
    return (f & sc::kConnectionRequired) && (f & sc::kInterventionRequired);
}

uint32_t Reachability::reachabilityFlags() const { return readFlags().value_or(0); }

bool Reachability::isEqual(const ns::Object& other) const {
    auto* o = dynamic_cast<const Reachability*>(&other);
    // Equality and hash use the same key, so setKey on an object already in a hashed collection
    // would make it unfindable there.
    return o && o->key_ == key_;
}

std::size_t Reachability::hash() const { return std::hash<std::string>{}(key_); }
