// The program facing a person on the command line without a display: every option refuses an empty
// or wrong value with one line naming it and what it takes (exit 2 for usage, 1 for a run that cannot
// be done) and leaves nothing behind; a bad "Configuration" is refused before any folder is made; a
// headless run says what it does instead of looking like a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/ProgramRun.h"
#include "tests/support/SourceDir.h"

namespace {

using programtest::Sandbox;
namespace fs = std::filesystem;

// Tables of command lines are run through the built program in a sandbox, and the exit code, both
// output streams and the files left over are compared with what each row expects. Each row starts
// with a reset, so one run's folders cannot count against the next. Inputs are made through own():
// the tests rely on such files outliving a reset and not being listed by leftBehind(). Refusals
// are checked on the error stream, and runs that succeed on standard output or by the folders they
// make.
std::string firstLine(const std::string& s) { return s.substr(0, s.find('\n')); }
// Counts line ends, not pieces of text, so a count of 1 also proves that the message was finished
// with a newline: "a\n" gives 1, "a" gives 0.
int lines(const std::string& s) { return int(std::count(s.begin(), s.end(), '\n')); }

// A "Configuration" with the two keys the app cannot do without, and the given entries besides.
std::string plist(const std::string& entries) {
    // The entries go in as raw XML between the dict tags, so a caller passes whole key and value
    // pairs, already escaped.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries + "</dict></plist>\n";
}
// Each of these constants is one complete key and value pair, so a case makes a key missing simply
// by leaving its constant out of the sum.
const std::string kTenant = "<key>Tenant ID</key><string>1001</string>";
const std::string kServer = "<key>Server URL</key><string>http://127.0.0.1:9</string>";
const std::string kStatistics = "<key>Statistics URL</key><string>http://127.0.0.1:9/stats</string>";
const std::string kStoreLookup = "<key>Store Lookup URL</key><string>http://127.0.0.1:9/cn/lookup?id=</string>";
// Has to stand below the two strings it joins: namespace-scope objects in one source file are
// initialised from top to bottom.
const std::string kCalls = kStatistics + kStoreLookup;

TEST(ProgramInput, EveryOptionRefusesAnEmptyOrWrongValueWithOneLineAndLeavesNothing) {
    Sandbox box;
    // A regular file used as a parent, as in file + "/home", makes creating a folder fail whatever
    // rights the user running the tests has.
    const std::string file = box.own("a-file").string();
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // a run reads it.
    std::ofstream(file) << "not a folder";
    const std::string folder = box.own("a-folder").string();
    fs::create_directories(folder);

    // The code separates wrong usage from a run that fails: an empty --config value expects 2, a
    // well-formed path to a file that does not exist expects 1. Some texts stop early, such as the
    // one ending in "(faults: ", so that the list after it can grow without changing the table.
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string says;  // the one line, from its start
    } cases[] = {
        {{"--config", ""}, 2, "tradedir: --config takes a Configuration property list file, not \"\""},
        {{"--config"}, 2, "tradedir: --config needs a value: a Configuration property list file"},
        {{"--config", box.own("none.plist").string()},
         1,
         "tradedir: the Configuration file " + box.own("none.plist").string() + " does not exist"},
        {{"--config", folder}, 1, "tradedir: the Configuration file " + folder + " is a folder"},
        {{"--config", file}, 1, "tradedir: the Configuration file " + file + " is not a valid property list"},
        {{"--home", ""}, 2, "tradedir: --home takes a folder, not \"\""},
        {{"--home"}, 2, "tradedir: --home needs a value: a folder"},
        {{"--home", file + "/home"}, 1, "tradedir: cannot prepare the app home " + file + "/home"},
        {{"--scene", ""}, 2, "tradedir: --scene takes a scene name (--scene list names them), not \"\""},
        {{"--scene", "nowhere"}, 2, "tradedir: no scene \"nowhere\" (--scene list names them)"},
        {{"--script", ""}, 2, "tradedir: --script takes a script file, not \"\""},
        {{"--script", folder}, 2, "tradedir: the script " + folder + " does not exist or is not a file"},
        {{"--out", ""}, 2, "tradedir: --out takes a folder, not \"\""},
        {{"--out", "shots"}, 2, "tradedir: --out names where --script writes its shots; give it with --script FILE"},
        {{"--tour", ""}, 2, "tradedir: --tour takes a folder, not \"\""},
        {{"--tour", "/proc/x"}, 1, "tradedir: cannot make the folder /proc/x"},
        {{"--tour", file + "/x"}, 1, "tradedir: cannot make the folder " + file + "/x"},
        {{"--now", ""}, 2, "tradedir: --now takes \"YYYY-MM-DD[ HH:MM[:SS]][ +HHMM]\", not \"\""},
        {{"--now", "yesterday"}, 2, "tradedir: --now takes \"YYYY-MM-DD[ HH:MM[:SS]][ +HHMM]\", not \"yesterday\""},
        {{"--scale", ""}, 2, "tradedir: --scale takes 1 or 2, not \"\""},
        {{"--scale", "3"}, 2, "tradedir: --scale takes 1 or 2, not \"3\""},
        {{"--exit-after", ""}, 2, "tradedir: --exit-after takes a number of seconds of 0 or more, not \"\""},
        {{"--exit-after", "-1"}, 2, "tradedir: --exit-after takes a number of seconds of 0 or more, not \"-1\""},
        {{"--exit-after", "soon"}, 2, "tradedir: --exit-after takes a number of seconds of 0 or more, not \"soon\""},
        {{"--exit-after", "nan"}, 2, "tradedir: --exit-after takes a number of seconds of 0 or more, not \"nan\""},
        {{"--keep-home", "yes"}, 2, "tradedir: unknown argument \"yes\" (see --help)"},
        {{"--frobnicate"}, 2, "tradedir: unknown argument \"--frobnicate\" (see --help)"},
        {{"--locale", ""}, 2, "tradedir: --locale takes a locale identifier such as zh_CN or en_US, not \"\""},
        {{"--locale", "de DE"},
         2,
         "tradedir: --locale takes a locale identifier such as zh_CN or en_US, not \"de DE\""},
        {{"--tenant", R"({"faults":{"/app/init.do":"dropped"}})"},
         2,
         "tradedir: --tenant: no fault \"dropped\" for /app/init.do (faults: "},
        {{"--tenant", R"({"variant":"nope"})"}, 2, "tradedir: --tenant: no variant \"nope\""},
        {{"--tenant", R"({"faults":{"/app/nope.do":"drop"}})"},
         2,
         "tradedir: --tenant: no path /app/nope.do to fault (paths: /app/init.do, /app/inittoken.do, "},
        {{"--tenant", R"({"faults":["/app/init.do"]})"},
         2,
         "tradedir: --tenant: faults takes an object of paths and fault names, not [\"/app/init.do\"]"},
        {{"--tenant", R"({"fault":{"/app/init.do":"drop"}})"},
         2,
         "tradedir: --tenant: no choice \"fault\" (choices: init, variant, listStyle, cacheHeaders, delays, faults)"},
        {{"--tenant", R"({"delays":{"/app/init.do":-5}})"},
         2,
         "tradedir: --tenant: no delay -5 for /app/init.do (whole milliseconds from 0 to 120000)"},
    };
    for (const auto& c : cases) {
        // Options given without a value have only one argument, so the second is looked at only
        // when it is there.
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " \"" + c.args[1] + "\"" : ""));
        box.reset();
        auto r = box.run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(lines(r.err), 1) << r.err;
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // "begins with" test.
        EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
        // A tour that cannot have its folder must be refused before it reports any progress.
        EXPECT_EQ(r.err.find("tour:"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(box.leftBehind(), std::vector<std::string>{});
    }

    // The demo's home goes into the temporary folder: one that is not there is a run failure.
    box.reset();
    // The second argument sets environment variables for the run. TMPDIR names the regular file
    // made above, so no home can be created under it, and --exit-after 0 keeps the run short
    // should it start after all.
    auto r = box.run({"--exit-after", "0"}, "TMPDIR=" + file);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.err.rfind("tradedir: cannot make the demo home: TMPDIR names no usable folder", 0), 0u) << r.err;
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_EQ(box.leftBehind(), std::vector<std::string>{});
}

TEST(ProgramInput, ABadConfigurationIsRefusedNamingTheKeyAndItsTypeBeforeAnythingIsMade) {
    Sandbox box;
    // Only one problem is reported, so the rows also fix which one wins. "integer tenant" and
    // "boolean track id" have no Statistics URL either, yet the wrong type is what must be named.
    // The device rows add kCalls, since a missing URL would otherwise be reported first.
    struct Case {
        const char* name;
        std::string entries;
        std::string says;  // after "the Configuration file PATH"
    } cases[] = {
        {"integer tenant", "<key>Tenant ID</key><integer>1001</integer>" + kServer,
         ": \"Tenant ID\" must be a string, not an integer"},
        {"array server", kTenant + "<key>Server URL</key><array><string>http://a</string></array>",
         ": \"Server URL\" must be a string, not an array"},
        {"string provinces", kTenant + kServer + "<key>Province List</key><string>浙江</string>",
         ": \"Province List\" must be an array, not a string"},
        {"no tenant", kServer, " lacks \"Tenant ID\", which must be a string"},
        {"no server", kTenant, " lacks \"Server URL\", which must be a string"},
        {"empty server", kTenant + "<key>Server URL</key><string></string>",
         ": \"Server URL\" must be a string that is not empty"},
        {"boolean track id", kTenant + kServer + "<key>Track ID</key><true/>",
         ": \"Track ID\" must be a string, not a boolean"},
        {"real statistics", kTenant + kServer + "<key>Statistics URL</key><real>1.5</real>",
         ": \"Statistics URL\" must be a string, not a real"},
        {"no statistics", kTenant + kServer + kStoreLookup, " lacks \"Statistics URL\", which must be a string"},
        {"no store lookup", kTenant + kServer + kStatistics, " lacks \"Store Lookup URL\", which must be a string"},
        {"empty store lookup", kTenant + kServer + kStatistics + "<key>Store Lookup URL</key><string></string>",
         ": \"Store Lookup URL\" must be a string that is not empty"},
        {"device as text", kTenant + kServer + kCalls + "<key>Device</key><string>phone</string>",
         ": \"Device\" must be a dictionary, not a string"},
        {"device scale as text",
         kTenant + kServer + kCalls + "<key>Device</key><dict><key>Scale</key><string>2</string></dict>",
         ": \"Device/Scale\" must be a number, not a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box.reset();
        const std::string path = box.own("Configuration.plist").string();
        std::ofstream(path) << plist(c.entries);
        // Only the name is formed here; the folder itself would have to come from the program,
        // which is what the check for leftovers looks for.
        const std::string home = (box.cwd() / "home").string();
        // Each bad file is tried with the default home and with a named one, because the refusal
        // has to come before either is prepared.
        for (const auto& args : {std::vector<std::string>{"--config", path, "--exit-after", "0"},
                                 std::vector<std::string>{"--config", path, "--home", home, "--exit-after", "0"}}) {
            auto r = box.run(args);
            EXPECT_EQ(r.code, 1) << r.err;
            // The whole error text is compared, not just its start, so extra words or a second
            // line would fail too.
            EXPECT_EQ(r.err, "tradedir: the Configuration file " + path + c.says + "\n");
            EXPECT_EQ(box.leftBehind(), std::vector<std::string>{}) << "no folders for a refused Configuration";
        }
    }

    // The same keys with the types they must have run.
    box.reset();
    const std::string path = box.own("Configuration.plist").string();
    // The optional entries show what is still accepted: an empty array for the provinces, a real
    // number for the scale and a boolean inside Device.
    std::ofstream(path) << plist(kTenant + kServer + kCalls +
                                 "<key>Province List</key><array/><key>Track ID</key><string>1</string>"
                                 "<key>Device</key><dict><key>Scale</key><real>2</real><key>Tall Screen</key><true/>"
                                 "</dict>");
    auto r = box.run({"--config", path, "--exit-after", "0"});
    EXPECT_EQ(r.code, 0) << r.err;
    // Shows that an accepted Configuration does lead to folders being made, which gives the empty
    // leftovers of the refused ones their meaning.
    EXPECT_TRUE(fs::is_directory(box.data() / "tradedir" / "Documents"));
}

// Names of any length keep the summaries in one column, one space after the longest name.
TEST(ProgramInput, HelpNamesTheFaultsTheDemoTenantTakes) {
    programtest::Sandbox box;
    auto help = box.run({"--help"});
    ASSERT_EQ(help.code, 0) << help.err;
    const auto at = help.out.find("faults: ");
    // Has to stop the test here: cutting the text from a position that was not found would throw.
    ASSERT_NE(at, std::string::npos) << help.out;
    // Takes the text from "faults: " up to the end of that line, label included, because the
    // refusal repeats the label as well.
    const std::string listed = help.out.substr(at, help.out.find('\n', at) - at);
    // The tenant's own refusal lists the names it knows: the two lists agree.
    auto refused = box.run({"--tenant", R"({"faults":{"/app/init.do":"x"}})"});
    EXPECT_EQ(refused.code, 2);
    // The brackets are part of the search, so the refusal cannot list a further name after those
    // in the help and still match.
    EXPECT_NE(refused.err.find("(" + listed + ")"), std::string::npos) << listed << "\n" << refused.err;
}

TEST(ProgramInput, SceneListKeepsTheSummariesInOneColumn) {
    Sandbox box;
    auto r = box.run({"--scene", "list"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The rows are kept for a second pass, as the expected column is known only once the longest
    // name has been seen.
    std::vector<std::pair<std::string, std::size_t>> rows;  // name, column of its summary
    std::size_t longest = 0;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        std::string name = line.substr(0, line.find(' '));
        longest = std::max(longest, name.size());
        // The search starts right behind the name. A row without a summary gives npos, which no
        // expected column equals, so it fails below.
        rows.emplace_back(name, line.find_first_not_of(' ', name.size()));
    }
    // With a single row the columns would agree trivially.
    ASSERT_GE(rows.size(), 2u) << r.out;
    EXPECT_GT(longest, 16u) << "a name longer than the old fixed column: " << r.out;
    // Columns count from 0: if the longest name has 18 letters, each summary starts at column 19,
    // so a name of 5 letters is followed by 14 spaces.
    for (const auto& [name, column] : rows) EXPECT_EQ(column, longest + 1) << name << " in:\n" << r.out;
}

TEST(ProgramInput, AHeadlessRunSaysWhatItDoesAndTheDemoTenantOnlyWhereTheAppUsesIt) {
    Sandbox box;
    const std::string sample = td::sourceDir() + "/resources/Configuration.plist";
    // The demo tenant is expected for the app itself, whether by default or as --scene app, and
    // not for the controls scene or when a Configuration is given. The last two rows share the
    // same --home, so the difference between them comes from --config alone.
    struct Case {
        std::vector<std::string> args;
        bool tenantLine;
        bool scaleIgnored;
    } cases[] = {
        {{}, true, false},
        {{"--scale", "2"}, true, true},
        {{"--scene", "controls"}, false, false},
        {{"--scene", "app"}, true, false},
        {{"--home", "home"}, true, false},
        {{"--config", sample, "--home", "home"}, false, false},
    };
    for (const auto& c : cases) {
        auto args = c.args;
        // Without a display the program would otherwise keep running until it is interrupted, and
        // the test would never return.
        args.insert(args.end(), {"--exit-after", "0.1"});
        SCOPED_TRACE(testing::PrintToString(args));
        box.reset();
        auto r = box.run(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // When the notice is missing, the cut starts at the end of the output and yields an empty
        // string, so the checks below fail showing the output instead of substr throwing.
        std::string headless =
            r.out.substr(r.out.find("tradedir: no display") == std::string::npos ? r.out.size()
                                                                                 : r.out.find("tradedir: no display"));
        headless = firstLine(headless);
        for (const char* says : {"no display", "headless until Ctrl-C or --exit-after", "--tour DIR", "--script FILE"})
            EXPECT_NE(headless.find(says), std::string::npos) << says << " in: " << r.out;
        // Compared both ways: the notice must mention --scale when it was given and must not when
        // it was not.
        EXPECT_EQ(headless.find("--scale") != std::string::npos, c.scaleIgnored) << r.out;
        EXPECT_EQ(r.out.find("demo tenant at http://127.0.0.1:") != std::string::npos, c.tenantLine) << r.out;
        // The headless notice is one line and the tenant's address a second, so anything else
        // printed would change the count.
        EXPECT_EQ(lines(r.out), c.tenantLine ? 2 : 1) << r.out;
    }
}

}  // namespace
