// Turns the engine's result messages into calls of the SDK's delegates. Holds the three process-wide delegate
// slots (search, general, offline), each without owning its delegate; takes the engine record of the
// announced type from the search control, has it converted into result objects and makes at most one
// delegate call per message. Class operations only. Main thread (the message bridge drains the engine's UI
// ring there); the slots are guarded because a test or the engine start may set them from elsewhere.
#pragma once

#include <functional>

#include "engine/face/Search.h"
#include "mapsdk/ZAZSearchDelegate.h"
#include "platform/ns/Object.h"

// SDK error codes given to the search delegate (any other code is the engine's own, passed through).
enum : int { kZAZErrorNone = 0, kZAZErrorAmbiguousRoute = 4, kZAZErrorNotFound = 100, kZAZErrorConversion = 310 };

class ZAZNotifier {
  public:
    /// The engine start: forgets the general and search delegates (the offline one stays).
    static void initDelegate();
    static void setGeneralDelegate(const ns::Id& delegate);
    /// The general delegate, or nil when none was set or it is gone.
    static ns::Id generalDelegate();
    /// The last delegate any ZAZSearch set receives every search result.
    static void setSearchDelegate(const ns::Id& delegate);
    static ns::Id searchDelegate();
    /// Clears the search slot only while it holds `delegate` (a search object going away must not silence
    /// another one's delegate).
    static void clearSearchDelegateIfHeld(const ns::Weak<ns::Object>& delegate);
    static void setOfflineDelegate(const ns::Id& delegate);
    static ns::Id offlineDelegate();
    /// Clears the offline slot only while it holds `delegate` (an offline map going away must not silence
    /// another one's delegate).
    static void clearOfflineDelegateIfHeld(const ns::Weak<ns::Object>& delegate);

    /// The message entry: (notifier message, error or value, result type or value). Result messages 1, 2,
    /// 3, 4, 6, 10, 11, 14 and 15; 7 network state; 13 offline state; anything else is dropped.
    static void msgProc(int msg, int wParam, int lParam);

    // Converters: each fills the object given from the engine record given, never changing the record. The
    // BOOL ones answer false for a missing record.
    static bool getPoiResult(ns::MutableArray& out, const void* record, int type);
    static bool getAddrInfo(ZAZAddrInfo& out, const zazengine::tag_PoiSearchRst* record);
    static bool getGeocodeInfo(ZAZAddrInfo& out, const zazengine::tag_GeocodeRst* record);
    static bool getTransitRouteResult(ZAZPlanResult& out, const zazengine::tag_BusRouteRst* record);
    static void getTransitRoutePlan(ZAZTransitRoutePlan& out, const zazengine::tag_BusRoute& route, int index);
    static void getBusLine(ZAZLine& out, const zazengine::tag_BusLine& ride);
    static void getStationInfo(ZAZLine& out, const zazengine::tag_BusTransStop& start,
                               const zazengine::tag_BusTransStop& end);
    static void getBusTrans(ZAZRoute& out, const zazengine::tag_BusTransStop& stop);
    /// type 3 driving, 4 walking (the conversion is the same).
    static bool getRouteResult(ZAZPlanResult& out, const zazengine::tag_CarRouteRst* record, int type);
    static void getDrivingRoutePlan(ZAZRoutePlan& out, const zazengine::tag_CarRoute& route);
    static void getRouteInfo(ZAZRoute& out, const zazengine::tag_CarRoute& route);
    /// The ambiguous search's route kind (0 driving, 1 transit, 2 walking); -1 for a missing record.
    static int getRouteAddrResult(ZAZRouteAddrResult& out, const zazengine::tag_RouteAddrRst* record);
    static void getRouteAddrList(ns::MutableArray& out, const zazengine::CVArray<zazengine::tag_RPAddrPoi>& list);
    static void getRouteCityList(ns::MutableArray& out, const zazengine::CVArray<zazengine::tag_CityInfo>& list);
    static void getSuggestionResult(ZAZSuggestionResult& out, const zazengine::tag_SuggestionResult* record);
    static void getBusLineResult(ZAZBusLineResult& out, const zazengine::tag_BusLineRst* record);

    /// Tests: sees every msgProc call (any thread); empty to stop.
    static void setObserverForTesting(std::function<void(int, int, int)> observer);
};
