/*
 * Checks how images are found, drawn and encoded, by reading single pixels and sizes in points.
 * The named-image tests load fixture files under a chosen screen scale. The drawing tests follow
 * one path: begin an image context, draw, take the picture, end the context, then look at its
 * pixels. Screen scale, the cache of named images and the stack of contexts are shared by the
 * whole process, so tests that change them must set them up and put them back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/cg/ImageSource.h"
#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/graphics/ImageContext.h"
#include "platform/ui/graphics/ScreenScale.h"
#include "tests/cg/Support.h"

namespace {

const cg::RGBA8 kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255};

class NamedImages : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::Image::setResourceFolderForTesting(cgtest::fixturePath("named"));
        ui::setMainScreenScaleForTesting(2);
    }
    // The scale-one test changes the process-wide scale, and tests outside this fixture count on
    // 2.
    void TearDown() override { ui::setMainScreenScaleForTesting(2); }
};

// On a scale-2 screen the "@2x" file wins and its size in points is half its pixels.
TEST_F(NamedImages, PrefersDoubleResolutionOnAScaleTwoScreen) {
    // The name works with or without its extension. The blue corner pixel tells the "@2x" file
    // from the plain one, whose corner is red; 10 by 6 points here means 20 by 12 pixels.
    for (const char* name : {"button", "button.png"}) {
        auto image = ui::Image::imageNamed(name);
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->scale(), 2);
        EXPECT_EQ(image->size(), (cg::Size{10, 6})) << name;
        EXPECT_PIXEL_NEAR(image->cgImage(), 0, 0, kBlue, 0);
    }
    EXPECT_EQ(ui::Image::imageNamed("button"), ui::Image::imageNamed("button"));  // cached
    // With no "@2x" file to prefer, the plain one is used at its own scale of 1 and not enlarged.
    auto only = ui::Image::imageNamed("only1x");
    ASSERT_TRUE(only);
    EXPECT_EQ(only->scale(), 1);
    EXPECT_EQ(only->size(), (cg::Size{4, 4}));
    auto explicitHigh = ui::Image::imageNamed("button@2x.png");
    ASSERT_TRUE(explicitHigh);
    EXPECT_EQ(explicitHigh->scale(), 2);
    auto jpeg = ui::Image::imageNamed("photo.jpg");
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->size(), (cg::Size{8, 8}));
}

TEST_F(NamedImages, TakesTheSingleFileOnAScaleOneScreen) {
    ui::setMainScreenScaleForTesting(1);
    // An earlier lookup at scale 2 may have left the blue picture in the cache under this same
    // name, so the cache is emptied after the scale changes.
    ui::Image::clearNamedCacheForTesting();
    auto image = ui::Image::imageNamed("button");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 1);
    EXPECT_EQ(image->size(), (cg::Size{10, 6}));
    EXPECT_PIXEL_NEAR(image->cgImage(), 0, 0, kRed, 0);
}

TEST_F(NamedImages, MissingOrBrokenGiveNil) {
    EXPECT_FALSE(ui::Image::imageNamed("nothing-here"));
    EXPECT_FALSE(ui::Image::imageNamed(""));
    EXPECT_FALSE(ui::Image::imageNamed("broken"));
    EXPECT_FALSE(ui::Image::imageWithContentsOfFile(cgtest::fixturePath("named/missing.png")));
    EXPECT_FALSE(ui::Image::imageWithData(ns::Data::withString("not an image")));
    EXPECT_FALSE(ui::Image::imageWithCGImage(nullptr));
    auto file = ui::Image::imageWithContentsOfFile(cgtest::fixturePath("named/button.png"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->scale(), 2);  // its "@2x" sibling is preferred on this screen
}

// Two pixels of different colour in a single row: 8 bits a channel, 32 bits a pixel, 8 bytes a
// row, with alpha as the fourth byte. A turn or a sideways flip moves the red one, but a flip from
// top to bottom cannot show.
ns::Ref<cg::Image> redLeftBlueRight() {
    const uint8_t px[] = {255, 0, 0, 255, 0, 0, 255, 255};  // RGBA red, blue
    return cg::Image::create(2, 1, 8, 32, 8, cg::ColorSpace::deviceRGB(), static_cast<uint32_t>(cg::AlphaInfo::Last),
                             px, sizeof px);
}

// Each orientation draws upright: where the raw left (red) pixel ends up.
TEST(ImageOrientation, DrawsUpright) {
    // The size is the one after turning, so quarter turns swap width and height; redX and redY
    // count from the top left.
    struct Case {
        ui::ImageOrientation o;
        cg::Size size;
        std::size_t redX, redY;
    };
    // Right turns the row clockwise, which brings its left end to the top, so red lands at (0, 0)
    // of a 1 by 2 picture. Left turns it the other way and red ends at (0, 1). DownMirrored only
    // flips top to bottom, so red stays at (0, 0).
    const Case cases[] = {
        {ui::ImageOrientation::Up, {2, 1}, 0, 0},
        {ui::ImageOrientation::Down, {2, 1}, 1, 0},
        {ui::ImageOrientation::UpMirrored, {2, 1}, 1, 0},
        {ui::ImageOrientation::DownMirrored, {2, 1}, 0, 0},
        {ui::ImageOrientation::Right, {1, 2}, 0, 0},
        {ui::ImageOrientation::Left, {1, 2}, 0, 1},
        {ui::ImageOrientation::RightMirrored, {1, 2}, 0, 1},
        {ui::ImageOrientation::LeftMirrored, {1, 2}, 0, 0},
    };
    for (const auto& c : cases) {
        auto image = ui::Image::imageWithCGImage(redLeftBlueRight(), 1, c.o);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), c.size) << static_cast<int>(c.o);
        // The context has exactly the expected size at scale 1, so each raw pixel covers one drawn
        // pixel and the colour can be compared with no tolerance.
        ui::graphicsBeginImageContextWithOptions(c.size, false, 1);
        image->drawInRect({0, 0, c.size.width, c.size.height});
        auto out = ui::graphicsGetImageFromCurrentImageContext();
        ui::graphicsEndImageContext();
        ASSERT_TRUE(out);
        EXPECT_TRUE(cgtest::near(out->cgImage()->pixel(c.redX, c.redY), kRed, 0))
            << "orientation " << static_cast<int>(c.o);
    }
}

// Contexts form a stack: beginning one hides the context below, and ending it makes that one
// current again, unchanged.
TEST(ImageContext, StackAndScale) {
    EXPECT_FALSE(ui::graphicsGetCurrentContext());
    ui::graphicsBeginImageContextWithOptions({10, 5}, true, 0);  // 0: the screen's scale (2)
    auto outer = ui::graphicsGetCurrentContext();
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->width(), 20u);
    ui::Color::redColor()->setFill();
    outer->fillRect({0, 0, 5, 5});  // left half, in points, y-down
    ui::graphicsBeginImageContext({3, 3});
    EXPECT_NE(ui::graphicsGetCurrentContext(), outer);
    ui::graphicsEndImageContext();
    EXPECT_EQ(ui::graphicsGetCurrentContext(), outer);
    auto image = ui::graphicsGetImageFromCurrentImageContext();
    ui::graphicsEndImageContext();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->size(), (cg::Size{10, 5}));
    EXPECT_TRUE(image->cgImage()->isOpaque());
    // The fill covers 5 points, pixels 0 to 9 across. Pixel 18 was never painted and reads as
    // solid black, because the context is opaque.
    EXPECT_PIXEL_NEAR(image->cgImage(), 2, 2, kRed, 0);
    EXPECT_PIXEL_NEAR(image->cgImage(), 18, 2, (cg::RGBA8{0, 0, 0, 255}), 0);
    EXPECT_FALSE(ui::graphicsGetCurrentContext());

    // Absurd sizes push nothing; ending then is harmless.
    for (cg::Size bad :
         {cg::Size{0, 10}, cg::Size{NAN, 1}, cg::Size{INFINITY, 1}, cg::Size{-4, 4}, cg::Size{1e9, 1e9}}) {
        ui::graphicsBeginImageContextWithOptions(bad, false, 1);
        EXPECT_FALSE(ui::graphicsGetCurrentContext());
        EXPECT_FALSE(ui::graphicsGetImageFromCurrentImageContext());
        ui::graphicsEndImageContext();
    }
    ui::Image::imageWithCGImage(redLeftBlueRight())->drawInRect({0, 0, 2, 1});  // no context: nothing
}

// Caps keep their size while the one-point middle stretches.
TEST(StretchableImage, KeepsTheCaps) {
    auto plain = ui::Image::imageWithContentsOfFile(cgtest::fixturePath("named/stretch.png"));
    ASSERT_TRUE(plain);
    auto stretchy = plain->stretchableImage(4, 4);
    EXPECT_EQ(stretchy->leftCapWidth(), 4);
    EXPECT_EQ(stretchy->topCapHeight(), 4);
    EXPECT_EQ(stretchy->size(), plain->size());
    ui::graphicsBeginImageContextWithOptions({40, 20}, false, 1);
    stretchy->drawInRect({0, 0, 40, 20});
    auto out = ui::graphicsGetImageFromCurrentImageContext()->cgImage();
    ui::graphicsEndImageContext();
    const cg::RGBA8 dark{0x20, 0x20, 0x20, 255}, light{0xe0, 0xe0, 0xe0, 255};
    // The dark border must still be two pixels wide at both ends, with column 3 already light. A
    // border widened along with the picture would darken that column.
    EXPECT_PIXEL_NEAR(out, 0, 10, dark, 2);
    EXPECT_PIXEL_NEAR(out, 1, 10, dark, 2);
    EXPECT_PIXEL_NEAR(out, 39, 10, dark, 2);
    EXPECT_PIXEL_NEAR(out, 38, 10, dark, 2);
    EXPECT_PIXEL_NEAR(out, 20, 10, light, 2);  // the border stays two pixels, the middle grows
    EXPECT_PIXEL_NEAR(out, 3, 10, light, 2);
    EXPECT_PIXEL_NEAR(out, 20, 1, dark, 2);
}

TEST(ImageRepresentations, RoundTrip) {
    auto image = ui::Image::imageWithCGImage(cg::decodeImage(cgtest::fixture("rgb.png")), 2);
    auto png = ui::imagePNGRepresentation(image);
    ASSERT_TRUE(png);
    // The scale is handed in again here: 16 by 12 pixels at scale 2 give back 8 by 6 points.
    auto back = ui::Image::imageWithData(png, 2);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), (cg::Size{8, 6}));
    EXPECT_PIXEL_NEAR(back->cgImage(), 13, 2, kGreen, 0);
    // JPEG loses detail, so this only asks that the bytes decode again, while the PNG pixel above
    // must match exactly.
    auto jpeg = ui::imageJPEGRepresentation(image, 0.9);
    ASSERT_TRUE(jpeg);
    EXPECT_TRUE(ui::Image::imageWithData(jpeg));
    EXPECT_FALSE(ui::imagePNGRepresentation(nullptr));
}

TEST(AnimatedImage, FramesAndDuration) {
    auto a = ui::Image::imageWithCGImage(redLeftBlueRight());
    auto b = ui::Image::imageWithCGImage(cg::decodeImage(cgtest::fixture("rgb.png")));
    // The null frame is dropped, leaving two of three, and the animation takes its size from the
    // first frame. An empty list gives no image at all.
    auto anim = ui::Image::animatedImageWithImages({a, nullptr, b}, 1.5);
    ASSERT_TRUE(anim);
    EXPECT_EQ(anim->images().size(), 2u);
    EXPECT_EQ(anim->duration(), 1.5);
    EXPECT_EQ(anim->size(), a->size());
    EXPECT_FALSE(ui::Image::animatedImageWithImages({}, 1));
}

}  // namespace
