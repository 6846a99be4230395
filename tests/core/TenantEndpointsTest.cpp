// The tenant's endpoints as the app reaches them: the initialisation request through the tenant calls
// with every device parameter, the addresses the screens format themselves (escaped once, the search
// title twice, the "more" pages not at all) and the answer keys they read, lists paging with their
// "totalcount" for the sizes that matter, and each fault of the fake reaching the caller as an answer
// or a failure. Every test but the first loads a small data set of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "TenantFixture.h"
#include "core/DeviceHelpers.h"
#include "platform/ns/PercentEscapes.h"
#include "platform/sc/NetworkReachability.h"
#include "platform/ui/system/Device.h"
#include "platform/ui/system/Screen.h"

namespace {

using json = nlohmann::json;
using Params = std::map<std::string, std::string>;

// Text that cannot be escaped is passed on as it is, so callers always get a string.
std::string escapedOnce(const std::string& text) {
    return ns::stringByAddingPercentEscapesUsingEncoding(text, ns::UTF8StringEncoding).value_or(text);
}

// The last argument turns exceptions off: a malformed body comes back as a discarded value, which
// the fault cases test for with is_discarded().
json parsed(const std::string& body) { return json::parse(body, nullptr, false); }

// The demo tenant with the demo "Configuration" (no display name, no carrier).
using DemoTenant = apptest::TenantFixture;

TEST_F(DemoTenant, InitialisationRequestCarriesEveryParameter) {
    // The mode is forced so that "networking" is "WIFI" on any machine. It is put back right after
    // the call, before the assertion that could leave the test early.
    sc::setNetworkMode(sc::NetworkMode::WiFi);
    auto out = run([&](auto ok, auto fail) { model.requestInitialization(ok, fail); });
    sc::setNetworkMode(sc::NetworkMode::Machine);
    ASSERT_TRUE(out.succeeded);
    auto recorded = tenant.requestsFor("/app/init.do");
    ASSERT_EQ(recorded.size(), 1u);
    const auto& r = recorded[0];

    auto device = ui::Device::currentDevice();
    auto screen = ui::Screen::mainScreen();
    char resolution[64];
    // Points times scale gives pixels, printed without decimals: a screen of 320 by 568 points at
    // scale 2 reads "640*1136".
    std::snprintf(resolution, sizeof resolution, "%.0f*%.0f", screen->bounds().size.width * screen->scale(),
                  screen->bounds().size.height * screen->scale());
    auto& settings = SettingsManager::sharedSettingsManager();
    // The bundle has no display name: the pair goes out empty, and the pairs after it still go out.
    const Params expected = {
        {"tenantid", std::to_string(tenant.tenantId())},
        {"clientid", settings.clientId().value_or("?")},
        {"unpackid", "2001"},
        {"imei", ""},
        {"imsi", ""},
        {"systype", "ios"},
        {"sysversion", device->systemVersion()},
        {"apkversion", "100"},
        {"appversion", "1.2"},
        {"device", CommonModel::deviceString()},
        {"manufacturer", device->localizedModel()},
        {"operators", ""},
        {"resolution", resolution},
        {"networking", "WIFI"},
        {"cpuid", ""},
        {"appname", ""},
        {"mac", macAddress(":").value_or("")},
    };
    // The whole map is compared, so a missing parameter and an unexpected one both fail. The
    // values are read from the query after two decodings.
    EXPECT_EQ(r.twice, expected);
    EXPECT_EQ(settings.tenantId(), std::to_string(tenant.tenantId())) << "the tenant id of the Configuration";
    // The length also guards the "?" used above when the settings hold no client id, which is one
    // character long.
    EXPECT_EQ(r.twice.at("clientid").size(), 64u);
    // The query ends in a separator after its last pair, and that trailing "&" must not add a
    // parameter to the map compared above.
    EXPECT_EQ(r.rawQuery.back(), '&');
    json answer = parsed(out.body);
    EXPECT_EQ(answer["init"]["server"], tenant.baseURL());
}

// A small tenant of the test's own: a few records of each kind.
json smallTenant() {
    // The picture addresses are written with {BASE}, because the server's own address is not known
    // while the data is built. The tests expect the served text to hold the real address instead.
    json d;
    d["tenantid"] = 42;
    d["init"] = {{"forceupdate", "false"}};
    d["infotypes"] = json::array({{{"categoryname", "行业"}, {"id", "100"}}});
    d["advs"] = json::array({{{"showpic", "{BASE}/images/p600x300.png"}, {"infomationid", "1"}, {"title", "头条"}}});
    // The two records differ on purpose: the first has a space in its title, a picture and a
    // headline stored as text, the second an empty body, a numeric headline and no picture.
    d["informations"] = json::array({
        {{"id", 1},
         {"title", "茶 叶新闻"},
         {"modifytime", 1400000000},
         {"createtime", 1400000000},
         {"infomemo", "<p>正文</p><img src=\"{BASE}/images/p600x300.png\">"},
         {"categoryid", 100},
         {"headline", "1"},
         {"showpic", "{BASE}/images/p200x100.png"}},
        {{"id", 2},
         {"title", "丝绸"},
         {"modifytime", 1400000100},
         {"createtime", 1400000100},
         {"infomemo", ""},
         {"categoryid", 100},
         {"headline", 0}},
    });
    // One message of each type, so a query for either type has exactly one to return. The second
    // has no "memo", which a later test expects to stay absent from the answer.
    d["messages"] = json::array({
        {{"id", 7},
         {"title", "通知"},
         {"memo", "内容"},
         {"createtime", 1400000000},
         {"type", 0},
         {"intro", "<p>通知</p>"}},
        {{"id", 8}, {"title", "旧通知"}, {"createtime", 1300000000}, {"type", 1}, {"intro", "<p>旧</p>"}},
    });
    d["mores"] =
        "<html><body><a href=\"zepprotocol://||||infotype:9||||title:%E7%89%88||||infoid:0\">版本</a></body></html>";
    d["moreDetails"] = {
        {"showpic", "{BASE}/images/p600x300.png"}, {"infointro", "<p>介绍</p>"}, {"intro", "<p>联系</p>"}};
    return d;
}

class Endpoints : public apptest::TenantFixture {
  protected:
    // The data has to go through the base constructor, which builds the server from it before
    // SetUp starts that server.
    Endpoints() : TenantFixture(smallTenant()) {}
};

TEST_F(Endpoints, ScreensFormattedAddressesAndTheKeysTheyRead) {
    const std::string base = tenant.baseURL();
    const std::string id = std::to_string(tenant.tenantId());
    const std::string client = *SettingsManager::sharedSettingsManager().clientId();
    const std::string token(64, 'a');
    // Names the recorded form a case is compared with. The space in a search title becomes %20
    // when the screen escapes it and %2520 when the whole address is escaped, so one decoding
    // gives only %20 and the second gives the space back.
    enum Decoding { Once, Twice };
    struct Case {
        const char* path;
        std::string address;
        Decoding decoding;
        Params params;
        std::vector<const char*> keys;  // top-level keys of the JSON answer; none for an HTML page
    };
    const Case cases[] = {
        {"/app/inittoken.do",
         escapedOnce(base + "/app/inittoken.do?tenantid=" + id + "&sysversion=8.100000&systype=ios&clientid=" + client +
                     "&devicetoken=" + token),
         Once,
         {{"tenantid", id},
          {"sysversion", "8.100000"},
          {"systype", "ios"},
          {"clientid", client},
          {"devicetoken", token}},
         {"inittoken"}},
        {"/app/infoTypeList.do",
         escapedOnce(base + "/app/infoTypeList.do?tenantid=" + id),
         Once,
         {{"tenantid", id}},
         {"infotypeList"}},
        {"/app/advList.do",
         escapedOnce(base + "/app/advList.do?tenantid=" + id),
         Once,
         {{"tenantid", id}},
         {"advList"}},
        {"/app/informationList.do",
         escapedOnce(base + "/app/informationList.do?tenantid=" + id +
                     "&title=&categoryid=0&type=3&pageNo=1&pageSize=10"),
         Once,
         {{"tenantid", id}, {"title", ""}, {"categoryid", "0"}, {"type", "3"}, {"pageNo", "1"}, {"pageSize", "10"}},
         {"informationList", "totalcount"}},
        // The search title is escaped by the screen and then again with the whole address.
        {"/app/informationList.do",
         escapedOnce(base + "/app/informationList.do?tenantid=" + id + "&title=" + escapedOnce("茶 叶") +
                     "&categoryid=0&type=1&pageNo=1&pageSize=10"),
         Twice,
         {{"tenantid", id},
          {"title", "茶 叶"},
          {"categoryid", "0"},
          {"type", "1"},
          {"pageNo", "1"},
          {"pageSize", "10"}},
         {"informationList", "totalcount"}},
        {"/app/infoDetails.do",
         escapedOnce(base + "/app/infoDetails.do?tenantid=" + id + "&infoid=1"),
         Once,
         {{"tenantid", id}, {"infoid", "1"}},
         {"title", "createtime", "infomemo", "showpic"}},
        {"/app/getMsgList.do",
         escapedOnce(base + "/app/getMsgList.do?tenantid=" + id + "&type=1&pageNo=1&pageSize=10&time=0"),
         Once,
         {{"tenantid", id}, {"type", "1"}, {"pageNo", "1"}, {"pageSize", "10"}, {"time", "0"}},
         {"msglist"}},
        {"/app/getMsgDetails.do",
         escapedOnce(base + "/app/getMsgDetails.do?tenantid=" + id + "&type=0&infoid=7"),
         Once,
         {{"tenantid", id}, {"type", "0"}, {"infoid", "7"}},
         {"title", "createtime", "intro", "showpic"}},
        {"/app/getMores.do",
         base + "/app/getMores.do?tenantid=" + id + "&systype=ios",
         Once,
         {{"tenantid", id}, {"systype", "ios"}},
         {}},
        {"/app/getMoresDetails.do",
         base + "/app/getMoresDetails.do?tenantid=" + id +
             "&infotype=10&infoid=3&systype=ios&apkversion=(null)&unpackid=2001",
         Once,
         {{"tenantid", id},
          {"infotype", "10"},
          {"infoid", "3"},
          {"systype", "ios"},
          {"apkversion", "(null)"},
          {"unpackid", "2001"}},
         {"showzepinfo"}},
        {"/app/getWapShare.do",
         escapedOnce(base + "/app/getWapShare.do?tenantid=" + id + "&infoid=1&sharetype=2"),
         Once,
         {{"tenantid", id}, {"infoid", "1"}, {"sharetype", "2"}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // Two cases use the information list path, so requests left over from the earlier one
        // would break the count of one below.
        tenant.clearRequests();
        auto out = run([&](auto ok, auto fail) { model.get(c.address, ok, fail); });
        ASSERT_TRUE(out.succeeded);
        EXPECT_EQ(out.request->responseStatusCode(), 200);
        auto recorded = tenant.requestsFor(c.path);
        ASSERT_EQ(recorded.size(), 1u);
        // Comparing whole maps catches parameters that are lost, added or decoded the wrong number
        // of times.
        EXPECT_EQ(c.decoding == Once ? recorded[0].once : recorded[0].twice, c.params);
        if (c.keys.empty()) {
            EXPECT_NE(out.body.find("<html>"), std::string::npos);
            // An HTML page has no keys to look up, so the JSON checks are skipped for it.
            continue;
        }
        json answer = parsed(out.body);
        ASSERT_TRUE(answer.is_object()) << out.body;
        // Only the presence of the keys is checked here; the next test looks at values.
        for (const char* key : c.keys) EXPECT_TRUE(answer.contains(key)) << key;
    }
}

TEST_F(Endpoints, AnswersHoldWhatTheScreensRead) {
    // Success is not checked here: a failed call leaves an empty body, which parses to a discarded
    // value and so cannot satisfy the checks that follow.
    auto answerOf = [&](const std::string& pathAndQuery) {
        // The whole address is escaped here, so a title that the caller has already escaped goes
        // out escaped twice.
        auto out = run([&](auto ok, auto fail) { model.get(escapedOnce(tenant.baseURL() + pathAndQuery), ok, fail); });
        return parsed(out.body);
    };
    const std::string id = std::to_string(tenant.tenantId());
    EXPECT_EQ(answerOf("/app/inittoken.do?tenantid=" + id)["inittoken"]["result"], "succeed");
    json search = answerOf("/app/informationList.do?tenantid=" + id + "&title=" + escapedOnce("茶 叶") +
                           "&categoryid=0&type=1&pageNo=1&pageSize=10");
    // Only the first record's title contains the text, so a server that undid one layer of
    // escaping would find nothing.
    ASSERT_EQ(search["informationList"].size(), 1u) << "the search matches by the decoded title";
    EXPECT_EQ(search["informationList"][0]["headline"], "1");
    EXPECT_EQ(search["totalcount"], 1);
    json detail = answerOf("/app/infoDetails.do?tenantid=" + id + "&infoid=1");
    EXPECT_NE(detail["infomemo"].get<std::string>().find(tenant.baseURL() + "/images/p600x300.png"), std::string::npos)
        << "picture addresses point at the fake's own host";
    // Type 1 selects message 8 and leaves out message 7, which has type 0.
    json past = answerOf("/app/getMsgList.do?tenantid=" + id + "&type=1&pageNo=1&pageSize=10&time=0");
    ASSERT_EQ(past["msglist"].size(), 1u);
    EXPECT_FALSE(past["msglist"][0].contains("memo"));
    EXPECT_EQ(answerOf("/app/getMsgDetails.do?tenantid=" + id + "&type=1&infoid=8")["intro"], "<p>旧</p>");
}

// N records of every list kind and N current messages.
json tenantOfSize(int n) {
    // Starts from the small tenant, so its other answers stay available while the five lists are
    // replaced.
    json d = smallTenant();
    // The lists are emptied explicitly, which drops the small tenant's own records and leaves real
    // empty arrays, not missing keys, when n is 0.
    for (const char* key : {"informations", "supplies", "askbuys", "merchants", "messages"}) d[key] = json::array();
    for (int i = 1; i <= n; ++i) {
        // The category matches the categoryid=1 that the information query below asks for.
        json r = {{"id", i}, {"title", "记录" + std::to_string(i)}, {"categoryid", 1}, {"provinceid", 33}};
        for (const char* key : {"informations", "supplies", "askbuys", "merchants"}) d[key].push_back(r);
        // Type 0 matches the message query below, and the creation times rise with the id, so no
        // two messages share one.
        d["messages"].push_back({{"id", i}, {"title", "通知"}, {"createtime", 1400000000 + i}, {"type", 0}});
    }
    return d;
}

TEST_F(Endpoints, ListsPageWithTheirTotalCount) {
    using Send = std::function<void(CommonModel&, const std::string& base, long page, FatherModel::Callback,
                                    FatherModel::Callback)>;
    // One way to ask for a page of a list. Calls that have a model method ignore the base address;
    // the other two format their own address from it.
    struct List {
        const char* name;
        const char* key;
        bool counted;  // the answer carries "totalcount"
        Send send;
    };
    const List lists[] = {
        {"supplies", "supplyList", true,
         [](CommonModel& m, auto&, long page, auto ok, auto fail) {
             m.getSupplyList("", 0, 0, 2, page, 10, ok, fail);
         }},
        {"purchase requests", "askbuyList", true,
         [](CommonModel& m, auto&, long page, auto ok, auto fail) {
             m.getBuyingList("", 0, 0, 2, page, 10, ok, fail);
         }},
        {"merchants", "merchantList", true,
         [](CommonModel& m, auto&, long page, auto ok, auto fail) {
             m.getBussinessList("", 0, 2, page, 10, 0, ok, fail);
         }},
        {"information", "informationList", true,
         [](CommonModel& m, const std::string& base, long page, auto ok, auto fail) {
             m.get(escapedOnce(base + "/app/informationList.do?tenantid=42&title=&categoryid=1&type=2&pageNo=" +
                               std::to_string(page) + "&pageSize=10"),
                   ok, fail);
         }},
        {"messages", "msglist", false,
         [](CommonModel& m, const std::string& base, long page, auto ok, auto fail) {
             m.get(escapedOnce(base + "/app/getMsgList.do?tenantid=42&type=0&pageNo=" + std::to_string(page) +
                               "&pageSize=10&time=0"),
                   ok, fail);
         }},
    };
    // The sizes cover an empty list, part of one page, exact multiples of the page size of 10, and
    // several pages with a partial last one.
    for (int n : {0, 7, 9, 10, 20, 25, 35}) {
        tenant.setData(tenantOfSize(n));
        for (const auto& list : lists) {
            SCOPED_TRACE(std::string(list.name) + " of " + std::to_string(n));
            // A set, so a record served twice counts once: a repeated page would leave it short of
            // n in the final check.
            std::set<long> ids;
            // The screens ask for the next page while "totalcount" differs from what they hold; the
            // messages while the last page was full.
            for (long page = 1; page <= 5; ++page) {
                // Five pages are more than any size here needs, 35 records taking four, so the
                // limit only stops a list that keeps claiming to have more.
                auto out = run([&](auto ok, auto fail) { list.send(model, tenant.baseURL(), page, ok, fail); });
                ASSERT_TRUE(out.succeeded);
                json answer = parsed(out.body);
                ASSERT_TRUE(answer[list.key].is_array());
                // The inner minimum keeps the subtraction from going below zero. For n = 25, page
                // 3 gives 25 - min(25, 20) = 5 records; for n = 20 it gives 20 - 20 = 0.
                const std::size_t expected = std::min<std::size_t>(10, n - std::min<long>(n, (page - 1) * 10));
                EXPECT_EQ(answer[list.key].size(), expected) << "page " << page;
                for (const auto& r : answer[list.key]) ids.insert(r["id"].get<long>());
                bool more;
                if (list.counted) {
                    // The count is that of the whole list and stays the same on each page, however
                    // few records the page holds.
                    EXPECT_EQ(answer["totalcount"], n);
                    // With 20 records this turns false after page 2, when 20 ids are held, so no
                    // empty page is requested. With none it is false after page 1.
                    more = answer["totalcount"].get<long>() != static_cast<long>(ids.size());
                } else {
                    // Without a total, a full page is the only hint that more may follow. With 20
                    // messages page 2 is full as well, so page 3 is requested and comes back
                    // empty.
                    more = answer[list.key].size() >= 10;
                }
                if (!more) break;
            }
            // Ids run from 1 to n, so n distinct ones mean that no record was skipped between
            // pages.
            EXPECT_EQ(ids.size(), static_cast<std::size_t>(n));
        }
    }
}

TEST_F(Endpoints, EveryFaultReachesTheCallerAsAnAnswerOrAFailure) {
    using Fault = fakes::TenantServer::Fault;
    // "succeeds" tells which callback is expected, not whether the answer is usable. The status
    // and the body check are read only for rows that succeed, so the failing rows carry
    // placeholders.
    struct Case {
        const char* name;
        Fault fault;
        bool succeeds;
        int status;
        std::function<bool(const std::string&)> body;
    };
    // An HTTP error status still arrives through the success callback; only a broken transfer goes
    // to the failure one. That separates the two halved answers: one breaks off before its
    // announced length and fails, the other is a complete transfer of incomplete JSON and
    // succeeds. The huge body is 8 << 20 = 8388608 bytes.
    const Case cases[] = {
        {"not JSON", Fault::NotJSON, true, 200, [](const std::string& b) { return parsed(b).is_discarded(); }},
        {"array", Fault::ArrayInsteadOfObject, true, 200, [](const std::string& b) { return parsed(b).is_array(); }},
        {"nulls", Fault::NullValues, true, 200,
         [](const std::string& b) { return parsed(b)["totalcount"].is_null() && parsed(b)["supplyList"].is_null(); }},
        {"wrong types", Fault::WrongTypes, true, 200,
         [](const std::string& b) { return parsed(b)["supplyList"].is_object(); }},
        {"404", Fault::Status404, true, 404, [](const std::string&) { return true; }},
        {"500", Fault::Status500, true, 500, [](const std::string&) { return true; }},
        {"huge", Fault::Huge, true, 200, [](const std::string& b) { return b.size() == (8u << 20); }},
        {"dropped", Fault::Drop, false, 0, [](const std::string&) { return true; }},
        {"empty", Fault::Empty, true, 200, [](const std::string& b) { return b.empty(); }},
        {"cut off after half its length", Fault::Truncated, false, 0, [](const std::string&) { return true; }},
        {"half the JSON", Fault::HalfJSON, true, 200,
         [](const std::string& b) { return b.starts_with("{\"") && parsed(b).is_discarded(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fault is set before each call and only on the supply list's path, the one path this
        // test requests.
        tenant.setFault("/app/supplyList.do", c.fault);
        auto out = run([&](auto ok, auto fail) { model.getSupplyList("", 0, 0, 2, 1, 10, ok, fail); });
        EXPECT_EQ(out.succeeded, c.succeeds);
        if (c.succeeds) {
            EXPECT_EQ(out.request->responseStatusCode(), c.status);
            EXPECT_TRUE(c.body(out.body));
        } else {
            // The failure callback still hands over the request, and the reason is read from its
            // error.
            EXPECT_TRUE(out.request->error());
        }
    }
}

}  // namespace
