// This app's entry on "wechat_register": what it holds, that other apps' entries stay, that the first
// launch time is kept, and which icon file it carries, on a fixture bundle.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/ns/AppHome.h"
#include "platform/ns/Array.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Date.h"
#include "platform/ns/String.h"
#include "social/wechat/MMApiRegister.h"
#include "tests/social/wechat/WeChatFixture.h"

namespace {

using namespace wechattest;
using fakes::PeerValue;

// Lets each test set the clock and the main bundle that registration reads. Tests must install
// their bundle before registering, because the name, identifier and icon are taken from it.
class Registration : public WeChatTest {
  protected:
    void TearDown() override {
        // The pinned time outlives the test object, so it is released here; otherwise later tests
        // would run with a stopped clock.
        ns::Date::pinNow(std::nullopt);
        WeChatTest::TearDown();
    }

    /// A bundle folder with the info dictionary (none when nil) and files (name -> bytes).
    std::string makeBundle(const ns::Ref<ns::Dictionary>& info, const std::map<std::string, std::string>& files) {
        // The counter is static, so it goes on rising across tests; a plain member would start
        // again for every test object and could repeat a folder name.
        const std::string path = ns::homeDirectory() + "/bundle" + std::to_string(++bundles_);
        std::filesystem::create_directories(path);
        if (info) {
            EXPECT_TRUE(ns::writeToFile(info, path + "/Info.plist", true));
        }
        // Binary mode keeps the bytes as given. Each temporary stream closes at the end of its
        // statement, so the file is complete before the bundle is put to use.
        for (const auto& [name, bytes] : files) std::ofstream(path + "/" + name, std::ios::binary) << bytes;
        // Comes last, so that the folder already holds its files when it becomes the main bundle.
        ns::Bundle::setMainBundlePath(path);
        return path;
    }

    // Bundles are cached by folder: every fixture gets a folder of its own.
    static inline int bundles_ = 0;
};

ns::Ref<ns::Dictionary> info(std::initializer_list<std::pair<std::string_view, ns::Id>> pairs) {
    return ns::Dictionary::withStringPairs(pairs);
}

// Registers two ids one after the other. The second must join the first on the shared pasteboard,
// although it replaces it as this app's current id.
TEST_F(Registration, TwoAppsKeepBothEntriesAndEachEntryHoldsItsFields) {
    makeBundle(info({{"CFBundleIdentifier", ns::str("com.example.tradedir")},
                     {"CFBundleDisplayName", ns::str("商贸通")},
                     {"CFBundleName", ns::str("tradedir")},
                     {"CFBundleIconFile", ns::str("app.png")}}),
               {{"app.png", "icon bytes"}});
    // Pinned before the first registration, so both launch times can be compared with an exact
    // text.
    ns::Date::pinNow(1400000000);
    ASSERT_TRUE(WXApi::registerApp("wxone", "一个商贸目录"));
    ASSERT_TRUE(WXApi::registerApp("wxtwo"));
    EXPECT_EQ(WXApi::registeredAppID(), "wxtwo");
    // Passing false asks only for an existing pasteboard, so the check fails if registration did
    // not create one.
    auto board = ui::Pasteboard::pasteboardWithName("wechat_register", false);
    ASSERT_TRUE(board);
    EXPECT_TRUE(board->isPersistent());

    auto apps = peer.registeredApps();
    ASSERT_TRUE(apps);
    ASSERT_EQ(apps->size(), 2u);
    const auto& one = apps->at("wxone");
    EXPECT_EQ(one.at("appID"), PeerValue::text("wxone"));
    EXPECT_EQ(one.at("appIdentifier"), PeerValue::text("com.example.tradedir"));
    // The bundle has both names, and the display name is preferred to CFBundleName, "tradedir".
    EXPECT_EQ(one.at("appName"), PeerValue::text("商贸通"));
    EXPECT_EQ(one.at("appIcon"), PeerValue::data("icon bytes"));
    EXPECT_EQ(one.at("firstLaunchTime"), PeerValue::text("1400000000"));
    EXPECT_EQ(one.at("laststLaunchTime"), PeerValue::text("1400000000"));
    EXPECT_EQ(one.at("appDescriptionSDK"), PeerValue::text("一个商贸目录"));
    // A missing description leaves its key out; no empty value is stored.
    EXPECT_FALSE(apps->at("wxtwo").count("appDescriptionSDK"));
    EXPECT_FALSE(WXApi::registerApp(std::nullopt));
}

TEST_F(Registration, RegisteringAgainKeepsTheFirstLaunchAndRenewsTheLast) {
    makeBundle(info({{"CFBundleName", ns::str("tradedir")}}), {});
    ns::Date::pinNow(1400000000);
    ASSERT_TRUE(WXApi::registerApp(kAppId));
    // Moves the clock on by 500 seconds, so that a kept time and a renewed one can be told apart.
    ns::Date::pinNow(1400000500);
    ASSERT_TRUE(WXApi::registerApp(kAppId));
    auto apps = peer.registeredApps();
    ASSERT_TRUE(apps && apps->count(kAppId));
    const auto& entry = apps->at(kAppId);
    EXPECT_EQ(entry.at("firstLaunchTime"), PeerValue::text("1400000000"));
    EXPECT_EQ(entry.at("laststLaunchTime"), PeerValue::text("1400000500"));
    // An empty display name gives way to the bundle name; no icon file at all leaves the icon out.
    EXPECT_EQ(entry.at("appName"), PeerValue::text("tradedir"));
    EXPECT_FALSE(entry.count("appIcon"));
    EXPECT_FALSE(entry.count("appIdentifier"));
}

// The limit counts UTF-16 units: 512 emoji are 1024 units and are kept, although they take 2048
// bytes; 513 are 1026 units and are left out.
TEST_F(Registration, TheDescriptionGoesInOnlyWithOneToOneThousandAndTwentyFourCharacters) {
    makeBundle(info({{"CFBundleName", ns::str("tradedir")}}), {});
    // Order matters, because every row registers the same id. The 1025 row follows one whose
    // description was kept, so it also shows that an unsuitable description does not leave the old
    // one behind.
    struct Case {
        std::string description;
        bool kept;
    } cases[] = {
        {"", false},
        {"d", true},
        {std::string(1024, 'd'), true},
        {std::string(1025, 'd'), false},
        {[] {
             std::string s;
             for (int i = 0; i < 512; ++i) s += "😀";
             return s;
         }(),
         true},
        {[] {
             std::string s;
             for (int i = 0; i < 513; ++i) s += "😀";
             return s;
         }(),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description.size());
        // Registration succeeds even with an unsuitable description; just that field is omitted.
        ASSERT_TRUE(WXApi::registerApp(kAppId, c.description));
        auto apps = peer.registeredApps();
        ASSERT_TRUE(apps && apps->count(kAppId));
        EXPECT_EQ(apps->at(kAppId).count("appDescriptionSDK"), c.kept ? 1u : 0u);
    }
}

// Checks the choice of path alone. No icon files are created, so the function must name a file
// without requiring it to exist.
TEST_F(Registration, TheIconFileByScreenScaleAndInfoDictionary) {
    auto list = [](std::initializer_list<const char*> names) {
        auto a = ns::MutableArray::array();
        for (const char* n : names) a->addObject(ns::str(n));
        return a;
    };
    struct Case {
        const char* what;
        ns::Ref<ns::Dictionary> info;
        double scale;
        std::optional<std::string> icon;  // the file name, nullopt for none
    } cases[] = {
        {"list, 2x screen", info({{"CFBundleIconFiles", list({"a.png", "a@2x.png", "b@2x.png"})}}), 2, "a@2x.png"},
        {"list, 1x screen", info({{"CFBundleIconFiles", list({"a@2x.png", "a.png", "b.png"})}}), 1, "a.png"},
        {"list without a 2x name, 2x screen", info({{"CFBundleIconFiles", list({"a.png", "b.png"})}}), 2, "b.png"},
        {"list of 2x names only, 1x screen", info({{"CFBundleIconFiles", list({"a@2x.png", "b@2x.png"})}}), 1,
         "b@2x.png"},
        {"empty list, 2x screen", info({{"CFBundleIconFiles", list({})}}), 2, "Icon@2x.png"},
        {"empty list, 1x screen", info({{"CFBundleIconFiles", list({})}}), 1, "Icon.png"},
        {"no list, an icon file", info({{"CFBundleIconFile", ns::str("c.png")}}), 2, "c.png"},
        {"no list and no icon file, 2x", info({{"CFBundleName", ns::str("x")}}), 2, "Icon@2x.png"},
        {"no list and no icon file, 1x", info({{"CFBundleName", ns::str("x")}}), 1, "Icon.png"},
        {"no info dictionary", nullptr, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The scale is set before the icon is looked up, since the choice depends on it.
        useSystemVersion("8.1", c.scale);
        const std::string path = makeBundle(c.info, {});
        auto icon = MMApiRegister::getIconString();
        if (c.icon) {
            EXPECT_EQ(icon, path + "/" + *c.icon);
        } else
            EXPECT_FALSE(icon);
    }
}

// The info dictionary names a file that is not in the folder. Reading it fails, and registration
// then carries the bytes of Icon.png instead of dropping the icon.
TEST_F(Registration, AnUnreadableIconFileFallsBackToIconPng) {
    makeBundle(info({{"CFBundleIconFile", ns::str("missing.png")}}), {{"Icon.png", "fallback"}});
    ASSERT_TRUE(WXApi::registerApp(kAppId));
    auto apps = peer.registeredApps();
    ASSERT_TRUE(apps && apps->count(kAppId));
    EXPECT_EQ(apps->at(kAppId).at("appIcon"), PeerValue::data("fallback"));
}

// Each round puts damaged content in place first, then registers, so one round's repair cannot
// help the next.
TEST_F(Registration, ADamagedRegisterIsReplacedByOneHoldingThisAppsEntry) {
    makeBundle(info({{"CFBundleName", ns::str("tradedir")}}), {});
    // The two contents fail in different ways: the first does not parse, while the second is a
    // valid property list whose root is an array and not a dictionary of apps.
    for (const std::string& content :
         {std::string("not a property list"),
          std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>")}) {
        ASSERT_TRUE(peer.peer().writePasteboard("wechat_register", {{{"content", PeerValue::data(content)}}}));
        ASSERT_TRUE(WXApi::registerApp(kAppId));
        auto apps = peer.registeredApps();
        ASSERT_TRUE(apps);
        // Exactly one entry: nothing of the damaged content is carried over.
        EXPECT_EQ(apps->size(), 1u);
        EXPECT_TRUE(apps->count(kAppId));
    }
    // A pasteboard file that is no property list at all.
    std::ofstream(ui::Pasteboard::pathForName("wechat_register"), std::ios::binary) << "\x00\x01garbage";
    ASSERT_TRUE(WXApi::registerApp(kAppId));
    auto apps = peer.registeredApps();
    ASSERT_TRUE(apps);
    EXPECT_EQ(apps->size(), 1u);
}

}  // namespace
