// Where the checkout and the program are, found at run time: no absolute path is compiled into a test or a
// benchmark, so a fresh clone in another folder reuses what the compiler cache built for an earlier one.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace td {

// The folder of the running binary (build/bin, where every test, benchmark and the program are linked).
inline const std::string& binaryDir() {
    static const std::string dir = [] {
        std::error_code ec;
        auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::string(".") : exe.parent_path().string();
    }();
    return dir;
}

// The checkout: $TD_SOURCE_DIR when set, else the nearest folder above the binary that holds the presets and
// the resources (build folders live inside the checkout).
inline const std::string& sourceDir() {
    static const std::string dir = [] {
        if (const char* set = std::getenv("TD_SOURCE_DIR"); set && *set) return std::string(set);
        std::error_code ec;
        for (auto p = std::filesystem::path(binaryDir()); !p.empty(); p = p.parent_path()) {
            if (std::filesystem::exists(p / "CMakePresets.json", ec) &&
                std::filesystem::is_directory(p / "resources", ec))
                return p.string();
            if (p == p.parent_path()) break;
        }
        return std::string(".");
    }();
    return dir;
}

// Where a test leaves a picture it drew for a person to look at: a folder of this binary's under the system's
// temporary folder (one per build folder, so checkouts side by side do not mix), never the checkout or the
// working folder the test was started from.
inline const std::string& drawnPicturesDir() {
    static const std::string dir = [] {
        std::error_code ec;
        auto base = std::filesystem::temp_directory_path(ec);
        if (ec) base = "/tmp";
        const std::string name = std::filesystem::path(binaryDir()).parent_path().filename().string();
        const auto folder =
            base / ("tradedir-pictures-" + std::to_string(std::hash<std::string>{}(binaryDir())) + "-" + name);
        std::filesystem::create_directories(folder, ec);
        return folder.string();
    }();
    return dir;
}

// The program's binary, linked beside the tests.
inline std::string tradedirBinary() { return binaryDir() + "/tradedir"; }

}  // namespace td
