// The app's own pictures load by name at the size in points the widgets show them, from the 1x file
// on a single-resolution screen and from the "@2x" file otherwise.
#include <gtest/gtest.h>

#include "platform/ui/graphics/Image.h"
#include "platform/ui/graphics/ScreenScale.h"

namespace {

TEST(AppPictures, LoadByNameAtTheirSizeOnEitherScreen) {
    struct Case {
        const char* name;
        cg::Size points;
    } cases[] = {{"blueArrow.png", {30, 55}},
                 {"pageDot", {8, 8}},
                 {"pageDotCurrent", {8, 8}},
                 {"spn_top.gif", {298, 8}},
                 {"spn_bottom.gif", {298, 8}}};
    for (double scale : {1.0, 2.0}) {
        ui::setMainScreenScaleForTesting(scale);
        ui::Image::clearNamedCacheForTesting();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(int(scale)) + "x");
            auto image = ui::Image::imageNamed(c.name);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->size(), c.points);
            EXPECT_EQ(image->scale(), scale);
        }
    }
}

}  // namespace
