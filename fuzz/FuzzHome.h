// Shared by the harnesses that touch the sandbox: the fuzzing thread is the main thread, and the app
// home is a fresh temporary folder, removed at exit, as in the tests.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ns/AppHome.h"
#include "platform/ns/Thread.h"

namespace fuzzhome {

/// Makes the home once; call it from a static initialiser.
inline bool prepare() {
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
}

}  // namespace fuzzhome
