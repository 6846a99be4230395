#include "app/Program.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "screens/base/DetailScreenFactory.h"
#include "app/delegate/AppDelegate.h"
#include "demo/AppTourStops.h"
#include "demo/StandIns.h"
#include "demo/desktop/DesktopWindow.h"
#include "demo/desktop/PinnedTime.h"
#include "demo/desktop/ScriptFile.h"
#include "demo/desktop/ScriptRunner.h"
#include "demo/desktop/Tour.h"
#include "net/dialog/ZRAuthenticationDialog.h"
#include "platform/ns/Activity.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Locale.h"
#include "platform/ns/Number.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/RunLoopSource.h"
#include "platform/ns/Thread.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/SystemAppStandIn.h"
#include "platform/ui/Window.h"
#include "platform/ui/system/Application.h"
#include "screens/buying/BuyingViewController.h"
#include "screens/information/InformationViewController.h"
#include "screens/menu/SectionScreen.h"
#include "screens/merchants/BusinessDetailViewController.h"
#include "screens/merchants/BusinessViewController.h"
#include "screens/messages/UIMessageViewController.h"
#include "screens/more/MoreViewController.h"
#include "screens/supply/SupplyViewController.h"
#include "social/screens/ShareScreens.h"
#include "widgets/controls/SearchBarAlwaysEnableCancelButton.h"

namespace {

// SIGINT and SIGTERM reach the main run loop through a pipe: a handler may only write().
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &c, 1);
}

bool quitRequested = false;

// Ends the program's run loop (a signal, --exit-after, the window closing).
void requestQuit() {
    quitRequested = true;
    ns::RunLoop::main()->stop();
}

// Spins the main run loop until a signal arrives, the window closes or, with exitAfter, that many
// seconds pass.
void runMainLoop(std::optional<double> exitAfter) {
    auto loop = ns::RunLoop::main();
    ns::Ref<ns::FileDescriptorSource> signals;
    if (::pipe2(signalPipe, O_NONBLOCK | O_CLOEXEC) == 0) {
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGINT, &sa, nullptr);
        ::sigaction(SIGTERM, &sa, nullptr);
        signals = std::make_shared<ns::FileDescriptorSource>(signalPipe[0], ns::FileDescriptorSource::kRead,
                                                             [](ns::FileDescriptorSource&, int) { requestQuit(); });
        loop->addFileDescriptorSource(signals, ns::kRunLoopCommonModes);
    }
    if (exitAfter) {
        loop->addTimer(ns::Timer::timerWithTimeInterval(*exitAfter, false, [](ns::Timer&) { requestQuit(); }),
                       ns::kRunLoopCommonModes);
    }
    // A stop meant for a nested run must not end the program: only a quit does.
    while (!quitRequested) {
        if (loop->runMode(ns::kDefaultRunLoopMode, 1e10, false) == ns::RunLoop::RunResult::Finished) break;
    }
    if (signals) signals->invalidate();
}

// The app as the platform starts it: the delegate on the application, then the launch.
ns::Ref<AppDelegate> launchApp() {
    auto delegate = AppDelegate::make();
    auto app = ui::Application::sharedApplication();
    app->setDelegate(delegate);
    app->launch();
    return delegate;
}

// The screens the menu and the base screen open, each from the code that owns it.
void registerScreens() {
    // The share sheet reaches the share screens through the factory.
    registerShareScreens();
    // The menu's merchants, messages and "more" rows, and the merchant detail the base screen opens by
    // its screen code (the supply and purchase-request detail's merchant button).
    menu::SectionScreens::registerMaker(menu::kBusiness,
                                        [] { return BusinessViewController::shareBusinessViewController(); });
    menu::SectionScreens::registerMaker(menu::kMessage,
                                        [] { return ui::makeViewController<UIMessageViewController>(); });
    menu::SectionScreens::registerMaker(menu::kMore, [] { return ui::makeViewController<MoreViewController>(); });
    DetailScreenFactory::registerMakerForType(108, [](long, long merchantid) -> std::shared_ptr<ui::ViewController> {
        auto detail = ui::makeViewController<BusinessDetailViewController>();
        detail->merchantid = ns::num(merchantid);
        return detail;
    });
    // The menu's first section and the detail screen pushes open.
    registerInformationScreens();
    // The supply and purchase-request tabs are the menu's rows 1 and 2; the picker reaches them as its
    // pages 2 and 1 through the menu.
    menu::SectionScreens::registerMaker(menu::kSupply,
                                        [] { return SupplyViewController::shareSupplyViewController(); });
    menu::SectionScreens::registerMaker(menu::kBuying,
                                        [] { return BuyingViewController::shareBuyingViewController(); });
}

}  // namespace

Program::Program(shell::Options options, std::string executablePath, bool noArguments)
    : options_(std::move(options)), executablePath_(std::move(executablePath)), noArguments_(noArguments) {}

int Program::fail(int code) {
    std::fprintf(stderr, "%s\n", error_.c_str());
    exitCode_ = code;
    return code;
}

std::nullptr_t Program::failed(int code) {
    fail(code);
    return nullptr;
}

std::optional<int> Program::prepare() {
    // The device's region format: dates and numbers come out as on a phone set to it, whatever the
    // machine's own environment says.
    ns::Locale::setCurrentLocale(ns::Locale::localeWithLocaleIdentifier(options_.locale));
    // Every search bar keeps its cancel button usable once it gives up the keyboard; before any screen.
    installSearchBarAlwaysEnableCancelButton();
    // The demo's scenes over its stand-ins (started below, without --config); then the screens, whose
    // detail maker replaces the one the base screen's scenes stand in with.
    standIns_.registerScenes();
    registerScreens();
    // "app" names the app itself, as no --scene does.
    if (options_.scene == "app") options_.scene.reset();
    if (options_.scene == "list") {
        // Summaries start in one column, after the longest name.
        int width = 0;
        for (const auto& scene : ui::SceneRegistry::scenes()) width = std::max(width, int(scene.name.size()));
        for (const auto& scene : ui::SceneRegistry::scenes())
            std::printf("%-*s %s\n", width, scene.name.c_str(), scene.summary.c_str());
        return 0;
    }
    if (options_.scene && !ui::SceneRegistry::find(*options_.scene)) {
        std::fprintf(stderr, "tradedir: no scene \"%s\" (--scene list names them)\n", options_.scene->c_str());
        return 2;
    }
    if (options_.script) {
        script_ = desktop::loadScriptFile(*options_.script, &error_);
        if (!script_) return fail(2);
    }
    // With no arguments and nowhere to show a window, the program takes the tour.
    display_ = desktop::DesktopWindow::displayPresent();
    tourDir_ = options_.tour;
    if (noArguments_ && !display_) tourDir_ = "out/screens";
    // Scripted runs and the tour pin the wall clock and the time zone: their pictures must not
    // change with the day.
    if (options_.now) {
        pinned_ = desktop::parseNow(*options_.now, &error_);
        if (!pinned_) return fail(2);
    } else if (script_ || tourDir_) {
        pinned_ = desktop::defaultPinnedTime();
    }
    demo_ = !options_.config;
    if (!demo_ && options_.tenant) {
        std::fprintf(stderr, "tradedir: --tenant chooses the demo tenant's answers; it does not go with --config\n");
        return 2;
    }
    return std::nullopt;
}

std::unique_ptr<shell::Environment> Program::makeEnvironment() {
    // A --config is read and checked before anything is made, so that a bad one leaves nothing behind.
    std::string configPath;
    ns::Ref<ns::Dictionary> configuration;
    if (!demo_) {
        configPath = *options_.config;
        configuration = shell::loadCheckedConfiguration(configPath, &error_);
        if (!configuration) return failed(1);
    }
    // Where the pictures go is made up front: a folder that cannot be made ends the run before it starts.
    std::optional<std::string> pictures = tourDir_;
    if (script_) pictures = options_.out.value_or(".");
    if (pictures && !shell::makeFolder(*pictures, &error_)) return failed(1);

    // Without --config the program runs as the demo: the demo tenant in-process, in a fresh home
    // (gone when the program ends) unless --home names one.
    std::string home;
    if (options_.home) {
        home = *options_.home;
    } else if (demo_) {
        temporaryHome_ = shell::TemporaryHome::make(options_.keepHome, &error_);
        if (!temporaryHome_) return failed(1);
        home = temporaryHome_->path();
    } else {
        home = shell::defaultHome();
    }
    if (!shell::prepareHome(home, &error_)) return failed(1);
    if (demo_) {
        bool usage = false;
        const std::string bundled = shell::bundledConfigurationPath(executablePath_);
        auto loadBundled = [bundled](std::string* error) { return shell::loadConfiguration(bundled, error); };
        auto written = standIns_.start(loadBundled, home, options_.tenant, &error_, &usage);
        if (!written) return failed(usage ? 2 : 1);
        configPath = *written;
        configuration = shell::loadCheckedConfiguration(configPath, &error_);
        if (!configuration) return failed(1);
        // Only the app talks to the tenant: the other scenes and the tour have no use for its address.
        const char* homeNote = !temporaryHome_          ? ""
                               : temporaryHome_->kept() ? " (kept at the end)"
                                                        : " (removed at the end; --keep-home keeps it)";
        if (!tourDir_ && !options_.scene)
            std::printf("tradedir: demo tenant at %s, home %s%s\n", standIns_.tenantURL().c_str(), home.c_str(),
                        homeNote);
        else if (temporaryHome_ && temporaryHome_->kept())
            std::printf("tradedir: demo home %s%s\n", home.c_str(), homeNote);
        std::fflush(stdout);
    }
    return std::make_unique<shell::Environment>(home, configPath, configuration);
}

int Program::run() {
    // In the demo the device is also on a cell and among Wi-Fi networks that the relay's location service
    // knows (its GPS reports the configured position, which the environment gave).
    if (demo_) standIns_.placeDevice();
    // The request engine asks for credentials through its login sheet, which lives above it.
    ZRAuthenticationDialog::registerWithRequestEngine();
    if (pinned_) desktop::pinTime(*pinned_);
    // The demo device has the chat app installed: sharing finds it, and what it receives is logged.
    if (demo_) standIns_.installChatApp();

    desktop::RunOptions run;
    run.scale = options_.scale;
    // Requests, web pages, searches, picture loads, map tiles, animations and file reads hold the
    // process's activity count, which runs wait on.
    standIns_.bindRunHooks(run);
    demo::registerAppTourStops();
    ns::Ref<AppDelegate> appDelegate;
    // The delegate, its window and drawer go before the program's statics do (the window registry).
    struct LetGoOfTheApp {
        ~LetGoOfTheApp() { ui::Application::sharedApplication()->setDelegate(nullptr); }
    } letGoOfTheApp;

    if (tourDir_) {
        run.outDir = *tourDir_;
        auto result = desktop::runTour(run, [&] {
            // The tour's first app stop shows the launch that cannot reach the tenant.
            std::string problem =
                standIns_.started() ? standIns_.configureTenant(R"({"faults":{"/app/init.do":"drop"}})") : "";
            if (problem.empty()) appDelegate = launchApp();
            return problem;
        });
        if (!result.ok) {
            std::fprintf(stderr, "%s\n", result.message.c_str());
            if (!result.failureShot.empty())
                std::fprintf(stderr, "tradedir: the screen then: %s\n", result.failureShot.c_str());
            return 1;
        }
        std::error_code ec;
        auto where = std::filesystem::absolute(*tourDir_, ec);
        std::printf("tradedir: the tour wrote %s into %s\n", desktop::countOf(result.shots.size(), "picture").c_str(),
                    where.c_str());
        return 0;
    }

    // With a display the screen shows in a window; scripted runs take the same path with or without one.
    std::unique_ptr<desktop::DesktopWindow> window;
    if (display_) {
        window = desktop::DesktopWindow::open(options_.scale, &error_);
        if (!window && !script_) {
            std::fprintf(stderr, "%s\n", error_.c_str());
            return 1;
        }
        if (!window) std::fprintf(stderr, "%s; running without a window\n", error_.c_str());
        // A check of the window's drawing: every frame against a full redraw (tests set it).
        if (const char* check = std::getenv("TD_CHECK_FRAMES"); window && check && *check)
            window->setCheckingFrames(true);
    }
    // The phone's dialler, browser and mail app are alerts here; only the live window hands a confirmed
    // address on to the desktop (elsewhere a confirmed call says it could not be made). A scripted run
    // says what was opened as it is opened.
    {
        ui::SystemAppStandIn::Handover handover;
        if (window && !script_) handover = [](const std::string& url) { ui::SystemAppStandIn::openOnDesktop(url); };
        auto alert = ui::SystemAppStandIn::make(handover);
        const bool say = script_.has_value();
        ui::Application::sharedApplication()->setSystemAppStandIn([alert, say](const ui::OpenedURL& opened) {
            if (say) {
                std::printf("tradedir: opened %s\n", opened.url.c_str());
                std::fflush(stdout);
            }
            alert(opened);
        });
    }
    ns::Ref<ui::Window> screen;
    if (options_.scene) {
        screen = desktop::openScene(*options_.scene, &error_);
        if (!screen) {
            std::fprintf(stderr, "%s\n", error_.c_str());
            return 1;
        }
    } else {
        // A scripted run moves the app's clock from its first step: the launch's requests and their
        // time-outs already count on that clock.
        if (script_ && !ns::Clock::isManual()) ns::Clock::useManual(ns::Clock::now());
        appDelegate = launchApp();
    }

    if (script_) {
        run.outDir = options_.out.value_or(".");
        run.scriptName = *options_.script;
        if (window) {
            run.capture = [&window] {
                window->redrawIfNeeded();
                return window->capture();
            };
        }
        auto result = desktop::ScriptRunner(run).run(*script_);
        if (window && window->checkedFrames() > 0) {
            std::printf("tradedir: %d of %d frames differed from a full redraw\n", window->staleFrames(),
                        window->checkedFrames());
            if (window->staleFrames() > 0) {
                ui::writePNG(window->firstStaleFrame(), run.outDir + "/stale-frame.png");
                ui::writePNG(window->firstStaleRedraw(), run.outDir + "/full-redraw.png");
            }
        }
        if (!result.ok) {
            std::fprintf(stderr, "%s\n", result.message.c_str());
            if (!result.failureShot.empty())
                std::fprintf(stderr, "tradedir: the screen then: %s\n", result.failureShot.c_str());
            return 1;
        }
        std::printf("tradedir: %s in %s\n", desktop::countOf(result.shots.size(), "screenshot").c_str(),
                    run.outDir.c_str());
        return 0;
    }

    if (window) window->setCloseHandler(requestQuit);
    if (!display_) {
        std::fputs(shell::headlessNotice(options_).c_str(), stdout);
        std::fflush(stdout);
    }
    runMainLoop(options_.exitAfter);
    // Closing the window ends the app as the platform ends it: through its termination.
    if (auto app = ui::Application::sharedApplication(); app->isLaunched()) app->terminate();
    // Requests still under way write their answers into the home's caches: let them end, for a moment at
    // most, before a temporary home is removed under them.
    if (temporaryHome_ && !temporaryHome_->kept())
        ns::RunLoop::main()->runUntil([] { return !ns::Activity::isPending(ns::Activity::Pace::OnItsOwn); }, 2.0);
    return 0;
}
