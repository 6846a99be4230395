/*
 * Checks how a loaded page is laid out in the web view's scroll view and what ends up on screen.
 * Content sizes are compared as numbers, while scrolling, resizing and transparency are judged by
 * drawing the view and reading single pixels. The pages are blocks of plain colour with fixed
 * heights and no body margin, so the colour expected at a point follows from adding up heights.
 */
#include <gtest/gtest.h>

#include "platform/ui/Renderer.h"
#include "platform/ui/graphics/Color.h"
#include "tests/ui/web/WebFixture.h"

namespace {

using webtest::Page;

// The colour of the rendered pixel at a point of the view (scale 1).
std::array<int, 3> pixelAt(ui::View& view, int x, int y) {
    auto image = ui::Renderer::renderView(view, 1);
    auto data = cg::pngRepresentation(image);  // keeps the test independent of the pixel layout
    auto decoded = cg::decodeImage(data);
    // The decoded picture is drawn into a bitmap of known layout: 8 bits per component with alpha
    // last, so a pixel's first three bytes are red, green and blue.
    auto ctx =
        cg::Context::createBitmap(nullptr, decoded->width(), decoded->height(), 8, 0, cg::ColorSpace::deviceRGB(),
                                  static_cast<uint32_t>(cg::AlphaInfo::PremultipliedLast));
    ctx->drawImage(cg::Rect(0, 0, decoded->width(), decoded->height()), decoded);
    // The context chose its own row length, so rows are stepped by bytesPerRow, not by width times
    // 4. The point must lie inside the picture; nothing here checks it.
    auto* p = static_cast<const uint8_t*>(ctx->data()) + y * ctx->bytesPerRow() + x * 4;
    return {p[0], p[1], p[2]};
}

TEST(WebViewScroll, ThePageSitsInTheScrollViewThatIsTheFirstSubview) {
    Page p;
    ASSERT_TRUE(p.load("<body style='margin:0'><div style='height:2000px'>long</div></body>"));
    ASSERT_FALSE(p.view->subviews().empty());
    EXPECT_EQ(p.view->subviews()[0].get(), &p.view->scrollView());
    EXPECT_EQ(p.view->scrollView().contentSize(), (cg::Size{320, 2000}));
    // The edge shades are image views of the scroll view, which screens hide.
    int images = 0;
    // The cast gives null for other kinds of view, so only image views are counted.
    for (const auto& v : p.view->scrollView().subviews()) images += ns::as<ui::ImageView>(v) != nullptr;
    EXPECT_EQ(images, 2);
}

TEST(WebViewScroll, ScrollingShowsTheLowerPartOfALongPage) {
    Page p(320, 480);
    ASSERT_TRUE(
        p.load("<body style='margin:0'><div style='height:20000px;background-color:#00ff00'></div>"
               "<div style='height:400px;background-color:#ff0000'></div></body>"));
    EXPECT_EQ(p.view->scrollView().contentSize().height, 20400);
    EXPECT_EQ(pixelAt(*p.view, 100, 100), (std::array<int, 3>{0, 255, 0}));
    // The largest offset is 20400 - 480 = 19920. Red starts at page y 20000, which is view y 80: y
    // 300 shows red and y 10 is still green.
    p.view->scrollView().setContentOffset(cg::Point{0, 20400 - 480});
    EXPECT_EQ(pixelAt(*p.view, 100, 300), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(pixelAt(*p.view, 100, 10), (std::array<int, 3>{0, 255, 0}));
}

TEST(WebViewScroll, AViewAsTallAsItsPageShowsAllOfIt) {
    // The detail screens make the web view as tall as the page and scroll an outer view instead.
    Page p(320, 480);
    ASSERT_TRUE(
        p.load("<body style='margin:0'><div style='height:1000px'></div>"
               "<div style='height:200px;background-color:#0000ff'></div></body>"));
    double height = std::stod(p.js("eval(document.body.scrollHeight)"));
    EXPECT_EQ(height, 1200);
    p.view->setFrame(cg::Rect(0, 0, 320, height));
    p.view->layoutIfNeeded();
    // Blue covers y 1000 to 1200. The point at 1100 is drawn only because the frame grew from 480
    // to 1200.
    EXPECT_EQ(pixelAt(*p.view, 100, 1100), (std::array<int, 3>{0, 0, 255}));
}

TEST(WebViewScroll, ScalesPageToFitShrinksAWidePage) {
    Page p(320, 480);
    ASSERT_TRUE(p.load("<body style='margin:0'><div style='width:640px;height:100px'>wide</div></body>"));
    // Without scaling the content stays as wide as the view, although the block is 640 wide.
    EXPECT_EQ(p.view->scrollView().contentSize().width, 320);
    p.view->setScalesPageToFit(true);
    // Drawn at half size: the page's 100 points take 50.
    EXPECT_EQ(p.view->scrollView().contentSize().height, 480);
    ASSERT_TRUE(p.load("<body style='margin:0'><div style='width:640px;height:2000px'>wide</div></body>"));
    // 2000 points at 320/640 take 1000, now taller than the view, so the scaled height itself
    // shows.
    EXPECT_EQ(p.view->scrollView().contentSize().height, 1000);
}

TEST(WebViewScroll, AClearWebViewShowsWhatIsBehindIt) {
    auto back = ui::makeView<ui::View>(cg::Rect(0, 0, 320, 480));
    back->setBackgroundColor(ui::Color::redColor());
    Page p(320, 480);
    back->addSubview(p.view);
    EXPECT_EQ(pixelAt(*back, 100, 300), (std::array<int, 3>{255, 255, 255}));  // opaque white by default
    // Both settings are made before the load; below the 100-point block the red view behind must
    // then show through.
    p.view->setOpaque(false);
    p.view->setBackgroundColor(ui::Color::clearColor());
    ASSERT_TRUE(p.load("<body style='margin:0'><div style='height:100px;background-color:#0000ff'></div></body>"));
    EXPECT_EQ(pixelAt(*back, 100, 50), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(pixelAt(*back, 100, 300), (std::array<int, 3>{255, 0, 0}));
}

}  // namespace
