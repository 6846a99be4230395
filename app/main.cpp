// tradedir: the app. The composition root: the one place that builds the application.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/Shell.h"
#include "platform/ns/AppHome.h"
#include "platform/ui/system/SystemFacts.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = shell::parseArguments(args, &error);
    if (!options) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(shell::usage().c_str(), stdout);
        return 0;
    }

    std::string home = options->home.value_or(shell::defaultHome());
    if (!shell::prepareHome(home, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::string configPath = options->config.value_or(shell::bundledConfigurationPath(argv[0]));
    auto configuration = shell::loadConfiguration(configPath, &error);
    if (!configuration) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // The sandbox and the device facts are fixed before anything reads them.
    ns::setHomeDirectory(home);
    ui::setSystemFacts(ui::SystemFacts::fromConfiguration(configuration));

    if (options->exitAfter) {
        std::this_thread::sleep_for(std::chrono::duration<double>(*options->exitAfter));
    }
    return 0;
}
