// Resizing: fit and fill, refused content modes, upright results for every orientation, cropping and
// thumbnails with their transparent border and round corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "images/ImageResize.h"
#include "platform/ns/Exception.h"
#include "platform/ns/Log.h"
#include "platform/ui/graphics/ImageContext.h"

namespace {

using O = ui::ImageOrientation;

// A 4 × 2 picture whose four corners have four colours and whose middle is grey.
ns::Ref<cg::Image> cornersFixture() {
    // Four different corners are enough to tell every turn and mirroring apart, since each of the
    // eight orientations puts them in a different arrangement.
    const uint8_t corners[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};  // TL, TR, BL, BR
    // 4 × 2 pixels of 4 bytes make 32 bytes. The pixel at (3, 1) starts at (1 * 4 + 3) * 4 = 28,
    // the last one.
    std::vector<uint8_t> px(4 * 2 * 4, 128);
    auto set = [&](int x, int y, const uint8_t* c) {
        std::copy(c, c + 3, &px[(y * 4 + x) * 4]);
        px[(y * 4 + x) * 4 + 3] = 255;
    };
    set(0, 0, corners[0]);
    set(3, 0, corners[1]);
    set(0, 1, corners[2]);
    set(3, 1, corners[3]);
    // 16 is the bytes in a row, 4 pixels of 4 bytes. NoneSkipLast ignores the fourth byte, so the
    // picture counts as opaque.
    return cg::Image::create(4, 2, 8, 32, 16, cg::ColorSpace::deviceRGB(), uint32_t(cg::AlphaInfo::NoneSkipLast),
                             px.data(), px.size());
}

// A plain opaque picture for tests where only the size or the alpha of the result matters. The
// rows are packed, w * 4 bytes each.
ns::Ref<ui::Image> solid(std::size_t w, std::size_t h) {
    std::vector<uint8_t> px(w * h * 4, 200);
    return ui::Image::imageWithCGImage(cg::Image::create(w, h, 8, 32, w * 4, cg::ColorSpace::deviceRGB(),
                                                         uint32_t(cg::AlphaInfo::NoneSkipLast), px.data(), px.size()));
}

// The platform's own upright drawing of an oriented image: what resizing must reproduce.
ns::Ref<cg::Image> drawnUpright(const ns::Ref<ui::Image>& image) {
    // The size of the image already has its sides exchanged for the sideways orientations, 2 × 4
    // for this fixture. Scale 1 makes one point one pixel, so the result can be compared pixel by
    // pixel.
    ui::graphicsBeginImageContextWithOptions(image->size(), true, 1);
    image->drawInRect(cg::Rect(0, 0, image->size().width, image->size().height));
    // Must be taken before the context is ended, and every begin needs its end, or later drawing
    // would land in this context.
    auto out = ui::graphicsGetImageFromCurrentImageContext();
    ui::graphicsEndImageContext();
    return out->cgImage();
}

TEST(ImageResize, FitAndFillTakeTheSmallerOrLargerRatio) {
    struct Case {
        ui::ViewContentMode mode;
        double w, h;
    } cases[] = {
        {ui::ViewContentMode::ScaleAspectFit, 100, 50},
        {ui::ViewContentMode::ScaleAspectFill, 200, 100},
    };
    // For 400 × 200 in 100 × 100 the ratios are 0.25 and 0.5. Fit takes 0.25 and gives 100 × 50;
    // fill takes 0.5 and gives 200 × 100, which overhangs the bounds and is not cropped.
    auto image = solid(400, 200);
    for (const auto& c : cases) {
        auto out = resizedImageWithContentMode(image, c.mode, {100, 100}, cg::InterpolationQuality::High);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->size().width, c.w);
        EXPECT_EQ(out->size().height, c.h);
    }
}

TEST(ImageResize, OtherContentModesRaise) {
    for (int mode : {0, 3, 4}) {
        try {
            resizedImageWithContentMode(solid(4, 4), ui::ViewContentMode(mode), {1, 1}, cg::InterpolationQuality::Low);
            // Reached only when nothing was raised. Another type of exception is not caught here
            // and fails the test as well.
            ADD_FAILURE() << mode;
        } catch (const ns::Exception& e) {
            EXPECT_EQ(e.name(), "NSInvalidArgumentException");
            // The reason carries the raw number of the mode, so the cast must not change it on the
            // way.
            EXPECT_EQ(e.reason(), "Unsupported content mode: " + std::to_string(mode));
        }
    }
}

TEST(ImageResize, EveryOrientationComesOutUpright) {
    auto fixture = cornersFixture();
    ASSERT_TRUE(fixture);
    for (int o = 0; o < 8; ++o) {
        auto image = ui::Image::imageWithCGImage(fixture, 1, O(o));
        auto expected = drawnUpright(image);
        // Interpolation is off so that the corner pixels keep their exact colours; blended with
        // the grey beside them they could not be compared for equality.
        auto out = resizedImage(image, image->size(), cg::InterpolationQuality::None);
        ASSERT_TRUE(out) << o;
        // The turn is done in the pixels themselves, so the result must say Up. Keeping the old
        // orientation would turn it a second time when drawn.
        EXPECT_EQ(out->imageOrientation(), O::Up);
        ASSERT_EQ(out->cgImage()->width(), expected->width()) << o;
        ASSERT_EQ(out->cgImage()->height(), expected->height()) << o;
        // These are the last indices, not the sizes: 3 and 1 for an upright picture, 1 and 3 for a
        // sideways one.
        std::size_t w = expected->width() - 1, h = expected->height() - 1;
        for (auto [x, y] : {std::pair{0ul, 0ul}, {w, 0ul}, {0ul, h}, {w, h}})
            EXPECT_EQ(out->cgImage()->pixel(x, y), expected->pixel(x, y))
                << "orientation " << o << " at " << x << "," << y;
    }
    // Right (3) resized to 100 × 50 stays upright at that size.
    auto right = ui::Image::imageWithCGImage(fixture, 1, O::Right);
    // The size asked for is that of the upright result. The picture is stored sideways, but the
    // caller must not exchange width and height.
    auto out = resizedImage(right, {100, 50}, cg::InterpolationQuality::None);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size().width, 100);
    EXPECT_EQ(out->size().height, 50);
}

TEST(ImageResize, CroppingTakesPixelsAndMissesGiveNil) {
    auto image = ui::Image::imageWithCGImage(cornersFixture());
    // The rectangle is in pixels from the top left, so (3, 1) is the bottom right corner, the
    // yellow one.
    auto corner = croppedImage(image, cg::Rect(3, 1, 1, 1));
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->cgImage()->pixel(0, 0), (cg::RGBA8{255, 255, 0, 255}));
    // A rectangle wholly outside the picture gives nil rather than an empty image, and so does a
    // missing picture on the next line. Callers have to check the result.
    EXPECT_FALSE(croppedImage(image, cg::Rect(10, 10, 2, 2)));
    EXPECT_FALSE(croppedImage(nullptr, cg::Rect(0, 0, 1, 1)));
}

TEST(ImageResize, ThumbnailsAreSquaresWithAClearBorderAndRoundCorners) {
    // The side of 100 is that of the picture alone; the border of 10 is added on both sides, which
    // makes 120.
    auto thumb = thumbnailImage(solid(400, 200), 100, 10, 20, cg::InterpolationQuality::High);
    ASSERT_TRUE(thumb);
    const auto& px = *thumb->cgImage();
    ASSERT_EQ(px.width(), 120u);
    ASSERT_EQ(px.height(), 120u);
    // The picture covers 10 to 109 in both directions. With a radius of 20 the first corner's
    // circle is centred on (30, 30), and (12, 12) lies about 25 from it, so it is cut away. (107,
    // 107) mirrors this at the opposite corner.
    struct Probe {
        std::size_t x, y;
        bool opaque;
    } probes[] = {
        {5, 60, false},     // in the border
        {60, 5, false},     //
        {12, 12, false},    // cut by the round corner
        {107, 107, false},  //
        {60, 60, true},     // the middle
        {11, 60, true},     // just inside the border, away from the corners
        {60, 108, true},
    };
    for (const auto& p : probes) EXPECT_EQ(px.pixel(p.x, p.y)[3] == 255, p.opaque) << p.x << "," << p.y;
    auto noBorder = thumbnailImage(solid(50, 80), 40, 0, 0, cg::InterpolationQuality::Low);
    ASSERT_TRUE(noBorder);
    EXPECT_EQ(noBorder->cgImage()->width(), 40u);
    // With no border and no radius the very first pixel belongs to the picture and must stay
    // opaque.
    EXPECT_EQ(noBorder->cgImage()->pixel(0, 0)[3], 255);
}

// A size no bitmap can have is refused by the resize itself, before it becomes a pixel count (the
// conversion of such a value is undefined): nil, and no bitmap context is asked for with a size made
// up by the conversion.
TEST(ImageResize, SizesNoBitmapCanHaveGiveNilBeforeAnyBitmapIsAskedFor) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<ns::Ref<ui::Image>(const ns::Ref<ui::Image>&)> resize;
    } cases[] = {
        {"infinite width",
         [&](auto& i) {
             // Each case spoils one value and keeps the rest usable, so a check that looks at only
             // one side is caught by its counterpart.
             return resizedImage(i, {inf, 10}, cg::InterpolationQuality::Low);
         }},
        {"infinite height",
         [&](auto& i) {
             return resizedImage(i, {10, inf}, cg::InterpolationQuality::Low);
         }},
        {"not-a-number width",
         [&](auto& i) {
             // Every ordered comparison with not-a-number is false, so a check that only asks
             // whether the width is too large would let it through.
             return resizedImage(i, {nan, 10}, cg::InterpolationQuality::Low);
         }},
        {"huge height",
         [&](auto& i) {
             // Finite, but larger than any integer type can hold, so a test for infinity alone
             // doesn't stop it before the conversion.
             return resizedImage(i, {10, 1e30}, cg::InterpolationQuality::Low);
         }},
        {"past the largest side",
         [&](auto& i) {
             return resizedImage(i, {40000, 10}, cg::InterpolationQuality::Low);
         }},
        {"past the pixel count",
         [&](auto& i) {
             // Each side is below the 40000 of the case above, but together they make 900,000,000
             // pixels. The product needs a limit of its own.
             return resizedImage(i, {30000, 30000}, cg::InterpolationQuality::Low);
         }},
        {"negative",
         [&](auto& i) {
             return resizedImage(i, {-10, -10}, cg::InterpolationQuality::Low);
         }},
        {"zero",
         [&](auto& i) {
             return resizedImage(i, {0, 10}, cg::InterpolationQuality::Low);
         }},
        {"fit into infinite bounds",
         [&](auto& i) {
             // Here the infinity comes in through the ratio: the bounds divided by the picture's
             // sides are infinite, and so is the size computed from them.
             return resizedImageWithContentMode(i, ui::ViewContentMode::ScaleAspectFit, {inf, inf},
                                                cg::InterpolationQuality::Low);
         }},
        {"thumbnail of infinite side",
         [&](auto& i) { return thumbnailImage(i, inf, 0, 0, cg::InterpolationQuality::Low); }},
        {"infinite border", [&](auto& i) { return transparentBorderImage(i, inf); }},
        {"not-a-number border", [&](auto& i) { return transparentBorderImage(i, nan); }},
    };
    auto image = solid(8, 4);
    // Empties the log, so the first case isn't blamed for older lines. Reading it after each case
    // does the same for the next one.
    ns::captureLogForTesting();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.resize(image));
        auto lines = ns::captureLogForTesting();
        // The nil alone doesn't show where the size was refused. A line about a bitmap context
        // would mean that it got as far as the drawing code.
        EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("bitmap context") != std::string::npos;
        })) << (lines.empty() ? std::string() : lines.front());
    }
    // Ordinary sizes must still pass the checks: a width of 3.2 is rounded up to 4 whole pixels,
    // and 5 stays 5.
    auto fine = resizedImage(image, {3.2, 5}, cg::InterpolationQuality::Low);
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->cgImage()->width(), 4u);
    EXPECT_EQ(fine->cgImage()->height(), 5u);
    auto bordered = transparentBorderImage(image, 2);
    ASSERT_TRUE(bordered);
    // A border of 2 on both sides of a picture 8 wide: 8 + 2 * 2 = 12.
    EXPECT_EQ(bordered->cgImage()->width(), 12u);
}

}  // namespace
