// The relay's searches switched by scripted choices (the text of a scripted run's `relay` step): each
// choice answers as its variant, "normal" brings the route's own answer back, and a refused set of choices
// changes no route at all.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fakes/maprelay/SearchAnswers.h"
#include "fakes/maprelay/SearchService.h"

namespace {

// The `qt` value is the key under which the tests below set their choices; a request with another
// `qt` would not show their effect.
fakes::RelayRequest placeSearch() {
    fakes::RelayRequest r;
    r.method = "GET";
    r.host = "client.maps.relay.test";
    r.path = "/";
    r.params = {{"qt", "con"}, {"wd", "丝绸"}, {"c", "杭州"}, {"pn", "0"}, {"rn", "10"}};
    return r;
}

// Returns an empty string when no answer matches. A caller comparing bodies must therefore rule
// out an empty one, or a misspelt name could match an empty answer.
std::string hostile(const std::string& family, const std::string& name) {
    for (const auto& a : fakes::search::HostileAnswers())
        if (a.family == family && a.name == name) return a.body;
    return {};
}

TEST(RelaySearchChoices, EachChoiceAnswersAsItsVariant) {
    fakes::SearchService service;
    const fakes::RelayRequest request = placeSearch();
    // Taken before the first configure call, so it is the route's unswitched answer; the check
    // below makes sure that it has real content to compare with.
    const std::string own = service.body("con", request.params);
    ASSERT_NE(own.find("result"), std::string::npos);
    struct Case {
        const char* choices;
        std::function<void(const fakes::RelayAnswer&)> check;
    } cases[] = {
        {R"({"con": "stall"})", [](const fakes::RelayAnswer& a) { EXPECT_TRUE(a.stall); }},
        {R"({"con": "oversize"})", [](const fakes::RelayAnswer& a) { EXPECT_GT(a.body.size(), 256000u); }},
        {R"({"con": "non-utf8"})",
         [](const fakes::RelayAnswer& a) { EXPECT_NE(a.body.find("\xC0\xFF\xFE"), std::string::npos); }},
        {R"({"con": {"hostile": "truncated"}})",
         [](const fakes::RelayAnswer& a) {
             EXPECT_FALSE(a.body.empty());
             EXPECT_EQ(a.body, hostile("poi_lists", "truncated"));
         }},
        {R"({"con": {"body": "{\"result\":"}})",
         [](const fakes::RelayAnswer& a) { EXPECT_EQ(a.body, "{\"result\":"); }},
        {R"({"con": {"redirect": ""}})",
         [](const fakes::RelayAnswer& a) {
             EXPECT_EQ(a.status, 302);
             EXPECT_EQ(a.location, "");
         }},
        {R"({"con": {"status": 503}})", [](const fakes::RelayAnswer& a) { EXPECT_EQ(a.status, 503); }},
        {R"({"con": "normal"})", [&own](const fakes::RelayAnswer& a) { EXPECT_EQ(a.body, own); }},
    };
    // One service runs through all cases, so each set of choices has to replace the one before.
    // "normal" comes last and must undo the 503 of the previous case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choices);
        ASSERT_EQ(service.configure(c.choices), "");
        c.check(service.answer(request));
    }
}

TEST(RelaySearchChoices, ARefusedSetOfChoicesChangesNoRoute) {
    fakes::SearchService service;
    const fakes::RelayRequest request = placeSearch();
    const std::string own = service.body("con", request.params);
    // The first three sets begin with a valid stall for `con` and go wrong only in a later entry.
    // Applying entries while still checking them would leave `con` stalled. The last two are not a
    // JSON object at all: an array and an unfinished text.
    for (const char* choices : {R"({"con": "stall", "su": 7})", R"({"con": "stall", "nowhere": "stall"})",
                                R"({"con": "stall", "bd2": {"hostile": "nothing_like_it"}})", "[]", "{"}) {
        SCOPED_TRACE(choices);
        // configure reports a refusal as a non-empty text and success as an empty one.
        EXPECT_NE(service.configure(choices), "");
        auto a = service.answer(request);
        EXPECT_FALSE(a.stall);
        EXPECT_EQ(a.body, own);
    }
}

}  // namespace
