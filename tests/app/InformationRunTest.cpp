// The information list in scripted runs of the built program on the demo tenant: the menu, the
// province picker, paging, categories, searches, pull-to-refresh, the detail, the banner and a push,
// in each list style; the shots match the goldens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Renderer.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/SourceDir.h"
#include "tests/ui/Golden.h"

namespace {

const std::string kScripts = td::sourceDir() + "/tests/app/scripts/";

// The refresh header's date follows the device's region format: Chinese whatever the machine's own
// environment says, another one only when the command line names it.
TEST(InformationRun, TheRefreshDateFollowsTheDevicesRegionFormat) {
    struct Case {
        const char* environment;
        std::vector<std::string> args;
        const char* golden;
    } cases[] = {
        {"LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8", {}, "information-refresh"},
        {"", {"--locale", "en_US"}, "information-refresh-en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        programtest::Sandbox box;
        auto args = c.args;
        args.insert(args.end(), {"--script", kScripts + "refresh-date.txt", "--out", "shots"});
        auto r = box.run(args, c.environment);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        uitest::expectMatchesGolden(ui::readPNG((box.cwd() / "shots/information-refresh.png").string()),
                                    std::string("app/") + c.golden + ".png");
    }
}

TEST(InformationRun, TheListIsReachedByTapsFromTheMenuToTheDetail) {
    programtest::Sandbox box;
    auto r = box.run({"--script", kScripts + "information.txt", "--out", "shots"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("tradedir: 10 screenshots in shots"), std::string::npos) << r.out;
    for (const char* shot : {"information-list", "information-menu", "information-picker", "information-page3",
                             "information-search", "information-detail", "information-push", "information-push-detail"})
        uitest::expectMatchesGolden(ui::readPNG((box.cwd() / "shots" / (std::string(shot) + ".png")).string()),
                                    std::string("app/") + shot + ".png");
}

TEST(InformationRun, EachListStyleShowsItsRowsAndOpensItsFirstItem) {
    for (int style : {1, 2, 3}) {
        SCOPED_TRACE(style);
        programtest::Sandbox box;
        auto r = box.run({"--tenant", "{\"listStyle\":" + std::to_string(style) + "}", "--script",
                          kScripts + "information-style.txt", "--out", "shots"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        uitest::expectMatchesGolden(ui::readPNG((box.cwd() / "shots/information-style.png").string()),
                                    "app/information-style" + std::to_string(style) + ".png");
        // A style-2 row holds two items: its left one opens like any other.
        if (style == 2)
            uitest::expectMatchesGolden(ui::readPNG((box.cwd() / "shots/information-style-detail.png").string()),
                                        "app/information-style2-detail.png");
    }
}

}  // namespace
