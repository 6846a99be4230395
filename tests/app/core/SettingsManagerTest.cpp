/*
 * Checks what the shared settings object takes from the main bundle's property list at a start,
 * and what it keeps in the user defaults between starts. The fixture writes a list into a bundle
 * folder under the app home; dropping the singletons stands in for a restart, so the next
 * settings() call builds the manager anew. A change to the list must therefore come before
 * relaunch() to be seen. Tests also plant or remove values under the SETTING_ keys directly in the
 * defaults, to see what a start overwrites, repairs or keeps.
 */
#include "app/core/SettingsManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/core/AppConfiguration.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Number.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/String.h"

namespace {

// A bundle of its own whose "Configuration" each test writes, and a relaunch against the same app home.
class SettingsManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bundle_ = ns::homeDirectory() + "/TestBundle";
        std::filesystem::create_directories(bundle_);
        ns::UserDefaults::setDelayedSaveScheduler(nullptr);
        writeConfiguration(base());
        ns::Bundle::setMainBundlePath(bundle_);
        relaunch();
    }

    // Built anew at each call, so a test can alter its copy and write it back without touching
    // another's.
    static ns::Ref<ns::MutableDictionary> base() {
        auto c = ns::MutableDictionary::dictionary();
        c->setObject(ns::str("1001"), "Tenant ID");
        c->setObject(ns::str("http://127.0.0.1:1"), "Server URL");
        c->setObject(ns::str("2001"), "Unpack ID");
        auto province = ns::MutableDictionary::dictionary();
        province->setObject(ns::str("浙江"), "name");
        province->setObject(ns::str("33"), "code");
        auto list = ns::MutableArray::array();
        list->addObject(province);
        c->setObject(list, "Province List");
        c->setObject(ns::str("rgba(245,245,245,1)"), "Details Page Background Color");
        c->setObject(ns::str("100000001"), "Track ID");
        c->setObject(ns::str("http://stats.test"), "Statistics URL");
        return c;
    }

    // A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
    void writeConfiguration(const ns::Ref<ns::Dictionary>& c) {
        ASSERT_TRUE(ns::PropertyList::writeToFile(c, bundle_ + "/Configuration.plist", true));
    }

    // Does not build the manager itself: the next settings() call does, so a test can still alter
    // the defaults in between.
    static void relaunch() {
        SettingsManager::resetForTesting();
        AppConfiguration::resetForTesting();
        ns::UserDefaults::resetForTesting();
        ns::UserDefaults::setDelayedSaveScheduler(nullptr);
    }

    // Fetched at each use, because a reference kept across relaunch() would name the dropped
    // instance.
    static SettingsManager& settings() { return SettingsManager::sharedSettingsManager(); }
    static ns::Ref<ns::UserDefaults> defaults() { return ns::UserDefaults::standardUserDefaults(); }

    std::string bundle_;
};

// The cast keeps a negative char out of isalnum, where it would be undefined. An empty string
// passes, so callers check the length as well.
bool inAlphabet(const std::string& s) {
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

TEST_F(SettingsManagerTest, CopiesTheConfigurationAtEveryStart) {
    EXPECT_EQ(settings().tenantId(), "1001");
    EXPECT_EQ(settings().serverURL(), "http://127.0.0.1:1");
    EXPECT_EQ(settings().unpackId(), "2001");
    EXPECT_EQ(settings().trackId(), "100000001");
    ASSERT_TRUE(settings().provinceArray());
    EXPECT_EQ(settings().provinceArray()->count(), 1u);
    EXPECT_TRUE(settings().detailsPageBackgroundColor());
    EXPECT_FALSE(defaults()->objectForKey("SETTING_Statistics URL")) << "extra keys are not copied";

    auto changed = base();
    changed->setObject(ns::str("1002"), "Tenant ID");
    changed->removeObjectForKey("Track ID");
    writeConfiguration(changed);
    relaunch();
    EXPECT_EQ(settings().tenantId(), "1002");
    EXPECT_FALSE(settings().trackId()) << "a key removed from the file removes the stored value";
}

TEST_F(SettingsManagerTest, MissingConfigurationLeavesTheKeysAbsent) {
    // SetUp has already written the list, so it is removed and the start repeated without it. The
    // client id does not come from the list and must still be made.
    std::filesystem::remove(bundle_ + "/Configuration.plist");
    relaunch();
    EXPECT_FALSE(settings().tenantId());
    EXPECT_FALSE(settings().provinceArray());
    EXPECT_EQ(settings().clientId()->size(), 64u);
}

TEST_F(SettingsManagerTest, ClientIdIsMadeOnceAndRemadeOnlyWhenMalformed) {
    std::string first = *settings().clientId();
    EXPECT_EQ(first.size(), 64u);
    EXPECT_TRUE(inAlphabet(first));
    relaunch();
    EXPECT_EQ(settings().clientId(), first);

    struct Case {
        const char* name;
        ns::Id stored;
        bool kept;
    };
    const std::string good = std::string(64, 'a');
    // Only a stored text of 64 characters survives a start; a shorter text and a value of another
    // type are both replaced.
    const Case cases[] = {
        {"32 characters", ns::str(std::string(32, 'x')), false},
        {"a number", ns::num(12345), false},
        {"64 characters", ns::str(good), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults()->setObject(c.stored, "SETTING_CLIENT_ID");
        // Saved before the relaunch drops the defaults held in memory.
        defaults()->synchronize();
        relaunch();
        std::string id = *settings().clientId();
        EXPECT_EQ(id.size(), 64u);
        // A remade id is random and will not in practice be 64 times "a", so equality tells a kept
        // id from a new one.
        EXPECT_EQ(id == good, c.kept);
    }
}

TEST_F(SettingsManagerTest, ImeiIsEmptyAfterEveryStartAndViewStatePersists) {
    defaults()->setObject(ns::str("123456"), "SETTING_IMEI");
    defaults()->synchronize();
    relaunch();
    EXPECT_EQ(settings().imei(), "");
    EXPECT_FALSE(settings().viewState());
    settings().setViewState(true);
    relaunch();
    EXPECT_TRUE(settings().viewState());
}

// The token upload's thread may ask for the settings while the main thread does: whoever comes first
// makes the one instance, and the start-up copy runs once.
TEST_F(SettingsManagerTest, ConcurrentFirstCallsShareOneInstance) {
    relaunch();
    // With no stored id, the racing first calls have to make one.
    defaults()->removeObjectForKey("SETTING_CLIENT_ID");
    constexpr int kThreads = 8;
    std::vector<const SettingsManager*> seen(kThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            // Each thread writes its own slot of a vector sized beforehand, so no lock is needed,
            // and join() makes the writes visible here.
            seen[i] = &SettingsManager::sharedSettingsManager();
        });
    go = true;
    for (auto& t : threads) t.join();
    for (const auto* s : seen) EXPECT_EQ(s, seen[0]);
    EXPECT_EQ(seen[0], &settings());
    // Had a second start-up copy made another id, the manager's and the stored one could differ.
    EXPECT_EQ(settings().clientId(), defaults()->stringForKey("SETTING_CLIENT_ID"));
    EXPECT_EQ(settings().clientId()->size(), 64u);
}

TEST(GenRandomString, LengthAndAlphabet) {
    EXPECT_EQ(genRandomStringForLength(0), "");
    EXPECT_EQ(genRandomStringForLength(-3), "");
    // Long enough that a stray character in the generator's alphabet would very likely turn up.
    std::string s = genRandomStringForLength(5000);
    EXPECT_EQ(s.size(), 5000u);
    EXPECT_TRUE(inAlphabet(s));
    EXPECT_NE(genRandomStringForLength(64), genRandomStringForLength(64));
}

}  // namespace
