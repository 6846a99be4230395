// Gestures on the map view, with synthetic fingers on the app clock: what each finished gesture asks of
// the engine, what runs while it runs, and what the delegate hears.
#include <cmath>
#include <cstdlib>
#include <functional>

#include "engine/map/CMapApp.h"
#include "mapsdk/bridge/MapViewEngine.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/Touch.h"
#include "tests/mapsdk/MapViewFixture.h"

using namespace zazengine;

namespace {

constexpr cg::Point kMiddle{160, 240};

// Two fingers about the middle, one above the other, `span` points apart, spreading to span x scale over
// half a second and lifted: a pinch whose recognizer starts even for a small change of scale.
void pinchAboutTheMiddle(double scale, double span) {
    const double frame = ui::SyntheticInput::kFrameInterval;
    auto at = [&](double d) {
        return std::pair<cg::Point, cg::Point>{{kMiddle.x, kMiddle.y - d / 2}, {kMiddle.x, kMiddle.y + d / 2}};
    };
    auto send = [](ui::TouchPhase phase, std::pair<cg::Point, cg::Point> p) {
        ui::TouchDispatcher::sendTouches({{11, phase, p.first}, {12, phase, p.second}}, ns::Clock::now());
    };
    send(ui::TouchPhase::Began, at(span));
    constexpr int kSteps = 30;
    for (int i = 1; i <= kSteps; ++i) {
        ui::SyntheticInput::advance(frame);
        send(ui::TouchPhase::Moved, at(span * (1 + (scale - 1) * i / kSteps)));
    }
    ui::SyntheticInput::advance(frame);
    send(ui::TouchPhase::Ended, at(span * scale));
}

}  // namespace

class MapViewGesturesTest : public MapViewTest {
  protected:
    void SetUp() override {
        MapViewTest::SetUp();
        view = shownMapView();
        ASSERT_TRUE(view);
        view->setZoomLevel(15);
        start = centre();
        log->calls.clear();
    }
    bool frameShown() const { return view->internal()->mapView()->getMapImage() != nullptr; }
    void dropFrame() { view->internal()->mapView()->setMapImage(nullptr); }
    void repaint() { GetMapApp()->m_msgMan.SendMessage(2, kMsgRepaint, 0, 0); }
    bool atRest() const {
        const ZAZMapViewInternal& in = *view->internal();
        return in.scrollView()->zoomScale() == 1 && in.scrollView()->contentOffset() == in.contentOffset() &&
               in.scrollView()->isScrollEnabled() && !in.isFrozen();
    }

    ns::Ref<ZAZMapView> view;
    _VPoint start{};
};

TEST_F(MapViewGesturesTest, APinchEndsInOneMoveOrOneLevelChangeByItsScale) {
    struct Case {
        double scale;
        int levelDelta;
    } cases[] = {{1.05, 0}, {0.85, -1}, {0.3, -2}, {1.5, 1}, {3, 2}, {1.15, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        view->setZoomLevel(15);
        view->setCenterCoordinate({30.273, 120.155});
        const _VPoint before = centre();
        log->calls.clear();
        pinchAboutTheMiddle(c.scale, 400);
        advance(1);
        EXPECT_EQ(GetMapLevel(), 15 + c.levelDelta);
        EXPECT_TRUE(atRest());
        EXPECT_EQ(log->joined(), "will(1),did(1)");
        if (c.levelDelta != 0) {
            // About the middle: the centre stays within a pixel or two at the new level.
            const int64_t u = GetUnitsPerPixel(GetMapLevel());
            EXPECT_LE(std::abs(int64_t(centre().x) - before.x), 2 * u);
            EXPECT_LE(std::abs(int64_t(centre().y) - before.y), 2 * u);
        }
    }
}

TEST_F(MapViewGesturesTest, ADragMovesTheEngineByItsLengthInPixels) {
    ui::SyntheticInput::drag({100, 200}, {150, 200}, 1.0);
    advance(1.5);
    const int64_t u = GetUnitsPerPixel(15);
    // The content follows the finger once it has gone the pan's 10 points: 40 points to the right at
    // 640-pixel metrics move the map's centre 80 pixels west.
    EXPECT_EQ(int64_t(centre().x) - start.x, -80 * u);
    EXPECT_EQ(centre().y, start.y);
    EXPECT_TRUE(atRest());
    EXPECT_TRUE(frameShown());
    EXPECT_EQ(log->joined(), "will(1),did(1)");
}

TEST_F(MapViewGesturesTest, AFlingReportsTheChangeOnceAfterItsDeceleration) {
    ui::SyntheticInput::drag({100, 200}, {220, 200}, 0.1);
    advance(0.1 + ui::SyntheticInput::kFrameInterval);
    EXPECT_EQ(log->joined(), "will(1)");
    advance(3);
    EXPECT_EQ(log->joined(), "will(1),did(1)");
    EXPECT_LT(centre().x, start.x - 60 * 2 * GetUnitsPerPixel(15));
    EXPECT_TRUE(atRest());
}

TEST_F(MapViewGesturesTest, NoFrameIsShownWhileAGestureRunsTheLastOneIsShownAtRest) {
    struct Case {
        const char* name;
        std::function<void()> begin;
        double midway;  // seconds on: the fingers still down, or the content still gliding
    } cases[] = {
        {"drag",
         [] {
             ui::SyntheticInput::drag({100, 200}, {200, 200}, 1.0);
         },
         0.5},
        {"pinch", [] { ui::SyntheticInput::pinch(kMiddle, 2, 1.0); }, 0.5},
        {"fling",
         [] {
             ui::SyntheticInput::drag({100, 200}, {300, 200}, 0.1);
         },
         0.12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.begin();
        advance(c.midway);
        ASSERT_TRUE(view->internal()->isGestureRunning());
        dropFrame();
        repaint();
        EXPECT_FALSE(frameShown());
        advance(4);
        EXPECT_TRUE(frameShown());
        EXPECT_TRUE(atRest());
    }
}

TEST_F(MapViewGesturesTest, AtTheTopLevelADoubleTapDoesNothingAndPinchingInIsBlocked) {
    view->setZoomLevel(18);
    repaint();
    EXPECT_DOUBLE_EQ(view->internal()->scrollView()->maximumZoomScale(), 1.0);
    EXPECT_DOUBLE_EQ(view->internal()->scrollView()->minimumZoomScale(), 0.001);
    ui::SyntheticInput::tap(kMiddle);
    advance(0.1);
    ui::SyntheticInput::tap(kMiddle);
    advance(1);
    EXPECT_EQ(GetMapLevel(), 18);
    ui::SyntheticInput::pinch(kMiddle, 3, 0.5);
    advance(1);
    EXPECT_EQ(GetMapLevel(), 18);
    EXPECT_TRUE(atRest());
}

TEST_F(MapViewGesturesTest, AtTheBottomLevelATwoFingerTapDoesNothingAndPinchingOutIsBlocked) {
    view->setZoomLevel(3);
    repaint();
    EXPECT_DOUBLE_EQ(view->internal()->scrollView()->minimumZoomScale(), 1.0);
    ui::SyntheticInput::pinch(kMiddle, 1, 0.05);
    advance(1);
    EXPECT_EQ(GetMapLevel(), 3);
    ui::SyntheticInput::pinch(kMiddle, 0.3, 0.5);
    advance(1);
    EXPECT_EQ(GetMapLevel(), 3);
    EXPECT_TRUE(atRest());
}

TEST_F(MapViewGesturesTest, TapZoomsChangeOneLevelAtTheTappedPlaceOrAboutTheCentre) {
    // A double tap 40 points right of the middle: one level in, that place in the middle.
    const ZAZCoordinate tapped = view->convertPointToCoordinateFromView({200, 240}, view.get());
    ui::SyntheticInput::tap({200, 240});
    advance(0.1);
    ui::SyntheticInput::tap({200, 240});
    advance(1);
    EXPECT_EQ(GetMapLevel(), 16);
    const cg::Point now = view->convertCoordinateToPointToView(tapped, view.get());
    EXPECT_NEAR(now.x, 160, 1.5);
    EXPECT_NEAR(now.y, 240, 1.5);
    EXPECT_TRUE(atRest());
    // A two-finger tap: one level out, the centre kept.
    const _VPoint before = centre();
    ui::SyntheticInput::pinch({100, 300}, 1, 0.05);
    advance(1);
    EXPECT_EQ(GetMapLevel(), 15);
    EXPECT_LE(std::abs(int64_t(centre().x) - before.x), 2 * GetUnitsPerPixel(15));
    EXPECT_TRUE(atRest());
    // The view's own zoom operations take the same way.
    EXPECT_TRUE(view->zoomIn());
    advance(1);
    EXPECT_EQ(GetMapLevel(), 16);
    EXPECT_TRUE(view->zoomOut());
    advance(1);
    EXPECT_EQ(GetMapLevel(), 15);
}

TEST_F(MapViewGesturesTest, ASingleTapReachesTheEngineAfterTheDoubleTapWait) {
    CAppMapControl& control = *GetMapApp()->m_pMapControl;
    ui::SyntheticInput::tap(kMiddle);
    advance(0.3);
    EXPECT_EQ(control.m_pressPoint.x, 0);
    advance(0.1);
    EXPECT_EQ(control.m_pressPoint.x, 320);
    EXPECT_EQ(control.m_pressPoint.y, 480);
}

TEST_F(MapViewGesturesTest, TheDelegateHearsEachChangeInOrder) {
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* heard;
    } cases[] = {
        {"drag",
         [] {
             ui::SyntheticInput::drag({100, 200}, {140, 260}, 1.0);
         },
         "will(1),did(1)"},
        {"pinch", [] { ui::SyntheticInput::pinch(kMiddle, 2, 0.5); }, "will(1),did(1)"},
        {"centre",
         [this] {
             view->setCenterCoordinate({30.28, 120.16});
         },
         "will(0),did(0)"},
        {"rect", [this] { view->setVisibleMapRect(view->visibleMapRect()); }, "will(0),did(0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->calls.clear();
        c.act();
        advance(2);
        EXPECT_EQ(log->joined(), c.heard);
    }
}

TEST_F(MapViewGesturesTest, AnAnimatedCentreChangeReportsItsEndFromTheEngine) {
    view->setCenterCoordinate({30.29, 120.17}, true);
    EXPECT_EQ(log->joined(), "will(1)");
    // The engine steps the move on this thread, each step 0.01 s of the app clock after the last: the app
    // clock alone lands it (about fifty frames here), however long the machine takes to paint them.
    advance(2);
    EXPECT_EQ(log->joined(), "will(1),did(1)");
    EXPECT_NEAR(view->centerCoordinate().latitude, 30.29, 1e-3);
    EXPECT_TRUE(view->internal()->scrollView()->isUserInteractionEnabled());
}

// Every change reported begun is reported ended, once, and input comes back, however the next change cuts
// the animated one short; the last change decides where the map stands.
TEST_F(MapViewGesturesTest, EveryMoveReportedBegunIsReportedEndedOnce) {
    const ZAZCoordinate far{30.29, 120.17}, other{30.26, 120.14};
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* heard;
        ZAZCoordinate at;
    } cases[] = {
        {"animated, then a direct centre",
         [&] {
             view->setCenterCoordinate(far, true);
             advance(0.05);
             view->setCenterCoordinate(other);
         },
         "will(1),will(0),did(1),did(0)", other},
        // The first step's message still waits in the ring when the direct move lands the animated one.
        {"animated, then at once a direct centre",
         [&] {
             view->setCenterCoordinate(far, true);
             view->setCenterCoordinate(other);
         },
         "will(1),will(0),did(1),did(0)", other},
        {"animated, then a direct region",
         [&] {
             ZAZCoordRegion r = view->region();
             r.center = other;
             view->setCenterCoordinate(far, true);
             advance(0.05);
             view->setRegion(r);
         },
         "will(1),will(0),did(1),did(0)", other},
        {"animated, then animated",
         [&] {
             view->setCenterCoordinate(far, true);
             advance(0.05);
             view->setCenterCoordinate(other, true);
         },
         "will(1),did(1)", other},
        {"animated to where the map stands",
         [&] { view->setCenterCoordinate(view->centerCoordinate(), true); },
         "will(1),did(1)",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->setCenterCoordinate({30.273, 120.155});
        const ZAZCoordinate before = view->centerCoordinate();
        log->calls.clear();
        c.act();
        advance(2);
        EXPECT_EQ(log->joined(), c.heard);
        const ZAZCoordinate at = c.at.latitude != 0 ? c.at : before;
        EXPECT_NEAR(view->centerCoordinate().latitude, at.latitude, 1e-3);
        EXPECT_NEAR(view->centerCoordinate().longitude, at.longitude, 1e-3);
        EXPECT_TRUE(view->internal()->scrollView()->isUserInteractionEnabled()) << "input given back";
    }
}

TEST_F(MapViewGesturesTest, AnAnimatedVisibleRectIsAppliedWhenTheZoomEnds) {
    view->setZoomLevel(16);
    const ZAZFlatRect target = view->visibleMapRect();
    view->setZoomLevel(14);
    log->calls.clear();
    view->setVisibleMapRect(target, true);
    // A frame painted meanwhile waits: showing it would stop the zoom.
    advance(0.1);
    repaint();
    EXPECT_GT(view->internal()->scrollView()->zoomScale(), 1);
    EXPECT_EQ(GetMapLevel(), 14);
    EXPECT_TRUE(view->internal()->animatedMapRect());
    advance(1);
    EXPECT_EQ(GetMapLevel(), 16);
    EXPECT_FALSE(view->internal()->animatedMapRect());
    EXPECT_NE(log->joined().find("did(1)"), std::string::npos);
    EXPECT_TRUE(atRest());
}

// A direct change during an animated change of the visible rect decides where the map stands: the
// zoom's end applies neither the old target nor the zoom's own scale over it.
TEST_F(MapViewGesturesTest, ADirectChangeDuringAnAnimatedRectDecides) {
    const ZAZCoordinate home{30.273, 120.155}, other{30.26, 120.14};
    struct Case {
        const char* what;
        std::function<void()> cut;
        int level;
        ZAZCoordinate at;
    } cases[] = {
        {"a direct centre", [&] { view->setCenterCoordinate(other); }, 14, other},
        {"a level", [&] { view->setZoomLevel(12); }, 12, home},
        {"a direct region",
         [&] {
             ZAZCoordRegion r = view->region();
             r.center = other;
             view->setRegion(r);
         },
         14, other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->setCenterCoordinate(home);
        view->setZoomLevel(16);
        const ZAZFlatRect target = view->visibleMapRect();
        view->setZoomLevel(14);
        log->calls.clear();
        view->setVisibleMapRect(target, true);
        advance(0.1);
        c.cut();
        advance(2);
        EXPECT_EQ(GetMapLevel(), c.level);
        EXPECT_NEAR(view->centerCoordinate().latitude, c.at.latitude, 1e-3);
        EXPECT_NEAR(view->centerCoordinate().longitude, c.at.longitude, 1e-3);
        EXPECT_FALSE(view->internal()->animatedMapRect());
        EXPECT_TRUE(atRest());
        EXPECT_TRUE(view->internal()->scrollView()->isUserInteractionEnabled()) << "input given back";
    }
}

TEST_F(MapViewGesturesTest, TouchesDuringAnEngineAnimationAreIgnored) {
    ns::NotificationCenter::defaultCenter()->postNotification(kNotificationEngineAnimationBegin, nullptr);
    ui::SyntheticInput::drag({100, 200}, {200, 200}, 0.5);
    ui::SyntheticInput::pinch(kMiddle, 3, 0.5);
    advance(1);
    EXPECT_EQ(centre().x, start.x);
    EXPECT_EQ(GetMapLevel(), 15);
    EXPECT_EQ(log->joined(), "");
}

// Switched off, zooming and scrolling stay off across repaints (each repaint restores the scroll view
// from the stored switches); switched on again, the next repaint gives them back.
TEST_F(MapViewGesturesTest, ZoomAndScrollSwitchedOffKeepTheMapWhereItIs) {
    view->setZoomEnabled(false);
    EXPECT_FALSE(view->isZoomEnabled());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        pinchAboutTheMiddle(3, 400);
        advance(1);
        EXPECT_EQ(GetMapLevel(), 15);
        repaint();
        advance(1);
    }
    view->setZoomEnabled(true);
    repaint();
    advance(1);
    pinchAboutTheMiddle(3, 400);
    advance(1);
    EXPECT_EQ(GetMapLevel(), 17);

    view->setScrollEnabled(false);
    EXPECT_FALSE(view->isScrollEnabled());
    const _VPoint before = centre();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ui::SyntheticInput::drag({100, 200}, {150, 260}, 1.0);
        advance(1.5);
        EXPECT_EQ(centre().x, before.x);
        EXPECT_EQ(centre().y, before.y);
        repaint();
        advance(1);
    }
    view->setScrollEnabled(true);
    ui::SyntheticInput::drag({100, 200}, {150, 200}, 1.0);
    advance(1.5);
    EXPECT_NE(centre().x, before.x);
}
