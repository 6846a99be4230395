/*
 * Turns the reachability of the configured host into a yes or no, with a toast as a side effect of
 * a no.
 */
#include "app/base/CheckNetwork.h"

#include "app/core/AppConfiguration.h"
#include "app/core/MySingleton.h"
#include "net/Reachability.h"
#include "platform/ns/Bundle.h"
#include "widgets/toast/ZTAlertCenter.h"

bool CheckNetwork::isExistenceNetwork() {
    // An empty host makes no reachability object: that reads as unreachable.
    auto reachability = Reachability::reachabilityWithHostName(AppConfiguration::shared().reachabilityHost);
    NetworkStatus status = reachability ? reachability->currentReachabilityStatus() : NotReachable;
    if (status == ReachableViaWWAN || status == ReachableViaWiFi) return true;
    // The flag is only read here, so each failing call shows the toast again until other code sets
    // it.
    if (!MySingleton::getInstance().ifHasCheckNet)
        ZTAlertCenter::defaultCenter()->postAlertWithMessage(ns::localizedString(kNoNetworkToast));
    return false;
}
