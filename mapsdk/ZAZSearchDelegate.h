// The SDK's delegate protocols: the search delegate (results of ZAZSearch), the general delegate (network
// state) and the offline delegate (offline map state). Every method is optional: a delegate says which it
// answers through respondsToSelector (all of its protocol by default), and the notifier converts nothing
// for a method the delegate does not answer. Delegates are never retained. Called on the main thread.
#pragma once

#include "mapsdk/ZAZSearchResults.h"
#include "platform/ns/Selector.h"

class ZAZSearchDelegate {
  public:
    virtual ~ZAZSearchDelegate() = default;
    /// Whether the delegate answers the method of that selector name.
    virtual bool respondsToSelector(const ns::Selector&) const { return true; }

    /// Result types 7, 11, 12, 21, 45; a nil list with the error otherwise.
    virtual void onGetPoiResult(const ZAZList& /*poiResults*/, int /*searchType*/, int /*errorCode*/) {}
    virtual void onGetTransitRouteResult(const ns::Ref<ZAZPlanResult>& /*result*/, int /*errorCode*/) {}
    virtual void onGetDrivingRouteResult(const ns::Ref<ZAZPlanResult>& /*result*/, int /*errorCode*/) {}
    virtual void onGetWalkingRouteResult(const ns::Ref<ZAZPlanResult>& /*result*/, int /*errorCode*/) {}
    virtual void onGetAddrResult(const ns::Ref<ZAZAddrInfo>& /*result*/, int /*errorCode*/) {}
    virtual void onGetSuggestionResult(const ns::Ref<ZAZSuggestionResult>& /*result*/, int /*errorCode*/) {}
    virtual void onGetBusDetailResult(const ns::Ref<ZAZBusLineResult>& /*result*/, int /*errorCode*/) {}
};

class ZAZGeneralDelegate {
  public:
    virtual ~ZAZGeneralDelegate() = default;
    virtual bool respondsToSelector(const ns::Selector&) const { return true; }
    virtual void onGetNetworkState(int /*errorCode*/) {}
};

class ZAZOfflineMapDelegate {
  public:
    virtual ~ZAZOfflineMapDelegate() = default;
    virtual void onGetOfflineMapState(int /*type*/, int /*state*/) {}
};

// The selector names a delegate is asked about.
namespace zaz_selector {
inline constexpr const char* kPoiResult = "onGetPoiResult:searchType:errorCode:";
inline constexpr const char* kTransitRouteResult = "onGetTransitRouteResult:errorCode:";
inline constexpr const char* kDrivingRouteResult = "onGetDrivingRouteResult:errorCode:";
inline constexpr const char* kWalkingRouteResult = "onGetWalkingRouteResult:errorCode:";
inline constexpr const char* kAddrResult = "onGetAddrResult:errorCode:";
inline constexpr const char* kSuggestionResult = "onGetSuggestionResult:errorCode:";
inline constexpr const char* kBusDetailResult = "onGetBusDetailResult:errorCode:";
inline constexpr const char* kNetworkState = "onGetNetworkState:";
}  // namespace zaz_selector
