// The demo tenant: its data set pages consistently, it decodes the request layer's double escaping
// and records raw queries, and each variant and fault switch changes the answer as named.
#include "fakes/tenant/TenantServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

using fakes::TenantServer;
using json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

struct Got {
    int status = 0;
    std::string body;
};

Got get(TenantServer& s, const std::string& target) {
    httplib::Client c(s.baseURL());
    c.set_read_timeout(5, 0);
    auto res = c.Get(target);
    if (!res) return {};
    return {res->status, res->body};
}

json getJSON(TenantServer& s, const std::string& target) {
    return json::parse(get(s, target).body, nullptr, false);
}

TEST(TenantServer, DemoListsPageConsistentlyWithTheirTotals) {
    TenantServer s;
    s.start();
    struct Case { const char* path; const char* key; const char* query; };
    const Case cases[] = {
        {"/app/informationList.do", "informationList", "type=3&categoryid=0&title="},
        {"/app/informationList.do", "informationList", "type=2&categoryid=101&title="},
        {"/app/informationList.do", "informationList", "type=1&categoryid=0&title=%25E9%25BE%2599%25E4%25BA%2595"},
        {"/app/supplyList.do", "supplyList", "type=2&categoryid=0&provinceid=0&title="},
        {"/app/supplyList.do", "supplyList", "type=2&categoryid=2&provinceid=33&title="},
        {"/app/supplyList.do", "supplyList", "type=1&categoryid=0&provinceid=0&title=%25E4%25B8%259D%25E7%25BB%25B8"},
        {"/app/supplyList.do", "supplyList", "type=1&categoryid=0&provinceid=0&title=nomatch"},
        {"/app/supplyList.do", "supplyList", "type=3&categoryid=0&provinceid=0&title=&mid=2"},
        {"/app/askbuyList.do", "askbuyList", "type=2&categoryid=0&provinceid=32&title="},
        {"/app/merchantList.do", "merchantList", "type=2&categoryid=0&provinceid=0&title="},
        {"/app/merchantList.do", "merchantList", "type=2&categoryid=0&provinceid=32&title="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + "?" + c.query);
        std::size_t seen = 0;
        long total = -1;
        for (int pageNo = 1; pageNo <= 10; ++pageNo) {
            json a = getJSON(s, std::string(c.path) + "?tenantid=1001&pageSize=10&pageNo=" + std::to_string(pageNo) +
                                    "&" + c.query);
            ASSERT_TRUE(a.is_object());
            total = a["totalcount"].get<long>();
            seen += a[c.key].size();
            if (a[c.key].size() < 10) break;
        }
        EXPECT_EQ(static_cast<long>(seen), total);
    }
}

TEST(TenantServer, RecordsRawQueriesAndDecodesTwice) {
    TenantServer s;
    s.start();
    get(s, "/app/init.do?tenantid=1001&appname=%25E5%2595%2586%2520A&mac=AA%253ABB&");
    auto r = s.requestsFor("/app/init.do");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].rawQuery, "tenantid=1001&appname=%25E5%2595%2586%2520A&mac=AA%253ABB&");
    EXPECT_EQ(r[0].once["appname"], "%E5%95%86%20A");
    EXPECT_EQ(r[0].twice["appname"], "商 A");
    EXPECT_EQ(r[0].twice["mac"], "AA:BB");
}

TEST(TenantServer, InitVariants) {
    TenantServer s;
    s.start();
    json normal = getJSON(s, "/app/init.do?tenantid=1001")["init"];
    EXPECT_EQ(normal["server"], s.baseURL());
    EXPECT_EQ(normal["forceupdate"], "false");
    s.setInitVariant(TenantServer::InitVariant::WithoutServer);
    EXPECT_FALSE(getJSON(s, "/app/init.do")["init"].contains("server"));
    s.setInitVariant(TenantServer::InitVariant::ForceUpdate);
    EXPECT_EQ(getJSON(s, "/app/init.do")["init"]["forceupdate"], "true");
    s.setInitVariant(TenantServer::InitVariant::EmptyShareKeys);
    EXPECT_EQ(getJSON(s, "/app/init.do")["init"]["sinakey"], "");
    ASSERT_TRUE(s.configure(json{{"init", "normal"}, {"listStyle", 2}}));
    EXPECT_EQ(getJSON(s, "/app/init.do")["init"]["supplystyle"], 2);
    EXPECT_FALSE(s.configure(json{{"faults", {{"/app/init.do", "no-such-fault"}}}}));
}

TEST(TenantServer, FaultSwitches) {
    TenantServer s;
    s.start();
    const std::string path = "/app/supplyTypeList.do";
    struct Case { const char* name; int status; std::function<bool(const std::string&)> check; };
    const Case cases[] = {
        {"not-json", 200, [](const std::string& b) { return json::parse(b, nullptr, false).is_discarded(); }},
        {"array", 200, [](const std::string& b) { return json::parse(b)[0].contains("supplyTypeList"); }},
        {"nulls", 200, [](const std::string& b) { return json::parse(b)["supplyTypeList"].is_null(); }},
        {"wrong-types", 200, [](const std::string& b) { return json::parse(b)["supplyTypeList"].is_object(); }},
        {"404", 404, [](const std::string&) { return true; }},
        {"500", 500, [](const std::string&) { return true; }},
        {"huge", 200, [](const std::string& b) { return b.size() == (8u << 20); }},
        {"drop", 0, [](const std::string& b) { return b.empty(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(s.configure(json{{"faults", {{path, c.name}}}}));
        Got g = get(s, path + "?tenantid=1001");
        if (c.status) {
            EXPECT_EQ(g.status, c.status);
        }
        EXPECT_TRUE(c.check(g.body));
    }
}

TEST(TenantServer, ServesPicturesAndAbsoluteAddresses) {
    TenantServer s;
    s.start();
    json merchants = getJSON(s, "/app/merchantList.do?tenantid=1001&type=2&pageNo=1&pageSize=10");
    std::string logo = merchants["merchantList"][0]["logo"];
    EXPECT_EQ(logo.rfind(s.baseURL() + "/images/", 0), 0u);
    EXPECT_EQ(get(s, logo.substr(s.baseURL().size())).status, 200);
    EXPECT_EQ(get(s, "/images/missing.png").status, 404);
    EXPECT_EQ(get(s, "/images/..%2Ftenant.json").status, 404);
}

TEST(TenantServer, DelaysAreApplied) {
    TenantServer s;
    s.start();
    s.setDelay("/cn/lookup", 300ms);
    auto t0 = std::chrono::steady_clock::now();
    json a = getJSON(s, "/cn/lookup?id=100000001");
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 300ms);
    EXPECT_EQ(a["resultCount"], 1);
}

}  // namespace
