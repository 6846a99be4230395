/*
 * Checks the colour helpers: normalising and parsing hex and CSS texts, writing colours back as
 * texts, and the shared table of named colours. The parsing and formatting tests stand alone,
 * comparing strings directly and colours through a macro that reads their four components. The
 * table tests run in a fixture that empties the table around each test, because the setters and
 * file loaders leave their entries in it for later calls. For file loading they write small plist
 * and JSON files to a temporary folder and look at which entries end up in the table.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/UIColorHelpers.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/String.h"

namespace {

struct Rgba {
    double r, g, b, a;
};

// A null colour leaves all four values at -1, which no test here expects of a component.
Rgba components(const ns::Ref<ui::Color>& c) {
    Rgba out{-1, -1, -1, -1};
    if (c) c->getRed(&out.r, &out.g, &out.b, &out.a);
    return out;
}

// The colour expression is evaluated once, into c_, so a call that parses or creates a colour runs
// a single time. The ASSERT returns from the enclosing function on a null colour, so the macro
// fits only functions returning void. The do/while makes it one statement, to be ended with a
// semicolon.
#define EXPECT_RGBA(color, R, G, B, A) \
    do {                               \
        auto c_ = (color);             \
        ASSERT_TRUE(c_);               \
        Rgba v_ = components(c_);      \
        EXPECT_NEAR(v_.r, (R), 1e-6);  \
        EXPECT_NEAR(v_.g, (G), 1e-6);  \
        EXPECT_NEAR(v_.b, (B), 1e-6);  \
        EXPECT_NEAR(v_.a, (A), 1e-6);  \
    } while (0)

TEST(HexColorString, NormalisesShortTexts) {
    struct Case {
        std::optional<std::string> in, out;
    };
    // Two or three digits are repeated up to six and an opaque FF is added: "0x12" gives 12 12 12
    // FF. The digits keep their case while the added FF is upper case. A text without a "#" or
    // "0x" prefix, or with nothing after it, gives no result.
    const Case cases[] = {
        {"#ff0000", "0xff0000FF"},
        {"#abc", "0xabcabcFF"},  // the group repeats; single digits are not doubled
        {"0x12", "0x121212FF"},
        {"0xFF000080", "0xFF000080"},        // ten characters: unchanged
        {"0x123456789AB", "0x123456789AB"},  // longer: unchanged too
        {"#", std::nullopt},
        {"0x", std::nullopt},
        {"ff0000", std::nullopt},
        {"rgb(1,2,3)", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hexColorString(c.in), c.out) << c.in.value_or("(nil)");
    }
}

TEST(ColorWithString, HexAndCssTexts) {
    EXPECT_FALSE(colorWithString("ff0000"));
    EXPECT_RGBA(colorWithString("#ff0000"), 1, 0, 0, 1);
    // With eight digits the last pair is the alpha: 0x80 is 128, so 128 / 255.
    EXPECT_RGBA(colorWithString("0x00FF0080"), 0, 1, 0, 128 / 255.0);
    EXPECT_RGBA(colorWithString("rgb(255,128,0)"), 1, 128 / 255.0, 0, 1);
    // The CSS alpha is taken as written, while the three colour channels are divided by 255.
    EXPECT_RGBA(colorWithString("rgba(0,0,255,0.5)"), 0, 0, 1, 0.5);
    EXPECT_FALSE(colorWithString("rgb(255,128)"));
    EXPECT_FALSE(colorWithString("hsl(1,2,3)"));
    EXPECT_FALSE(colorWithString(std::nullopt));
    // Scanning stops at the first character that is not hex; nothing scanned gives 0.
    EXPECT_RGBA(colorWithHexString("#zz"), 0, 0, 0, 0);
    EXPECT_RGBA(colorWithHexRGB(0x336699), 0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0, 1);
    EXPECT_RGBA(colorWithHexRGBA(0x11223344), 0x11 / 255.0, 0x22 / 255.0, 0x33 / 255.0, 0x44 / 255.0);
    // Only the colour channels are on the 0 to 255 scale here: 51 / 255 is 0.2, while the alpha
    // 0.25 passes through undivided. The array form below follows the same rule.
    EXPECT_RGBA(colorWith8BitRed(255, 0, 51, 0.25f), 1, 0, 0.2, 0.25);
    const float parts[4] = {0, 255, 0, 1};
    EXPECT_RGBA(colorWith8BitRGBAColorComponents(parts), 0, 1, 0, 1);
}

TEST(RGBColorComponents, SplitsWithoutTrimming) {
    // Three parts get "1.0" appended as the alpha, so a successful split has four parts in these
    // cases. The space before the 2 stays in its part.
    EXPECT_EQ(RGBColorComponents("rgb(1, 2,3)"), (std::vector<std::string>{"1", " 2", "3", "1.0"}));
    EXPECT_EQ(RGBColorComponents("rgba(1,2,3,0.5)"), (std::vector<std::string>{"1", "2", "3", "0.5"}));
    // Five parts, a missing closing bracket and brackets in the wrong order each give no result
    // rather than a partial one.
    EXPECT_FALSE(RGBColorComponents("rgba(1,2,3,4,5)"));
    EXPECT_FALSE(RGBColorComponents("rgb(1,2,3"));
    EXPECT_FALSE(RGBColorComponents(")1,2,3("));
}

TEST(ColorTexts, FromColours) {
    auto red = ui::Color::colorWithRed(1, 0, 0, 1);
    EXPECT_EQ(hexStringValue(red), "0xFF0000FF");
    EXPECT_EQ(RGBAStringValue(red), "rgba(255,0,0,255)");
    // Channels are multiplied by 255 without rounding, so 0.5 is written as 127.5. The alpha is
    // scaled as well, which is why an opaque colour ends in 255 and not 1.
    EXPECT_EQ(RGBAStringValue(ui::Color::colorWithRed(0.5, 0, 0, 1)), "rgba(127.5,0,0,255)");
    // White-level colours are not device RGB: no text.
    EXPECT_FALSE(hexStringValue(ui::Color::whiteColor()));
    EXPECT_FALSE(RGBAStringValue(ui::Color::whiteColor()));
    EXPECT_FALSE(hexStringValue(nullptr));
    // Read back, the alpha is 255 as written (drawing treats it as opaque).
    EXPECT_RGBA(colorWithRGBAString(RGBAStringValue(red)), 1, 0, 0, 255);
}

// The colour table outlives a single test, so it is emptied before each one, against leftovers
// from elsewhere, and after it, so that nothing leaks out.
class NamedColors : public ::testing::Test {
  protected:
    void SetUp() override { resetColorsForTesting(); }
    void TearDown() override { resetColorsForTesting(); }
    std::string write(const std::string& name, const std::string& text) {
        auto dir = std::filesystem::path(ns::temporaryDirectory()) / "colors";
        std::filesystem::create_directories(dir);
        auto path = (dir / name).string();
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before its path is returned. Writing to a name used before replaces the
        // old text.
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(NamedColors, TableAccessors) {
    EXPECT_FALSE(primaryColor());
    setPrimaryColor(ui::Color::redColor());
    setSecondaryColor(ui::Color::blueColor());
    setTertiaryColor(ui::Color::greenColor());
    EXPECT_EQ(primaryColor(), colorNamed("primaryColor"));
    EXPECT_RGBA(secondaryColor(), 0, 0, 1, 1);
    EXPECT_RGBA(tertiaryColor(), 0, 1, 0, 1);
    // Setting a null colour for a name takes the entry away, and the accessor sees it because it
    // reads the same table.
    setColorForName(nullptr, "primaryColor");
    EXPECT_FALSE(primaryColor());
    EXPECT_EQ(wt_colors(), wt_colors());
}

TEST_F(NamedColors, SetColorsIsAllOrNothing) {
    auto good = ns::Dictionary::withStringPairs({{"a", ui::Color::redColor()}, {"b", ui::Color::blueColor()}});
    EXPECT_TRUE(setColors(good));
    EXPECT_TRUE(colorNamed("a"));
    // "c" is a valid colour but "d" is a string, and setColors does not parse strings. The whole
    // dictionary is refused, so "c" is absent and the count stays at the two entries of the good
    // one.
    auto bad = ns::Dictionary::withStringPairs({{"c", ui::Color::redColor()}, {"d", ns::str("#ff0000")}});
    EXPECT_FALSE(setColors(bad));
    EXPECT_FALSE(colorNamed("c"));
    EXPECT_EQ(wt_colors()->count(), 2u);
}

// A loader turns string values into colours and leaves out entries that are not strings or do not
// parse; such entries do not make the load fail.
TEST_F(NamedColors, FromFiles) {
    auto plist = write("colors.plist",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                       "<key>primaryColor</key><string>#336699</string>"
                       "<key>secondaryColor</key><string>rgb(255,0,0)</string>"
                       "<key>junk</key><string>nonsense</string>"
                       "<key>number</key><integer>3</integer>"
                       "</dict></plist>");
    EXPECT_TRUE(setColorsWithContentsOfFile(plist));
    EXPECT_RGBA(primaryColor(), 0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0, 1);
    EXPECT_RGBA(secondaryColor(), 1, 0, 0, 1);
    EXPECT_FALSE(colorNamed("junk"));
    EXPECT_FALSE(colorNamed("number"));
    // Emptying the table here lets the checks below, above all the count of 1, rest on the JSON
    // file alone.
    resetColorsForTesting();
    EXPECT_TRUE(setColorsWithContentsOfFile(
        write("colors.json", R"j({"primaryColor": "rgba(0,0,255,0.5)", "junk": "zz", "n": 1})j")));
    EXPECT_RGBA(primaryColor(), 0, 0, 1, 0.5);
    EXPECT_EQ(wt_colors()->count(), 1u);
    // Unlike a bad entry, a file that cannot be parsed, or whose top level is a list instead of a
    // dictionary, makes the whole load fail.
    EXPECT_FALSE(setColorsWithContentsOfFile(write("broken.json", R"j({"primaryColor": )j")));
    EXPECT_FALSE(setColorsWithContentsOfFile(write("list.json", R"j(["#ff0000"])j")));
    // Another extension is refused without reading (the file does not even exist).
    EXPECT_FALSE(setColorsWithContentsOfFile("/nonexistent/colors.txt"));
    // This file exists and holds valid JSON, so the extension alone decides the refusal.
    EXPECT_FALSE(setColorsWithContentsOfFile(write("colors.txt", "{}")));
    EXPECT_FALSE(setColorsWithContentsOfFile(
        write("array.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>")));
    EXPECT_FALSE(setColorsWithContentsOfFile("/nonexistent/colors.plist"));
}

}  // namespace

// Components outside 0..1 (an "rgba(" text's alpha is not divided, nothing is clamped) are written
// whole, however many digits they take.
TEST(ColorTexts, ComponentsOutsideTheRangeAreWrittenWhole) {
    // An alpha of 255 is scaled again: 255 * 255 is 65025, or FE01, four digits instead of two. A
    // red of -255 becomes -1 and then -255 again, written as the 32-bit two's complement FFFFFF01.
    // A reader of such a text cannot count on two digits per component.
    struct {
        const char* css;
        const char* hex;
    } cases[] = {
        {"rgba(255,0,0,255)", "0xFF0000FE01"},
        {"rgb(-255,0,0)", "0xFFFFFF010000FF"},
        {"rgba(0,0,0,-1)", "0x000000FFFFFF01"},
    };
    for (const auto& c : cases) EXPECT_EQ(hexStringValue(colorWithRGBAString(std::string(c.css))), c.hex) << c.css;
}
