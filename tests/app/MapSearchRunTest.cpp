// Scripted runs of the built program switch the demo map relay's searches with the `relay` step: the
// "map-search" scene lists a hostile answer as its failure and goes on answering once the route is normal
// again; choices the relay does not know stop the run with their line, never with a crash.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/app/ProgramRun.h"

namespace {

TEST(MapSearchRun, AHostileRelayAnswerIsListedAsItsFailureAndTheSceneGoesOn) {
    programtest::Sandbox box;
    std::ofstream(box.cwd() / "s.txt") << "wait-for \"已答 0/8\" 20\n"
                                          "relay {\"con\": \"non-utf8\", \"nav\": {\"hostile\": \"truncated\"}}\n"
                                          "tap \"地点\"\nwait-for \"地点 · 11/102\" 20\n"
                                          "tap \"驾车\"\nwait-for \"驾车 · 20/3\" 20\n"
                                          "relay {\"con\": \"normal\"}\n"
                                          "tap \"地点\"\n"
                                          "wait-for \"地点 · 11/0 · 6 条 · 杭州丝绸公司1、杭州竹制品公司2\" 20\n";
    auto r = box.run({"--scene", "map-search", "--script", "s.txt", "--out", "shots"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
}

TEST(MapSearchRun, ChoicesTheRelayDoesNotKnowStopTheRunWithTheirLine) {
    struct Case {
        const char* step;
        const char* says;
    } cases[] = {
        {"relay [1]", "the relay's choices are not a JSON object"},
        {"relay {\"nowhere\": \"stall\"}", "the relay has no search route \"nowhere\""},
        {"relay {\"con\": \"melt\"}", "\"con\" cannot answer \"melt\""},
        {"relay {\"con\": {\"status\": 99}}", "\"con\" cannot answer {\"status\":99}"},
        {"relay {\"con\": {\"hostile\": \"nothing_like_it\"}}",
         "the poi_lists answers of \"con\" have no hostile variant \"nothing_like_it\""},
        // The one bad choice among good ones is named.
        {"relay {\"con\": \"stall\", \"su\": 7}", "\"su\" cannot answer 7"},
    };
    programtest::Sandbox box;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        box.reset();
        std::ofstream(box.cwd() / "s.txt") << "idle 1\n" << c.step << "\n";
        auto r = box.run({"--scene", "controls", "--script", "s.txt"});
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(std::string("s.txt:2: ") + c.says), std::string::npos) << r.err;
    }
}

}  // namespace
