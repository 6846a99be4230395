// Compressed point strings, the geometry value and its simplification by zoom level.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/base/CComplexPt.h"

using namespace zazengine;

namespace {

// Copies the geometry into nested vectors of pairs, since those compare in one EXPECT_EQ and an
// empty part still shows as an empty inner vector.
std::vector<std::vector<std::pair<int, int>>> Parts(const CComplexPt& g) {
    std::vector<std::vector<std::pair<int, int>>> out;
    for (int p = 0; p < g.GetPartCount(); ++p) {
        out.emplace_back();
        for (int i = 0; i < g.GetPartPointCount(p); ++i) out.back().push_back({g.GetPoint(p, i).x, g.GetPoint(p, i).y});
    }
    return out;
}

using P = std::vector<std::vector<std::pair<int, int>>>;

}  // namespace

// A relative token is four base64 digits for x and four for y, lowest digit first, six bits each.
// Values above 0x800000 are negative: 0x800001 gives 0x800000 - 0x800001 = -1. 0x800000 itself
// stays positive, +8,388,608.
TEST(PointString, Tokens) {
    struct Case {
        const char* name;
        const char* token;
        bool absolute;
        // Zero means success and -1 a token that is too short. A bad digit gives -(10 + index) in
        // x and -(20 + index) in y, so '!' at x digit 2 gives -12.
        int result;
        int x, y;  // the running point after it, from (10, 20)
    } cases[] = {
        {"relative +1, 0", "BAAAAAAA", false, 0, 11, 20},
        {"v = 0xFFFFFF is -8,388,607", "////AAAA", false, 0, 10 - 8388607, 20},
        {"v = 0x800000 is +8,388,608", "AAAgAAAA", false, 0, 10 + 8388608, 20},
        {"v = 0x800001 is -1", "BAAgBAAg", false, 0, 9, 19},
        {"bad x digit 2", "BA!AAAAA", false, -12, 10, 20},
        {"bad y digit 1", "AAAAA~AA", false, -21, 10, 20},
        {"byte above 0x7F",
         "AAAA\xC3\xA9"
         "AA",
         false, -20, 10, 20},
        {"too short", "AAAAAAA", false, -1, 10, 20},
        {"absolute zero", "=AAAAAAAAAAAA", true, 0, 0, 0},
        {"absolute: the sixth digit keeps its low two bits", "=AAAAA/BAAAAA", true, 0, int32_t(0xC0000000u), 1},
        {"absolute bad y digit 0", "=AAAAAA!AAAAA", true, -20, 10, 20},
        {"absolute too short", "=AAAAAAAAAAA", true, -1, 10, 20},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case starts from a fresh (10, 20): relative tokens add to it, absolute ones replace
        // it, and a token that fails must leave both coordinates as they were.
        _VPoint pt{10, 20};
        EXPECT_EQ(k.absolute ? DecodeAbsPoint(k.token, &pt) : DecodeDeltaPoint(k.token, &pt), k.result);
        EXPECT_EQ(pt.x, k.x);
        EXPECT_EQ(pt.y, k.y);
    }
}

// With type 1 the text is a single absolute point. With types 2 and 3 it has three segments split
// by '|': two box corners, then the geometry, opened by '-' for type 2 and '*' for type 3. The
// running point starts at (0, 0), not at a box corner, so "-BAAAAAAA;" yields (1, 0).
TEST(PointString, ParseString) {
    const std::string corner = ".=BAAAAACAAAAA;";  // (1, 2), 15 characters
    struct Case {
        const char* name;
        std::string text;
        int type;
        int result;
        P parts;
        tagMBR mbr;
    } cases[] = {
        {"single point, zero box", ".=AAAAAAAAAAAA;", 1, 1, {{{0, 0}}}, {0, 0, 0, 0}},
        {"single point needs type 1", ".=AAAAAAAAAAAA;", 2, 0, {}, {0, 0, 0, 0}},
        {"single point too short", ".=AAAAAAAAAAA", 1, 0, {}, {0, 0, 0, 0}},
        {"line with box", corner + "|.=DAAAAAEAAAAA;|-=AAAAAAAAAAAABAAAAAAA;", 2, 1, {{{0, 0}, {1, 0}}}, {1, 2, 3, 4}},
        {"first corner 15 long, second longer",
         corner + "|.=DAAAAAEAAAAA;;;|-BAAAAAAA;",
         2,
         1,
         {{{1, 0}}},
         {1, 2, 3, 4}},
        {"neither corner 15 long", ".=BAAAAACAAAAA|.=DAAAAAEAAAAA|-BAAAAAAA;", 2, 0, {}, {0, 0, 0, 0}},
        {"two segments", corner + "|-BAAAAAAA;", 2, 0, {}, {0, 0, 0, 0}},
        {"four segments", corner + "|" + corner + "|-BAAAAAAA;|", 2, 0, {}, {0, 0, 0, 0}},
        {"bad second corner keeps the first", corner + "|.=D!AAAAEAAAAA|-BAAAAAAA;", 2, 0, {}, {1, 2, 0, 0}},
        {"tokens without a closing ';' add no part",
         corner + "|" + corner + "|-BAAAAAAABAAAAAAA",
         2,
         1,
         {},
         {1, 2, 1, 2}},
        {"';' twice: one point, then an empty part",
         corner + "|" + corner + "|-BAAAAAAA;;",
         2,
         1,
         {{{1, 0}}, {}},
         {1, 2, 1, 2}},
        {"running point carries across parts",
         corner + "|" + corner + "|*BAAAAAAA;BAAAAAAA;",
         3,
         1,
         {{{1, 0}}, {{2, 0}}},
         {1, 2, 1, 2}},
        {"polyline string parsed as polygon", corner + "|" + corner + "|-BAAAAAAA;", 3, 0, {}, {1, 2, 1, 2}},
        {"parts before a bad token stay",
         corner + "|" + corner + "|-BAAAAAAA;B!AAAAAA;",
         2,
         0,
         {{{1, 0}}},
         {1, 2, 1, 2}},
        {"cut-off token", corner + "|" + corner + "|-BAAAAAAA;BAAA", 2, 0, {{{1, 0}}}, {1, 2, 1, 2}},
        {"geometry string of one character", corner + "|" + corner + "|-", 2, -1, {}, {1, 2, 1, 2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Starting with a part at (5, 5) shows that a parse first drops the old content: strings
        // refused at the outset expect no parts and a zero box, not the old point.
        CComplexPt g(5, 5);
        EXPECT_EQ(g.ParseString(k.text.c_str(), k.type), k.result);
        EXPECT_EQ(g.GetType(), k.type);  // set even when the parse fails
        EXPECT_EQ(Parts(g), k.parts);
        tagMBR m = g.GetMBR();
        EXPECT_EQ(m.minx, k.mbr.minx);
        EXPECT_EQ(m.miny, k.mbr.miny);
        EXPECT_EQ(m.maxx, k.mbr.maxx);
        EXPECT_EQ(m.maxy, k.mbr.maxy);
    }
    CComplexPt g(5, 6);
    EXPECT_EQ(g.ParseString(nullptr, 1), 0);
    EXPECT_EQ(g.GetType(), 1);  // untouched
    EXPECT_EQ(g.GetPoint(0, 0).y, 6);
}

TEST(ComplexPt, ValueSemantics) {
    CComplexPt a(7, 8);
    EXPECT_EQ(a.GetType(), CComplexPt::kPoint);
    EXPECT_EQ(a.GetMBR().maxx, 7);
    CVPointArray pts;
    pts.SetAtGrow(0, _VPoint{1, 2});
    pts.SetAtGrow(1, _VPoint{3, 4});
    EXPECT_EQ(a.AddPart(&pts), 1);
    EXPECT_EQ(a.AddPart(nullptr), 0);
    pts[0] = _VPoint{99, 99};  // the part is a copy
    EXPECT_EQ(a.GetPoint(1, 0).x, 1);
    CComplexPt b;
    // The assignment must copy the parts themselves; if b shared them with a, the Clear on the
    // next line would empty b too.
    b = a;
    a.Clear();
    EXPECT_EQ(a.GetPartCount(), 0);
    EXPECT_EQ(a.GetType(), 0);
    EXPECT_EQ(b.GetPartCount(), 2);
    EXPECT_EQ(b.GetPoint(1, 1).y, 4);
    b = b;
    EXPECT_EQ(b.GetPartCount(), 2);
    // Out of range reads.
    EXPECT_EQ(b.GetPart(2), nullptr);
    EXPECT_EQ(b.GetPart(-1), nullptr);
    EXPECT_EQ(b.GetPartPointCount(5), 0);
    EXPECT_EQ(b.GetPoint(1, 2).x, 0);
    EXPECT_EQ(b.GetPoint(-1, 0).y, 0);
}

// A simplified part has at least three points: when only the two ends remain, the last is written
// twice. A one-point part yields no output part.
TEST(Simplify, PartsByZoomLevel) {
    auto part = [](std::vector<std::pair<int, int>> pts) {
        CVPointArray a;
        for (auto [x, y] : pts) a.SetAtGrow(a.GetSize(), _VPoint{x, y});
        return a;
    };
    // Level 18: tolerance 4, so interior points within 400 units of the chord go.
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> in;
        int level;
        std::vector<std::pair<int, int>> out;  // empty: no part added
    } cases[] = {
        {"two points become three", {{0, 0}, {10, 10}}, 18, {{0, 0}, {10, 10}, {10, 10}}},
        {"all interior within tolerance: first, last, last",
         {{0, 0}, {500, 399}, {1000, -399}, {2000, 0}},
         18,
         {{0, 0}, {2000, 0}, {2000, 0}}},
        {"a point at exactly the tolerance stays",
         {{0, 0}, {500, 400}, {1000, 0}},
         18,
         {{0, 0}, {500, 400}, {1000, 0}}},
        {"lower level, larger tolerance", {{0, 0}, {500, 400}, {1000, 0}}, 17, {{0, 0}, {1000, 0}, {1000, 0}}},
        {"one point is skipped", {{3, 3}}, 18, {}},
        {"beyond the ends: distance to the nearer end",
         {{0, 0}, {-500, 0}, {1000, 0}},
         18,
         {{0, 0}, {-500, 0}, {1000, 0}}},
        {"coinciding ends: distance to the end", {{0, 0}, {300, 300}, {0, 0}}, 18, {{0, 0}, {300, 300}, {0, 0}}},
    };
    // Distances are to the chord as a segment, not as an endless line. (-500, 0) lies on the line
    // through (0, 0) and (1000, 0), yet is 500 from the nearer end and stays at a limit of 400.
    // With both ends at (0, 0), the point (300, 300) is about 424 away and stays too.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CComplexPt src, dst;
        CVPointArray p = part(k.in);
        src.AddPart(&p);
        EXPECT_EQ(SimplifyComplexPt(&src, k.level, &dst), k.out.empty() ? 0 : 1);
        EXPECT_EQ(Parts(dst), k.out.empty() ? P{} : P{k.out});
    }
    // The source has type 1 and a box maximum of 1, so the zeros checked in dst show that a
    // refused call copies neither.
    CComplexPt src(1, 1), dst;
    EXPECT_EQ(SimplifyComplexPt(&src, 0, &dst), 0);
    EXPECT_EQ(SimplifyComplexPt(&src, 19, &dst), 0);
    EXPECT_EQ(SimplifyComplexPt(nullptr, 5, &dst), 0);
    EXPECT_EQ(dst.GetType(), 0);
    EXPECT_EQ(dst.GetMBR().maxx, 0);
    EXPECT_DOUBLE_EQ(SimplifyTolerance(3, 2), 32.0);
    EXPECT_DOUBLE_EQ(SimplifyTolerance(0, 1), 100.0);
    EXPECT_DOUBLE_EQ(SimplifyTolerance(0, 0), 100.0);
    EXPECT_DOUBLE_EQ(SimplifyTolerance(5, 7), 100.0);
}

namespace {

// The textbook recursion, kept here as the reference for the iterative version.
void ReferenceDp(const std::vector<_VPoint>& p, int first, int last, double limit, std::vector<int>& keep) {
    if (first + 1 >= last) return;
    // Starting below any possible distance lets even a point lying on the chord be chosen, so far
    // ends up strictly between first and last.
    double best = -1;
    int far = first;
    for (int i = first + 1; i < last; ++i) {
        // The value is a squared distance, which is why the caller passes 400 * 400 as the limit.
        double d = PointSegmentDistance(p[size_t(i)], p[size_t(first)], p[size_t(last)]);
        // On a tie the earlier point wins. The split point decides which points survive, so the
        // iterative version has to break ties the same way to match.
        if (d > best) best = d, far = i;
    }
    // The point at far needs no mark: keep starts as all ones, and only the else branch clears
    // entries. Equality counts as far enough, so a point at exactly the tolerance stays.
    if (best >= limit) {
        ReferenceDp(p, first, far, limit, keep);
        ReferenceDp(p, far, last, limit, keep);
    } else {
        for (int i = first + 1; i < last; ++i) keep[size_t(i)] = 0;
    }
}

}  // namespace

TEST(Simplify, SameResultAsTheRecursionAndNoDepthLimit) {
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        std::vector<_VPoint> pts;
        CVPointArray src;
        int x = 0, y = 0;
        for (int i = 0; i < 300; ++i) {
            x += int(rng() % 2000) - 500, y += int(rng() % 2000) - 1000;
            pts.push_back({x, y});
            src.SetAtGrow(i, pts.back());
        }
        std::vector<int> keep(pts.size(), 1);
        ReferenceDp(pts, 0, int(pts.size()) - 1, 400.0 * 400.0, keep);
        CVPointArray out;
        int n = SimplifyPointArray(src, out, 4);
        std::vector<std::pair<int, int>> want, got;
        for (size_t i = 0; i < pts.size(); ++i)
            if (keep[i]) want.push_back({pts[i].x, pts[i].y});
        // Repeats the last point as the simplifier does when only the two ends are left.
        if (want.size() == 2) want.push_back(want.back());
        for (int i = 0; i < out.GetSize(); ++i) got.push_back({out[i].x, out[i].y});
        EXPECT_EQ(n, int(want.size()));
        EXPECT_EQ(got, want);
    }
    // Points along a parabola opening away from the chord: the farthest point is always next to an end,
    // which would nest the recursion once per point.
    CVPointArray steep, out;
    const int n = 200000;
    // The square of i reaches about 4e10, so it is taken in 64 bits. The largest y is 1,999,980 *
    // 1000 = 1,999,980,000, which still fits in int32_t.
    for (int i = 0; i < n; ++i) steep.SetAtGrow(i, _VPoint{i * 1000, int32_t(int64_t(i) * i / 20000 * 1000)});
    // What matters is that the call returns at all: a recursion some 200,000 levels deep could
    // exhaust the stack.
    EXPECT_GT(SimplifyPointArray(steep, out, 0.01), 2);
}
