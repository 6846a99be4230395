// The overlay box's layout (title only, status only, long titles, first placement), its measurements
// made only when texts change, content modes, and the pixels of the ring, the marks and the backdrop.
#include <cmath>

#include "../WidgetFixture.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/ImageContext.h"
#include "widgets/hud/ZMHud.h"
#include "widgets/hud/ZMProgressHUDOverlayView.h"
#include "widgets/hud/ZMRadialProgressView.h"
#include "widgets/hud/ZMVectorImage.h"

namespace {

// Stands in for the overlay. Any state but 0 gets the same mark object, so a test can check by
// identity that the box shows it, and the centre is the middle of a 320 by 480 screen.
struct StubDelegate : ZMHudDelegate {
    cg::Point centre{160, 240};
    ns::Ref<ui::Image> mark = ZMVectorImage::vectorImageShapeOfType(0, {37, 37}, ui::Color::whiteColor());
    ns::Ref<ui::Image> hudImageForCompletionState(ZMHud&, int state) override { return state ? mark : nullptr; }
    cg::Point hudCenterPointForDisplay(ZMHud&) override { return centre; }
};

class BoxTest : public widgettest::WidgetTest {
  protected:
    // The delegate and both texts are set before the layout runs, so the frames can be read as
    // soon as the box is returned. The box starts from an empty rectangle, so no size is given to
    // it from outside.
    ns::Ref<ZMHud> makeBox(const std::string& title, const std::string& status) {
        auto box = ui::makeView<ZMHud>(cg::kRectZero);
        box->setDelegate(delegate);
        box->setTitleText(title);
        box->setMessageText(status);
        box->applyLayoutFrames();
        return box;
    }
    std::shared_ptr<StubDelegate> delegate = std::make_shared<StubDelegate>();
};

// Takes points and multiplies them by the scale to find the pixel, cutting off the fraction: x
// 14.13 at scale 2 reads column 28. Index 3 is the alpha byte, 0 to 255. The coordinates must not
// be negative, as they are cast to an unsigned type.
int alphaAt(const ns::Ref<cg::Image>& image, double x, double y, double scale = 1) {
    return image->pixel(std::size_t(x * scale), std::size_t(y * scale))[3];
}

TEST_F(BoxTest, TitleOnlyStatusOnlyAndBoth) {
    auto titled = makeBox("数据加载", "");
    // The box keeps 5 points around the title and 5 more between the title and the content. An
    // empty status takes no height, and a short title still gets a width of at least 100.
    EXPECT_EQ(titled->titleFrame().origin, (cg::Point{5, 5}));
    EXPECT_EQ(titled->contentAreaFrame().origin.y, cg::rectGetMaxY(titled->titleFrame()) + 5);
    EXPECT_EQ(titled->statusFrame().size.height, 0);
    EXPECT_GE(titled->titleFrame().size.width, 100);

    auto statusOnly = makeBox("", "请稍后...");
    // Without a title the content starts 10 points down, and the status, now the only text, is set
    // in bold.
    EXPECT_EQ(statusOnly->contentAreaFrame().origin.y, 10);
    EXPECT_TRUE(statusOnly->statusLabel()->font()->isBold());
    EXPECT_EQ(statusOnly->statusFrame().origin.y, cg::rectGetMaxY(statusOnly->contentAreaFrame()) + 5);

    auto both = makeBox("数据加载", "请稍后...");
    // Next to a title the status goes back to the regular weight, and both labels share one width
    // so that they line up.
    EXPECT_FALSE(both->statusLabel()->font()->isBold());
    EXPECT_EQ(both->titleFrame().size.width, both->statusFrame().size.width);
    // The content sits in the middle of the box.
    EXPECT_NEAR(cg::rectGetMidX(both->contentAreaFrame()), both->bounds().size.width / 2, 1);
}

TEST_F(BoxTest, LongTitlesWidenBeforeTakingThreeLines) {
    auto font = ui::Font::fontWithName("HelveticaNeue-Bold", 16);
    // Dividing a label's height by this gives its number of lines. Staying below 3 while the width
    // exceeds 100 shows that the title grew sideways before it wrapped again.
    double line = font->lineHeight();
    auto box = makeBox("A title long enough to need more than two lines at the narrowest width", "");
    EXPECT_LT(box->titleFrame().size.height / line, 3);
    EXPECT_GT(box->titleFrame().size.width, 100);

    // 200 characters, far more than fits in two lines, to reach the upper limit of 275. The limit
    // must hold both for the measured size and for the frame laid out from it.
    std::string huge;
    for (int i = 0; i < 40; ++i) huge += "word ";
    auto wide = makeBox(huge, "");
    EXPECT_LE(wide->titleLabelSizeForTitleText(huge).width, 275);
    EXPECT_LE(wide->titleFrame().size.width, 275);
}

TEST_F(BoxTest, FirstPlacementIsAboveTheScreenAndTextsAreMeasuredOnlyWhenTheyChange) {
    auto box = ui::makeView<ZMHud>(cg::kRectZero);
    box->setDelegate(delegate);
    box->setMessageText("loading");
    box->applyLayoutFrames();
    cg::Rect f = box->frame();
    // A box 100 points high gets y = -180 - 5 = -185, which puts its bottom edge at -85, out of
    // sight above the screen. Across, it is already centred on the delegate's point at 160.
    EXPECT_DOUBLE_EQ(f.origin.y, std::round(-2 * (f.size.height - 10)) - 5);
    EXPECT_NEAR(cg::rectGetMidX(f), 160, 1);

    int measured = box->measureCount();
    box->setMessageText("loading");
    EXPECT_FALSE(box->needsUpdate());  // the same text changes nothing
    // This forces a layout with unchanged texts; the count must not move, which shows that the
    // sizes are kept from one layout to the next.
    box->setNeedsUpdate(true);
    box->applyLayoutFrames();
    EXPECT_EQ(box->measureCount(), measured);
    box->setMessageText("loaded");
    EXPECT_TRUE(box->needsUpdate());
    box->applyLayoutFrames();
    EXPECT_GT(box->measureCount(), measured);
}

// A message alone is spoken as the label. Once there is a title it takes over as the label and the
// message becomes the hint.
TEST_F(BoxTest, TitleAndMessageSpeakAsLabelAndHint) {
    auto box = makeBox("", "请稍后...");
    EXPECT_EQ(box->accessibilityLabel(), "请稍后...");
    box->setTitleText("数据加载");
    box->setMessageText("还有一会儿");
    EXPECT_EQ(box->accessibilityLabel(), "数据加载");
    EXPECT_EQ(box->accessibilityHint(), "还有一会儿");
}

// Texts set one after the other, as the overlay sets them for each show: whatever the order, the title
// (when there is one) is the label with the message as its hint, and without a title the message speaks.
TEST_F(BoxTest, WhatTheBoxSpeaksFollowsTheTextsItShows) {
    // Each entry in shows is one pair of texts given to the same box, and only the result after
    // the last is checked. This catches a label or hint left over from the show before.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> shows;  // title, message
        const char* label;
        const char* hint;
    } cases[] = {
        {"the title dropped, the same message", {{"数据加载", "请稍后..."}, {"", "请稍后..."}}, "请稍后...", ""},
        {"the title dropped, a new message", {{"数据加载", "请稍后..."}, {"", "完成"}}, "完成", ""},
        {"a title added", {{"", "请稍后..."}, {"数据加载", "请稍后..."}}, "数据加载", "请稍后..."},
        {"the message dropped", {{"数据加载", "请稍后..."}, {"数据加载", ""}}, "数据加载", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No layout runs here, so what is spoken must follow from the setters alone.
        auto box = ui::makeView<ZMHud>(cg::kRectZero);
        for (const auto& [title, message] : c.shows) {
            box->setTitleText(title);
            box->setMessageText(message);
        }
        // An unset value and an empty one count as the same here.
        EXPECT_EQ(box->accessibilityLabel().value_or(""), c.label);
        EXPECT_EQ(box->accessibilityHint().value_or(""), c.hint);
    }
}

// Style 7 is tried after style 1 on purpose: the border is then 2, so leaving it alone can be told
// apart from the 0 that style 0 sets.
TEST_F(BoxTest, DisplayStyleBordersOnlyForStylesZeroAndOne) {
    auto box = makeBox("t", "");
    box->setDisplayStyle(1);
    EXPECT_DOUBLE_EQ(box->layer()->borderWidth(), 2);
    box->setDisplayStyle(7);  // stored, the border stays
    EXPECT_EQ(box->displayStyle(), 7);
    EXPECT_DOUBLE_EQ(box->layer()->borderWidth(), 2);
    box->setDisplayStyle(0);
    EXPECT_DOUBLE_EQ(box->layer()->borderWidth(), 0);
}

TEST_F(BoxTest, ContentAreaByStateAndWhatItShows) {
    // A blank 20 by 20 picture. Its size matters below, where the content area for images is 100
    // points and not the picture's 20.
    ui::graphicsBeginImageContextWithOptions({20, 20}, false, 1);
    auto picture = ui::graphicsGetImageFromCurrentImageContext();
    ui::graphicsEndImageContext();

    auto box = makeBox("t", "s");
    // A box whose style was not set shows the spinning indicator, and the area takes that
    // indicator's size.
    EXPECT_EQ(box->contentAreaFrame().size, box->activityIndicator()->bounds().size);
    EXPECT_TRUE(box->activityIndicator()->isAnimating());

    box->setProgressStyle(1);
    box->setNeedsUpdate(true);
    box->applyLayoutFrames();
    // Centring may leave a half point that making the frame integral widens by one.
    EXPECT_EQ(box->contentAreaFrame().size.height, 40);
    EXPECT_NEAR(box->contentAreaFrame().size.width, 40, 1);
    EXPECT_FALSE(box->radialProgressView()->isHidden());
    // The indicator has to stop when the ring replaces it.
    EXPECT_FALSE(box->activityIndicator()->isAnimating());

    box->setAnimationImages({picture, picture});
    box->setNeedsUpdate(true);
    box->applyLayoutFrames();
    EXPECT_EQ(box->contentAreaFrame().size.height, 100);
    EXPECT_NEAR(box->contentAreaFrame().size.width, 100, 1);
    EXPECT_FALSE(box->radialProgressView()->isHidden());  // the ring follows the style, not the images
    EXPECT_DOUBLE_EQ(box->imageView()->animationDuration(), 0.5);
    EXPECT_TRUE(box->imageView()->isAnimating());

    // A mark outranks the images and lasts one layout.
    box->setCompletionState(2);
    box->setNeedsUpdate(true);
    box->applyLayoutFrames();
    advance(0.2);
    EXPECT_EQ(box->contentAreaFrame().size.height, 37);
    EXPECT_NEAR(box->contentAreaFrame().size.width, 37, 1);
    EXPECT_EQ(box->imageView()->image(), delegate->mark);
    EXPECT_FALSE(box->imageView()->isHidden());
    EXPECT_TRUE(box->radialProgressView()->isHidden());
    // The layout has used the state up, so the next one would go back to the images.
    EXPECT_EQ(box->completionState(), 0);
}

TEST_F(BoxTest, PrepareForReuseClearsTheBoxForItsNextShow) {
    auto box = makeBox("t", "s");
    // Everything set here differs from a new box's value, so each check after prepareForReuse()
    // can tell a reset from a value that was never touched.
    box->setCompletionState(1);
    box->setVisible(true);
    box->layer()->setOpacity(0.3);
    box->layer()->setTransform(ui::transform3DMakeScale(2, 2, 1));
    box->prepareForReuse();
    EXPECT_EQ(box->titleLabel()->text(), "");
    EXPECT_EQ(box->statusLabel()->text(), "");
    EXPECT_DOUBLE_EQ(box->layer()->opacity(), 1);
    EXPECT_TRUE(ui::transform3DIsIdentity(box->layer()->transform()));
    EXPECT_EQ(box->completionState(), 0);
    EXPECT_FALSE(box->isVisible());
    EXPECT_DOUBLE_EQ(box->progress(), 0);
}

// The mode depends on how the image compares with the 100 by 100 view. Smaller both ways is
// centred, larger both ways is fitted, and anything else fills, including 200 by 50 and an exact
// match. No image counts as centred.
TEST_F(BoxTest, ContentModeForImageSize) {
    auto box = makeBox("", "s");
    box->imageView()->setFrame(cg::makeRect(0, 0, 100, 100));
    // Scale 1 makes the image's size in points equal to the width and height asked for.
    auto image = [](double w, double h) {
        ui::graphicsBeginImageContextWithOptions({w, h}, false, 1);
        auto i = ui::graphicsGetImageFromCurrentImageContext();
        ui::graphicsEndImageContext();
        return i;
    };
    struct Case {
        double w, h;
        ui::ViewContentMode mode;
    } cases[] = {
        {50, 50, ui::ViewContentMode::Center},
        {200, 150, ui::ViewContentMode::ScaleAspectFit},
        {200, 50, ui::ViewContentMode::ScaleAspectFill},
        {100, 100, ui::ViewContentMode::ScaleAspectFill},
    };
    for (const auto& c : cases) EXPECT_EQ(box->contentModeForImage(image(c.w, c.h)), c.mode) << c.w << "x" << c.h;
    EXPECT_EQ(box->contentModeForImage(nullptr), ui::ViewContentMode::Center);
}

TEST_F(BoxTest, RingAtAQuarterFillsTheTopRightQuadrant) {
    // The ring fills clockwise from the top, so 0.25 covers the top right and 0.5 adds the bottom
    // right. A progress that is not a number fills nothing, and 7 gives a full ring.
    struct Case {
        double progress;
        bool topRight, bottomRight, topLeft;
    } cases[] = {
        {0.25, true, false, false}, {0.5, true, true, false}, {NAN, false, false, false}, {7, true, true, true}};
    for (const auto& c : cases) {
        auto ring = ui::makeView<ZMRadialProgressView>(cg::makeRect(0, 0, 40, 40));
        ring->setProgress(c.progress);
        auto img = ui::Renderer::renderView(*ring, 1);
        // Points on the ring between the two ovals, at 45 degrees into each quadrant.
        double r = 16, m = 20, d = r / std::sqrt(2.0);
        // The threshold of 200 separates the filled arc from the faint track, which is painted all
        // the way round. With r = 16 the offset d is about 11.3, so the top right sample lies at
        // (31.3, 8.7).
        auto solid = [&](double x, double y) { return alphaAt(img, x, y) > 200; };
        EXPECT_EQ(solid(m + d, m - d), c.topRight) << c.progress;
        EXPECT_EQ(solid(m + d, m + d), c.bottomRight) << c.progress;
        EXPECT_EQ(solid(m - d, m - d), c.topLeft) << c.progress;
        EXPECT_GT(alphaAt(img, m - d, m - d), 20);  // the faint track
        EXPECT_EQ(alphaAt(img, m, m), 0);           // the middle stays clear
    }
}

TEST_F(BoxTest, MarksFromPointLists) {
    auto check = ZMVectorImage::vectorImageShapeOfType(ZMVectorImage::kCheckMark, {37, 37}, ui::Color::whiteColor());
    ASSERT_TRUE(check);
    EXPECT_EQ(check->size(), (cg::Size{37, 37}));
    double s = check->scale();
    // This local hides the namespace of the same name, except before "::", where lookup passes
    // over variables; that is why cg::Size still works further down.
    auto cg = check->cgImage();
    EXPECT_GT(alphaAt(cg, 14.13, 32.0, s), 128);  // just above the lowest point (14.13, 32.74)
    EXPECT_GT(alphaAt(cg, 36.3, 10.0, s), 64);    // near the long stroke's end (37, 9.87)
    // The corner at the top left lies outside the tick.
    EXPECT_EQ(alphaAt(cg, 3, 3, s), 0);
    auto x = ZMVectorImage::vectorImageShapeOfType(ZMVectorImage::kXMark, {37, 37}, ui::Color::whiteColor());
    // The two strokes cross in the middle of the 37-point square, at 18.5; near the top edge the
    // space between the arms is empty.
    EXPECT_GT(alphaAt(x->cgImage(), 18.5, 18.5, s), 200);
    EXPECT_EQ(alphaAt(x->cgImage(), 18.5, 2, s), 0);

    // A 40 by 20 request comes back as a square of 40, and the colour may be null. A zero size or
    // one that is not a number gives no image at all, and an unknown type gives an empty point
    // string.
    EXPECT_EQ(ZMVectorImage::vectorImageShapeOfType(0, {40, 20}, nullptr)->size(), (cg::Size{40, 40}));
    EXPECT_FALSE(ZMVectorImage::vectorImageShapeOfType(0, {0, 0}, nullptr));
    EXPECT_FALSE(ZMVectorImage::vectorImageShapeOfType(0, {NAN, 10}, nullptr));
    EXPECT_TRUE(ZMVectorImage::vectorPointStringForShapeType(5).empty());
}

TEST_F(BoxTest, RadialBackdropIsClearInTheMiddleAndDarkensOutwards) {
    auto backdrop = ui::makeView<ZMProgressHUDOverlayView>(cg::makeRect(0, 0, 320, 480));
    backdrop->setOverlayColor(cg::Color::makeRGB(0, 0, 0, 1));
    auto img = ui::Renderer::renderView(*backdrop, 1);
    // The outer radius is 0.66 of the view's height, here 316.8. Inside the inner radius of 50
    // nothing is painted, so the sample 45 points out is still clear.
    double end = 0.66 * 480;
    EXPECT_EQ(alphaAt(img, 160, 240), 0);
    EXPECT_EQ(alphaAt(img, 160 + 45, 240), 0);
    // Halfway between the radii is 183.4 points from the centre, where the alpha is 0.4, or 102 of
    // 255.
    EXPECT_NEAR(alphaAt(img, 160, 240 - (50 + end) / 2), 0.4 * 255, 6);
    double corner = (std::hypot(160, 240) - 50) / (end - 50);  // 0.89 of the way out
    // Past the halfway point the alpha climbs from 0.4 to 0.5. The corner is 288.4 points out,
    // which works out at about 0.479, or 122.
    EXPECT_NEAR(alphaAt(img, 0, 0), (0.4 + 0.1 * (corner - 0.5) / 0.5) * 255, 3);
    // The corner is as far out as before, but with a height of 320 the outer radius is only 211.2,
    // so the corner has the full 0.5.
    auto wide = ui::makeView<ZMProgressHUDOverlayView>(cg::makeRect(0, 0, 480, 320));
    wide->setOverlayColor(cg::Color::makeRGB(0, 0, 0, 1));
    EXPECT_NEAR(alphaAt(ui::Renderer::renderView(*wide, 1), 0, 0), 0.5 * 255, 2);  // beyond the end radius
    // Mode 1 paints an even 0.3, so even the centre is covered. The view is rendered again after
    // each change, because the image is a snapshot.
    backdrop->setOverlayMode(1);
    img = ui::Renderer::renderView(*backdrop, 1);
    EXPECT_NEAR(alphaAt(img, 160, 240), 0.3 * 255, 2);
    // A mode the view does not know paints nothing.
    backdrop->setOverlayMode(5);
    img = ui::Renderer::renderView(*backdrop, 1);
    EXPECT_EQ(alphaAt(img, 0, 0), 0);
}

}  // namespace
