// tradedir: the app. The composition root: the one place that builds the application. It reads the
// arguments, builds the environment the app runs in (home, "Configuration", device facts, the map
// engine's hosts), installs it, and runs.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/Program.h"
#include "app/shell/Environment.h"
#include "app/shell/Shell.h"
#include "images/FreeMemory.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/Thread.h"

int main(int argc, char** argv) {
    // Before anything is written: the app home and everything in it stay the owner's.
    ns::makeCreatedFilesPrivate();
    mapLargeBuffersSeparately();
    ns::Thread::setMainThreadToCurrent();
    std::string error;
    auto options = shell::parseArguments(std::vector<std::string>(argv + 1, argv + argc), &error);
    if (!options) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(shell::usage().c_str(), stdout);
        return 0;
    }
    Program program(std::move(*options), argv[0], argc == 1);
    if (auto exitCode = program.prepare()) return *exitCode;
    auto environment = program.makeEnvironment();
    if (!environment) return program.exitCode();
    environment->install();
    return program.run();
}
