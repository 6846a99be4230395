#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "platform/cg/Context.h"
#include "platform/cg/ImageSource.h"
#include "tests/cg/Support.h"

namespace {

constexpr uint32_t kBGRA = static_cast<uint32_t>(cg::AlphaInfo::PremultipliedFirst) | cg::kBitmapByteOrder32Little;
const cg::RGBA8 kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kClear{0, 0, 0, 0};

ns::Ref<cg::Context> bitmap(std::size_t w, std::size_t h, uint32_t info = kBGRA) {
    return cg::Context::createBitmap(nullptr, w, h, 8, 0, cg::ColorSpace::deviceRGB(), info);
}

// Pixel rows of a context's image are top first; the context's user space is y-up.
TEST(Context, DefaultSpaceIsYUp) {
    auto ctx = bitmap(10, 10);
    ASSERT_TRUE(ctx);
    ctx->setRGBFillColor(1, 0, 0, 1);
    ctx->fillRect({0, 0, 10, 2});  // bottom two rows
    auto img = ctx->createImage();
    EXPECT_PIXEL_NEAR(img, 5, 9, kRed, 0);
    EXPECT_PIXEL_NEAR(img, 5, 0, kClear, 0);
    EXPECT_TRUE(cg::affineTransformIsIdentity(ctx->getCTM()));
    ctx->translateCTM(3, 4);
    ctx->scaleCTM(2, 2);
    EXPECT_EQ(ctx->getCTM(), (cg::AffineTransform{2, 0, 0, 2, 3, 4}));
    ctx->saveGState();
    ctx->rotateCTM(1);
    ctx->restoreGState();
    EXPECT_EQ(ctx->getCTM(), (cg::AffineTransform{2, 0, 0, 2, 3, 4}));
}

// Each byte order and alpha layout the drawing layer offers holds red where red was drawn.
TEST(Context, BitmapLayouts) {
    struct Case {
        uint32_t info;
        std::array<uint8_t, 4> halfRed;  // memory bytes of red at alpha 0.5
    };
    const Case cases[] = {
        {kBGRA, {0, 0, 128, 128}},
        {static_cast<uint32_t>(cg::AlphaInfo::NoneSkipFirst) | cg::kBitmapByteOrder32Little, {0, 0, 128, 255}},
        {static_cast<uint32_t>(cg::AlphaInfo::PremultipliedFirst), {128, 128, 0, 0}},
        {static_cast<uint32_t>(cg::AlphaInfo::PremultipliedLast), {128, 0, 0, 128}},
        {static_cast<uint32_t>(cg::AlphaInfo::PremultipliedLast) | cg::kBitmapByteOrder32Big, {128, 0, 0, 128}},
    };
    for (const auto& c : cases) {
        auto ctx = bitmap(4, 4, c.info);
        ASSERT_TRUE(ctx) << c.info;
        ctx->setRGBFillColor(1, 0, 0, 0.5);
        ctx->fillRect({0, 0, 4, 4});
        auto* px = static_cast<uint8_t*>(ctx->data());
        for (int i = 0; i < 4; ++i) {
            if (c.info == (static_cast<uint32_t>(cg::AlphaInfo::NoneSkipFirst) | cg::kBitmapByteOrder32Little) &&
                i == 3) {
                continue;  // the skipped byte holds nothing in particular
            }
            EXPECT_NEAR(px[i], c.halfRed[i], 1) << "info " << c.info << " byte " << i;
        }
    }
    // The caller's buffer receives the drawing.
    std::vector<uint8_t> mine(4 * 4 * 4, 0);
    auto ctx = cg::Context::createBitmap(mine.data(), 4, 4, 8, 16, cg::ColorSpace::deviceRGB(), kBGRA);
    ASSERT_TRUE(ctx);
    ctx->setRGBFillColor(0, 0, 1, 1);
    ctx->fillRect({0, 0, 4, 4});
    ctx->data();
    EXPECT_EQ(mine[0], 255);
    EXPECT_EQ(mine[3], 255);
}

TEST(Context, RefusesWhatItCannotDraw) {
    auto rgb = cg::ColorSpace::deviceRGB();
    EXPECT_FALSE(cg::Context::createBitmap(nullptr, 0, 10, 8, 0, rgb, kBGRA));
    EXPECT_FALSE(cg::Context::createBitmap(nullptr, 100000, 100000, 8, 0, rgb, kBGRA));
    EXPECT_FALSE(cg::Context::createBitmap(nullptr, 10, 10, 16, 0, rgb, kBGRA));
    EXPECT_FALSE(cg::Context::createBitmap(nullptr, 10, 10, 8, 0, cg::ColorSpace::deviceGray(), kBGRA));
    EXPECT_FALSE(cg::Context::createBitmap(nullptr, 10, 10, 8, 0, rgb, static_cast<uint32_t>(cg::AlphaInfo::None)));
    EXPECT_FALSE(cg::Context::createBitmap(nullptr, 10, 10, 8, 12, rgb, kBGRA));  // rows too short
}

// Absurd numbers given to drawing calls draw nothing and leave the context usable.
TEST(Context, NonFiniteInputDrawsNothing) {
    auto ctx = bitmap(8, 8);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    ctx->setRGBFillColor(1, 0, 0, 1);
    ctx->fillRect({nan, 0, 4, 4});
    ctx->fillRect({0, 0, inf, 4});
    ctx->fillEllipseInRect({0, 0, -inf, 4});
    ctx->scaleCTM(0, 1);
    ctx->scaleCTM(nan, 1);
    ctx->concatCTM({nan, 0, 0, 1, 0, 0});
    ctx->translateCTM(inf, 0);
    ctx->setLineWidth(nan);
    ctx->setShadow({nan, 1}, 3);
    ctx->moveToPoint(nan, 0);
    ctx->addLineToPoint(0, inf);
    ctx->addArc(4, 4, nan, 0, 1, false);
    ctx->drawImage({0, 0, nan, 1}, cg::decodeImage(cgtest::fixture("rgb.png")));
    ctx->clipToRect({0, 0, 8, 8});
    auto img = ctx->createImage();
    for (std::size_t y = 0; y < 8; ++y) {
        for (std::size_t x = 0; x < 8; ++x) ASSERT_EQ(img->pixel(x, y), kClear);
    }
    // Still draws afterwards.
    ctx->fillRect({0, 0, 8, 8});
    EXPECT_PIXEL_NEAR(ctx->createImage(), 4, 4, kRed, 0);
}

TEST(Context, FillRulesAndClipping) {
    // Two nested squares in the same direction: non-zero fills the hole, even-odd leaves it.
    for (bool eo : {false, true}) {
        auto ctx = bitmap(20, 20);
        ctx->setRGBFillColor(0, 0, 1, 1);
        ctx->addRect({0, 0, 20, 20});
        ctx->addRect({5, 5, 10, 10});
        if (eo) {
            ctx->eoFillPath();
        } else {
            ctx->fillPath();
        }
        EXPECT_TRUE(ctx->isPathEmpty());
        auto img = ctx->createImage();
        EXPECT_PIXEL_NEAR(img, 1, 1, kBlue, 0);
        EXPECT_PIXEL_NEAR(img, 10, 10, eo ? kClear : kBlue, 0);
    }
    auto ctx = bitmap(20, 20);
    ctx->clipToRect({0, 0, 10, 20});  // left half
    ctx->addEllipseInRect({0, 0, 20, 20});
    ctx->addRect({5, 5, 10, 10});
    ctx->eoClip();
    ctx->setRGBFillColor(1, 0, 0, 1);
    ctx->fillRect({0, 0, 20, 20});
    auto img = ctx->createImage();
    EXPECT_PIXEL_NEAR(img, 3, 10, kRed, 0);     // in the ellipse, left of the hole
    EXPECT_PIXEL_NEAR(img, 7, 10, kClear, 0);   // in the hole
    EXPECT_PIXEL_NEAR(img, 17, 10, kClear, 0);  // right half clipped away
    EXPECT_PIXEL_NEAR(img, 0, 0, kClear, 0);    // outside the ellipse
}

// Tangent arcs go on with the current sub-path (a line to the arc's start, then the arc), so a
// rounded outline made of four of them fills whole, as the same calls on a path object do.
TEST(Context, TangentArcsContinueTheSubpath) {
    auto outline = [](auto& target) {
        target.moveToPoint(20, 4);
        target.addArcToPoint(36, 4, 36, 36, 8);
        target.addArcToPoint(36, 36, 4, 36, 8);
        target.addArcToPoint(4, 36, 4, 4, 8);
        target.addArcToPoint(4, 4, 36, 4, 8);
    };
    auto ctx = bitmap(40, 40);
    ctx->setRGBFillColor(0, 0, 1, 1);
    outline(*ctx);
    EXPECT_EQ(ctx->getPathCurrentPoint(), (cg::Point{12, 4}));
    ctx->closePath();
    ctx->fillPath();
    auto img = ctx->createImage();
    struct Case {
        int x, y;
        cg::RGBA8 expected;
    };
    const Case cases[] = {
        {20, 20, kBlue},                                                      // the middle
        {6, 20, kBlue},  {33, 20, kBlue}, {20, 6, kBlue},  {20, 33, kBlue},   // inside each side
        {8, 8, kBlue},   {31, 31, kBlue},                                     // inside the rounded corners
        {4, 4, kClear},  {35, 4, kClear}, {4, 35, kClear}, {35, 35, kClear},  // cut off by the corners
        {1, 20, kClear},                                                      // outside
    };
    for (const auto& c : cases) EXPECT_PIXEL_NEAR(img, c.x, c.y, c.expected, 0);

    auto path = cg::Path::create();
    outline(*path);
    path->closeSubpath();
    auto same = bitmap(40, 40);
    same->setRGBFillColor(0, 0, 1, 1);
    same->addPath(*path);
    same->fillPath();
    auto expected = same->createImage();
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(img->pixel(x, y), expected->pixel(x, y)) << x << "," << y;
}

TEST(Context, DashesWithCountZeroAreSolid) {
    auto strokeRow = [](std::size_t dashCount) {
        auto ctx = bitmap(40, 4);
        ctx->setRGBStrokeColor(1, 0, 0, 1);
        ctx->setLineWidth(2);
        const double dash[] = {4, 4};
        ctx->setLineDash(0, dash, dashCount);
        ctx->moveToPoint(0, 2);
        ctx->addLineToPoint(40, 2);
        ctx->strokePath();
        auto img = ctx->createImage();
        int lit = 0;
        for (std::size_t x = 0; x < 40; ++x) lit += img->pixel(x, 1)[3] > 128;
        return lit;
    };
    EXPECT_EQ(strokeRow(0), 40);
    EXPECT_EQ(strokeRow(2), 20);
}

TEST(Context, ImagesDrawUprightAndSubImages) {
    auto quad = cg::decodeImage(cgtest::fixture("rgb.png"));
    ASSERT_TRUE(quad);
    auto ctx = bitmap(32, 24);
    ctx->drawImage({0, 0, 32, 24}, quad);
    auto img = ctx->createImage();
    EXPECT_PIXEL_NEAR(img, 4, 4, kRed, 0);  // red stays top-left
    EXPECT_PIXEL_NEAR(img, 4, 20, kBlue, 0);
    auto sub = quad->createWithImageInRect({8, 6, 100, 100});
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->width(), 8u);
    EXPECT_EQ(sub->height(), 6u);
    EXPECT_PIXEL_NEAR(sub, 0, 0, (cg::RGBA8{255, 255, 255, 255}), 0);
    EXPECT_FALSE(quad->createWithImageInRect({100, 100, 4, 4}));
    EXPECT_FALSE(quad->createWithImageInRect({NAN, 0, 4, 4}));
}

// The engine's pixel buffer (little-endian words, first byte skipped) becomes an opaque image.
TEST(Context, ImagesFromRawPixels) {
    std::vector<uint32_t> words(4 * 2, 0x00ff0000u);  // red, alpha byte ignored
    auto img = cg::Image::create(4, 2, 8, 32, 16, cg::ColorSpace::deviceRGB(),
                                 static_cast<uint32_t>(cg::AlphaInfo::NoneSkipFirst) | cg::kBitmapByteOrder32Little,
                                 reinterpret_cast<const uint8_t*>(words.data()), words.size() * 4);
    ASSERT_TRUE(img);
    EXPECT_TRUE(img->isOpaque());
    EXPECT_PIXEL_NEAR(img, 3, 1, kRed, 0);
    // Too little data for the size claimed.
    EXPECT_FALSE(cg::Image::create(4, 3, 8, 32, 16, cg::ColorSpace::deviceRGB(),
                                   static_cast<uint32_t>(cg::AlphaInfo::NoneSkipFirst),
                                   reinterpret_cast<const uint8_t*>(words.data()), words.size() * 4));
}

TEST(Context, GradientsExtendOnlyWhereAsked) {
    auto g = cg::Gradient::createWithColorComponents(cg::ColorSpace::deviceRGB(), {1, 0, 0, 1, 0, 0, 1, 1}, {0, 1});
    ASSERT_TRUE(g);
    EXPECT_FALSE(cg::Gradient::createWithColorComponents(cg::ColorSpace::deviceRGB(), {1, 0, 0}, {}));
    for (unsigned options : {0u, 1u, 2u, 3u}) {
        auto ctx = bitmap(30, 4);
        ctx->drawLinearGradient(g, {10, 0}, {20, 0}, options);
        auto img = ctx->createImage();
        bool before = options & 1, after = options & 2;
        EXPECT_PIXEL_NEAR(img, 2, 2, before ? kRed : kClear, 0);
        EXPECT_PIXEL_NEAR(img, 27, 2, after ? kBlue : kClear, 0);
        auto mid = img->pixel(15, 2);
        EXPECT_NEAR(mid[0], 128, 20) << options;
        EXPECT_NEAR(mid[2], 128, 20) << options;
    }
    auto ctx = bitmap(21, 21);
    ctx->drawRadialGradient(g, {10, 10}, 0, {10, 10}, 10, 0);
    auto img = ctx->createImage();
    EXPECT_PIXEL_NEAR(img, 10, 10, kRed, 30);
    EXPECT_PIXEL_NEAR(img, 0, 0, kClear, 0);
}

// The shadow falls by its offset (up is positive in the y-up space) and is soft when blurred.
TEST(Context, ShadowsFallByTheOffsetAndBlur) {
    auto ctx = bitmap(40, 40);
    ctx->setShadowWithColor({6, -6}, 0, cg::Color::makeRGB(0, 0, 0, 1));
    ctx->setRGBFillColor(1, 0, 0, 1);
    ctx->fillRect({10, 20, 10, 10});  // rows 10..19 from the top
    auto img = ctx->createImage();
    EXPECT_PIXEL_NEAR(img, 15, 15, kRed, 0);
    EXPECT_PIXEL_NEAR(img, 24, 23, (cg::RGBA8{0, 0, 0, 255}), 0);  // right and below
    EXPECT_PIXEL_NEAR(img, 5, 5, kClear, 0);

    auto soft = bitmap(40, 40);
    soft->setShadowWithColor({0, 0}, 8, cg::Color::makeRGB(0, 0, 0, 1));
    soft->setRGBFillColor(1, 0, 0, 1);
    soft->fillRect({15, 15, 10, 10});
    auto s = soft->createImage();
    int a1 = s->pixel(12, 20)[3], a2 = s->pixel(8, 20)[3], a3 = s->pixel(3, 20)[3];
    EXPECT_GT(a1, a2);
    EXPECT_GT(a2, a3);
    EXPECT_GT(a1, 0);
    EXPECT_LT(a1, 255);
}

TEST(Path, ObjectsKeepTheirGeometry) {
    auto p = cg::Path::withRoundedRect({0, 0, 100, 50}, 10, 10);
    cg::Rect box = p->boundingBox();
    EXPECT_NEAR(box.size.width, 100, 1e-9);
    EXPECT_NEAR(box.size.height, 50, 1e-9);
    EXPECT_TRUE(p->containsPoint({50, 25}));
    EXPECT_FALSE(p->containsPoint({0.5, 0.5}));  // cut off by the corner
    EXPECT_TRUE(cg::rectIsNull(cg::Path::create()->boundingBox()));

    auto arc = cg::Path::create();
    arc->moveToPoint(0, 0);
    arc->addArcToPoint(10, 0, 10, 10, 5);
    cg::Point end = arc->currentPoint();
    EXPECT_NEAR(end.x, 10, 1e-9);
    EXPECT_NEAR(end.y, 5, 1e-9);

    auto half = cg::Path::create();
    half->addArc(0, 0, 10, 0, M_PI, false);  // through +y
    EXPECT_NEAR(half->boundingBox().origin.y, 0, 1e-9);
    auto other = cg::Path::create();
    other->addArc(0, 0, 10, 0, M_PI, true);  // through -y
    EXPECT_LT(other->boundingBox().origin.y, -9);

    const cg::AffineTransform shift = cg::affineTransformMakeTranslation(5, 5);
    auto moved = p->copyPath(&shift);
    EXPECT_TRUE(moved->containsPoint({100, 30}));
    EXPECT_FALSE(moved->containsPoint({2, 30}));
}

}  // namespace

namespace {

// Arcs added to a context join the subpath in progress, so a rounded rectangle built from a move and
// four tangent arcs (or four centred arcs) fills its middle, not just slivers at its corners.
TEST(Context, ArcsContinueTheCurrentSubpath) {
    auto tangent = [](cg::Context& ctx) {
        ctx.moveToPoint(2, 10);
        ctx.addArcToPoint(2, 18, 10, 18, 4);
        ctx.addArcToPoint(18, 18, 18, 10, 4);
        ctx.addArcToPoint(18, 2, 10, 2, 4);
        ctx.addArcToPoint(2, 2, 2, 10, 4);
    };
    auto centred = [](cg::Context& ctx) {
        ctx.moveToPoint(14, 2);
        ctx.addArc(14, 6, 4, -M_PI / 2, 0, false);
        ctx.addArc(14, 14, 4, 0, M_PI / 2, false);
        ctx.addArc(6, 14, 4, M_PI / 2, M_PI, false);
        ctx.addArc(6, 6, 4, M_PI, 3 * M_PI / 2, false);
    };
    for (auto build : {std::function<void(cg::Context&)>(tangent), std::function<void(cg::Context&)>(centred)}) {
        auto ctx = bitmap(20, 20);
        ctx->setRGBFillColor(1, 0, 0, 1);
        ctx->beginPath();
        build(*ctx);
        ctx->closePath();
        ctx->fillPath();
        auto img = ctx->createImage();
        EXPECT_PIXEL_NEAR(img, 10, 10, kRed, 0);
        EXPECT_PIXEL_NEAR(img, 3, 10, kRed, 0);
        EXPECT_PIXEL_NEAR(img, 0, 0, kClear, 0);
        EXPECT_PIXEL_NEAR(img, 2, 2, kClear, 0);  // cut by the round corner
    }
}

}  // namespace
