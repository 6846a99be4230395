// The demo tenant's fixture variants reached through the tenant calls: lists whose pages end exactly
// at 7 and 10 records, records without a title, a null "totalcount", and store versions that the
// version check compares. Every answer reaches the caller's success callback; reading it is the
// screens' business, so the tests read it as they do (coercions of the platform's JSON values).
#include <gtest/gtest.h>

#include "TenantFixture.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/JSONSerialization.h"
#include "platform/ns/Null.h"

namespace {

using Send = std::function<void(CommonModel&, long page, FatherModel::Callback, FatherModel::Callback)>;

// Lets one test body run over every list: "listKey" is where the records sit in the answer, and
// "name" only labels failures.
struct ListCall {
    const char* name;
    const char* listKey;
    Send send;
};

// The scripted-run test takes entry 0 as the supplies, so the order matters. The lambdas capture
// nothing and get the model as an argument, which lets the table outlive any single fixture.
const ListCall kLists[] = {
    {"supplies", "supplyList",
     [](CommonModel& m, long page, auto ok, auto fail) { m.getSupplyList("", 0, 0, 2, page, 10, ok, fail); }},
    {"purchase requests", "askbuyList",
     [](CommonModel& m, long page, auto ok, auto fail) { m.getBuyingList("", 0, 0, 2, page, 10, ok, fail); }},
    {"merchants", "merchantList",
     [](CommonModel& m, long page, auto ok, auto fail) { m.getBussinessList("", 0, 2, page, 10, 0, ok, fail); }},
    {"information", "informationList",
     [](CommonModel& m, long page, auto ok, auto fail) {
         (void)page;  // this call has no page: the first one is always answered
         m.requestTitle("", 0, 3, ok, fail);
     }},
};

// Gives null both for a body that does not parse and for JSON whose top level is not an object, so
// callers assert the result before dereferencing it.
ns::Ref<ns::Dictionary> parse(const std::string& body) {
    return std::dynamic_pointer_cast<ns::Dictionary>(ns::JSONSerialization::JSONObjectWithData(body));
}

// A null answer, a missing key and a value that is not an array all count as 0, so a zero alone
// does not prove that an empty list was sent.
std::size_t countOf(const ns::Ref<ns::Dictionary>& answer, const char* key) {
    auto* list = answer ? ns::as<ns::Array>((*answer)[key]) : nullptr;
    return list ? list->count() : 0;
}

class Variant : public apptest::TenantFixture {
  protected:
    // Page n of a list through the model, parsed.
    ns::Ref<ns::Dictionary> page(const ListCall& call, long n) {
        auto out = run([&](auto ok, auto fail) { call.send(model, n, ok, fail); });
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed call is
        // recorded here and the caller stops on the null result.
        EXPECT_TRUE(out.succeeded) << call.name;
        return parse(out.body);
    }
};

TEST_F(Variant, PagesEndWhereTheTotalSays) {
    struct Case {
        const char* variant;
        std::size_t first, second;
        int totalcount;
    };
    // Seven records leave the first page short, and ten fill it exactly; in both cases page 2 must
    // be empty.
    const Case cases[] = {{"total-7", 7, 0, 7}, {"exactly-10", 10, 0, 10}};
    for (const auto& c : cases) {
        tenant.setData(fakes::TenantServer::variantData(c.variant));
        for (const auto& call : kLists) {
            SCOPED_TRACE(std::string(c.variant) + " " + call.name);
            auto one = page(call, 1);
            ASSERT_TRUE(one);
            EXPECT_EQ(countOf(one, call.listKey), c.first);
            EXPECT_EQ(ns::intValue((*one)["totalcount"]), c.totalcount);
            // The information call takes no page number, so asking for page 2 would only repeat
            // page 1.
            if (std::string(call.listKey) == "informationList") continue;
            auto two = page(call, 2);
            // A page past the end is still a proper answer object, just one without records.
            ASSERT_TRUE(two);
            EXPECT_EQ(countOf(two, call.listKey), c.second);
        }
    }
}

TEST_F(Variant, ANullTotalCountReadsAsZeroAndTheListStillArrives) {
    tenant.setData(fakes::TenantServer::variantData("null-totalcount"));
    for (const auto& call : kLists) {
        SCOPED_TRACE(call.name);
        auto one = page(call, 1);
        ASSERT_TRUE(one);
        // Checked before the coercion, because a stored 0 would read as zero too.
        ASSERT_TRUE(ns::as<ns::Null>((*one)["totalcount"])) << "the stored null is served as null";
        EXPECT_EQ(ns::intValue((*one)["totalcount"]), 0);
        // The list does not depend on the count: a full page arrives although the total reads as
        // 0.
        EXPECT_EQ(countOf(one, call.listKey), 10u);
    }
}

TEST_F(Variant, RecordsWithoutTitles) {
    tenant.setData(fakes::TenantServer::variantData("without-titles"));
    for (const auto& call : kLists) {
        SCOPED_TRACE(call.name);
        auto one = page(call, 1);
        auto* list = one ? ns::as<ns::Array>((*one)[call.listKey]) : nullptr;
        // Two records are needed, since the first is expected without a title and the second with
        // one.
        ASSERT_TRUE(list && list->count() >= 2);
        auto* first = ns::as<ns::Dictionary>(list->objectAtIndex(0));
        auto* second = ns::as<ns::Dictionary>(list->objectAtIndex(1));
        ASSERT_TRUE(first && second);
        EXPECT_FALSE(ns::stringValue((*first)["title"]));
        EXPECT_TRUE(ns::stringValue((*second)["title"]));
    }
    // A search by title matches none of the untitled records, and the detail of one has no title.
    auto search = run([&](auto ok, auto fail) { model.getSupplyList("供应", 0, 0, 1, 1, 100, ok, fail); });
    // The search asked for page 1 with room for 100 records, so the loop below is not limited to
    // the usual ten.
    auto answer = parse(search.body);
    ASSERT_TRUE(answer);
    auto* found = ns::as<ns::Array>((*answer)["supplyList"]);
    ASSERT_TRUE(found);
    for (std::size_t i = 0; i < found->count(); ++i)
        EXPECT_TRUE(ns::stringValue((*ns::as<ns::Dictionary>(found->objectAtIndex(i)))["title"]));
    auto detail = parse(run([&](auto ok, auto fail) { model.getSupplyDetails(1, ok, fail); }).body);
    ASSERT_TRUE(detail);
    // The raw value is tested, not its text: a stored null would be an ns::Null object and count
    // as present, so the key itself must be missing.
    EXPECT_FALSE((*detail)["title"]);
    // Another field of the same record shows that the detail was really found and is not just an
    // empty answer.
    EXPECT_TRUE(ns::stringValue((*detail)["merchantname"]));
}

TEST_F(Variant, StoreVersionsReachTheVersionCheck) {
    // The version check reads the last record of an answer with exactly one, and compares versions by
    // their leading decimal number first: "1.10" counts as 1.1 and "1.2.1" as 1.2.
    struct Case {
        const char* variant;
        const char* version;
        double decimal;
    };
    // Three of these share the decimal 1.2, so the number alone cannot tell 1.2.1 from 1.2.0; the
    // full text has to arrive intact as well. 1.10 reads as 1.1 and so sorts below 1.2.
    const Case cases[] = {{"store-1.2.1", "1.2.1", 1.2},
                          {"store-1.2.0", "1.2.0", 1.2},
                          {"store-1.2", "1.2", 1.2},
                          {"store-1.10", "1.10", 1.1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        tenant.setData(fakes::TenantServer::variantData(c.variant));
        // Each case expects exactly one lookup of its own, so the requests of the case before are
        // dropped.
        tenant.clearRequests();
        auto out = run([&](auto ok, auto fail) { model.CheckVersion(ok, fail); });
        ASSERT_TRUE(out.succeeded);
        auto answer = parse(out.body);
        ASSERT_TRUE(answer);
        EXPECT_EQ(ns::intValue((*answer)["resultCount"]), 1);
        auto* results = ns::as<ns::Array>((*answer)["results"]);
        ASSERT_TRUE(results && results->count() == 1);
        auto* record = ns::as<ns::Dictionary>(results->lastObject());
        ASSERT_TRUE(record);
        EXPECT_EQ(ns::stringValue((*record)["version"]), c.version);
        EXPECT_DOUBLE_EQ(ns::doubleValue((*record)["version"]), c.decimal);
        // rfind with position 0 tests for a prefix. A missing address becomes an empty text, which
        // does not start with the base address and fails.
        EXPECT_EQ(ns::stringValue((*record)["trackViewUrl"]).value_or("").rfind(tenant.baseURL(), 0), 0u);
        auto asked = tenant.requestsFor("/cn/lookup");
        ASSERT_EQ(asked.size(), 1u);
        // The number is the "Track ID" that the fixture writes into the test's Configuration.
        EXPECT_EQ(asked[0].once["id"], "100000001");
    }
}

TEST_F(Variant, StoreAnswersTheVersionCheckMustRefuseOrSurvive) {
    // Only an answer with exactly one record counts; the rest must reach the check as they are.
    struct Case {
        // The announced count and the records in the list are separate values in the answer, so
        // each is checked on its own.
        const char* variant;
        int resultCount;
        std::size_t records;
        bool nullNotes;
    };
    const Case cases[] = {{"store-none", 0, 0, false}, {"store-two", 2, 2, false}, {"store-null-notes", 1, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        tenant.setData(fakes::TenantServer::variantData(c.variant));
        auto out = run([&](auto ok, auto fail) { model.CheckVersion(ok, fail); });
        ASSERT_TRUE(out.succeeded);
        auto answer = parse(out.body);
        ASSERT_TRUE(answer);
        EXPECT_EQ(ns::intValue((*answer)["resultCount"]), c.resultCount);
        auto* results = ns::as<ns::Array>((*answer)["results"]);
        ASSERT_TRUE(results);
        EXPECT_EQ(results->count(), c.records);
        if (c.records == 2) {
            // The last record is the one the version check reads, so the order of the two must
            // survive the trip.
            EXPECT_EQ(ns::stringValue((*ns::as<ns::Dictionary>(results->lastObject()))["version"]), "1.3");
        }
        if (c.nullNotes) {
            // Null notes have to arrive as a null object, not as a missing key or an empty text.
            EXPECT_TRUE(ns::as<ns::Null>((*ns::as<ns::Dictionary>(results->lastObject()))["releaseNotes"]));
        }
    }
    tenant.setFault("/cn/lookup", fakes::TenantServer::Fault::NotJSON);
    auto out = run([&](auto ok, auto fail) { model.CheckVersion(ok, fail); });
    // The transfer itself went well, so the success callback runs and only the parsing shows that
    // the page is no use.
    ASSERT_TRUE(out.succeeded);
    EXPECT_FALSE(parse(out.body)) << "a page that is not JSON parses to nothing";
}

TEST_F(Variant, ScriptedRunsChooseAVariantByName) {
    // This is the server's own configure, which takes JSON and reports whether it accepted it, not
    // the fixture's hook of the same name.
    EXPECT_TRUE(tenant.configure({{"variant", "total-7"}}));
    EXPECT_EQ(countOf(page(kLists[0], 1), "supplyList"), 7u);
    EXPECT_FALSE(tenant.configure({{"variant", "total-8"}}));
    // A variant given as a number is refused just like an unknown name.
    EXPECT_FALSE(tenant.configure({{"variant", 7}}));
    // Seven records again: the two refused calls left the data of "total-7" in place.
    EXPECT_EQ(countOf(page(kLists[0], 1), "supplyList"), 7u) << "an unknown name changes nothing";
    for (const auto& name : fakes::TenantServer::variantNames())
        EXPECT_TRUE(fakes::TenantServer::variantData(name).is_object()) << name;
    // An unknown name yields a null value instead of throwing, which sets it apart from the listed
    // names, each of which gives an object.
    EXPECT_TRUE(fakes::TenantServer::variantData("nonesuch").is_null());
}

}  // namespace
