// The program's shell: arguments, app home and the "Configuration" file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/shell/Shell.h"
#include "platform/ns/Foundation.h"
#include "tests/support/SourceDir.h"

namespace fs = std::filesystem;

namespace {

// A folder of the test's own under /tmp that lasts as long as the object. The destructor also runs
// when a failed ASSERT returns from the test early, so the folder and whatever the test wrote into
// it go then too.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp writes the generated name over the six X's, so the template has to be a writable
        // array and not a pointer to a literal. The path copies the text before the array goes out
        // of scope.
        char tmpl[] = "/tmp/tradedir-test-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};

// Reads the bytes untranslated, so that a comparison with what was written is exact. A file that
// cannot be opened reads as an empty string.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(Shell, ParsesArgumentsAndRefusesBadOnes) {
    std::string error;
    // Each option with a value gets a different one, so a value stored under the wrong option
    // shows up in the checks below.
    auto o = shell::parseArguments({"--config", "c.plist", "--home", "/h", "--exit-after", "2.5", "--scale", "2",
                                    "--scene", "controls", "--now", "2026-01-15", "--script", "s.txt", "--out", "o"},
                                   &error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(*o->scene, "controls");
    EXPECT_EQ(*o->now, "2026-01-15");
    EXPECT_EQ(*o->script, "s.txt");
    EXPECT_EQ(*o->out, "o");
    EXPECT_EQ(*o->config, "c.plist");
    EXPECT_EQ(*o->home, "/h");
    // 2.5 has an exact binary form, so comparing with == is sound here.
    EXPECT_EQ(*o->exitAfter, 2.5);
    EXPECT_EQ(o->scale, 2);
    EXPECT_EQ(o->locale, "zh_CN") << "a phone set to Chinese unless asked";
    EXPECT_EQ(shell::parseArguments({"--locale", "en_US"}, &error)->locale, "en_US");

    // The option at fault comes first in each list, because the checks below look for bad[0] in
    // the message. The lists cover values that are missing, empty, malformed or out of range. The
    // last one, --out alone, is refused although the call above accepts it beside --script.
    for (auto bad : std::vector<std::vector<std::string>>{{"--config"},
                                                          {"--scene"},
                                                          {"--now"},
                                                          {"--exit-after", "soon"},
                                                          {"--exit-after", "-1"},
                                                          {"--scale", "3"},
                                                          {"--frobnicate"},
                                                          {"--config", ""},
                                                          {"--home", ""},
                                                          {"--tour", ""},
                                                          {"--script", ""},
                                                          {"--out", ""},
                                                          {"--scene", ""},
                                                          {"--now", ""},
                                                          {"--scale", ""},
                                                          {"--exit-after", ""},
                                                          {"--locale"},
                                                          {"--locale", ""},
                                                          {"--locale", "../de_DE"},
                                                          {"--locale", "zh CN"},
                                                          {"--out", "o"}}) {
        // Without this, a message left by the previous case could pass for this one's.
        error.clear();
        EXPECT_FALSE(shell::parseArguments(bad, &error)) << bad[0];
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
        EXPECT_NE(error.find(bad[0]), std::string::npos) << "names the option: " << error;
    }
    auto kept = shell::parseArguments({"--keep-home"}, &error);
    ASSERT_TRUE(kept) << error;
    EXPECT_TRUE(kept->keepHome);
    EXPECT_FALSE(shell::parseArguments({}, &error)->keepHome);
}

TEST(Shell, PreparesTheSandboxFolders) {
    TempDir t;
    std::string error;
    // The home folder itself does not exist yet, so prepareHome has to create it as well as the
    // folders inside it.
    ASSERT_TRUE(shell::prepareHome((t.path / "home").string(), &error)) << error;
    for (auto sub : {"Documents", "Library/Caches", "Library/Preferences", "tmp"})
        EXPECT_TRUE(fs::is_directory(t.path / "home" / sub)) << sub;
}

TEST(Shell, LoadsConfigurationAndRefusesBadFilesWithoutTouchingThem) {
    TempDir t;
    std::string error;
    auto sample = shell::loadConfiguration(td::sourceDir() + "/resources/Configuration.plist", &error);
    ASSERT_TRUE(sample) << error;
    EXPECT_TRUE(ns::asString((*sample)["Tenant ID"]));
    EXPECT_TRUE(ns::as<ns::Array>((*sample)["Province List"]));
    // The shipped sample has every key the app cannot do without, the calls' addresses among them.
    EXPECT_TRUE(shell::checkConfiguration(*sample, "sample", &error)) << error;

    // The name labels a failure and is also the file's name in the temporary folder, so it must be
    // unique and free of slashes. "array at top" is a well-formed property list, refused because
    // its root is not a dictionary.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"garbage", "this is not a property list"},
        {"empty", ""},
        {"truncated xml", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Tenant ID</key><string>1"},
        {"array at top", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>"},
        {"binary header only", "bplist00"},
    };
    for (auto& c : cases) {
        fs::path p = t.path / c.name;
        // The unnamed stream closes at the end of this statement, so the bytes are on file before
        // loadConfiguration opens it.
        std::ofstream(p, std::ios::binary) << c.bytes;
        error.clear();
        EXPECT_FALSE(shell::loadConfiguration(p.string(), &error)) << c.name;
        EXPECT_NE(error.find(p.string()), std::string::npos) << error;
        EXPECT_EQ(readAll(p), c.bytes) << c.name << " was changed";
    }
    error.clear();
    // Nothing has created this file, and the message must say so, which tells a wrong path from
    // unreadable content.
    EXPECT_FALSE(shell::loadConfiguration((t.path / "missing.plist").string(), &error));
    EXPECT_NE(error.find("does not exist"), std::string::npos);
}
