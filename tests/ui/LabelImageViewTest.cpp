// Labels (sizing, wrapping Chinese text, redraw only on change, colours by state) and image views
// (each content mode, highlighted image, frame animation on the manual clock).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/ns/Clock.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/graphics/ImageContext.h"

namespace {

using namespace ui;

// Renders labels and image views into bitmaps and checks the pixels, along with the sizes and
// states the views report. Two helpers reduce a rendered image to a count or a far corner of one
// colour, and twoTone draws the small picture that the image view cases scale, place and swap. A
// subclass of the label counts its draws, so one render shows both the colours and whether drawing
// ran. The animation case sets the shared clock before rendering and returns it to monotonic time
// at its end.
const char* kChinese = "汇集各地供应与求购信息，按行业分类浏览，随时联系商家。";

TEST(Label, SizesToOneLineOrWrapsWithinTheWidth) {
    auto l = makeView<Label>(cg::makeRect(0, 0, 100, 20));
    l->setText(kChinese);
    l->setFont(Font::systemFontOfSize(15));
    double line = l->font()->lineHeight();
    // The height passed is 0, yet the results below are one, two or more lines tall, so just the
    // width limits the measurement.
    auto one = l->sizeThatFits({100, 0});
    EXPECT_GT(one.width, 300);  // one line ignores the width
    EXPECT_NEAR(one.height, line, 2);
    l->setNumberOfLines(0);
    auto wrapped = l->sizeThatFits({100, 0});
    EXPECT_LE(wrapped.width, 100);
    // The unwrapped text is wider than 300, so lines of at most 100 need more than three; the 2 is
    // slack against the exact line height.
    EXPECT_GE(wrapped.height, 3 * line - 2);
    l->setNumberOfLines(2);
    auto two = l->sizeThatFits({100, 0});
    EXPECT_NEAR(two.height, 2 * line, 2);
    l->setNumberOfLines(-1);  // refused
    EXPECT_EQ(l->numberOfLines(), 2);
    // Sizing to fit uses the label's own width, still 100 here, so it must give the same size as
    // the two-line measurement above.
    l->sizeToFit();
    EXPECT_EQ(l->bounds().size, two);
    l->setText("");
    // Empty text measures zero in both directions, not the height of one blank line.
    EXPECT_EQ(l->sizeThatFits({100, 0}), (cg::Size{0, 0}));
}

// Still draws through Label, so the pixels stay real while the count tells a redraw from a render
// that reuses the earlier drawing.
struct CountingLabel : Label {
    int draws = 0;
    void drawRect(const cg::Rect& r) override {
        ++draws;
        Label::drawRect(r);
    }
};

// Share of pixels whose colour is close to `rgb` and mostly opaque.
int countColour(const ns::Ref<cg::Image>& img, int r, int g, int b) {
    // The result is an absolute number, so the thresholds in the tests depend on the render size:
    // 120 x 30 points at scale 2 give 240 x 120 pixels.
    int n = 0;
    for (std::size_t y = 0; y < img->height(); ++y)
        for (std::size_t x = 0; x < img->width(); ++x) {
            auto p = img->pixel(x, y);
            // A channel may differ by up to 39: for 255, 0, 0 a red of 230 counts and 210 does
            // not. The alpha limit leaves out faint glyph edges.
            if (p[3] > 200 && std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40) ++n;
        }
    return n;
}

TEST(Label, RedrawsOnlyOnChangeAndColoursByState) {
    auto l = makeView<CountingLabel>(cg::makeRect(0, 0, 120, 30));
    l->setText("商家");
    l->setTextColor(Color::redColor());
    l->setHighlightedTextColor(Color::blueColor());
    auto img = Renderer::renderView(*l, 2);
    EXPECT_EQ(l->draws, 1);
    EXPECT_GT(countColour(img, 255, 0, 0), 20);
    EXPECT_EQ(countColour(img, 0, 0, 255), 0);
    l->setText("商家");  // the same text: nothing to redraw
    // The image is thrown away; the render just gives the label a chance to draw, which the
    // counter would show.
    Renderer::renderView(*l, 2);
    EXPECT_EQ(l->draws, 1);
    // Highlighting has to ask for a redraw by itself. Finding no red afterwards shows that the
    // text changed colour and was not drawn over the old one.
    l->setHighlighted(true);
    img = Renderer::renderView(*l, 2);
    EXPECT_EQ(l->draws, 2);
    EXPECT_GT(countColour(img, 0, 0, 255), 20);
    EXPECT_EQ(countColour(img, 255, 0, 0), 0);
}

// The far corner of the pixels of one colour (-1, -1 when none).
std::pair<int, int> farCorner(const ns::Ref<cg::Image>& img, int r, int g, int b) {
    // The two maxima are taken separately, so the corner need not be a pixel of the colour:
    // matches at (5, 1) and (2, 7) give (5, 7).
    std::pair<int, int> corner{-1, -1};
    for (std::size_t y = 0; y < img->height(); ++y)
        for (std::size_t x = 0; x < img->width(); ++x) {
            auto p = img->pixel(x, y);
            if (p[3] > 200 && std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40)
                corner = {std::max(corner.first, int(x)), std::max(corner.second, int(y))};
        }
    return corner;
}

// The shadow is the text again in its colour, moved by the offset (a positive height falls downwards).
TEST(Label, ShadowFollowsTheOffset) {
    auto l = makeView<Label>(cg::makeRect(0, 0, 120, 30));
    l->setText("商家");
    l->setTextColor(Color::blueColor());
    EXPECT_EQ(farCorner(Renderer::renderView(*l, 1), 255, 0, 0).first, -1);  // no shadow colour: none
    l->setShadowColor(Color::redColor());
    l->setShadowOffset({3, 2});
    auto img = Renderer::renderView(*l, 1);
    // Text and shadow have the same shape, so the distance between their far corners is the
    // offset. As it points right and down, the shadow sticks out past the text there.
    auto text = farCorner(img, 0, 0, 255), shadow = farCorner(img, 255, 0, 0);
    ASSERT_GE(text.first, 0);
    EXPECT_NEAR(shadow.first - text.first, 3, 1);
    EXPECT_NEAR(shadow.second - text.second, 2, 1);
    l->setShadowOffset({NAN, 1});  // refused: the offset stays
    EXPECT_EQ(l->shadowOffset().width, 3);
}

// A 20 x 10 point picture at scale 1: red on the left half, blue on the right.
ns::Ref<Image> twoTone(const ns::Ref<Color>& left = Color::redColor(),
                       const ns::Ref<Color>& right = Color::blueColor()) {
    // At scale 1 a point is a pixel, so the tests can work out pixel positions straight from these
    // rectangles.
    graphicsBeginImageContextWithOptions({20, 10}, false, 1);
    left->setFill();
    graphicsGetCurrentContext()->fillRect(cg::makeRect(0, 0, 10, 10));
    right->setFill();
    graphicsGetCurrentContext()->fillRect(cg::makeRect(10, 0, 10, 10));
    // The picture is taken while its context is still current, before the end call below closes
    // it.
    auto img = graphicsGetImageFromCurrentImageContext();
    graphicsEndImageContext();
    return img;
}

struct ModeCase {
    ViewContentMode mode;
    cg::Rect red;  // where red shows in a 40 x 40 view
    cg::Rect blue;
};

// Matches points less than 2.5 from an edge line and beside that edge. For an edge at x = 20 the
// pixel centres 18.5 to 21.5 match, while 17.5 and 22.5 are still compared.
bool nearEdge(const cg::Rect& r, cg::Point p) {
    bool inX = p.x > r.origin.x - 1 && p.x < r.origin.x + r.size.width + 1;
    bool inY = p.y > r.origin.y - 1 && p.y < r.origin.y + r.size.height + 1;
    auto close = [](double a, double b) { return std::abs(a - b) < 2.5; };  // filtering blends ~2 pixels
    return (inY && (close(p.x, r.origin.x) || close(p.x, r.origin.x + r.size.width))) ||
           (inX && (close(p.y, r.origin.y) || close(p.y, r.origin.y + r.size.height)));
}

TEST(ImageView, ContentModesPlaceTheImage) {
    auto image = twoTone();
    // Aspect fit scales 20 x 10 by 2 to 40 x 20 and centres it at y = 10. Aspect fill scales by 4
    // to 80 x 40, from x = -20 to 60, so each half shows 20 of its 40 points. Center keeps the
    // size and starts at (10, 15).
    ModeCase cases[] = {
        {ViewContentMode::ScaleToFill, {0, 0, 20, 40}, {20, 0, 20, 40}},
        {ViewContentMode::ScaleAspectFit, {0, 10, 20, 20}, {20, 10, 20, 20}},
        {ViewContentMode::ScaleAspectFill, {0, 0, 20, 40}, {20, 0, 20, 40}},  // 80 wide, centred: halves cut
        {ViewContentMode::Center, {10, 15, 10, 10}, {20, 15, 10, 10}},
        {ViewContentMode::TopLeft, {0, 0, 10, 10}, {10, 0, 10, 10}},
        {ViewContentMode::BottomRight, {20, 30, 10, 10}, {30, 30, 10, 10}},
    };
    for (auto& c : cases) {
        auto v = makeView<ImageView>(cg::makeRect(0, 0, 40, 40));
        v->setImage(image);
        v->setContentMode(c.mode);
        auto img = Renderer::renderView(*v, 1);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                // Testing the pixel's centre keeps the point off the whole-number borders of the
                // rectangles.
                cg::Point p{x + 0.5, y + 0.5};
                auto px = img->pixel(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
                cg::RGBA8 want = cg::rectContainsPoint(c.red, p)    ? cg::RGBA8{255, 0, 0, 255}
                                 : cg::rectContainsPoint(c.blue, p) ? cg::RGBA8{0, 0, 255, 255}
                                                                    : cg::RGBA8{0, 0, 0, 0};
                // Pixels at an edge may blend under scaling.
                if (nearEdge(c.red, p) || nearEdge(c.blue, p)) continue;
                ASSERT_EQ(px, want) << static_cast<int>(c.mode) << " at " << x << "," << y;
            }
    }
}

TEST(ImageView, HighlightedImageAndSize) {
    auto normal = twoTone(), lit = twoTone(Color::greenColor(), Color::greenColor());
    auto v = ImageView::withImage(normal);
    EXPECT_EQ(v->frame(), cg::makeRect(0, 0, 20, 10));
    EXPECT_FALSE(v->isUserInteractionEnabled());
    v->setHighlightedImage(lit);
    v->setHighlighted(true);
    // Pixel (2, 2) lies in the left half, red in one picture and green in the other.
    EXPECT_EQ(Renderer::renderView(*v, 1)->pixel(2, 2), (cg::RGBA8{0, 255, 0, 255}));
    v->setHighlighted(false);
    EXPECT_EQ(Renderer::renderView(*v, 1)->pixel(2, 2), (cg::RGBA8{255, 0, 0, 255}));
}

TEST(ImageView, AnimationFollowsTheClock) {
    ns::Clock::useManual(100);
    auto red = twoTone(Color::redColor(), Color::redColor()), green = twoTone(Color::greenColor(), Color::greenColor());
    auto v = ImageView::withImage(red);
    v->setAnimationImages({red, green});
    v->setAnimationDuration(1);
    v->setAnimationRepeatCount(2);
    v->startAnimating();
    // Two images share one second, half a second each: 0.25 shows red, 0.75 green, and 1.75 is
    // 0.75 into the second pass. A third pass would show green at 2.5, so red there proves the
    // end.
    auto at = [&](double t) {
        ns::Clock::useManual(100 + t);
        return Renderer::renderView(*v, 1)->pixel(1, 1);
    };
    EXPECT_EQ(at(0.25), (cg::RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(at(0.75), (cg::RGBA8{0, 255, 0, 255}));
    EXPECT_EQ(at(1.75), (cg::RGBA8{0, 255, 0, 255}));
    EXPECT_TRUE(v->isAnimating());
    EXPECT_EQ(at(2.5), (cg::RGBA8{255, 0, 0, 255}));  // two passes done: back to the image
    EXPECT_FALSE(v->isAnimating());
    v->setAnimationRepeatCount(0);
    v->startAnimating();
    // The restart happened with the clock at 2.5, so this is 0.75 into a later pass.
    EXPECT_EQ(at(2.5 + 100.75), (cg::RGBA8{0, 255, 0, 255}));  // for ever
    v->stopAnimating();
    EXPECT_EQ(at(2.5 + 100.75), (cg::RGBA8{255, 0, 0, 255}));
    ns::Clock::useMonotonic();
}

TEST(ImageView, LayerOutlivingItsViewIsSafe) {
    ns::Ref<Layer> kept;
    {
        auto v = ImageView::withImage(twoTone());
        kept = v->layer();
    }
    // The view went with the block above; its layer must still render without it.
    EXPECT_TRUE(Renderer::renderLayer(*kept, 1));
}

}  // namespace
