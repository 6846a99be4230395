/*
 * Checks that the view keeps the image it is given, asks for a redraw even when handed the same
 * one again, and draws the first row in memory at the top, using a small picture whose rows differ
 * in colour.
 */
#include <gtest/gtest.h>

#include <vector>

#include "mapsdk/VazadMapView.h"
#include "platform/cg/Color.h"

namespace {

// A 4 x 4 picture whose top row (first in memory) is red and the rest blue.
ns::Ref<cg::Image> redTopRow() {
    std::vector<uint8_t> px(4 * 4 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = &px[size_t((y * 4 + x) * 4)];
            p[0] = y == 0 ? 255 : 0;  // R G B A, alpha last
            p[1] = 0;
            p[2] = y == 0 ? 0 : 255;
            p[3] = 255;
        }
    // 8 bits a channel, 32 a pixel, 4 x 4 = 16 bytes a row; the fourth byte is skipped, not used
    // as alpha.
    return cg::Image::create(4, 4, 8, 32, 16, cg::ColorSpace::deviceRGB(),
                             uint32_t(cg::AlphaInfo::NoneSkipLast) | cg::kBitmapByteOrderDefault, px.data(), px.size());
}

}  // namespace

TEST(VazadMapView, TheSameImageOnlyMarksTheViewForRedisplay) {
    auto view = ui::makeView<VazadMapView>(cg::makeRect(0, 0, 4, 4));
    auto first = redTopRow(), second = redTopRow();
    ASSERT_TRUE(first && second);
    view->setMapImage(first);
    // Setting an image marks the layer, so the mark is cleared first; otherwise the check after
    // the repeated call would pass by itself.
    view->layer()->displayIfNeeded();
    EXPECT_FALSE(view->layer()->needsDisplay());
    view->setMapImage(first);
    EXPECT_EQ(view->getMapImage(), first);
    EXPECT_TRUE(view->layer()->needsDisplay());
    view->setMapImage(second);
    EXPECT_EQ(view->getMapImage(), second);
    view->setMapImage(nullptr);
    EXPECT_EQ(view->getMapImage(), nullptr);
}

TEST(VazadMapView, TheBuffersTopRowShowsOnTop) {
    auto view = ui::makeView<VazadMapView>(cg::makeRect(0, 0, 4, 4));
    view->setMapImage(redTopRow());
    auto ctx = cg::Context::createBitmap(nullptr, 4, 4, 8, 0, cg::ColorSpace::deviceRGB(),
                                         uint32_t(cg::AlphaInfo::PremultipliedFirst) | cg::kBitmapByteOrder32Little);
    ASSERT_TRUE(ctx);
    // The view draws in a y-down space, as the UI hands it one.
    ctx->translateCTM(0, 4);
    ctx->scaleCTM(1, -1);
    view->drawInContext(*ctx);
    auto shot = ctx->createImage();
    for (size_t x = 0; x < 4; ++x) {
        EXPECT_EQ(shot->pixel(x, 0)[0], 255) << "top row red at " << x;
        EXPECT_EQ(shot->pixel(x, 0)[2], 0);
        EXPECT_EQ(shot->pixel(x, 3)[0], 0) << "bottom row blue at " << x;
        EXPECT_EQ(shot->pixel(x, 3)[2], 255);
    }
}
