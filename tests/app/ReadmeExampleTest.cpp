// What the README shows a new user, run against the built program: its scripted-run example (kept as
// tests/demo/desktop/scripts/readme-example.txt, the same text) runs as written, scripts as editors save
// them read the same, counts read as words do, and the tour's picture in docs/ is what the tour draws
// today (scripts/regen-golden rewrites it on purpose).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "platform/ns/AppHome.h"
#include "platform/ui/Renderer.h"
#include "tests/support/SourceDir.h"
#include "tests/ui/Golden.h"

namespace {

namespace fs = std::filesystem;

const std::string kSource = td::sourceDir();
const std::string kExample = kSource + "/tests/demo/desktop/scripts/readme-example.txt";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ProgramRun {
    int exitCode = -1;
    std::string output;  // stdout and stderr
};

// The program without a display (its runs are headless), in `folder`, with `arguments` as a shell reads them.
ProgramRun runProgram(const std::string& folder, const std::string& arguments) {
    const std::string command = "cd '" + folder + "' && env -u DISPLAY -u WAYLAND_DISPLAY '" + td::tradedirBinary() +
                                "' " + arguments + " 2>&1";
    ProgramRun run;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) run.output += buffer;
    int status = ::pclose(p);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

std::string freshFolder(const std::string& name) {
    std::string folder = ns::homeDirectory() + "/" + name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The README's first block under "Scripted runs" is the example script.
TEST(ReadmeExample, IsTheScriptTheTestsReplay) {
    const std::string readme = readFile(kSource + "/README.md");
    auto section = readme.find("### Scripted runs");
    ASSERT_NE(section, std::string::npos);
    auto open = readme.find("```\n", section);
    ASSERT_NE(open, std::string::npos);
    open += 4;
    auto close = readme.find("```\n", open);
    ASSERT_NE(close, std::string::npos);
    EXPECT_EQ(readme.substr(open, close - open), readFile(kExample))
        << "the README's example and " << kExample << " must say the same";
    EXPECT_NE(readme.find("build/bin/tradedir --scene controls --script steps.txt --out shots/"), std::string::npos);
}

TEST(ReadmeExample, RunsAsWritten) {
    const std::string folder = freshFolder("readme");
    fs::copy_file(kExample, folder + "/steps.txt");
    ProgramRun run = runProgram(folder, "--scene controls --script steps.txt --out shots/");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("tradedir: 2 screenshots in shots/"), std::string::npos) << run.output;
    // The controls have no view controller to turn them: the run says so, once.
    const std::string note = "steps.txt:14: the screen does not turn";
    EXPECT_NE(run.output.find(note), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(note), run.output.rfind(note)) << run.output;
    for (const char* shot : {"counted.png", "turned.png"}) {
        auto image = ui::readPNG(folder + "/shots/" + shot);
        ASSERT_TRUE(image) << shot;
        EXPECT_EQ(image->width(), 320u) << shot;
    }
}

// What the program says about scripts: a byte-order mark and trailing comments are no mistake, a mistake
// names the form it expected without quotes in quotes, and one shot is "1 screenshot".
TEST(ReadmeExample, ScriptsAsSavedAndTheirMessages) {
    struct Case {
        std::string script;
        int exitCode;
        const char* says;
    } cases[] = {
        {"\xEF\xBB\xBFtap \"加一\"  # with a byte-order mark\nshot one # one picture\n", 0,
         "tradedir: 1 screenshot in out"},
        {"\xEF\xBB\xBF# a comment first\n\nshot a\nshot b\n", 0, "tradedir: 2 screenshots in out"},
        {"# nothing to do\n", 0, "tradedir: 0 screenshots in out"},
        {"tap \"加一\"\ntap 1 # 2\n", 2, "s.txt:2: expected: tap TEXT-IN-QUOTES or tap X Y"},
        {"type 广州\n", 2, "s.txt:1: expected: type TEXT-IN-QUOTES (text goes in double quotes)"},
    };
    const std::string folder = freshFolder("saved");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        std::ofstream(folder + "/s.txt", std::ios::binary | std::ios::trunc) << c.script;
        ProgramRun run = runProgram(folder, "--scene controls --script s.txt --out out");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
}

TEST(ReadmeExample, TheTourPictureIsWhatTheTourDraws) {
    const std::string folder = freshFolder("tour");
    ProgramRun run = runProgram(folder, "--tour screens");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(std::regex_search(run.output, std::regex("the tour wrote [0-9]+ pictures into"))) << run.output;
    uitest::expectMatchesPicture(ui::readPNG(folder + "/screens/controls.png"), "docs/tour-controls.png");
}

}  // namespace
