// The map view: binding the engine window and controls, its state and geometry, its archive, and the
// frames it shows.
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/base/CVGlobalMan.h"
#include "engine/map/CMapApp.h"
#include "mapsdk/ZAZShape.h"
#include "mapsdk/MapViewEngine.h"
#include "platform/cg/Image.h"
#include "platform/ns/Data.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/String.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/graphics/ImageContext.h"
#include "mapsdk/ZAZAnnotation.h"
#include "tests/mapsdk/MapViewFixture.h"

using namespace zazengine;

namespace {

// The cast gives null when the global manager is absent or of another type. Tests here read m_pWnd
// through the result without a check, so they need the engine to be up.
CVMainGlobalMan* globalMan() { return dynamic_cast<CVMainGlobalMan*>(VGetGlobalMan()); }

// The numbers are edges, not a size: left, top, right, bottom. Comparing text lets a failed check
// print the whole rectangle at once.
std::string rectText(const CVRect& r) {
    return std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom);
}

// Without an engine window the result is a default CVRect. With one, the values are pixels: a 320
// x 480 point view reads as 640 x 960 on the fixture's two pixels per point.
CVRect clientRect() {
    CVRect r;
    if (CVWnd* w = mapview::EngineWindow()) w->GetClientRect(r);
    return r;
}

// An archive shaped like a map view's, with the fields a test chooses.
struct MapArchive : ns::Object, ns::Coding {
    // A field left unset writes no key at all, which is different from writing zero. That is how a
    // case can carry a rect without a type, or a type without a rect.
    ns::Ref<ns::Data> rect;
    std::optional<int> type;
    std::optional<bool> shows;
    // The class name in the archive decides what the unarchiver builds, so this stand-alone object
    // comes back as a ZAZMapView. Tests call ZAZMapView::registerCoding() before they unarchive
    // it.
    std::string codingClassName() const override { return "ZAZMapView"; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override {
        if (rect) coder.encodeData(rect, "MapRect");
        if (type) coder.encodeInt(*type, "MapType");
        if (shows) coder.encodeBool(*shows, "MAP_SHOW_LOCATION");
    }
};

ns::Ref<cl::Location> fixAt(const ZAZCoordinate& c) {
    return std::make_shared<cl::Location>(cl::Coordinate2D{c.latitude, c.longitude}, 0, 10, 10, -1, -1, 0);
}

// Four doubles in the machine's own byte order, x, y, width, height, make the normal 32 bytes. A
// length of 31 cuts off the last byte of the height, and 33 adds one zero byte. The min keeps the
// copy inside both the array and the vector.
ns::Ref<ns::Data> rectBytes(const ZAZFlatRect& r, size_t length = 32) {
    std::vector<uint8_t> bytes(length, 0);
    const double v[4] = {r.origin.x, r.origin.y, r.size.width, r.size.height};
    std::memcpy(bytes.data(), v, std::min(length, sizeof v));
    return ns::Data::make(bytes);
}

}  // namespace

// Binding and life.

TEST_F(MapViewTest, TheFirstViewMakesTheWindowAndBothControlsALaterOneReusesThem) {
    CMapApp* app = GetMapApp();
    // The control must not exist yet, or the checks below could not tell a control made by the
    // first view from one left over.
    ASSERT_EQ(app->m_pMapControl, nullptr);
    auto first = ZAZMapView::create(cg::makeRect(0, 0, 320, 480));
    ASSERT_TRUE(first);
    CVWnd* wnd = globalMan()->m_pWnd;
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(wnd->GetView(), first.get());
    CAppMapControl* control = app->m_pMapControl;
    CAppLocationControl* location = app->m_pLocationControl;
    ASSERT_NE(control, nullptr);
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(location->GetLocMode(), 1);
    EXPECT_EQ(GetMapLevel(), 12);
    // The 320 x 480 point frame at two pixels per point.
    EXPECT_EQ(rectText(clientRect()), "0, 0, 640, 960");

    auto second = ZAZMapView::create(cg::makeRect(0, 0, 320, 480));
    EXPECT_EQ(globalMan()->m_pWnd, wnd);
    EXPECT_EQ(app->m_pMapControl, control);
    EXPECT_EQ(app->m_pLocationControl, location);
    // The window stays with the first view while that view lives; creating another does not take
    // it over. The count that follows is of living map views, so both are in it.
    EXPECT_EQ(wnd->GetView(), first.get());
    EXPECT_EQ(ZAZMapViewInternal::getCustomRetainCount(), 2);
}

TEST_F(MapViewTest, RemovingOneOfTwoKeepsTheWindowRemovingTheLastShrinksItAndTheWindowFollowsALivingView) {
    auto first = ZAZMapView::create(cg::makeRect(0, 0, 320, 480));
    auto second = ZAZMapView::create(cg::makeRect(0, 0, 320, 480));
    CVWnd* wnd = globalMan()->m_pWnd;
    ZAZMapView* secondPointer = second.get();
    // Dropping this reference destroys the first view, so the window has to be handed to the
    // second. The rectangle stays the same because both views have the same size.
    first.reset();
    EXPECT_EQ(rectText(clientRect()), "0, 0, 640, 960");
    EXPECT_EQ(wnd->GetView(), secondPointer);  // no longer the dead first view
    second.reset();
    EXPECT_EQ(ZAZMapViewInternal::getCustomRetainCount(), 0);
    EXPECT_EQ(rectText(clientRect()), "0, 0, 10, 10");  // 5 x 5 points
    // A new view takes over the window whose view is gone.
    auto third = ZAZMapView::create(cg::makeRect(0, 0, 160, 240));
    EXPECT_EQ(globalMan()->m_pWnd, wnd);
    EXPECT_EQ(wnd->GetView(), third.get());
    EXPECT_EQ(rectText(clientRect()), "0, 0, 320, 480");
}

TEST_F(MapViewTest, NoViewWithoutTheEngine) {
    // Clearing the fixture's managers takes the engine away. Both forms of create must then return
    // null rather than a view with no window behind it.
    managers.clear();
    ASSERT_EQ(GetGlobalMan(), nullptr);
    EXPECT_EQ(ZAZMapView::create(cg::makeRect(0, 0, 320, 480)), nullptr);
    EXPECT_EQ(ZAZMapView::create(), nullptr);
}

TEST_F(MapViewTest, ObserversAreInstalledOnceAndRemovedWhenTheViewLeavesItsWindow) {
    auto view = shownMapView();
    // The view is already in this window, so a second round of observer registration could happen
    // here. If it did, the single notification below would be logged as two did(1) entries.
    window->addSubview(view);  // joins the window again
    auto centre = ns::NotificationCenter::defaultCenter();
    centre->postNotification(kNotificationEngineAnimationEnd, nullptr);
    EXPECT_EQ(log->joined(), "did(1)");
    view->removeFromSuperview();
    // Emptying the log first means that an empty result below can come only from the notification
    // having no listener.
    log->calls.clear();
    centre->postNotification(kNotificationEngineAnimationEnd, nullptr);
    EXPECT_EQ(log->joined(), "");
    window->addSubview(view);
    centre->postNotification(kNotificationEngineAnimationEnd, nullptr);
    EXPECT_EQ(log->joined(), "did(1)");
}

TEST_F(MapViewTest, AnEngineAnimationTurnsInputOffUntilItEnds) {
    auto view = shownMapView();
    ui::ScrollView& scroll = *view->internal()->scrollView();
    auto centre = ns::NotificationCenter::defaultCenter();
    // One notification has to switch off both the scroll view and the wrapper inside it, and the
    // end notification has to switch both on again. Code that sends a begin without an end leaves
    // the map deaf to touches.
    centre->postNotification(kNotificationEngineAnimationBegin, nullptr);
    EXPECT_FALSE(scroll.isUserInteractionEnabled());
    EXPECT_FALSE(view->internal()->mapWrapperView()->isUserInteractionEnabled());
    centre->postNotification(kNotificationEngineAnimationEnd, nullptr);
    EXPECT_TRUE(scroll.isUserInteractionEnabled());
    EXPECT_TRUE(view->internal()->mapWrapperView()->isUserInteractionEnabled());
}

TEST_F(MapViewTest, TheViewTreeIsLaidOutForItsFrame) {
    auto view = ZAZMapView::create(cg::makeRect(0, 0, 320, 480));
    ZAZMapViewInternal& in = *view->internal();
    EXPECT_EQ(in.scrollView()->frame(), cg::makeRect(0, 0, 320, 480));
    // The content is five frames wide and high: 5 x 320 = 1600 and 5 x 480 = 2400. The offset is
    // two frames, (1600 - 320) / 2 = 640 and (2400 - 480) / 2 = 960, so there is equal room to
    // scroll on every side.
    EXPECT_EQ(in.scrollView()->contentSize(), (cg::Size{1600, 2400}));
    EXPECT_EQ(in.scrollView()->contentOffset(), (cg::Point{640, 960}));
    EXPECT_DOUBLE_EQ(in.scrollView()->decelerationRate(), 0.6 * ui::kScrollViewDecelerationRateNormal);
    EXPECT_FALSE(in.scrollView()->bounces());
    EXPECT_EQ(in.mapWrapperView()->frame(), cg::makeRect(0, 0, 1600, 2400));
    // The map view sits exactly at the content offset with the frame's size, so it fills the
    // visible part of the scroll view. Offset and origin must change together when the frame does.
    EXPECT_EQ(in.mapView()->frame(), cg::makeRect(640, 960, 320, 480));
    EXPECT_DOUBLE_EQ(in.scrollView()->minimumZoomScale(), 0.001);
    EXPECT_DOUBLE_EQ(in.scrollView()->maximumZoomScale(), 1000);
    EXPECT_EQ(in.userLocation()->title(), "我的位置");
    EXPECT_FALSE(in.userLocation()->location());
    // The same rules on a new frame: two frames of offset give 400 and 600, and two pixels per
    // point give a window of 400 x 600.
    view->setFrame(cg::makeRect(0, 0, 200, 300));
    EXPECT_EQ(in.scrollView()->contentOffset(), (cg::Point{400, 600}));
    EXPECT_EQ(in.mapView()->frame(), cg::makeRect(400, 600, 200, 300));
    EXPECT_EQ(rectText(clientRect()), "0, 0, 400, 600");
}

TEST_F(MapViewTest, FramesTheBackBufferCannotTakeLeaveTheWindowAsItWas) {
    auto view = ZAZMapView::create(cg::makeRect(0, 0, 320, 480));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (cg::Rect f : {cg::makeRect(0, 0, 0, 0), cg::makeRect(0, 0, 1e7, 480), cg::makeRect(0, 0, nan, 480),
                       cg::makeRect(nan, 0, 320, 480), cg::makeRect(0, 0, 1e300, 1e300)}) {
        SCOPED_TRACE(cg::stringFromRect(f));
        // Empty, oversized and NaN frames all return false, and so does a NaN that sits in the
        // origin alone. The rectangle is read after each one, because a refused frame must not
        // leave a half-applied size for the next.
        EXPECT_FALSE(view->adjustMapWindowWithFrame(f));
        EXPECT_EQ(rectText(clientRect()), "0, 0, 640, 960");
    }
    // A frame with a negative size is refused by the view itself.
    view->setFrame(cg::makeRect(0, 0, -10, 480));
    EXPECT_EQ(rectText(clientRect()), "0, 0, 640, 960");
    // False also means that nothing had to change, so a caller cannot read it as a refusal alone.
    EXPECT_FALSE(view->adjustMapWindowWithFrame(cg::makeRect(0, 0, 320, 480)));  // unchanged
}

TEST_F(MapViewTest, AnArchiveKeepsTheRectTheTypeAndTheLocationSwitch) {
    // The archived view stays: an archive holds no frame, the engine window keeps the one shown.
    auto view = ZAZMapView::create(cg::makeRect(0, 0, 320, 480));
    view->setZoomLevel(15);
    view->setMapType(4);
    view->setShowsUserLocation(true);
    const ZAZFlatRect rect = view->visibleMapRect();
    const auto data = ns::KeyedArchiver::archivedDataWithRootObject(view);
    // The engine's level and location mode are shared by the views, so both are moved away from
    // the archived values. Level 15 and mode 2 after the restore can then come only from the
    // archive.
    view->setShowsUserLocation(false);
    view->setZoomLevel(9);
    ZAZMapView::registerCoding();
    auto restored = ns::asRef<ZAZMapView>(ns::KeyedUnarchiver::unarchiveObjectWithData(*data));
    ASSERT_TRUE(restored);
    EXPECT_EQ(GetMapLevel(), 15);
    EXPECT_EQ(restored->mapType(), 4u);  // 1 cleared, 4 set
    EXPECT_TRUE(restored->showsUserLocation());
    EXPECT_EQ(GetMapApp()->m_pLocationControl->GetLocMode(), 2);
    // The restored origin may be off by up to two pixels' worth of map units at level 15, since
    // the rect is applied through the engine's level and centre rather than stored as it is.
    EXPECT_NEAR(restored->visibleMapRect().origin.x, rect.origin.x, 2 * GetUnitsPerPixel(15));
}

TEST_F(MapViewTest, OddArchivedFieldsAreIgnoredOrAppliedByTheTypeRules) {
    ZAZMapView::registerCoding();
    auto probe = ZAZMapView::create(cg::makeRect(0, 0, 320, 480));
    probe->setZoomLevel(16);
    // This rect is taken at level 16 and the map then goes back to 10. The level therefore tells
    // the outcome of each case: 16 if the archived rect was applied, 10 if it was ignored.
    const ZAZFlatRect far = probe->visibleMapRect();
    probe->setZoomLevel(10);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        ns::Ref<ns::Data> rect;
        std::optional<int> type;
        // Only a rect of exactly 32 bytes with finite numbers moves the level. A new view starts
        // with type bits 1, so types 7 and -1 leave 1, while type 2 adds its bit and gives 3.
        int level;
        unsigned bits;
    } cases[] = {
        {"31 bytes", rectBytes(far, 31), std::nullopt, 10, 1},
        {"33 bytes", rectBytes(far, 33), std::nullopt, 10, 1},
        {"NaN", rectBytes({{nan, 0}, {100, 100}}), std::nullopt, 10, 1},
        {"32 bytes", rectBytes(far), std::nullopt, 16, 1},
        {"type 7", nullptr, 7, 10, 1},
        {"type -1", nullptr, -1, 10, 1},
        {"type 2", nullptr, 2, 10, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own start, because the level belongs to the engine and outlives the
        // restored view. Without this, the 32-byte case would leave 16 behind and the type cases
        // after it would fail.
        probe->setZoomLevel(10);
        auto archive = std::make_shared<MapArchive>();
        archive->rect = c.rect;
        archive->type = c.type;
        auto restored = ns::asRef<ZAZMapView>(
            ns::KeyedUnarchiver::unarchiveObjectWithData(*ns::KeyedArchiver::archivedDataWithRootObject(archive)));
        ASSERT_TRUE(restored);
        EXPECT_EQ(GetMapLevel(), c.level);
        EXPECT_EQ(restored->mapType(), c.bits);
        // No case sets the location field, so its key is missing from the archive, and a missing
        // key has to read as off.
        EXPECT_FALSE(restored->showsUserLocation());
    }
}

// State and geometry.

TEST_F(MapViewTest, MapTypesSetAndClearTheirBits) {
    auto view = ZAZMapView::create(cg::makeRect(0, 0, 320, 480));
    CMapControl& map = GetMapApp()->m_pMapControl->m_mapControl;
    // Each step starts from the bits the one before it left, so the order matters. Bit 1 is the
    // street layer, 2 traffic, 4 satellite. Street and satellite replace each other while traffic
    // survives: from 3, type 4 gives 6. Types 3 and 5 take traffic away from 6 and leave 4, and
    // type 0 changes nothing.
    struct Step {
        unsigned type, bits;
        bool street, satellite, traffic;
    } steps[] = {
        {1, 1, true, false, false}, {2, 3, true, false, true},  {4, 6, false, true, true},  {3, 4, false, true, false},
        {2, 6, false, true, true},  {5, 4, false, true, false}, {1, 1, true, false, false}, {0, 1, true, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.type);
        view->setMapType(s.type);
        EXPECT_EQ(view->mapType(), s.bits);
        // The layers are read from the engine itself, so the view's bits and what is drawn cannot
        // drift apart unnoticed.
        EXPECT_EQ(bool(map.m_pStreetLayer->IsShown()), s.street);
        EXPECT_EQ(bool(map.m_pSatLayer->IsShown()), s.satellite);
        EXPECT_EQ(bool(map.m_pTrafficLayer->IsShown()), s.traffic);
    }
}

TEST_F(MapViewTest, ZoomLevelsAreClampedToThreeToEighteen) {
    auto view = ZAZMapView::create(cg::makeRect(0, 0, 320, 480));
    // The lowest int is written as a subtraction because 2147483648 does not fit an int, so
    // negating that literal would give a wider type.
    for (auto [asked, got] : {std::pair{0, 3}, {25, 18}, {14, 14}, {-2147483647 - 1, 3}, {3, 3}, {18, 18}}) {
        view->setZoomLevel(asked);
        EXPECT_EQ(view->zoomLevel(), got) << asked;
    }
}

TEST_F(MapViewTest, MapRectThatFitsChoosesAPowerOfTwoScaleAndCoversTheFrame) {
    auto view = ZAZMapView::create(cg::makeRect(0, 0, 320, 480));
    const ZAZFlatPoint c = EnginePointToMapPoint({1000000, 2000000});
    // Every rect is built around the same centre, so one pair of checks on c serves all the cases.
    auto around = [&](double w, double h) { return ZAZFlatRect{{c.x - w / 2, c.y - h / 2}, {w, h}}; };
    // At scale 1 a point of the frame covers one map unit. A width of 640 needs 640 / 320 = 2,
    // giving 640 x 960. Side insets of 100 leave 120 points, 300 / 120 = 2.5 rounds up to 4, and
    // the whole frame at 4 is 1280 x 1920. Insets of 400 exceed the 320 wide frame, and the result
    // is the same as without insets.
    struct Case {
        const char* name;
        ZAZFlatRect rect;
        ui::EdgeInsets insets;
        double width, height;
    } cases[] = {
        {"fits at 1", around(300, 400), {}, 320, 480},
        {"twice the width", around(640, 480), {}, 640, 960},
        {"insets choose the scale only", around(300, 400), {10, 100, 10, 100}, 1280, 1920},
        {"insets wider than the frame", around(300, 400), {0, 400, 0, 0}, 320, 480},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const ZAZFlatRect r = view->mapRectThatFits(k.rect, k.insets);
        EXPECT_NEAR(r.size.width, k.width, 1);
        EXPECT_NEAR(r.size.height, k.height, 1);
        // The centre stays that of the rect asked for, even when the insets are uneven.
        EXPECT_NEAR(r.origin.x + r.size.width / 2, c.x, 1);
        EXPECT_NEAR(r.origin.y + r.size.height / 2, c.y, 1);
    }
    // Left beyond right: returned as it came.
    const ZAZFlatRect inverted{{c.x, c.y}, {-500, 100}};
    const ZAZFlatRect same = view->mapRectThatFits(inverted);
    EXPECT_EQ(same.origin.x, inverted.origin.x);
    EXPECT_EQ(same.size.width, inverted.size.width);
    // An empty frame: the halvings stop, the sizes saturate, nothing divides by zero.
    view->setFrame(cg::makeRect(0, 0, 0, 0));
    const ZAZFlatRect empty = view->mapRectThatFits(around(1e9, 1e9));
    EXPECT_TRUE(std::isfinite(empty.size.width));
    EXPECT_EQ(empty.size.width, 0);
}

TEST_F(MapViewTest, RegionsAndCentresComeBackAsSet) {
    auto view = ZAZMapView::create(cg::makeRect(0, 0, 320, 480));
    view->setCenterCoordinate({30.273, 120.155});
    EXPECT_NEAR(view->centerCoordinate().latitude, 30.273, 1e-4);
    EXPECT_NEAR(view->centerCoordinate().longitude, 120.155, 1e-4);
    view->setRegion({{30.25, 120.15}, {0.05, 0.05}});
    const ZAZCoordRegion r = view->region();
    EXPECT_NEAR(r.center.latitude, 30.25, 1e-3);
    EXPECT_NEAR(r.center.longitude, 120.15, 1e-3);
    // The level whose view holds the span: within a factor of two of it.
    EXPECT_GE(r.span.longitudeDelta, 0.05);
    EXPECT_LT(r.span.longitudeDelta, 0.2);
    // Coordinates that are no place leave the centre alone.
    const _VPoint before = centre();
    view->setCenterCoordinate({std::numeric_limits<double>::quiet_NaN(), 120});
    EXPECT_EQ(centre().x, before.x);
    EXPECT_EQ(centre().y, before.y);
}

TEST_F(MapViewTest, ConversionsRoundTripAndReportAnEmptySideAsEmpty) {
    auto view = shownMapView();
    view->setCenterCoordinate({30.273, 120.155});
    view->setZoomLevel(15);
    // The map's centre coordinate has to land in the middle of the 320 x 480 frame, at 160, 240.
    // Here the target view is null; the conversions below name the view itself.
    const cg::Point middle = view->convertCoordinateToPointToView({30.273, 120.155}, nullptr);
    EXPECT_NEAR(middle.x, 160, 1);
    EXPECT_NEAR(middle.y, 240, 1);
    // The round trip starts from a point away from the centre, so a wrong scale or a flipped axis
    // in one direction would show up.
    const ZAZCoordinate back = view->convertPointToCoordinateFromView({100, 100}, view.get());
    const cg::Point again = view->convertCoordinateToPointToView(back, view.get());
    EXPECT_NEAR(again.x, 100, 1);
    EXPECT_NEAR(again.y, 100, 1);
    const ZAZFlatRect visible = view->visibleMapRect();
    const cg::Rect all = view->convertMapRectToRectToView(visible, view.get());
    EXPECT_NEAR(all.size.width, 320, 1);
    EXPECT_NEAR(all.size.height, 480, 1);
    // A rect without width must stay exactly 0 wide, not grow to a pixel, while its height still
    // converts to the full 480.
    const cg::Rect line = view->convertMapRectToRectToView({visible.origin, {0, visible.size.height}}, view.get());
    EXPECT_EQ(line.size.width, 0);
    EXPECT_NEAR(line.size.height, 480, 1);
    const ZAZFlatRect fromView = view->convertRectToMapRectFromView(view->bounds(), view.get());
    EXPECT_NEAR(fromView.size.width, visible.size.width, 2 * GetUnitsPerPixel(15));
    // A point that is no place saturates instead of converting undefined values.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ZAZCoordinate odd = view->convertPointToCoordinateFromView({nan, 1e300}, view.get());
    EXPECT_TRUE(std::isfinite(odd.latitude));
    EXPECT_TRUE(std::isfinite(odd.longitude));
}

TEST_F(MapViewTest, PointsAndPixelsFollowTheMetricsWidth) {
    struct Case {
        // Of these widths only 640 doubles: 3, -5 becomes 6, -10. Going back, 7 and -7 halve to 3
        // and -3, so the division drops the fraction toward zero instead of rounding down to -4.
        // At 320 and 750 the numbers pass through unchanged.
        int width;
        _VPoint toPixels, toPoints;
    } cases[] = {{640, {6, -10}, {3, -3}}, {320, {3, -5}, {7, -7}}, {750, {3, -5}, {7, -7}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        setMetricsWidth(c.width);
        const _VPoint px = PointsToPixels(3, -5), pt = PixelsToPoints(7, -7);
        EXPECT_EQ(px.x, c.toPixels.x);
        EXPECT_EQ(px.y, c.toPixels.y);
        EXPECT_EQ(pt.x, c.toPoints.x);
        EXPECT_EQ(pt.y, c.toPoints.y);
    }
    setMetricsWidth(640);
    // Doubling 2^40 gives 2^41, far beyond 32 bits. The result must stop at the int32 limits,
    // because wrapping around would turn it into an unrelated position.
    EXPECT_EQ(PointsToPixels(int64_t(1) << 40, -(int64_t(1) << 40)).x, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(PointsToPixels(int64_t(1) << 40, -(int64_t(1) << 40)).y, std::numeric_limits<int32_t>::min());
}

TEST_F(MapViewTest, TheUserLocationIsVisibleOnlyWithAFixInsideTheVisibleRect) {
    auto view = shownMapView();
    view->setCenterCoordinate({30.273, 120.155});
    view->setZoomLevel(15);
    // Centring and zooming come before this point, so the log checked at the end holds just what
    // the location switch caused.
    log->calls.clear();
    auto location = view->userLocation();
    EXPECT_FALSE(view->isUserLocationVisible());
    view->setShowsUserLocation(true);
    EXPECT_EQ(GetMapApp()->m_pLocationControl->GetLocMode(), 2);
    EXPECT_FALSE(view->isUserLocationVisible());  // no fix yet
    // The fix is put straight into the view's location object, without going through the engine's
    // location control.
    location->setLocation(fixAt({30.273, 120.155}));
    EXPECT_TRUE(view->isUserLocationVisible());
    // A fix that is being updated does not count as visible, although its coordinate is still
    // inside the rect.
    location->setUpdating(true);
    EXPECT_FALSE(view->isUserLocationVisible());
    location->setUpdating(false);
    // The origin belongs to the rect, its far edges do not.
    const ZAZFlatRect r = view->visibleMapRect();
    location->setLocation(fixAt(CoordinateForMapPoint(r.origin)));
    const ZAZFlatPoint p = MapPointForCoordinate(location->coordinate());
    // Going through a coordinate and back can shift the origin slightly to either side of the
    // edge. The expected value is therefore worked out from the converted point instead of being a
    // fixed true.
    EXPECT_EQ(view->isUserLocationVisible(), p.x >= r.origin.x && p.y >= r.origin.y);
    // One map unit past the right edge and ten below the top: the vertical position is inside, so
    // the horizontal test alone has to reject it.
    location->setLocation(fixAt(CoordinateForMapPoint({r.origin.x + r.size.width + 1, r.origin.y + 10})));
    EXPECT_FALSE(view->isUserLocationVisible());
    view->setShowsUserLocation(false);
    EXPECT_EQ(GetMapApp()->m_pLocationControl->GetLocMode(), 1);
    EXPECT_EQ(log->joined(), "start,stop");
}

// Frames.

TEST_F(MapViewTest, TheShownFrameHoldsTheBackBuffersPixels) {
    auto view = shownMapView();
    // The image is taken over from the back buffer on a repaint, so the message has to come before
    // the image is read.
    GetMapApp()->m_msgMan.SendMessage(2, kMsgRepaint, 0, 0);
    auto image = view->internal()->mapView()->getMapImage();
    ASSERT_TRUE(image);
    CVBitmap* bitmap = mapview::FrameBitmap();
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(image->width(), 640u);
    ASSERT_EQ(image->height(), 960u);
    // The copy has to come out in the back buffer's own byte layout, because the comparison below
    // is byte for byte.
    const std::vector<uint8_t> pixels = image->copyPixels(0x2006);
    ASSERT_EQ(pixels.size(), size_t(640 * 960 * 4));
    EXPECT_EQ(std::memcmp(pixels.data(), bitmap->GetBits(), pixels.size()), 0);
    // A copy, not the buffer itself.
    EXPECT_NE(static_cast<const void*>(pixels.data()), bitmap->GetBits());
    // The next frames, into the same image (nobody else holds it) or a new one, hold the new pixels.
    image = nullptr;
    for (unsigned type : {4u, 1u}) {
        view->setMapType(type);
        GetMapApp()->m_msgMan.SendMessage(2, kMsgRepaint, 0, 0);
        // The image is held for this one statement and then released, so the next turn of the loop
        // may reuse it. The bitmap is asked for anew each time, to compare with the current buffer
        // and not an earlier one.
        const std::vector<uint8_t> next = view->internal()->mapView()->getMapImage()->copyPixels(0x2006);
        ASSERT_EQ(next.size(), pixels.size());
        EXPECT_EQ(std::memcmp(next.data(), mapview::FrameBitmap()->GetBits(), next.size()), 0);
    }
}

TEST_F(MapViewTest, AResizedViewNeverShowsAFreedBuffer) {
    auto view = shownMapView();
    GetMapApp()->m_msgMan.SendMessage(2, kMsgRepaint, 0, 0);
    auto before = view->internal()->mapView()->getMapImage();
    ASSERT_TRUE(before);
    const cg::RGBA8 first = before->pixel(10, 10);
    // The sizes shrink, grow back and shrink again, so the back buffer has to change while an
    // older image is still held.
    for (cg::Rect f : {cg::makeRect(0, 0, 200, 300), cg::makeRect(0, 0, 320, 480), cg::makeRect(0, 0, 100, 100)}) {
        view->setFrame(f);
        // The old frame is still drawable: its pixels are its own.
        EXPECT_EQ(before->pixel(10, 10), first);
        auto context =
            cg::Context::createBitmap(nullptr, 320, 480, 8, 320 * 4, cg::ColorSpace::deviceRGB(),
                                      uint32_t(cg::AlphaInfo::PremultipliedFirst) | cg::kBitmapByteOrder32Little);
        // Drawing between the resize and the repaint is the critical moment: the buffer has
        // already changed, but no new frame has arrived. The second draw covers the state after
        // the repaint.
        view->internal()->mapView()->drawInContext(*context);
        GetMapApp()->m_msgMan.SendMessage(2, kMsgRepaint, 0, 0);
        view->internal()->mapView()->drawInContext(*context);
    }
    // The last frame was 100 points wide, which makes 200 pixels.
    EXPECT_EQ(view->internal()->mapView()->getMapImage()->width(), 200u);
}

TEST_F(MapViewTest, TheWrapperIsAFillNotAPicture) {
    auto view = shownMapView();
    ASSERT_TRUE(ui::Renderer::renderView(*window, 2));
    // The wrapper is five frames wide and high, 1600 x 2400 points. Drawn as a picture at scale 2
    // it would take 3200 x 4800 x 4 bytes, about 61 MB, so even after rendering its layer must
    // have no store.
    EXPECT_EQ(view->internal()->mapWrapperView()->layer()->backingStore(), nullptr);
}

TEST_F(MapViewTest, AnnotationsAndOverlaysAreKeptInOrderWithoutNil) {
    auto view = ZAZMapView::create(cg::makeRect(0, 0, 320, 480));
    auto a = ns::str("a"), b = ns::str("b"), c = ns::str("c"), d = ns::str("d");
    // Annotations equal by name.
    struct Named : ZAZPointAnnotation {
        explicit Named(std::string n) : name(std::move(n)) {}
        std::string name;
        // An object of another type makes the cast null and compares as different. Removal by an
        // equal but separate object depends on this override.
        bool isEqual(const ns::Object& o) const override {
            auto* other = dynamic_cast<const Named*>(&o);
            return other && other->name == name;
        }
    };
    auto pa = std::make_shared<Named>("a"), pb = std::make_shared<Named>("b");
    view->addAnnotations({pa, nullptr, a, pb});  // the string is no annotation
    view->addAnnotation(nullptr);
    view->removeAnnotation(std::make_shared<Named>("a"));  // equal, not the same object
    EXPECT_EQ(view->annotations(), (std::vector<ns::Id>{pb}));
    view->addOverlay(a);
    view->insertOverlay(b, 99);  // past the end: appended
    view->insertOverlay(c, 0);
    view->insertOverlayAbove(d, c);
    // Step by step: a, then a b, then c a b with c put in at index 0, and d directly after c gives
    // c d a b. Above means later in the list.
    EXPECT_EQ(view->overlays(), (std::vector<ns::Id>{c, d, a, b}));
    view->exchangeOverlay(0, 3);
    view->exchangeOverlay(1, 4);  // one index beyond the count: nothing
    EXPECT_EQ(view->overlays(), (std::vector<ns::Id>{b, d, a, c}));
    view->insertOverlayBelow(nullptr, a);
    // The null is skipped and does not stop the removal, so c after it goes too. The null insert
    // before it added nothing, which leaves b and a in their order.
    view->removeOverlays({d, nullptr, c});
    EXPECT_EQ(view->overlays(), (std::vector<ns::Id>{b, a}));
}

TEST_F(MapViewTest, ASizeSetThroughThePlainViewReachesTheEngineWindowAtTheNextLayout) {
    auto view = shownMapView();
    // The size arrives through the base class, as from code that knows the view only as a
    // ui::View. The layout pass has to bring the engine window and the map view's place up to
    // date, which is why the checks wait for layoutIfNeeded.
    static_cast<ui::View&>(*view).setFrame(cg::makeRect(0, 0, 200, 300));
    view->layoutIfNeeded();
    EXPECT_EQ(rectText(clientRect()), "0, 0, 400, 600");
    EXPECT_EQ(view->internal()->mapView()->frame(), cg::makeRect(400, 600, 200, 300));
}
