// The app's environment: what the shared accessors answer while one is installed, and after.
#include <gtest/gtest.h>

#include <string>

#include "core/AppConfiguration.h"
#include "app/shell/Environment.h"
#include "mapsdk/bridge/MapEngineStart.h"
#include "platform/cl/PositionSource.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/String.h"
#include "platform/ui/system/SystemFacts.h"

namespace {

// Each test builds an environment from an in-memory dictionary, installs it through a scoped
// Current and asks the free functions and singletons what they answer, without passing the
// environment to them. The second test nests two installations and follows the answers from inner
// to outer and back to the start. System facts and the position source are process-wide, so the
// fixture resets both around each test and keeps the home directory as the base for paths and the
// value to return to.
struct MapConfiguration {
    std::string host;
    int port = 0;
    std::string image;
};

MapConfiguration mapConfiguration() {
    MapConfiguration c;
    GetMapEngineConfiguration(c.host, c.port, c.image);
    return c;
}

// The relay text goes into three entries, so an answer shows which dictionary it came from:
// "inner.test:82" gives the map key "key-inner.test:82", and the map engine gets host "inner.test"
// and port 82.
ns::Ref<ns::Dictionary> configuration(const std::string& relay, const std::string& position,
                                      const std::string& deviceName) {
    auto c = ns::MutableDictionary::dictionary();
    c->setObject(ns::str("7"), "Tenant ID");
    c->setObject(ns::str("http://127.0.0.1:1/"), "Server URL");
    c->setObject(ns::str("key-" + relay), "Map Key");
    c->setObject(ns::str(relay), "Map Relay");
    // Given without a final slash; the map engine's image address is expected back with one.
    c->setObject(ns::str("http://maps.test/img"), "Map Image URL");
    c->setObject(ns::str("http://search.test/" + relay), "Map Service URL");
    // Latitude comes first, then longitude, parted by a space.
    c->setObject(ns::str(position), "Device Position");
    auto device = ns::MutableDictionary::dictionary();
    device->setObject(ns::str(deviceName), "Name");
    c->setObject(device, "Device");
    return c;
}

class EnvironmentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::resetSystemFactsForTesting();
        cl::PositionSource::shared().resetForTesting();
        // Must be read before a test installs an environment, because an installed one changes
        // what this call answers.
        home = ns::homeDirectory();
    }
    void TearDown() override {
        ui::resetSystemFactsForTesting();
        cl::PositionSource::shared().resetForTesting();
    }
    std::string home;
};

TEST_F(EnvironmentTest, TheSharedAccessorsAnswerFromTheInstalledEnvironment) {
    shell::Environment environment(home + "/one", home + "/one.plist",
                                   configuration("relay.test:8080", "31.5 121.25", "Test Phone"));
    // Declared after the environment, so it is destroyed first and the environment is still alive
    // while it is being uninstalled.
    shell::Environment::Current current(environment);

    EXPECT_EQ(shell::Environment::current(), &environment);
    EXPECT_EQ(ns::homeDirectory(), home + "/one");
    EXPECT_EQ(configurationPath(), home + "/one.plist");
    EXPECT_EQ(AppConfiguration::shared().mapKey, "key-relay.test:8080");
    EXPECT_EQ(ui::systemFacts().name, "Test Phone");
    auto map = mapConfiguration();
    EXPECT_EQ(map.host, "relay.test");
    EXPECT_EQ(map.port, 8080);
    EXPECT_EQ(map.image, "http://maps.test/img/");
    EXPECT_EQ(GetMapServiceHosts().service, "http://search.test/relay.test:8080");
    auto fix = cl::PositionSource::shared().configuredFix();
    ASSERT_TRUE(fix);
    EXPECT_DOUBLE_EQ(fix->coordinate.latitude, 31.5);
    EXPECT_DOUBLE_EQ(fix->coordinate.longitude, 121.25);
}

TEST_F(EnvironmentTest, WhenItsScopeEndsTheAccessorsAnswerAsBefore) {
    const auto pathBefore = configurationPath();
    const auto mapBefore = mapConfiguration();
    // The address is kept, not a copy: afterwards the very same settings object must answer, not
    // an equal one.
    const auto* settingsBefore = &AppConfiguration::shared();
    shell::Environment outer(home + "/outer", home + "/outer.plist", configuration("outer.test:81", "1 2", "Outer"));
    {
        shell::Environment::Current installOuter(outer);
        {
            shell::Environment inner(home + "/inner", home + "/inner.plist",
                                     configuration("inner.test:82", "no position", "Inner"));
            shell::Environment::Current installInner(inner);
            EXPECT_EQ(AppConfiguration::shared().mapKey, "key-inner.test:82");
            EXPECT_EQ(mapConfiguration().host, "inner.test");
            // No readable position: the one configured before stays.
            ASSERT_TRUE(cl::PositionSource::shared().configuredFix());
            // Latitude 1 is from the outer environment's "1 2".
            EXPECT_DOUBLE_EQ(cl::PositionSource::shared().configuredFix()->coordinate.latitude, 1);
        }
        // Both inner objects are gone here, so the outer environment must answer again, not the
        // state before either was installed.
        EXPECT_EQ(shell::Environment::current(), &outer);
        EXPECT_EQ(ns::homeDirectory(), home + "/outer");
        EXPECT_EQ(configurationPath(), home + "/outer.plist");
        EXPECT_EQ(AppConfiguration::shared().mapKey, "key-outer.test:81");
        EXPECT_EQ(mapConfiguration().host, "outer.test");
        EXPECT_EQ(mapConfiguration().port, 81);
        EXPECT_EQ(GetMapServiceHosts().service, "http://search.test/outer.test:81");
    }
    EXPECT_EQ(shell::Environment::current(), nullptr);
    EXPECT_EQ(ns::homeDirectory(), home);
    EXPECT_EQ(configurationPath(), pathBefore);
    EXPECT_EQ(&AppConfiguration::shared(), settingsBefore);
    EXPECT_EQ(mapConfiguration().host, mapBefore.host);
    EXPECT_EQ(mapConfiguration().port, mapBefore.port);
    EXPECT_EQ(mapConfiguration().image, mapBefore.image);
    EXPECT_EQ(GetMapServiceHosts().service, "");
    // The outer position goes with its scope, back to the unset state that SetUp left.
    EXPECT_FALSE(cl::PositionSource::shared().configuredFix());
}

}  // namespace
