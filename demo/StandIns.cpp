#include "demo/StandIns.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "demo/DemoPeers.h"
#include "demo/scenes/base/BaseScenes.h"
#include "demo/scenes/images/PhotoViewerScene.h"
#include "demo/scenes/images/WebImageScene.h"
#include "demo/scenes/map/MapScenes.h"
#include "demo/scenes/map/OfflineMapsScene.h"
#include "demo/scenes/map/RouteTextsScene.h"
#include "demo/scenes/map/SdkSearchScene.h"
#include "demo/scenes/social/ShareScenes.h"
#include "demo/scenes/social/SinaLoginScene.h"
#include "demo/scenes/social/TencentLoginScene.h"
#include "demo/scenes/ui/DemoScenes.h"
#include "demo/scenes/widgets/DrawerScenes.h"
#include "demo/scenes/widgets/RefreshControlsScenes.h"
#include "demo/scenes/widgets/WidgetScenes.h"
#include "fakes/maprelay/DemoPackagePlacement.h"
#include "fakes/maprelay/LocationService.h"
#include "fakes/maprelay/MapRelay.h"
#include "fakes/maprelay/OfflineAnswers.h"
#include "fakes/maprelay/SearchService.h"
#include "fakes/maprelay/TileBatch.h"
#include "fakes/sina/SinaServer.h"
#include "fakes/tenant/TenantServer.h"
#include "fakes/tencent/TencentPlatform.h"
#include "images/ZOImageLoader.h"
#include "images/ZWWebImageManager.h"
#include "json/zjson/ZJsonParsing.h"
#include "mapsdk/bridge/MapEngineStart.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/String.h"
#include "platform/sc/NetworkReachability.h"
#include "platform/ui/system/Application.h"

namespace demo {

namespace {

// How many of the most recent requests each of the demo's servers keeps.
constexpr std::size_t kRequestsKept = 256;

// The bundled "Configuration" pointed at the in-process demo tenant and the other stand-ins, written into
// the home.
std::optional<std::string> writeDemoConfiguration(const StandIns::ConfigurationLoader& loadBundled,
                                                  const std::string& home, const fakes::TenantServer& tenant,
                                                  const std::vector<std::pair<std::string, std::string>>& services,
                                                  std::string* error) {
    auto bundled = loadBundled(error);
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

// The apps the open platforms know, for the scenes that use them; known once the platforms start.
struct StandIns::SceneApps {
    SinaSceneApp sina;
    std::optional<TencentSceneApp> tencent;
};

StandIns::StandIns()
    : offlineAnswers_(std::make_shared<fakes::offline::OfflineAnswers>()), apps_(std::make_shared<SceneApps>()) {}

StandIns::~StandIns() = default;

void StandIns::registerScenes() {
    // Scenes come from the code that owns them, in the order --scene list and the tour show them.
    scenes::registerDemoScenes();
    drawerscenes::registerDrawerScenes();
    registerWidgetScenes();
    widgetscenes::registerRefreshControlsScenes();
    mapscenes::registerMapScenes();
    mapscenes::registerRouteTextsScene();
    mapscenes::registerSdkSearchScene();
    mapscenes::registerOfflineMapsScene(
        [] { return mapscenes::OfflineMapsSceneHooks{fakes::offline::PlaceDemoCityPackage}; });
    // The microblogs' login scenes use the demo open platforms, which exist once the demo starts.
    auto apps = apps_;
    registerSinaLoginScene([apps] { return apps->sina; });
    registerTencentLoginScene([apps] { return apps->tencent; });
    registerWebImageScenes();
    // The share screens' scenes use both demo platforms.
    registerShareScenes([apps] {
        const auto t = apps->tencent.value_or(TencentSceneApp{});
        return ShareSceneApps{apps->sina.appKey, apps->sina.appSecret, apps->sina.redirectURI, t.key, t.secret,
                              t.callback};
    });
    registerPhotoViewerScenes();
    // The base screen and its share sheet, on the same demo platforms and the demo's chat app.
    registerBaseScenes([apps] {
        const auto t = apps->tencent.value_or(TencentSceneApp{});
        return BaseSceneApps{apps->sina.appKey, apps->sina.appSecret, t.key, t.secret, "wxdemo"};
    });
}

std::optional<std::string> StandIns::start(const ConfigurationLoader& loadBundled, const std::string& home,
                                           const std::optional<std::string>& tenantChoices, std::string* error,
                                           bool* usage) {
    *usage = false;
    tenant_ = std::make_unique<fakes::TenantServer>();
    sina_ = std::make_unique<fakes::SinaServer>();
    if (tenant_->start() <= 0 || sina_->start() <= 0) {
        *error = "tradedir: the demo tenant could not start";
        return std::nullopt;
    }
    // The tenant's share keys and callback are the app the demo's platform knows.
    const auto init = fakes::TenantServer::demoData().value("init", nlohmann::json::object());
    apps_->sina = {init.value("sinakey", ""), init.value("sinasecert", ""),
                   sina_->baseURL() + fakes::SinaServer::kRedirectPath};
    sina_->registerApp({apps_->sina.appKey, apps_->sina.appSecret, apps_->sina.redirectURI});
    tenant_->setSinaBase(sina_->baseURL());
    // The second microblog's open platform knows the app the demo tenant registers; no microblog app is on
    // the device and the system has no account, so its login is the web page.
    auto app = fakes::TencentPlatform::appFromTenantFixture(fakes::TenantServer::dataDirectory() + "/tenant.json",
                                                            tenant_->baseURL());
    tencent_ = std::make_unique<fakes::TencentPlatform>(app);
    if (tencent_->start() <= 0) {
        *error = "tradedir: the demo microblog platform could not start";
        return std::nullopt;
    }
    apps_->tencent = TencentSceneApp{app.key, app.secret, app.callback};
    // Nothing reads the demo's record of requests but a look in a debugger: the recent ones are kept, so that
    // a long session does not grow by every request it made.
    tenant_->keepRecentRequests(kRequestsKept);
    sina_->keepRecentRequests(kRequestsKept);
    tencent_->server().keepRecentRequests(kRequestsKept);
    // The tenant's answers a run asks for hold from the first request of the launch.
    if (tenantChoices) {
        std::string problem = configureTenant(*tenantChoices);
        if (!problem.empty()) {
            *error = "tradedir: --tenant: " + problem;
            *usage = true;
            return std::nullopt;
        }
    }
    // The map's requests go through the fake relay; without it the map stays empty, the app runs on.
    mapRelay_ = std::make_unique<fakes::MapRelay>();
    mapRelay_->keepRecentRequests(kRequestsKept);
    int mapRelayPort = mapRelay_->start();
    if (mapRelayPort <= 0) std::fprintf(stderr, "tradedir: the demo map relay could not start\n");
    // The map-image host of the demo configuration draws its tiles from a model of the demo region.
    // Offline package downloads get the same bytes the demo city's package holds.
    fakes::InstallTileService(*mapRelay_, "maps.relay.test", "/tiles/")->setPackagesDemoOnly(true);
    // Its searches, routes and geocoding answer from the same model, at the demo's service addresses.
    mapSearch_ = fakes::InstallSearchService(
        *mapRelay_, {"http://maps.relay.test/", "http://maps.relay.test/api/", "http://maps.relay.test/web"});
    // The location host's form posts.
    fakes::location::InstallLocationService(*mapRelay_);
    // The offline lists, versions and data files.
    offlineAnswers_->Install(*mapRelay_);
    const std::string relay = "127.0.0.1:" + std::to_string(mapRelayPort > 0 ? mapRelayPort : 80);
    return writeDemoConfiguration(loadBundled, home, *tenant_,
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
                                   // The demo device stands a few streets south-east of the first merchant,
                                   // away from every merchant: a merchant's pin and the position both show,
                                   // and a route has a length.
                                   {"Device Position", "30.4301 120.1585"},
                                   {"Sina API URL", sina_->baseURL()},
                                   {"Tencent API URL", tencent_->baseURL()}},
                                  error);
}

void StandIns::placeDevice() {
    const fakes::location::Cell cell = fakes::location::FixtureCells()[0];
    SetDeviceNetworks({cell.mcc, cell.mnc, cell.lac, cell.cellId}, "02:00:00:aa:bb:01;-58");
}

void StandIns::installChatApp() {
    wechat_ = demopeers::installWeChat([](const std::string& line) {
        std::printf("tradedir: %s\n", line.c_str());
        std::fflush(stdout);
    });
}

std::string StandIns::configureTenant(const std::string& text) {
    if (!tenant_) return "there is no demo tenant to configure (--config names a real one)";
    auto choices = nlohmann::json::parse(text, nullptr, false);
    if (choices.is_discarded() || !choices.is_object()) return "the tenant's choices are not a JSON object: " + text;
    std::string problem;
    if (!tenant_->configure(choices, &problem)) return problem;
    return "";
}

std::string StandIns::tenantURL() const { return tenant_ ? tenant_->baseURL() : ""; }

void StandIns::bindRunHooks(desktop::RunOptions& run) {
    run.tenant = [this](const std::string& text) { return configureTenant(text); };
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
    run.relay = [this](const std::string& text) -> std::string {
        if (!mapSearch_) return "there is no demo map relay to configure (--config names a real one)";
        return mapSearch_->configure(text);
    };
}

}  // namespace demo
