// Shapes and their views without a map: bounding rects, the polyline's rect test, coordinates out of
// range, the views each shape accepts, frames and redraws grown by the line width, paths from bad
// input, and the pixels each view draws (map points taken as view points).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "mapsdk/ZAZOverlayPathView.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"
#include "platform/ui/Renderer.h"

namespace {

// Neither value names a place or a length, but they misbehave differently: every ordered
// comparison with NaN is false, while an infinity compares normally and passes a plain "greater
// than zero" test. The cases therefore use both.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The null map rect is recognised by an infinite origin and a width of 0. The height and the sign
// of the infinities are not looked at.
bool isNullRect(const ZAZFlatRect& r) { return std::isinf(r.origin.x) && std::isinf(r.origin.y) && r.size.width == 0; }

ZAZFlatRect rect(double x, double y, double w, double h) { return {{x, y}, {w, h}}; }

// The casts drop fractions, so 12.9 and 12 give the same text and the comparison suits
// whole-number rects. Converting an infinity or NaN to int is undefined, so null rects go through
// isNullRect instead.
std::string text(const ZAZFlatRect& r) {
    return std::to_string(int(r.origin.x)) + "," + std::to_string(int(r.origin.y)) + "," +
           std::to_string(int(r.size.width)) + "," + std::to_string(int(r.size.height));
}

ns::Ref<ns::Array> numbers(std::initializer_list<double> values) {
    std::vector<ns::Id> list;
    for (double v : values) list.push_back(ns::Number::numberWithDouble(v));
    return ns::Array::withVector(list);
}

}  // namespace

// The model.

TEST(Shapes, BoundingRectsAndCentres) {
    // No single point holds all the extremes: x runs from 10 to 70 and y from 40 to 90, which
    // gives origin 10,40 and size 60 x 50.
    const ZAZFlatPoint line[] = {{30, 40}, {10, 90}, {70, 60}};
    // Both bad points have one usable coordinate, and the whole point must still be dropped. If
    // the 0 beside the infinity were kept, the smallest y would be 0 instead of 10.
    const ZAZFlatPoint withBad[] = {{kNaN, 5}, {20, 20}, {kInf, 0}, {40, 10}};
    struct Case {
        const char* name;
        ns::Ref<ZAZMultiPoint> shape;
        const char* bounding;  // nullptr: the null map rect
    } cases[] = {
        {"no points", ZAZPolyline::polylineWithPoints(nullptr, 0), nullptr},
        {"null array with a count", ZAZPolyline::polylineWithPoints(nullptr, 5), nullptr},
        {"count 0", ZAZPolygon::polygonWithPoints(line, 0), nullptr},
        {"three points", ZAZPolyline::polylineWithPoints(line, 3), "10,40,60,50"},
        {"one point", ZAZPolygon::polygonWithPoints(line, 1), "30,40,0,0"},
        {"points that are no place skipped", ZAZPolyline::polylineWithPoints(withBad, 4), "20,10,20,10"},
        {"only points that are no place", ZAZPolyline::polylineWithPoints(withBad, 1), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ZAZFlatRect b = c.shape->boundingMapRect();
        if (!c.bounding) {
            EXPECT_TRUE(isNullRect(b));
            // A shape without a usable point reports {0, 0} as its centre, so the coordinate alone
            // can't tell an empty shape from one that really lies there; the null rect can.
            EXPECT_EQ(c.shape->coordinate().latitude, 0);
            EXPECT_EQ(c.shape->coordinate().longitude, 0);
        } else {
            EXPECT_EQ(text(b), c.bounding);
            // The centre is that of the bounding rect, not the mean of the points: for the three
            // points it is map point 40,65. Both sides use the same conversion, so the latitudes
            // can be compared exactly.
            const ZAZCoordinate centre =
                CoordinateForMapPoint({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
            EXPECT_EQ(c.shape->coordinate().latitude, centre.latitude);
        }
    }
    // The points are a copy of the caller's.
    ZAZFlatPoint mine[] = {{1, 2}, {3, 4}};
    auto copy = ZAZPolyline::polylineWithPoints(mine, 2);
    mine[0] = {100, 100};
    EXPECT_EQ(copy->points()[0].x, 1);
    EXPECT_EQ(copy->pointCount(), 2u);
}

TEST(Shapes, CirclesOfEveryRadius) {
    const ZAZCoordinate centre{39.9, 116.4};
    const ZAZFlatPoint p = MapPointForCoordinate(centre);
    auto circle = ZAZCircle::circleWithCenterCoordinate(centre, 500);
    // The radius is applied directly in map units, the same in x and y: 500 gives a rect 1000 wide
    // and 1000 high around the centre's map point, with no correction for latitude.
    EXPECT_EQ(text(circle->boundingMapRect()), text(rect(p.x - 500, p.y - 500, 1000, 1000)));
    EXPECT_EQ(circle->radius(), 500);

    // The longer side decides the radius: max(40, 10) / 2 = 20. The bounding rect keeps the origin
    // 100,200 and becomes a 40 x 40 square, so the centre is 120,220 and not the given rect's own
    // middle, 120,205.
    auto fromRect = ZAZCircle::circleWithMapRect(rect(100, 200, 40, 10));
    EXPECT_EQ(fromRect->radius(), 20);
    EXPECT_EQ(text(fromRect->boundingMapRect()), "100,200,40,40");
    EXPECT_EQ(fromRect->coordinate().latitude, CoordinateForMapPoint({120, 220}).latitude);

    // A radius that is negative or not finite still yields a circle object, but one with the null
    // rect, and createPath on its view then leaves no path to draw.
    for (double bad : {-1.0, kNaN, kInf, -kInf}) {
        SCOPED_TRACE(bad);
        auto c = ZAZCircle::circleWithCenterCoordinate(centre, bad);
        EXPECT_TRUE(isNullRect(c->boundingMapRect()));
        auto view = ZAZCircleView::viewWithCircle(c);
        view->createPath();
        EXPECT_FALSE(view->path());
    }
    // The radius is good here and the centre is not; one unusable input is enough for the null
    // rect. The next two lines ask the same of a null source rect and of a NaN width.
    EXPECT_TRUE(isNullRect(ZAZCircle::circleWithCenterCoordinate({kNaN, 0}, 10)->boundingMapRect()));
    EXPECT_TRUE(isNullRect(ZAZCircle::circleWithMapRect(nullMapRect())->boundingMapRect()));
    EXPECT_TRUE(isNullRect(ZAZCircle::circleWithMapRect(rect(0, 0, kNaN, 4))->boundingMapRect()));
}

TEST(Shapes, APolylineMeetsARect) {
    // Flat lines have a bounding rect of zero height or width, which a plain area overlap test
    // would never match. For them shared edges count: the horizontal line ends at x = 90 and meets
    // a rect starting at x = 90. The diagonal has an area, and for it touching the same rect at x
    // = 90 is not a meeting.
    const ZAZFlatPoint horizontal[] = {{10, 50}, {90, 50}};
    const ZAZFlatPoint vertical[] = {{50, 10}, {50, 90}};
    const ZAZFlatPoint diagonal[] = {{10, 10}, {90, 90}};
    auto h = ZAZPolyline::polylineWithPoints(horizontal, 2);
    auto v = ZAZPolyline::polylineWithPoints(vertical, 2);
    auto d = ZAZPolyline::polylineWithPoints(diagonal, 2);
    // With no points there is nothing to meet, so even a rect of 2e9 a side around the origin
    // answers false.
    auto empty = ZAZPolyline::polylineWithPoints(nullptr, 0);
    struct Case {
        const char* name;
        ns::Ref<ZAZPolyline> line;
        ZAZFlatRect r;
        bool meets;
    } cases[] = {
        {"horizontal on the rect's bottom edge", h, rect(0, 0, 100, 50), true},
        {"horizontal on the rect's top edge", h, rect(0, 50, 100, 10), true},
        {"horizontal below the rect", h, rect(0, 0, 100, 49.5), false},
        {"horizontal above the rect", h, rect(0, 50.5, 100, 10), false},
        {"horizontal ending left of the rect", h, rect(91, 0, 10, 100), false},
        {"horizontal reaching the rect's left edge", h, rect(90, 0, 10, 100), true},
        {"horizontal starting right of the rect", h, rect(0, 0, 9, 100), false},
        {"vertical inside", v, rect(40, 40, 20, 20), true},
        {"vertical on the left edge", v, rect(50, 0, 10, 100), true},
        {"vertical left of the rect", v, rect(51, 0, 10, 100), false},
        {"vertical ending above the rect", v, rect(0, 91, 100, 10), false},
        {"a diagonal's rect overlapping", d, rect(80, 80, 20, 20), true},
        {"a diagonal's rect only touching", d, rect(90, 0, 10, 100), false},
        {"no points", empty, rect(-1e9, -1e9, 2e9, 2e9), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.line->intersectsMapRect(c.r), c.meets);
    }
}

TEST(Shapes, CoordinatesOfARangeOnlyForPointsThatExist) {
    const ZAZCoordinate in[] = {{39.9, 116.3}, {39.91, 116.31}, {39.92, 116.32}};
    auto line = ZAZPolyline::polylineWithCoordinates(in, 3);
    // No real latitude or longitude is -999, so an entry that was never written can be told from a
    // written one.
    const ZAZCoordinate sentinel{-999, -999};
    struct Case {
        ns::Range range;
        // The range is cut to the points that exist: {1, 5} on three points writes points 1 and 2,
        // hence 2. A start at or beyond the count, such as 3 or NotFound, writes nothing.
        int written;
    } cases[] = {{{1, 5}, 2}, {{0, 3}, 3}, {{0, 2}, 2}, {{3, 2}, 0}, {{0, 0}, 0}, {{ns::NotFound, 4}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(ns::toString(c.range));
        // Six entries are more than the longest range asks for, so an uncut write would still land
        // inside the vector and show as a changed sentinel.
        std::vector<ZAZCoordinate> out(6, sentinel);
        line->getCoordinates(out.data(), c.range);
        for (int i = 0; i < 6; ++i) {
            if (i < c.written) {
                // Output is packed from index 0 while the source starts at the range's location:
                // for {1, 5}, out[0] holds point 1.
                const ZAZCoordinate expected = CoordinateForMapPoint(line->points()[c.range.location + i]);
                EXPECT_EQ(out[i].latitude, expected.latitude);
                // The input has gone to map points and back, which loses some precision, so it is
                // compared with a tolerance. The line above repeats the same conversion and can
                // demand equality.
                EXPECT_NEAR(out[i].latitude, in[c.range.location + i].latitude, 1e-4);
            } else {
                EXPECT_EQ(out[i].latitude, sentinel.latitude);
            }
        }
    }
    line->getCoordinates(nullptr, {0, 3});  // nothing to write into
}

TEST(Shapes, AMillionPointsAndEmptyRings) {
    std::vector<ZAZFlatPoint> many(1000000);
    // This fills a grid of 1000 x 1000: x is the remainder and y the quotient, both from 0 to 999,
    // so the bounding rect is 999 wide and not 1000.
    for (size_t i = 0; i < many.size(); ++i) many[i] = {double(i % 1000), double(i / 1000)};
    auto line = ZAZPolyline::polylineWithPoints(many.data(), many.size());
    EXPECT_EQ(text(line->boundingMapRect()), "0,0,999,999");
    EXPECT_TRUE(line->intersectsMapRect(rect(500, 500, 1, 1)));
    auto view = ZAZPolylineView::viewWithPolyline(line);
    view->createPath();
    ASSERT_TRUE(view->path());
    // One element per point means one move followed by 999,999 lines: points are not thinned out,
    // and the polyline isn't closed, which would add an element.
    EXPECT_EQ(view->path()->elements().size(), many.size());

    // A polygon whose interior list holds an empty ring, a ring of no place, a nil-free foreign object
    // and one real hole: only the real hole joins the outer ring.
    const ZAZFlatPoint outer[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const ZAZFlatPoint hole[] = {{40, 40}, {60, 40}, {60, 60}};
    const ZAZFlatPoint nowhere[] = {{kNaN, 1}, {kInf, 2}};
    auto holes =
        ns::Array::withObjects({ZAZPolygon::polygonWithPoints(nullptr, 0), ZAZPolygon::polygonWithPoints(nowhere, 2),
                                ns::str("not a polygon"), ZAZPolygon::polygonWithPoints(hole, 3)});
    auto polygonView = ZAZPolygonView::viewWithPolygon(ZAZPolygon::polygonWithPoints(outer, 4, holes));
    polygonView->createPath();
    ASSERT_TRUE(polygonView->path());
    int moves = 0, closes = 0;
    for (const auto& e : polygonView->path()->elements()) {
        moves += e.type == cg::PathElementType::MoveToPoint;
        closes += e.type == cg::PathElementType::CloseSubpath;
    }
    // Each ring that is kept contributes one move and one close, so 2 stands for the outer ring
    // and the real hole. A skipped ring must not leave a stray move or close behind.
    EXPECT_EQ(moves, 2);
    EXPECT_EQ(closes, 2);

    // No points: no path; one point: a single move.
    auto none = ZAZPolylineView::viewWithPolyline(ZAZPolyline::polylineWithPoints(nullptr, 0));
    none->createPath();
    EXPECT_FALSE(none->path());
    auto one = ZAZPolylineView::viewWithPolyline(ZAZPolyline::polylineWithPoints(outer, 1));
    one->createPath();
    ASSERT_TRUE(one->path());
    EXPECT_EQ(one->path()->elements().size(), 1u);
}

// The views.

TEST(ShapeViews, EachViewTakesOnlyItsShape) {
    const ZAZFlatPoint points[] = {{0, 0}, {10, 10}};
    // Holding the shapes as plain ns::Id hides their type from the compiler, so viewWithOverlay
    // has to check it at run time. Polygon and polyline share the base ZAZMultiPoint, so testing
    // for that base would not be enough to tell them apart.
    ns::Id polyline = ZAZPolyline::polylineWithPoints(points, 2);
    ns::Id polygon = ZAZPolygon::polygonWithPoints(points, 2);
    ns::Id circle = ZAZCircle::circleWithMapRect(rect(0, 0, 10, 10));
    EXPECT_TRUE(ZAZPolylineView::viewWithOverlay(polyline));
    EXPECT_FALSE(ZAZPolylineView::viewWithOverlay(circle));
    EXPECT_FALSE(ZAZPolylineView::viewWithOverlay(polygon));
    EXPECT_FALSE(ZAZPolylineView::viewWithOverlay(nullptr));
    EXPECT_TRUE(ZAZPolygonView::viewWithOverlay(polygon));
    EXPECT_FALSE(ZAZPolygonView::viewWithOverlay(polyline));
    EXPECT_TRUE(ZAZCircleView::viewWithOverlay(circle));
    EXPECT_FALSE(ZAZCircleView::viewWithOverlay(ns::str("a string")));

    auto view = ZAZPolygonView::viewWithOverlay(polygon);
    EXPECT_EQ(text(view->boundingMapRect()), "0,0,10,10");
    // The view knows its shape's map rect from the start, but its frame stays zero until someone
    // places it.
    EXPECT_EQ(view->frame(), cg::kRectZero);
    EXPECT_EQ(view->lineJoin(), cg::LineJoin::Round);
    EXPECT_EQ(view->lineCap(), cg::LineCap::Round);
    EXPECT_EQ(view->miterLimit(), 10.0f);
    EXPECT_FALSE(view->fillColor());
    // Unlike the shape views, the base view is made even for a null overlay. Its map rect is then
    // all zeros, not the null rect with the infinite origin.
    EXPECT_EQ(text(ZAZOverlayView::viewWithOverlay(nullptr)->boundingMapRect()), "0,0,0,0");
}

TEST(ShapeViews, ConversionsWithoutAndWithAGoneMap) {
    const ZAZFlatPoint points[] = {{0, 0}, {10, 10}};
    auto view = ZAZPolylineView::viewWithPolyline(ZAZPolyline::polylineWithPoints(points, 2));
    // Without a delegate the conversions pass numbers through unchanged. The pixel tests depend on
    // this to write map points as view coordinates.
    EXPECT_EQ(view->pointForMapPoint({12.5, -3}), cg::makePoint(12.5, -3));
    EXPECT_EQ(view->mapPointForPoint({7, 8}).y, 8);
    EXPECT_EQ(view->rectForMapRect(rect(1, 2, 3, 4)), cg::makeRect(1, 2, 3, 4));
    EXPECT_EQ(text(view->mapRectForRect(cg::makeRect(5, 6, 7, 8))), "5,6,7,8");

    view->initDelegate(nullptr);  // a geometry delegate whose map view is gone
    ASSERT_TRUE(view->delegate());
    // Having a delegate without a map differs from having no delegate: results are now zero
    // instead of the input passed through.
    EXPECT_EQ(view->pointForMapPoint({12.5, -3}), cg::kPointZero);
    EXPECT_EQ(view->rectForMapRect(rect(1, 2, 3, 4)), cg::kRectZero);
    EXPECT_EQ(text(view->mapRectForRect(cg::makeRect(5, 6, 7, 8))), "0,0,0,0");
}

TEST(ShapeViews, TheLineWidthGrowsTheBoundsAndTheRedraw) {
    const ZAZFlatPoint points[] = {{0, 0}, {40, 30}};
    auto view = ZAZPolylineView::viewWithPolyline(ZAZPolyline::polylineWithPoints(points, 2));
    view->setLineWidth(3);
    view->setFrame(cg::makeRect(10, 20, 40, 30));
    // The full line width, not half of it, is added on each side: 40 + 2 x 3 = 46 and 30 + 2 x 3 =
    // 36. The bounds start at -3 while the frame moves to 10 - 3 = 7, so the view's own point 0,0
    // stays at 10,20 in the parent.
    EXPECT_EQ(view->bounds(), cg::makeRect(-3, -3, 46, 36));
    EXPECT_EQ(view->frame(), cg::makeRect(7, 17, 46, 36));

    // The path is made first so that the check after the redraw request can show it was dropped.
    view->createPath();
    ASSERT_TRUE(view->path());
    view->setNeedsDisplayInMapRect(rect(0, 0, 40, 30));
    EXPECT_EQ(view->lastRedrawRect(), cg::makeRect(-3, -3, 46, 36));
    EXPECT_FALSE(view->path());  // made again for the map's new position at the next draw

    // The base view redraws the rect alone; a line width that is no length grows nothing.
    auto plain = ZAZOverlayView::viewWithOverlay(nullptr);
    // The requested origin 5,5 does not appear in the result; just the size 40 x 30 carries over.
    plain->setNeedsDisplayInMapRect(rect(5, 5, 40, 30));
    EXPECT_EQ(plain->lastRedrawRect(), cg::makeRect(0, 0, 40, 30));
    for (float bad : {-2.0f, float(kNaN), float(kInf)}) {
        view->setLineWidth(bad);
        // The frame is set again after each width, so the bounds read next are worked out with the
        // new width.
        view->setFrame(cg::makeRect(10, 20, 40, 30));
        EXPECT_EQ(view->bounds(), cg::makeRect(0, 0, 40, 30));
    }
}

// Pixels.

namespace {

const cg::RGBA8 kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};

// A 100 x 100 white root with the view placed over all of it; map points are the view's points.
ns::Ref<cg::Image> render(const ns::Ref<ZAZOverlayPathView>& view) {
    auto root = ui::makeView(cg::makeRect(0, 0, 100, 100));
    root->setBackgroundColor(ui::Color::whiteColor());
    // Setting the frame grows it by the line width: with width 4 it becomes -4,-4,108,108 and the
    // bounds start at -4,-4. The shift cancels out, so point 20,20 still lands on pixel 20,20 at
    // scale 1. Callers set the line width before calling render.
    view->setFrame(cg::makeRect(0, 0, 100, 100));
    root->addSubview(view);
    return ui::Renderer::renderView(*root, 1);
}

// A negative x or y would turn into a huge size_t, so callers keep to 0..99. Colours are compared
// exactly, which calls for sample pixels fully inside a stroke or fill, away from smoothed edges.
cg::RGBA8 at(const ns::Ref<cg::Image>& image, int x, int y) { return image->pixel(size_t(x), size_t(y)); }

}  // namespace

TEST(ShapePixels, APolylineIsStrokedNeverFilled) {
    const ZAZFlatPoint u[] = {{20, 20}, {20, 80}, {80, 80}, {80, 20}};
    auto view = ZAZPolylineView::viewWithPolyline(ZAZPolyline::polylineWithPoints(u, 4));
    // The fill colour is given on purpose: the white middle then shows that the polyline view
    // ignores it, not that none was set.
    view->setFillColor(ui::Color::redColor());
    view->setStrokeColor(ui::Color::blueColor());
    view->setLineWidth(4);
    auto image = render(view);
    ASSERT_TRUE(image);
    EXPECT_EQ(at(image, 50, 50), kWhite);  // inside the open U: no fill
    // A width of 4 centred on x = 20 covers 18 to 22, so pixel 20 is wholly blue.
    EXPECT_EQ(at(image, 20, 50), kBlue);
    EXPECT_EQ(at(image, 50, 80), kBlue);
    EXPECT_EQ(at(image, 50, 20), kWhite);  // the U stays open
}

TEST(ShapePixels, APolygonWithAHole) {
    const ZAZFlatPoint outer[] = {{10, 10}, {90, 10}, {90, 90}, {10, 90}};
    // The hole runs the same way round as the outer ring: the even-odd rule still leaves it empty.
    const ZAZFlatPoint hole[] = {{35, 35}, {65, 35}, {65, 65}, {35, 65}};
    auto holes = ns::Array::withObjects({ZAZPolygon::polygonWithPoints(hole, 4)});
    auto view = ZAZPolygonView::viewWithPolygon(ZAZPolygon::polygonWithPoints(outer, 4, holes));
    view->setFillColor(ui::Color::redColor());
    view->setStrokeColor(ui::Color::blueColor());
    // A width of 2 covers one unit either side of an edge: 9 to 11 around the outer ring's left
    // side and 34 to 36 around the hole's. Pixels 10 and 35 lie fully inside those bands.
    view->setLineWidth(2);
    auto image = render(view);
    ASSERT_TRUE(image);
    EXPECT_EQ(at(image, 20, 20), kRed);
    EXPECT_EQ(at(image, 50, 50), kWhite);
    EXPECT_EQ(at(image, 5, 5), kWhite);
    EXPECT_EQ(at(image, 10, 50), kBlue);  // the outer ring's stroke
    EXPECT_EQ(at(image, 35, 50), kBlue);  // the hole's stroke
}

TEST(ShapePixels, ACircleFilledAndStroked) {
    // The rect gives centre 50,50 and radius 30, and the stroke of width 2 covers distances 29 to
    // 31. Point 50,25 is 25 away and filled, while 23,23 is about 38 away and stays white.
    auto view = ZAZCircleView::viewWithCircle(ZAZCircle::circleWithMapRect(rect(20, 20, 60, 60)));
    view->setFillColor(ui::Color::redColor());
    view->setStrokeColor(ui::Color::blueColor());
    view->setLineWidth(2);
    auto image = render(view);
    ASSERT_TRUE(image);
    EXPECT_EQ(at(image, 50, 50), kRed);
    EXPECT_EQ(at(image, 50, 25), kRed);
    EXPECT_EQ(at(image, 23, 23), kWhite);  // the bounding rect's corner lies outside the circle
    EXPECT_EQ(at(image, 50, 20), kBlue);
    EXPECT_EQ(at(image, 79, 50), kBlue);
}

TEST(ShapePixels, DashedAndUndashedStrokes) {
    const ZAZFlatPoint across[] = {{0, 50}, {100, 50}};
    struct Case {
        const char* name;
        ns::Ref<ns::Array> pattern;
        bool dashed;
    } cases[] = {
        {"ten on, ten off", numbers({10, 10}), true},
        {"no pattern", nullptr, false},
        {"zeros", numbers({0, 0}), false},
        {"a negative length", numbers({10, -10}), false},
        {"NaN", numbers({kNaN, 10}), false},
        {"infinity", numbers({kInf, 10}), false},
        {"foreign elements skipped",
         ns::Array::withObjects({ns::str("x"), ns::Number::numberWithDouble(10), ns::Number::numberWithDouble(10)}),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = ZAZPolylineView::viewWithPolyline(ZAZPolyline::polylineWithPoints(across, 2));
        view->setStrokeColor(ui::Color::blueColor());
        view->setLineWidth(4);
        // The default round caps would stretch each dash by 2, half the line width, at both ends.
        // Butt caps end them exactly at 10, 20 and 30.
        view->setLineCap(cg::LineCap::Butt);
        view->setLineDashPattern(c.pattern);
        auto image = render(view);
        ASSERT_TRUE(image);
        EXPECT_EQ(at(image, 5, 50), kBlue);
        // Ten on, ten off paints 0 to 10, leaves 10 to 20 and paints 20 to 30, so x = 15 is the
        // sample that tells dashed from solid. An unusable pattern must fall back to a solid line,
        // not to no line.
        EXPECT_EQ(at(image, 15, 50), c.dashed ? kWhite : kBlue);
        EXPECT_EQ(at(image, 25, 50), kBlue);

        // The context it drew into draws on afterwards: no error state is left behind.
        auto context =
            cg::Context::createBitmap(nullptr, 20, 20, 8, 0, cg::ColorSpace::deviceRGB(),
                                      uint32_t(cg::AlphaInfo::PremultipliedFirst) | cg::kBitmapByteOrder32Little);
        ASSERT_TRUE(context);
        // The line at y = 50 lies outside this 20 x 20 context, so the call tests what the dash
        // handling does to the context's state, not which pixels it paints.
        view->drawMapRect(rect(0, 0, 20, 20), 1, *context);
        context->setRGBFillColor(1, 0, 0, 1);
        context->fillRect(cg::makeRect(0, 0, 20, 20));
        EXPECT_EQ(context->createImage()->pixel(10, 2), kRed);
    }
}
