// Shared by the harnesses that touch the sandbox: this thread becomes the main thread and the app home
// a fresh temporary folder, removed at exit, as in the tests. Include it once per harness.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ns/AppHome.h"
#include "platform/ns/Thread.h"

namespace fuzzhome {

inline const bool ready = [] {
    static std::string home;
    ns::Thread::setMainThreadToCurrent();
    home = (std::filesystem::temp_directory_path() / "td-fuzz-home-XXXXXX").string();
    if (!mkdtemp(home.data())) std::abort();
    ns::setHomeDirectory(home);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    });
    return true;
}();

}  // namespace fuzzhome
