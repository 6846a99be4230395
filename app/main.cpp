// tradedir: the app. The composition root: the one place that builds the application.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/Shell.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/RunLoopSource.h"
#include "platform/ns/Thread.h"
#include "platform/ns/Timer.h"
#include "platform/ui/system/SystemFacts.h"

namespace {

// SIGINT and SIGTERM reach the main run loop through a pipe: a handler may only write().
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &c, 1);
}

// Spins the main run loop until a signal arrives or, with exitAfter, that many seconds pass.
void runMainLoop(std::optional<double> exitAfter) {
    auto loop = ns::RunLoop::main();
    bool quit = false;
    auto end = [&] {
        quit = true;
        loop->stop();
    };
    ns::Ref<ns::FileDescriptorSource> signals;
    if (::pipe2(signalPipe, O_NONBLOCK | O_CLOEXEC) == 0) {
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGINT, &sa, nullptr);
        ::sigaction(SIGTERM, &sa, nullptr);
        signals = std::make_shared<ns::FileDescriptorSource>(signalPipe[0], ns::FileDescriptorSource::kRead,
                                                             [&](ns::FileDescriptorSource&, int) { end(); });
        loop->addFileDescriptorSource(signals, ns::kRunLoopCommonModes);
    }
    if (exitAfter) {
        loop->addTimer(ns::Timer::timerWithTimeInterval(*exitAfter, false, [&](ns::Timer&) { end(); }),
                       ns::kRunLoopCommonModes);
    }
    // A stop meant for a nested run must not end the program: only `quit` does.
    while (!quit) {
        if (loop->runMode(ns::kDefaultRunLoopMode, 1e10, false) == ns::RunLoop::RunResult::Finished) break;
    }
    if (signals) signals->invalidate();
}

}  // namespace

int main(int argc, char** argv) {
    ns::Thread::setMainThreadToCurrent();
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

    runMainLoop(options->exitAfter);
    return 0;
}
