/*
 * Answers connectivity questions by making a fresh reachability object on each call, so nothing is
 * remembered between calls. The three methods ask about different things, a configured host, the
 * local Wi-Fi and the internet connection in general, so their answers can differ at the same
 * moment.
 */
#include "screens/base/CheckNetwork.h"

#include "core/AppConfiguration.h"
#include "core/MySingleton.h"
#include "net/Reachability.h"
#include "net/ZRHTTPRequest.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/URL.h"
#include "widgets/toast/ZTAlertCenter.h"

namespace {
constexpr double kSimpleRequestTimeOut = 30;
}  // namespace

bool CheckNetwork::isExistenceNetwork() {
    // An empty host makes no reachability object: that reads as unreachable.
    auto reachability = Reachability::reachabilityWithHostName(AppConfiguration::shared().reachabilityHost);
    NetworkStatus status = reachability ? reachability->currentReachabilityStatus() : NotReachable;
    if (status == ReachableViaWWAN || status == ReachableViaWiFi) return true;
    // The flag is only read here, so while it stays false each failed call posts the toast again.
    if (!MySingleton::getInstance().ifHasCheckNet)
        ZTAlertCenter::defaultCenter()->postAlertWithMessage(ns::localizedString(kNoNetworkToast));
    return false;
}

bool CheckNetwork::IsEnableWIFI() {
    auto reachability = Reachability::reachabilityForLocalWiFi();
    return reachability && reachability->currentReachabilityStatus() != NotReachable;
}

ns::Ref<ZRHTTPRequest> CheckNetwork::simpleRequest(const std::string& address) {
    auto reachability = Reachability::reachabilityForInternetConnection();
    if (!reachability || reachability->currentReachabilityStatus() == NotReachable) return nullptr;
    // The URL is built only after the reachability check has passed.
    auto request = ZRHTTPRequest::requestWithURL(ns::URL::withString(address));
    request->setTimeOutSeconds(kSimpleRequestTimeOut);
    return request;
}
