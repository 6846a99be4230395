// The vector overlay layer: rebuilds only when dirty, simplifies once per level, reconverts on every
// update, rebuilds the step view only when its indices change, adds the focused POI; hit tests on point
// elements (pins measured above their point); drawing at the right pixels; hidden layers answer nothing.
#include <gtest/gtest.h>

#include "engine/base/VMem.h"
#include "engine/map/CVectorLayer.h"
#include "engine/services/CSearchControl.h"
#include "tests/engine/overlay/DrawingFixture.h"
#include "tests/engine/overlay/OverlayHelpers.h"

using namespace zazengine;
using overlay::Line;
using overlay::Poi;
using overlay::StatusAt;

namespace {

constexpr _VPoint kCentre{13375585, 3538000};

class VectorLayers : public DrawingTest {
  protected:
    void SetUp() override {
        DrawingTest::SetUp();
        StatusAt(kCentre, 18);
        layer.SetRequest(VNew<CVectorReq>(1), &search);
        auto* drawer = VNew<CVectorDraw>(1);
        drawer->SetDisplay(&display);
        layer.SetDrawer(drawer);
    }
    // A place list of three POIs around the centre (hundredths of map units).
    void placeList() {
        list.pageCount = 1;
        list.pois.SetSize(0);
        for (int i = 0; i < 3; ++i)
            list.pois.SetAtGrow(i, Poi("p", 0, (kCentre.x + 40 * i) * 100, (kCentre.y - 30 * i) * 100));
        search.SetResult(&list, 11);
    }
    // A driving route of one long wiggly link and two key points.
    void route() {
        drive.total = 1;
        CComplexPt g = Line({});
        CVPointArray part;
        for (int i = 0; i < 400; ++i)
            part.SetAtGrow(i, _VPoint{(kCentre.x - 200 + i) * 100, (kCentre.y + (i % 2)) * 100});
        g.AddPart(&part);
        tag_Link a, b;
        a.line = g;
        b.line = Line({{(kCentre.x + 200) * 100, kCentre.y * 100}, {(kCentre.x + 220) * 100, kCentre.y * 100}});
        drive.route.links.SetAtGrow(0, a);
        drive.route.links.SetAtGrow(1, b);
        for (int k = 0; k < 2; ++k) {
            tag_CarRouteKeyPt key;
            key.point = CComplexPt((kCentre.x + 100 * k) * 100, kCentre.y * 100);
            drive.route.keyPoints.SetAtGrow(k, key);
        }
        search.SetResult(&drive, 20);
    }

    CSearchControl search;
    CVectorLayer layer;
    tag_PoiSearchRst list;
    tag_CarRouteRst drive;
};

}  // namespace

TEST_F(VectorLayers, KindsOutsideTheBuildersBuildNothing) {
    placeList();
    layer.SetKind(kOverlayPoiMarkers);
    layer.Update();
    ASSERT_EQ(layer.GetView().elements.GetSize(), 3);
    for (int kind : {0, 8}) {
        layer.SetKind(kind);
        layer.Update();
        EXPECT_EQ(layer.GetBuilt().elements.GetSize(), 0) << kind;
        EXPECT_EQ(layer.GetRequest()->GetCache().elements.GetSize(), 0) << kind;
        EXPECT_EQ(layer.GetView().elements.GetSize(), 0) << kind;
    }
}

TEST_F(VectorLayers, PinsAreHitAboveTheirPointOthersAround) {
    const MapStatus& s = GetMapStatus();
    const _VPoint at = ScreenToMap(s, 100, 200);
    tag_PoiSearchRst places;
    places.pageCount = 1;
    places.pois.SetAtGrow(0, Poi("A", 0, 0, 0));
    places.pois.SetAtGrow(1, Poi("B", 0, 0, 0));
    places.pois.SetAtGrow(2, Poi("C", 0, at.x * 100, at.y * 100, "c-uid"));  // style 3, a pin
    search.SetResult(&places, 11);
    layer.SetKind(kOverlayPoiMarkers);
    layer.Update();
    // Pin styles: 15 pixels above (dy 7.5) hits, 5 below misses, 21 above misses.
    struct Tap {
        int dx;
        int dy;
        int hit;
    };
    for (Tap t : {Tap{0, -15, 1}, Tap{0, 5, 0}, Tap{0, -21, 0}, Tap{10, -1, 1}, Tap{11, -1, 0}, Tap{0, 0, 1}}) {
        Attribute a;
        EXPECT_EQ(layer.HitTest(CVPoint(100 + t.dx, 200 + t.dy), &a), t.hit) << t.dx << "," << t.dy;
        if (t.hit) {
            EXPECT_EQ(a.style, 3);
            EXPECT_EQ(a.index, 2);
            EXPECT_EQ(std::string(a.uid), "c-uid");
            EXPECT_EQ(a.x, at.x);
            EXPECT_EQ(a.y, at.y);
        }
    }
    // A centred style (the second list's 12): 5 pixels below hits too.
    places.pois.SetSize(0);
    places.centrePois.SetAtGrow(0, Poi("D", 0, at.x * 100, at.y * 100));
    search.SetResult(&places, 11);
    layer.Invalidate();
    layer.Update();
    EXPECT_EQ(layer.HitTest(CVPoint(100, 205), nullptr), 1);
    EXPECT_EQ(layer.HitTest(CVPoint(100, 191), nullptr), 1);
    EXPECT_EQ(layer.HitTest(CVPoint(100, 211), nullptr), 0);
    // Lines never hit; a hidden layer answers nothing.
    layer.Show(0);
    EXPECT_EQ(layer.HitTest(CVPoint(100, 200), nullptr), 0);
}

TEST_F(VectorLayers, LevelChangeSimplifiesOncePanOnlyReconverts) {
    route();
    layer.SetKind(kOverlayDriving);
    CVectorReq& req = *layer.GetRequest();
    req.SetStep(0, 0);  // link 1 and key points 0 and 1
    layer.Update();
    const int afterBuild = req.m_nSimplifications;
    EXPECT_EQ(afterBuild, 2) << "the route and its step";
    EXPECT_EQ(req.m_nStepBuilds, 1);
    const _VPoint start = layer.GetBuilt().elements[0].geometry.GetPoint(0, 0);

    // A pan: the same elements at their new screen points (plus the pixel offset), nothing simplified or
    // rebuilt.
    for (int dx : {50, 300, -700}) {
        const MapStatus& s = StatusAt({kCentre.x + dx, kCentre.y}, 18);
        layer.Update();
        layer.Update();
        const _VPoint screen = MapToScreen(s, start);
        EXPECT_EQ(layer.GetView().elements[0].geometry.GetPoint(0, 0).x, screen.x + s.pixelOffset.x) << dx;
        EXPECT_EQ(layer.GetView().elements[0].geometry.GetPoint(0, 0).y, screen.y + s.pixelOffset.y) << dx;
    }
    EXPECT_EQ(req.m_nSimplifications, afterBuild);
    EXPECT_EQ(req.m_nStepBuilds, 1);

    // A new level: simplified again, once (the route and its step), however many updates follow.
    StatusAt(kCentre, 12);
    layer.Update();
    layer.Update();
    EXPECT_EQ(req.m_nSimplifications, afterBuild + 2);
    EXPECT_LT(req.GetCache().elements[0].geometry.GetPartPointCount(0), 400);
    EXPECT_EQ(layer.GetBuilt().elements[0].geometry.GetPartPointCount(0), 400) << "the built copy stays whole";

    // The step view: rebuilt only when its indices change.
    req.SetStep(0, 0);
    layer.Update();
    EXPECT_EQ(req.m_nStepBuilds, 1);
    req.SetStep(0, 1);  // a step whose link does not exist: tried once, then left alone
    layer.Update();
    layer.Update();
    EXPECT_EQ(req.m_nStepBuilds, 2);
    EXPECT_EQ(req.GetStepView().elements.GetSize(), 0);
    EXPECT_EQ(layer.GetView().elements.GetSize(), 6);
    req.SetStep(0, 0);
    layer.Update();
    EXPECT_EQ(req.m_nStepBuilds, 3);
    // The route (2 links, 2 key points, start, end) and the step (link 1, key points 0 and 1).
    EXPECT_EQ(layer.GetView().elements.GetSize(), 6 + 3);
}

TEST_F(VectorLayers, FocusedPoiIsAddedOnItsFirstPoint) {
    placeList();
    layer.SetKind(kOverlayPoiMarkers);
    layer.GetRequest()->SetFocusIndex(1);
    layer.Update();
    ASSERT_EQ(layer.GetView().elements.GetSize(), 4);
    const CGeoElement& focus = layer.GetView().elements[3];
    EXPECT_EQ(focus.attr.style, 2);
    EXPECT_EQ(focus.attr.index, 1);
    layer.GetRequest()->SetFocusIndex(7);
    layer.Update();
    EXPECT_EQ(layer.GetView().elements.GetSize(), 3);
}

TEST_F(VectorLayers, DrawsAtTheBackBufferPixelsOfItsPoints) {
    // A window that does not start at the engine window's origin.
    StatusAt(kCentre, 18, 200, 200, 30, 40);
    const MapStatus& s = GetMapStatus();
    placeList();
    list.pois.SetSize(1);
    list.pois[0].poiType = 0;
    search.SetResult(&list, 11);
    layer.SetKind(kOverlayPoiMarkers);
    layer.Update();
    Canvas drawn(200, 200), expected(200, 200);
    layer.Draw(&drawn.dc);
    // The same marker drawn straight at the point's screen position minus the window origin.
    const _VPoint p = MapToScreen(s, list.pois[0].point.GetPoint(0, 0));
    CGeoElement e = layer.GetBuilt().elements[0];
    e.geometry = CComplexPt(p.x - 30, p.y - 40);
    display.DrawElement(&expected.dc, &e);
    EXPECT_FALSE(expected.blank());
    EXPECT_EQ(drawn.pixels(), expected.pixels());

    layer.Show(0);
    drawn.clear();
    layer.Draw(&drawn.dc);
    EXPECT_TRUE(drawn.blank()) << "hidden";
}

TEST_F(VectorLayers, HostileGeometryIsSimplifiedSkippedOrSaturated) {
    // A million-point line, parts of 0 and 1 point, coordinates at the 32-bit limits in hundredths.
    drive.total = 1;
    CComplexPt big;
    big.SetType(CComplexPt::kPolyline);
    CVPointArray part;
    part.SetSize(1000000);
    for (int i = 0; i < part.GetSize(); ++i) part[i] = {(kCentre.x + i % 1000) * 100, (kCentre.y + i / 1000) * 100};
    big.AddPart(&part);
    CVPointArray one;
    one.SetAtGrow(0, _VPoint{INT32_MAX, INT32_MIN});
    big.AddPart(&one);
    CVPointArray none;
    big.AddPart(&none);
    tag_Link a, b;
    a.line = big;
    b.line = Line({{INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}});
    drive.route.links.SetAtGrow(0, a);
    drive.route.links.SetAtGrow(1, b);
    drive.start.point = CComplexPt(INT32_MIN, INT32_MAX);
    search.SetResult(&drive, 20);
    StatusAt(kCentre, 10);
    layer.SetKind(kOverlayDriving);
    layer.Update();
    EXPECT_LT(layer.GetRequest()->GetCache().elements[0].geometry.GetPartPointCount(0), 1000000);
    Canvas canvas(320, 480);
    layer.Draw(&canvas.dc);
    EXPECT_FALSE(canvas.blank());
    EXPECT_EQ(layer.HitTest(CVPoint(0, 0), nullptr), 0);
}
