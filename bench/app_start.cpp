// The app's start on the in-process demo tenant, from the launch to the first information page drawn
// (the initialisation, the categories, the banner and page 1 answered one after another, the list
// rendered), with the app's state and windows made fresh for every run; against, in the same run, the
// same four requests sent one after another with ZRHTTPRequest and one frame of the bare reusing table.
// Prints the time of each step and the ratio, and what the same requests take queued as the app sends them.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "BenchHome.h"
#include "RatioReporter.h"
#include "ReusingTable.h"
#include "app/core/AppConfiguration.h"
#include "app/core/MySingleton.h"
#include "app/core/SettingsManager.h"
#include "app/delegate/AppDelegate.h"
#include "fakes/tenant/TenantServer.h"
#include "images/ZWWebImageManager.h"
#include "net/ZRHTTPRequest.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ns/URL.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/system/Application.h"
#include "screens/information/InformationViewController.h"
#include "screens/menu/ChooseProvinceViewController.h"
#include "screens/menu/ViewChooseListViewController.h"
#include "widgets/drawer/ZMDrawerController.h"
#include "widgets/toast/ZTAlertCenter.h"

namespace {

using Clock = std::chrono::steady_clock;
const char* kSteps[] = {"initialisation", "categories", "banner", "page 1", "drawn"};
std::map<std::string, std::vector<double>> stepMillis;  // by benchmark, the sum of each step's time

fakes::TenantServer& tenant() {
    static fakes::TenantServer server;
    return server;
}

// A "Configuration" pointing at the demo tenant.
void configure() {
    auto c = ns::MutableDictionary::dictionary();
    c->setObject(ns::str(std::to_string(tenant().tenantId())), "Tenant ID");
    c->setObject(ns::str(tenant().baseURL()), "Server URL");
    c->setObject(ns::str(tenant().baseURL()), "Default Server URL");
    c->setObject(ns::str(tenant().statisticsURL()), "Statistics URL");
    c->setObject(ns::str(tenant().storeLookupPrefix()), "Store Lookup URL");
    c->setObject(ns::str("127.0.0.1"), "Reachability Host");
    const std::string path = ns::homeDirectory() + "/Configuration.plist";
    ns::PropertyList::writeToFile(c, path, true);
    setConfigurationPath(path);
}

void freshState() {
    ui::Application::sharedApplication()->setDelegate(nullptr);
    ui::Window::resetForTesting();
    ui::Application::resetForTesting();
    MySingleton::resetForTesting();
    SettingsManager::resetForTesting();
    AppConfiguration::resetForTesting();
    ChooseProvinceViewController::resetForTesting();
    ZTAlertCenter::resetForTesting();
    ZWWebImageManager::resetForTesting();
}

InformationViewController* informationScreen(const ns::Ref<AppDelegate>& delegate) {
    const auto& drawer = delegate->drawerController();
    auto* sideMenu =
        drawer ? dynamic_cast<ViewChooseListViewController*>(drawer->leftDrawerViewController().get()) : nullptr;
    return sideMenu ? dynamic_cast<InformationViewController*>(sideMenu->sectionViewController(0).get()) : nullptr;
}

void add(const std::string& name, std::size_t step, Clock::time_point from, Clock::time_point to) {
    auto& v = stepMillis[name];
    v.resize(std::size(kSteps));
    v[step] += std::chrono::duration<double, std::milli>(to - from).count();
}

void BM_AppStart(benchmark::State& state) {
    const std::string name = "BM_AppStart";
    for (auto _ : state) {
        state.PauseTiming();
        freshState();
        tenant().clearRequests();
        state.ResumeTiming();
        auto t0 = Clock::now();
        auto delegate = AppDelegate::make();
        auto app = ui::Application::sharedApplication();
        app->setDelegate(delegate);
        app->launch();
        auto loop = ns::RunLoop::main();
        loop->runUntil([&] { return delegate->drawerController() != nullptr; }, 30);
        auto t1 = Clock::now();
        loop->runUntil([&] { return tenant().requestsFor("/app/advList.do").size() > 0; }, 30);
        auto t2 = Clock::now();
        loop->runUntil([&] { return tenant().requestsFor("/app/informationList.do").size() > 0; }, 30);
        auto t3 = Clock::now();
        loop->runUntil(
            [&] {
                auto* screen = informationScreen(delegate);
                return screen && screen->allDataArray->count() > 0;
            },
            30);
        auto t4 = Clock::now();
        benchmark::DoNotOptimize(ui::Renderer::renderView(*delegate->window(), 2));
        auto t5 = Clock::now();
        add(name, 0, t0, t1);
        add(name, 1, t1, t2);
        add(name, 2, t2, t3);
        add(name, 3, t3, t4);
        add(name, 4, t4, t5);
        state.PauseTiming();
        // The start-up's other requests (the store lookup, the token) end before the next run.
        loop->runUntil([&] { return !delegate->isRequestInFlight() && !ZRHTTPRequest::isNetworkInUse(); }, 30);
        app->setDelegate(nullptr);
        delegate.reset();  // the app's teardown is not part of the next start
        state.ResumeTiming();
    }
}

// The four addresses the start asks, in its order.
std::array<std::string, 4> startAddresses() {
    const std::string base = tenant().baseURL(), id = std::to_string(tenant().tenantId());
    return {
        base + "/app/init.do?tenantid=" + id,
        base + "/app/infoTypeList.do?tenantid=" + id,
        base + "/app/advList.do?tenantid=" + id,
        base + "/app/informationList.do?tenantid=" + id + "&title=&categoryid=0&type=3&pageNo=1&pageSize=10",
    };
}

void BM_FourRequestsAndAFrame(benchmark::State& state) {
    const std::string name = "BM_FourRequestsAndAFrame";
    const auto addresses = startAddresses();
    for (auto _ : state) {
        auto t = Clock::now();
        for (std::size_t i = 0; i < 4; ++i) {
            auto request = ZRHTTPRequest::requestWithURL(ns::URL::withString(addresses[i]));
            request->startSynchronous();
            benchmark::DoNotOptimize(request->responseData());
            auto now = Clock::now();
            add(name, i, t, now);
            t = now;
        }
        // A table made and drawn for the first time, as the list is.
        auto source = std::make_shared<Source>();
        auto table = reusingTable(source);
        benchmark::DoNotOptimize(ui::Renderer::renderView(*table, 2));
        add(name, 4, t, Clock::now());
    }
}

// The same four requests started as the app starts them (queued, run on the request thread, answered on
// the main thread), one after another: what the thread crossings add to the bare requests.
void BM_FourRequestsQueued(benchmark::State& state) {
    const std::string name = "BM_FourRequestsQueued";
    const auto addresses = startAddresses();
    auto loop = ns::RunLoop::main();
    for (auto _ : state) {
        auto t = Clock::now();
        for (std::size_t i = 0; i < 4; ++i) {
            bool done = false;
            auto request = ZRHTTPRequest::requestWithURL(ns::URL::withString(addresses[i]));
            request->setCompletionBlock([&done] { done = true; });
            request->setFailedBlock([&done] { done = true; });
            request->startAsynchronous();
            loop->runUntil([&] { return done; }, 30);
            auto now = Clock::now();
            add(name, i, t, now);
            t = now;
        }
        state.PauseTiming();
        // The requests' last word to the main thread arrives before the next run (or the program's end).
        loop->runUntil([] { return !ZRHTTPRequest::isNetworkInUse(); }, 30);
        loop->runMode(ns::kDefaultRunLoopMode, 0.01, false);
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_AppStart)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourRequestsAndAFrame)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourRequestsQueued)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (benchhome::prepare("bench-app-start").empty() || tenant().start() <= 0) return 1;
    configure();
    registerInformationScreens();
    RatioReporter reporter;
    runWithRatios(&argc, argv, reporter);
    auto& t = reporter.times;
    const std::string app = "BM_AppStart/iterations:10/real_time",
                      bare = "BM_FourRequestsAndAFrame/iterations:10/real_time";
    for (const char* name : {"BM_AppStart", "BM_FourRequestsAndAFrame", "BM_FourRequestsQueued"}) {
        auto it = stepMillis.find(name);
        if (it == stepMillis.end()) continue;
        std::printf("%s, mean per run:", name);
        for (std::size_t i = 0; i < std::size(kSteps); ++i)
            if (i < 4 || it->second[i] > 0) std::printf(" %s %.1f ms;", kSteps[i], it->second[i] / 10);
        std::printf("\n");
    }
    if (t.count(app) && t.count(bare))
        std::printf(
            "launch to the first information page drawn: %.1f ms; four requests and a frame: %.1f ms; ratio "
            "%.2f (target <= 1.5)\n",
            t[app], t[bare], t[app] / t[bare]);
    if (const std::string queued = "BM_FourRequestsQueued/iterations:10/real_time"; t.count(queued))
        std::printf("the four requests queued as the app sends them: %.1f ms\n", t[queued]);
    ui::Application::sharedApplication()->setDelegate(nullptr);
    benchmark::Shutdown();
    return 0;
}
