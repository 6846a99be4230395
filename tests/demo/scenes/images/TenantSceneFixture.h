// A scene test against the demo tenant: the tenant server on a loopback port and an environment of the
// test's own whose "Configuration" points at it, for the image scenes.
#pragma once

#include <gtest/gtest.h>

#include "core/AppConfiguration.h"
#include "fakes/tenant/TenantServer.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/String.h"
#include <optional>

#include "tests/app/TestEnvironment.h"
#include "tests/demo/desktop/DesktopFixture.h"

class TenantSceneTest : public desktoptest::SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        tenant.start();
        auto c = ns::MutableDictionary::dictionary();
        c->setObject(ns::str(tenant.baseURL()), "Default Server URL");
        environment.emplace(c);
    }
    void TearDown() override {
        SceneTest::TearDown();
        environment.reset();
        tenant.stop();
    }

    fakes::TenantServer tenant;
    std::optional<apptest::TestEnvironment> environment;
};
