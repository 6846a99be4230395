// Suggestions, geocode, reverse geocode, POI background data and the location reply.
#include <cstring>
#include <string>
#include <vector>

#include "ReplyFixture.h"

using namespace zazengine;
using P = CJsonReplyParser;

namespace {

// Hands parsed JSON to the static parse functions of CJsonReplyParser and reads back the records
// they fill. The caller owns both the JSON tree and the record; the parser returns 1 when it
// accepts the reply and 0 when it refuses it. The two geocode parsers also write a status, which
// is separate from the return value, so the tests preset it to -1 to see whether it was touched.
// Texts in the records are converted to UTF-8 before they are compared.
struct Suggested {
    std::string suggestion;
    std::string prefix;
    int number;
};

}  // namespace

// An entry is four parts and a number, each closed by "$". The suggestion runs from the first part
// that holds the query, and the parts before it form the prefix: "a$中关村$b$c$6$" gives "中关村bc", "a"
// and 6. If no part holds the query, the fourth part is the suggestion and the first three are the
// prefix; an entry whose fourth part is empty is then dropped.
TEST_F(ReplyTest, SuggestionsSplitEachEntryAroundTheQuery) {
    struct Case {
        const char* json;
        std::vector<Suggested> want;
    };
    const Case cases[] = {
        {R"({"q":"中关村","s":["北京$海淀区$中关村$$1$"]})", {{"中关村", "北京海淀区", 1}}},
        {R"({"q":"中关村","s":["中关村$x$y$z$5$","a$中关村$b$c$6$"]})", {{"中关村xyz", "", 5}, {"中关村bc", "a", 6}}},
        {R"({"q":"xyz","s":["a$b$c$$1$","a$b$c$d$2$"]})", {{"d", "abc", 2}}},  // no part holds it
        {R"({"q":"a","s":["a$b$c","$$$",7,"a$b$c$d$"]})", {{"abcd", "", 0}}},  // fewer "$" are left out
        {R"({"q":"a"})", {}},
        {R"({"s":["a$b$c$d$1$"]})", {}},  // without "q" nothing is filled
    };
    for (const Case& c : cases) {
        tag_SuggestionResult r;
        ASSERT_EQ(P::ParseSuggestion(parse(c.json).get(), &r), 1) << c.json;
        // The lists run in parallel: one index stands for the same entry in each, so their sizes
        // must agree.
        ASSERT_EQ(r.suggestions.GetSize(), int(c.want.size())) << c.json;
        ASSERT_EQ(r.numbers.GetSize(), int(c.want.size())) << c.json;
        ASSERT_EQ(r.firstParts.GetSize(), int(c.want.size())) << c.json;
        for (size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ(utf8(r.suggestions[int(i)]), c.want[i].suggestion) << c.json;
            EXPECT_EQ(utf8(r.prefixes[int(i)]), c.want[i].prefix) << c.json;
            EXPECT_EQ(r.numbers[int(i)], c.want[i].number) << c.json;
        }
    }
    tag_SuggestionResult r;
    EXPECT_EQ(P::ParseSuggestion(parse("[1]").get(), &r), 0);

    ASSERT_EQ(P::ParseSuggestion(fixture("suggestion", "wensan").get(), &r), 1);
    EXPECT_EQ(utf8(r.query), "文三");
    EXPECT_EQ(r.t, 1);
    ASSERT_EQ(r.suggestions.GetSize(), 4);
    EXPECT_EQ(utf8(r.suggestions[0]), "文三路");
    EXPECT_EQ(utf8(r.prefixes[0]), "浙江杭州市西湖区");
    EXPECT_EQ(utf8(r.suggestions[1]), "文三路电子市场");
    EXPECT_EQ(utf8(r.thirdParts[1]), "文三路电子市场");
    EXPECT_EQ(utf8(r.secondParts[1]), "杭州市");
    EXPECT_EQ(r.numbers[3], 2);
}

// An error reported by the service is still an accepted reply: the parser returns 1 and puts 11 in
// the status. A reply with a malformed coordinate returns 0 and leaves the status alone.
TEST_F(ReplyTest, GeocodeErrorGivesStatusElevenAndAnEmptyRecord) {
    tag_GeocodeRst g;
    int status = -1;
    ASSERT_EQ(P::ParseGeocode(fixture("geocode", "geocode").get(), &g, &status), 1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(utf8(g.cityName), "杭州市");
    EXPECT_EQ(utf8(g.address), "文三路1号");
    EXPECT_EQ(g.x, 13375585);
    EXPECT_EQ(g.y, 3538000);

    status = -1;
    ASSERT_EQ(P::ParseGeocode(parse(R"({"result":{"error":2},"content":{"cn":"x","coord":{"x":"1","y":"2"}}})").get(),
                              &g, &status),
              1);
    EXPECT_EQ(status, 11);
    // The same record held 杭州市 from the first parse, so this shows that old values are cleared and
    // the error reply's own content is not used.
    EXPECT_STREQ(g.cityName, "");
    EXPECT_EQ(g.x, 0);
    status = -1;
    EXPECT_EQ(P::ParseGeocode(parse(R"({"result":{},"content":{"coord":{"x":1,"y":"2"}}})").get(), &g, &status), 0)
        << "coordinates are texts";
    EXPECT_EQ(status, -1);
}

// Unlike ParseGeocode, this parser returns 0 for a reply with an error. It fills the record only
// when the whole reply is good, so even the first surrounding POI is not kept when the second
// lacks its name.
TEST_F(ReplyTest, ReverseGeocodeFillsAddressAndSurroundingsOrNothing) {
    tag_PoiSearchRst r;
    int status = -1;
    ASSERT_EQ(P::ParseReverseGeocode(fixture("geocode", "reverse_geocode").get(), &r, &status), 1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(utf8(r.address), "浙江省杭州市西湖区文三路1号");
    EXPECT_EQ(utf8(r.business), "文三路,学院路");
    EXPECT_EQ(utf8(r.streetNumber), "1号");
    EXPECT_EQ(utf8(r.province), "浙江省");
    EXPECT_EQ(r.pointX, 13375585);
    EXPECT_EQ(r.pointY, 3538000);
    ASSERT_EQ(r.pois.GetSize(), 2);
    const tag_PoiInfo& near = r.pois[0];
    EXPECT_EQ(near.poiTypeSent, 10);
    EXPECT_EQ(near.hasDetail, 0);
    EXPECT_EQ(near.distance, 120);
    EXPECT_EQ(near.point.GetPoint(0, 0).x, 1337570550);
    EXPECT_EQ(near.point.GetPoint(0, 0).y, 353808025);

    tag_PoiSearchRst kept;
    std::strcpy(kept.address, "kept");
    status = -1;
    EXPECT_EQ(P::ParseReverseGeocode(fixture("geocode", "reverse_geocode-missing_content.surround_poi.1.name").get(),
                                     &kept, &status),
              0)
        << "one bad surrounding POI fails the reply";
    EXPECT_STREQ(kept.address, "kept");
    EXPECT_EQ(kept.pois.GetSize(), 0);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(P::ParseReverseGeocode(parse(R"({"result":{"error":1}})").get(), &kept, &status), 0);
}

TEST_F(ReplyTest, PoiBackgroundGridsFollowTheirTileIds) {
    tag_PoiBkgDataRst r;
    r.grids.SetSize(2);  // emptied by the parse
    ASSERT_EQ(P::ParsePoiBkgData(fixture("poi_bkg", "one_grid").get(), &r), 1);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(utf8(r.keyword), "商铺");
    ASSERT_EQ(r.grids.GetSize(), 1);
    EXPECT_EQ(r.grids[0].tile[0], 17);
    EXPECT_EQ(r.grids[0].tile[1], 6530);
    EXPECT_EQ(r.grids[0].tile[2], 1727);
    ASSERT_EQ(r.grids[0].entries.GetSize(), 3);
    // The packed entry's doubles are read by value: a reference to them would be misaligned.
    double x = r.grids[0].entries[2].x;
    EXPECT_EQ(x, 13375585 + 80);
    EXPECT_EQ(utf8(r.grids[0].entries[0].name), "杭州丝绸公司");

    tag_PoiBkgDataRst noUnderscore;
    ASSERT_EQ(P::ParsePoiBkgData(fixture("poi_bkg", "one_grid-tileid_without_underscore").get(), &noUnderscore), 1);
    EXPECT_EQ(noUnderscore.grids.GetSize(), 0);

    // The first tile is kept, the second stops the parse, and the third is not reached although
    // its "uids" is an array. The result is still 1, with one grid.
    Json stop = parse(R"({"result":{},"content":[{"tileid":"1_2_3","uids":[{"x":-5.5,"y":1e300}]},)"
                      R"({"tileid":"4_5_6","uids":{}},{"tileid":"7_8_9","uids":[]}]})");
    tag_PoiBkgDataRst stopped;
    ASSERT_EQ(P::ParsePoiBkgData(stop.get(), &stopped), 1);
    ASSERT_EQ(stopped.grids.GetSize(), 1) << "uids not an array stops the parse";
    double sx = stopped.grids[0].entries[0].x;
    double sy = stopped.grids[0].entries[0].y;
    // The sign and the fraction are dropped, so -5.5 becomes 5. The 1e300 below is limited to
    // 4294967295, the largest unsigned 32-bit value.
    EXPECT_EQ(sx, 5.0);
    EXPECT_EQ(sy, 4294967295.0);
}

TEST_F(ReplyTest, LocationReplyReadsItsTexts) {
    tag_LocationRst loc;
    ASSERT_EQ(P::ParseLocation(fixture("location", "fix").get(), &loc), 1);
    EXPECT_EQ(loc.error, 161);
    EXPECT_EQ(loc.radius, 35);
    EXPECT_EQ(loc.x, 120.155);
    EXPECT_EQ(loc.y, 30.273);
    // In turn: no "result", no "content", an x that is a number instead of a text, and no "point".
    const char* failing[] = {
        R"({"content":{"point":{"x":"1","y":"2"}}})",
        R"({"result":{}})",
        R"({"result":{},"content":{"point":{"x":1,"y":"2"}}})",
        R"({"result":{},"content":{"radius":"3"}})",
    };
    for (const char* json : failing) {
        tag_LocationRst l;
        EXPECT_EQ(P::ParseLocation(parse(json).get(), &l), 0) << json;
    }
}
