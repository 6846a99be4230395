// After a normal launch: the store lookup and its alert, the device-token upload once both the token
// and the server are known, one message notification per push.
#include <gtest/gtest.h>

#include <regex>

#include "LaunchFixture.h"
#include "core/VersionCompare.h"
#include "platform/ns/Activity.h"
#include "platform/ns/Array.h"
#include "platform/ns/Log.h"
#include "platform/ns/Null.h"
#include "platform/ns/Number.h"

using launchtest::LaunchFixture;
using Fault = fakes::TenantServer::Fault;
using json = nlohmann::json;

namespace {

TEST(VersionCompare, PartsCountAsIntegersAndMissingPartsAsZero) {
    // The parts are compared from the left: "1.10" beats "1.9" because 10 is above 9, and "1.2"
    // equals "1.2.0". An empty part is zero, so "1..2" reads as 1.0.2 and beats 1.0.1. Text with
    // no leading digits counts as zero, text after the digits is ignored ("1.2beta" is 1.2), and a
    // part too long for an integer must still rank above 1.
    struct Case {
        const char* store;
        const char* running;
        bool newer;
    } cases[] = {
        {"1.3", "1.2", true},      {"1.2.1", "1.2", true},    {"1.2.1", "1.2.0", true},
        {"1.2.0", "1.2.1", false}, {"1.2", "1.2.1", false},   {"1.10", "1.9", true},
        {"1.2.0", "1.2", false},   {"1.2", "1.2.0", false},   {"1.2", "1.2", false},
        {"2", "1.9.9", true},      {"", "1.0", false},        {"1.0", "", true},
        {"abc", "0", false},       {"1.2beta", "1.2", false}, {"99999999999999999999", "1", true},
        {"1..2", "1.0.1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isStoreVersionNewer(c.store, c.running), c.newer) << c.store << " against " << c.running;
}

// A number loses its fraction, so 1.5 gives 1. A text must be decimal from end to end: a minus
// sign, leading zeros and a fraction are accepted, while spaces, a plus sign, an exponent,
// hexadecimal or a point with no digit after it give no count at all, which is not the same as
// zero.
TEST(VersionCompare, AStoreCountIsANumberOrItsDecimalText) {
    struct Case {
        ns::Id value;
        std::optional<long> count;
    } cases[] = {
        {ns::num(1), 1},        {ns::str("1"), 1},    {ns::str("1.0"), 1},      {ns::str("01"), 1},
        {ns::str("2"), 2},      {ns::str("-1"), -1},  {ns::num(1.5), 1},        {ns::str("1.9"), 1},
        {ns::str("1abc"), {}},  {ns::str(" 1"), {}},  {ns::str("1 "), {}},      {ns::str(""), {}},
        {ns::str("0x1"), {}},   {ns::str("1e0"), {}}, {ns::str("+1"), {}},      {ns::str("1."), {}},
        {ns::Null::null(), {}}, {nullptr, {}},        {ns::Array::array(), {}},
    };
    // One case is nil, which has no description to ask for.
    for (const auto& c : cases)
        EXPECT_EQ(storeResultCount(c.value), c.count) << (c.value ? c.value->description() : "nil");
}

class AfterLaunch : public LaunchFixture {
  protected:
    void launchToDrawer() {
        launch();
        // The drawer alone would be too early: with the store lookup still on its way, a check
        // that no alert shows would prove nothing.
        ASSERT_TRUE(spinUntil([&] { return drawerShown() && settled(); }));
    }
};

TEST_F(AfterLaunch, TheStoreAlertOffersOnlyANewerVersion) {
    // The title and message are null where no alert is expected; the loop moves on before reading
    // them.
    struct Case {
        const char* variant;
        bool alert;
        const char* title;
        const char* message;
    } cases[] = {
        {"store-newer", true, "发现新版本v1.3", "更新内容:\n修复问题"},
        {"store-1.2.1", true, "发现新版本v1.2.1", "更新内容:\n修复问题"},
        {"store-null-notes", true, "发现新版本v1.3", ""},
        {"store-1.2.0", false, nullptr, nullptr},
        {"store-1.10", true, "发现新版本v1.10", "更新内容:\n修复问题"},
        {"store-none", false, nullptr, nullptr},
        {"store-two", false, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        tenant.setData(fakes::TenantServer::variantData(c.variant));
        freshApp();
        launchToDrawer();
        // Shows that a missing alert follows from the answer and not from a lookup that was never
        // sent.
        EXPECT_EQ(requestsFor("/cn/lookup") > 0, true);
        // The server outlives freshApp(), so its record is emptied to let the next case count its
        // own requests.
        tenant.clearRequests();
        auto* alert = shownAlert(AppDelegate::kUpdateAlertTag);
        ASSERT_EQ(alert != nullptr, c.alert);
        if (!alert) continue;
        EXPECT_EQ(alert->title(), c.title);
        EXPECT_EQ(alert->message(), c.message);
        ASSERT_EQ(alert->numberOfButtons(), 2);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "现在升级");
        EXPECT_EQ(alert->buttonTitleAtIndex(1), "以后再说");
        ASSERT_TRUE(alert->pressButtonAtIndexForTesting(1));  // later: nothing opens
        EXPECT_TRUE(app->openedURLs().empty());
    }
}

TEST_F(AfterLaunch, AStoreCountSentAsTextCountsAsTheNumber) {
    // The same count goes through the whole launch here: version 9.0 is above the running one, so
    // a refused text count would show as a missing alert.
    tenant.setStoreAnswer(
        {{"resultCount", "1"},
         {"results",
          json::array({{{"version", "9.0"}, {"releaseNotes", "x"}, {"trackViewUrl", "http://store.invalid/1"}}})}});
    freshApp();
    launchToDrawer();
    auto* alert = shownAlert(AppDelegate::kUpdateAlertTag);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "发现新版本v9.0");
}

TEST_F(AfterLaunch, BadStoreAnswersShowNothing) {
    // The same record raises the alert in the test above, so the cases that reuse it are turned
    // down for the shape around it and not for its version.
    json record = {{"version", "9.0"}, {"releaseNotes", "x"}, {"trackViewUrl", "http://store.invalid/1"}};
    struct Case {
        const char* name;
        json answer;
    } cases[] = {
        {"count as other text", {{"resultCount", "1abc"}, {"results", json::array({record})}}},
        {"results an object", {{"resultCount", 1}, {"results", record}}},
        {"record an array", {{"resultCount", 1}, {"results", json::array({json::array({record})})}}},
        {"version an object", {{"resultCount", 1}, {"results", json::array({{{"version", json::object()}}})}}},
        {"no results", {{"resultCount", 1}}},
        {"empty results", {{"resultCount", 1}, {"results", json::array()}}},
        {"an array", json::array({record})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tenant.setStoreAnswer(c.answer);
        freshApp();
        // The drawer is still expected: a bad store answer must not hold up the launch.
        launchToDrawer();
        EXPECT_FALSE(shownAlert(AppDelegate::kUpdateAlertTag));
    }
    // These spoil the reply itself and not its fields. Only the lookup path is affected, so the
    // initialisation still succeeds.
    for (Fault f : {Fault::NotJSON, Fault::Drop, Fault::Status500, Fault::Huge}) {
        tenant.setFault("/cn/lookup", f);
        freshApp();
        launchToDrawer();
        EXPECT_FALSE(shownAlert(AppDelegate::kUpdateAlertTag));
    }
}

TEST_F(AfterLaunch, TheTokenGoesUpOnceWhicheverOfTokenAndServerComesSecond) {
    for (bool tokenFirst : {true, false}) {
        SCOPED_TRACE(tokenFirst ? "token first" : "answer first");
        tenant.clearRequests();
        // A new delegate starts its upload count at zero, which keeps the two orders apart.
        freshApp();
        launch();
        if (tokenFirst) {
            // Delivered before the loop is first spun to wait for the drawer: the server is not
            // known yet, so the token has to be held without an upload.
            app->deliverDeviceTokenForTesting();
            EXPECT_EQ(delegate->tokenUploadsStarted(), 0);
        }
        ASSERT_TRUE(spinUntil([&] { return drawerShown(); }));
        if (!tokenFirst) app->deliverDeviceTokenForTesting();
        ASSERT_TRUE(spinUntil([&] { return requestsFor("/app/inittoken.do") == 1 && settled(); }));
        EXPECT_EQ(delegate->tokenUploadsStarted(), 1);
        auto r = tenant.requestsFor("/app/inittoken.do")[0];
        // Two lowercase hexadecimal digits for each byte, with no separators: 64 digits are 32
        // bytes, and the first three, a0 a1 a2, show that their order is kept.
        EXPECT_TRUE(std::regex_match(r.once["devicetoken"], std::regex("[0-9a-f]{64}"))) << r.rawQuery;
        EXPECT_EQ(r.once["devicetoken"].substr(0, 6), "a0a1a2");
        // The upload carries the version as a number written with six decimals, unlike the text
        // "8.1" of the initialisation checked below.
        EXPECT_EQ(r.once["sysversion"], "8.100000");
        EXPECT_EQ(r.once["systype"], "ios");
        EXPECT_EQ(r.once["tenantid"], std::to_string(tenant.tenantId()));
        // A missing id becomes "?" and fails the comparison, where reading an empty optional would
        // be undefined.
        EXPECT_EQ(r.once["clientid"], SettingsManager::sharedSettingsManager().clientId().value_or("?"));
        // The initialisation carries the system's own text.
        EXPECT_EQ(tenant.requestsFor("/app/init.do")[0].twice["sysversion"], "8.1");
    }
}

TEST_F(AfterLaunch, TokenTextAndBadUploadAnswers) {
    EXPECT_EQ(AppDelegate::tokenText(nullptr), std::nullopt);
    EXPECT_EQ(AppDelegate::tokenText(ns::Data::make({})), std::nullopt);
    // Each byte keeps its leading zero: 0x00 gives "00" and 0x0f gives "0f", so four bytes make
    // eight digits.
    EXPECT_EQ(AppDelegate::tokenText(ns::Data::make({0x00, 0x0f, 0xab, 0xff})), "000fabff");
    // Whatever the upload gets back, nothing follows and nothing breaks.
    for (Fault f : {Fault::NotJSON, Fault::ArrayInsteadOfObject, Fault::NullValues, Fault::WrongTypes, Fault::Status404,
                    Fault::Drop, Fault::Huge}) {
        tenant.setFault("/app/inittoken.do", f);
        tenant.clearRequests();
        freshApp();
        launchToDrawer();
        app->deliverDeviceTokenForTesting();
        ASSERT_TRUE(spinUntil([&] { return requestsFor("/app/inittoken.do") >= 1 && settled(); }));
        // Still one after the bad answer has been dealt with, so the answer itself starts no
        // second upload.
        EXPECT_EQ(delegate->tokenUploadsStarted(), 1);
    }
}

// Nothing retries a failed upload; each later setting of the token (both values known) sends one more.
TEST_F(AfterLaunch, EachLaterTokenSendsOneMoreUploadAfterAFailedOne) {
    tenant.setFault("/app/inittoken.do", Fault::Drop);
    launchToDrawer();
    app->deliverDeviceTokenForTesting();
    ASSERT_TRUE(spinUntil([&] { return requestsFor("/app/inittoken.do") >= 1 && settled(); }));
    // A wait that has to run out: the loop turns for 0.3 seconds, long enough for an immediate
    // retry to show itself.
    EXPECT_FALSE(spinUntil([&] { return requestsFor("/app/inittoken.do") > 1; }, 0.3));
    tenant.setFault("/app/inittoken.do", Fault::None);
    auto again = ns::Data::make({0x01, 0x02, 0x03, 0x04});
    // Hands the delegate a different token directly, so the second request can be told from the
    // first by its text.
    delegate->didRegisterForRemoteNotificationsWithDeviceToken(*app, again);
    ASSERT_TRUE(spinUntil([&] { return requestsFor("/app/inittoken.do") == 2 && settled(); }));
    EXPECT_EQ(delegate->tokenUploadsStarted(), 2);
    // The requests were not cleared, so index 0 is the dropped upload and index 1 the new one.
    EXPECT_EQ(tenant.requestsFor("/app/inittoken.do")[1].once["devicetoken"], "01020304");
}

// The delegate let go while its upload is on the wire: the upload ends on its own, and its answer
// reaches nobody.
TEST_F(AfterLaunch, AnUploadOutlivingItsDelegateEndsQuietly) {
    // Holds the answer back long enough for the delegate to be let go while the upload is still
    // waiting.
    tenant.setDelay("/app/inittoken.do", std::chrono::milliseconds(300));
    launchToDrawer();
    app->deliverDeviceTokenForTesting();
    // Waits for the start only; waiting for settled() would let the upload finish first.
    ASSERT_TRUE(spinUntil([&] { return delegate->tokenUploadsStarted() == 1; }));
    // A weak reference, so that the test itself does not keep the delegate alive once freshApp()
    // drops the fixture's own.
    std::weak_ptr<AppDelegate> gone = delegate;
    freshApp();
    EXPECT_TRUE(spinUntil([&] { return gone.expired(); }, 5));
    // The request must have reached the server and no activity may be left pending; on failure the
    // first one still pending is printed.
    EXPECT_TRUE(spinUntil([&] { return requestsFor("/app/inittoken.do") == 1 && !ns::Activity::isPending(); }, 10))
        << (ns::Activity::pending().empty() ? "" : ns::Activity::pending()[0]);
}

TEST_F(AfterLaunch, ARefusedRegistrationUploadsNothing) {
    launchToDrawer();
    // Called for its effect, after the launch has settled; the second call returns the lines, and
    // the refusal must account for exactly one.
    ns::captureLogForTesting();
    auto error = ns::Error::make("NSCocoaErrorDomain", 3010);
    app->failRemoteRegistrationForTesting(error);
    EXPECT_FALSE(delegate->tokenData());
    EXPECT_EQ(delegate->tokenUploadsStarted(), 0);
    // The refusal is written to the system log, with the error, and nothing else happens.
    auto lines = ns::captureLogForTesting();
    // Has to be fatal, since the next check reads the first line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Error in registration. Error: " + error->description()), std::string::npos) << lines[0];
}

TEST_F(AfterLaunch, EachPushPostsOneNotificationWithThePayloadUnchanged) {
    launchToDrawer();
    auto payload = ns::MutableDictionary::dictionary();
    payload->setObject(ns::str("3"), "type");
    payload->setObject(ns::str("标题"), "title");
    // The app is already running, so the push goes out at once and the fixture's observer collects
    // it in posted.
    app->deliverRemoteNotificationForTesting(payload);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->userInfo(), payload);
    // The identical payload is sent again and must be posted again: repeated pushes are not
    // merged.
    app->deliverRemoteNotificationForTesting(payload);
    EXPECT_EQ(posted.size(), 2u);
    // The background clears the badge.
    app->setApplicationIconBadgeNumber(4);
    app->enterBackground();
    // The badge was set to 4 first, so the zero comes from entering the background and not from
    // its starting value.
    EXPECT_EQ(app->applicationIconBadgeNumber(), 0);
}

}  // namespace
