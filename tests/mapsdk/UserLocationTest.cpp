// The user-location annotation and its view: the fix taken from the engine on the main thread (whoever
// posted the update), the view sized for the fix's accuracy at the map's level, its drawing, its taps, and
// its place on the map view.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "engine/map/CAppLocation.h"
#include "engine/platform/IphoneGPSMan.h"
#include "mapsdk/BundleImages.h"
#include "mapsdk/LocationView.h"
#include "mapsdk/bridge/MapViewEngine.h"
#include "mapsdk/PaopaoViews.h"
#include "platform/cl/LocationManager.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Thread.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/system/SystemFacts.h"
#include "tests/mapsdk/MapViewFixture.h"
#include "tests/support/MainLoop.h"

using namespace zazengine;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The map view's delegate in these tests. The annotations and views are kept as plain pointers
// because they are only compared for identity.
struct LocationLog : RegionLog {
    std::vector<ZAZUserLocation*> updated;
    void didUpdateUserLocation(ZAZMapView&, ZAZUserLocation& location) override { updated.push_back(&location); }
    std::vector<std::string> failures;
    void didFailToLocateUserWithError(ZAZMapView&, const ns::Id& error) override {
        // An error that is not a string, or is absent, is logged as "(none)", so a failure without
        // a reason still counts as one entry.
        const std::string* text = ns::asString(error);
        failures.push_back(text ? *text : "(none)");
    }
    std::vector<ZAZAnnotationView*> selected;
    void didSelectAnnotationView(ZAZMapView&, ZAZAnnotationView& view) override { selected.push_back(&view); }
};

// Records the names of the map notifications and whether each came on the main thread.
struct Heard {
    // Kept in order of arrival, which is what lets a test check that the repaint comes before the
    // announcement.
    std::vector<std::string> names;
    std::vector<ns::Id> objects;
    bool allOnMain = true;
    std::vector<ns::Id> tokens;
    Heard() {
        auto centre = ns::NotificationCenter::defaultCenter();
        for (const char* name : {"NotificationMainMapPaint", "NotificationLocationDidUpdate"})
            tokens.push_back(
                centre->addObserverForName(std::string(name), nullptr, [this](const ns::Ref<ns::Notification>& n) {
                    names.push_back(n->name());
                    objects.push_back(n->object());
                    // Once false it stays false, so a single delivery on another thread is enough
                    // to fail the check.
                    allOnMain = allOnMain && ns::Thread::isMainThread();
                }));
    }
    // The observers capture this object, so they have to be removed before it goes; a later
    // notification would otherwise write into a dead record.
    ~Heard() {
        for (const auto& t : tokens) ns::NotificationCenter::defaultCenter()->removeObserver(t);
    }
};

}  // namespace

class UserLocationTest : public MapViewTest {
  protected:
    void SetUp() override {
        MapViewTest::SetUp();
        // The GPS source is a singleton that keeps its last fix. It is destroyed before and after
        // each test so that "no fix yet" holds at the start and nothing carries over to the next
        // test.
        IphoneGPSMan::destroyInstance();
        log = locations;
    }
    void TearDown() override {
        MapViewTest::TearDown();
        IphoneGPSMan::destroyInstance();
    }

    /// The GPS source takes a fresh fix (which also posts the update on this thread).
    static void gpsFix(double latitude, double longitude, double accuracy = 30) {
        auto gps = IphoneGPSMan::getInstance();
        auto manager = cl::LocationManager::make();
        // The figures 12.5, 8, 90 and 3.5 are altitude, vertical accuracy, course and speed; the
        // tests on the kept fix compare against these values.
        gps->locationManagerDidUpdateToLocation(*manager,
                                                std::make_shared<cl::Location>(cl::Coordinate2D{latitude, longitude},
                                                                               12.5, accuracy, 8, 90, 3.5, cl::now()),
                                                nullptr);
    }
    // Announces an update without supplying a fix, so the annotation looks again at whatever mode
    // and fix the engine holds at that moment.
    static void postUpdate() {
        ns::NotificationCenter::defaultCenter()->postNotification(kNotificationLocationUpdate, nullptr);
    }
    /// A location view on the map at the level, its fix of that accuracy.
    ns::Ref<LocationView> sizedView(const ns::Ref<ZAZMapView>& map, int level, double accuracy) {
        // Level, fix, image and map view are all set before needRect(), since the size follows
        // from the accuracy at the map's level and from the icon's width.
        map->setZoomLevel(level);
        auto location = map->userLocation();
        // Put on the annotation directly, with no GPS source or notification involved, so figures
        // such as NaN or infinity reach the sizing as they are.
        location->setLocation(
            std::make_shared<cl::Location>(cl::Coordinate2D{30.27, 120.15}, 0, accuracy, 0, -1, -1, 0));
        auto view = LocationView::create(location);
        // The bundle's 1x icon, 20 pixels wide (a scale-2 screen would load the 40-pixel one).
        view->setImage(ui::Image::imageWithCGImage(ui::readPNG(*BundleFilePath("images/icon_center_point.png"))));
        view->setMapView(map);
        view->needRect();
        return view;
    }

    std::shared_ptr<LocationLog> locations = std::make_shared<LocationLog>();
};

TEST_F(UserLocationTest, BeforeAFixThereIsNoLocationAndUpdatingFollowsTheMode) {
    auto view = shownMapView();
    auto location = view->userLocation();
    EXPECT_EQ(location->title(), "我的位置");
    // -180 marks "no position". As a latitude it lies outside the range of -90 to 90, so it cannot
    // be mistaken for a real fix.
    EXPECT_EQ(location->coordinate().latitude, -180);
    EXPECT_EQ(location->coordinate().longitude, -180);
    EXPECT_FALSE(location->location());
    EXPECT_FALSE(location->isUpdating());

    Heard heard;
    view->setShowsUserLocation(true);  // locating on, no fix yet
    // The updating flag is brought in line with the mode when an update is posted, which is why
    // each change of mode here is followed by a post before the check.
    postUpdate();
    EXPECT_TRUE(location->isUpdating());
    EXPECT_FALSE(location->location());
    view->setShowsUserLocation(false);
    postUpdate();
    EXPECT_FALSE(location->isUpdating());
    EXPECT_TRUE(heard.names.empty());  // nothing to show without a fix
    EXPECT_EQ(location->coordinate().latitude, -180);
}

TEST_F(UserLocationTest, AFixIsConvertedKeptWithItsFiguresAndAnnouncedAfterTheRepaint) {
    auto view = shownMapView();
    auto location = view->userLocation();
    view->setShowsUserLocation(true);
    // With locating on and no fix, this post turns the updating flag on, so finding it off later
    // shows that the fix ended the wait.
    postUpdate();
    ASSERT_TRUE(location->isUpdating());

    Heard heard;
    gpsFix(30.2741234, 120.1551234, 25);
    ASSERT_TRUE(location->location());
    // The map is repainted first, so whoever hears the announcement finds the map already asked to
    // show the new position.
    EXPECT_EQ(heard.names, (std::vector<std::string>{"NotificationMainMapPaint", "NotificationLocationDidUpdate"}));
    EXPECT_EQ(heard.objects.back(), location);
    EXPECT_EQ(locations->updated, (std::vector<ZAZUserLocation*>{location.get()}));
    // Longitude goes in first and comes out as x. The casts to float matter: near 120 neighbouring
    // floats lie about 0.0000076 apart, far more than the tolerance of 1e-9, so the expected value
    // has to start from the same rounded input.
    const _VDPoint expected = GpsToMapCoord(float(120.1551234), float(30.2741234), VGetTickCount(), 0);
    EXPECT_NEAR(location->coordinate().longitude, expected.x, 1e-9);
    EXPECT_NEAR(location->coordinate().latitude, expected.y, 1e-9);
    // The kept fix carries the converted coordinate, not the raw one from the GPS source; its
    // other figures pass through unchanged.
    EXPECT_EQ(location->location()->coordinate().latitude, location->coordinate().latitude);
    EXPECT_EQ(location->location()->altitude(), 12.5);
    EXPECT_EQ(location->location()->horizontalAccuracy(), 25);
    EXPECT_EQ(location->location()->verticalAccuracy(), 8);
    EXPECT_EQ(location->location()->course(), 90);
    EXPECT_EQ(location->location()->speed(), 3.5);
    // The fix ends the wait for one, so the position counts as visible once on screen.
    EXPECT_FALSE(location->isUpdating());
    view->setCenterCoordinate(location->coordinate());
    EXPECT_TRUE(view->isUserLocationVisible());

    // A fix the source cannot place on the globe leaves the last good one.
    const ZAZCoordinate before = location->coordinate();
    const size_t heardBefore = heard.names.size();
    // Planted in the source without a notification, hence the separate post. Neither a NaN
    // latitude nor a longitude of 500 can be placed, and the unchanged count below shows that such
    // a fix causes neither a repaint nor an announcement.
    IphoneGPSMan::getInstance()->setBestEffortAtLocation(
        std::make_shared<cl::Location>(cl::Coordinate2D{kNaN, 500}, 0, 10, 0, -1, -1, cl::now()));
    postUpdate();
    EXPECT_EQ(location->coordinate().latitude, before.latitude);
    EXPECT_EQ(heard.names.size(), heardBefore);
}

TEST_F(UserLocationTest, CourseAndSpeedAreKeptFromSystemVersion42On) {
    struct Case {
        const char* version;
        double course, speed;
    };
    auto map = shownMapView();  // makes the location control
    // gpsFix() supplies course 90 and speed 3.5 in each round. Under 4.1 both come out as -1, Core
    // Location's sign for an invalid figure; 4.2 itself already keeps them.
    for (const Case& c : {Case{"4.1", -1, -1}, Case{"4.2", 90, 3.5}, Case{"8.1", 90, 3.5}}) {
        SCOPED_TRACE(c.version);
        ui::resetSystemFactsForTesting();
        ui::SystemFacts facts;
        facts.systemVersion = c.version;
        ui::setSystemFacts(facts);
        // A new annotation for each version, so a fix kept from the round before cannot satisfy
        // the checks.
        auto location = std::make_shared<ZAZUserLocation>();
        mapview::LocationControl()->SetLocMode(2);
        testloop::pump();  // the GPS source starts on the main loop
        gpsFix(30.27, 120.15);
        ASSERT_TRUE(location->location());
        EXPECT_EQ(location->location()->course(), c.course);
        EXPECT_EQ(location->location()->speed(), c.speed);
    }
    // The system facts are global; without this, later tests would run as version 8.1.
    ui::resetSystemFactsForTesting();
}

TEST_F(UserLocationTest, APostFromAnotherThreadChangesTheStateOnTheMainThreadWhileThePosterWaits) {
    auto map = shownMapView();
    auto location = map->userLocation();
    mapview::LocationControl()->SetLocMode(2);
    testloop::pump();  // the GPS source starts on the main loop
    IphoneGPSMan::getInstance()->locationManagerDidUpdateToLocation(
        *cl::LocationManager::make(),
        std::make_shared<cl::Location>(cl::Coordinate2D{30.27, 120.15}, 0, 40, 0, -1, -1, cl::now()), nullptr);
    // Taking the fix above already updated the annotation on this thread. The location and the
    // separately held coordinate are both wiped, so a new value can come only from the worker's
    // post.
    location->setLocation(nullptr);
    location->internal()->coordinate = {-180, -180};

    Heard heard;
    std::atomic<bool> posted{false};
    double seenByPoster = 0;
    std::thread worker([&] {
        postUpdate();
        seenByPoster = location->coordinate().latitude;  // the update ran before the post returned
        posted = true;
    });
    // The main loop has to turn here: the worker's post waits for the main thread, so joining
    // first would leave the two threads waiting for each other.
    EXPECT_TRUE(testloop::runUntil([&] { return posted.load(); }));
    worker.join();
    // Still -180 would mean that the post returned before the update had run.
    EXPECT_NE(seenByPoster, -180);
    EXPECT_EQ(seenByPoster, location->coordinate().latitude);
    EXPECT_EQ(std::count(heard.names.begin(), heard.names.end(), "NotificationLocationDidUpdate"), 1);
    EXPECT_TRUE(heard.allOnMain);
}

TEST_F(UserLocationTest, TheAnnotationsEndReleasesAPosterWaitingForTheMainThread) {
    auto location = std::make_shared<ZAZUserLocation>();
    std::atomic<bool> delivering{false}, posted{false};
    // Heard before the record's own observer: the poster is then inside the delivery.
    auto centre = ns::NotificationCenter::defaultCenter();
    auto early = centre->addObserverForName(std::string(kNotificationLocationUpdate), nullptr,
                                            [&](const ns::Ref<ns::Notification>&) { delivering = true; });
    // Replacing the annotation registers its observer after the early one, which gives the
    // delivery order the test relies on.
    location.reset();
    location = std::make_shared<ZAZUserLocation>();
    std::thread worker([&] {
        postUpdate();
        posted = true;
    });
    while (!delivering) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the poster reach its wait
    location.reset();  // the main loop has not turned: the poster would wait for it forever
    // Returns only if the annotation's end released the poster; if it did not, the test hangs here
    // instead of failing a check.
    worker.join();
    EXPECT_TRUE(posted);
    centre->removeObserver(early);
    testloop::pump();  // the queued update finds no record
}

TEST_F(UserLocationTest, TheViewIsSizedForTheAccuracyAtTheMapsLevel) {
    auto map = shownMapView();
    // The longer side of the map is the upper limit for the circle's view, which is what a huge or
    // infinite accuracy comes to.
    const double side = std::max(map->internal()->mapWrapperView()->bounds().size.width,
                                 map->internal()->mapWrapperView()->bounds().size.height);
    // At level 18 a radius of 50 m gives a width of 100. Six levels lower each level halves it,
    // 100 / 64 = 1.5625, which is less than the 20 of the icon, so the view keeps the icon's size
    // and has no circle. NaN and negative accuracies end the same way.
    struct Case {
        const char* name;
        int level;
        double accuracy;
        double width;
        bool circle;
    };
    const Case cases[] = {
        {"50 m at 18", 18, 50, 100, true},
        {"50 m at 12: d 1.5625", 12, 50, 20, false},
        {"5 m at 18: inside the icon", 18, 5, 20, false},
        {"NaN", 18, kNaN, 20, false},
        {"negative", 18, -1, 20, false},
        {"1e9 m", 18, 1e9, side, true},
        {"infinite", 18, kInf, side, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = sizedView(map, c.level, c.accuracy);
        EXPECT_EQ(view->frame(), cg::makeRect(0, 0, c.width, c.width));
        EXPECT_EQ(view->path() != nullptr, c.circle);
        // Moves the callout down from the circle's top to the icon's: for a width of 100 that is
        // (100 - 20) / 2 = 40.
        EXPECT_EQ(view->calloutOffset().y, c.circle ? (c.width - 20) / 2 : 0);
        if (c.circle) {
            // The circle is inset by 2 on each side, a margin for the stroke: a view 100 wide has
            // a path box of 96.
            EXPECT_EQ(view->path()->boundingBox(), cg::makeRect(2, 2, c.width - 4, c.width - 4));
        }
    }
}

TEST_F(UserLocationTest, ASecondSizingWithTheSameWidthLeavesFrameAndPathAlone) {
    auto map = shownMapView();
    auto view = sizedView(map, 18, 50);
    // Holding a reference keeps the old path alive, so a new one cannot get the same address and
    // pass for it.
    ns::Ref<cg::Path> path = view->path();
    // The width is off by a millionth, so the second sizing has to allow for rounding; an exact
    // comparison would rebuild the circle and lose the origin.
    view->setFrame(cg::makeRect(7, 9, 100.000001, 100.000001));  // placed meanwhile
    view->needRect();
    EXPECT_EQ(view->path(), path);
    EXPECT_EQ(view->frame().origin, (cg::Point{7, 9}));
    // A new accuracy makes a new circle.
    map->userLocation()->setLocation(
        std::make_shared<cl::Location>(cl::Coordinate2D{30.27, 120.15}, 0, 60, 0, -1, -1, 0));
    view->needRect();
    EXPECT_NE(view->path(), path);
    // A real change of size, 60 m giving 120, puts the origin back to zero, so the view has to be
    // placed again after it.
    EXPECT_EQ(view->frame(), cg::makeRect(0, 0, 120, 120));
}

TEST_F(UserLocationTest, TheCircleIsFilledAndStrokedAroundTheIcon) {
    auto map = shownMapView();
    auto view = sizedView(map, 18, 50);
    auto image = ui::Renderer::renderView(*view, 1);
    ASSERT_TRUE(image);
    // With a view of 100 the icon covers 40 to 60 and the circle has a radius of 48. (25,50) is
    // therefore fill alone, (2,50) lies on the circle's left edge, and (1,1), about 69 from the
    // centre, is outside.
    const auto centre = image->pixel(50, 50), fill = image->pixel(25, 50), ring = image->pixel(2, 50),
               corner = image->pixel(1, 1);
    EXPECT_GT(centre[2], 180);  // the icon's blue dot
    EXPECT_LT(centre[0], 100);
    // The channels are red, green, blue, alpha, and colour is not multiplied by alpha: red is
    // expected near 186 while alpha is only about 120.
    EXPECT_NEAR(fill[3], 0.47 * 255, 3);  // the translucent light-blue fill
    EXPECT_NEAR(fill[0], 0.73 * 255, 3);
    EXPECT_NEAR(fill[2], 255, 3);
    EXPECT_GT(ring[3], fill[3]);  // the stroke
    EXPECT_EQ(corner[3], 0);      // outside the circle
}

TEST_F(UserLocationTest, OnlyATapOnTheIconSelects) {
    auto map = shownMapView();
    auto view = sizedView(map, 18, 50);
    // Puts the icon at 140 to 160 on both axes. (110,150) is 40 from the centre, inside the circle
    // but off the icon; (151,149) is on it.
    view->setFrame(cg::makeRect(100, 100, 100, 100));
    window->addSubview(view);
    std::vector<ns::Id> selected;
    auto token = ns::NotificationCenter::defaultCenter()->addObserverForName(
        std::string("NotificationSelectAnnotationView"), nullptr, [&](const ns::Ref<ns::Notification>& n) {
            selected.push_back(n->userInfo() ? n->userInfo()->objectForKey(ns::str("view")) : nullptr);
        });
    ui::SyntheticInput::tap({110, 150});  // on the circle alone
    // Gives a delayed report time to arrive, without which an empty list would prove little.
    advance(0.5);
    EXPECT_TRUE(selected.empty());
    ui::SyntheticInput::tap({151, 149});  // on the icon
    advance(0.5);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], view);
    view->setSelected(true);  // a selected view asks for nothing more
    ui::SyntheticInput::tap({150, 150});
    advance(0.5);
    EXPECT_EQ(selected.size(), 1u);
    // Deselected again, so that being disabled is the one reason left for the next tap to go
    // unheard.
    view->setSelected(false);
    view->setEnabled(false);
    ui::SyntheticInput::tap({150, 150});
    advance(0.5);
    EXPECT_EQ(selected.size(), 1u);
    // The observer writes to a local list by reference, so it must not outlive this test.
    ns::NotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(UserLocationTest, TheMapPlacesTheViewAtTheFixWhileShowingTheUserLocation) {
    auto map = shownMapView();
    map->setZoomLevel(18);
    ZAZMapViewInternal& in = *map->internal();
    map->setShowsUserLocation(true);
    gpsFix(30.27, 120.15, 50);
    auto location = map->userLocation();
    ASSERT_TRUE(location->location());
    map->setCenterCoordinate(location->coordinate());
    map->updateMap();
    auto view = std::dynamic_pointer_cast<LocationView>(in.locationView());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->annotation(), location);
    EXPECT_EQ(view->superview(), in.scrollView().get());
    EXPECT_EQ(view->frame().size, (cg::Size{100, 100}));
    const cg::Point c = map->convertCoordinateToPointToView(location->coordinate(), in.mapWrapperView().get());
    // The view is centred on the fix, 50 being half its width, and its origin is cut to whole
    // points.
    EXPECT_EQ(view->frame().origin.x, std::trunc(c.x - 50));
    EXPECT_EQ(view->frame().origin.y, std::trunc(c.y - 50));
    EXPECT_EQ(view->mapView(), map.get());

    // Far away: left out and unselected; locating off: gone at the next frame.
    view->setSelected(true);
    map->setCenterCoordinate({location->coordinate().latitude + 1, location->coordinate().longitude});
    map->updateMap();
    EXPECT_EQ(view->superview(), nullptr);
    EXPECT_FALSE(view->isSelected());
    map->setCenterCoordinate(location->coordinate());
    map->updateMap();
    EXPECT_EQ(in.locationView(), view);  // made once
    EXPECT_EQ(view->superview(), in.scrollView().get());
    map->setShowsUserLocation(false);
    map->updateMap();
    EXPECT_EQ(view->superview(), nullptr);
}

TEST_F(UserLocationTest, TheViewFollowsTheImageMidGestureAndATapOnItsIconSelectsItWithItsCallout) {
    auto map = shownMapView();
    map->setZoomLevel(18);
    ZAZMapViewInternal& in = *map->internal();
    map->setShowsUserLocation(true);
    map->updateMap();
    EXPECT_FALSE(in.locationView());  // no view before the first fix
    gpsFix(30.27, 120.15, 50);
    auto location = map->userLocation();
    map->setCenterCoordinate(location->coordinate());
    map->updateMap();
    auto view = std::dynamic_pointer_cast<LocationView>(in.locationView());
    ASSERT_TRUE(view);

    // Mid-gesture the view's centre stays on the fix's point of the moved and scaled image.
    struct Case {
        cg::Point shift;
        double scale;
    } cases[] = {{{-37.5, 12.25}, 1}, {{0, 0}, 1.5}, {{20, -8}, 0.7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        in.scrollView()->setZoomScale(c.scale);
        const cg::Point o = in.scrollView()->contentOffset();
        // The shift is added to the offset as it stands after the zoom, not to a fixed starting
        // point.
        in.scrollView()->setContentOffset({o.x + c.shift.x, o.y + c.shift.y});
        // Called without updateMap(), so the view has to follow from the scroll view's current
        // offset and scale alone.
        in.annotationPlacement().transformAnnotationViewInScrolling();
        const cg::Point p = map->convertCoordinateToPointToView(location->coordinate(), map.get());
        // The wanted centre is worked out by another route: the fix's point on the map view plus
        // the content offset gives a point on the wrapper view, which is then converted to the
        // scroll view, where the frame is measured.
        const cg::Point want = in.mapWrapperView()->convertPointToView(
            {p.x + in.contentOffset().x, p.y + in.contentOffset().y}, in.scrollView().get());
        const cg::Rect f = view->frame();
        EXPECT_NEAR(f.origin.x + f.size.width / 2, want.x, 1e-6);
        EXPECT_NEAR(f.origin.y + f.size.height / 2, want.y, 1e-6);
    }
    // Back to scale 1 and placed anew, so the frame used for the tap and the callout is the plain
    // 100 by 100 one.
    in.scrollView()->setZoomScale(1);
    map->setCenterCoordinate(location->coordinate());
    map->updateMap();

    // A tap on the icon: selected by the map, told to the delegate, the callout's foot on the icon's top.
    const cg::Rect f = view->frame();
    ASSERT_EQ(f.size, (cg::Size{100, 100}));
    ui::SyntheticInput::tap(view->convertPointToView({50, 50}, nullptr));
    advance(0.5);
    EXPECT_TRUE(view->isSelected());
    ASSERT_EQ(locations->selected.size(), 1u);
    EXPECT_EQ(locations->selected[0], view.get());
    ASSERT_TRUE(view->paopaoView());
    EXPECT_EQ(view->paopaoView()->superview(), in.scrollView().get());
    EXPECT_EQ(view->paopaoView()->paopaoButton().label().text(), "我的位置");
    // The foot is the middle of the callout's bottom edge.
    const cg::Point foot{view->paopaoView()->center().x,
                         view->paopaoView()->frame().origin.y + view->paopaoView()->frame().size.height};
    EXPECT_NEAR(foot.x, f.origin.x + 50, 1);
    const double icon = double(view->image()->cgImage()->width());  // pixels, as the sizing counts them
    EXPECT_NEAR(foot.y, f.origin.y + (100 - icon) / 2, 1);
}

TEST_F(UserLocationTest, EachMapViewHearsOnlyOfItsOwnPositionButEveryViewOfAFailure) {
    auto first = shownMapView();
    auto second = ZAZMapView::create(window->bounds());
    ASSERT_TRUE(second);
    window->addSubview(second);
    auto other = std::make_shared<LocationLog>();
    second->setDelegate(other);
    auto centre = ns::NotificationCenter::defaultCenter();
    // The notification's object says whose position changed; the first map view shares the centre
    // but must ignore it.
    centre->postNotification("NotificationLocationDidUpdate", second->userLocation());
    EXPECT_TRUE(locations->updated.empty());
    EXPECT_EQ(other->updated, (std::vector<ZAZUserLocation*>{second->userLocation().get()}));
    // Without an object the update belongs to no map view, so the count stays at 1.
    centre->postNotification("NotificationLocationDidUpdate", nullptr);
    EXPECT_EQ(other->updated.size(), 1u);

    // Failures carry no object and reach both delegates; the reason travels under "error", and the
    // second post has none.
    centre->postNotification("NotificationLocationFail", nullptr,
                             ns::Dictionary::withStringPairs({{"error", ns::str("denied")}}));
    centre->postNotification("NotificationLocationFail", nullptr);
    EXPECT_EQ(locations->failures, (std::vector<std::string>{"denied", "(none)"}));
    EXPECT_EQ(other->failures, locations->failures);
}
