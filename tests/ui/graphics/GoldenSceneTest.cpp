// The scene of every drawing primitive, compared with the frozen picture in tests/golden/cg.
// scripts/regen-golden rewrites the picture on purpose (TD_REGEN_GOLDEN=1); every run also writes
// the scene it drew to golden-scene.png in the working folder, for a person to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "platform/cg/ImageSource.h"
#include "platform/ui/graphics/BezierPath.h"
#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/graphics/ImageContext.h"
#include "platform/ui/graphics/ScreenScale.h"
#include "platform/ui/graphics/StringDrawing.h"
#include "tests/cg/Support.h"
#include "tests/support/SourceDir.h"

namespace {

// Where the blurred shadow falls (points): compared with a wider tolerance.
const cg::Rect kShadowArea{10, 150, 140, 70};

// Visits the five tips in steps of 144 degrees, beginning at the top, so the outline crosses
// itself and winds twice round the middle. That double winding is what makes the two fill rules
// differ. For star(40, 40, 30) the first tip is (40, 10).
ns::Ref<cg::Path> star(double cx, double cy, double r) {
    auto p = cg::Path::create();
    for (int i = 0; i < 5; ++i) {
        double a = -M_PI / 2 + i * 4 * M_PI / 5;
        if (i == 0) {
            p->moveToPoint(cx + r * std::cos(a), cy + r * std::sin(a));
        } else {
            p->addLineToPoint(cx + r * std::cos(a), cy + r * std::sin(a));
        }
    }
    p->closeSubpath();
    return p;
}

ns::Ref<ui::Image> drawScene() {
    // 320 by 240 points at scale 2 give 640 by 480 pixels. The comparison below turns pixels back
    // into points with the same factor, so the two must change together.
    ui::graphicsBeginImageContextWithOptions({320, 240}, true, 2);
    auto ctx = ui::graphicsGetCurrentContext();
    ui::Color::whiteColor()->setFill();
    ctx->fillRect({0, 0, 320, 240});

    // Fill rules: the same star, non-zero (solid) and even-odd (hollow centre).
    ctx->setRGBFillColor(0.1, 0.3, 0.8, 1);
    ctx->addPath(*star(40, 40, 30));
    ctx->fillPath();
    ctx->setRGBFillColor(0.1, 0.6, 0.2, 1);
    ctx->addPath(*star(110, 40, 30));
    ctx->eoFillPath();

    // Joins, caps and a dash.
    const cg::LineJoin joins[] = {cg::LineJoin::Miter, cg::LineJoin::Round, cg::LineJoin::Bevel};
    ctx->setRGBStrokeColor(0.2, 0.2, 0.2, 1);
    ctx->setLineWidth(8);
    // The three peaks start at x = 160, 210 and 260, each 40 points wide, so even the last, with
    // its 8-point line, stays inside the 320-point scene.
    for (int i = 0; i < 3; ++i) {
        ctx->setLineJoin(joins[i]);
        double x = 160 + i * 50;
        ctx->moveToPoint(x, 60);
        ctx->addLineToPoint(x + 20, 15);
        ctx->addLineToPoint(x + 40, 60);
        ctx->strokePath();
    }
    ctx->setLineWidth(4);
    ctx->setLineCap(cg::LineCap::Round);
    const double dash[] = {10, 8};
    // 10 points on and 8 off. The round caps add 2 points at each end of a dash, so about 4 points
    // of gap remain visible.
    ctx->setLineDash(0, dash, 2);
    ctx->setRGBStrokeColor(0.8, 0.1, 0.1, 1);
    ctx->moveToPoint(10, 85);
    ctx->addCurveToPoint(80, 65, 120, 105, 310, 85);
    ctx->strokePath();
    // Dash and cap were set outside a save and restore pair, so they are put back by hand or they
    // would carry over to later strokes.
    ctx->setLineDash(0, nullptr, 0);
    ctx->setLineCap(cg::LineCap::Butt);

    // Clipping: stripes seen through a circle.
    ctx->saveGState();
    ctx->addEllipseInRect({20, 100, 40, 40});
    ctx->clip();
    ctx->setRGBFillColor(0.9, 0.5, 0.1, 1);
    // Stripes start at x = 20, 30 and so on to 90, but the circle ends at x = 60. The last four
    // fall outside it and must leave no mark.
    for (int i = 0; i < 8; ++i) ctx->fillRect({20.0 + i * 10, 100, 5, 40});
    ctx->restoreGState();

    // Gradients: linear through a rounded clip, radial in a circle.
    auto linear = cg::Gradient::createWithColorComponents(cg::ColorSpace::deviceRGB(),
                                                          {0.95, 0.95, 1, 1, 0.3, 0.4, 0.9, 1}, {0, 1});
    ctx->saveGState();
    ui::BezierPath::bezierPathWithRoundedRect({80, 100, 90, 40}, 10)->addClip();
    ctx->drawLinearGradient(linear, {0, 100}, {0, 140}, 0);
    ctx->restoreGState();
    auto radial =
        cg::Gradient::createWithColorComponents(cg::ColorSpace::deviceRGB(), {1, 1, 0.6, 1, 0.8, 0.2, 0.2, 1}, {0, 1});
    ctx->saveGState();
    ctx->addEllipseInRect({190, 100, 40, 40});
    ctx->clip();
    // The end circle shares its centre with the clip circle and is 2 points larger in radius (22
    // against 20), so the colours reach the clip's edge.
    ctx->drawRadialGradient(radial, {205, 112}, 2, {210, 120}, 22, cg::kGradientDrawsAfterEndLocation);
    ctx->restoreGState();

    // A rounded button with a blurred shadow falling down and right.
    ctx->saveGState();
    // The offset moves the button's shape to x 24-134 and y 164-204, at least 14 points inside
    // kShadowArea on every side, which leaves room for the blur. Moving the button or widening the
    // blur means checking that rectangle again.
    ctx->setShadowWithColor({4, 4}, 8, cg::Color::makeRGB(0, 0, 0, 0.6));
    ui::Color::colorWithRed(0.2, 0.6, 0.9, 1)->setFill();
    ui::BezierPath::bezierPathWithRoundedRect({20, 160, 110, 40}, 12)->fill();
    // Ends the shadow before the label is drawn, or the text would cast one too.
    ctx->restoreGState();
    ui::Color::whiteColor()->setFill();
    ui::drawInRect("按钮 Button", {20, 170, 110, 20}, ui::Font::boldSystemFontOfSize(16),
                   ui::LineBreakMode::TailTruncation, ui::TextAlignment::Center);

    // Wrapped Chinese text.
    ui::Color::blackColor()->setFill();
    ui::drawInRect("企业供求信息发布平台，商家展示产品并联系客户，获取行业资讯。", {160, 150, 150, 80},
                   ui::Font::systemFontOfSize(14), ui::LineBreakMode::WordWrap, ui::TextAlignment::Left);

    // A stretchable image and a scaled picture.
    auto stretch = ui::Image::imageWithContentsOfFile(cgtest::fixturePath("named/stretch.png"));
    stretch->stretchableImage(4, 4)->drawInRect({250, 100, 60, 20});
    auto quad = ui::Image::imageWithCGImage(cg::decodeImage(cgtest::fixture("rgb.png")), 1);
    // Without smoothing, each source pixel becomes a hard-edged block: the 16 by 12 picture fills
    // 64 by 48 pixels, four across and four down for each.
    ctx->setInterpolationQuality(cg::InterpolationQuality::None);
    quad->drawInRect({250, 125, 32, 24});

    // The picture must be taken while the context is still current, before the call that ends it.
    auto image = ui::graphicsGetImageFromCurrentImageContext();
    ui::graphicsEndImageContext();
    return image;
}

// Replaces an existing file. The folder must already exist, since opening a stream creates none.
void writeFile(const std::string& path, const ns::Ref<ns::Data>& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data->bytes()), static_cast<std::streamsize>(data->length()));
}

TEST(GoldenScene, MatchesTheFrozenPicture) {
    // Set before drawing, because loading an image file by path picks its "@2x" sibling according
    // to this scale.
    ui::setMainScreenScaleForTesting(2);
    auto scene = drawScene();
    ASSERT_TRUE(scene);
    auto png = ui::imagePNGRepresentation(scene);
    ASSERT_TRUE(png);
    writeFile(td::drawnPicturesDir() + "/golden-scene.png", png);
    std::string golden = td::sourceDir() + "/tests/golden/cg/scene.png";
    // Only the exact value "1" rewrites the picture; an unset variable is tested first because a
    // string cannot be built from null.
    if (const char* regen = std::getenv("TD_REGEN_GOLDEN"); regen && std::string(regen) == "1") {
        writeFile(golden, png);
        GTEST_SKIP() << "golden picture rewritten: " << golden;
    }
    auto expected = cg::decodeImage(cgtest::readBytes(golden));
    ASSERT_TRUE(expected) << "no golden picture; run scripts/regen-golden";
    auto actual = scene->cgImage();
    // The loop below reads both pictures within the bounds of the drawn one, so unequal sizes must
    // stop the test here.
    ASSERT_EQ(actual->width(), expected->width());
    ASSERT_EQ(actual->height(), expected->height());
    int worst = 0, worstInShadow = 0;
    for (std::size_t y = 0; y < actual->height(); ++y) {
        for (std::size_t x = 0; x < actual->width(); ++x) {
            auto a = actual->pixel(x, y), e = expected->pixel(x, y);
            int d = 0;
            // The difference of a pixel is its worst channel, not a sum: (10, 20, 30, 255) against
            // (12, 20, 25, 255) counts as 5.
            for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(a[c]) - int(e[c])));
            // Pixel (20, 300) is point (10, 150), the top left corner of the shadow area.
            bool inShadow = cg::rectContainsPoint(kShadowArea, {x / 2.0, y / 2.0});
            (inShadow ? worstInShadow : worst) = std::max(inShadow ? worstInShadow : worst, d);
        }
    }
    EXPECT_LE(worst, 3) << "scene differs from " << golden << "; see golden-scene.png";
    EXPECT_LE(worstInShadow, 12) << "shadow differs from " << golden << "; see golden-scene.png";
}

}  // namespace
