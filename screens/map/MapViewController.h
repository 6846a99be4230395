// The merchant's map screen as the merchant detail opens it: made, given the merchant's two coordinate
// texts and its address, and pushed. Its content is the map with the merchant's purple pin (the record's
// "y" as the latitude and "x" as the longitude, kept under the names the detail sets them by) at level 15
// and the user's position; tapping the pin pops up the route-mode bubble, whose three modes search a
// transit, driving or walking route from the user's position to the selected mark. The answer is drawn
// on the map, and the button at the lower left opens the plans (transit) or the steps (driving, walking).
// Without the network the screen shows no map. Main thread.
#pragma once

#include <optional>
#include <string>

#include "screens/base/ZMBaseViewController.h"
#include "mapsdk/ZAZMapView.h"
#include "mapsdk/ZAZSearch.h"
#include "mapsdk/ZAZSearchDelegate.h"
#include "platform/ns/Activity.h"
#include "platform/ns/Timer.h"
#include "screens/map/CustMapView.h"

class MapViewController : public ZMBaseViewController, public ZAZMapViewDelegate, public ZAZSearchDelegate {
  public:
    // The bubble's mode buttons.
    static constexpr long kTransitTag = 10001;
    static constexpr long kDriveTag = 10002;
    static constexpr long kWalkTag = 10003;
    static constexpr int kZoomLevel = 15;
    /// The screen code the pushed messages are answered under.
    static constexpr int kPushTypeView = 110;
    static constexpr const char* kPinReuseIdentifier = "Annotationputong";
    static constexpr const char* kRouteFailedToast = "无法获取路线";
    static constexpr const char* kLocateFailedToast = "无法显示您的当前位置";
    static constexpr const char* kChooseModeToast = "请先选择导航方式";
    /// Seconds a route search may take (longer than one try of the engine's): a search that has not
    /// ended by then no longer holds back the geocodes, and scripted runs stop waiting for it.
    static constexpr double kRouteSearchTimeout = 30;

    std::string className() const override { return "MapViewController"; }
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // The detail hands the record's "x" as LatitudeKey and "y" as LongitudeKey.
    void setLatitudeKey(std::optional<std::string> text) { latitudeKey_ = std::move(text); }
    void setLongitudeKey(std::optional<std::string> text) { longitudeKey_ = std::move(text); }
    void setAddress(std::optional<std::string> text) { address_ = std::move(text); }
    const std::optional<std::string>& LatitudeKey() const { return latitudeKey_; }
    const std::optional<std::string>& LongitudeKey() const { return longitudeKey_; }
    const std::optional<std::string>& address() const { return address_; }
    const std::optional<std::string>& shopName() const { return shopName_; }

    /// Where the pin goes: latitude from LongitudeKey, longitude from LatitudeKey (0 for a text that is
    /// no number).
    double pinLatitude() const;
    double pinLongitude() const;
    /// The map's level (15 once the pin is placed); 15 without a map.
    int zoomLevel() const;
    /// The pin's subtitle.
    std::string pinSubtitle() const { return address_.value_or(""); }

    // What the screen holds (nil without a map: no network at set-up, or no map engine).
    const ns::Ref<ZAZMapView>& mapView() const { return mapView_; }
    const ns::Ref<ZAZSearch>& search() const { return search_; }
    const ns::Ref<CustMapView>& custMapView() const { return custMapView_; }
    const ns::Ref<ui::Button>& routeListButton() const { return routeListButton_; }
    const ns::Ref<ZAZAnnotationView>& selectedAV() const { return selectedAV_; }
    bool Price() const { return price_; }
    ZAZCoordinate startPt() const { return startPt_; }
    ZAZCoordinate endPt() const { return endPt_; }
    const ZAZList& plans() const { return plans_; }
    int routeType() const { return routeType_; }
    /// Whether a route search was started and has not ended yet: no answer of the search came and its
    /// time (kRouteSearchTimeout) has not run out.
    bool routeSearchPending() const { return routeSearchPending_; }
    ~MapViewController() override;

    void mapViewDoBack();
    /// The stand-in's name for the back button's action.
    void doBack() { mapViewDoBack(); }
    /// Empties the map and puts the merchant's pin on it at level 15, centred.
    void cableLocation();
    /// The city a transit search is sent with: the city of the user's position once a reverse geocode
    /// named it, until then the merchant's address.
    std::string getCityName() const;
    std::optional<std::string> getShopName() const { return address_; }
    void showBubble(bool show);
    void changeBubblePosition();
    void bounce1AnimationStopped();
    void bounce2AnimationStopped();
    void bounce3AnimationStopped();
    void bounce4AnimationStopped();
    void GPSNavigation(ui::Control& sender);
    void onClickBusSearch();
    void onClickDriveSearch();
    void onClickWalkSearch();
    void NavigationView();
    void goPlans(ui::Control& sender);
    void realMessage(const ns::Ref<ns::Dictionary>& userInfo);

    // The map's delegate.
    void didUpdateUserLocation(ZAZMapView& map, ZAZUserLocation& location) override;
    void didFailToLocateUserWithError(ZAZMapView& map, const ns::Id& error) override;
    ns::Ref<ZAZAnnotationView> viewForAnnotation(ZAZMapView& map, const ns::Id& annotation) override;
    ns::Ref<ZAZOverlayView> viewForOverlay(ZAZMapView& map, const ns::Id& overlay) override;
    void didSelectAnnotationView(ZAZMapView& map, ZAZAnnotationView& view) override;
    void didDeselectAnnotationView(ZAZMapView& map, ZAZAnnotationView& view) override;
    void regionDidChangeAnimated(ZAZMapView& map, bool animated) override;

    // The search's delegate.
    void onGetTransitRouteResult(const ns::Ref<ZAZPlanResult>& result, int errorCode) override;
    void onGetDrivingRouteResult(const ns::Ref<ZAZPlanResult>& result, int errorCode) override;
    void onGetWalkingRouteResult(const ns::Ref<ZAZPlanResult>& result, int errorCode) override;
    void onGetAddrResult(const ns::Ref<ZAZAddrInfo>& result, int errorCode) override;
    /// The screen asks for no places: a list of them is a route search's answer of the wrong kind.
    void onGetPoiResult(const ZAZList& poiResults, int searchType, int errorCode) override;

  private:
    enum class Mode { Transit, Driving, Walking };
    void startSearch(Mode mode);
    void setRouteSearchPending(bool pending);
    /// Asks for the address of the user's position unless a route search awaits its answer: the engine
    /// answers only its latest request, so a geocode started now would drop the route.
    void reverseGeocodeUnlessRouting();
    std::shared_ptr<MapViewController> me();

    std::optional<std::string> latitudeKey_, longitudeKey_, address_, shopName_;
    std::optional<std::string> userCity_;  // the city of the user's position, once geocoded
    ns::Ref<ZAZMapView> mapView_;
    ns::Ref<ZAZSearch> search_;
    ns::Ref<CustMapView> custMapView_;
    ns::Ref<ui::Button> routeListButton_;
    ns::Ref<ZAZAnnotationView> selectedAV_;
    ZAZList plans_;
    int routeType_ = 0;
    ZAZCoordinate startPt_{0, 0};
    ZAZCoordinate endPt_{0, 0};
    bool price_ = false;
    bool routeSearchPending_ = false;
    ns::Activity::Token routeSearch_;         // while routeSearchPending_: a run waits for the answer
    ns::Ref<ns::Timer> routeSearchDeadline_;  // ends a pending search whose answer never comes
};
