// A map scene test: pinned time, an environment of the test's own whose map hosts are the fake relay's
// generated tiles and searches on loopback, and the map scenes registered.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "demo/desktop/PinnedTime.h"
#include "demo/scenes/map/MapScenes.h"
#include "fakes/maprelay/MapRelay.h"
#include "fakes/maprelay/SearchService.h"
#include "fakes/maprelay/TileBatch.h"
#include "platform/ns/String.h"
#include "tests/app/TestEnvironment.h"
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
        auto c = ns::MutableDictionary::dictionary();
        c->setObject(ns::str("127.0.0.1:" + std::to_string(port)), "Map Relay");
        c->setObject(ns::str("http://maps.relay.test/tiles/"), "Map Image URL");
        c->setObject(ns::str("http://maps.relay.test/"), "Map Service URL");
        c->setObject(ns::str("http://maps.relay.test/web"), "Map Suggestion URL");
        c->setObject(ns::str("http://maps.relay.test/api/"), "Map API URL");
        configure(*c);
        environment.emplace(c);
        mapscenes::registerMapScenes();
    }
    /// A test's own keys of the "Configuration", added before the environment is made.
    virtual void configure(ns::MutableDictionary&) {}
    void TearDown() override {
        desktoptest::SceneTest::TearDown();
        environment.reset();
        relay.stop();
    }

    fakes::MapRelay relay;
    std::shared_ptr<fakes::TileService> tiles;
    std::shared_ptr<fakes::SearchService> search;
    std::optional<apptest::TestEnvironment> environment;
};
