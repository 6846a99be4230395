// The views of a drawn route: a mark's view by its type (reuse identifier, bundle picture, centre offset),
// reused views keeping their set-up while a step's arrow is turned anew; the polyline's view; the turned
// arrow itself, checked pixel by pixel against where each pixel must come from.
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "platform/cg/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/graphics/ImageContext.h"
#include "tests/screens/map/routedrawing/RouteDrawingFixture.h"
#include "tests/support/SourceDir.h"

namespace {

// The type is a plain int32_t, so a test can pass values outside the known kinds, such as -1 or
// 100. Each mark gets the same title, as no check here reads it.
ns::Ref<RouteAnnotation> markOf(int32_t type, int32_t degree, const ZAZCoordinate& at) {
    auto mark = std::make_shared<RouteAnnotation>();
    mark->setType(type);
    mark->setDegree(degree);
    mark->setCoordinate(at);
    mark->setTitle("mark");
    return mark;
}

/// A picture of opaque pixels given by colour(x, y) -> RGB.
template <class F>
ns::Ref<ui::Image> pictureOf(int w, int h, F colour, double scale = 1) {
    // Rows are appended from y = 0 on, four bytes a pixel with no padding, which is what the
    // stride of w * 4 given to create relies on.
    std::vector<uint8_t> bytes;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const cg::RGBA8 c = colour(x, y);
            // The alpha of colour's result is dropped and 255 written instead, so premultiplied
            // and plain colour are the same and no channel is scaled.
            bytes.insert(bytes.end(), {c[0], c[1], c[2], 255});
        }
    auto cg = cg::Image::create(std::size_t(w), std::size_t(h), 8, 32, std::size_t(w) * 4, cg::ColorSpace::deviceRGB(),
                                uint32_t(cg::AlphaInfo::PremultipliedLast), bytes.data(), bytes.size());
    // The scale changes the size in points and leaves the pixels alone: 24 pixels at scale 2
    // measure 12 points.
    return ui::Image::imageWithCGImage(cg, scale);
}

/// Every pixel its own colour.
ns::Ref<ui::Image> numberedPicture(int side) {
    return pictureOf(side, side, [](int x, int y) {
        // 10 * x + 5 fits a byte up to x = 25, which gives 255, so a side above 26 would wrap
        // round. With a side of 20 the last column gives 195.
        return cg::RGBA8{uint8_t(10 * x + 5), uint8_t(10 * y + 5), 128, 255};
    });
}

/// Four quadrants of distinct colours.
constexpr cg::RGBA8 kQuadrants[4] = {{220, 40, 40, 255}, {40, 200, 60, 255}, {40, 60, 220, 255}, {230, 200, 30, 255}};
ns::Ref<ui::Image> quadrantPicture(int side, double scale = 1) {
    // The index is row * 2 + column of the quadrant: 0 top left, 1 top right, 2 bottom left, 3
    // bottom right. With side 24, pixel (12, 3) gives 0 * 2 + 1 = 1.
    return pictureOf(
        side, side, [side](int x, int y) { return kQuadrants[(y >= side / 2) * 2 + (x >= side / 2)]; }, scale);
}

// std::to_string takes each byte as an int, so a failure shows numbers such as 220,40,40,255 and
// not raw characters.
std::string pixelText(const cg::RGBA8& p) {
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]);
}

/// Checks a turned quadrant picture of `side` source pixels, drawn `factor` times larger: each output pixel
/// whose centre comes from well inside a quadrant has that quadrant's colour exactly, each whose centre
/// comes from well outside the picture is clear. Returns how many pixels were checked of each kind.
struct Checked {
    // The counts let a caller demand that enough pixels were really compared; an empty firstWrong
    // alone would also come from a run that checked nothing.
    int inside = 0, outside = 0;
    std::string firstWrong;
};
Checked checkTurnedQuadrants(const cg::Image& out, int side, double degrees, double factor) {
    // The margin of 1.5 source pixels leaves out the bands along edges and between quadrants,
    // where smoothing may mix neighbouring colours. outHalf is the middle of the output, so out
    // must be a square of side * factor pixels.
    const double turn = degrees * M_PI / 180, half = side / 2.0, outHalf = side * factor / 2, margin = 1.5;
    Checked checked;
    auto wrong = [&](std::size_t x, std::size_t y, const std::string& got, const std::string& want) {
        // Just the first mismatch is kept, so a wholly wrong picture gives one short message
        // instead of hundreds.
        if (checked.firstWrong.empty())
            checked.firstWrong = "at " + std::to_string(x) + "," + std::to_string(y) + ": " + got + " for " + want;
    };
    for (std::size_t y = 0; y < out.height(); ++y)
        for (std::size_t x = 0; x < out.width(); ++x) {
            // Back from the output pixel's centre to the source: undo the clockwise turn and the scale.
            const double dx = (x + 0.5 - outHalf) / factor, dy = (y + 0.5 - outHalf) / factor;
            // With y growing downwards, 90 degrees gives sx = half + dy and sy = half - dx. For
            // side 24 and factor 1, output pixel (20, 3) has dx = 8.5 and dy = -8.5, so it comes
            // from (3.5, 3.5): the top left quadrant has moved to the top right.
            const double sx = half + dx * std::cos(turn) + dy * std::sin(turn);
            const double sy = half - dx * std::sin(turn) + dy * std::cos(turn);
            const cg::RGBA8 got = out.pixel(x, y);
            // Both tests are needed: the first four comparisons keep away from the outer edges,
            // the last two from the lines where quadrants meet.
            if (sx > margin && sx < side - margin && sy > margin && sy < side - margin &&
                std::abs(sx - half) > margin && std::abs(sy - half) > margin) {
                ++checked.inside;
                // The same index as in quadrantPicture, taken from the source position, so the two
                // must change together.
                const cg::RGBA8 want = kQuadrants[(sy >= half) * 2 + (sx >= half)];
                // Pixels that meet neither condition lie in a margin band and are counted in
                // neither total.
                if (got != want) wrong(x, y, pixelText(got), pixelText(want));
            } else if (sx < -margin || sx > side + margin || sy < -margin || sy > side + margin) {
                ++checked.outside;
                // Alpha alone decides here, since the colour channels of a clear pixel carry no
                // meaning.
                if (got[3] != 0) wrong(x, y, pixelText(got), "clear");
            }
        }
    return checked;
}

}  // namespace

// The expected pictures are read straight from the source tree, so a wrong bundle lookup in
// getRouteAnnotationView cannot also spoil what it is compared with.
TEST_F(RouteDrawingTest, EachMarkTypeGetsItsReuseIdentifierBundlePictureAndOffset) {
    struct Case {
        int32_t type;
        const char* reuse;
        const char* picture;
        bool footOnPoint;
    } cases[] = {
        {0, "start_node", "icon_nav_start", true},  {1, "end_node", "icon_nav_end", true},
        {2, "bus_node", "icon_nav_bus", false},     {3, "rail_node", "icon_nav_rail", false},
        {4, "route_node", "icon_direction", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reuse);
        auto file = ui::Image::imageWithContentsOfFile(td::sourceDir() + "/resources/zazmap.bundle/images/" +
                                                       c.picture + ".png");
        // A missing picture file must stop the test here, as wanted is dereferenced further down.
        ASSERT_TRUE(file);
        auto mark = markOf(c.type, 0, map->centerCoordinate());
        auto view = routedrawing::getRouteAnnotationView(*map, mark);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->reuseIdentifier(), std::optional<std::string>(c.reuse));
        EXPECT_EQ(view->annotation(), mark);
        EXPECT_TRUE(view->canShowCallout());
        ASSERT_TRUE(view->image());
        // The picture as read (the retina one on this screen; the arrow turned by nothing onto a canvas
        // of its size in points), the view sized by its pixels halved.
        auto wanted = c.type == RouteAnnotation::kStep ? routedrawing::imageRotatedByDegrees(file, 0) : file;
        EXPECT_TRUE(ui::imagesMatch(*view->image()->cgImage(), *wanted->cgImage(), 0, 0));
        const cg::Size size{wanted->cgImage()->width() / 2.0, wanted->cgImage()->height() / 2.0};
        EXPECT_EQ(view->frame().size, size);
        // y grows downwards, so minus half the height lifts the view until its lower edge lies on
        // the coordinate: a view 40 points high gets -20. The other types stay centred on it.
        EXPECT_EQ(view->centerOffset(), (cg::Point{0, c.footOnPoint ? -size.height / 2 : 0}));
    }
    // Both neighbours of the range 0 to 4 and one value far beyond it give no view.
    for (int32_t type : {-1, 5, 100})
        EXPECT_FALSE(routedrawing::getRouteAnnotationView(*map, markOf(type, 0, {30, 120})));
    EXPECT_FALSE(routedrawing::getRouteAnnotationView(*map, nullptr));
}

TEST_F(RouteDrawingTest, AReusedStopViewKeepsItsSetUpWhileAReusedArrowIsTurnedForItsStep) {
    const ZAZCoordinate here = map->centerCoordinate();
    // The view has to go through the map for the map to queue it later. The check inside is EXPECT
    // because ASSERT returns without a value, which a lambda returning a view does not allow;
    // callers assert on the result instead.
    auto placedView = [&](const ns::Ref<RouteAnnotation>& mark) {
        map->addAnnotation(mark);
        auto view = map->viewForAnnotation(mark);
        EXPECT_TRUE(view);
        map->removeAnnotation(mark);  // its view waits in the reuse queue
        return view;
    };

    auto start = placedView(markOf(RouteAnnotation::kStart, 0, here));
    ASSERT_TRUE(start);
    auto startImage = start->image();
    // The set-up gives x = 0 for each type, so (3, 4) can only survive if the reused view is not
    // set up again.
    start->setCenterOffset({3, 4});
    auto again = markOf(RouteAnnotation::kStart, 0, here);
    // The same object comes back, which proves the queue was used and no second view was made.
    EXPECT_EQ(routedrawing::getRouteAnnotationView(*map, again), start);
    EXPECT_EQ(start->annotation(), again);
    EXPECT_EQ(start->image(), startImage);
    EXPECT_EQ(start->centerOffset(), (cg::Point{3, 4}));

    // A queued bus stop's view is not handed to a rail stop.
    auto bus = placedView(markOf(RouteAnnotation::kBusStop, 0, here));
    // The start view has left the queue above, so the bus view is the one waiting when a rail view
    // is asked for.
    auto rail = routedrawing::getRouteAnnotationView(*map, markOf(RouteAnnotation::kRailStop, 0, here));
    ASSERT_TRUE(rail);
    EXPECT_NE(rail, bus);
    EXPECT_EQ(rail->reuseIdentifier(), std::optional<std::string>("rail_node"));
    // The bus view can still be dequeued, so the request for a rail view did not take it out and
    // lose it.
    EXPECT_EQ(map->dequeueReusableAnnotationViewWithIdentifier(std::string("bus_node")), bus);

    auto arrowFile = ui::Image::imageWithContentsOfFile(*routedrawing::getMyBundlePath1("images/icon_direction.png"));
    auto north = placedView(markOf(RouteAnnotation::kStep, 0, here));
    ASSERT_TRUE(north);
    // Kept so that the checks below can tell a newly set picture from the old one.
    auto northImage = north->image();
    auto east = markOf(RouteAnnotation::kStep, 90, here);
    EXPECT_EQ(routedrawing::getRouteAnnotationView(*map, east), north);
    EXPECT_EQ(north->annotation(), east);
    ASSERT_TRUE(north->image());
    EXPECT_NE(north->image(), northImage);
    // The expected arrow is turned from the bundle's own file and not from the view's earlier
    // picture.
    auto wanted = routedrawing::imageRotatedByDegrees(arrowFile, 90)->cgImage();
    int worst = 0;
    EXPECT_TRUE(ui::imagesMatch(*north->image()->cgImage(), *wanted, 0, 0, &worst)) << worst;
    // Guards the check above: if the arrows at 0 and 90 degrees looked alike, a match would prove
    // nothing about the turn.
    EXPECT_FALSE(ui::imagesMatch(*northImage->cgImage(), *wanted, 0, 0));
}

TEST_F(RouteDrawingTest, TheRoutesPolylineIsDrawnBlueOverCyanThreePointsWideAndOtherOverlaysGetNoView) {
    const ZAZFlatPoint points[] = {{1, 1}, {2, 2}};
    // The cast gives null both for no view and for a view of another kind, so the assertion below
    // covers the two.
    auto view = std::dynamic_pointer_cast<ZAZPolylineView>(
        routedrawing::viewForOverlay(ZAZPolyline::polylineWithPoints(points, 2)));
    ASSERT_TRUE(view);
    double r, g, b, a;
    ASSERT_TRUE(view->fillColor()->getRed(&r, &g, &b, &a));
    EXPECT_EQ((std::vector<double>{r, g, b, a}), (std::vector<double>{0, 1, 1, 1}));
    ASSERT_TRUE(view->strokeColor()->getRed(&r, &g, &b, &a));
    EXPECT_EQ((std::vector<double>{r, g, b}), (std::vector<double>{0, 0, 1}));
    // 0.7 has no exact binary form, so alpha is compared with a tolerance, while the zeros and
    // ones of the other channels are compared exactly.
    EXPECT_NEAR(a, 0.7, 1e-9);
    EXPECT_EQ(view->lineWidth(), 3.0f);

    // Other shapes, an object that is no overlay and null each give null; the function has to test
    // the kind before using its argument.
    EXPECT_FALSE(routedrawing::viewForOverlay(ZAZPolygon::polygonWithPoints(points, 2)));
    EXPECT_FALSE(routedrawing::viewForOverlay(ZAZCircle::circleWithCenterCoordinate({30, 120}, 100)));
    EXPECT_FALSE(routedrawing::viewForOverlay(ns::str("not an overlay")));
    EXPECT_FALSE(routedrawing::viewForOverlay(nullptr));
}

TEST_F(RouteDrawingTest, TheArrowIsTurnedClockwiseAboutItsCentrePixelForPixel) {
    // With a colour of its own for each pixel, a shift, mirror image or wrong direction shows up
    // at once, which plain areas of colour could hide.
    auto numbered = numberedPicture(20);
    const cg::Image& source = *numbered->cgImage();

    auto same = routedrawing::imageRotatedByDegrees(numbered, 0);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->size(), (cg::Size{20, 20}));
    EXPECT_EQ(same->scale(), 1.0);
    // Turning by nothing must be an exact copy. ASSERT stops at the first wrong pixel out of 400.
    for (std::size_t y = 0; y < 20; ++y)
        for (std::size_t x = 0; x < 20; ++x)
            ASSERT_EQ(pixelText(same->cgImage()->pixel(x, y)), pixelText(source.pixel(x, y))) << x << "," << y;

    // A quarter turn clockwise: the top row becomes the right-hand column, read downwards.
    auto quarter = routedrawing::imageRotatedByDegrees(numbered, 90);
    ASSERT_TRUE(quarter);
    // Source (x, y) lands on (19 - y, x): pixel (3, 0), coloured 35,5,128, must be found at (19,
    // 3).
    for (std::size_t y = 0; y < 20; ++y)
        for (std::size_t x = 0; x < 20; ++x)
            ASSERT_EQ(pixelText(quarter->cgImage()->pixel(19 - y, x)), pixelText(source.pixel(x, y))) << x << "," << y;

    // At an angle that is no multiple of 90 the canvas keeps its 24 by 24 size, so the picture's
    // corners are cut off and the canvas corners stay clear. Output pixel (0, 0) comes from about
    // (27.7, 16.2), which lies beyond 24 + 1.5.
    auto turned = routedrawing::imageRotatedByDegrees(quadrantPicture(24), 210);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->size(), (cg::Size{24, 24}));
    const Checked checked = checkTurnedQuadrants(*turned->cgImage(), 24, 210, 1);
    EXPECT_EQ(checked.firstWrong, "");
    EXPECT_GT(checked.inside, 200);
    EXPECT_GT(checked.outside, 8);
}

TEST_F(RouteDrawingTest, OnA640By960ScreenTheTurnedArrowIsTwiceTheSourcesSize) {
    // The expected size is the source's size in points, doubled if asked: 24 pixels at scale 2 are
    // 12 points, and 24 when doubled.
    struct Case {
        bool doubled;
        double scale;
        cg::Size size;
    } cases[] = {
        {false, 1, {24, 24}},
        {true, 1, {48, 48}},
        {false, 2, {12, 12}},  // a retina picture measures its points
        {true, 2, {24, 24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.doubled) + " " + std::to_string(c.scale));
        // The setting is global and not an argument of the turn, so each case sets it before
        // turning.
        routedrawing::setDoubleSizeRouteIcons(c.doubled);
        EXPECT_EQ(routedrawing::doubleSizeRouteIcons(), c.doubled);
        auto turned = routedrawing::imageRotatedByDegrees(quadrantPicture(24, c.scale), 210);
        ASSERT_TRUE(turned);
        EXPECT_EQ(turned->size(), c.size);
        // The canvas has one pixel per point, even for a source of scale 2.
        EXPECT_EQ(turned->cgImage()->width(), std::size_t(c.size.width));
        // For the sources of scale 2 the size alone is checked. Doubled at scale 1, the output is
        // 48 pixels wide, so the checker gets factor 2 and puts the middle at 24.
        if (c.scale == 1) {
            const Checked checked = checkTurnedQuadrants(*turned->cgImage(), 24, 210, c.doubled ? 2 : 1);
            EXPECT_EQ(checked.firstWrong, "");
            EXPECT_GT(checked.inside, 200);
            EXPECT_GT(checked.outside, 8);
        }
    }
}

TEST_F(RouteDrawingTest, TurningWhatCannotBeTurnedGivesNothingAndLeavesTheCallersContext) {
    // An outer context is opened first, so that one left open, or closed once too often, by a
    // failing turn shows at the end.
    ui::graphicsBeginImageContext({5, 5});
    auto outer = ui::graphicsGetCurrentContext();
    ASSERT_TRUE(outer);
    EXPECT_FALSE(routedrawing::imageRotatedByDegrees(nullptr, 90));
    // Doubled, a picture 20,000 pixels wide is wider than any image context may be.
    routedrawing::setDoubleSizeRouteIcons(true);
    auto wide = pictureOf(20000, 1, [](int, int) { return cg::RGBA8{1, 2, 3, 255}; });
    ASSERT_TRUE(wide);
    EXPECT_FALSE(routedrawing::imageRotatedByDegrees(wide, 90));
    // The size check below needs this, as doubled pictures would measure 8 by 8 and not 4 by 4.
    routedrawing::setDoubleSizeRouteIcons(false);
    // Angles that are no numbers leave the picture unturned.
    for (float degrees : {NAN, INFINITY, 1e30f}) {
        // 1e30 is finite, but floats of that size lie far more than a full turn apart, so it names
        // no usable angle either.
        auto turned = routedrawing::imageRotatedByDegrees(numberedPicture(4), degrees);
        ASSERT_TRUE(turned);
        EXPECT_EQ(turned->size(), (cg::Size{4, 4}));
    }
    // After the two refused turns and the three odd angles the caller's context is current again,
    // which holds only if each context opened on the way was also closed.
    EXPECT_EQ(ui::graphicsGetCurrentContext(), outer);
    ui::graphicsEndImageContext();
}

TEST_F(RouteDrawingTest, BundlePathsComeFromTheMapBundleAndAMissingBundleGivesViewsWithoutPictures) {
    EXPECT_EQ(routedrawing::getMyBundlePath1("images/icon_nav_start.png"),
              std::optional<std::string>(td::sourceDir() + "/resources/zazmap.bundle/images/icon_nav_start.png"));
    // An empty name gives no path, and not the path of the bundle's folder.
    EXPECT_EQ(routedrawing::getMyBundlePath1(""), std::nullopt);

    // The process id keeps test processes running side by side out of each other's folder.
    const std::string empty = ::testing::TempDir() + "routedrawing-nobundle-" + std::to_string(::getpid());
    std::filesystem::create_directories(empty);
    // The new main bundle has no zazmap.bundle inside, so each picture lookup from here on fails.
    ns::Bundle::setMainBundlePath(empty);
    EXPECT_EQ(routedrawing::getMyBundlePath1("images/icon_nav_start.png"), std::nullopt);
    // One type for each way of set-up: foot on the point, centred, and turned. A view without a
    // picture has no height, so the start mark's lift of half the height is 0 too.
    for (int32_t type : {0, 2, 4}) {
        auto view = routedrawing::getRouteAnnotationView(*map, markOf(type, 30, {30, 120}));
        ASSERT_TRUE(view);
        EXPECT_FALSE(view->image());
        EXPECT_EQ(view->frame().size, (cg::Size{0, 0}));
        EXPECT_EQ(view->centerOffset(), (cg::Point{0, 0}));
    }
    std::filesystem::remove_all(empty);
}
