// Drawing of elements by kind and style: table lookups at their bounds, pins standing on their point and
// centred markers, the key point's circle and direction mark, line opacity, surfaces needing their
// outline style, icon formats and bad icon files, resident and released icons.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/map/CDataDisp.h"
#include "tests/engine/overlay/DrawingFixture.h"
#include "tests/engine/overlay/OverlayHelpers.h"
#include "tests/support/SourceDir.h"

using namespace zazengine;

namespace {

// Draws single elements through the fixture's display onto an off-screen canvas and judges the
// outcome mainly by reading pixels back. A test either probes chosen pixels against the background
// colour or paints the expected figure by hand on a second canvas and compares the whole images.
// Styles are edited in place through the pointers that the lookups hand out, so a change holds for
// the later draws of the same test; the next test starts with a new fixture and new tables. In the
// elements made here, kind and style choose the table entry, and an angle of -1 stands for no
// direction.
CGeoElement element(int kind, int style, CComplexPt geometry, int angle = -1) {
    CGeoElement e;
    e.attr.kind = kind;
    e.attr.style = style;
    e.attr.angle = angle;
    e.geometry = geometry;
    return e;
}

}  // namespace

using DataDisp = DrawingTest;

TEST_F(DataDisp, LookupsAtEachTablesBaseAndEnd) {
    CDrawParam& p = display.param;
    struct Case {
        const char* table;
        int code;
        bool found;
    };
    for (Case c : {Case{"point", 0, false}, Case{"point", 1, true}, Case{"point", 24, true}, Case{"point", 25, false},
                   Case{"line", 59, false}, Case{"line", 60, true}, Case{"line", 68, true}, Case{"line", 69, false},
                   Case{"surface", 59, false}, Case{"surface", 60, true}, Case{"surface", 61, false},
                   Case{"text", 29, false}, Case{"text", 30, true}, Case{"text", 31, true}, Case{"text", 32, false}}) {
        const std::string t = c.table;
        // The lookups return four different pointer types. Casting each to const void* gives the
        // conditional expression one type, and the test needs no more than null or not null.
        const void* s = t == "point"     ? static_cast<const void*>(p.GetPointStyle(c.code))
                        : t == "line"    ? static_cast<const void*>(p.GetLineStyle(c.code))
                        : t == "surface" ? static_cast<const void*>(p.GetSurfaceStyle(c.code))
                                         : static_cast<const void*>(p.GetTextStyle(c.code));
        EXPECT_EQ(s != nullptr, c.found) << t << " " << c.code;
    }
    Canvas canvas;
    const CGeoElement below = element(kElemLine, 59, overlay::Line({{10, 10}, {100, 100}}));
    display.DrawElement(&canvas.dc, &below);
    EXPECT_TRUE(canvas.blank()) << "59 is below the line table";
    // Style 61 lies inside the line table's range, so a blank canvas here shows that the unknown
    // kind is refused, not the style.
    const CGeoElement kind9 = element(9, 61, overlay::Line({{10, 10}, {100, 100}}));
    display.DrawElement(&canvas.dc, &kind9);
    display.DrawElement(&canvas.dc, nullptr);
    // With a null context nothing could reach the canvas anyway; this call passes by returning
    // normally.
    display.DrawElement(nullptr, &kind9);
    EXPECT_TRUE(canvas.blank());

    EXPECT_EQ(display.Reset(), 1);
    EXPECT_EQ(p.GetPointStyle(1), nullptr);
    // The same style number as in the kind 9 case, now with a valid kind: only the emptied table
    // can keep the canvas blank.
    const CGeoElement line = element(kElemLine, 61, overlay::Line({{10, 10}, {100, 100}}));
    display.DrawElement(&canvas.dc, &line);
    EXPECT_TRUE(canvas.blank()) << "no styles after a reset";
}

TEST_F(DataDisp, PinsStandOnTheirPointOthersAreCentred) {
    Canvas canvas;
    // Style 22: the single-POI pin, 22 x 32, from the BMP file (opaque): rows y - 32 .. y - 1.
    const CGeoElement pin = element(kElemPoint, 22, CComplexPt(100, 100));
    display.DrawElement(&canvas.dc, &pin);
    // With the point at y = 100 the last pin row is 99 and the first is 100 - 32 = 68. Row 100,
    // the point's own, and row 67 stay background.
    EXPECT_NE(canvas.at(100, 99), Canvas::kBackground);
    EXPECT_NE(canvas.at(100, 68), Canvas::kBackground);
    EXPECT_EQ(canvas.at(100, 100), Canvas::kBackground);
    EXPECT_EQ(canvas.at(100, 67), Canvas::kBackground);
    // Across, the 22 columns are split about the point: 100 - 11 = 89 is the first and 110 the
    // last, so 88 and 111 are outside. Row 80 lies well within the pin.
    EXPECT_NE(canvas.at(89, 80), Canvas::kBackground);
    EXPECT_EQ(canvas.at(88, 80), Canvas::kBackground);
    EXPECT_EQ(canvas.at(111, 80), Canvas::kBackground);

    // Style 12: a 16 x 16 marker centred on its point.
    canvas.clear();
    const CGeoElement marker = element(kElemPoint, 12, CComplexPt(50, 50));
    display.DrawElement(&canvas.dc, &marker);
    EXPECT_NE(canvas.at(50, 50), Canvas::kBackground);
    // Centred, 16 rows run from 50 - 8 = 42 to 57. The probes 43 and 56 lie one row inside those
    // edges, 41 and 58 one row outside.
    EXPECT_NE(canvas.at(50, 43), Canvas::kBackground);
    EXPECT_NE(canvas.at(50, 56), Canvas::kBackground);
    EXPECT_EQ(canvas.at(50, 41), Canvas::kBackground);
    EXPECT_EQ(canvas.at(50, 58), Canvas::kBackground);
}

TEST_F(DataDisp, KeyPointCircleAndDirectionMarkArePixelExact) {
    // The radius is read from the style, so the hand-drawn figure follows a change of the style's
    // width.
    const int r = display.param.GetPointStyle(20)->width;
    for (int angle : {0, 90, 210}) {
        Canvas drawn, expected;
        const CGeoElement key = element(kElemPoint, 20, CComplexPt(60, 70), angle);
        display.DrawElement(&drawn.dc, &key);

        // The same figure drawn by hand: circle of radius r, then the three-point mark at 0.6 r.
        tagVPen* oldPen = expected.dc.SelectPen(display.pen.GetHandle());
        tagVBrush* oldBrush = expected.dc.SelectBrush(display.brush.GetHandle());
        expected.dc.Ellipse(60 - r, 70 - r, 60 + r, 70 + r, 255);
        // Truncated, not rounded: one pixel of difference in d would already fail the exact
        // comparison.
        const int d = int(0.6 * r);
        // Turns a bearing, clockwise from straight up, into a pixel. As y grows downwards the
        // cosine is subtracted: 0 degrees gives (60, 70 - d) and 90 degrees gives (60 + d, 70).
        auto v = [&](double deg) {
            const double t = deg * M_PI / 180;
            return _VPoint{int(60 + d * std::sin(t)), int(70 - d * std::cos(t))};
        };
        // The tip comes second, so the open line draws two strokes that meet at it. For angle 90
        // the bearings are 330, 90 and 210.
        const _VPoint mark[3] = {v(angle + 240), v(angle), v(angle + 120)};
        expected.dc.Polyline(mark, 3, 255);
        expected.dc.SelectPen(oldPen);
        expected.dc.SelectBrush(oldBrush);
        EXPECT_EQ(drawn.pixels(), expected.pixels()) << angle;
        // Two empty canvases would also compare equal, so the drawn one must hold something.
        EXPECT_FALSE(drawn.blank());
    }
}

TEST_F(DataDisp, LineOpacityAndSurfaceOutline) {
    tagLineStyle& half = *display.param.GetLineStyle(64);
    half.color = 0xFF00FF00;
    half.width = 3;
    half.opacity = 0.5f;
    for (float opacity : {1.0f, 0.5f}) {
        half.opacity = opacity;
        Canvas drawn, expected;
        const CGeoElement line = element(kElemLine, 64, overlay::Line({{10, 100}, {190, 100}, {190, 20}}));
        display.DrawElement(&drawn.dc, &line);
        CVPen pen;
        pen.CreatePen(0, 3, 0xFF00FF00);
        tagVPen* old = expected.dc.SelectPen(pen.GetHandle());
        const _VPoint pts[3] = {{10, 100}, {190, 100}, {190, 20}};
        // The opacity becomes an alpha by truncation: 1.0 gives 255 and 0.5 gives 127, not 128.
        expected.dc.Polyline(pts, 3, int(opacity * 255));
        expected.dc.SelectPen(old);
        EXPECT_EQ(drawn.pixels(), expected.pixels()) << opacity;
        if (opacity == 1.0f) {
            EXPECT_EQ(drawn.at(100, 100), 0xFF00FF00u);
        }
        if (opacity == 0.5f) {
            // The pixel lies on the horizontal stroke; at half opacity it is mixed with the black
            // background and can't keep the pure line colour.
            EXPECT_NE(drawn.at(100, 100), 0xFF00FF00u);
        }
    }

    Canvas canvas;
    CComplexPt square = overlay::Line({{20, 20}, {80, 20}, {80, 80}, {20, 80}});
    square.SetType(CComplexPt::kPolygon);
    const CGeoElement surface = element(kElemSurface, 60, square);
    display.DrawElement(&canvas.dc, &surface);
    // The point is inside the square and away from its edges, so it takes the fill to colour it.
    EXPECT_NE(canvas.at(50, 50), Canvas::kBackground);
    canvas.clear();
    display.param.GetSurfaceStyle(60)->outline = 99;  // no such line style
    display.DrawElement(&canvas.dc, &surface);
    // A missing outline style suppresses the whole surface, its fill included.
    EXPECT_TRUE(canvas.blank());
}

TEST_F(DataDisp, IconFormatsFilesAndResidency) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / ("icons-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::copy_file((fs::path(td::sourceDir()) / "resources/mapicons") / "pin1.png", dir / "a.png",
                  fs::copy_options::overwrite_existing);
    fs::copy_file((fs::path(td::sourceDir()) / "resources/mapicons") / "single.bmp", dir / "b.bmp",
                  fs::copy_options::overwrite_existing);
    std::ofstream(dir / "broken.png", std::ios::binary) << "\x89PNG\r\n\x1a\n garbage";
    std::ofstream(dir / "cut.bmp", std::ios::binary) << "BM\x10\0\0\0";
    CIconStore icons;
    icons.SetFolder(CVString((dir.string() + "/").c_str()));
    // The third argument is the resident flag and the fourth the format, 1 for PNG and 0 for BMP,
    // as the checks below show. Icon 3 names a readable file but the unknown format 2.
    icons.AddIcon(1, CVString("a.png"), 0, 1);
    icons.AddIcon(2, CVString("b.bmp"), 1, 0);
    icons.AddIcon(3, CVString("a.png"), 1, 2);
    icons.AddIcon(4, CVString("missing.png"), 1, 1);
    icons.AddIcon(5, CVString("broken.png"), 1, 1);
    icons.AddIcon(6, CVString("cut.bmp"), 1, 0);
    int w = 0, h = 0, f = -1;
    ASSERT_NE(icons.GetIcon(1, &w, &h, &f), nullptr);
    EXPECT_EQ(w, 22);
    EXPECT_EQ(h, 32);
    EXPECT_EQ(f, 1);
    ASSERT_NE(icons.GetIcon(2, &w, &h, &f), nullptr);
    EXPECT_EQ(f, 0);
    EXPECT_EQ(w, 22);
    // Unknown format, missing file, broken file, cut file and a number never added: each gives
    // null.
    for (uint16_t bad : {3, 4, 5, 6, 77}) EXPECT_EQ(icons.GetIcon(bad, &w, &h, &f), nullptr) << bad;

    // Not resident: released after use, loaded again next time; resident: loaded once.
    icons.ReleaseIcon(1);
    icons.ReleaseIcon(2);
    EXPECT_EQ(icons.IsLoaded(1), 0);
    EXPECT_EQ(icons.IsLoaded(2), 1);
    const int loads = icons.GetLoadCount();
    icons.GetIcon(2, nullptr, nullptr, nullptr);
    // Load counts are compared with a remembered value, because the checks above have already
    // loaded icons.
    EXPECT_EQ(icons.GetLoadCount(), loads);
    icons.GetIcon(1, nullptr, nullptr, nullptr);
    EXPECT_EQ(icons.GetLoadCount(), loads + 1);

    // A point style whose icon cannot be read draws nothing.
    man.m_pIconStore = &icons;
    display.param.GetPointStyle(12)->icon = 5;
    Canvas canvas;
    const CGeoElement marker = element(kElemPoint, 12, CComplexPt(50, 50));
    display.DrawElement(&canvas.dc, &marker);
    EXPECT_TRUE(canvas.blank());
    // The manager holds a plain pointer to the local store, which must be gone before that store
    // leaves scope.
    man.m_pIconStore = nullptr;
    // The style gets its usual icon back, so the blank canvas below is due to the missing store
    // and not to icon 5.
    display.param.GetPointStyle(12)->icon = 12;
    display.DrawElement(&canvas.dc, &marker);
    EXPECT_TRUE(canvas.blank()) << "no icon store";
    fs::remove_all(dir);
}

TEST_F(DataDisp, ResidentIconsAreNotReloadedPerFrame) {
    Canvas canvas;
    const CGeoElement marker = element(kElemPoint, 3, CComplexPt(50, 50));
    for (int frame = 0; frame < 5; ++frame) display.DrawElement(&canvas.dc, &marker);
    // The store is new for this test, so the count starts at zero and the first of the five frames
    // accounts for the one load.
    EXPECT_EQ(store.GetLoadCount(), 1);
}
