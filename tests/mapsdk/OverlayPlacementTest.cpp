// Overlay views on a shown map view: asked of the delegate once an overlay meets the visible rect,
// placed over its visible part in the image view (under the annotations) in drawing order, detached and
// kept while the overlay is off the map, gone when it is removed.
#include <algorithm>
#include <cmath>

#include "mapsdk/ZAZOverlayPathView.h"
#include "platform/ns/String.h"
#include "tests/mapsdk/MapViewFixture.h"

namespace {

// A delegate that makes path views for the shapes and logs what it is asked and told.
struct OverlayLog : RegionLog {
    std::vector<const ns::Object*> asked;
    std::vector<size_t> addedCounts;
    ns::Ref<ZAZOverlayView> viewForOverlay(ZAZMapView&, const ns::Id& overlay) override {
        asked.push_back(overlay.get());
        ns::Ref<ZAZOverlayPathView> view;
        if (auto v = ZAZPolylineView::viewWithOverlay(overlay)) view = v;
        if (auto v = ZAZPolygonView::viewWithOverlay(overlay)) view = v;
        if (auto v = ZAZCircleView::viewWithOverlay(overlay)) view = v;
        if (view) {
            view->setStrokeColor(ui::Color::blueColor());
            view->setLineWidth(2);
        }
        return view;
    }
    void didAddOverlayViews(ZAZMapView&, const std::vector<ns::Ref<ZAZOverlayView>>& views) override {
        addedCounts.push_back(views.size());
    }
};

// A polyline across the middle of a map rect (a quarter in from each side).
ns::Ref<ZAZPolyline> diagonalIn(const ZAZFlatRect& r) {
    const ZAZFlatPoint points[] = {{r.origin.x + r.size.width / 4, r.origin.y + r.size.height / 4},
                                   {r.origin.x + r.size.width * 3 / 4, r.origin.y + r.size.height * 3 / 4}};
    return ZAZPolyline::polylineWithPoints(points, 2);
}

}  // namespace

class OverlayPlacementTest : public MapViewTest {
  protected:
    void SetUp() override {
        MapViewTest::SetUp();
        view = shownMapView();
        ASSERT_TRUE(view);
        view->setDelegate(overlays);
        view->updateMap();
        visible = view->visibleMapRect();
    }
    ZAZMapViewInternal& internal() { return *view->internal(); }
    std::vector<ui::View*> imageSubviews() {
        std::vector<ui::View*> out;
        for (const auto& v : internal().mapView()->subviews()) out.push_back(v.get());
        return out;
    }

    ns::Ref<ZAZMapView> view;
    std::shared_ptr<OverlayLog> overlays = std::make_shared<OverlayLog>();
    ZAZFlatRect visible{};
};

TEST_F(OverlayPlacementTest, AnOverlayOnTheMapGetsOneViewInTheImageViewOverItsVisiblePart) {
    auto line = diagonalIn(visible);
    view->addOverlay(line);
    ASSERT_EQ(overlays->asked.size(), 1u);
    EXPECT_EQ(overlays->addedCounts, std::vector<size_t>{1});
    auto placed = view->viewForOverlay(line);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->superview(), internal().mapView().get());
    ASSERT_TRUE(placed->delegate());
    EXPECT_EQ(placed->delegate()->zoomLevel(), view->zoomLevel());
    EXPECT_EQ(placed->delegate()->mapView(), view);

    // At rest the image view lies over the map view: the frame is the shape's rect on the map, grown by
    // the line width.
    const cg::Rect expected = view->convertMapRectToRectToView(line->boundingMapRect(), view.get());
    const cg::Rect frame = placed->frame();
    EXPECT_NEAR(frame.origin.x, expected.origin.x - 2, 1.0);
    EXPECT_NEAR(frame.origin.y, expected.origin.y - 2, 1.0);
    EXPECT_NEAR(frame.size.width, expected.size.width + 4, 1.0);
    EXPECT_NEAR(frame.size.height, expected.size.height + 4, 1.0);

    // Later frames reuse the view.
    view->updateMap();
    view->updateMap();
    EXPECT_EQ(overlays->asked.size(), 1u);
    EXPECT_EQ(view->viewForOverlay(line), placed);
    EXPECT_EQ(placed->superview(), internal().mapView().get());
}

TEST_F(OverlayPlacementTest, OnlyOverlaysThatMeetTheVisibleRectAreAskedFor) {
    const double w = visible.size.width, h = visible.size.height;
    auto outside = diagonalIn(MapRectOffset(visible, 3 * w, 0));
    // A horizontal line has a bounding rect of no height: its own test lets it in, and its view still
    // covers a point across.
    const ZAZFlatPoint flat[] = {{visible.origin.x + w / 4, visible.origin.y + h / 2},
                                 {visible.origin.x + w * 3 / 4, visible.origin.y + h / 2}};
    auto horizontal = ZAZPolyline::polylineWithPoints(flat, 2);
    auto tinyOutside = ZAZCircle::circleWithMapRect({{visible.origin.x - 10, visible.origin.y - 10}, {5, 5}});
    auto nowhere = ZAZCircle::circleWithCenterCoordinate(view->centerCoordinate(), NAN);
    view->addOverlays({outside, horizontal, tinyOutside, nowhere, ns::str("not an overlay")});
    EXPECT_EQ(overlays->asked, std::vector<const ns::Object*>{horizontal.get()});
    EXPECT_FALSE(view->viewForOverlay(outside));
    auto placed = view->viewForOverlay(horizontal);
    ASSERT_TRUE(placed);
    EXPECT_GE(placed->frame().size.height, 1 + 4);
}

TEST_F(OverlayPlacementTest, AViewLeavesWithItsOverlayFromTheMapAndComesBackUnasked) {
    auto line = diagonalIn(visible);
    view->addOverlay(line);
    auto placed = view->viewForOverlay(line);
    ASSERT_TRUE(placed);

    // The map moves three screens east: the overlay is off it, its view detached but kept.
    const ZAZCoordinate home = view->centerCoordinate();
    const ZAZFlatPoint c = MapPointForCoordinate(home);
    view->setCenterCoordinate(CoordinateForMapPoint({c.x + 3 * visible.size.width, c.y}));
    view->updateMap();
    EXPECT_EQ(placed->superview(), nullptr);
    EXPECT_EQ(view->viewForOverlay(line), placed);

    view->setCenterCoordinate(home);
    view->updateMap();
    EXPECT_EQ(placed->superview(), internal().mapView().get());
    EXPECT_EQ(overlays->asked.size(), 1u);

    view->removeOverlay(line);
    EXPECT_EQ(placed->superview(), nullptr);
    EXPECT_FALSE(view->viewForOverlay(line));
    EXPECT_TRUE(view->overlays().empty());
}

TEST_F(OverlayPlacementTest, ViewsLieInDrawingOrder) {
    auto first = diagonalIn(visible);
    auto second = ZAZCircle::circleWithMapRect(visible);
    auto third = ZAZPolygon::polygonWithPoints(first->points(), first->pointCount());
    view->addOverlays({first, second});
    view->insertOverlayBelow(third, first);
    auto order = [&] {
        std::vector<ui::View*> ids;
        for (ui::View* v : imageSubviews())
            for (const auto& o : {ns::Id(first), ns::Id(second), ns::Id(third)})
                if (view->viewForOverlay(o).get() == v) ids.push_back(v);
        return ids;
    };
    auto v1 = view->viewForOverlay(first).get(), v2 = view->viewForOverlay(second).get(),
         v3 = view->viewForOverlay(third).get();
    EXPECT_EQ(order(), (std::vector<ui::View*>{v3, v1, v2}));
    view->exchangeOverlay(0, 2);
    EXPECT_EQ(order(), (std::vector<ui::View*>{v2, v1, v3}));
    // An absent sibling inserts nothing.
    view->insertOverlayAbove(ZAZCircle::circleWithMapRect(visible), ns::str("absent"));
    EXPECT_EQ(view->overlays().size(), 3u);
}

TEST_F(OverlayPlacementTest, APathsPointsAreThoseOfTheSingleConversion) {
    auto line = diagonalIn(visible);
    view->addOverlay(line);
    auto placed = view->viewForOverlay(line);
    ASSERT_TRUE(placed);
    std::vector<ZAZFlatPoint> points;
    for (int i = 0; i < 50; ++i)
        points.push_back({visible.origin.x + visible.size.width * (i % 7) / 5.0 - visible.size.width / 3,
                          visible.origin.y + visible.size.height * (i % 11) / 9.0});
    // At rest and with the image dragged part of the way (the view tree between map and path moved).
    for (cg::Point offset : {internal().contentOffset(),
                             cg::Point{internal().contentOffset().x - 37.5, internal().contentOffset().y + 12}}) {
        internal().scrollView()->setContentOffset(offset);
        const std::vector<cg::Point> batch = placed->pointsForMapPoints(points.data(), points.size());
        ASSERT_EQ(batch.size(), points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            const cg::Point one = placed->pointForMapPoint(points[i]);
            EXPECT_NEAR(batch[i].x, one.x, 1e-6);
            EXPECT_NEAR(batch[i].y, one.y, 1e-6);
        }
    }
}

// An overlay the delegate removes while it makes a view (its own, or another's) has no view after the
// placement and none on the image; the others are placed.
TEST_F(OverlayPlacementTest, AnOverlayTheDelegateRemovesDuringAPlacementKeepsNoView) {
    struct Remover : OverlayLog {
        ns::Id asking, removes;
        ns::Ref<ZAZOverlayView> viewForOverlay(ZAZMapView& map, const ns::Id& overlay) override {
            if (overlay == asking && removes) {
                auto gone = removes;
                removes = nullptr;
                map.removeOverlay(gone);
            }
            return OverlayLog::viewForOverlay(map, overlay);
        }
    };
    for (const bool itself : {false, true}) {
        SCOPED_TRACE(itself ? "removed while its own view is made" : "removed while another's is made");
        auto remover = std::make_shared<Remover>();
        view->setDelegate(remover);
        ns::Id first = diagonalIn(visible), second = diagonalIn(visible);
        remover->asking = itself ? second : first;
        remover->removes = second;
        view->addOverlays({first, second});
        view->updateMap();
        EXPECT_FALSE(view->viewForOverlay(second));
        ASSERT_TRUE(view->viewForOverlay(first));
        for (ui::View* sub : imageSubviews()) {
            auto* shown = dynamic_cast<ZAZOverlayView*>(sub);
            EXPECT_FALSE(shown && shown->overlay() == second) << "a view of the removed overlay is on the map";
        }
        view->removeOverlays(view->overlays());
        view->setDelegate(overlays);
    }
}
