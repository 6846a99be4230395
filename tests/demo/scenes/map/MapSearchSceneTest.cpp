// The "map-search" scene through the fake relay's search answers: every button answers, the tour stop
// after all of them matches its frozen picture (the driving route drawn along the streets of the map),
// and a route switched to a hostile answer is listed as its failure.
#include <gtest/gtest.h>

#include "demo/desktop/ScriptRunner.h"
#include "tests/demo/scenes/map/MapSceneFixture.h"
#include "tests/ui/Golden.h"

using MapSearchScene = MapSceneTest;

namespace {

const char* const kTapAll =
    "wait-for \"已答 0/8\" 20\n"
    "tap \"地点\"\nwait-for \"已答 1/8\" 20\ntap \"周边\"\nwait-for \"已答 2/8\" 20\n"
    "tap \"公交\"\nwait-for \"已答 3/8\" 20\ntap \"驾车\"\nwait-for \"已答 4/8\" 20\n"
    "tap \"步行\"\nwait-for \"已答 5/8\" 20\ntap \"联想\"\nwait-for \"已答 6/8\" 20\n"
    "tap \"地址\"\nwait-for \"已答 7/8\" 20\ntap \"逆地址\"\nwait-for \"已答 8/8\" 20\n";

}  // namespace

TEST_F(MapSearchScene, EveryButtonIsAnsweredAndTheTourStopMatches) {
    open("map-search");
    auto result = desktop::ScriptRunner(options()).runText(std::string(kTapAll) + "idle 10\nshot answers\n");
    ASSERT_TRUE(result.ok) << result.message;
    uitest::expectMatchesGolden(ui::readPNG((out / "answers.png").string()), "mapsdk/map-search-answers.png");
    EXPECT_EQ(search->answered("con"), 1);
    EXPECT_EQ(search->answered("nav"), 1);
    EXPECT_EQ(search->answered("rgc"), 1);
}

TEST_F(MapSearchScene, AHostileAnswerIsListedAsItsFailure) {
    search->setVariant("con", {fakes::SearchVariant::Kind::NonUtf8, {}, {}});
    open("map-search");
    auto result = desktop::ScriptRunner(options()).runText(
        "wait-for \"已答 0/8\" 20\ntap \"地点\"\nwait-for \"地点 · 11/102\" 20\n");
    ASSERT_TRUE(result.ok) << result.message;
}
