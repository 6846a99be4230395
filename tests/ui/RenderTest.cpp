// Compositing views and layers into images: colours at scale, opacity, hidden layers, rounded
// corners and clipping, borders above sublayers, contents gravity, redrawing only what changed,
// the perspective warp, window levels, and the PNG helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/ui/GradientLayer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScaledPictureCache.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/Window.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/graphics/ImageContext.h"

namespace {

using namespace ui;

cg::RGBA8 px(const ns::Ref<cg::Image>& img, int x, int y) {
    return img->pixel(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
}
const cg::RGBA8 kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kClear{0, 0, 0, 0};

ns::Ref<View> colored(cg::Rect frame, const ns::Ref<Color>& c) {
    auto v = makeView(frame);
    v->setBackgroundColor(c);
    return v;
}

TEST(Render, ColoursOpacityAndHiddenAtScale) {
    auto root = colored(cg::makeRect(0, 0, 40, 20), Color::redColor());
    auto half = colored(cg::makeRect(20, 0, 20, 10), Color::blueColor());
    half->setAlpha(0.5);
    auto hidden = colored(cg::makeRect(0, 10, 20, 10), Color::blueColor());
    hidden->setHidden(true);
    root->addSubview(half);
    root->addSubview(hidden);
    auto img = Renderer::renderView(*root, 2);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width(), 80u);
    EXPECT_EQ(img->height(), 40u);
    EXPECT_EQ(px(img, 5, 5), kRed);
    EXPECT_EQ(px(img, 5, 30), kRed);  // hidden: not drawn
    auto mixed = px(img, 60, 5);
    EXPECT_NEAR(mixed[0], 128, 2);
    EXPECT_NEAR(mixed[2], 128, 2);
    EXPECT_EQ(px(img, 60, 30), kRed);
    EXPECT_FALSE(Renderer::renderView(*root, NAN));
    EXPECT_FALSE(Renderer::renderView(*makeView(cg::kRectZero), 2));
}

TEST(Render, RoundedClippingAndBorderOnTop) {
    auto root = colored(cg::makeRect(0, 0, 40, 40), Color::clearColor());
    auto box = colored(cg::makeRect(0, 0, 40, 40), Color::redColor());
    box->layer()->setCornerRadius(20);
    box->layer()->setBorderWidth(2);
    box->layer()->setBorderColor(cg::Color::makeRGB(0, 1, 0, 1));
    auto inner = colored(cg::makeRect(-10, 10, 60, 20), Color::blueColor());
    box->addSubview(inner);
    root->addSubview(box);
    auto img = Renderer::renderView(*root, 1);
    EXPECT_EQ(px(img, 1, 1), kClear);  // rounded corner: background only inside the radius
    EXPECT_EQ(px(img, 20, 20), kBlue);
    EXPECT_EQ(px(img, 1, 20), (cg::RGBA8{0, 255, 0, 255}));  // the border sits above the sublayer
    EXPECT_EQ(px(img, 20, 5), kRed);
    EXPECT_EQ(px(img, 0, 10), kBlue);  // outside the circle, not clipped
    box->setClipsToBounds(true);
    img = Renderer::renderView(*root, 1);
    EXPECT_EQ(px(img, 20, 20), kBlue);
    EXPECT_EQ(px(img, 0, 10), kClear);
}

struct Counter : View {
    int draws = 0;
    void drawRect(const cg::Rect& r) override {
        ++draws;
        Color::blueColor()->setFill();
        graphicsGetCurrentContext()->fillRect(cg::makeRect(0, 0, r.size.width / 2, r.size.height));
    }
};

TEST(Render, RedrawsOnlyWhatChanged) {
    auto root = makeView(cg::makeRect(0, 0, 20, 10));
    auto a = makeView<Counter>(cg::makeRect(0, 0, 10, 10));
    auto b = makeView<Counter>(cg::makeRect(10, 0, 10, 10));
    root->addSubview(a);
    root->addSubview(b);
    auto img = Renderer::renderView(*root, 2);
    EXPECT_EQ(a->draws, 1);
    EXPECT_EQ(b->draws, 1);
    EXPECT_EQ(px(img, 2, 10), kBlue);
    EXPECT_EQ(px(img, 16, 10), kClear);
    EXPECT_FALSE(root->layer()->backingStore());  // plain views keep no pixels
    Renderer::renderView(*root, 2);
    b->setNeedsDisplay();
    a->setCenter({5, 6});
    Renderer::renderView(*root, 2);
    EXPECT_EQ(a->draws, 1);
    EXPECT_EQ(b->draws, 2);
    // Scale-to-fill stretches the old drawing; redraw mode draws again.
    a->setBounds(cg::makeRect(0, 0, 20, 10));
    Renderer::renderView(*root, 2);
    EXPECT_EQ(a->draws, 1);
    a->setContentMode(ViewContentMode::Redraw);
    a->setBounds(cg::makeRect(0, 0, 10, 10));
    Renderer::renderView(*root, 2);
    EXPECT_EQ(a->draws, 2);
}

// Shortcuts that must not show: a translucent view whose whole drawing is its picture is painted faded
// without a group when the picture lands pixel for pixel, and a store drawn empty is not painted. Each
// case is drawn again with an empty sublayer, which takes the ordinary way, and must match exactly.
struct Blinker : View {
    bool blank = false;
    void drawRect(const cg::Rect& r) override {
        if (blank) return;
        Color::blueColor()->setFill();
        graphicsGetCurrentContext()->fillRect(cg::makeRect(1, 1, r.size.width / 2, r.size.height / 3));
    }
};

TEST(Render, FadedPicturesAndEmptyStoresLookAsTheyWouldAnyway) {
    struct Case {
        const char* what;
        cg::Rect frame;
        double alpha;
        bool blank;
    } cases[] = {
        {"faded on whole pixels", cg::makeRect(3, 2, 14, 9), 0.4, false},
        {"faded between pixels", cg::makeRect(3.25, 2.5, 14, 9), 0.4, false},
        {"opaque", cg::makeRect(3, 2, 14, 9), 1, false},
        {"drawn empty, faded", cg::makeRect(3, 2, 14, 9), 0.4, true},
        {"drawn empty", cg::makeRect(3.25, 2, 14, 9), 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = colored(cg::makeRect(0, 0, 24, 16), Color::redColor());
        auto v = makeView<Blinker>(c.frame);
        v->blank = c.blank;
        v->setAlpha(c.alpha);
        root->addSubview(v);
        auto shortcut = Renderer::renderView(*root, 2);
        v->layer()->addSublayer(Layer::layer());  // draws nothing, but the layer is no longer one picture
        auto ordinary = Renderer::renderView(*root, 2);
        ASSERT_TRUE(shortcut && ordinary);
        int worst = 0;
        EXPECT_TRUE(imagesMatch(*shortcut, *ordinary, 0, 0, &worst)) << worst;
    }
}

// A store drawn empty and then drawn again shows what it drew the second time.
TEST(Render, AStoreDrawnEmptyShowsItsNextDrawing) {
    auto root = colored(cg::makeRect(0, 0, 20, 10), Color::clearColor());
    auto v = makeView<Blinker>(cg::makeRect(0, 0, 20, 10));
    v->blank = true;
    root->addSubview(v);
    EXPECT_EQ(px(Renderer::renderView(*root, 2), 4, 4), kClear);
    v->blank = false;
    v->setNeedsDisplay();
    EXPECT_EQ(px(Renderer::renderView(*root, 2), 4, 4), kBlue);
    v->blank = true;
    v->setNeedsDisplay();
    EXPECT_EQ(px(Renderer::renderView(*root, 2), 4, 4), kClear);
}

// A view drawn before it had a size (made at zero size, placed when its data came) draws once it has
// one, and a screen that drew before sees that something changed.
TEST(Render, AViewFirstDrawnAtZeroSizeDrawsOnceItHasASize) {
    auto root = makeView(cg::makeRect(0, 0, 20, 10));
    auto a = makeView<Counter>(cg::kRectZero);
    root->addSubview(a);
    Renderer::renderView(*root, 2);
    EXPECT_EQ(a->draws, 0) << "nothing to draw at zero size";
    const auto before = Layer::changeCount();
    a->setFrame(cg::makeRect(0, 0, 10, 10));
    EXPECT_NE(Layer::changeCount(), before);
    auto img = Renderer::renderView(*root, 2);
    EXPECT_EQ(a->draws, 1);
    EXPECT_EQ(px(img, 2, 10), kBlue);
    Renderer::renderView(*root, 2);
    EXPECT_EQ(a->draws, 1) << "drawn once";
}

// Asking for layout counts as a change: a screen redraws to lay the views out.
TEST(Render, AskingForLayoutCountsAsAChange) {
    auto root = makeView(cg::makeRect(0, 0, 20, 10));
    Renderer::renderView(*root, 1);
    auto before = Layer::changeCount();
    root->setNeedsLayout();
    EXPECT_NE(Layer::changeCount(), before);
    before = Layer::changeCount();
    root->setNeedsLayout();
    EXPECT_EQ(Layer::changeCount(), before) << "already asked";
}

ns::Ref<cg::Image> solidImage(int w, int h, const cg::RGBA8& c) {
    std::vector<uint8_t> bytes(static_cast<std::size_t>(w * h * 4));
    for (std::size_t i = 0; i < bytes.size(); i += 4)
        for (int k = 0; k < 4; ++k) bytes[i + k] = c[k];
    return cg::Image::create(w, h, 8, 32, w * 4, cg::ColorSpace::deviceRGB(),
                             static_cast<uint32_t>(cg::AlphaInfo::PremultipliedLast) | cg::kBitmapByteOrder32Big,
                             bytes.data(), bytes.size());
}

struct GravityCase {
    const char* gravity;
    cg::Rect painted;  // in a 40 x 20 layer, for a 10 x 10 image
};

TEST(Render, ContentsGravity) {
    auto image = solidImage(10, 10, kRed);
    GravityCase cases[] = {
        {kGravityResize, {0, 0, 40, 20}},        {kGravityCenter, {15, 5, 10, 10}},
        {kGravityTopLeft, {0, 0, 10, 10}},       {kGravityBottomRight, {30, 10, 10, 10}},
        {kGravityResizeAspect, {10, 0, 20, 20}}, {kGravityResizeAspectFill, {0, 0, 40, 20}},
        {kGravityLeft, {0, 5, 10, 10}},
    };
    for (auto& c : cases) {
        auto l = Layer::layer();
        l->setBounds(cg::makeRect(0, 0, 40, 20));
        l->setContents(image);
        l->setContentsGravity(c.gravity);
        auto img = Renderer::renderLayer(*l, 1);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) {
                bool inside = cg::rectContainsPoint(c.painted, {x + 0.5, y + 0.5});
                ASSERT_EQ(px(img, x, y)[3], inside ? 255 : 0) << c.gravity << " at " << x << "," << y;
            }
    }
}

// Contents at a scale of 2 take half their pixel size in points.
TEST(Render, ContentsScaleSizesTheImage) {
    auto l = Layer::layer();
    l->setBounds(cg::makeRect(0, 0, 40, 20));
    l->setContents(solidImage(20, 20, kRed));
    l->setContentsGravity(kGravityCenter);
    l->setContentsScale(2);
    auto img = Renderer::renderLayer(*l, 1);
    EXPECT_EQ(px(img, 15, 5), kRed);
    EXPECT_EQ(px(img, 24, 14), kRed);
    EXPECT_EQ(px(img, 14, 5), kClear);
    EXPECT_EQ(px(img, 25, 14), kClear);
    EXPECT_EQ(px(img, 20, 4), kClear);
}

// A picture resampled to the device is drawn from a device copy, sampled by picture, scale and place
// within a pixel alone: drawn again after it was drawn elsewhere (a scrolled list) it shows exactly what
// it shows when first drawn there, and a picture put in its place is never drawn from its copy.
TEST(Render, ScaledPicturesLookTheSameWhateverWasDrawnBefore) {
    struct Case {
        const char* what;
        int w, h;
        uint8_t alpha;
        cg::Rect frame;  // points, drawn at 2x
    } cases[] = {
        {"enlarged, opaque", 12, 8, 255, cg::makeRect(3, 2 + 1.0 / 3, 15.5, 10.25)},
        {"an offer's picture", 120, 80, 255, cg::makeRect(3, 4 + 2.0 / 3, 155, 102.5)},
        {"reduced, translucent", 40, 30, 160, cg::makeRect(1.5, 0.75, 13, 9)},
        {"unscaled between pixels", 26, 18, 255, cg::makeRect(2.25, 1.75, 13, 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(static_cast<std::size_t>(c.w * c.h * 4));
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            const auto a = c.alpha;
            bytes[i] = static_cast<uint8_t>((i * 37 % 256) * a / 255);
            bytes[i + 1] = static_cast<uint8_t>((i * 11 % 256) * a / 255);
            bytes[i + 2] = static_cast<uint8_t>((i / 4 % 7 * 36) * a / 255);
            bytes[i + 3] = a;
        }
        auto picture =
            cg::Image::create(c.w, c.h, 8, 32, c.w * 4, cg::ColorSpace::deviceRGB(),
                              static_cast<uint32_t>(cg::AlphaInfo::PremultipliedLast) | cg::kBitmapByteOrder32Big,
                              bytes.data(), bytes.size());
        auto root = colored(cg::makeRect(0, 0, 160, 240), Color::blueColor());
        auto v = makeView(c.frame);  // a view's layer: moved at once, not animated
        v->layer()->setContents(picture);
        root->addSubview(v);
        for (double move : {0.5, 3.0, -1.5, 130.0}) {  // whole device pixels
            SCOPED_TRACE(move);
            ScaledPictureCache::clear();
            v->setFrame(c.frame);
            Renderer::renderView(*root, 2);
            ASSERT_EQ(ScaledPictureCache::keptCopies(), 1u);
            v->setFrame(cg::rectOffset(c.frame, 0, move));
            auto after = Renderer::renderView(*root, 2);
            ScaledPictureCache::clear();
            auto first = Renderer::renderView(*root, 2);
            ASSERT_TRUE(after && first);
            int worst = 0;
            EXPECT_TRUE(imagesMatch(*after, *first, 0, 0, &worst)) << worst;
        }
        v->layer()->setContents(solidImage(c.w, c.h, kRed));
        const cg::Rect f = v->frame();
        auto shown = Renderer::renderView(*root, 2);
        EXPECT_EQ(px(shown, int(f.origin.x + f.size.width / 2) * 2, int(f.origin.y + f.size.height / 2) * 2), kRed);
        EXPECT_EQ(px(shown, int(f.origin.x) * 2 - 1, int(f.origin.y + f.size.height / 2) * 2), kBlue);
    }
    ScaledPictureCache::clear();
}

// A square with a square hole wound the same way: the hole is filled by the non-zero rule only.
// A gradient runs between its points, its colours placed at the locations.
TEST(Render, ShapeFillRulesAndGradientPoints) {
    auto shape = ShapeLayer::layer();
    shape->setBounds(cg::makeRect(0, 0, 40, 40));
    auto path = cg::Path::withRect(cg::makeRect(0, 0, 40, 40));
    path->addRect(cg::makeRect(10, 10, 20, 20));
    shape->setPath(path);
    shape->setFillColor(cg::Color::makeRGB(1, 0, 0, 1));
    EXPECT_EQ(px(Renderer::renderLayer(*shape, 1), 20, 20), kRed);
    shape->setFillRule(kFillRuleEvenOdd);
    auto img = Renderer::renderLayer(*shape, 1);
    EXPECT_EQ(px(img, 20, 20), kClear);
    EXPECT_EQ(px(img, 5, 20), kRed);
    shape->setStrokeColor(cg::Color::makeRGB(0, 0, 1, 1));
    shape->setLineWidth(4);
    EXPECT_EQ(px(Renderer::renderLayer(*shape, 1), 11, 20), kBlue);  // the stroke lies over the fill

    auto gradient = GradientLayer::layer();
    gradient->setBounds(cg::makeRect(0, 0, 40, 10));
    gradient->setColors({cg::Color::makeRGB(1, 0, 0, 1), cg::Color::makeRGB(0, 0, 1, 1)});
    gradient->setStartPoint({0, 0.5});
    gradient->setEndPoint({1, 0.5});
    gradient->setLocations({0, 0.5});
    img = Renderer::renderLayer(*gradient, 1);
    EXPECT_GT(px(img, 1, 5)[0], 230);
    EXPECT_NEAR(px(img, 10, 5)[0], 128, 8);     // half way to the second location
    EXPECT_EQ(px(img, 10, 0), px(img, 10, 9));  // nothing changes across the line
    EXPECT_EQ(px(img, 30, 5), kBlue);           // past the last location
    gradient->setLocations({0, NAN});           // refused: the locations stay
    EXPECT_EQ(gradient->locations(), (std::vector<double>{0, 0.5}));
}

TEST(Render, MaskingClipsContentsButNotBorder) {
    auto parent = Layer::layer();
    parent->setBounds(cg::makeRect(0, 0, 40, 40));
    auto child = Layer::layer();
    child->setFrame(cg::makeRect(10, 10, 10, 10));
    child->setContents(solidImage(20, 20, kRed));
    child->setContentsGravity(kGravityCenter);
    parent->addSublayer(child);
    EXPECT_EQ(px(Renderer::renderLayer(*parent, 1), 6, 6), kRed);  // spills out unmasked
    child->setMasksToBounds(true);
    auto img = Renderer::renderLayer(*parent, 1);
    EXPECT_EQ(px(img, 6, 6), kClear);
    EXPECT_EQ(px(img, 15, 15), kRed);
}

TEST(Render, PerspectiveNarrowsTheFarSide) {
    auto root = makeView(cg::makeRect(0, 0, 200, 200));
    auto panel = colored(cg::makeRect(50, 50, 100, 100), Color::redColor());
    Transform3D t = kTransform3DIdentity;
    t.m34 = -1.0 / 300;
    panel->layer()->setTransform(transform3DRotate(t, M_PI / 4, 0, 1, 0));
    root->addSubview(panel);
    auto img = Renderer::renderView(*root, 1);
    auto columnHeight = [&](int x) {
        int n = 0;
        for (int y = 0; y < 200; ++y) n += px(img, x, y)[3] > 128;
        return n;
    };
    auto nearEdge = panel->layer()->convertPointToSuperlayer({0, 0});
    auto farEdge = panel->layer()->convertPointToSuperlayer({100, 0});
    int nearH = columnHeight(static_cast<int>(nearEdge.x) + 2), farH = columnHeight(static_cast<int>(farEdge.x) - 2);
    EXPECT_GT(nearH, 100);
    EXPECT_LT(farH, 100);
    EXPECT_NEAR(farH, 2 * (100 - farEdge.y), 3);
    // No stray column left of the projected quad (the warp's classic artefact).
    EXPECT_EQ(columnHeight(static_cast<int>(nearEdge.x) - 2), 0);
    EXPECT_EQ(px(img, 100, 100), kRed);
}

TEST(Render, ShadowFallsWhereItsOffsetSays) {
    auto root = colored(cg::makeRect(0, 0, 100, 100), Color::whiteColor());
    auto card = colored(cg::makeRect(20, 20, 40, 40), Color::redColor());
    card->layer()->setShadowOpacity(1);
    card->layer()->setShadowRadius(0);
    card->layer()->setShadowOffset({10, 10});
    root->addSubview(card);
    auto img = Renderer::renderView(*root, 1);
    EXPECT_EQ(px(img, 65, 65), (cg::RGBA8{0, 0, 0, 255}));
    EXPECT_EQ(px(img, 15, 65), (cg::RGBA8{255, 255, 255, 255}));
    EXPECT_EQ(px(img, 40, 40), kRed);
    card->layer()->setShadowPath(cg::Path::withRect(cg::makeRect(0, 0, 10, 10)));
    img = Renderer::renderView(*root, 1);
    EXPECT_EQ(px(img, 65, 65), (cg::RGBA8{255, 255, 255, 255}));
    EXPECT_EQ(px(img, 35, 35)[1], 0);  // the shadow of the path lies under the card
    // A path beyond the layer's bounds casts its whole shadow.
    card->layer()->setShadowPath(cg::Path::withRect(cg::makeRect(0, 50, 10, 10)));
    img = Renderer::renderView(*root, 1);
    EXPECT_EQ(px(img, 35, 85), (cg::RGBA8{0, 0, 0, 255}));
}

// A translucent layer fades its shadow with it, and the shadow does not show through the faded layer:
// shadow and content are one picture faded together.
TEST(Render, ALayersOpacityFadesItsShadowToo) {
    struct Case {
        double opacity;
        int shadowOnly;  // the grey of a pixel only the shadow reaches (black at full strength over white)
        int underCard;   // red over white, untouched by the shadow below it
    };
    const Case cases[] = {{1, 0, 0}, {0.5, 128, 128}, {0, 255, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opacity);
        auto root = colored(cg::makeRect(0, 0, 100, 100), Color::whiteColor());
        auto card = colored(cg::makeRect(20, 20, 40, 40), Color::redColor());
        card->layer()->setShadowOpacity(1);
        card->layer()->setShadowRadius(0);
        card->layer()->setShadowOffset({10, 10});
        card->layer()->setOpacity(c.opacity);
        root->addSubview(card);
        auto img = Renderer::renderView(*root, 1);
        EXPECT_NEAR(px(img, 65, 65)[1], c.shadowOnly, 1);
        EXPECT_EQ(px(img, 55, 55)[0], 255);
        EXPECT_NEAR(px(img, 55, 55)[1], c.underCard, 1);  // the shadow would darken it
    }
}

// Under pixels a layer paints opaquely (square backgrounds, pictures without a transparent pixel) its
// shadow is not cast (and only the pieces of the mask the rest needs are blurred). Each case is drawn
// with the opaque parts in three forms: a background, a picture that has an alpha channel but never
// uses it, and the same grey drawn by the view itself, which the renderer does not count as opaque.
// The three must match exactly.
enum class OpaqueForm { Background, Picture, Drawn };

struct GreyFill : View {
    double grey = 0;
    void drawRect(const cg::Rect&) override {
        Color::colorWithWhite(grey, 1)->setFill();
        graphicsGetCurrentContext()->fillRect(bounds());
    }
};

ns::Ref<View> opaquePart(cg::Rect frame, double g, OpaqueForm form) {
    if (form == OpaqueForm::Drawn) {
        auto v = makeView<GreyFill>(frame);
        v->grey = g;
        return v;
    }
    auto v = makeView(frame);
    if (form == OpaqueForm::Background) {
        v->setBackgroundColor(Color::colorWithWhite(g, 1));
        return v;
    }
    graphicsBeginImageContextWithOptions(frame.size, false, 2);
    Color::colorWithWhite(g, 1)->setFill();
    graphicsGetCurrentContext()->fillRect(cg::makeRect(0, 0, frame.size.width, frame.size.height));
    auto picture = graphicsGetImageFromCurrentImageContext();
    graphicsEndImageContext();
    v->layer()->setContents(picture->cgImage());
    v->layer()->setContentsScale(2);
    return v;
}

TEST(Render, AShadowUnderOpaquePartsLooksAsItWouldAnyway) {
    struct Case {
        const char* what;
        cg::Rect card;
        cg::Size offset;
        bool bar, path;
    } cases[] = {
        {"card covered whole", cg::makeRect(20, 20, 60, 60), {0, -3}, false, false},
        {"translucent bar on top, nothing at the bottom", cg::makeRect(20, 20, 60, 60), {0, -3}, true, false},
        {"card as large as the picture, covered whole", cg::makeRect(0, 0, 100, 100), {0, -3}, false, false},
        {"card as large as the picture, with a bar", cg::makeRect(0, 0, 100, 100), {2, 5}, true, false},
        {"offset between pixels", cg::makeRect(20, 20, 60, 60), {0, -0.25}, true, false},
        {"shadow path", cg::makeRect(20, 20, 60, 60), {3, 3}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ns::Ref<cg::Image> pictures[3];
        for (OpaqueForm form : {OpaqueForm::Background, OpaqueForm::Picture, OpaqueForm::Drawn}) {
            auto root = colored(cg::makeRect(0, 0, 100, 100), Color::whiteColor());
            // Like the drawer's centre: masking to bounds, no background, a shadow of its content's alpha.
            auto card = makeView(c.card);
            card->layer()->setMasksToBounds(true);
            card->layer()->setShadowOpacity(0.8);
            card->layer()->setShadowRadius(10);
            card->layer()->setShadowOffset(c.offset);
            if (c.path) card->layer()->setShadowPath(cg::Path::withRect(card->bounds()));
            const double w = c.card.size.width, h = c.card.size.height;
            card->addSubview(opaquePart(cg::makeRect(0, c.bar ? 12 : 0, w, h - (c.bar ? 20 : 0)), 0.9, form));
            if (c.bar) card->addSubview(colored(cg::makeRect(0, 0, w, 12), Color::colorWithWhite(0.5, 0.5)));
            root->addSubview(card);
            pictures[static_cast<int>(form)] = Renderer::renderView(*root, 2);
        }
        ASSERT_TRUE(pictures[0] && pictures[1] && pictures[2]);
        for (int form : {0, 1}) {
            int worst = 0;
            EXPECT_TRUE(imagesMatch(*pictures[form], *pictures[2], 0, 0, &worst)) << form << " " << worst;
        }
    }
}

// A large background is not filled where sublayers paint over it opaquely afterwards. Each case is drawn
// with the covering views in the three forms above (background and picture count as opaque, drawn does
// not) and must match exactly, the parent's own picture and border included.
TEST(Render, ABackgroundUnderOpaqueSublayersLooksAsItWouldAnyway) {
    struct Case {
        const char* what;
        std::vector<cg::Rect> covers;
        bool rounded, pattern, turned;
    } cases[] = {
        {"covered whole", {cg::makeRect(0, 0, 120, 120)}, false, false, false},
        {"covered in two parts with a gap",
         {cg::makeRect(0, 0, 120, 50), cg::makeRect(0, 60, 120, 60)},
         false,
         false,
         false},
        {"covered between pixels", {cg::makeRect(10.25, 10.25, 90.5, 90.5)}, false, false, false},
        {"reaching beyond the bounds", {cg::makeRect(-20, 30, 200, 40)}, false, false, false},
        {"rounded and masking", {cg::makeRect(0, 0, 120, 120)}, true, false, false},
        {"a pattern background", {cg::makeRect(0, 0, 60, 120)}, false, true, false},
        // Nothing counts as covered when turned; a background and a picture turned are not painted alike,
        // so only the picture is compared there.
        {"turned", {cg::makeRect(0, 0, 120, 60)}, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ns::Ref<cg::Image> pictures[3];
        for (OpaqueForm form : {OpaqueForm::Background, OpaqueForm::Picture, OpaqueForm::Drawn}) {
            auto root = colored(cg::makeRect(0, 0, 160, 160), Color::whiteColor());
            auto parent = colored(cg::makeRect(20, 20, 120, 120), Color::colorWithRed(0.2, 0.4, 0.8, 1));
            if (c.pattern) {
                graphicsBeginImageContextWithOptions({3, 3}, false, 2);
                Color::redColor()->setFill();
                graphicsGetCurrentContext()->fillRect(cg::makeRect(0, 0, 1, 3));
                auto tile = graphicsGetImageFromCurrentImageContext();
                graphicsEndImageContext();
                parent->setBackgroundColor(Color::colorWithPatternImage(tile));
            }
            if (c.rounded) {
                parent->layer()->setCornerRadius(15);
                parent->layer()->setMasksToBounds(true);
            }
            if (c.turned) parent->setTransform(cg::affineTransformMakeRotation(0.3));
            parent->layer()->setBorderWidth(2);
            parent->layer()->setBorderColor(cg::Color::makeGray(0, 1));
            for (const auto& r : c.covers) parent->addSubview(opaquePart(r, 0.6, form));
            root->addSubview(parent);
            pictures[static_cast<int>(form)] = Renderer::renderView(*root, 2);
        }
        ASSERT_TRUE(pictures[0] && pictures[1] && pictures[2]);
        for (int form : {0, 1}) {
            if (c.turned && form == 0) continue;
            int worst = 0;
            EXPECT_TRUE(imagesMatch(*pictures[form], *pictures[2], 0, 0, &worst)) << form << " " << worst;
        }
    }
}

TEST(Render, ScreenStacksWindowsByLevel) {
    Window::resetForTesting();
    auto overlay = makeView<Window>(cg::makeRect(0, 0, 320, 20));
    overlay->setWindowLevel(kWindowLevelStatusBar);
    overlay->setBackgroundColor(Color::blueColor());
    overlay->setHidden(false);
    overlay->makeKeyAndVisible();
    auto app = makeView<Window>(cg::makeRect(0, 0, 320, 480));
    app->setBackgroundColor(Color::redColor());
    app->makeKeyAndVisible();
    EXPECT_TRUE(app->isKeyWindow());
    EXPECT_FALSE(overlay->isKeyWindow());
    auto img = Renderer::renderScreen({320, 480}, 2);
    EXPECT_EQ(px(img, 10, 10), kBlue);
    EXPECT_EQ(px(img, 10, 100), kRed);
    overlay->setHidden(true);
    img = Renderer::renderScreen({320, 480}, 2);
    EXPECT_EQ(px(img, 10, 10), kRed);
}

TEST(RenderPNG, RoundTripsAndCompares) {
    auto img = Renderer::renderView(*colored(cg::makeRect(0, 0, 8, 8), Color::redColor()), 1);
    std::string path = ::testing::TempDir() + "ui-render-roundtrip.png";
    ASSERT_TRUE(writePNG(img, path));
    auto back = readPNG(path);
    ASSERT_TRUE(back);
    EXPECT_TRUE(imagesMatch(*img, *back, 0, 0));
    auto other = Renderer::renderView(*colored(cg::makeRect(0, 0, 8, 8), Color::blueColor()), 1);
    int worst = 0;
    EXPECT_FALSE(imagesMatch(*img, *other, 8, 0.01, &worst));
    EXPECT_EQ(worst, 255);
    EXPECT_FALSE(
        imagesMatch(*img, *Renderer::renderView(*colored(cg::makeRect(0, 0, 8, 9), Color::redColor()), 1), 255, 1));
    EXPECT_FALSE(readPNG(path + ".missing"));
    EXPECT_FALSE(writePNG(nullptr, path));
    EXPECT_FALSE(writePNG(img, "/nonexistent-folder/x.png"));
    std::remove(path.c_str());
}

}  // namespace

namespace {
TEST(Windows, OverlayTakesTouchesWithoutBeingKey) {
    ui::Window::resetForTesting();
    auto app = ui::makeView<ui::Window>(cg::makeRect(0, 0, 320, 480));
    auto overlay = ui::makeView<ui::Window>(cg::makeRect(0, 0, 320, 20));
    overlay->setWindowLevel(ui::kWindowLevelStatusBar);
    EXPECT_EQ(ui::Window::windows().size(), 2u);
    EXPECT_TRUE(ui::Window::visibleWindows().empty());
    EXPECT_EQ(ui::Window::hitTestScreen({10, 10}, nullptr), nullptr);
    app->makeKeyAndVisible();
    overlay->setHidden(false);
    EXPECT_EQ(ui::Window::keyWindow(), app.get());
    EXPECT_EQ(ui::Window::hitTestScreen({10, 10}, nullptr), overlay.get());
    EXPECT_EQ(ui::Window::hitTestScreen({10, 100}, nullptr), app.get());
    overlay.reset();
    EXPECT_EQ(ui::Window::windows().size(), 1u);
}
}  // namespace
