// tradedir: the app. The composition root: the one place that builds the application.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/DemoPeers.h"
#include "app/base/BaseScenes.h"
#include "app/base/DetailScreenFactory.h"
#include "app/core/AppConfiguration.h"
#include "app/delegate/AppDelegate.h"
#include "app/desktop/DesktopWindow.h"
#include "app/desktop/PinnedTime.h"
#include "app/desktop/ScriptRunner.h"
#include "app/desktop/Tour.h"
#include "app/desktop/scenes/DemoScenes.h"
#include "app/shell/Shell.h"
#include "fakes/maprelay/DemoPackagePlacement.h"
#include "fakes/maprelay/LocationService.h"
#include "fakes/maprelay/MapRelay.h"
#include "fakes/maprelay/OfflineAnswers.h"
#include "fakes/maprelay/SearchAnswers.h"
#include "fakes/maprelay/SearchService.h"
#include "fakes/maprelay/TileBatch.h"
#include "fakes/sina/SinaServer.h"
#include "fakes/tenant/TenantServer.h"
#include "fakes/tencent/TencentPlatform.h"
#include "images/FreeMemory.h"
#include "images/PhotoViewerScene.h"
#include "images/WebImageScene.h"
#include "images/ZOImageLoader.h"
#include "images/ZOPhotoImageView.h"
#include "images/ZWWebImageManager.h"
#include "json/zjson/ZJsonParsing.h"
#include "mapsdk/MapEngineStart.h"
#include "mapsdk/scenes/MapScenes.h"
#include "mapsdk/scenes/OfflineMapsScene.h"
#include "mapsdk/scenes/RouteTextsScene.h"
#include "mapsdk/scenes/SdkSearchScene.h"
#include "net/ZRHTTPRequest.h"
#include "net/dialog/ZRAuthenticationDialog.h"
#include "platform/cl/PositionSource.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Locale.h"
#include "platform/ns/Number.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/RunLoopSource.h"
#include "platform/ns/String.h"
#include "platform/ns/Thread.h"
#include "platform/ns/Timer.h"
#include "platform/sc/NetworkReachability.h"
#include "platform/ui/Label.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/SystemAppStandIn.h"
#include "platform/ui/Window.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/SystemFacts.h"
#include "platform/ui/web/WebView.h"
#include "screens/buying/BuyingViewController.h"
#include "screens/information/InformationViewController.h"
#include "screens/map/MapViewController.h"
#include "screens/menu/SectionScreen.h"
#include "screens/merchants/BusinessDetailViewController.h"
#include "screens/merchants/BusinessViewController.h"
#include "screens/messages/UIMessageViewController.h"
#include "screens/more/MoreViewController.h"
#include "screens/supply/SupplyViewController.h"
#include "social/screens/ShareScenes.h"
#include "social/screens/ShareScreens.h"
#include "social/sina/SinaLoginScene.h"
#include "social/sina/WBRequest.h"
#include "social/tencent/TencentLoginScene.h"
#include "widgets/controls/SearchBarAlwaysEnableCancelButton.h"
#include "widgets/drawer/DrawerScenes.h"
#include "widgets/scenes/RefreshControlsScenes.h"
#include "widgets/scenes/WidgetScenes.h"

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

// Applies a JSON object of choices to the demo tenant; what went wrong, or an empty string.
std::string configureTenant(fakes::TenantServer* tenant, const std::string& text) {
    if (!tenant) return "there is no demo tenant to configure (--config names a real one)";
    auto choices = nlohmann::json::parse(text, nullptr, false);
    if (choices.is_discarded() || !choices.is_object()) return "the tenant's choices are not a JSON object: " + text;
    std::string problem;
    if (!tenant->configure(choices, &problem)) return problem;
    return "";
}

// What the steps `tenant`, `network` and `push` of scripted runs and the tour do.
void bindRunHooks(desktop::RunOptions& run, fakes::TenantServer* tenant) {
    run.tenant = [tenant](const std::string& text) { return configureTenant(tenant, text); };
    run.network = [](const std::string& name) -> std::string {
        static const std::pair<const char*, sc::NetworkMode> modes[] = {{"offline", sc::NetworkMode::Offline},
                                                                        {"wifi", sc::NetworkMode::WiFi},
                                                                        {"cellular", sc::NetworkMode::Cellular},
                                                                        {"machine", sc::NetworkMode::Machine}};
        for (const auto& [n, mode] : modes)
            if (name == n) {
                sc::setNetworkMode(mode);
                return "";
            }
        return "no network \"" + name + "\"";
    };
    run.push = [](const std::string& text) -> std::string {
        auto payload = ns::asRef<ns::Dictionary>(JSONValue(text));
        if (!payload) return "a push's payload is a JSON object, not " + text;
        ui::Application::sharedApplication()->deliverRemoteNotificationForTesting(payload);
        return "";
    };
}

// The app's tour stops, after the scenes, in one launched app: it launches with the tenant
// unreachable (the retry alert), the tenant comes back and "重试" brings the drawer, then the menu.
void registerAppTourStops() {
    desktop::addAppTourStop("app-launch",
                            "wait-for \"重试\" 40\n"
                            "idle 1\n"
                            "shot app-launch-failed\n"
                            "tenant {\"faults\":{\"/app/init.do\":\"none\"}}\n"
                            "tap \"重试\"\n"
                            "idle 10\n"
                            "shot app-drawer\n");
    desktop::addAppTourStop("app-menu",
                            "tap 20 42\n"
                            "idle 10\n"
                            "shot app-menu-open\n"
                            "tap 250 300\n"
                            "idle 10\n");
    // The information list: the headline with its banner, the picker (from the supply section's bar), a
    // category, search results and an item's detail.
    desktop::addAppTourStop("information-list",
                            "wait-for \"头条\" 20\n"
                            "idle 10\n"
                            "shot information-list\n");
    desktop::addAppTourStop("information-picker",
                            "tap 20 42\n"
                            "idle 10\n"
                            "tap \"供应\"\n"
                            "idle 10\n"
                            "tap 298 42\n"
                            "idle 10\n"
                            "shot information-picker\n"
                            "tap \"全国\"\n"
                            "idle 10\n"
                            "tap 20 42\n"
                            "idle 10\n"
                            "tap \"资讯\"\n"
                            "idle 10\n");
    desktop::addAppTourStop("information-category",
                            "tap \"行业新闻\"\n"
                            "idle 10\n"
                            "shot information-category\n"
                            "tap \"头条\"\n"
                            "idle 10\n");
    desktop::addAppTourStop("information-search",
                            "tap 300 42\n"
                            "idle 5\n"
                            "type \"资讯1\"\n"
                            "return\n"
                            "idle 10\n"
                            "shot information-search\n");
    desktop::addAppTourStop("information-detail",
                            "tap \"丝绸行业资讯1\"\n"
                            "idle 10\n"
                            "wait 2\n"
                            "wait-for \"资讯详情\" 30\n"
                            "shot information-detail\n"
                            "tap 20 42\n"
                            "idle 10\n");
    // The merchants, messages and "more" tabs, each reached through the menu.
    desktop::addAppTourStop("app-merchants",
                            "tap 20 42\nidle 10\ntap 60 195\nidle 10\nwait-for \"杭州丝绸公司1\" 20\nwait 2\nshot app-merchants\n"
                            "wait-for \"杭州丝绸公司1\" 20\nwait 2\ntap \"杭州丝绸公司1\"\nidle 10\nwait-for \"我的供应\" 20\nidle 10\nwait 3\nidle 10\nwait 3\n"
                            "wait-for \"我的供应\" 20\nwait 2\ntap \"我的供应\"\nidle 10\nwait 2\nshot app-merchant-supplies\n"
                            "wait-for \"我的求购\" 20\nwait 2\ntap \"我的求购\"\nidle 10\nwait 2\nshot app-merchant-buyings\n"
                            "wait-for \"公司概述\" 20\nwait 2\ntap \"公司概述\"\nidle 10\nwait 2\nshot app-merchant-overview\n"
                            "tap 205 118\nidle 10\nwait 1\nshot app-merchant-map\n"
                            "tap 20 42\nidle 10\ntap 20 42\nidle 10\n");
    desktop::addAppTourStop("app-messages",
                            "tap 20 42\nidle 10\ntap 60 245\nidle 10\nwait-for \"当前通知1\" 20\nwait 2\nshot app-messages\n"
                            "tap 300 42\nidle 10\nwait-for \"历史通知13\" 20\nwait 2\nshot app-messages-history\n"
                            // The detail's back tap waits for its answer and overlay to go; the history's
                            // own text tells that it is back.
                            "idle 10\nwait 3\nidle 10\ntap \"历史通知13\"\nwait-for \"加载完成\" 20\nidle 10\nwait 3\nidle 10\n"
                            "shot app-message-detail\n"
                            "tap 20 42\nwait-for \"历史内容13\" 20\nidle 10\nwait 1\n"
                            "tap 20 42\nwait-for \"当前通知1\" 20\nidle 10\nwait 1\n");
    desktop::addAppTourStop("app-more",
                            "tap 20 42\nidle 10\nwait-for \"更多\" 20\ntap 60 295\nidle 10\nwait 2\nshot app-more\n"
                            "tap 60 89\nidle 10\nwait 2\nshot app-more-detail\n"
                            "tap 20 42\nidle 10\n");
}

// The supply and purchase-request tabs are the menu's rows 1 and 2; the picker reaches them as its
// pages 2 and 1 through the menu.
void registerTradeScreens() {
    menu::SectionScreens::registerMaker(menu::kSupply, [] { return SupplyViewController::shareSupplyViewController(); });
    menu::SectionScreens::registerMaker(menu::kBuying, [] { return BuyingViewController::shareBuyingViewController(); });
}

// The trade tabs' tour stops, after the app's: the supply list (two offers a row, the demo's style), its
// search results, the picker over it, an offer with pictures and the photo viewer, an offer without
// pictures; the purchase-request list and a request's detail.
void registerTradeTourStops() {
    desktop::addAppTourStop("app-supply",
                            "tap 20 42\nidle 5\nwait-for \"供应\" 20\ntap \"供应\"\nwait-for \"供应丝绸1号\" 30\nidle 5\n"
                            "shot app-supply-list\n"
                            "tap 265 42\nidle 2\ntype \"丝绸\"\nreturn\nwait-for \"供应丝绸9号\" 30\nidle 5\n"
                            "shot app-supply-search\n"
                            "tap 265 42\nidle 2\ntap 265 42\nidle 5\n"
                            "tap 298 42\nwait-for \"选择地区\" 30\nidle 5\nwait 1\nshot app-supply-picker\n"
                            "tap \"全国\"\nidle 5\nwait 1\n");
    desktop::addAppTourStop("app-supply-detail",
                            "tap 240 290\nwait-for \"地址：苏州市中山路4号\" 30\nidle 5\nwait 2\n"
                            "shot app-supply-detail\n"
                            "tap 160 150\nidle 8\nwait 1\nshot app-photo-viewer\n"
                            "tap 30 42\nidle 5\nwait 1\ntap 30 42\nidle 5\nwait 1\n"
                            "tap 240 160\nwait-for \"地址：温州市中山路2号\" 30\nidle 5\nwait 2\n"
                            "shot app-supply-detail-plain\n"
                            "tap 30 42\nidle 5\nwait 1\n");
    desktop::addAppTourStop("app-buying",
                            "tap 20 42\nidle 5\nwait-for \"求购\" 20\ntap \"求购\"\nwait-for \"求购丝绸1批\" 30\nidle 5\n"
                            "shot app-buying-list\n"
                            "tap \"求购丝绸1批\"\nwait-for \"地址：宁波市解放路1号\" 30\nidle 5\nwait 2\n"
                            "shot app-buying-detail\n"
                            "tap 30 42\nidle 5\nwait 1\n");
}

// The merchant map's tour stops, after the trade tabs': from the fourth merchant's detail (far enough from
// the demo device for a transit route), the map with the pin, the pin's bubble, the transit route, its
// plans and plan 1's steps; then, the map opened again each time, the driving route and its steps and the
// walking route.
void registerMerchantMapTourStops() {
    const std::string map = "tap 205 118\nidle 20\nwait 1\nidle 20\n";
    const std::string bubble = "tap 160 255\nidle 20\nwait 1\n";
    const std::string route = "idle 30\nwait 1\nidle 20\n";
    desktop::addAppTourStop("app-map-pin", "tap 20 42\nidle 10\ntap 60 195\nidle 10\nwait-for \"杭州绍兴黄酒公司4\" 20\n"
                                           "wait 2\ntap \"杭州绍兴黄酒公司4\"\nidle 10\nwait-for \"我的供应\" 20\nidle 10\n"
                                           "wait 3\nidle 10\n" + map + "shot app-map-pin\n");
    desktop::addAppTourStop("app-map-bubble", bubble + "shot app-map-bubble\n");
    desktop::addAppTourStop("app-map-transit", "tap 160 185\n" + route + "shot app-map-transit\n");
    desktop::addAppTourStop("app-map-plans", "tap 30 444\nidle 10\nwait 1\nshot app-map-plans\n");
    desktop::addAppTourStop("app-map-plan-steps", "tap 160 160\nidle 10\nwait 1\nshot app-map-plan-steps\n"
                                                  "tap 20 42\nidle 10\ntap 20 42\nidle 10\ntap 20 42\nidle 10\n");
    desktop::addAppTourStop("app-map-driving", map + bubble + "tap 96 185\n" + route + "shot app-map-driving\n"
                                                   "tap 30 444\nidle 10\nwait 1\nshot app-map-driving-steps\n"
                                                   "tap 20 42\nidle 10\ntap 20 42\nidle 10\n");
    desktop::addAppTourStop("app-map-walking", map + bubble + "tap 224 185\n" + route + "shot app-map-walking\n"
                                                   "tap 20 42\nidle 10\n");
}

// Reads and parses a script up front, so that a mistake stops the run before anything starts.
std::optional<desktop::Script> loadScript(const std::string& path, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        *error = "tradedir: the script " + path + " does not exist or is not a file";
        return std::nullopt;
    }
    if (std::filesystem::file_size(path, ec) > desktop::Script::kMaxBytes) {
        *error = "tradedir: the script " + path + " is over 1 MiB";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) {
        *error = "tradedir: cannot read the script " + path;
        return std::nullopt;
    }
    desktop::ScriptError e;
    auto script = desktop::Script::parse(text, &e);
    if (!script) *error = path + (e.line ? ":" + std::to_string(e.line) : "") + ": " + e.message;
    return script;
}

// The demo: the bundled "Configuration" pointed at the in-process demo tenant, written into the home.
std::optional<std::string> writeDemoConfiguration(const std::string& bundledPath, const std::string& home,
                                                  const fakes::TenantServer& tenant,
                                                  const std::vector<std::pair<std::string, std::string>>& services,
                                                  std::string* error) {
    auto bundled = shell::loadConfiguration(bundledPath, error);
    if (!bundled) return std::nullopt;
    auto c = ns::MutableDictionary::dictionary();
    bundled->enumerateKeysAndObjects([&](const ns::Id& key, const ns::Id& value, bool&) { c->setObject(value, key); });
    c->setObject(ns::str(std::to_string(tenant.tenantId())), "Tenant ID");
    c->setObject(ns::str(tenant.baseURL()), "Server URL");
    c->setObject(ns::str(tenant.statisticsURL()), "Statistics URL");
    c->setObject(ns::str(tenant.storeLookupPrefix()), "Store Lookup URL");
    c->setObject(ns::str(tenant.baseURL()), "Default Server URL");
    c->setObject(ns::str(tenant.appPageURL()), "App Page URL");
    c->setObject(ns::str("127.0.0.1"), "Reachability Host");
    c->setObject(ns::str("中国移动"), "Carrier");
    // The other demo services' addresses, under their configuration keys.
    for (const auto& [key, value] : services) c->setObject(ns::str(value), key);
    std::string path = home + "/Configuration.plist";
    if (!ns::PropertyList::writeToFile(c, path, true)) {
        *error = "cannot write the demo configuration " + path;
        return std::nullopt;
    }
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    mapLargeBuffersSeparately();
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

    // The device's region format: dates and numbers come out as on a phone set to it, whatever the
    // machine's own environment says.
    ns::Locale::setCurrentLocale(ns::Locale::localeWithLocaleIdentifier(options->locale));
    // Every search bar keeps its cancel button usable once it gives up the keyboard; before any screen.
    installSearchBarAlwaysEnableCancelButton();
    // Scenes come from the code that owns them; the composition root registers each owner's.
    scenes::registerDemoScenes();
    drawerscenes::registerDrawerScenes();
    registerWidgetScenes();
    widgetscenes::registerRefreshControlsScenes();
    mapscenes::registerMapScenes();
    mapscenes::registerRouteTextsScene([](const std::string& kind) {
        return fakes::search::AnswerBody(kind == "transit" ? "transit" : "car_routes",
                                         kind == "transit" ? "three_plans" : kind);
    });
    mapscenes::registerSdkSearchScene();
    // The relay's offline host and data files; installed on the relay once it runs.
    auto offlineAnswers = std::make_shared<fakes::offline::OfflineAnswers>();
    mapscenes::registerOfflineMapsScene([offlineAnswers] {
        return mapscenes::OfflineMapsSceneHooks{fakes::offline::PlaceDemoCityPackage,
                                                [offlineAnswers] { offlineAnswers->SetVersions("2", "2", "2"); }};
    });
    // The microblogs' login scenes use the demo open platforms, which exist once the demo starts.
    SinaSceneApp sinaApp;
    registerSinaLoginScene([&sinaApp] { return sinaApp; });
    auto tencentApp = std::make_shared<std::optional<TencentSceneApp>>();
    registerTencentLoginScene([tencentApp] { return *tencentApp; });
    registerWebImageScenes();
    // The share sheet reaches the share screens through the factory; their scenes use both demo platforms.
    registerShareScreens();
    registerShareScenes([&sinaApp, tencentApp] {
        const auto t = tencentApp->value_or(TencentSceneApp{});
        return ShareSceneApps{sinaApp.appKey, sinaApp.appSecret, sinaApp.redirectURI, t.key, t.secret, t.callback};
    });
    registerPhotoViewerScenes();
    // The menu's merchants, messages and "more" rows, and the merchant detail the base screen opens by
    // its screen code (the supply and purchase-request detail's merchant button).
    menu::SectionScreens::registerMaker(menu::kBusiness, [] { return BusinessViewController::shareBusinessViewController(); });
    menu::SectionScreens::registerMaker(menu::kMessage, [] { return ui::makeViewController<UIMessageViewController>(); });
    menu::SectionScreens::registerMaker(menu::kMore, [] { return ui::makeViewController<MoreViewController>(); });
    DetailScreenFactory::registerMakerForType(108, [](long, long merchantid) -> std::shared_ptr<ui::ViewController> {
        auto detail = ui::makeViewController<BusinessDetailViewController>();
        detail->merchantid = ns::num(merchantid);
        return detail;
    });
    // The base screen and its share sheet, on the same demo platforms and the demo's chat app.
    registerBaseScenes([&sinaApp, tencentApp] {
        const auto t = tencentApp->value_or(TencentSceneApp{});
        return BaseSceneApps{sinaApp.appKey, sinaApp.appSecret, t.key, t.secret, "wxdemo"};
    });
    // "app" names the app itself, as no --scene does.
    if (options->scene == "app") options->scene.reset();
    if (options->scene == "list") {
        // Summaries start in one column, after the longest name.
        int width = 0;
        for (const auto& scene : ui::SceneRegistry::scenes()) width = std::max(width, int(scene.name.size()));
        for (const auto& scene : ui::SceneRegistry::scenes())
            std::printf("%-*s %s\n", width, scene.name.c_str(), scene.summary.c_str());
        return 0;
    }
    if (options->scene && !ui::SceneRegistry::find(*options->scene)) {
        std::fprintf(stderr, "tradedir: no scene \"%s\" (--scene list names them)\n", options->scene->c_str());
        return 2;
    }
    std::optional<desktop::Script> script;
    if (options->script) {
        script = loadScript(*options->script, &error);
        if (!script) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
    }
    // With no arguments and nowhere to show a window, the program takes the tour.
    const bool display = desktop::DesktopWindow::displayPresent();
    std::optional<std::string> tourDir = options->tour;
    if (args.empty() && !display) tourDir = "out/screens";
    // Scripted runs and the tour pin the wall clock and the time zone: their pictures must not
    // change with the day.
    std::optional<desktop::PinnedTime> pinned;
    if (options->now) {
        pinned = desktop::parseNow(*options->now, &error);
        if (!pinned) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
    } else if (script || tourDir) {
        pinned = desktop::defaultPinnedTime();
    }

    // A --config is read and checked before anything is made, so that a bad one leaves nothing behind.
    const bool demo = !options->config;
    if (!demo && options->tenant) {
        std::fprintf(stderr, "tradedir: --tenant chooses the demo tenant's answers; it does not go with --config\n");
        return 2;
    }
    std::string configPath;
    ns::Ref<ns::Dictionary> configuration;
    if (!demo) {
        configPath = *options->config;
        configuration = shell::loadCheckedConfiguration(configPath, &error);
        if (!configuration) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    // Where the pictures go is made up front: a folder that cannot be made ends the run before it starts.
    std::optional<std::string> pictures = tourDir;
    if (script) pictures = options->out.value_or(".");
    if (pictures && !shell::makeFolder(*pictures, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    // Without --config the program runs as the demo: the demo tenant in-process, in a fresh home
    // (gone when the program ends) unless --home names one.
    std::unique_ptr<shell::TemporaryHome> temporaryHome;
    std::string home;
    if (options->home) {
        home = *options->home;
    } else if (demo) {
        temporaryHome = shell::TemporaryHome::make(options->keepHome, &error);
        if (!temporaryHome) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        home = temporaryHome->path();
    } else {
        home = shell::defaultHome();
    }
    if (!shell::prepareHome(home, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::unique_ptr<fakes::TenantServer> tenant;
    std::unique_ptr<fakes::MapRelay> mapRelay;
    std::shared_ptr<fakes::SearchService> mapSearch;  // the relay's searches; the `relay` step switches them
    std::unique_ptr<fakes::SinaServer> sina;
    std::unique_ptr<fakes::TencentPlatform> tencent;
    if (demo) {
        tenant = std::make_unique<fakes::TenantServer>();
        sina = std::make_unique<fakes::SinaServer>();
        if (tenant->start() <= 0 || sina->start() <= 0) {
            std::fprintf(stderr, "tradedir: the demo tenant could not start\n");
            return 1;
        }
        // The tenant's share keys and callback are the app the demo's platform knows.
        const auto init = fakes::TenantServer::demoData().value("init", nlohmann::json::object());
        sinaApp = {init.value("sinakey", ""), init.value("sinasecert", ""),
                   sina->baseURL() + fakes::SinaServer::kRedirectPath};
        sina->registerApp({sinaApp.appKey, sinaApp.appSecret, sinaApp.redirectURI});
        sina->setPrefilledForm(true);
        tenant->setSinaBase(sina->baseURL());
        // The second microblog's open platform knows the app the demo tenant registers; no microblog app
        // is on the device and the system has no account, so its login is the web page.
        auto app =
            fakes::TencentPlatform::appFromTenantFixture(FAKES_TENANT_DATA_DIR "/tenant.json", tenant->baseURL());
        tencent = std::make_unique<fakes::TencentPlatform>(app);
        if (tencent->start() <= 0) {
            std::fprintf(stderr, "tradedir: the demo microblog platform could not start\n");
            return 1;
        }
        *tencentApp = TencentSceneApp{app.key, app.secret, app.callback};
        // The tenant's answers a run asks for hold from the first request of the launch.
        if (options->tenant) {
            std::string problem = configureTenant(tenant.get(), *options->tenant);
            if (!problem.empty()) {
                std::fprintf(stderr, "tradedir: --tenant: %s\n", problem.c_str());
                return 2;
            }
        }
        // The map's requests go through the fake relay; without it the map stays empty, the app runs on.
        mapRelay = std::make_unique<fakes::MapRelay>();
        int mapRelayPort = mapRelay->start();
        if (mapRelayPort <= 0) std::fprintf(stderr, "tradedir: the demo map relay could not start\n");
        // The map-image host of the demo configuration draws its tiles from a model of the demo region.
        // Offline package downloads get the same bytes the demo city's package holds.
        fakes::InstallTileService(*mapRelay, "maps.relay.test", "/tiles/")->setPackagesDemoOnly(true);
        // Its searches, routes and geocoding answer from the same model, at the demo's service addresses.
        mapSearch = fakes::InstallSearchService(
            *mapRelay, {"http://maps.relay.test/", "http://maps.relay.test/api/", "http://maps.relay.test/web"});
        // The location host's form posts.
        fakes::location::InstallLocationService(*mapRelay);
        // The offline lists, versions and data files.
        offlineAnswers->Install(*mapRelay);
        const std::string relay = "127.0.0.1:" + std::to_string(mapRelayPort > 0 ? mapRelayPort : 80);
        auto written = writeDemoConfiguration(shell::bundledConfigurationPath(argv[0]), home, *tenant,
                                              {{"Map Key", "demo-map-key"},
                                               {"Map Relay", relay},
                                               {"Map Image URL", "http://maps.relay.test/tiles/"},
                                               {"Map Service URL", "http://maps.relay.test/"},
                                               // Location posts skip the relay: they go to it directly.
                                               {"Map Location URL", "http://" + relay + "/loc"},
                                               {"Map Suggestion URL", "http://maps.relay.test/web"},
                                               {"Map API URL", "http://maps.relay.test/api/"},
                                               {"Map Offline URL", "http://offline.maps.relay.test"},
                                               {"Map Download URL", "http://download.maps.relay.test"},
                                               // The demo device stands a few streets south-east of the
                                               // first merchant, away from every merchant: a merchant's
                                               // pin and the position both show, and a route has a length.
                                               {"Device Position", "30.4301 120.1585"},
                                               {"Sina API URL", sina->baseURL()},
                                               {"Tencent API URL", tencent->baseURL()}},
                                              &error);
        if (!written) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        configPath = *written;
        configuration = shell::loadCheckedConfiguration(configPath, &error);
        if (!configuration) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        // Only the app talks to the tenant: the other scenes and the tour have no use for its address.
        const char* homeNote = !temporaryHome          ? ""
                               : temporaryHome->kept() ? " (kept at the end)"
                                                       : " (removed at the end; --keep-home keeps it)";
        if (!tourDir && !options->scene)
            std::printf("tradedir: demo tenant at %s, home %s%s\n", tenant->baseURL().c_str(), home.c_str(), homeNote);
        else if (temporaryHome && temporaryHome->kept())
            std::printf("tradedir: demo home %s%s\n", home.c_str(), homeNote);
        std::fflush(stdout);
    }
    // The sandbox and the device facts are fixed before anything reads them.
    ns::setHomeDirectory(home);
    setConfigurationPath(configPath);
    ui::setSystemFacts(ui::SystemFacts::fromConfiguration(configuration));
    // The map engine learns where its requests go before anything starts it.
    SetMapEngineConfiguration(AppConfiguration::shared().mapRelay, AppConfiguration::shared().mapImageURL);
    {
        const AppConfiguration& c = AppConfiguration::shared();
        SetMapServiceHosts(
            {c.mapServiceURL, c.mapLocationURL, c.mapSuggestionURL, c.mapAPIURL, c.mapOfflineURL, c.mapDownloadURL});
    }
    // The device's position: its GPS reports the configured one; in the demo it is also on a cell and
    // among Wi-Fi networks that the relay's location service knows.
    {
        double latitude = 0, longitude = 0;
        if (std::sscanf(AppConfiguration::shared().devicePosition.c_str(), "%lf %lf", &latitude, &longitude) == 2) {
            cl::PositionFix fix;
            fix.coordinate = {latitude, longitude};
            cl::PositionSource::shared().setConfiguredFix(fix);
        }
        if (demo) {
            const fakes::location::Cell cell = fakes::location::FixtureCells()[0];
            SetDeviceNetworks({cell.mcc, cell.mnc, cell.lac, cell.cellId}, "02:00:00:aa:bb:01;-58");
        }
    }
    // The request engine asks for credentials through its login sheet, which lives above it.
    ZRAuthenticationDialog::registerWithRequestEngine();
    if (pinned) desktop::pinTime(*pinned);
    // The demo device has the chat app installed: sharing finds it, and what it receives is logged.
    std::unique_ptr<fakes::WeChatPeer, void (*)(fakes::WeChatPeer*)> wechat(nullptr, nullptr);
    if (demo) {
        wechat = demopeers::installWeChat([](const std::string& line) {
            std::printf("tradedir: %s\n", line.c_str());
            std::fflush(stdout);
        });
    }

    desktop::RunOptions run;
    run.scale = options->scale;
    run.busy.push_back({"requests pending", [] { return ZRHTTPRequest::isNetworkInUse(); }});
    run.busy.push_back({"web pages or their pictures loading", [] { return ui::WebView::isAnyLoading(); }});
    run.busy.push_back({"trade lists waiting", [] { return TradeListViewController::isAnyRequestInFlight(); }});
    run.busy.push_back({"microblog requests pending", [] { return WBRequest::isAnyConnected(); }});
    run.busy.push_back({"web images loading", [] { return ZWWebImageManager::sharedManager()->isBusy(); }});
    run.busy.push_back({"photo viewer pictures loading", [] {
                            return ZOImageLoader::sharedImageLoader()->isBusy() || ZOPhotoImageView::isReadingFiles();
                        }});
    run.busy.push_back({"map tiles loading", [] { return mapscenes::MapViewSceneLoading(); }});
    run.busy.push_back({"the map engine's tiles loading", [] { return mapscenes::MapEngineSceneLoading(); }});
    run.busy.push_back({"offline maps working", [] { return mapscenes::OfflineMapsSceneWorking(); }});
    run.busy.push_back({"information list requests", [] { return InformationViewController::isAnyRequestInFlight(); }});
    run.busy.push_back({"the merchant map loading or awaiting a route", [] {
                            return MapViewController::isAnyRouteSearchPending() || mapscenes::AnyShownMapViewLoading();
                        }});
    // From the start of a request to its end: the network thread schedules it a moment after it is started.
    run.busy.push_back({"requests queued", [] { return ZRHTTPRequest::sharedQueue()->operationCount() > 0; }});
    bindRunHooks(run, tenant.get());
    run.relay = [mapSearch](const std::string& text) -> std::string {
        if (!mapSearch) return "there is no demo map relay to configure (--config names a real one)";
        return mapSearch->configure(text);
    };
    registerAppTourStops();
    // The menu's first section and the detail screen pushes open.
    registerInformationScreens();
    registerTradeScreens();
    registerTradeTourStops();
    registerMerchantMapTourStops();
    ns::Ref<AppDelegate> appDelegate;
    // The delegate, its window and drawer go before the program's statics do (the window registry).
    struct LetGoOfTheApp {
        ~LetGoOfTheApp() { ui::Application::sharedApplication()->setDelegate(nullptr); }
    } letGoOfTheApp;
    run.busy.push_back(
        {"the app's start-up requests", [&appDelegate] { return appDelegate && appDelegate->isRequestInFlight(); }});

    if (tourDir) {
        run.outDir = *tourDir;
        auto result = desktop::runTour(run, [&] {
            // The tour's first app stop shows the launch that cannot reach the tenant.
            std::string problem = tenant ? configureTenant(tenant.get(), R"({"faults":{"/app/init.do":"drop"}})") : "";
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
        auto where = std::filesystem::absolute(*tourDir, ec);
        std::printf("tradedir: the tour wrote %s into %s\n", desktop::countOf(result.shots.size(), "picture").c_str(),
                    where.c_str());
        return 0;
    }

    // With a display the screen shows in a window; scripted runs take the same path with or without one.
    std::unique_ptr<desktop::DesktopWindow> window;
    if (display) {
        window = desktop::DesktopWindow::open(options->scale, &error);
        if (!window && !script) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        if (!window) std::fprintf(stderr, "%s; running without a window\n", error.c_str());
    }
    // The phone's dialler, browser and mail app are alerts here; only the live window hands a confirmed
    // web or mail address on to the desktop. A scripted run says what was opened as it is opened.
    {
        ui::SystemAppStandIn::Handover handover;
        if (window && !script) handover = [](const std::string& url) { ui::SystemAppStandIn::openOnDesktop(url); };
        auto alert = ui::SystemAppStandIn::make(handover);
        const bool say = script.has_value();
        ui::Application::sharedApplication()->setSystemAppStandIn([alert, say](const ui::OpenedURL& opened) {
            if (say) {
                std::printf("tradedir: opened %s\n", opened.url.c_str());
                std::fflush(stdout);
            }
            alert(opened);
        });
    }
    ns::Ref<ui::Window> screen;
    if (options->scene) {
        screen = desktop::openScene(*options->scene, &error);
        if (!screen) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    } else {
        // A scripted run moves the app's clock from its first step: the launch's requests and their
        // time-outs already count on that clock.
        if (script && !ns::Clock::isManual()) ns::Clock::useManual(ns::Clock::now());
        appDelegate = launchApp();
    }

    if (script) {
        run.outDir = options->out.value_or(".");
        run.scriptName = *options->script;
        if (window) {
            run.capture = [&window] {
                window->redrawIfNeeded();
                return window->capture();
            };
        }
        auto result = desktop::ScriptRunner(run).run(*script);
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
    if (!display) {
        std::fputs(shell::headlessNotice(*options).c_str(), stdout);
        std::fflush(stdout);
    }
    runMainLoop(options->exitAfter);
    // Closing the window ends the app as the platform ends it: through its termination.
    if (auto app = ui::Application::sharedApplication(); app->isLaunched()) app->terminate();
    return 0;
}
