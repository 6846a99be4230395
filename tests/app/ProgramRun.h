// Runs the built program without a display in a sandbox of its own: a fresh current folder, temporary
// folder and data folder under the test's home, so that a test can tell what the run left behind.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ns/AppHome.h"
#include "tests/support/SourceDir.h"

namespace programtest {

namespace fs = std::filesystem;

struct Run {
    int code = -1;  // the exit status; -1 when the program did not exit by itself
    std::string out, err;
};

class Sandbox {
  public:
    Sandbox() : root_(fs::path(ns::homeDirectory()) / "sandbox") { reset(); }

    /// Empties the folders a run may write to, for the next run; the test's own files stay.
    void reset() {
        for (const auto& d : {cwd(), tmp(), data()}) {
            fs::remove_all(d);
            fs::create_directories(d);
        }
    }
    fs::path cwd() const { return root_ / "cwd"; }
    fs::path tmp() const { return root_ / "tmp"; }
    fs::path data() const { return root_ / "data"; }
    /// A path for the test's own files, outside the folders a run may write to.
    fs::path own(const std::string& name) const { return root_ / name; }

    /// Every file and folder the runs left in the sandbox's current, temporary and data folders.
    std::vector<std::string> leftBehind() const {
        std::vector<std::string> found;
        for (const auto& d : {cwd(), tmp(), data()})
            for (const auto& e : fs::recursive_directory_iterator(d)) found.push_back(e.path().string());
        return found;
    }

    /// `environment`: NAME=VALUE words that override the sandbox's own.
    Run run(const std::vector<std::string>& args, const std::string& environment = "") const {
        std::string command = "cd " + quote(cwd()) + " && env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR=" + quote(tmp()) +
                              " XDG_DATA_HOME=" + quote(data()) + " " + environment + " " + quote(td::tradedirBinary());
        for (const auto& a : args) command += " " + quote(a);
        const fs::path errors = own("stderr");
        command += " 2>" + quote(errors);
        Run r;
        FILE* p = ::popen(command.c_str(), "r");
        if (!p) return r;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p)) r.out += buffer;
        int status = ::pclose(p);
        if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
        std::ifstream in(errors, std::ios::binary);
        r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return r;
    }

  private:
    static std::string quote(const fs::path& p) {
        std::string q = "'";
        for (char c : p.string()) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    }
    fs::path root_;
};

}  // namespace programtest
