// The engine on loopback (EngineNet) with a documents folder of the test's own for the tile caches and a
// URL builder whose map images come from the fake relay's tile host.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/platform/VSystemInfo.h"
#include "engine/services/CUrlTranslater.h"
#include "tests/engine/net/NetFixture.h"

class TileNet : public EngineNet {
  protected:
    void SetUp() override {
        EngineNet::SetUp();
        home = std::filesystem::path(::testing::TempDir()) /
               ("tiles-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        zazengine::PlatformHooks hooks = *zazengine::VPlatformHooks();
        hooks.documentsPath = [this] { return home.string(); };
        zazengine::VSetPlatformHooks(hooks);
        zazengine::VInitEnginePaths();
        zazengine::CVArray<zazengine::CVString, const zazengine::CVString&> domains;
        domains.SetAtGrow(0, zazengine::CVString("http://maps.relay.test/tiles/"));
        urls.SetMapDomain(domains, 3, 5);
    }
    void TearDown() override {
        EngineNet::TearDown();
        std::filesystem::remove_all(home);
    }

    std::filesystem::path home;
    zazengine::CUrlTranslater urls;
};
