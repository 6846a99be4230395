// The SDK's search object. A screen makes one, sets itself as its delegate (a ZAZSearchDelegate, not
// retained) and calls a search method: the method checks its arguments, converts texts (UTF-16 for keys,
// GBK for cities and node names) and coordinates (engine map units) and starts the request through the
// engine's one search control, which the first search object creates. It answers YES or NO at once; after a
// YES exactly one delegate call follows later on the main thread (through ZAZNotifier), after a NO none.
// Every search object shares the notifier's one search slot: the last delegate set receives the answers.
// Lengths count UTF-16 units. Main thread; the engine must have been started first.
#pragma once

#include <optional>
#include <string>

#include "mapsdk/ZAZSearchResults.h"
#include "platform/ns/Array.h"

namespace zazengine {
class CSearchControl;
}

class ZAZSearch : public ns::Object {
  public:
    using Text = std::optional<std::string>;  // nullopt is nil

    /// init: creates the engine's search control when the map app holds none; policies 3 and 0; the
    /// class-wide page capacity back to 10.
    static ns::Ref<ZAZSearch> create();
    /// Clears the notifier's search slot when it still holds this object's delegate.
    ~ZAZSearch() override;

    /// The engine's one search control, made and initialised when the map app holds none (`made` tells);
    /// null without a map app or when it cannot be made.
    static zazengine::CSearchControl* engineSearchControl(bool* made = nullptr);

    ns::Id delegate() const { return m_delegate.lock(); }
    /// Kept without ownership and handed to the notifier's search slot.
    void setDelegate(const ns::Id& delegate);

    int transitPolicy() const { return m_transitPolicy; }
    /// Takes 3 to 6 only.
    void setTransitPolicy(int policy);
    int drivingPolicy() const { return m_drivingPolicy; }
    /// Takes 0 to 2 only (negative values refused).
    void setDrivingPolicy(int policy);
    /// Results per page of every page-wise search, process-wide.
    static int getPageCapacity();
    /// Takes 1 to 50 only.
    static void setPageCapacity(int capacity);

    bool poiSearchInCity(const Text& city, const Text& key, int pageIndex);
    bool poiSearchInbounds(const Text& key, ZAZCoordinate leftBottom, ZAZCoordinate rightTop, int pageIndex);
    /// keys: 2 to 10 strings, none containing "$$", joined shorter than 100.
    bool poiMultiSearchInbounds(const ns::Ref<ns::Array>& keys, ZAZCoordinate leftBottom, ZAZCoordinate rightTop,
                                int pageIndex);
    /// The square of side 2 × radius (map units) around the centre.
    bool poiSearchNearBy(const Text& key, ZAZCoordinate center, int radius, int pageIndex);
    bool poiMultiSearchNearBy(const ns::Ref<ns::Array>& keys, ZAZCoordinate center, int radius, int pageIndex);
    bool transitSearch(const Text& city, const ns::Ref<ZAZPlanNode>& start, const ns::Ref<ZAZPlanNode>& end);
    bool drivingSearch(const Text& startCity, const ns::Ref<ZAZPlanNode>& start, const Text& endCity,
                       const ns::Ref<ZAZPlanNode>& end);
    bool walkingSearch(const Text& startCity, const ns::Ref<ZAZPlanNode>& start, const Text& endCity,
                       const ns::Ref<ZAZPlanNode>& end);
    bool reverseGeocode(ZAZCoordinate coordinate);
    /// A city of more than 16 characters is dropped, not refused.
    bool geocode(const Text& address, const Text& city);
    /// In the current city, or city code 131 while none is known.
    bool suggestionSearch(const Text& key);
    /// key: the line's uid.
    bool busLineSearch(const Text& city, const Text& key);

  private:
    ZAZSearch() = default;
    void init();
    bool routeSearch(bool driving, const Text& startCity, const ns::Ref<ZAZPlanNode>& start, const Text& endCity,
                     const ns::Ref<ZAZPlanNode>& end);

    ns::Weak<ns::Object> m_delegate;
    int m_transitPolicy = 3;
    int m_drivingPolicy = 0;
};
