/*
 * Checks that colours keep their components, alpha and colour space, and that a pattern colour
 * carries an image tile in place of components.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/cg/Color.h"
#include "platform/cg/Image.h"

namespace {

TEST(Color, ComponentsAndSpaces) {
    auto rgb = cg::Color::makeRGB(1, 0.5, 0.25, 0.75);
    EXPECT_EQ(rgb->colorSpace()->model(), cg::ColorSpaceModel::RGB);
    EXPECT_EQ(rgb->numberOfComponents(), 4u);
    // Alpha comes last and counts as a component, hence four for RGB and two for grey; these
    // fractions are exact in binary, so plain equality holds.
    EXPECT_EQ(rgb->components(), (std::vector<double>{1, 0.5, 0.25, 0.75}));
    EXPECT_EQ(rgb->alpha(), 0.75);

    auto grey = cg::Color::makeGray(0.5, 1);
    EXPECT_EQ(grey->colorSpace()->model(), cg::ColorSpaceModel::Monochrome);
    EXPECT_EQ(grey->numberOfComponents(), 2u);
    double r, g, b, a;
    // The single grey level is spread over the colour channels, so 0.5 comes back as both red and
    // blue.
    grey->getRGBA(&r, &g, &b, &a);
    EXPECT_EQ(r, 0.5);
    EXPECT_EQ(b, 0.5);
    EXPECT_EQ(a, 1);

    // Values are kept as given; NaN reads as 0.
    auto wild = cg::Color::makeRGB(NAN, 2, -1, 255);
    EXPECT_EQ(wild->components(), (std::vector<double>{0, 2, -1, 255}));

    EXPECT_TRUE(rgb->isEqual(*cg::Color::makeRGB(1, 0.5, 0.25, 0.75)));
    EXPECT_FALSE(rgb->isEqual(*cg::Color::makeRGB(1, 0.5, 0.25, 1)));
    EXPECT_FALSE(grey->isEqual(*cg::Color::makeRGB(0.5, 0.5, 0.5, 1)));  // another space
    // Passes only if alpha is kept as a double, since 0.1 rounded to float would differ.
    EXPECT_EQ(cg::Color::copyWithAlpha(rgb, 0.1)->alpha(), 0.1);
}

TEST(Color, PatternColours) {
    // 2 x 2 pixels of 4 bytes make 16, matching two rows of 8 below.
    std::vector<uint8_t> px(4 * 4, 0xff);
    auto image = cg::Image::create(2, 2, 8, 32, 8, cg::ColorSpace::deviceRGB(),
                                   static_cast<uint32_t>(cg::AlphaInfo::PremultipliedLast), px.data(), px.size());
    ASSERT_TRUE(image);
    auto p = cg::Color::makePattern(image, 1, 1);
    // Stops the test here on failure, because the next lines dereference p.
    ASSERT_TRUE(p);
    EXPECT_EQ(p->colorSpace()->model(), cg::ColorSpaceModel::Pattern);
    EXPECT_TRUE(p->components().empty());
    EXPECT_EQ(p->patternTileWidth(), 1);
    // A tile size that makes no sense falls back to the image's own.
    EXPECT_EQ(cg::Color::makePattern(image, NAN, -3)->patternTileHeight(), 2);
    EXPECT_FALSE(cg::Color::makePattern(nullptr, 1, 1));
}

}  // namespace
