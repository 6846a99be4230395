// The program without a "Configuration": it starts the demo tenant in-process, writes a
// "Configuration" that points at it into the app home, and runs until --exit-after ends it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "platform/ns/AppHome.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/String.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/SourceDir.h"

namespace {

TEST(DemoRun, StartsTheDemoTenantAndEndsAfterTheGivenTime) {
    const std::string home = ns::homeDirectory() + "/demo";
    // No display: the run must not try to open a window.
    const std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY '" + td::tradedirBinary() + "' --exit-after 0.3 --home '" + home + "' 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_TRUE(p);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) output += buffer;
    int status = ::pclose(p);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;

    std::smatch m;
    ASSERT_TRUE(std::regex_search(output, m, std::regex("demo tenant at (http://127\\.0\\.0\\.1:[0-9]+), home (.*)")))
        << output;
    const std::string base = m[1];
    EXPECT_EQ(m[2], home);
    auto configuration = ns::asRef<ns::Dictionary>(ns::PropertyList::readFile(home + "/Configuration.plist"));
    ASSERT_TRUE(configuration) << "the demo writes its Configuration into the home";
    EXPECT_EQ(configuration->stringForKey("Server URL"), base);
    EXPECT_EQ(configuration->stringForKey("Tenant ID"), "1001");
    EXPECT_EQ(configuration->stringForKey("Statistics URL"), base + "/stats");
    EXPECT_EQ(configuration->stringForKey("Store Lookup URL"), base + "/cn/lookup?id=");
}

// The demo's home is made under the temporary folder; it goes when the program ends unless the person
// asked to keep it, and the line at start says which.
TEST(DemoRun, TheTemporaryHomeIsRemovedAtTheEndUnlessKept) {
    programtest::Sandbox box;
    struct Case {
        std::vector<std::string> args;
        const char* note;
        bool kept;
    } cases[] = {
        {{"--exit-after", "0.1"}, " (removed at the end; --keep-home keeps it)", false},
        {{"--exit-after", "0.1", "--keep-home"}, " (kept at the end)", true},
        {{"--exit-after", "0.1", "--scene", "controls"}, nullptr, false},
        {{"--exit-after", "0.1", "--scene", "controls", "--keep-home"}, " (kept at the end)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        box.reset();
        auto r = box.run(c.args);
        EXPECT_EQ(r.code, 0) << r.err;
        std::smatch m;
        const bool said =
            std::regex_search(r.out, m, std::regex("home (" + box.tmp().string() + "/tradedir-demo-[^ \n]+)(.*)"));
        EXPECT_EQ(said, c.note != nullptr) << r.out;
        if (said) {
            EXPECT_EQ(m[2], c.note);
        }
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(box.tmp())) left.push_back(e.path().string());
        if (!c.kept) {
            EXPECT_EQ(left, std::vector<std::string>{});
            continue;
        }
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0], m[1]);
        EXPECT_TRUE(std::filesystem::is_regular_file(left[0] + "/Configuration.plist"));
    }
}

}  // namespace
