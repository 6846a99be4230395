// The merchant map driven by the built program on the demo tenant and the demo map relay: reached by taps
// from the merchants tab, the pin, its bubble, the transit route with its plans and plan 1's steps, the
// driving route with its steps and the walking route, each matching its golden; and the tour's stops there.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/Renderer.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/SourceDir.h"
#include "tests/ui/Golden.h"

namespace {

const std::string kScripts = td::sourceDir() + "/tests/app/scripts/";

TEST(AppRun, TheMerchantMapShowsThePinTheBubbleAndEachRouteWithItsListByTaps) {
    programtest::Sandbox box;
    auto r = box.run({"--tenant", R"({"listStyle":1})", "--script", kScripts + "merchant-map.txt", "--out", "shots"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    for (const char* shot :
         {"merchant-map-pin", "merchant-map-bubble", "merchant-map-transit", "merchant-map-plans",
          "merchant-map-plan-steps", "merchant-map-driving", "merchant-map-driving-steps", "merchant-map-walking"}) {
        SCOPED_TRACE(shot);
        uitest::expectMatchesGolden(ui::readPNG((box.cwd() / "shots" / (std::string(shot) + ".png")).string()),
                                    std::string("app/") + shot + ".png");
    }
}

TEST(AppRun, TheTourStopsAtTheMerchantMapsPinBubbleRoutesAndLists) {
    programtest::Sandbox box;
    auto r = box.run({"--tour", "tour"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    for (const char* stop : {"app-map-pin", "app-map-bubble", "app-map-transit", "app-map-plans", "app-map-plan-steps",
                             "app-map-driving", "app-map-driving-steps", "app-map-walking"}) {
        SCOPED_TRACE(stop);
        auto picture = ui::readPNG((box.cwd() / "tour" / (std::string(stop) + ".png")).string());
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width(), 320u);
    }
}

}  // namespace
