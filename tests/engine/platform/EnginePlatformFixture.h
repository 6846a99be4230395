// A scratch app home with Documents and Caches folders, loaded code pages and recording platform hooks.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/CVCMMap.h"
#include "engine/base/CVGlobalMan.h"
#include "engine/platform/PlatformHooks.h"
#include "engine/platform/VSystemInfo.h"

class EnginePlatform : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(man.Init(nullptr), 1);
        ASSERT_EQ(man.m_pCMMap->Load(), 1);
        // Made global only after its code pages have loaded, so whoever fetches the manager can
        // convert text at once.
        zazengine::VSetGlobalMan(&man);
        // The process id and test name keep runs in parallel apart; remove_all clears what an
        // earlier process with the same id left behind.
        home = std::filesystem::path(::testing::TempDir()) /
               ("engine-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home / "Documents");
        std::filesystem::create_directories(home / "Library/Caches");
        zazengine::PlatformHooks hooks;
        hooks.documentsPath = [this] { return (home / "Documents").string(); };
        hooks.cachesPath = [this] { return (home / "Library/Caches").string(); };
        // Runs the job inline, so its effects are visible as soon as the call returns. Tests about
        // the hop itself replace this hook.
        hooks.performOnMainThread = [](std::function<void()> fn) { fn(); };
        hooks.bundleIdentifier = [] { return std::string("com.example.tradedir"); };
        hooks.screenInfo = [](int& w, int& h, double& scale) { w = 640, h = 960, scale = 2; };
        hooks.postNotification = [this](const std::string& name, const ns::Ref<ns::Dictionary>& info) {
            posted.push_back(name);
            lastUserInfo = info;
        };
        zazengine::VSetPlatformHooks(hooks);
        // Must follow VSetPlatformHooks, so that the engine folders come from the hooks just set.
        zazengine::VInitEnginePaths();
    }
    void TearDown() override {
        // The hooks capture this and the global pointer refers to a member, so both are cleared
        // before the fixture dies.
        zazengine::VSetPlatformHooks({});
        zazengine::VInitEnginePaths();
        zazengine::VSetGlobalMan(nullptr);
        std::filesystem::remove_all(home);
    }

    zazengine::CVMainGlobalMan man;
    std::filesystem::path home;
    std::vector<std::string> posted;
    ns::Ref<ns::Dictionary> lastUserInfo;
};
