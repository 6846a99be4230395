// The merchant map screen: its set-up with and without the network, the merchant's pin, the bubble's
// selection and pop-in, location, the mode buttons and the searches they send to the relay, the route
// list button and pushed messages; and the faults it mends: a transit search sent with the user's city
// rather than the merchant's whole address, location updates that no longer start a reverse geocode
// (which would drop the answer of a route search still on its way), and a route search's wait that every
// ending ends (not only a route answer).
#include <algorithm>
#include <cmath>

#include "screens/base/DetailScreenFactory.h"
#include "mapsdk/ZAZAnnotationView.h"
#include "platform/ns/Activity.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/Format.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SyntheticInput.h"
#include "screens/map/RouteDrawing.h"
#include "screens/map/UIPlansViewController.h"
#include "screens/map/UIRouteViewController.h"
#include "tests/screens/mapscreen/MapScreenFixture.h"

namespace mapscreentest {
namespace {

constexpr const char* kLongAddress = "浙江省杭州市西湖区文三路华星时代广场1号楼";

bool sameTransform(const cg::AffineTransform& t, double sx, double sy) {
    return std::fabs(t.a - sx) < 1e-9 && std::fabs(t.d - sy) < 1e-9 && t.b == 0 && t.c == 0 && t.tx == 0 && t.ty == 0;
}

/// Selects the pin once the map has placed its view (after a frame has come).
ns::Ref<ZAZAnnotationView> selectPin(MapViewController& screen, const ns::Id& pin) {
    ns::RunLoop::main()->runUntil([&] { return screen.mapView()->viewForAnnotation(pin) != nullptr; }, 20);
    screen.mapView()->selectAnnotation(pin, false);
    return screen.mapView()->viewForAnnotation(pin);
}

class MapScreen : public MapScreenTest {
  protected:
    void dismissAlerts() {
        std::vector<ns::Ref<ui::AlertView>> shown;
        for (auto* w : ui::Window::visibleWindows())
            for (const auto& v : w->subviews())
                if (auto a = ns::asRef<ui::AlertView>(v)) shown.push_back(a);
        for (const auto& a : shown) a->dismissWithClickedButtonIndex(0, false);
        advance(1);
    }
};

TEST_F(MapScreen, SetUpBuildsTheMapThePinTheSearchAndTheHiddenBubble) {
    MySingleton::getInstance().pushTypeView = 3;
    open();
    ASSERT_TRUE(screen->mapView());
    EXPECT_EQ(screen->view(), screen->mapView());
    EXPECT_EQ(screen->title(), "地图");
    EXPECT_EQ(MySingleton::getInstance().pushTypeView, 110);
    EXPECT_TRUE(screen->Price());
    EXPECT_EQ(screen->mapView()->delegate(), static_cast<ZAZMapViewDelegate*>(screen.get()));
    EXPECT_EQ(screen->search()->transitPolicy(), 3);
    EXPECT_EQ(screen->search()->drivingPolicy(), 0);
    // The merchant: latitude from "y", longitude from "x", the address as the pin's subtitle.
    ASSERT_EQ(screen->mapView()->annotations().size(), 1u);
    const ZAZAnnotation* a = annotationOf(pin());
    EXPECT_DOUBLE_EQ(a->coordinate().latitude, 30.279);
    EXPECT_DOUBLE_EQ(a->coordinate().longitude, 120.165);
    EXPECT_EQ(a->subtitle(), "浙江杭州市西湖区文三路3号");
    EXPECT_FALSE(a->title());
    EXPECT_EQ(screen->mapView()->zoomLevel(), 15);
    EXPECT_NEAR(screen->mapView()->centerCoordinate().latitude, 30.279, 1e-4);
    EXPECT_NEAR(screen->mapView()->centerCoordinate().longitude, 120.165, 1e-4);
    // The bubble: tagged buttons, hidden, in no view yet.
    auto bubble = screen->custMapView();
    ASSERT_TRUE(bubble);
    EXPECT_TRUE(bubble->isHidden());
    EXPECT_FALSE(bubble->superview());
    EXPECT_EQ(bubble->frame(), cg::makeRect(0, 0, 190, 78));
    EXPECT_EQ(bubble->transitButton->tag(), 10001);
    EXPECT_EQ(bubble->selfButton->tag(), 10002);
    EXPECT_EQ(bubble->hoofButton->tag(), 10003);
    // Below the navigation bar the map is drawn in its own frame: the merchant in the middle of it.
    EXPECT_EQ(screen->mapView()->frame().origin.y, 64);
    EXPECT_TRUE(screen->mapView()->isEngineWindowEqualsFrame(screen->mapView()->bounds()));
    const cg::Point middle = screen->mapView()->pointForCoordinate({30.279, 120.165});
    EXPECT_NEAR(middle.x, screen->mapView()->bounds().size.width / 2, 1);
    EXPECT_NEAR(middle.y, screen->mapView()->bounds().size.height / 2, 1);
    // The route list button lies on the map.
    EXPECT_EQ(screen->routeListButton()->superview(), screen->mapView().get());
    // A 640 x 960 screen doubles the route icons.
    EXPECT_TRUE(routedrawing::doubleSizeRouteIcons());
}

TEST_F(MapScreen, WithoutTheNetworkTheScreenStaysBareAndTheCheckSaysSo) {
    sc::setNetworkMode(sc::NetworkMode::Offline);
    MySingleton::getInstance().pushTypeView = 3;
    open();
    EXPECT_FALSE(screen->mapView());
    EXPECT_FALSE(screen->custMapView());
    EXPECT_FALSE(screen->routeListButton());
    EXPECT_EQ(MySingleton::getInstance().pushTypeView, 3);
    EXPECT_EQ(toasts(), std::vector<std::string>{"网络无法连接，请检查网络"});
    // Appearing and leaving without a map do nothing.
    navigation->popViewControllerAnimated(false);
    advance(0.5);
}

TEST_F(MapScreen, MerchantCoordinateTextsThatAreNoNumbersPlaceThePinWhereTheirValueSays) {
    const std::optional<std::string> texts[] = {std::nullopt, "", "abc", "1e999", "nan", " 30.5x"};
    for (const auto& text : texts) {
        SCOPED_TRACE(text.value_or("nil"));
        open(text, text);
        ASSERT_TRUE(screen->mapView());
        const ZAZAnnotation* a = annotationOf(pin());
        ASSERT_TRUE(a);
        const double value = text ? ns::doubleValue(*text) : 0;
        for (double placed : {a->coordinate().latitude, a->coordinate().longitude}) {
            if (std::isnan(value)) {
                EXPECT_TRUE(std::isnan(placed));
            } else
                EXPECT_EQ(placed, value);
        }
        // Selecting it and moving the map break nothing.
        screen->didSelectAnnotationView(*screen->mapView(), *ZAZPinAnnotationView::create(pin(), std::nullopt));
        screen->regionDidChangeAnimated(*screen->mapView(), false);
        advance(1);
        navigation->popViewControllerAnimated(false);
        advance(0.5);
    }
}

TEST_F(MapScreen, ThePinIsANewPurpleDroppingPinEveryTime) {
    open();
    auto first = screen->viewForAnnotation(*screen->mapView(), pin());
    auto second = screen->viewForAnnotation(*screen->mapView(), pin());
    auto pinView = std::dynamic_pointer_cast<ZAZPinAnnotationView>(first);
    ASSERT_TRUE(pinView);
    EXPECT_NE(first, second);
    EXPECT_EQ(pinView->reuseIdentifier(), "Annotationputong");
    EXPECT_EQ(pinView->pinColor(), ZAZPinAnnotationColorPurple);
    EXPECT_TRUE(pinView->animatesDrop());
    EXPECT_FALSE(pinView->canShowCallout());
    EXPECT_EQ(pinView->annotation(), pin());
    EXPECT_GT(pinView->frame().size.height, 0);
    EXPECT_EQ(pinView->centerOffset().y, -pinView->frame().size.height / 2);
    // The map places such a pin for the merchant.
    ASSERT_TRUE(waitFor([&] { return screen->mapView()->viewForAnnotation(pin()) != nullptr; }));
    EXPECT_EQ(screen->mapView()->viewForAnnotation(pin())->className(), "ZAZPinAnnotationView");
}

TEST_F(MapScreen, SelectingThePinPopsTheBubbleInAboveIt) {
    open();
    auto view = selectPin(*screen, pin());
    ASSERT_TRUE(view);
    auto bubble = screen->custMapView();
    EXPECT_EQ(screen->endPt().latitude, 30.279);
    EXPECT_EQ(screen->endPt().longitude, 120.165);
    EXPECT_EQ(screen->selectedAV(), view);
    EXPECT_EQ(bubble->superview(), view->superview());
    EXPECT_EQ(bubble->layer()->zPosition(), 1.0);
    EXPECT_FALSE(bubble->isHidden());
    EXPECT_EQ(bubble->subLabel->text(), "浙江杭州市西湖区文三路3号");
    EXPECT_EQ(screen->shopName(), "浙江杭州市西湖区文三路3号");
    // Centred over the pin, its lower edge 8 points into the pin's top; placed while it stands at its
    // first pop-in scale (1.0, 1.1), so with a frame 85.8 high.
    const cg::Rect f = view->frame();
    EXPECT_DOUBLE_EQ(bubble->center().x, f.origin.x + f.size.width / 2);
    EXPECT_NEAR(bubble->center().y, f.origin.y - 78 * 1.1 / 2 + 8, 1e-9);
    EXPECT_TRUE(sameTransform(bubble->transform(), 1.0, 1.1));
    // The pop-in, once the map rests: 0.001 to (1.0, 1.1) in 0.15 s, then 0.9, 1.05, 0.95 and 1.0 in
    // 0.075 s each (read just after each step has begun).
    advance(2);
    screen->showBubble(true);
    EXPECT_TRUE(sameTransform(bubble->transform(), 1.0, 1.1));
    advance(0.16);
    for (double s : {0.9, 1.05, 0.95, 1.0}) {
        SCOPED_TRACE(s);
        EXPECT_TRUE(sameTransform(bubble->transform(), s, s));
        advance(0.075);
    }
    EXPECT_TRUE(sameTransform(bubble->transform(), 1.0, 1.0));
    // Selecting again adds the bubble no second time.
    screen->mapView()->deselectAnnotation(pin(), false);
    advance(0.5);
    EXPECT_TRUE(bubble->isHidden());
    EXPECT_EQ(screen->selectedAV(), view);
    selectPin(*screen, pin());
    advance(1);
    int bubbles = 0;
    for (const auto& v : view->superview()->subviews()) bubbles += v == bubble;
    EXPECT_EQ(bubbles, 1);
    EXPECT_FALSE(bubble->isHidden());
}

TEST_F(MapScreen, TheBubbleGrowsFromNearlyNothingAndHidesWithoutShrinking) {
    open();
    auto bubble = screen->custMapView();
    window->addSubview(bubble);
    screen->showBubble(true);
    advance(1.0 / 64);
    // On screen it starts from a scale of 0.001 on its way to (1.0, 1.1).
    const cg::AffineTransform shown = bubble->layer()->presentationLayer().affineTransform();
    EXPECT_LT(shown.a, 0.1);
    EXPECT_GT(shown.a, 0.0009);
    advance(1);
    screen->showBubble(false);
    EXPECT_TRUE(bubble->isHidden());
    EXPECT_TRUE(sameTransform(bubble->transform(), 1.0, 1.0));
}

TEST_F(MapScreen, MapMovesReShowTheBubbleUntilAModeIsPressed) {
    open();
    selectPin(*screen, pin());
    advance(1);
    auto bubble = screen->custMapView();
    ASSERT_TRUE(sameTransform(bubble->transform(), 1.0, 1.0));
    screen->regionDidChangeAnimated(*screen->mapView(), false);
    EXPECT_TRUE(sameTransform(bubble->transform(), 1.0, 1.1));
    advance(1);
    // A mode press (here one that searches nothing) ends the re-showing.
    auto other = ui::Button::buttonWithType(ui::ButtonType::Custom);
    other->setTag(10004);
    screen->GPSNavigation(*other);
    EXPECT_FALSE(screen->Price());
    screen->regionDidChangeAnimated(*screen->mapView(), false);
    EXPECT_TRUE(sameTransform(bubble->transform(), 1.0, 1.0));
    // Without Price a route mark gets no bubble and keeps the merchant's name; the end point moves.
    auto mark = std::make_shared<RouteAnnotation>();
    mark->setCoordinate({30.28, 120.17});
    mark->setType(RouteAnnotation::kStart);
    auto markView = ZAZAnnotationView::create(mark, std::string("start_node"));
    screen->didSelectAnnotationView(*screen->mapView(), *markView);
    advance(0.5);
    EXPECT_FALSE(screen->selectedAV());
    EXPECT_TRUE(bubble->isHidden());
    EXPECT_EQ(screen->shopName(), "浙江杭州市西湖区文三路3号");
    EXPECT_EQ(screen->endPt().latitude, 30.28);
}

TEST_F(MapScreen, LocationFollowsTheScreenAndItsFailureIsToasted) {
    open();
    // On at once: the position source's fix reaches the screen, which asks for its address.
    ASSERT_TRUE(waitFor([&] { return screen->startPt().latitude != 0; }));
    const ZAZCoordinate located = screen->mapView()->userLocation()->coordinate();
    EXPECT_EQ(screen->startPt().latitude, located.latitude);
    EXPECT_EQ(screen->startPt().longitude, located.longitude);
    EXPECT_NEAR(located.latitude, kDeviceLatitude, 0.01);  // the fix in map coordinates
    EXPECT_TRUE(waitFor([&] { return !searches("rgc").empty(); }));
    // Leaving the screen turns it off, coming back on.
    screen->viewDidDisappear(false);
    EXPECT_FALSE(screen->mapView()->showsUserLocation());
    screen->viewDidAppear(false);
    EXPECT_TRUE(screen->mapView()->showsUserLocation());
    // A failure keeps the last position and tells the user.
    const ZAZCoordinate before = screen->startPt();
    screen->didFailToLocateUserWithError(*screen->mapView(), nullptr);
    EXPECT_EQ(screen->startPt().latitude, before.latitude);
    EXPECT_EQ(toasts(), std::vector<std::string>{"无法显示您的当前位置"});
}

TEST_F(MapScreen, EachModeTagSendsItsSearchWithItsNodesCityAndPolicy) {
    // A node as the relay receives it: its map point, and its name only where the search sends one.
    auto node = [](ZAZCoordinate c, const std::string& name) {
        const zazengine::_VPoint p = MapPointToEnginePoint(MapPointForCoordinate(c));
        return "1$$$$" + std::to_string(p.x) + "," + std::to_string(p.y) + "$$" + name + "$$$$$$";
    };
    struct Case {
        long tag;
        const char* qt;                             // the relay's route; none for a tag of no mode
        std::map<std::string, std::string> params;  // besides the nodes
        bool named;                                 // the end node carries the merchant's name
    } cases[] = {
        // Transit: the user's city (geocoded by now) and the first of the transit policies.
        {10001, "bt", {{"c", "杭州市"}, {"sy", "0"}}, true},
        // Driving and walking: no cities, so the end goes by its point alone.
        {10002, "nav", {{"sc", ""}, {"ec", ""}, {"sy", "0"}}, false},
        {10003, "walk", {{"sc", ""}, {"ec", ""}}, false},
        {10004, nullptr, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        open("120.175", "30.285", "浙江杭州3号");  // far enough from the device for a transit route
        ASSERT_TRUE(waitFor([&] { return screen->startPt().latitude != 0 && screen->getCityName() == "杭州市"; }));
        selectPin(*screen, pin());
        advance(1);
        ZTAlertCenter::resetForTesting();
        relay.clearRequests();
        auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
        button->setTag(c.tag);
        screen->GPSNavigation(*button);
        EXPECT_FALSE(screen->Price());
        if (!c.qt) {
            advance(1);
            EXPECT_FALSE(screen->routeSearchPending());
            EXPECT_TRUE(searches("bt").empty() && searches("nav").empty() && searches("walk").empty());
        } else {
            EXPECT_TRUE(screen->routeSearchPending());
            ASSERT_TRUE(waitFor([&] { return !screen->routeSearchPending(); }));
            auto sent = searches(c.qt);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0]["sn"], node(screen->startPt(), ""));
            EXPECT_EQ(sent[0]["en"], node(screen->endPt(), c.named ? "浙江杭州3号" : ""));
            for (const auto& [key, value] : c.params) EXPECT_EQ(sent[0][key], value) << key;
        }
        // (The relay's transit city does not reach the demo device: its answer is the "no route" toast.)
        if (c.tag != 10001) {
            EXPECT_EQ(toasts(), std::vector<std::string>{});
        }
        navigation->popViewControllerAnimated(false);
        advance(0.5);
    }
}

TEST_F(MapScreen, ATransitSearchTheInterfaceRefusesIsToasted) {
    // The merchant's whole address is longer than a city may be, and no geocode answers.
    ASSERT_EQ(search->configure(R"({"rgc": "stall"})"), "");
    open("120.165", "30.279", kLongAddress);
    ASSERT_TRUE(screen->mapView());
    ASSERT_TRUE(waitFor([&] { return screen->startPt().latitude != 0; }));
    EXPECT_EQ(screen->getCityName(), kLongAddress);
    selectPin(*screen, pin());  // both ends usable: only the city is refused
    advance(1);
    relay.clearRequests();
    auto bus = screen->custMapView()->transitButton;
    bus->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(toasts(), std::vector<std::string>{"无法获取路线"});
    EXPECT_FALSE(screen->routeSearchPending());
    advance(1);
    EXPECT_TRUE(searches("bt").empty());
}

// Lower on the tall screen, and always clear of the map's logo and scale at the map's bottom-left corner.
TEST_F(MapScreen, TheRouteListButtonSitsLowerOnlyOnTheTallScreen) {
    struct Case {
        bool tall;
        double scale;
        double y;
        double mapHeight;  // the screen's height less the 64 points of the navigation bar
    } cases[] = {{true, 2, 434, 568 - 64}, {false, 2, 346, 480 - 64}, {true, 1, 346, 480 - 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        useScreen(c.tall, c.scale);
        open();
        auto button = screen->routeListButton();
        ASSERT_TRUE(button);
        EXPECT_EQ(button->frame(), cg::makeRect(10, c.y, 40, 40));
        // The logo's distance from the map's foot, as the map view lays it out, on the map of the case's screen.
        screen->mapView()->layoutIfNeeded();
        ns::Ref<ui::ImageView> logo;
        for (const auto& v : screen->mapView()->subviews())
            if (auto image = std::dynamic_pointer_cast<ui::ImageView>(v)) logo = image;
        ASSERT_TRUE(logo);
        const double logoFromFoot = screen->mapView()->bounds().size.height - logo->frame().origin.y;
        EXPECT_LE(cg::rectGetMaxY(button->frame()) + 8, c.mapHeight - logoFromFoot) << "8 points of map between them";
        EXPECT_TRUE(button->currentBackgroundImage());
        EXPECT_EQ(button->buttonType(), ui::ButtonType::Custom);
        navigation->popViewControllerAnimated(false);
        advance(0.5);
    }
}

TEST_F(MapScreen, PushedMessagesAreAnsweredOnlyUnderTheMapsScreenCode) {
    std::vector<long> opened;
    DetailScreenFactory::registerMakerForType(0, [&opened](long, long infoid) -> std::shared_ptr<ui::ViewController> {
        opened.push_back(infoid);
        return ui::makeViewController<ui::ViewController>();
    });
    auto alertTags = [] {
        std::vector<std::pair<long, std::string>> found;
        for (auto* w : ui::Window::visibleWindows())
            for (const auto& v : w->subviews())
                if (auto* a = ns::as<ui::AlertView>(v))
                    found.push_back({a->tag(), a->title().value_or("") + "|" + a->message().value_or("")});
        return found;
    };
    open();
    auto payload = ns::MutableDictionary::dictionary();
    payload->setObject(ns::str("新消息"), "title");
    payload->setObject(ns::str("有一条新资讯"), "msg");
    payload->setObject(ns::str("7"), "type");
    push(payload);
    EXPECT_EQ(alertTags(), (std::vector<std::pair<long, std::string>>{{7, "新消息|有一条新资讯"}}));
    // Opened by the message: its detail at once.
    MySingleton::getInstance().pushNotification = 10000;
    push(payload);
    advance(1);
    EXPECT_EQ(opened, std::vector<long>{7});
    navigation->popViewControllerAnimated(false);
    advance(1);
    // Without "type" or "title": item 0 and empty texts.
    MySingleton::getInstance().pushNotification = 0;
    dismissAlerts();
    push(ns::MutableDictionary::dictionary());
    EXPECT_EQ(alertTags(), (std::vector<std::pair<long, std::string>>{{0, "|"}}));
    // Another screen's code: nothing.
    dismissAlerts();
    MySingleton::getInstance().pushTypeView = 111;
    push(payload);
    EXPECT_TRUE(alertTags().empty());
}

TEST_F(MapScreen, TheBubblesButtonsTakeTapsInsideTheMap) {
    open();
    selectPin(*screen, pin());
    advance(1);
    auto bubble = screen->custMapView();
    ASSERT_FALSE(bubble->isHidden());
    ASSERT_TRUE(screen->Price());
    // A tap in the middle of the transit button, as the mouse or a script gives it.
    const cg::Rect b = bubble->transitButton->frame();
    const cg::Point p =
        bubble->convertPointToView({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}, nullptr);
    ui::SyntheticInput::tap(p);
    advance(1);
    EXPECT_FALSE(screen->Price());
    EXPECT_TRUE(waitFor([&] { return !screen->routeSearchPending(); }));
}

TEST_F(MapScreen, TheRouteListButtonOpensTheListOfTheLastResultsKind) {
    open();
    selectPin(*screen, pin());
    advance(1);
    // No result yet.
    screen->routeListButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(toasts(), std::vector<std::string>{"请先选择导航方式"});
    EXPECT_EQ(navigation->topViewController(), screen);

    auto result = [](const ns::Id& plan) {
        auto r = std::make_shared<ZAZPlanResult>();
        auto start = std::make_shared<ZAZPlanNode>(), end = std::make_shared<ZAZPlanNode>();
        start->setPt({30.2727, 120.1551});
        end->setPt({30.279, 120.165});
        r->setStartNode(start);
        r->setEndNode(end);
        r->setPlans(ns::Array::withObjects({plan}));
        return r;
    };
    // Transit: the plans list.
    auto transit = std::make_shared<ZAZTransitRoutePlan>();
    transit->setStartPt({30.2727, 120.1551});
    transit->setEndPt({30.279, 120.165});
    screen->onGetTransitRouteResult(result(transit), 0);
    ASSERT_TRUE(screen->plans());
    EXPECT_EQ(screen->routeType(), 0);
    screen->routeListButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    advance(1);
    auto plansList = ns::asRef<UIPlansViewController>(navigation->topViewController());
    ASSERT_TRUE(plansList);
    EXPECT_EQ(plansList->startName(), "我的位置");
    EXPECT_EQ(plansList->endName(), "浙江杭州市西湖区文三路3号");
    EXPECT_EQ(plansList->imageName(), "icon_routesearch_seg_bus");
    EXPECT_EQ(plansList->plans(), screen->plans());
    navigation->popViewControllerAnimated(false);
    advance(1);
    // Driving and walking: the steps of the first plan, with its distance.
    struct Case {
        bool walking;
        const char* image;
    } cases[] = {{false, "icon_routesearch_seg_car"}, {true, "icon_routesearch_seg_foot"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        auto plan = std::make_shared<ZAZRoutePlan>();
        plan->setDistance(12345);
        plan->setRoutes(ns::Array::withObjects({std::make_shared<ZAZRoute>()}));
        if (c.walking)
            screen->onGetWalkingRouteResult(result(plan), 0);
        else
            screen->onGetDrivingRouteResult(result(plan), 0);
        ASSERT_TRUE(screen->plans());
        EXPECT_EQ(screen->routeType(), c.walking ? 2 : 1);
        screen->routeListButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        advance(1);
        auto steps = ns::asRef<UIRouteViewController>(navigation->topViewController());
        ASSERT_TRUE(steps);
        EXPECT_EQ(steps->startName(), "我的位置");
        EXPECT_EQ(steps->endName(), "浙江杭州市西湖区文三路3号");
        EXPECT_EQ(steps->distanceText(), "12.35公里");
        EXPECT_EQ(steps->routes(), plan->routes());
        EXPECT_EQ(steps->imageName(), c.image);
        navigation->popViewControllerAnimated(false);
        advance(1);
    }
    // A failed search clears the plans: the toast again.
    ZTAlertCenter::resetForTesting();
    screen->onGetDrivingRouteResult(nullptr, 2);
    EXPECT_FALSE(screen->plans());
    screen->routeListButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(toasts(), std::vector<std::string>{"请先选择导航方式"});
    // Without the network the button does nothing else.
    screen->onGetTransitRouteResult(result(transit), 0);
    sc::setNetworkMode(sc::NetworkMode::Offline);
    screen->routeListButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    advance(1);
    EXPECT_EQ(navigation->topViewController(), screen);
}

TEST_F(MapScreen, TheBackButtonPopsTheScreenAndAScreenGoneAnswersNoPush) {
    open();
    auto item = screen->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(item);
    auto back = ns::asRef<ui::Control>(item->customView());
    ASSERT_TRUE(back);
    back->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    std::weak_ptr<MapViewController> gone = screen;
    screen.reset();
    advance(1);
    EXPECT_TRUE(gone.expired());
    // The app state still names the map's screen code, but nobody is left to answer under it.
    ASSERT_EQ(MySingleton::getInstance().pushTypeView, 110);
    auto payload = ns::MutableDictionary::dictionary();
    payload->setObject(ns::str("新消息"), "title");
    payload->setObject(ns::str("7"), "type");
    push(payload);
    advance(1);
    for (auto* w : ui::Window::visibleWindows())
        for (const auto& v : w->subviews()) EXPECT_FALSE(ns::asRef<ui::AlertView>(v));
}

TEST_F(MapScreen, SelectingAMarkCentresTheMapOnItAnimated) {
    open();
    selectPin(*screen, pin());
    advance(1);
    auto mark = std::make_shared<RouteAnnotation>();
    mark->setCoordinate({30.29, 120.18});
    mark->setType(RouteAnnotation::kBusStop);
    screen->didSelectAnnotationView(*screen->mapView(), *ZAZAnnotationView::create(mark, std::string("bus_node")));
    // On its way there, then there.
    EXPECT_GT(std::fabs(screen->mapView()->centerCoordinate().longitude - 120.18), 1e-4);
    advance(2);
    EXPECT_NEAR(screen->mapView()->centerCoordinate().latitude, 30.29, 1e-4);
    EXPECT_NEAR(screen->mapView()->centerCoordinate().longitude, 120.18, 1e-4);
}

TEST_F(MapScreen, WithoutTheNetworkAModeSearchesNothingAndKeepsTheBubbleComingBack) {
    open();
    selectPin(*screen, pin());
    advance(1);
    relay.clearRequests();
    sc::setNetworkMode(sc::NetworkMode::Offline);
    for (auto* button : {screen->custMapView()->transitButton.get(), screen->custMapView()->selfButton.get(),
                         screen->custMapView()->hoofButton.get()}) {
        SCOPED_TRACE(button->tag());
        ZTAlertCenter::resetForTesting();
        button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        EXPECT_TRUE(screen->Price());
        EXPECT_FALSE(screen->routeSearchPending());
        EXPECT_EQ(toasts(), std::vector<std::string>{"网络无法连接，请检查网络"});
    }
    advance(1);
    EXPECT_TRUE(searches("bt").empty() && searches("nav").empty() && searches("walk").empty());
}

TEST_F(MapScreen, AModeEmptiesTheMapToTheMerchantsPinAtLevel15) {
    open();
    selectPin(*screen, pin());
    advance(1);
    // A driving route on the map, and the map moved away from the merchant.
    auto result = std::make_shared<ZAZPlanResult>();
    auto start = std::make_shared<ZAZPlanNode>(), end = std::make_shared<ZAZPlanNode>();
    start->setPt({30.2727, 120.1551});
    end->setPt({30.279, 120.165});
    result->setStartNode(start);
    result->setEndNode(end);
    auto plan = std::make_shared<ZAZRoutePlan>();
    plan->setRoutes(ns::Array::withObjects({std::make_shared<ZAZRoute>()}));
    result->setPlans(ns::Array::withObjects({plan}));
    screen->onGetDrivingRouteResult(result, 0);
    ASSERT_EQ(screen->mapView()->annotations().size(), 3u);
    ASSERT_EQ(screen->mapView()->overlays().size(), 1u);
    screen->mapView()->setZoomLevel(12);
    screen->mapView()->setCenterCoordinate({30.2, 120.0});
    advance(1);

    screen->custMapView()->hoofButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_EQ(screen->mapView()->annotations().size(), 1u);
    const ZAZAnnotation* merchant = annotationOf(pin());
    ASSERT_TRUE(merchant);
    EXPECT_EQ(merchant->coordinate().latitude, 30.279);
    EXPECT_EQ(merchant->subtitle(), "浙江杭州市西湖区文三路3号");
    EXPECT_TRUE(screen->mapView()->overlays().empty());
    EXPECT_EQ(screen->mapView()->zoomLevel(), 15);
    EXPECT_NEAR(screen->mapView()->centerCoordinate().latitude, 30.279, 1e-4);
    EXPECT_NEAR(screen->mapView()->centerCoordinate().longitude, 120.165, 1e-4);
    EXPECT_TRUE(waitFor([&] { return !screen->routeSearchPending(); }));
}

TEST_F(MapScreen, BeforeAPositionOrASelectionASearchGoesFromOrToThePointZero) {
    // Before a position the start is (0, 0), which no search takes: transit says so, driving and walking
    // say nothing. With a position but no selection the end is (0, 0) under the merchant's address: transit
    // first looks that name up in the city; driving and walking, sent without cities, cannot.
    struct Case {
        bool located;
        long tag;
        const char* qt;     // the route sent, or none
        const char* toast;  // or none
    } cases[] = {
        {false, 10001, nullptr, "无法获取路线"}, {false, 10002, nullptr, nullptr}, {false, 10003, nullptr, nullptr},
        {true, 10001, "bse", nullptr},           {true, 10002, nullptr, nullptr},  {true, 10003, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.located) + " " + std::to_string(c.tag));
        if (!c.located) cl::PositionSource::shared().resetForTesting();
        open("120.175", "30.285", "浙江杭州3号");
        if (c.located) {
            ASSERT_TRUE(waitFor([&] { return screen->startPt().latitude != 0 && screen->getCityName() == "杭州市"; }));
        } else {
            ASSERT_EQ(screen->startPt().latitude, 0);
            ASSERT_EQ(screen->startPt().longitude, 0);
        }
        ASSERT_EQ(screen->endPt().latitude, 0);
        ASSERT_EQ(screen->endPt().longitude, 0);
        ZTAlertCenter::resetForTesting();
        relay.clearRequests();
        auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
        button->setTag(c.tag);
        screen->GPSNavigation(*button);
        EXPECT_EQ(toasts(), c.toast ? std::vector<std::string>{c.toast} : std::vector<std::string>{});
        EXPECT_EQ(screen->routeSearchPending(), c.qt != nullptr);
        waitFor([&] { return !screen->routeSearchPending(); });
        if (c.qt) {
            auto sent = searches(c.qt);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0]["wd"], "浙江杭州3号");
            EXPECT_EQ(sent[0]["c"], "杭州市");
        } else {
            EXPECT_TRUE(searches("bt").empty() && searches("nav").empty() && searches("walk").empty());
        }
        navigation->popViewControllerAnimated(false);
        advance(0.5);
        if (!c.located) {
            cl::PositionFix fix;
            fix.coordinate = {kDeviceLatitude, kDeviceLongitude};
            cl::PositionSource::shared().setConfiguredFix(fix);
        }
    }
}

TEST_F(MapScreen, RouteIconsAreDoubledOnlyOnThe640By960Screen) {
    struct Case {
        bool tall;
        double scale;
        bool doubled;
    } cases[] = {{false, 2, true}, {true, 2, false}, {false, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tall) + " " + std::to_string(c.scale));
        routedrawing::setDoubleSizeRouteIcons(false);
        useScreen(c.tall, c.scale);
        open();
        EXPECT_EQ(routedrawing::doubleSizeRouteIcons(), c.doubled);
        navigation->popViewControllerAnimated(false);
        advance(0.5);
    }
    routedrawing::setDoubleSizeRouteIcons(false);
}

TEST_F(MapScreen, AScreenLeftDuringASearchGoesAndItsAnswerReachesNobody) {
    open();
    ASSERT_TRUE(waitFor([&] { return screen->getCityName() == "杭州市"; }));
    selectPin(*screen, pin());
    advance(1);
    const int answered = search->answered("nav");
    screen->custMapView()->selfButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_TRUE(screen->routeSearchPending());
    std::weak_ptr<MapViewController> gone = screen;
    navigation->popViewControllerAnimated(false);
    screen.reset();
    advance(0.5);
    EXPECT_TRUE(gone.expired());
    ASSERT_TRUE(waitFor([&] { return search->answered("nav") > answered; }));
    advance(MapViewController::kRouteSearchTimeout + 1);
    // The next visit searches as the first did.
    open();
    selectPin(*screen, pin());
    advance(1);
    screen->custMapView()->hoofButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_TRUE(waitFor([&] { return !screen->routeSearchPending(); }));
    EXPECT_TRUE(screen->plans());
    EXPECT_EQ(screen->routeType(), 2);
}

// ---- the mended faults ----

// A mode pressed again answers from the engine's cache at once; another mode pressed before that answer
// is handled replaces it: the map shows the later route alone and keeps its plans.
TEST_F(MapScreen, AModeCutIntoByAnotherShowsOnlyTheLaterRoute) {
    open();
    ASSERT_TRUE(waitFor([&] { return screen->getCityName() == "杭州市"; }));
    selectPin(*screen, pin());
    advance(1);
    auto drive = screen->custMapView()->selfButton, walk = screen->custMapView()->hoofButton;
    drive->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_TRUE(waitFor([&] { return !screen->routeSearchPending(); }));
    ASSERT_EQ(screen->routeType(), 1);
    relay.clearRequests();
    drive->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    walk->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_TRUE(waitFor([&] { return !screen->routeSearchPending(); }));
    waitFor([] { return false; }, 0.5);  // anything else the engine would deliver comes meanwhile
    EXPECT_TRUE(searches("nav").empty()) << "the drive came from the cache";
    EXPECT_EQ(searches("walk").size(), 1u);
    EXPECT_EQ(screen->routeType(), 2);
    int starts = 0, ends = 0;
    for (const auto& a : screen->mapView()->annotations()) {
        if (auto mark = ns::asRef<RouteAnnotation>(a)) {
            starts += mark->type() == RouteAnnotation::kStart;
            ends += mark->type() == RouteAnnotation::kEnd;
        }
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(screen->mapView()->overlays().size(), 1u);
}

TEST_F(MapScreen, TransitGoesToTheCityOfTheUsersPositionOnceGeocoded) {
    open("120.165", "30.279", kLongAddress);
    ASSERT_TRUE(waitFor([&] { return screen->getCityName() != kLongAddress; }));
    EXPECT_EQ(screen->getCityName(), "杭州市");
    selectPin(*screen, pin());
    advance(1);
    relay.clearRequests();
    screen->custMapView()->transitButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_TRUE(toasts().empty());
    ASSERT_TRUE(waitFor([&] { return !screen->routeSearchPending(); }));
    ASSERT_EQ(searches("bt").size(), 1u);
}

TEST_F(MapScreen, ALocationUpdateDuringARouteSearchStartsNoGeocode) {
    open();
    ASSERT_TRUE(waitFor([&] { return !searches("rgc").empty() && screen->getCityName() == "杭州市"; }));
    selectPin(*screen, pin());
    advance(1);
    relay.clearRequests();
    screen->custMapView()->selfButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_TRUE(screen->routeSearchPending());
    // The position moves while the route is on its way: stored, and no geocode overtakes the route.
    auto location = screen->mapView()->userLocation();
    ASSERT_TRUE(location);
    auto moveTo = [&](double latitude) {
        location->setLocation(
            std::make_shared<cl::Location>(cl::Coordinate2D{latitude, 120.16}, 0, 30, 0, -1, -1, cl::now()));
        screen->didUpdateUserLocation(*screen->mapView(), *location);
    };
    moveTo(30.28);
    EXPECT_EQ(screen->startPt().latitude, 30.28);
    screen->didFailToLocateUserWithError(*screen->mapView(), nullptr);
    ASSERT_TRUE(waitFor([&] { return !screen->routeSearchPending(); }));
    EXPECT_TRUE(searches("rgc").empty());
    EXPECT_EQ(searches("nav").size(), 1u);
    EXPECT_TRUE(screen->plans());
    EXPECT_EQ(screen->routeType(), 1);
    // Once it has answered, updates ask for the address again.
    moveTo(30.29);
    EXPECT_TRUE(waitFor([&] { return !searches("rgc").empty(); }));
}

TEST_F(MapScreen, EveryEndingOfARouteSearchEndsItsWait) {
    // How the relay answers a driving search, and whether the screen sees that ending at once or only when
    // the search's time runs out (nothing tells it of the others).
    struct Ending {
        const char* name;
        const char* nav;  // the relay's choice for the route
        bool atOnce;
    } endings[] = {
        {"a route", R"("normal")", true},
        {"a failure status", R"({"status": 500})", true},
        {"a list of places", R"({"body": "{\"result\":{\"type\":11},\"content\":[]}"})", true},
        {"an answer of a kind no route call carries", R"({"body": "{\"result\":{\"type\":4}}"})", false},
        {"an ambiguous answer", R"({"body": "{\"result\":{\"type\":23}}"})", true},
        {"no answer", R"("stall")", false},
    };
    int row = 0;
    // What a scripted run waits on while the screen awaits its route.
    auto awaitingRoute = [] {
        auto pending = ns::Activity::pending();
        return std::find(pending.begin(), pending.end(), "the merchant map awaiting a route") != pending.end();
    };
    for (const auto& e : endings) {
        SCOPED_TRACE(e.name);
        ASSERT_EQ(search->configure(std::string(R"({"nav": )") + e.nav + "}"), "");
        // A merchant and a position of their own each time: the engine answers what it met before from its
        // cache, without a request.
        open(ns::format("%.3f", 120.165 + 0.002 * row));
        const double latitude = 30.29 + 0.002 * row++;
        ASSERT_TRUE(waitFor([&] { return screen->getCityName() == "杭州市"; }));
        selectPin(*screen, pin());
        advance(1);
        relay.clearRequests();
        const int answered = search->answered("nav");
        screen->custMapView()->selfButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        ASSERT_TRUE(screen->routeSearchPending());
        EXPECT_TRUE(awaitingRoute());
        ASSERT_TRUE(waitFor([&] { return search->answered("nav") > answered; }));
        if (e.atOnce) {
            EXPECT_TRUE(waitFor([&] { return !screen->routeSearchPending(); }, 10));
        } else {
            waitFor([] { return false; }, 0.5);  // what the engine makes of the answer comes meanwhile
            advance(MapViewController::kRouteSearchTimeout - 1);
            EXPECT_TRUE(screen->routeSearchPending());
            advance(1.5);
            EXPECT_FALSE(screen->routeSearchPending());
        }
        EXPECT_FALSE(awaitingRoute());
        // Location updates ask for the address again.
        auto location = screen->mapView()->userLocation();
        ASSERT_TRUE(location);
        location->setLocation(
            std::make_shared<cl::Location>(cl::Coordinate2D{latitude, 120.16}, 0, 30, 0, -1, -1, cl::now()));
        screen->didUpdateUserLocation(*screen->mapView(), *location);
        EXPECT_TRUE(waitFor([&] { return !searches("rgc").empty(); }, 10));
        navigation->popViewControllerAnimated(false);
        advance(0.5);
        screen.reset();
        search->clearVariants();
    }
}

TEST_F(MapScreen, AnEarlierSearchsTimeDoesNotEndALaterOne) {
    ASSERT_EQ(search->configure(R"({"nav": "stall", "walk": "stall"})"), "");
    open();
    ASSERT_TRUE(waitFor([&] { return screen->getCityName() == "杭州市"; }));
    selectPin(*screen, pin());
    advance(1);
    screen->custMapView()->selfButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    advance(MapViewController::kRouteSearchTimeout / 2);
    screen->custMapView()->hoofButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    advance(MapViewController::kRouteSearchTimeout - 1);
    EXPECT_TRUE(screen->routeSearchPending());
    advance(1.5);
    EXPECT_FALSE(screen->routeSearchPending());
}

}  // namespace
}  // namespace mapscreentest
