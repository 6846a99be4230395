// A scene test against the demo tenant: the tenant server on a loopback port and a "Configuration"
// pointing at it, for the image scenes.
#pragma once

#include <gtest/gtest.h>

#include "core/AppConfiguration.h"
#include "fakes/tenant/TenantServer.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/String.h"
#include "tests/demo/desktop/DesktopFixture.h"

class TenantSceneTest : public desktoptest::SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        tenant.start();
        std::string path = ns::homeDirectory() + "/Configuration.plist";
        auto c = ns::MutableDictionary::dictionary();
        c->setObject(ns::str(tenant.baseURL()), "Default Server URL");
        ASSERT_TRUE(ns::PropertyList::writeToFile(c, path, true));
        setConfigurationPath(path);
        AppConfiguration::resetForTesting();
    }
    void TearDown() override {
        SceneTest::TearDown();
        setConfigurationPath(std::nullopt);
        AppConfiguration::resetForTesting();
        tenant.stop();
    }

    fakes::TenantServer tenant;
};
