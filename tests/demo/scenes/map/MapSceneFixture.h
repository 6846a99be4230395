// A map scene test: pinned time, the fake relay's generated tiles on loopback as the map engine's
// configuration, and the map scenes registered.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "demo/desktop/PinnedTime.h"
#include "demo/scenes/map/MapScenes.h"
#include "fakes/maprelay/MapRelay.h"
#include "fakes/maprelay/SearchService.h"
#include "fakes/maprelay/TileBatch.h"
#include "mapsdk/bridge/MapEngineStart.h"
#include "tests/demo/desktop/DesktopFixture.h"

class MapSceneTest : public desktoptest::SceneTest {
  protected:
    void SetUp() override {
        desktoptest::SceneTest::SetUp();
        desktop::pinTime(desktop::defaultPinnedTime());
        int port = relay.start();
        ASSERT_GT(port, 0);
        tiles = fakes::InstallTileService(relay, "maps.relay.test", "/tiles/");
        search = fakes::InstallSearchService(
            relay, {"http://maps.relay.test/", "http://maps.relay.test/api/", "http://maps.relay.test/web"});
        SetMapEngineConfiguration("127.0.0.1:" + std::to_string(port), "http://maps.relay.test/tiles/");
        SetMapServiceHosts(
            {"http://maps.relay.test/", "", "http://maps.relay.test/web", "http://maps.relay.test/api/", "", ""});
        mapscenes::registerMapScenes();
    }
    void TearDown() override {
        desktoptest::SceneTest::TearDown();
        SetMapEngineConfiguration("", "");
        SetMapServiceHosts({});
        relay.stop();
    }

    fakes::MapRelay relay;
    std::shared_ptr<fakes::TileService> tiles;
    std::shared_ptr<fakes::SearchService> search;
};
