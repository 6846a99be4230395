/*
 * Shows one merchant's pin on a map, pops a bubble with three travel modes over the selected
 * annotation, and searches and lists the route to it. Location updates supply the start point and
 * the user's city, and a selection supplies the end point; a mode button then starts a search,
 * whose answer is drawn on the map and kept in plans_ and routeType_ for the route list button.
 * One search object serves both routes and reverse geocoding, and routeSearchPending_ keeps
 * geocoding back while a route is awaited. The map, the search and the bubble exist only after
 * viewDidLoad has passed its network check.
 */
#include "screens/map/MapViewController.h"

#include <cmath>

#include "app/base/CheckNetwork.h"
#include "app/core/MySingleton.h"
#include "mapsdk/ZAZAnnotationView.h"
#include "mapsdk/ZAZShape.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/Format.h"
#include "platform/ns/String.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/system/Screen.h"
#include "screens/common/PushRouting.h"
#include "screens/map/RouteDrawing.h"
#include "screens/map/UIPlansViewController.h"
#include "screens/map/UIRouteViewController.h"
#include "widgets/toast/ZTAlertCenter.h"

namespace {

// A missing text counts as 0, so a place without coordinates still gets a pin, at 0 on that axis.
double coordinate(const std::optional<std::string>& text) { return text ? ns::doubleValue(*text) : 0; }

// Both sides must match in this order, so 640 x 1136 is not taken for 640 x 960, nor is 960 x 640.
bool screenModeIs(double width, double height, double tolerance) {
    const ui::ScreenSize size = ui::Screen::mainScreen()->currentMode().size;
    return std::fabs(size.width - width) < tolerance && std::fabs(size.height - height) < tolerance;
}

void toast(const std::string& text) { ZTAlertCenter::defaultCenter()->postAlertWithMessage(text); }

constexpr const char* kMyPosition = "我的位置";

}  // namespace

double MapViewController::pinLatitude() const { return coordinate(longitudeKey_); }
double MapViewController::pinLongitude() const { return coordinate(latitudeKey_); }
// Before there is a map, this reports the level that cableLocation will set.
int MapViewController::zoomLevel() const { return mapView_ ? mapView_->zoomLevel() : kZoomLevel; }

// Needs a shared owner, so it must not be called from the constructor or the destructor.
std::shared_ptr<MapViewController> MapViewController::me() {
    return std::static_pointer_cast<MapViewController>(shared_from_this());
}

// ---- life ----

MapViewController::~MapViewController() {
    // The timer's block holds the screen only weakly, so a late firing would do nothing;
    // invalidating it spares the timer from waiting out its interval after the screen is gone.
    if (routeSearchDeadline_) routeSearchDeadline_->invalidate();
}

// Opens or ends the wait for a route answer. startSearch opens it; each route answer, a place list
// or the deadline ends it, after which location updates may geocode again.
void MapViewController::setRouteSearchPending(bool pending) {
    // Some endings bring no route answer (an answer of a kind no route call carries, a lost or stalled
    // one): the deadline ends those, and each new search gets its own.
    if (routeSearchDeadline_) routeSearchDeadline_->invalidate();
    routeSearchDeadline_ = nullptr;
    if (pending) {
        std::weak_ptr<MapViewController> weak = me();
        routeSearchDeadline_ =
            ns::Timer::scheduledTimerWithTimeInterval(kRouteSearchTimeout, false, [weak](ns::Timer&) {
                if (auto s = weak.lock()) s->setRouteSearchPending(false);
            });
    }
    // A new search during a wait has already received a fresh deadline above; the flag and the
    // running activity carry on, so no second activity is begun.
    if (pending == routeSearchPending_) return;
    routeSearchPending_ = pending;
    // The activity lasts as long as its token is held; assigning an empty token lets it go.
    routeSearch_ = pending ? ns::Activity::begin("the merchant map awaiting a route") : ns::Activity::Token();
}

// Order matters here: the map must exist before NavigationView adds its button to it and before
// cableLocation sets the pin. When the network check returns early, mapView_, search_ and
// custMapView_ stay null, which is what the null tests in the later methods allow for.
void MapViewController::viewDidLoad() {
    ZMBaseViewController::viewDidLoad();
    // Without the network the screen stays bare; the check has told the user.
    if (!CheckNetwork::isExistenceNetwork()) return;
    MySingleton::getInstance().pushTypeView = kPushTypeView;
    // While this is true, any selected annotation opens the bubble and each region change shows it
    // again. GPSNavigation clears it, after which only pins open the bubble.
    price_ = true;

    initNavigationBar();
    setTitle("地图");
    // The screen owns its views and they own these blocks, so a strong capture would keep the
    // screen alive for good.
    std::weak_ptr<MapViewController> weak = me();
    addLeftBarButtonItem(
        [weak](ui::Control&, ui::Event*) {
            if (auto s = weak.lock()) s->mapViewDoBack();
        },
        "return.png", "returnhighlighted.png", "", false);

    mapView_ = ZAZMapView::create(cg::makeRect(0, 0, 320, 480));
    if (mapView_) {
        mapView_->setShowsUserLocation(true);
        // The map becomes the screen's whole view, so anything floating over it, such as the route
        // list button, is added to the map itself.
        setView(mapView_);
        mapView_->setDelegate(std::static_pointer_cast<ZAZMapViewDelegate>(me()));
    }

    search_ = ZAZSearch::create();
    search_->setTransitPolicy(3);
    search_->setDrivingPolicy(0);
    search_->setDelegate(shared_from_this());

    // The bubble is not put into any view yet; didSelectAnnotationView adds it beside the first
    // annotation view that opens it.
    custMapView_ = ui::makeView<CustMapView>(cg::makeRect(0, 0, 190, 78));
    // One action serves all three buttons, and GPSNavigation tells them apart by the tag set in
    // the loop below.
    auto mode = [weak](ui::Control& sender, ui::Event*) {
        if (auto s = weak.lock()) s->GPSNavigation(sender);
    };
    // The pointers are borrowed from the bubble, which owns the buttons and outlives this loop.
    const std::pair<ui::Button*, long> buttons[] = {{custMapView_->selfButton.get(), kDriveTag},
                                                    {custMapView_->transitButton.get(), kTransitTag},
                                                    {custMapView_->hoofButton.get(), kWalkTag}};
    for (const auto& [button, tag] : buttons) {
        button->setTag(tag);
        button->addTarget(shared_from_this(), "GPSNavigation:", ui::ControlEventTouchUpInside, mode);
    }
    custMapView_->setHidden(true);

    NavigationView();
    if (screenModeIs(640, 960, 0.1)) routedrawing::setDoubleSizeRouteIcons(true);
    cableLocation();
    screens::observePushes(*this, [weak](const ns::Ref<ns::Dictionary>& info) {
        if (auto s = weak.lock()) s->realMessage(info);
    });
}

void MapViewController::viewDidAppear(bool animated) {
    ZMBaseViewController::viewDidAppear(animated);
    // Turns the location back on after a return from a pushed route list; on first appearance
    // viewDidLoad has already done so.
    if (mapView_ && !mapView_->showsUserLocation()) mapView_->setShowsUserLocation(true);
}

void MapViewController::viewDidDisappear(bool animated) {
    // Stops following the user while another screen covers the map. startPt_ keeps the last
    // position received.
    if (mapView_ && mapView_->showsUserLocation()) mapView_->setShowsUserLocation(false);
    ZMBaseViewController::viewDidDisappear(animated);
}

void MapViewController::mapViewDoBack() {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// ---- the merchant's pin ----

void MapViewController::cableLocation() {
    if (!mapView_) return;
    // Removes everything, including the marks and lines of an earlier route, so that repeated
    // calls leave exactly one pin.
    mapView_->removeAnnotations(mapView_->annotations());
    mapView_->removeOverlays(mapView_->overlays());
    const ZAZCoordinate place{pinLatitude(), pinLongitude()};
    auto pin = std::make_shared<ZAZPointAnnotation>();
    pin->setCoordinate(place);
    // The address travels in the subtitle: didSelectAnnotationView reads it back for the bubble's
    // text and for shopName_.
    pin->setSubtitle(address_);
    mapView_->addAnnotation(pin);
    // Since startSearch also comes through here, each search discards the user's own zoom and
    // position and returns to the merchant.
    mapView_->setZoomLevel(kZoomLevel);
    mapView_->setCenterCoordinate(place);
}

std::string MapViewController::getCityName() const {
    // A transit search is sent with a city name. The merchant's address (province and street) is none,
    // and a long one is refused outright by the search. The user's own city, from the reverse geocode
    // of their position, is where the route starts; the address only stands in until that answers.
    if (userCity_) return *userCity_;
    return address_.value_or("");
}

ns::Ref<ZAZAnnotationView> MapViewController::viewForAnnotation(ZAZMapView& map, const ns::Id& annotation) {
    // Marks of a drawn route get their view from routedrawing; everything else falls through and
    // becomes a purple pin.
    if (auto route = ns::asRef<RouteAnnotation>(annotation)) return routedrawing::getRouteAnnotationView(map, route);
    // A new pin every time: the merchant's pin is never taken from the reuse queue.
    auto pin = ZAZPinAnnotationView::create(annotation, std::string(kPinReuseIdentifier));
    pin->setPinColor(ZAZPinAnnotationColorPurple);
    pin->setAnimatesDrop(true);
    // The built-in callout is turned off because custMapView_ takes its place.
    pin->setCanShowCallout(false);
    // Lifts the view by half its height, for example 20 points for a pin 40 high, so that its foot
    // rather than its middle stands on the coordinate.
    pin->setCenterOffset({0, -pin->frame().size.height / 2});
    pin->setAnnotation(annotation);
    return pin;
}

ns::Ref<ZAZOverlayView> MapViewController::viewForOverlay(ZAZMapView&, const ns::Id& overlay) {
    return routedrawing::viewForOverlay(overlay);
}

// ---- selection and the bubble ----

void MapViewController::didSelectAnnotationView(ZAZMapView& map, ZAZAnnotationView& view) {
    const ZAZAnnotation* annotation = annotationOf(view.annotation());
    // This is the destination startSearch uses, so an annotation has to be selected before a
    // search has a meaningful end; a view without an annotation gives 0, 0.
    endPt_ = annotation ? annotation->coordinate() : ZAZCoordinate{0, 0};
    // A pin always opens the bubble, any other view only while price_ is true. Otherwise the
    // selection is dropped and the bubble hidden.
    if (dynamic_cast<ZAZPinAnnotationView*>(&view) || price_) {
        // Kept so that changeBubblePosition can read the view's frame again after the map has
        // moved.
        selectedAV_ = std::static_pointer_cast<ZAZAnnotationView>(view.shared_from_this());
        // The bubble joins the annotation view's own parent, because changeBubblePosition computes
        // its centre from that view's frame and both must share one coordinate system. This
        // happens once; later selections find it already placed.
        if (!custMapView_->superview() && view.superview()) {
            view.superview()->addSubview(custMapView_);
            // Keeps the bubble in front of annotation views that are added to the same parent
            // later.
            custMapView_->layer()->setZPosition(1.0);
        }
        showBubble(true);
        changeBubblePosition();
    } else {
        selectedAV_.reset();
        showBubble(false);
    }
    const std::optional<std::string> subtitle = annotation ? annotation->subtitle() : std::nullopt;
    // An annotation without a subtitle blanks the text, so the address of an earlier selection
    // does not linger.
    custMapView_->subLabel->setText(subtitle.value_or(""));
    // Route marks have no subtitle: selecting one keeps the merchant's name.
    if (subtitle && *subtitle != "(null)") shopName_ = subtitle;
    if (annotation) map.setCenterCoordinate(annotation->coordinate(), true);
}

void MapViewController::didDeselectAnnotationView(ZAZMapView&, ZAZAnnotationView& view) {
    // Deselecting anything but a pin leaves the bubble as it is.
    if (dynamic_cast<ZAZPinAnnotationView*>(&view)) showBubble(false);
}

void MapViewController::regionDidChangeAnimated(ZAZMapView&, bool) {
    // Replays the pop-in at the view's new place. Once a mode has been chosen price_ is false, so
    // the recentring done by a search does not bring the bubble back.
    if (selectedAV_ && price_) {
        showBubble(true);
        changeBubblePosition();
    }
}

// Centres the bubble horizontally on the selected view and lets its foot overlap the view's top by
// 8 points. For a view at 100, 200 that is 32 wide and a bubble 78 high, the centre is 116, 169
// and the foot is at 208.
void MapViewController::changeBubblePosition() {
    if (!selectedAV_ || !custMapView_) return;
    const cg::Rect f = selectedAV_->frame();
    const double hb = custMapView_->frame().size.height;
    custMapView_->setCenter({f.origin.x + f.size.width / 2, f.origin.y - hb / 2 + 8});
}

void MapViewController::showBubble(bool show) {
    if (!custMapView_) return;
    if (!show) {
        ui::ViewAnimation::beginAnimations("", nullptr);
        ui::ViewAnimation::setAnimationDuration(0.15);
        custMapView_->setHidden(true);
        ui::ViewAnimation::commitAnimations();
        return;
    }
    // Set outside the animation block, so it applies at once and the pop-in grows from it. The
    // scale is tiny rather than 0 because a zero scale cannot be inverted.
    custMapView_->setTransform(cg::affineTransformMakeScale(0.001, 0.001));
    std::weak_ptr<MapViewController> weak = me();
    ui::ViewAnimation::beginAnimations("", nullptr);
    ui::ViewAnimation::setAnimationDuration(0.15);
    ui::ViewAnimation::setAnimationDelegate(shared_from_this());
    ui::ViewAnimation::setAnimationDidStopSelector("bounce1AnimationStopped", [weak](const std::string&, bool, void*) {
        if (auto s = weak.lock()) s->bounce1AnimationStopped();
    });
    // The first stage overshoots in height only; the four bounce steps that follow even it out.
    custMapView_->setTransform(cg::affineTransformMakeScale(1.0, 1.1));
    custMapView_->setHidden(false);
    ui::ViewAnimation::commitAnimations();
}

namespace {
// One step of the pop-in: from the identity to the scale in 0.075 s, then the next step.
void bounceStep(MapViewController& screen, ui::View& bubble, double scale, const char* next,
                void (MapViewController::*nextStep)()) {
    std::weak_ptr<MapViewController> weak = std::static_pointer_cast<MapViewController>(screen.shared_from_this());
    ui::ViewAnimation::beginAnimations("", nullptr);
    ui::ViewAnimation::setAnimationDuration(0.075);
    // The last step passes no successor, so neither delegate nor callback is set and the chain
    // ends there.
    if (nextStep) {
        ui::ViewAnimation::setAnimationDelegate(screen.shared_from_this());
        // The callback ignores whether the animation finished, so a step that was cut short still
        // leads on to the next and the bubble ends at its full size.
        ui::ViewAnimation::setAnimationDidStopSelector(next, [weak, nextStep](const std::string&, bool, void*) {
            if (auto s = weak.lock()) ((*s).*nextStep)();
        });
    }
    // Scaling starts from the identity and not from the current transform, so the steps do not
    // multiply: 1.05 after 0.9 gives 1.05, not 0.945.
    bubble.setTransform(cg::affineTransformScale(cg::kAffineTransformIdentity, scale, scale));
    ui::ViewAnimation::commitAnimations();
}
}  // namespace

// Starts the chain once showBubble's animation has stopped: 0.9, 1.05, 0.95, then 1.0. With 0.15 s
// for the first stage and 0.075 s for each step, the whole pop-in takes 0.45 s.
void MapViewController::bounce1AnimationStopped() {
    if (custMapView_)
        bounceStep(*this, *custMapView_, 0.9, "bounce2AnimationStopped", &MapViewController::bounce2AnimationStopped);
}
void MapViewController::bounce2AnimationStopped() {
    if (custMapView_)
        bounceStep(*this, *custMapView_, 1.05, "bounce3AnimationStopped", &MapViewController::bounce3AnimationStopped);
}
void MapViewController::bounce3AnimationStopped() {
    if (custMapView_)
        bounceStep(*this, *custMapView_, 0.95, "bounce4AnimationStopped", &MapViewController::bounce4AnimationStopped);
}
void MapViewController::bounce4AnimationStopped() {
    if (custMapView_) bounceStep(*this, *custMapView_, 1.0, nullptr, nullptr);
}

// ---- location ----

void MapViewController::didUpdateUserLocation(ZAZMapView&, ZAZUserLocation& location) {
    // The latest position is the start of the next route search, and geocoding it yields the city
    // for a transit search.
    startPt_ = location.coordinate();
    reverseGeocodeUnlessRouting();
}

void MapViewController::didFailToLocateUserWithError(ZAZMapView&, const ns::Id&) {
    // Geocodes the last position held, since startPt_ is left unchanged by a failure.
    reverseGeocodeUnlessRouting();
    toast(kLocateFailedToast);
}

void MapViewController::reverseGeocodeUnlessRouting() {
    // An update that arrives during a route search is skipped, not queued; the next one after the
    // wait ends asks again.
    if (search_ && !routeSearchPending_) search_->reverseGeocode(startPt_);
}

// The reverse geocode's answer names the user's city, which transit searches are sent with.
void MapViewController::onGetAddrResult(const ns::Ref<ZAZAddrInfo>& result, int errorCode) {
    // A failed or incomplete answer leaves userCity_ alone, so a city found earlier stays in use.
    if (errorCode != 0 || !result || !result->addressComponent()) return;
    const ZAZText& city = result->addressComponent()->city();
    if (city && !city->empty()) userCity_ = city->str();
}

// A list of places brings no route, so it only ends the wait; plans_ and the drawing stay as they
// are.
void MapViewController::onGetPoiResult(const ZAZList&, int, int) { setRouteSearchPending(false); }

// ---- the modes and the searches ----

void MapViewController::GPSNavigation(ui::Control& sender) {
    if (!CheckNetwork::isExistenceNetwork()) return;
    // Cleared before the search starts, because startSearch recentres the map and
    // regionDidChangeAnimated would otherwise show the bubble again.
    price_ = false;
    switch (sender.tag()) {
        case kTransitTag:
            onClickBusSearch();
            break;
        case kDriveTag:
            onClickDriveSearch();
            break;
        case kWalkTag:
            onClickWalkSearch();
            break;
        default:
            break;
    }
}

void MapViewController::onClickBusSearch() { startSearch(Mode::Transit); }
void MapViewController::onClickDriveSearch() { startSearch(Mode::Driving); }
void MapViewController::onClickWalkSearch() { startSearch(Mode::Walking); }

void MapViewController::startSearch(Mode mode) {
    // Takes the previous route off the map straight away, while plans_ keeps the previous answer
    // until the new one replaces it.
    cableLocation();
    if (mapView_) mapView_->removeOverlays(mapView_->overlays());
    if (!search_) return;
    auto start = std::make_shared<ZAZPlanNode>();
    start->setPt(startPt_);
    auto end = std::make_shared<ZAZPlanNode>();
    end->setPt(endPt_);
    // The end's name is optional; the point set above is what locates it.
    if (auto name = getShopName()) end->setName(ns::str(*name));
    bool started = false;
    switch (mode) {
        case Mode::Transit:
            started = search_->transitSearch(getCityName(), start, end);
            if (!started) toast(kRouteFailedToast);
            break;
        case Mode::Driving:
            started = search_->drivingSearch("", start, "", end);
            break;
        case Mode::Walking:
            started = search_->walkingSearch("", start, "", end);
            break;
    }
    // Only a search that really started opens the wait. Marking a refused one would hold back
    // geocoding until the deadline, as no answer would come.
    if (started) setRouteSearchPending(true);
}

void MapViewController::onGetTransitRouteResult(const ns::Ref<ZAZPlanResult>& result, int errorCode) {
    // The wait ends first, whatever the answer holds, so an error or a missing map cannot leave it
    // open.
    setRouteSearchPending(false);
    if (!mapView_) return;
    // The result replaces plans_ even when it is null, so after a failed search goPlans asks for a
    // mode instead of listing an older route.
    plans_ = routedrawing::onTransitRouteResult(*mapView_, result, errorCode);
    if (plans_) routeType_ = 0;
}

void MapViewController::onGetDrivingRouteResult(const ns::Ref<ZAZPlanResult>& result, int errorCode) {
    setRouteSearchPending(false);
    if (!mapView_) return;
    plans_ = routedrawing::onDrivingOrWalkingRouteResult(*mapView_, result, errorCode);
    // Driving and walking answers share their drawing and plan type, so routeType_ (1 here, 2 for
    // walking) is what lets goPlans pick the right picture.
    if (plans_) routeType_ = 1;
}

void MapViewController::onGetWalkingRouteResult(const ns::Ref<ZAZPlanResult>& result, int errorCode) {
    setRouteSearchPending(false);
    if (!mapView_) return;
    plans_ = routedrawing::onDrivingOrWalkingRouteResult(*mapView_, result, errorCode);
    if (plans_) routeType_ = 2;
}

// ---- the route lists ----

void MapViewController::NavigationView() {
    routeListButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    routeListButton_->setBackgroundImage(ui::Image::imageNamed("btn_text_detail.png"), ui::ControlStateNormal);
    // Exactly the tall screen's mode; any other screen (or none) has the button higher up. Both stand 14
    // points higher than the first layout had them: there the button's foot covered the top of the map's
    // logo and scale (18 points high, 4 from the map's bottom-left corner); now 8 points of map lie between.
    routeListButton_->setFrame(cg::makeRect(10, screenModeIs(640, 1136, 1e-9) ? 434 : 346, 40, 40));
    std::weak_ptr<MapViewController> weak = me();
    routeListButton_->addTarget(shared_from_this(), "goPlans:", ui::ControlEventTouchUpInside,
                                [weak](ui::Control& sender, ui::Event*) {
                                    if (auto s = weak.lock()) s->goPlans(sender);
                                });
    // Without a map the button is built but not shown.
    if (mapView_) mapView_->addSubview(routeListButton_);
}

void MapViewController::goPlans(ui::Control&) {
    if (!CheckNetwork::isExistenceNetwork()) return;
    // Null when there is no answer yet or the answer holds no plans; both cases end at the toast
    // below.
    const ns::Id first = plans_ && plans_->count() > 0 ? plans_->objectAtIndex(0) : nullptr;
    auto* navigation = navigationController();
    // The type of the first plan decides the screen: transit plans go to a list of all the
    // alternatives, while a driving or walking plan opens its steps directly, using the first plan
    // only.
    if (ns::asRef<ZAZTransitRoutePlan>(first)) {
        auto list = ui::makeViewController<UIPlansViewController>();
        list->setPlans(plans_);
        list->setStartName(kMyPosition);
        list->setEndName(shopName_);
        list->setImageName("icon_routesearch_seg_bus");
        // Outside a navigation controller the new screen is simply dropped.
        if (navigation) navigation->pushViewController(list, true);
    } else if (auto plan = ns::asRef<ZAZRoutePlan>(first)) {
        auto steps = ui::makeViewController<UIRouteViewController>();
        steps->setStartName(kMyPosition);
        steps->setEndName(shopName_);
        // The division is done in floating point to keep the decimals: a distance of 1500 reads
        // 1.50公里, where whole numbers would give 1.00.
        steps->setDistanceText(ns::format("%.2f公里", float(plan->distance()) / 1000));
        steps->setRoutes(plan->routes());
        // routeType_ was set by the same answer that filled plans_, so picture and steps belong
        // together.
        steps->setImageName(routeType_ == 1   ? "icon_routesearch_seg_car"
                            : routeType_ == 2 ? "icon_routesearch_seg_foot"
                                              : "icon_routesearch_seg_bus");
        if (navigation) navigation->pushViewController(steps, true);
    } else {
        toast(kChooseModeToast);
    }
}

// ---- pushed messages ----

void MapViewController::realMessage(const ns::Ref<ns::Dictionary>& userInfo) {
    // Passes on the same type that viewDidLoad stored as the current pushTypeView, so the shared
    // push handling knows which screen is answering.
    screens::answerPush(*this, kPushTypeView, userInfo);
}
