// The set-up, build and run scripts against stand-ins of dpkg-query, apt-get and cmake on PATH that
// write down how they were called: set-up asks dpkg once, and only installs what is missing; build
// configures only when the build folder or the presets need it and takes JOBS; run builds the program
// alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ns/AppHome.h"
#include "tests/support/SourceDir.h"

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeTool(const fs::path& p, const std::string& body) {
    std::ofstream(p) << "#!/usr/bin/env bash\n" << body;
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// A copy of the scripts and the presets in a folder of their own, with the stand-ins before the
// system's tools on PATH; each stand-in appends one line per call to calls.log.
class Scripts : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::path(ns::homeDirectory()) / "checkout";
        fs::create_directories(root / "scripts");
        fs::create_directories(root / "fakebin");
        for (const char* s : {"setup.sh", "build", "run"})
            fs::copy_file(fs::path(td::sourceDir()) / "scripts" / s, root / "scripts" / s);
        fs::copy_file(fs::path(td::sourceDir()) / "CMakePresets.json", root / "CMakePresets.json");
        // Every package asked about is installed unless named in not-installed.txt.
        writeTool(root / "fakebin" / "dpkg-query",
                  "echo \"dpkg-query $*\" >>\"$CALLS\"\n"
                  "for p in \"$@\"; do case $p in -*|'${'*) continue;; esac\n"
                  "  grep -qx \"$p\" \"$NOT_INSTALLED\" 2>/dev/null && echo \"$p deinstall ok config-files\" || "
                  "echo \"$p install ok installed\"; done\n");
        writeTool(root / "fakebin" / "apt-get", "echo \"apt-get $*\" >>\"$CALLS\"\n");
        writeTool(root / "fakebin" / "sudo", "\"$@\"\n");
        // Configuring makes the files a configured build folder has.
        writeTool(
            root / "fakebin" / "cmake",
            "echo \"cmake $*\" >>\"$CALLS\"\n"
            "if [ \"$1\" = --preset ]; then mkdir -p build/bin; touch build/build.ninja build/CMakeCache.txt;\n"
            "  printf '#!/bin/sh\\necho \"tradedir $*\"\\n' >build/bin/tradedir; chmod +x build/bin/tradedir; fi\n");
    }

    struct Result {
        int code;
        std::vector<std::string> calls;
        std::string output;
    };
    Result run(const std::string& command) {
        fs::remove(root / "calls.log");
        // JOBS of the caller's shell is not the step's: a step that wants one sets it.
        std::string line = "cd '" + root.string() + "' && unset JOBS && export CALLS='" +
                           (root / "calls.log").string() + "' NOT_INSTALLED='" + (root / "not-installed.txt").string() +
                           "' PATH='" + (root / "fakebin").string() + ":/usr/bin:/bin' && { " + command + "; } >'" +
                           (root / "out.txt").string() + "' 2>&1";
        int status = std::system(line.c_str());
        Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, {}, readAll(root / "out.txt")};
        std::ifstream calls(root / "calls.log");
        for (std::string l; std::getline(calls, l);) r.calls.push_back(l);
        return r;
    }

    fs::path root;
};

// What the scripts take for "every core".
std::string cores() {
    FILE* p = ::popen("nproc", "r");
    char buffer[32] = {};
    if (p && std::fgets(buffer, sizeof buffer, p)) buffer[std::strcspn(buffer, "\n")] = 0;
    if (p) ::pclose(p);
    return buffer;
}

TEST_F(Scripts, SetUpAsksDpkgOnceAndInstallsOnlyWhatIsMissing) {
    auto r = run("scripts/setup.sh");
    EXPECT_EQ(r.code, 0) << r.output;
    ASSERT_EQ(r.calls.size(), 1u) << r.output;
    EXPECT_EQ(r.calls[0].rfind("dpkg-query -W", 0), 0u);
    EXPECT_NE(r.calls[0].find(" libsdl2-dev xvfb"), std::string::npos) << "every package in the one question";

    std::ofstream(root / "not-installed.txt") << "xvfb\nlibgif-dev\n";
    r = run("scripts/setup.sh");
    EXPECT_EQ(r.code, 0) << r.output;
    ASSERT_EQ(r.calls.size(), 3u) << r.output;
    EXPECT_EQ(r.calls[1], "apt-get update -qq");
    EXPECT_EQ(r.calls[2], "apt-get install -y --no-install-recommends libgif-dev xvfb");
}

TEST_F(Scripts, BuildConfiguresOnlyWhenNeededAndTakesJobs) {
    const std::string configure = "cmake --preset default", kCores = cores();
    struct Step {
        const char* name;
        std::string change;  // a shell command run in the copy before the step
        std::string command;
        int code;
        std::vector<std::string> calls;
    } steps[] = {
        {"first build configures", "", "scripts/build", 0, {configure, "cmake --build --preset default -j " + kCores}},
        {"second build does not", "", "scripts/build default", 0, {"cmake --build --preset default -j " + kCores}},
        {"JOBS and a target",
         "",
         "JOBS=3 scripts/build default tradedir",
         0,
         {"cmake --build --preset default -j 3 --target tradedir"}},
        {"changed presets configure again",
         "echo >>CMakePresets.json",
         "scripts/build",
         0,
         {configure, "cmake --build --preset default -j " + kCores}},
        {"no build.ninja configures again",
         "rm build/build.ninja",
         "scripts/build",
         0,
         {configure, "cmake --build --preset default -j " + kCores}},
        {"no cache configures again",
         "rm build/CMakeCache.txt",
         "scripts/build",
         0,
         {configure, "cmake --build --preset default -j " + kCores}},
        {"JOBS of 0 refused", "", "JOBS=0 scripts/build", 2, {}},
        {"JOBS not a number refused", "", "JOBS=many scripts/build", 2, {}},
        {"run builds the program alone, once configured",
         "",
         "scripts/run --help",
         0,
         {"dpkg-query -W", "cmake --build --preset default -j " + kCores + " --target tradedir"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        if (!s.change.empty()) {
            ASSERT_EQ(run(s.change).code, 0);
        }
        auto r = run(s.command);
        EXPECT_EQ(r.code, s.code) << r.output;
        ASSERT_EQ(r.calls.size(), s.calls.size()) << r.output;
        for (std::size_t i = 0; i < r.calls.size(); ++i) EXPECT_EQ(r.calls[i].rfind(s.calls[i], 0), 0u) << r.calls[i];
        if (s.code == 2) {
            EXPECT_NE(r.output.find("build: JOBS takes a number of jobs of 1 or more"), std::string::npos);
        }
    }
    EXPECT_EQ(run("scripts/run --help").output.rfind("tradedir --help\n"), 0u) << "run passes its arguments on";
}

}  // namespace
