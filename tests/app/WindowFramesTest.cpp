// The desktop window's drawing against a full redraw: the built program runs scenes and app scripts
// in a window on an Xvfb server of the test's own, and with TD_CHECK_FRAMES set compares every frame
// the window shows with the same tree drawn afresh (no kept drawing). A view whose frame, picture or
// title changed without the window drawing it again shows as a frame that differs; the first one and
// its full redraw are written beside the shots. Skipped only where no Xvfb is installed (and failed
// then under CI, whose setup installs it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tests/app/ProgramRun.h"
#include "tests/support/SourceDir.h"
#include "tests/support/Xvfb.h"

namespace {

const std::string kScripts = td::sourceDir() + "/tests/app/scripts/";

struct Case {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// One test per run, so that ctest spreads them over the cores.
class WindowFrames : public ::testing::TestWithParam<Case> {};

TEST_P(WindowFrames, EveryFrameTheWindowShowsIsAFullRedraw) {
    if (td::Xvfb::binary().empty()) {
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true") FAIL() << "Xvfb is missing; scripts/setup.sh installs it";
        GTEST_SKIP() << "no Xvfb installed";
    }
    td::Xvfb xvfb;
    std::string error;
    ASSERT_TRUE(xvfb.start("800x1200x24", &error)) << error;
    const std::string environment = "DISPLAY=" + xvfb.display() + " SDL_VIDEODRIVER=x11 TD_CHECK_FRAMES=1";
    const std::regex summary(R"(tradedir: (\d+) of (\d+) frames differed from a full redraw)");
    programtest::Sandbox box;
    auto args = GetParam().args;
    args.insert(args.end(), {"--out", "shots"});
    auto r = box.run(args, environment);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, summary)) << "the window checked no frame: " << r.out << r.err;
    EXPECT_GT(std::stoi(m[2].str()), 10) << r.out;
    EXPECT_EQ(m[1].str(), "0") << r.out << "(see " << (box.cwd() / "shots" / "stale-frame.png").string()
                               << " against full-redraw.png)";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WindowFrames,
    ::testing::Values(
        Case{"ControlsScene",
             {"--scene", "controls", "--script", td::sourceDir() + "/tests/demo/desktop/scripts/readme-example.txt"}},
        // An offer's detail, its merchant button and pictures.
        Case{"SupplyDetail", {"--tenant", R"({"listStyle":1})", "--script", kScripts + "supply-detail.txt"}},
        Case{"BuyingDetail", {"--tenant", R"({"listStyle":3})", "--script", kScripts + "buying-tab.txt"}},
        Case{"SideMenu", {"--tenant", "{}", "--script", kScripts + "side-menu.txt"}},
        Case{"MoreVersionCheck", {"--tenant", "{}", "--script", kScripts + "more.txt"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
