// tradedir: the app. The composition root: the one place that builds the application.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/AppConfiguration.h"
#include "app/shell/Shell.h"
#include "fakes/tenant/TenantServer.h"
#include "net/dialog/ZRAuthenticationDialog.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/String.h"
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

// The demo: the bundled "Configuration" pointed at the in-process demo tenant, written into the home.
std::optional<std::string> writeDemoConfiguration(const std::string& bundledPath, const std::string& home,
                                                  const fakes::TenantServer& tenant, std::string* error) {
    auto bundled = shell::loadConfiguration(bundledPath, error);
    if (!bundled) return std::nullopt;
    auto c = ns::MutableDictionary::dictionary();
    bundled->enumerateKeysAndObjects([&](const ns::Id& key, const ns::Id& value, bool&) { c->setObject(value, key); });
    c->setObject(ns::str(std::to_string(tenant.tenantId())), "Tenant ID");
    c->setObject(ns::str(tenant.baseURL()), "Server URL");
    c->setObject(ns::str(tenant.statisticsURL()), "Statistics URL");
    c->setObject(ns::str(tenant.storeLookupPrefix()), "Store Lookup URL");
    c->setObject(ns::str(tenant.baseURL()), "Default Server URL");
    c->setObject(ns::str(tenant.baseURL() + "/app/getWapShare.do"), "App Page URL");
    c->setObject(ns::str("127.0.0.1"), "Reachability Host");
    c->setObject(ns::str("中国移动"), "Carrier");
    std::string path = home + "/Configuration.plist";
    if (!ns::PropertyList::writeToFile(c, path, true)) {
        *error = "cannot write the demo configuration " + path;
        return std::nullopt;
    }
    return path;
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

    // Without --config the program runs as the demo: the demo tenant in-process, in a fresh home
    // unless --home names one.
    const bool demo = !options->config;
    std::unique_ptr<fakes::TenantServer> tenant;
    std::string home;
    if (options->home) {
        home = *options->home;
    } else if (demo) {
        home = "/tmp/tradedir-demo-XXXXXX";
        if (!::mkdtemp(home.data())) {
            std::perror("tradedir: cannot make the demo home");
            return 1;
        }
    } else {
        home = shell::defaultHome();
    }
    if (!shell::prepareHome(home, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::string configPath;
    if (demo) {
        tenant = std::make_unique<fakes::TenantServer>();
        if (tenant->start() <= 0) {
            std::fprintf(stderr, "tradedir: the demo tenant could not start\n");
            return 1;
        }
        auto written = writeDemoConfiguration(shell::bundledConfigurationPath(argv[0]), home, *tenant, &error);
        if (!written) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        configPath = *written;
        std::printf("tradedir: demo tenant at %s, home %s\n", tenant->baseURL().c_str(), home.c_str());
        std::fflush(stdout);
    } else {
        configPath = *options->config;
    }
    auto configuration = shell::loadConfiguration(configPath, &error);
    if (!configuration) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // The sandbox and the device facts are fixed before anything reads them.
    ns::setHomeDirectory(home);
    setConfigurationPath(configPath);
    ui::setSystemFacts(ui::SystemFacts::fromConfiguration(configuration));
    // The request engine asks for credentials through its login sheet, which lives above it.
    ZRAuthenticationDialog::registerWithRequestEngine();

    runMainLoop(options->exitAfter);
    return 0;
}
