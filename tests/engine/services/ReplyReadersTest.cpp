// The member readers every reply parser shares: numbers with saturation, fixed GBK texts, repeated parts,
// phone cuts and the kind of a geometry text.
#include <climits>
#include <cstring>
#include <vector>

#include "ReplyFixture.h"
#include "fakes/maprelay/SearchAnswers.h"

using namespace zazengine;
using P = CJsonReplyParser;

namespace {

// "over" is INT_MAX plus one and "u32" lies just above the largest 32-bit unsigned value, so each
// sits right behind a limit. "Mixed" is spelt with a capital for the lookup by "mixed".
const char* kNumbers = R"({"int":5,"neg":-5.9,"big":1e308,"small":-1e308,"text":"5","nul":null,"over":2147483648,)"
                       R"("u32":4294967296.5,"frac":3.99,"Mixed":7})";

}  // namespace

TEST_F(ReplyTest, NumberReadersSaturateAndRefuseOtherKinds) {
    Json j = parse(kNumbers);
    ASSERT_TRUE(j);
    struct Case {
        const char* name;
        int ok;
        int asInt;
        double asDouble;
    };
    // The int readers clamp to INT_MIN and INT_MAX. The double reader also cuts the fraction, so
    // 3.99 gives 3, but it returns the magnitude and stops at 4294967295: -1e308 ends there, not
    // at a negative limit.
    const Case cases[] = {
        {"int", 1, 5, 5},
        {"neg", 1, -5, 5},  // toward zero; the double reader drops the sign
        {"big", 1, INT_MAX, 4294967295.0},
        {"small", 1, INT_MIN, 4294967295.0},
        {"over", 1, INT_MAX, 2147483648.0},
        {"u32", 1, INT_MAX, 4294967295.0},
        {"frac", 1, 3, 3},
        {"mixed", 1, 7, 7},  // lookup ignores case
        {"text", 0, 0, 0},
        {"nul", 0, 0, 0},
        {"absent", 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The outputs start at 99 because a refused read from an object must write 0; a reader
        // that left its output alone would show 99.
        int i = 99, n = 99;
        double d = 99;
        EXPECT_EQ(P::GetInt(j.get(), c.name, &i), c.ok) << c.name;
        EXPECT_EQ(i, c.asInt) << c.name;
        EXPECT_EQ(P::GetNumberAsInt(j.get(), c.name, &n), c.ok) << c.name;
        EXPECT_EQ(n, c.asInt) << c.name;
        EXPECT_EQ(P::GetNumberAsDouble(j.get(), c.name, &d), c.ok) << c.name;
        EXPECT_EQ(d, c.asDouble) << c.name;
    }
    // Element 1 is a string and index 7 is past the end. Both are refused, and unlike the object
    // readers GetArrayInt then keeps the earlier 3.
    Json array = parse("[1,\"2\",3]");
    int i = 99;
    EXPECT_EQ(P::GetInt(array.get(), "0", &i), 0) << "not an object";
    EXPECT_EQ(P::GetInt(nullptr, "int", &i), 0);
    EXPECT_EQ(P::GetArrayInt(array.get(), 2, &i), 1);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(P::GetArrayInt(array.get(), 1, &i), 0);
    EXPECT_EQ(P::GetArrayInt(array.get(), 7, &i), 0);
    EXPECT_EQ(i, 3) << "a failed array read leaves the output";
}

// The size passed in includes the terminating zero, so size 4 leaves room for three bytes of text.
// Size 1 is refused outright and does not even write an empty string.
TEST_F(ReplyTest, GetStringCopiesWhatFitsAndAlwaysEndsWithAZero) {
    Json j = parse(R"({"t":"abcdef","cjk":"ab文三","rep":"A;A;B","lead":";A","n":5})");
    struct Case {
        const char* name;
        int size;
        bool drop;
        int ok;
        std::string want;  // UTF-8
    };
    // In GBK "ab文三" takes 2 + 2 + 2 bytes. Size 6 has room for five, which would split 三, so only
    // four are kept; size 7 holds all six.
    const Case cases[] = {
        {"t", 1, false, 0, "xxxxxxxx"},  // too small: untouched
        {"t", 2, false, 1, "a"},        {"t", 4, false, 1, "abc"},           {"t", 8, false, 1, "abcdef"},
        {"cjk", 4, false, 1, "ab"},  // room for 3 bytes: the lead byte of 文 is not kept alone
        {"cjk", 5, false, 1, "ab文"},   {"cjk", 6, false, 1, "ab文"},        {"cjk", 7, false, 1, "ab文三"},
        {"rep", 8, true, 1, "A;B"},     {"rep", 8, false, 1, "A;A;B"},       {"lead", 8, true, 1, "A"},
        {"n", 8, false, 0, "xxxxxxxx"}, {"absent", 8, false, 0, "xxxxxxxx"},
    };
    for (const Case& c : cases) {
        char buffer[9];
        // An untouched buffer reads as eight x, and a copy without its terminator would show x
        // behind the text. The ninth byte stays zero so that reading always ends.
        std::memset(buffer, 'x', sizeof(buffer) - 1);
        buffer[8] = 0;
        EXPECT_EQ(P::GetString(j.get(), c.name, buffer, c.size, c.drop), c.ok) << c.name << " " << c.size;
        EXPECT_EQ(utf8(buffer), c.want) << c.name << " " << c.size;
    }
}

TEST_F(ReplyTest, RepeatedPartsAndPhoneCuts) {
    // Only neighbouring equal parts collapse, so "A;B;B;A" keeps its last A. Empty parts go at the
    // front but stay in the middle and at the end, as "A;;B" and "A;" show.
    const std::pair<const char*, const char*> repeats[] = {
        {"A;A;B", "A;B"},
        {";A", "A"},
        {"A;B;B;A", "A;B;A"},
        {"A;;B", "A;;B"},
        {"A;A;A", "A"},
        {"A;B;A;A;B", "A;B;A;B"},
        {"AB;AB;C;;C", "AB;C;;C"},
        {"A;", "A;"},
        {"AB", "AB"},
        {"", ""},
        {";;", ""},
    };
    for (const auto& [in, want] : repeats) {
        // The function edits in place and needs a writable copy. The std::string keeps its old
        // size, so the comparison goes through c_str, which stops at the new terminator.
        std::string text = in;
        P::DropRepeatedParts(text.data());
        EXPECT_STREQ(text.c_str(), want) << in;
    }
    // The full-width bracket is the first character outside ASCII, so the cut falls there and
    // drops the rest.
    std::string phone = gbk("010-1234（总机）");
    P::CutAtNonAscii(phone.data());
    EXPECT_STREQ(phone.c_str(), "010-1234");
    EXPECT_EQ(P::GetExtSourceType("dt_stop"), 5);
    EXPECT_EQ(P::GetExtSourceType("biaozhu_data"), 7);
    EXPECT_EQ(P::GetExtSourceType("DT_STOP"), -1);
    EXPECT_EQ(P::GetExtSourceType(nullptr), -1);
}

TEST_F(ReplyTest, GetGeoChoosesTheKindFromTheText) {
    std::string point = fakes::search::PointString({1000, 2000});
    // The rows below rely on this length: 15 + 17 characters end at index 31, and one more fills
    // index 32, where the kind is looked up.
    ASSERT_EQ(point.size(), 15u);
    std::string line = fakes::search::LineString({{0, 0}, {500, 300}});
    std::string area = fakes::search::LineString({{0, 0}, {500, 0}, {500, 500}}, true);
    struct Case {
        std::string text;
        int ok;
        int type;
    };
    // A refused text can still change the shape's type: the row ending in "*" returns 0 with a
    // polygon set. Callers have to go by the return value, not by the type.
    const std::vector<Case> cases = {
        {point.substr(0, 14), 0, 0},
        {point, 1, CComplexPt::kPoint},
        {point + "A", 1, CComplexPt::kPoint},                   // longer than 15 with "." and ";" at 14: a point
        {point + std::string(17, 'A'), 1, CComplexPt::kPoint},  // 32 characters: index 32 is not read
        {point + std::string(18, 'A'), 1, CComplexPt::kPoint},  // 33 characters, no kind at 32
        {point + std::string(17, 'A') + "*", 0, CComplexPt::kPolygon},  // kind chosen, one segment fails
        {line, 1, CComplexPt::kPolyline},
        {area, 1, CComplexPt::kPolygon},
        {"X" + point.substr(1) + "AB", 0, 0},  // neither a kind nor a point
    };
    for (const Case& c : cases) {
        Json j = parse(std::string(R"({"geo":")") + c.text + "\"}");
        ASSERT_TRUE(j);
        // A new shape for each case, since a type left by an earlier one would hide a reader that
        // sets nothing.
        CComplexPt g;
        EXPECT_EQ(P::GetGeo(j.get(), "geo", &g), c.ok) << c.text.size() << " " << c.text;
        EXPECT_EQ(g.GetType(), c.type) << c.text.size() << " " << c.text;
    }
    Json j = parse(R"({"geo":5})");
    // A member that is not a string is refused before the shape is touched, so the point given
    // here survives.
    CComplexPt kept(3, 4);
    EXPECT_EQ(P::GetGeo(j.get(), "geo", &kept), 0);
    EXPECT_EQ(kept.GetType(), CComplexPt::kPoint);
    CComplexPt pt;
    Json pj = parse(std::string(R"({"geo":")") + point + "\"}");
    P::GetGeo(pj.get(), "geo", &pt);
    EXPECT_EQ(pt.GetPoint(0, 0).x, 1000);
    EXPECT_EQ(pt.GetPoint(0, 0).y, 2000);
}
