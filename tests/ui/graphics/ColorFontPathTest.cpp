/*
 * Checks colours, fonts, text measuring and Bézier paths, partly through their accessors and
 * partly by drawing into an image context and reading pixels back. Drawing goes through a shared
 * current context: begin one, set the fill or stroke colour, draw, fetch the image, then end it.
 * Colours and paths carry no context of their own, so that order matters. Invalid input is
 * expected to give a null object, false or a zero size.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/graphics/BezierPath.h"
#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/graphics/ImageContext.h"
#include "platform/ui/graphics/StringDrawing.h"
#include "tests/cg/Support.h"

namespace {

TEST(UIColor, NamedColoursAndComponents) {
    // The white field is the expected result of getWhite: true for the greys, including clear, and
    // false for colours with a hue. The greys must still answer getRed, with their white value
    // repeated in all three components.
    struct Case {
        ns::Ref<ui::Color> color;
        double r, g, b, a;
        bool white;
    };
    const Case cases[] = {
        {ui::Color::blackColor(), 0, 0, 0, 1, true},        {ui::Color::whiteColor(), 1, 1, 1, 1, true},
        {ui::Color::grayColor(), 0.5, 0.5, 0.5, 1, true},   {ui::Color::clearColor(), 0, 0, 0, 0, true},
        {ui::Color::redColor(), 1, 0, 0, 1, false},         {ui::Color::orangeColor(), 1, 0.5, 0, 1, false},
        {ui::Color::brownColor(), 0.6, 0.4, 0.2, 1, false},
    };
    for (const auto& c : cases) {
        double r, g, b, a;
        ASSERT_TRUE(c.color->getRed(&r, &g, &b, &a)) << c.color->description();
        EXPECT_DOUBLE_EQ(r, c.r);
        EXPECT_DOUBLE_EQ(g, c.g);
        EXPECT_DOUBLE_EQ(b, c.b);
        EXPECT_DOUBLE_EQ(a, c.a);
        double w;
        // This call also writes to a, so it has to follow the alpha check above.
        EXPECT_EQ(c.color->getWhite(&w, &a), c.white) << c.color->description();
    }
    EXPECT_EQ(ui::Color::redColor()->description(), "UIDeviceRGBColorSpace 1 0 0 1");
    // A grey reports its white value and alpha, two numbers where an RGB colour has four.
    EXPECT_EQ(ui::Color::grayColor()->description(), "UIDeviceWhiteColorSpace 0.5 1");
    EXPECT_TRUE(ui::Color::redColor()->isEqual(*ui::Color::colorWithRed(1, 0, 0, 1)));
    EXPECT_EQ(ui::Color::redColor()->colorWithAlphaComponent(0.25)->CGColor()->alpha(), 0.25);
}

// A pattern colour tiles its image from the top-left, one tile per image size in points.
TEST(UIColor, PatternImagesTile) {
    // One red and one blue pixel, four bytes each with alpha last, which makes a row of 8 bytes.
    const uint8_t px[] = {255, 0, 0, 255, 0, 0, 255, 255};
    // At scale 2 the 2 x 1 pixel image measures 1 x 0.5 points.
    auto tile =
        ui::Image::imageWithCGImage(cg::Image::create(2, 1, 8, 32, 8, cg::ColorSpace::deviceRGB(),
                                                      static_cast<uint32_t>(cg::AlphaInfo::Last), px, sizeof px),
                                    2);
    auto pattern = ui::Color::colorWithPatternImage(tile);
    ASSERT_TRUE(pattern);
    // A pattern has no single set of components, so the call reports false; null output pointers
    // are accepted.
    EXPECT_FALSE(pattern->getRed(nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(ui::Color::colorWithPatternImage(nullptr));
    // 6 x 2 points at scale 2 give a bitmap of 12 x 4 pixels.
    ui::graphicsBeginImageContextWithOptions({6, 2}, false, 2);
    pattern->setFill();
    ui::graphicsGetCurrentContext()->fillRect({0, 0, 6, 2});
    // Fetched before the context ends, since afterwards it is no longer the current one.
    auto out = ui::graphicsGetImageFromCurrentImageContext()->cgImage();
    ui::graphicsEndImageContext();
    // A scale-2 tile is one device pixel per image pixel, repeated across and down.
    EXPECT_PIXEL_NEAR(out, 0, 0, (cg::RGBA8{255, 0, 0, 255}), 0);
    // The tile is two pixels wide and one high, so only the column decides the colour: odd columns
    // are blue and even ones red, in every row.
    EXPECT_PIXEL_NEAR(out, 1, 3, (cg::RGBA8{0, 0, 255, 255}), 0);
    EXPECT_PIXEL_NEAR(out, 10, 2, (cg::RGBA8{255, 0, 0, 255}), 0);
}

TEST(UIFont, SystemFontsAndNames) {
    auto regular = ui::Font::systemFontOfSize(14), bold = ui::Font::boldSystemFontOfSize(14);
    ASSERT_TRUE(regular);
    ASSERT_TRUE(bold);
    EXPECT_FALSE(regular->isBold());
    EXPECT_TRUE(bold->isBold());
    EXPECT_EQ(regular->pointSize(), 14);
    EXPECT_NEAR(regular->lineHeight(), 17, 1);
    EXPECT_GT(regular->ascender(), 0);
    // Metrics are signed from the baseline, so the descender is negative.
    EXPECT_LT(regular->descender(), 0);
    // A font's own name must lead back to a font.
    EXPECT_TRUE(ui::Font::fontWithName(regular->fontName(), 12));
    EXPECT_TRUE(ui::Font::fontWithName("WenQuanYi Micro Hei-Bold", 12)->isBold());
    // An unknown name gives null, not a substitute font.
    EXPECT_FALSE(ui::Font::fontWithName("NoSuchFont", 12));
    EXPECT_TRUE(ui::Font::fontWithName("HelveticaNeue-Bold", 16)->isBold());
    EXPECT_FALSE(ui::Font::fontWithName("HelveticaNeue-Light", 16)->isBold());
    EXPECT_FALSE(ui::Font::fontWithName("HelveticaNeue", 16));
    EXPECT_FALSE(ui::Font::systemFontOfSize(NAN));
    EXPECT_FALSE(ui::Font::systemFontOfSize(0));
    EXPECT_EQ(regular->fontWithSize(20)->pointSize(), 20);
}

// These characters are as wide as the point size, so four take 4 * 14 = 56.
TEST(StringDrawing, SizesMatchTheLayout) {
    auto f = ui::Font::systemFontOfSize(14);
    EXPECT_EQ(ui::sizeWithFont("资讯供应", f), (cg::Size{56, 17}));
    cg::Size wrapped = ui::sizeWithFont("资讯供应求购商家消息更多", f, cg::Size{60, 1000}, ui::LineBreakMode::WordWrap);
    // A fifth character would need 70 of the 60 points. The height is 50, not 3 * 17 = 51, so
    // lines are not rounded up one by one before they are added.
    EXPECT_EQ(wrapped, (cg::Size{56, 50}));  // four characters a line, three lines
    // The overload with a plain width measures a single line; the full text would need 12 * 14 =
    // 168, so it is cut to fit.
    cg::Size oneLine = ui::sizeWithFont("资讯供应求购商家消息更多", f, 60.0, ui::LineBreakMode::TailTruncation);
    EXPECT_EQ(oneLine.height, 17);
    EXPECT_LE(oneLine.width, 60);
    EXPECT_EQ(ui::sizeWithFont("abc", nullptr), cg::kSizeZero);
    EXPECT_EQ(ui::drawInRect("abc", {0, 0, 10, 10}, f), cg::kSizeZero);  // no context
}

TEST(BezierPath, RoundedRectsArcsAndDrawing) {
    auto p = ui::BezierPath::bezierPathWithRoundedRect({0, 0, 40, 20}, 30);  // radius clamped to 10
    EXPECT_TRUE(p->containsPoint({20, 10}));
    // The corner's centre is (10, 10), and (1, 1) lies about 12.7 from it, beyond the radius of
    // 10.
    EXPECT_FALSE(p->containsPoint({1, 1}));
    EXPECT_NEAR(p->bounds().size.width, 40, 1e-9);
    auto some = ui::BezierPath::bezierPathWithRoundedRect({0, 0, 40, 20}, ui::kRectCornerTopLeft, {10, 10});
    EXPECT_FALSE(some->containsPoint({1, 1}));
    EXPECT_TRUE(some->containsPoint({39.5, 0.5}));  // square corner
    // Clockwise on screen (y-down) from angle 0 to pi passes through +y.
    auto arc = ui::BezierPath::bezierPathWithArcCenter({0, 0}, 10, 0, M_PI, true);
    EXPECT_NEAR(arc->bounds().origin.y, 0, 1e-9);
    EXPECT_NEAR(cg::rectGetMaxY(arc->bounds()), 10, 1e-9);

    // Scale 1 makes points and pixels coincide, and the non-opaque context starts out transparent,
    // which the last check relies on.
    ui::graphicsBeginImageContextWithOptions({20, 20}, false, 1);
    ui::Color::blueColor()->setFill();
    ui::BezierPath::bezierPathWithOvalInRect({0, 0, 20, 20})->fill();
    auto ring = ui::BezierPath::bezierPathWithRect({0, 0, 20, 20});
    // A stroke is centred on its path, so 2 of the 4 points fall inside the image and cover pixels
    // 0 and 1 along the left edge.
    ring->lineWidth = 4;
    ui::Color::redColor()->setStroke();
    // Stroked after the fill, so red covers the blue oval at (0, 10).
    ring->stroke();
    auto out = ui::graphicsGetImageFromCurrentImageContext()->cgImage();
    ui::graphicsEndImageContext();
    EXPECT_PIXEL_NEAR(out, 10, 10, (cg::RGBA8{0, 0, 255, 255}), 0);
    EXPECT_PIXEL_NEAR(out, 0, 10, (cg::RGBA8{255, 0, 0, 255}), 0);
    // The pixel's inner corner (3, 3) is about 9.9 from the centre, just within the oval's radius
    // of 10, so a trace of alpha is allowed.
    EXPECT_LT(out->pixel(2, 2)[3], 8);  // outside oval and stroke
}

}  // namespace
