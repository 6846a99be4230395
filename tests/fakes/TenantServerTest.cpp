// The demo tenant: its data set pages consistently, it decodes the request layer's double escaping
// and records raw queries, and each variant and fault switch changes the answer as named.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "fakes/tenant/TenantServer.h"

using fakes::TenantServer;
using json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

// A status of 0 with an empty body stands for a request that got no usable answer. The fault tests
// rely on that default to recognise dropped and truncated answers.
struct Got {
    int status = 0;
    std::string body;
};

// Each call opens its own client, so a connection broken by one fault cannot carry over into the
// next request.
Got get(TenantServer& s, const std::string& target) {
    httplib::Client c(s.baseURL());
    // Five seconds bound the wait on a server that never answers. The limit has to stay well above
    // the delay that DelaysAreApplied sets.
    c.set_read_timeout(5, 0);
    auto res = c.Get(target);
    // A transport failure is returned as an ordinary value and not reported as a test failure,
    // because some faults are meant to cause one. Bytes received before the failure are dropped
    // with it.
    if (!res) return {};
    return {res->status, res->body};
}

// Parsing with exceptions off turns a body that is not JSON into a discarded value. Indexing such
// a value by key throws, so check the type first where the answer may be bad.
json getJSON(TenantServer& s, const std::string& target) { return json::parse(get(s, target).body, nullptr, false); }

TEST(TenantServer, DemoListsPageConsistentlyWithTheirTotals) {
    TenantServer s;
    s.start();
    // Every list under each of its filters; "some" says whether the filter should match anything, so
    // that a filter which drops every record does not pass as consistent.
    struct Case {
        const char* path;
        const char* key;
        const char* query;
        bool some;
    };
    // Titles are escaped twice, as the request layer sends them: %25E9 becomes %E9 after one
    // decoding and the byte 0xE9 after the second. A server that decoded once would find no match,
    // and the cases marked true would fail.
    const Case cases[] = {
        {"/app/informationList.do", "informationList", "type=3&categoryid=0&title=", true},
        {"/app/informationList.do", "informationList", "type=2&categoryid=101&title=", true},
        {"/app/informationList.do", "informationList", "type=2&categoryid=999&title=", false},
        {"/app/informationList.do", "informationList", "type=1&categoryid=0&title=%25E9%25BE%2599%25E4%25BA%2595",
         true},
        {"/app/informationList.do", "informationList", "type=1&categoryid=0&title=nomatch", false},
        {"/app/supplyList.do", "supplyList", "type=2&categoryid=0&provinceid=0&title=", true},
        {"/app/supplyList.do", "supplyList", "type=2&categoryid=2&provinceid=0&title=", true},
        {"/app/supplyList.do", "supplyList", "type=2&categoryid=0&provinceid=32&title=", true},
        {"/app/supplyList.do", "supplyList", "type=2&categoryid=2&provinceid=33&title=", true},
        {"/app/supplyList.do", "supplyList", "type=1&categoryid=0&provinceid=0&title=%25E4%25B8%259D%25E7%25BB%25B8",
         true},
        {"/app/supplyList.do", "supplyList", "type=1&categoryid=0&provinceid=0&title=nomatch", false},
        {"/app/supplyList.do", "supplyList", "type=3&categoryid=0&provinceid=0&title=&mid=2", true},
        {"/app/askbuyList.do", "askbuyList", "type=2&categoryid=0&provinceid=0&title=", true},
        {"/app/askbuyList.do", "askbuyList", "type=2&categoryid=3&provinceid=0&title=", true},
        {"/app/askbuyList.do", "askbuyList", "type=2&categoryid=0&provinceid=32&title=", true},
        {"/app/askbuyList.do", "askbuyList", "type=1&categoryid=0&provinceid=0&title=%25E8%258C%25B6%25E5%2585%25B7",
         true},
        {"/app/askbuyList.do", "askbuyList", "type=1&categoryid=0&provinceid=0&title=nomatch", false},
        {"/app/askbuyList.do", "askbuyList", "type=3&categoryid=0&provinceid=0&title=&mid=1", true},
        {"/app/merchantList.do", "merchantList", "type=2&categoryid=0&provinceid=0&title=", true},
        {"/app/merchantList.do", "merchantList", "type=2&categoryid=1&provinceid=0&title=", true},
        {"/app/merchantList.do", "merchantList", "type=2&categoryid=0&provinceid=33&title=", true},
        {"/app/merchantList.do", "merchantList", "type=2&categoryid=0&provinceid=32&title=", false},
        {"/app/merchantList.do", "merchantList",
         "type=1&categoryid=0&provinceid=0&title=%25E9%259D%2592%25E7%2593%25B7", true},
        {"/app/merchantList.do", "merchantList", "type=1&categoryid=0&provinceid=0&title=nomatch", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + "?" + c.query);
        std::set<long> ids;
        std::size_t seen = 0;
        long total = -1;
        // Ten pages are a stop for a server that ignores pageNo and keeps returning full pages.
        // Such a server then fails the check for distinct ids instead of looping forever.
        for (int pageNo = 1; pageNo <= 10; ++pageNo) {
            json a = getJSON(
                s, std::string(c.path) + "?tenantid=1001&pageSize=10&pageNo=" + std::to_string(pageNo) + "&" + c.query);
            ASSERT_TRUE(a.is_object());
            total = a["totalcount"].get<long>();
            seen += a[c.key].size();
            for (const auto& r : a[c.key]) ids.insert(r["id"].get<long>());
            // A short page is the last one. When the total is a multiple of 10, one more request
            // is needed: 20 records give two full pages and an empty third.
            if (a[c.key].size() < 10) break;
        }
        EXPECT_EQ(static_cast<long>(seen), total);
        // The set drops repeated ids, so it is smaller than the running count as soon as a record
        // turns up twice, even if the count itself matches the total.
        EXPECT_EQ(ids.size(), seen) << "no record on two pages";
        EXPECT_EQ(total > 0, c.some);
    }
}

TEST(TenantServer, DemoMessagesPageByKind) {
    TenantServer s;
    s.start();
    // Current and past messages are listed apart; a page of fewer than 10 is the last.
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        std::size_t seen = 0;
        int pages = 0;
        // The page counter advances in the loop header, which the break skips, so it ends as the
        // number of full pages. With 9 messages the first page is short and the counter stays 0,
        // which equals 9 / 10 in whole numbers.
        for (int pageNo = 1; pageNo <= 10; ++pageNo, ++pages) {
            json a = getJSON(s, "/app/getMsgList.do?tenantid=1001&type=" + std::to_string(type) +
                                    "&pageNo=" + std::to_string(pageNo) + "&pageSize=10&time=0");
            ASSERT_TRUE(a["msglist"].is_array());
            seen += a["msglist"].size();
            if (a["msglist"].size() < 10) break;
        }
        const json demo = TenantServer::demoData();
        std::size_t stored = 0;
        // The comparison adds 1 for each message of this kind. The expected count therefore comes
        // straight from the data set and not from another answer of the server.
        for (const auto& m : demo["messages"]) stored += m["type"] == type;
        EXPECT_EQ(seen, stored);
        EXPECT_EQ(pages, static_cast<int>(stored / 10));
    }
}

// The demo set holds the cases the screens must survive, not only happy records.
TEST(TenantServer, DemoDataCoversTheFixtureNeeds) {
    json d = TenantServer::demoData();
    // The predicates receive const records, where operator[] requires the key to exist. Fields
    // that a record may lack are therefore tested with contains or value.
    auto any = [&](const char* list, const std::function<bool(const json&)>& test) {
        return std::any_of(d[list].begin(), d[list].end(), test);
    };
    EXPECT_TRUE(any("informations", [](const json& r) { return r["headline"] == "1"; }));
    EXPECT_TRUE(any("supplies", [](const json& r) { return r["headline"] == "1"; }));
    EXPECT_TRUE(any("informations", [](const json& r) { return !r.contains("showpic"); }));
    EXPECT_TRUE(any("messages", [](const json& r) { return !r.contains("memo"); }));
    auto html = [&](const std::string& needle) {
        return any("informations",
                   [&](const json& r) { return r["infomemo"].get<std::string>().find(needle) != std::string::npos; });
    };
    // Both needles include the closing bracket, so they fix how the tag ends: one picture has its
    // width and height as the last attributes, the other has nothing after its source address.
    EXPECT_TRUE(html("width=\"600\" height=\"400\">"));
    EXPECT_TRUE(html("p600x300.png\">"));
    for (const char* picture : {"broken.png", "missing.png", "p600x400.jpg"})
        EXPECT_TRUE(any("informations", [&](const json& r) { return r.value("showpic", "").ends_with(picture); }))
            << picture;
    // Nine past messages are one short of a page of 10, so their first page is already the last.
    std::size_t past = 0;
    for (const auto& m : d["messages"]) past += m["type"] == 1;
    EXPECT_EQ(past, 9u);
    // Of these sizes, 35 and 25 end in a partly filled page. The 20 requests fill two pages
    // exactly, so a reader of them all learns of the end only from an empty third page.
    const std::size_t totals[] = {d["informations"].size(), d["supplies"].size(), d["askbuys"].size()};
    EXPECT_EQ(totals[0], 35u);
    EXPECT_EQ(totals[1], 25u);
    EXPECT_EQ(totals[2], 20u);
}

TEST(TenantServer, DemoOffersAndRequestsNameTheMerchantTheyBelongTo) {
    json d = TenantServer::demoData();
    std::map<std::string, std::string> names;
    // A merchant's id is a number, while the offers and requests hold it as text in userid. The
    // keys are turned into text here so that both sides compare.
    for (const auto& m : d["merchants"]) names[std::to_string(m["id"].get<int>())] = m["title"];
    for (const char* list : {"supplies", "askbuys"})
        for (const auto& r : d[list]) {
            SCOPED_TRACE(std::string(list) + " " + r["title"].get<std::string>());
            // This check has to stop the test before the next line, because looking up an unknown
            // id with operator[] would quietly insert an empty name.
            ASSERT_TRUE(names.count(r["userid"])) << r["userid"];
            EXPECT_EQ(r["merchantname"], names[r["userid"]]);
        }
}

TEST(TenantServer, ServesTheAppPageOfItsOwnTenantOnly) {
    TenantServer s;
    s.start();
    EXPECT_EQ(s.appPageURL(), s.baseURL() + "/apps/");
    Got page = get(s, "/apps/app-1001");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("客户端下载"), std::string::npos) << page.body;
    // Another tenant, no tenant at all and a longer path below the right one are all answered 404,
    // so the path must match as a whole and not just by its beginning.
    for (const char* other : {"/apps/app-1002", "/apps/", "/apps/app-1001/x"})
        EXPECT_EQ(get(s, other).status, 404) << other;
}

TEST(TenantServer, RecordsRawQueriesAndDecodesTwice) {
    TenantServer s;
    s.start();
    get(s, "/app/init.do?tenantid=1001&appname=%25E5%2595%2586%2520A&mac=AA%253ABB&");
    auto r = s.requestsFor("/app/init.do");
    ASSERT_EQ(r.size(), 1u);
    // The raw query is kept byte for byte, including the trailing "&". After one decoding %2520 is
    // %20, and after two it is a space; %253A likewise goes through %3A to a colon.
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
    // The key itself must be absent here. That differs from the share keys further down, which
    // stay present with an empty value.
    EXPECT_FALSE(getJSON(s, "/app/init.do")["init"].contains("server"));
    s.setInitVariant(TenantServer::InitVariant::ForceUpdate);
    EXPECT_EQ(getJSON(s, "/app/init.do")["init"]["forceupdate"], "true");
    s.setInitVariant(TenantServer::InitVariant::EmptyShareKeys);
    EXPECT_EQ(getJSON(s, "/app/init.do")["init"]["sinakey"], "");
    // Choosing "normal" through configure also ends the variant set just before. The list style is
    // given under one name and shows in the answer as supplystyle.
    ASSERT_TRUE(s.configure(json{{"init", "normal"}, {"listStyle", 2}}));
    EXPECT_EQ(getJSON(s, "/app/init.do")["init"]["supplystyle"], 2);
    EXPECT_FALSE(s.configure(json{{"faults", {{"/app/init.do", "no-such-fault"}}}}));
}

// A choice it cannot take is refused whole, naming it; nothing of the rest is applied.
TEST(TenantServer, RefusedChoicesChangeNothing) {
    TenantServer s;
    s.start();
    // Each expected text is only the beginning of the message, so the lists of paths and choices
    // that follow in it can grow without breaking a case.
    const std::vector<std::pair<json, std::string>> cases = {
        {json{{"faults", {{"/app/nope.do", "drop"}}}}, "no path /app/nope.do to fault (paths: /app/init.do, "},
        {json{{"delays", {{"/images/a.png", 10}}}}, "no path /images/a.png to delay (paths: "},
        {json{{"faults", json::array({"drop"})}}, "faults takes an object of paths and fault names, not [\"drop\"]"},
        {json{{"delays", 5}}, "delays takes an object of paths and milliseconds, not 5"},
        {json{{"listStyle", "2"}}, "listStyle takes a whole number, not \"2\""},
        {json{{"cacheHeaders", 1}}, "cacheHeaders takes true or false, not 1"},
        {json{{"falts", json::object()}}, "no choice \"falts\" (choices: init, variant, listStyle, cacheHeaders"},
        {json{{"delays", {{"/app/init.do", -1}}}},
         "no delay -1 for /app/init.do (whole milliseconds from 0 to 120000)"},
        {json{{"delays", {{"/app/init.do", 120001}}}}, "no delay 120001 for /app/init.do"},
        {json{{"delays", {{"/app/init.do", 1.5}}}}, "no delay 1.5 for /app/init.do"},
        {json{{"delays", {{"/app/init.do", "slow"}}}}, "no delay \"slow\" for /app/init.do"},
    };
    for (const auto& [choices, says] : cases) {
        SCOPED_TRACE(choices.dump());
        json withGoodOnes = choices;
        // A case that already tests a bad listStyle keeps it; the others get the valid value 2.
        // Each refused set thus carries at least one choice that would show if it were applied.
        withGoodOnes["listStyle"] = withGoodOnes.value("listStyle", json(2));
        withGoodOnes["init"] = "force-update";
        std::string problem;
        EXPECT_FALSE(s.configure(withGoodOnes, &problem));
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix.
        EXPECT_EQ(problem.rfind(says, 0), 0u) << problem;
        EXPECT_EQ(problem.find('\n'), std::string::npos);
        json init = getJSON(s, "/app/init.do?tenantid=1001")["init"];
        // One server is used for all the cases, so a choice that slipped through would also show
        // in the cases after it.
        EXPECT_EQ(init["forceupdate"], "false") << "the good choices beside it were not applied";
        EXPECT_FALSE(init.contains("supplystyle") && init["supplystyle"] == 2);
    }
    std::string problem;
    // Zero is the lowest delay allowed and is accepted, unlike -1 above. The fault shows that
    // paths outside /app/ can be chosen too.
    EXPECT_TRUE(s.configure(json{{"delays", {{"/app/init.do", 0}}}, {"faults", {{"/cn/lookup", "500"}}}}, &problem))
        << problem;
}

TEST(TenantServer, FaultSwitches) {
    TenantServer s;
    s.start();
    const std::string path = "/app/supplyTypeList.do";
    struct Case {
        const char* name;
        int status;
        std::function<bool(const std::string&)> check;
    };
    // Status 0 marks faults whose status is not compared, because the client gets no complete
    // answer. The huge body is exactly 8 << 20, or 8,388,608 bytes.
    const Case cases[] = {
        {"not-json", 200, [](const std::string& b) { return json::parse(b, nullptr, false).is_discarded(); }},
        {"array", 200, [](const std::string& b) { return json::parse(b)[0].contains("supplyTypeList"); }},
        {"nulls", 200, [](const std::string& b) { return json::parse(b)["supplyTypeList"].is_null(); }},
        {"wrong-types", 200, [](const std::string& b) { return json::parse(b)["supplyTypeList"].is_object(); }},
        {"404", 404, [](const std::string&) { return true; }},
        {"500", 500, [](const std::string&) { return true; }},
        {"huge", 200, [](const std::string& b) { return b.size() == (8u << 20); }},
        {"drop", 0, [](const std::string& b) { return b.empty(); }},
        {"empty", 200, [](const std::string& b) { return b.empty(); }},
        {"truncated", 0, [](const std::string& b) { return b.empty(); }},
        {"half-json", 200,
         [](const std::string& b) {
             // All three conditions are needed: an empty body also fails to parse, and so does
             // plain text, but only a cut-off object begins with a brace and is still invalid.
             return !b.empty() && b[0] == '{' && json::parse(b, nullptr, false).is_discarded();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path gets a new fault in each round without a reset between them, so the latest
        // setting has to replace the one before.
        ASSERT_TRUE(s.configure(json{{"faults", {{path, c.name}}}}));
        Got g = get(s, path + "?tenantid=1001");
        if (c.status) {
            EXPECT_EQ(g.status, c.status);
        }
        EXPECT_TRUE(c.check(g.body));
    }
}

// The more page is HTML: the faults that rewrite JSON serve the page as it is, "empty" an empty one.
TEST(TenantServer, TheMorePageUnderFaults) {
    TenantServer s;
    s.start();
    const std::string path = "/app/getMores.do";
    // The page is fetched before any fault is set and serves as the reference. The check after it
    // keeps two empty bodies from passing as equal.
    const std::string page = get(s, path + "?tenantid=1001").body;
    ASSERT_NE(page.find("<html>"), std::string::npos);
    for (const char* fault : {"not-json", "array", "nulls", "wrong-types", "half-json"}) {
        SCOPED_TRACE(fault);
        ASSERT_TRUE(s.configure(json{{"faults", {{path, fault}}}}));
        EXPECT_EQ(get(s, path + "?tenantid=1001").body, page);
    }
    ASSERT_TRUE(s.configure(json{{"faults", {{path, "empty"}}}}));
    Got g = get(s, path + "?tenantid=1001");
    EXPECT_EQ(g.status, 200);
    EXPECT_TRUE(g.body.empty());
}

// Width and height from a PNG's header or a JPEG's frame header; {0, 0} when neither is found.
std::pair<int, int> pictureSize(const std::string& b) {
    // Going through unsigned char keeps bytes above 0x7F positive. With a signed char, 0xFF would
    // become -1 and the marker search would never match.
    auto u = [&](std::size_t i) { return static_cast<int>(static_cast<unsigned char>(b[i])); };
    // A PNG has 8 signature bytes, a 4-byte length and "IHDR", then width at 16 and height at 20,
    // highest byte first. That is why 24 bytes are required. A width of 600 is stored as 0, 0, 2,
    // 88, which gives 2 * 256 + 88.
    if (b.size() >= 24 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && b.compare(12, 4, "IHDR") == 0)
        return {(u(16) << 24) | (u(17) << 16) | (u(18) << 8) | u(19),
                (u(20) << 24) | (u(21) << 16) | (u(22) << 8) | u(23)};
    // The search starts behind the two opening bytes and looks for the baseline frame marker FF
    // C0. Height comes first, at offset 5, and width at 7, so they are swapped for the result. The
    // bound keeps offset 8 inside the data. Progressive JPEGs use another marker and give {0, 0}.
    for (std::size_t i = 2; i + 9 < b.size(); ++i)
        if (u(i) == 0xFF && u(i + 1) == 0xC0) return {(u(i + 7) << 8) | u(i + 8), (u(i + 5) << 8) | u(i + 6)};
    return {0, 0};
}

TEST(TenantServer, ServesPicturesAndAbsoluteAddresses) {
    TenantServer s;
    s.start();
    json merchants = getJSON(s, "/app/merchantList.do?tenantid=1001&type=2&pageNo=1&pageSize=10");
    std::string logo = merchants["merchantList"][0]["logo"];
    EXPECT_EQ(logo.rfind(s.baseURL() + "/images/", 0), 0u);
    // The logo is an absolute address, and get() adds the base itself, so the base is cut off
    // first.
    EXPECT_EQ(get(s, logo.substr(s.baseURL().size())).status, 200);
    struct Case {
        const char* name;
        int status;
        int width, height;
    };
    // The broken picture is served with status 200 but has no readable size, while the missing one
    // is a plain 404. The name with an escaped slash must be answered like an unknown picture.
    const Case cases[] = {
        {"p600x400.png", 200, 600, 400}, {"p600x400.jpg", 200, 600, 400}, {"p200x100.png", 200, 200, 100},
        {"p600x300.png", 200, 600, 300}, {"broken.png", 200, 0, 0},       {"missing.png", 404, 0, 0},
        {"..%2Ftenant.json", 404, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Got g = get(s, std::string("/images/") + c.name);
        EXPECT_EQ(g.status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(pictureSize(g.body), std::make_pair(c.width, c.height));
        }
    }
}

TEST(TenantServer, DelaysAreApplied) {
    TenantServer s;
    s.start();
    s.setDelay("/cn/lookup", 300ms);
    auto t0 = std::chrono::steady_clock::now();
    json a = getJSON(s, "/cn/lookup?id=100000001");
    // Only the lower bound is checked, so a slow machine cannot fail the test. The steady clock is
    // not moved by changes to the system time.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 300ms);
    EXPECT_EQ(a["resultCount"], 1);
}

}  // namespace
