// The benchmarks that touch the sandbox: this thread is the main thread, and the app home is a fresh
// temporary folder, so caches and files start empty on every run.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/ns/AppHome.h"
#include "platform/ns/Thread.h"

namespace benchhome {

/// The home's path; empty when the folder cannot be made.
inline std::string prepare(const std::string& name) {
    ns::Thread::setMainThreadToCurrent();
    std::string home = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (!::mkdtemp(home.data())) return {};
    ns::setHomeDirectory(home);
    return home;
}

}  // namespace benchhome
