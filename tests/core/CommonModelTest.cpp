// The tenant calls against the demo tenant: what each call's address carries as the fake records it
// (pairs in any order, each followed by "&"), the escaping of tenant and statistics addresses, one GET
// per model, and a model destroyed in flight calling nobody.
#include "core/CommonModel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/AppConfiguration.h"
#include "core/MySingleton.h"
#include "core/SettingsManager.h"
#include "fakes/tenant/TenantServer.h"
#include "net/ZRDownloadCache.h"
#include "net/ZRHTTPRequestError.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Number.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/sc/NetworkReachability.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/Device.h"
#include "platform/ui/system/Screen.h"

using json = nlohmann::json;
using Params = std::map<std::string, std::string>;

namespace {

// Callbacks arrive through the main run loop, so waiting means running that loop; a plain sleep
// would hold them back. The result is false when the time runs out first.
bool spinUntil(const std::function<bool()>& condition, double seconds = 10.0) {
    return ns::RunLoop::main()->runUntil(condition, seconds);
}

// A small data set of the test's own.
json smallTenant() {
    json d;
    d["tenantid"] = 77;
    d["init"] = {{"forceupdate", "false"}, {"sinakey", "k"}};
    d["supplyTypes"] = json::array({{{"id", "1"}, {"categoryname", "茶叶"}}});
    d["askbuyTypes"] = d["supplyTypes"];
    d["merchantTypes"] = d["supplyTypes"];
    // Twelve rows are more than the page size of 10 used by the list calls below, which leaves two
    // for a second page. Their categoryid matches the single category above.
    for (int i = 1; i <= 12; ++i) {
        json r = {
            {"id", i}, {"title", "供应 " + std::to_string(i)}, {"categoryid", 1}, {"provinceid", 33}, {"mid", "5"}};
        d["supplies"].push_back(r);
        d["askbuys"].push_back(r);
        d["merchants"].push_back(r);
    }
    d["store"] = {{"resultCount", 1}, {"results", json::array({{{"version", "1.3"}}})}};
    return d;
}

// The model is declared after the server, so it is destroyed first, while the server still exists.
// It is also constructed before SetUp runs, so the configuration written there can reach its calls
// only if it is read when a call is made.
class CommonModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tenant_.start();
        // A bundle folder of the test's own: a bundle reads its Info.plist once per folder and process.
        auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The suite and test names make the folder unique, so no test is answered with the
        // Info.plist already read for another one.
        std::string bundle = ns::homeDirectory() + "/Bundle-" + test->test_suite_name() + "." + test->name();
        std::filesystem::create_directories(bundle);
        auto c = ns::MutableDictionary::dictionary();
        c->setObject(ns::str("77"), "Tenant ID");
        // The server has to be running by now, because its address is written into the
        // configuration.
        c->setObject(ns::str(tenant_.baseURL()), "Server URL");
        c->setObject(ns::str("2001"), "Unpack ID");
        c->setObject(ns::str("100000001"), "Track ID");
        c->setObject(ns::str(tenant_.baseURL() + "/stats"), "Statistics URL");
        c->setObject(ns::str(tenant_.storeLookupPrefix()), "Store Lookup URL");
        c->setObject(ns::str("中国移动"), "Carrier");
        ASSERT_TRUE(ns::PropertyList::writeToFile(c, bundle + "/Configuration.plist", true));
        auto info = ns::MutableDictionary::dictionary();
        info->setObject(ns::str("1.2"), "CFBundleShortVersionString");
        info->setObject(ns::str("商 贸 通"), "CFBundleDisplayName");
        ASSERT_TRUE(ns::PropertyList::writeToFile(info, bundle + "/Info.plist", true));
        ns::Bundle::setMainBundlePath(bundle);
        ns::UserDefaults::setDelayedSaveScheduler(nullptr);
        // These singletons outlive a test. They are reset after the bundle has been switched, so
        // nothing they took from an earlier bundle carries over.
        SettingsManager::resetForTesting();
        AppConfiguration::resetForTesting();
        MySingleton::resetForTesting();
        // Set after the reset, which would otherwise discard it.
        MySingleton::getInstance().setSeverURLString(tenant_.baseURL());
    }

    // Runs one call and waits for its callback; returns the recorded request of path.
    fakes::TenantRequest call(const std::string& path,
                              const std::function<void(FatherModel::Callback, FatherModel::Callback)>& send) {
        // Tests may make several calls, so earlier requests are cleared to let the count below
        // speak for this call alone.
        tenant_.clearRequests();
        int done = 0;
        // Success and failure both end the wait, so a failed call shows up in the checks that
        // follow and not as a ten-second time-out.
        send([&](const ns::Ref<ZRHTTPRequest>&) { ++done; }, [&](const ns::Ref<ZRHTTPRequest>&) { ++done; });
        EXPECT_TRUE(spinUntil([&] { return done > 0; }));
        auto r = tenant_.requestsFor(path);
        EXPECT_EQ(r.size(), 1u);
        // The empty request stands in when nothing was recorded, so that the function does not
        // index an empty list; the check above has already marked the test as failed.
        return r.empty() ? fakes::TenantRequest{} : r[0];
    }

    fakes::TenantServer tenant_{smallTenant()};
    CommonModel model_;
};

TEST_F(CommonModelTest, InitialisationCarriesEveryParameterEscapedTwice) {
    // Fixes the network mode, so that the networking parameter does not depend on the machine
    // running the test.
    sc::setNetworkMode(sc::NetworkMode::WiFi);
    auto r = call("/app/init.do", [&](auto ok, auto fail) { model_.requestInitialization(ok, fail); });
    // These are the parameters with both layers of escaping undone, which is why they compare with
    // plain text below.
    const auto& p = r.twice;
    for (const char* key :
         {"tenantid", "clientid", "unpackid", "imei", "imsi", "systype", "sysversion", "apkversion", "appversion",
          "device", "manufacturer", "operators", "resolution", "networking", "cpuid", "appname", "mac"})
        EXPECT_EQ(p.count(key), 1u) << key;
    EXPECT_EQ(p.at("tenantid"), "77");
    EXPECT_EQ(p.at("clientid").size(), 64u);
    // The imei, imsi and cpuid parameters have no value but are still sent, so the server sees the
    // key with an empty text.
    EXPECT_EQ(p.at("imei"), "");
    EXPECT_EQ(p.at("systype"), "ios");
    // Unlike appversion, which is the bundle's short version string, this number comes from
    // nothing that SetUp writes.
    EXPECT_EQ(p.at("apkversion"), "100");
    EXPECT_EQ(p.at("appversion"), "1.2");
    EXPECT_EQ(p.at("operators"), "中国移动");
    EXPECT_EQ(p.at("networking"), "WIFI");
    EXPECT_EQ(p.at("appname"), "商 贸 通");
    EXPECT_EQ(p.at("unpackid"), "2001");
    EXPECT_EQ(p.at("imsi"), "");
    EXPECT_EQ(p.at("cpuid"), "");
    auto device = ui::Device::currentDevice();
    EXPECT_EQ(p.at("sysversion"), device->systemVersion());
    EXPECT_EQ(p.at("manufacturer"), device->localizedModel());
    EXPECT_EQ(p.at("device"), CommonModel::deviceString());
    // The screen in pixels, width first.
    auto screen = ui::Screen::mainScreen();
    char pixels[64];
    // Size times scale, printed without decimals: a screen of 320 by 480 points at scale 2 gives
    // "640*960".
    std::snprintf(pixels, sizeof pixels, "%.0f*%.0f", screen->bounds().size.width * screen->scale(),
                  screen->bounds().size.height * screen->scale());
    EXPECT_EQ(p.at("resolution"), pixels);
    // The first escaping turns the space in the app name into %20 and the second turns that
    // percent sign into %25, giving %2520.
    EXPECT_NE(r.rawQuery.find("%2520"), std::string::npos) << "a space goes out escaped twice";
    EXPECT_EQ(r.rawQuery.back(), '&');
}

// A bundle that says its display name is localised sends the localised one.
TEST_F(CommonModelTest, TheAppNameIsTheLocalisedOneWhenTheBundleSaysSo) {
    auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // A second folder is needed because SetUp has already made its own bundle the main one, and an
    // Info.plist is not read again for the same folder.
    std::string bundle = ns::homeDirectory() + "/Localised-" + test->name();
    std::filesystem::create_directories(bundle + "/en.lproj");
    auto info = ns::MutableDictionary::dictionary();
    info->setObject(ns::str("1.2"), "CFBundleShortVersionString");
    info->setObject(ns::str("商贸通"), "CFBundleDisplayName");
    // This flag is what makes the name in InfoPlist.strings count; the name in Info.plist remains
    // as the unlocalised one.
    info->setObject(ns::num(1), "LSHasLocalizedDisplayName");
    ASSERT_TRUE(ns::PropertyList::writeToFile(info, bundle + "/Info.plist", true));
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the bundle comes into use.
    std::ofstream(bundle + "/en.lproj/InfoPlist.strings") << "\"CFBundleDisplayName\" = \"Trade Directory\";\n";
    // Copied while SetUp's bundle is still the main one, because its path is the source. The copy
    // keeps the tenant and server address the same after the switch.
    std::filesystem::copy_file(ns::Bundle::mainBundle()->bundlePath() + "/Configuration.plist",
                               bundle + "/Configuration.plist");
    ns::Bundle::setMainBundlePath(bundle);
    auto r = call("/app/init.do", [&](auto ok, auto fail) { model_.requestInitialization(ok, fail); });
    EXPECT_EQ(r.twice["appname"], "Trade Directory");
}

TEST_F(CommonModelTest, NetworkingFollowsReachability) {
    const std::pair<sc::NetworkMode, const char*> cases[] = {
        {sc::NetworkMode::WiFi, "WIFI"}, {sc::NetworkMode::Cellular, "3G"}, {sc::NetworkMode::Offline, "NO"}};
    for (const auto& [mode, expected] : cases) {
        // The mode changes between calls on the same model, so the parameter has to be worked out
        // anew for each request and cannot be kept from the first.
        sc::setNetworkMode(mode);
        auto r = call("/app/init.do", [&](auto ok, auto fail) { model_.requestInitialization(ok, fail); });
        EXPECT_EQ(r.twice["networking"], expected);
    }
    // The mode belongs to the process and the last case leaves it at Offline, so it is replaced
    // before other tests run.
    sc::setNetworkMode(sc::NetworkMode::Machine);
}

TEST_F(CommonModelTest, EveryCallsAddressAndParameters) {
    using Send = std::function<void(CommonModel&, FatherModel::Callback, FatherModel::Callback)>;
    // One row per call: the path it must reach, how to make it, the exact set of parameters, and a
    // top-level key that shows the fake gave the matching kind of answer.
    struct Case {
        const char* path;
        Send send;
        Params expected;
        const char* answerKey;
    };
    // The argument order differs between the list calls. getBuyingList takes category 1, province
    // 33, type 2, page 2 and size 10, while getBussinessList has type and page in third and fourth
    // place and no province between them. A missing supply title is sent as an empty one, not left
    // out.
    const Case cases[] = {
        {"/app/merchantTypeList.do",
         [](CommonModel& m, auto ok, auto f) { m.getBussinessSortList(ok, f); },
         {{"tenantid", "77"}},
         "merchantTypeList"},
        {"/app/merchantList.do",
         [](CommonModel& m, auto ok, auto f) { m.getBussinessList("供应 1", 0, 1, 1, 10, 0, ok, f); },
         {{"tenantid", "77"},
          {"title", "供应 1"},
          {"categoryid", "0"},
          {"type", "1"},
          {"pageNo", "1"},
          {"pageSize", "10"},
          {"provinceid", "0"}},
         "merchantList"},
        {"/app/askbuyTypeList.do",
         [](CommonModel& m, auto ok, auto f) { m.getBuyingCategory(ok, f); },
         {{"tenantid", "77"}},
         "infotypeList"},
        {"/app/askbuyList.do",
         [](CommonModel& m, auto ok, auto f) { m.getBuyingList("", 1, 33, 2, 2, 10, ok, f); },
         {{"tenantid", "77"},
          {"title", ""},
          {"categoryid", "1"},
          {"provinceid", "33"},
          {"type", "2"},
          {"pageNo", "2"},
          {"pageSize", "10"}},
         "askbuyList"},
        {"/app/askbuyDetails.do",
         [](CommonModel& m, auto ok, auto f) { m.getBuyingDetails(3, ok, f); },
         {{"tenantid", "77"}, {"askbuyid", "3"}},
         "title"},
        {"/app/supplyTypeList.do",
         [](CommonModel& m, auto ok, auto f) { m.getSupplyCategory(ok, f); },
         {{"tenantid", "77"}},
         "supplyTypeList"},
        {"/app/supplyList.do",
         [](CommonModel& m, auto ok, auto f) { m.getSupplyList(std::nullopt, 0, 0, 2, 1, 10, ok, f); },
         {{"tenantid", "77"},
          {"title", ""},
          {"categoryid", "0"},
          {"provinceid", "0"},
          {"type", "2"},
          {"pageNo", "1"},
          {"pageSize", "10"}},
         "supplyList"},
        {"/app/supplyDetails.do",
         [](CommonModel& m, auto ok, auto f) { m.getSupplyDetails(4, ok, f); },
         {{"tenantid", "77"}, {"supplyid", "4"}},
         "title"},
        {"/app/merchantDetails.do",
         [](CommonModel& m, auto ok, auto f) { m.getBusinessDetail(5, ok, f); },
         {{"tenantid", "77"}, {"merchantid", "5"}},
         "title"},
        {"/app/informationList.do",
         [](CommonModel& m, auto ok, auto f) { m.requestTitle("a&b", 0, 1, ok, f); },
         {{"tenantid", "77"}, {"title", "a&b"}, {"categoryid", "0"}, {"type", "1"}},
         "informationList"},
        {"/cn/lookup",
         [](CommonModel& m, auto ok, auto f) { m.CheckVersion(ok, f); },
         {{"id", "100000001"}},
         "resultCount"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        tenant_.clearRequests();
        std::string body;
        int done = 0;
        // The body is stored before the counter goes up, so it is complete once the wait ends. On
        // failure it stays empty and the key check at the end of the loop reports it.
        c.send(
            model_, [&](const ns::Ref<ZRHTTPRequest>& r) { body = r->responseString().value_or(""), ++done; },
            [&](const ns::Ref<ZRHTTPRequest>&) { ++done; });
        ASSERT_TRUE(spinUntil([&] { return done > 0; }));
        auto recorded = tenant_.requestsFor(c.path);
        // Stops the test unless there is exactly one request, since the lines below index the
        // first.
        ASSERT_EQ(recorded.size(), 1u);
        // The store lookup is escaped once; tenant calls twice.
        EXPECT_EQ(std::string(c.path) == "/cn/lookup" ? recorded[0].once : recorded[0].twice, c.expected);
        if (std::string(c.path) != "/cn/lookup") {
            EXPECT_EQ(recorded[0].rawQuery.back(), '&');
        }
        // Parsing with exceptions switched off turns bad JSON into a discarded value that contains
        // no key, so the check fails and prints the body instead of throwing.
        EXPECT_TRUE(json::parse(body, nullptr, false).contains(c.answerKey)) << body;
    }
}

// These methods return the address as text and leave the sending to the caller.
TEST_F(CommonModelTest, AddressOnlyCalls) {
    std::string base = tenant_.baseURL();
    std::string mine = model_.getMySupplyList("", 0, 3, 1, 10, 5, 0);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(mine.rfind(base + "/app/supplyList.do?", 0), 0u);
    // The closing "&" is part of the search, so a value such as 50 would not pass for 5.
    EXPECT_NE(mine.find("mid=5&"), std::string::npos);
    EXPECT_NE(model_.getMyBuyingList("", 0, 3, 1, 10, 5, 0).find("/app/askbuyList.do?"), std::string::npos);
    std::string share = model_.infoShareDetail();
    EXPECT_NE(share.find("/web/info_shareDetail.do?"), std::string::npos);
    EXPECT_NE(share.find("systype=ios&"), std::string::npos);
    EXPECT_EQ(tenant_.requests().size(), 0u) << "nothing is sent";
}

// Builds addresses directly, without a request, from one dictionary holding the kinds of value a
// caller may pass: text, a number, a list and raw data.
TEST_F(CommonModelTest, QueryBuilding) {
    auto d = ns::MutableDictionary::dictionary();
    d->setObject(ns::str("a b"), "title");
    d->setObject(ns::num(3), "type");
    auto list = ns::MutableArray::array();
    for (int i = 1; i <= 3; ++i) list->addObject(ns::num(i));
    d->setObject(list, "ids");
    // Data has no text form here, so the pair is left out altogether, key included.
    d->setObject(ns::Data::withString("x"), "skipped");
    std::string stats = tenant_.baseURL() + "/stats/app/statevent.do";
    // An address under the configured statistics URL is escaped once, so "a b" becomes a%20b; the
    // other address below gets a%2520b. The commas joining the list stay unescaped in both.
    EXPECT_EQ(model_.getUrlStringWithParam(stats, d), stats + "?title=a%20b&type=3&ids=1,2,3&");
    EXPECT_EQ(model_.getUrlStringWithParam("http://h/p", d), "http://h/p?title=a%2520b&type=3&ids=1,2,3&");
    // Without parameters the question mark is still added.
    EXPECT_EQ(model_.getUrlStringWithParam("http://h/p", ns::Dictionary::dictionary()), "http://h/p?");

    struct Case {
        const char* in;
        const char* out;
    };
    // The apostrophe passes through unchanged, while other punctuation is escaped, the asterisk
    // and parentheses included. Characters outside ASCII are escaped byte by byte from their UTF-8
    // form, three bytes for each of the two here.
    const Case cases[] = {
        {"it's", "it's"},        {"a/b&c", "a%2Fb%26c"},
        {"\u2019", "%E2%80%99"}, {"100%", "100%25"},
        {"中", "%E4%B8%AD"},     {"!*();:@=+$,?#[]", "%21%2A%28%29%3B%3A%40%3D%2B%24%2C%3F%23%5B%5D"}};
    for (const auto& c : cases) EXPECT_EQ(FatherModel::escape(c.in), c.out) << c.in;
}

TEST_F(CommonModelTest, StatisticsEventIsEscapedOnceAndCancelsNothing) {
    // The delay keeps the page request open while the event is sent from the same model.
    tenant_.setDelay("/app/supplyList.do", std::chrono::milliseconds(300));
    int ok = 0, failed = 0;
    model_.getSupplyList(
        "", 0, 0, 2, 2, 10, [&](auto&) { ++ok; }, [&](auto&) { ++failed; });
    model_.statEvent("DH01", "13800000001", "", "杭州 商行", "", "9");
    ASSERT_TRUE(spinUntil([&] { return ok + failed > 0; }));
    EXPECT_EQ(ok, 1) << "the page in flight is not cancelled by the event";
    // The event has no callback to wait for, so the server's own record shows when it has arrived.
    ASSERT_TRUE(spinUntil([&] { return tenant_.requestsFor("/stats/app/statevent.do").size() == 1; }));
    auto e = tenant_.requestsFor("/stats/app/statevent.do")[0];
    // The parameters are compared after a single unescaping. Empty arguments are still sent, and
    // industry goes out as "hy" although statEvent is not given it.
    EXPECT_EQ(e.once, (Params{{"tenantid", "77"},
                              {"industry", "hy"},
                              {"eventid", "DH01"},
                              {"mid", "13800000001"},
                              {"pid", ""},
                              {"clientid", *SettingsManager::sharedSettingsManager().clientId()},
                              {"imei", ""},
                              {"memo", "杭州 商行"},
                              {"username", ""},
                              {"userid", "9"}}));
}

TEST_F(CommonModelTest, ANewCallCancelsTheOldWhichReportsFailure) {
    // The first answer is held back for half a second, so the second call finds the first still in
    // flight.
    tenant_.setDelay("/app/supplyList.do", std::chrono::milliseconds(500));
    std::vector<std::string> events;
    long firstError = 0;
    model_.getSupplyList(
        "", 0, 0, 2, 1, 10, [&](auto&) { events.push_back("ok1"); },
        [&](const ns::Ref<ZRHTTPRequest>& r) {
            events.push_back("fail1");
            // A failure without an error is recorded as 0, which the final check then rejects.
            firstError = r->error() ? r->error()->code() : 0;
        });
    model_.getSupplyCategory([&](auto&) { events.push_back("ok2"); }, [&](auto&) { events.push_back("fail2"); });
    ASSERT_TRUE(spinUntil([&] { return events.size() == 2; }));
    // The order matters as well as the content: the cancelled call reports its failure before the
    // new one succeeds.
    EXPECT_EQ(events, (std::vector<std::string>{"fail1", "ok2"}));
    EXPECT_EQ(firstError, ZRRequestCancelledErrorType);
}

// A GET whose server says nothing (not even its headers) ends in the failure method with a time-out
// once 30 s of the app's clock pass without a byte, and not before.
TEST_F(CommonModelTest, AGetThatHearsNothingForThirtySecondsTimesOut) {
    // From here the app's clock stands at 1000 and moves only when the test advances it, so thirty
    // seconds pass in far less real time.
    ns::Clock::useManual(1000);
    tenant_.setDelay("/app/supplyTypeList.do", std::chrono::minutes(10));
    int succeeded = 0, failed = 0;
    long error = 0;
    model_.getSupplyCategory([&](auto&) { ++succeeded; },
                             [&](const ns::Ref<ZRHTTPRequest>& r) {
                                 ++failed;
                                 error = r->error() ? r->error()->code() : 0;
                             });
    // Waits until the server holds the request before moving the clock, so the seconds counted
    // below fall while the request is waiting for its answer.
    ASSERT_TRUE(spinUntil([&] { return tenant_.requests().size() == 1; }));
    // The target is counted from the start at 1000, not from the previous call: after
    // passTo(29.5), passTo(31) adds only 1.5 s.
    auto passTo = [&](double seconds) {
        while (ns::Clock::now() < 1000 + seconds) {
            ns::Clock::advance(0.25);
            // After each quarter second the loop gets up to 2 ms of real time, so that timers
            // depending on the clock can notice the change and fire.
            ns::RunLoop::main()->runUntil([&] { return failed + succeeded > 0; }, 0.002);
        }
    };
    passTo(29.5);
    EXPECT_EQ(failed + succeeded, 0);
    passTo(31);
    EXPECT_TRUE(spinUntil([&] { return failed + succeeded > 0; }));
    EXPECT_EQ(succeeded, 0);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(error, ZRRequestTimedOutErrorType);
}

TEST_F(CommonModelTest, DestroyedModelCallsNobody) {
    tenant_.setDelay("/app/supplyTypeList.do", std::chrono::milliseconds(300));
    int calls = 0;
    // Held by pointer so that the test can destroy the model at a chosen moment.
    auto m = std::make_unique<CommonModel>();
    m->getSupplyCategory([&](auto&) { ++calls; }, [&](auto&) { ++calls; });
    // Destroyed while the server holds the request.
    ASSERT_TRUE(spinUntil([&] { return tenant_.requests().size() == 1; }));
    m.reset();
    // The condition is never true, so the loop runs for the full 0.6 s, twice the server's delay.
    // A late answer would have had time to come in and be counted.
    ns::RunLoop::main()->runUntil([] { return false; }, 0.6);
    EXPECT_EQ(calls, 0);
}

// The application's activity indicator shows while a model's GET is out: on when it is sent, off when
// its callback runs, and off when the model cancels it without calling back.
TEST_F(CommonModelTest, TheActivityIndicatorShowsWhileAGetIsOut) {
    auto app = ui::Application::sharedApplication();
    auto visible = [&] { return app->isNetworkActivityIndicatorVisible(); };
    // The application object is shared, so the indicator is put into a known state first.
    app->setNetworkActivityIndicatorVisible(false);
    tenant_.setDelay("/app/supplyTypeList.do", std::chrono::milliseconds(200));
    // Starts as true, so the check for false below holds only if the success callback ran and
    // found the indicator off.
    bool visibleInCallback = true;
    int done = 0;
    model_.getSupplyCategory([&](auto&) { visibleInCallback = visible(), ++done; }, [&](auto&) { ++done; });
    // The run loop has not run since the call, so the indicator must be switched on by the call
    // itself.
    EXPECT_TRUE(visible());
    ASSERT_TRUE(spinUntil([&] { return done == 1; }));
    EXPECT_FALSE(visibleInCallback);
    EXPECT_FALSE(visible());

    model_.getSupplyCategory([&](auto&) { ++done; }, [&](auto&) { ++done; });
    EXPECT_TRUE(visible());
    model_.cancel();
    EXPECT_FALSE(visible());
    EXPECT_FALSE(model_.request());
    // Half a second is longer than the 200 ms delay, so an answer to the cancelled request would
    // have arrived by then; the count has to stay at 1.
    EXPECT_FALSE(spinUntil([&] { return done > 1; }, 0.5)) << "a cancelled model calls nobody";
}

// A text that is no address still makes a request: it ends in the failure callback, nothing is sent.
TEST_F(CommonModelTest, AnAddressThatIsNoURLEndsInTheFailureCallback) {
    // Three ways for a text not to be an address: nothing at all, a bare space in the path, and a
    // bracketed host that is never closed.
    for (const char* text : {"", "http://h/a b", "http://[::1"}) {
        SCOPED_TRACE(text);
        int ok = 0, failed = 0;
        model_.get(
            text, [&](auto&) { ++ok; }, [&](auto&) { ++failed; });
        ASSERT_TRUE(spinUntil([&] { return ok + failed > 0; }));
        EXPECT_EQ(failed, 1);
        // The model keeps its finished request, so the error can still be read after the callback.
        // The check comes first because the next line uses the error.
        ASSERT_TRUE(model_.request()->error());
        EXPECT_EQ(model_.request()->error()->code(), ZRUnableToCreateRequestErrorType);
    }
    // Placed after the loop, so it covers all three texts.
    EXPECT_TRUE(tenant_.requests().empty());
}

// Every model makes the engine's later requests look in the shared download cache first.
TEST_F(CommonModelTest, AModelInstallsTheSharedDownloadCache) {
    // The fixture's own model already exists, so the default is cleared to show that constructing
    // a new one sets it.
    ZRHTTPRequest::setDefaultCache(nullptr);
    CommonModel model;
    EXPECT_EQ(ZRHTTPRequest::defaultCache(), ZRDownloadCache::sharedCache());
}

TEST(CommonModelDevice, MachineNames) {
    // Names are compared to the letter, including the two spaces in this one. A machine that has
    // no name of its own, such as aarch64 below, is returned as it was given.
    EXPECT_EQ(CommonModel::deviceStringForMachine("iPad3,1"), "TheNewPad  Wifi");
    EXPECT_EQ(CommonModel::deviceStringForMachine("x86_64"), "iPhone Simulator");
    EXPECT_EQ(CommonModel::deviceStringForMachine("aarch64"), "aarch64");
}

}  // namespace
