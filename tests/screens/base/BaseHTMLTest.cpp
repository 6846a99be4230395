// The base screen's text helpers: its hex colours (alpha first), the plain-text flattener and the
// detail-page picture fitter, with pictures served by the image host (sized, stalled, missing) and
// hostile text that must finish quickly.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "screens/base/ZMBaseViewController.h"
#include "fakes/images/ImageHost.h"
#include "platform/ns/AppHome.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/graphics/ImageContext.h"

namespace {

// The number of digits left once every # is dropped, wherever it stands, picks the reading: three
// or six are opaque colours, four or eight begin with alpha. Other lengths, such as five or none,
// give transparent black. A single digit is doubled, so 8F00 reads as alpha 0x88, red 0xFF, green
// 0 and blue 0.
TEST(BaseColours, HexTextReadsByLengthWithAlphaFirst) {
    struct Case {
        const char* text;
        double r, g, b, a;
    };
    const Case cases[] = {
        {"#fff", 1, 1, 1, 1},
        {"FFF", 1, 1, 1, 1},
        {"8F00", 1, 0, 0, 0x88 / 255.0},
        {"#4581b8", 0x45 / 255.0, 0x81 / 255.0, 0xb8 / 255.0, 1},
        {"80FF0000", 1, 0, 0, 128 / 255.0},
        {"##ff#0000", 1, 0, 0, 1},
        {"12345", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},
        {"zz00zz", 0, 0, 0, 1},  // digits that do not scan give 0
        {"0g0000", 0, 0, 0, 1},  // only the leading digits count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Left unset on purpose of the check order: the ASSERT on getRed stops the test before an
        // unwritten component could be compared.
        double r, g, b, a;
        ASSERT_TRUE(ZMBaseViewController::colorWithHexString(c.text)->getRed(&r, &g, &b, &a));
        // Components are fractions of 255 held as doubles, so they are compared within a
        // tolerance.
        EXPECT_NEAR(r, c.r, 1e-9);
        EXPECT_NEAR(g, c.g, 1e-9);
        EXPECT_NEAR(b, c.b, 1e-9);
        EXPECT_NEAR(a, c.a, 1e-9);
    }
}

TEST(FlattenHTML, TagsLineBreakPairsAndNonBreakingSpacesGo) {
    struct Case {
        const char* html;
        const char* text;
    };
    // In the first case the tags go, then the CR LF pair and the &nbsp; entity, leaving "ab".
    // Other entities stay encoded, and white space is trimmed at the ends only, so the space
    // inside "x y" survives.
    const Case cases[] = {
        {"<p>a</p>\r\nb&nbsp;", "ab"},
        {"", ""},
        {" \t<b>x</b> y\t ", "x y"},
        {"a < b", "a < b"},  // no later ">": unchanged but for trimming
        {"a <b c", "a <b c"},
        {"\n<i>x</i>\n", "\nx\n"},  // line breaks other than CR LF stay
        {"<br/>&amp;&lt;", "&amp;&lt;"},
        {"<p class=\"q\">引</p>文", "引文"},
        {"<p>a</p><p>b</p>", "ab"},                 // a repeated tag goes everywhere at once
        {"\u3000\u3000<p>正文</p>\u3000", "正文"},  // ideographic spaces indent Chinese paragraphs
        {"\u00a0x\u00a0", "x"},                     // no-break spaces are white space too
        {"\u2003a b\u2009", "a b"},                 // so is every other space separator
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(ZMBaseViewController::flattenHTML(c.html), c.text);
    }
}

class WebViewFlatten : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string folder = ns::homeDirectory() + "/pictures";
        // The folder has to exist before the pictures are written, because std::ofstream does not
        // create directories.
        std::filesystem::create_directories(folder);
        // The two widths lie on either side of the 300 that the fitter allows: 600 must shrink,
        // 200 must stay.
        writePicture(folder + "/wide.png", 600, 300);
        writePicture(folder + "/narrow.png", 200, 100);
        host = std::make_unique<fakes::ImageHost>(folder);
        host->start();
        // One second and 8 MiB per picture (8 << 20 is 8388608 bytes); the short time keeps the
        // stalled-host test quick.
        ZMBaseViewController::setImageSizeLimitsForTesting(cg::ImageSourceURLLimits{1.0, std::size_t(8) << 20});
    }
    // The limits are set through a static call and would carry over into later tests, so the
    // override is removed.
    void TearDown() override { ZMBaseViewController::setImageSizeLimitsForTesting(std::nullopt); }

    static void writePicture(const std::string& path, double w, double h) {
        // Scale 1.0 makes points equal pixels, so the PNG really measures w by h. Nothing is
        // drawn, as only the size matters.
        ui::graphicsBeginImageContextWithOptions(cg::Size{w, h}, true, 1.0);
        auto image = ui::graphicsGetImageFromCurrentImageContext();
        ui::graphicsEndImageContext();
        auto png = ui::imagePNGRepresentation(image);
        // Binary mode keeps the PNG bytes intact, and the temporary stream closes at the end of
        // the statement, so the file is complete before the host starts.
        std::ofstream(path, std::ios::binary) << png->toString();
    }
    std::string img(const std::string& name, const std::string& query = {}) const {
        return "<img src=\"" + host->url(name, query) + "\">";
    }

    std::unique_ptr<fakes::ImageHost> host;
};

TEST_F(WebViewFlatten, PicturesWiderThanTheViewAreFittedToIt) {
    struct Case {
        std::string html, expected;
    };
    const std::string wide = img("wide.png");
    // A picture without size attributes is measured from the host, and both are inserted before
    // src. The width is written as a whole number and the height with six decimals: 300 * 300 /
    // 600 = 150.000000.
    const std::string fitted = "<img width=\"300\" height=\"150.000000\" src=\"" + host->url("wide.png") + "\">";
    const Case cases[] = {
        {"<p><img width=\"600\" height=\"400\" src=\"a.jpg\"></p>",
         "<p><img width=\"300\" height=\"200.000000\" src=\"a.jpg\"></p>"},
        {"<IMG height=\"400\" WIDTH=\"600\">", "<IMG height=\"200.000000\" WIDTH=\"300\">"},
        // Only the attribute values change: a 600 × 300 pair does not become 150 × 150.
        {"<img width=\"600\" height=\"300\">", "<img width=\"300\" height=\"150.000000\">"},
        {"<img width=\"200\" height=\"100\">", "<img width=\"200\" height=\"100\">"},
        {"<img width=\"\" height=\"400\">", "<img width=\"\" height=\"400\">"},
        {"<img width=\"600\" height=\"\">", "<img width=\"600\" height=\"\">"},
        {"a" + wide + "b" + wide, "a" + fitted + "b" + fitted},
        {img("narrow.png"), img("narrow.png")},
        {img("missing.png", "status=404"), img("missing.png", "status=404")},
        {"<img src=\"not an address\">", "<img src=\"not an address\">"},
        {"<p>no pictures</p>", "<p>no pictures</p>"},
    };
    // A tag with both sizes needs no download: 600 by 400 becomes 300 by 200, as 400 * 300 / 600 =
    // 200. An empty size, a 404 or an unusable address leaves the tag as it was.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(ZMBaseViewController::webViewflattenHTML(c.html), c.expected);
    }
}

TEST_F(WebViewFlatten, AStalledPictureHostCostsOneTimeOutAndChangesNothing) {
    const std::string html = img("wide.png", "stall=1");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ZMBaseViewController::webViewflattenHTML(html), html);
    // The fixture allows the picture one second, so five leaves room for a slow machine yet still
    // catches a wait without a limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(HostileHTML, FinishesQuicklyAndKeepsTheText) {
    struct Case {
        const char* what;
        std::string html;
    };
    std::string sizedNoise = "<img ";
    // No name is followed by an equals sign, so no size ever matches, while 4000 attribute names
    // over 34000 characters tempt a pattern to retry from each one.
    for (int i = 0; i < 2000; ++i) sizedNoise += "width height \"1\" ";
    const Case cases[] = {
        {"a megabyte of <", std::string(1 << 20, '<')},
        {"unterminated tags",
         [] {
             // The quote and the tag never close, so a scan for either end runs through all 100000
             // trailing characters.
             std::string s(20000, 'x');
             s += "<img src=\"a";
             return s.append(100000, 'y');
         }()},
        {"many tags",
         [] {
             std::string s;
             for (int i = 0; i < 20000; ++i) s += "<b>x</b>";
             return s;
         }()},
        {"backtracking-prone size attributes", sizedNoise + ">"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One clock covers both helpers, so the ten seconds are their joint limit for a case.
        const auto start = std::chrono::steady_clock::now();
        const std::string flat = ZMBaseViewController::flattenHTML(c.html);
        const std::string fitted = ZMBaseViewController::webViewflattenHTML(c.html);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        // Flattening only removes text, so the result can never be longer than the input.
        EXPECT_LE(flat.size(), c.html.size());
        // None of these inputs holds a size to shrink, so a shorter result would mean that the
        // fitter lost text.
        EXPECT_EQ(fitted.size() >= c.html.size(), true);
    }
}

}  // namespace
