// A process with the map engine: managers made by the test and released at its end, the notifier's
// calls recorded, and recorder targets that log each routed message with the thread it ran on.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/CVGlobalMan.h"
#include "engine/map/CMapApp.h"
#include "engine/platform/VTick.h"
#include "engine/platform/draw/CVWnd.h"
#include "mapsdk/DeviceInfo.h"
#include "mapsdk/bridge/MapEngineCallbacks.h"
#include "mapsdk/ZAZMapManager.h"
#include "mapsdk/ZAZNotifier.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/RunLoop.h"

struct Routed {
    std::string target;
    uint32_t msg;
    uint32_t wParam;
    int32_t lParam;
    bool onMain;
    bool operator==(const Routed& o) const {
        return target == o.target && msg == o.msg && wParam == o.wParam && lParam == o.lParam;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Routed& r) {
    return os << r.target << "(" << r.msg << ", " << r.wParam << ", " << r.lParam << ")";
}

class MapSdk : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every test starts from an empty app home, as in a process of its own: what an earlier test's
        // engine wrote there (the offline city records) would otherwise be read back.
        for (const std::string& folder : {ns::documentsDirectory(), ns::cachesDirectory()}) {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
                std::filesystem::remove_all(entry.path(), ec);
        }
        mainThread = std::this_thread::get_id();
        ResetEngineTargets();
        ZAZNotifier::setObserverForTesting([this](int a, int b, int c) {
            std::lock_guard<std::mutex> lock(mutex);
            notes.push_back({a, b, c});
        });
    }
    void TearDown() override {
        managers.clear();
        ZAZNotifier::setObserverForTesting(nullptr);
        ResetEngineTargets();
        DeviceInfo::resetForTesting();
        zazengine::VSetTickSource(nullptr);
    }

    zazengine::CMapApp* build() {
        managers.push_back(ZAZMapManager::create());
        return zazengine::GetMapApp();
    }
    zazengine::CMapApp* buildAndStart() {
        zazengine::CMapApp* app = build();
        EXPECT_TRUE(managers.back()->start("key", nullptr));
        return app;
    }

    EngineTarget recorder(const std::string& name) {
        return [this, name](uint32_t msg, uint32_t w, int32_t l) {
            std::lock_guard<std::mutex> lock(mutex);
            routed.push_back({name, msg, w, l, std::this_thread::get_id() == mainThread});
            return 0;
        };
    }
    EngineTargets recorders() {
        EngineTargets t;
        t.mapControl = recorder("map");
        t.mapView = recorder("view");
        t.location = recorder("location");
        t.search = recorder("search");
        t.searchManager = recorder("searchManager");
        t.offlineClient = recorder("offline");
        t.notifier = [](int a, int b, int c) { ZAZNotifier::msgProc(a, b, c); };
        t.scheduleMoveSmooth = [this] { recorder("smooth")(0, 0, 0); };
        return t;
    }

    std::vector<Routed> takeRouted() {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(routed, {});
    }
    size_t routedCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return routed.size();
    }
    std::vector<std::array<int, 3>> takeNotes() {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(notes, {});
    }
    /// Runs the main loop until the performs queued so far (the dispatches among them) have run.
    void drainMain() {
        bool done = false;
        ns::performOnMainThread([&done] { done = true; }, false);
        ASSERT_TRUE(ns::RunLoop::main()->runUntil([&done] { return done; }, 10));
    }
    bool spin(const std::function<bool()>& until, double seconds = 30) {
        return ns::RunLoop::main()->runUntil(until, seconds);
    }

    std::thread::id mainThread;
    zazengine::CVWnd window;  // outlives the managers: the engine keeps a pointer to it
    std::mutex mutex;
    std::vector<Routed> routed;
    std::vector<std::array<int, 3>> notes;
    std::vector<ns::Ref<ZAZMapManager>> managers;
};
