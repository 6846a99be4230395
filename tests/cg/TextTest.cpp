#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/cg/Text.h"
#include "tests/cg/Support.h"
#include "tests/support/SourceDir.h"

namespace {

ns::Ref<cg::Font> font(double size, bool bold = false) { return cg::Font::create("", size, bold); }

const std::string kChinese = "资讯供应求购商家消息更多";
const std::string kParagraph =
    "本平台为企业提供供求信息发布与查询服务，商家可以在这里展示产品、联系客户并及时获取行业资讯和最新动态。";

// Measurements come from the one pinned font, so these figures hold on every machine.
TEST(Text, MeasuresFixedStringsTheSameEverywhere) {
    struct Case {
        std::string text;
        double size;
        bool bold;
        cg::Size expected;
    };
    const Case cases[] = {
        {"Hello, world", 14, false, {76, 17}},
        {kChinese, 14, false, {168, 17}},
        {kChinese, 14, true, {168, 17}},
        {"0123456789", 12, false, {67, 15}},
    };
    for (const auto& c : cases) {
        cg::Size s = cg::measureText(c.text, font(c.size, c.bold), cg::kSizeZero, cg::LineBreakMode::WordWrap);
        EXPECT_EQ(s, c.expected) << c.text << " " << c.size << " -> " << cg::stringFromSize(s);
        // The same again: nothing cached changes the answer.
        EXPECT_EQ(cg::measureText(c.text, font(c.size, c.bold), cg::kSizeZero, cg::LineBreakMode::WordWrap), s);
    }
}

TEST(Text, FontMetrics) {
    auto f = font(14);
    ASSERT_TRUE(f);
    EXPECT_GT(f->ascender(), 10);
    EXPECT_LT(f->descender(), 0);
    EXPECT_NEAR(f->lineHeight(), f->ascender() - f->descender(), 1.0);
    EXPECT_FALSE(cg::Font::create("", NAN, false));
    EXPECT_FALSE(cg::Font::create("", -3, false));
    EXPECT_FALSE(cg::Font::create("", INFINITY, false));
}

// Chinese text has no spaces: it wraps between any two characters, every line full but the last.
TEST(Text, ChineseParagraphWrapsAtTheWidth) {
    auto f = font(14);
    double line = f->lineHeight();
    cg::Size s = cg::measureText(kParagraph, f, {150, 1000}, cg::LineBreakMode::WordWrap);
    EXPECT_LE(s.width, 150);
    EXPECT_GE(s.width, 150 - 14);  // lines are full to within one character
    int lines = static_cast<int>(std::lround(s.height / line));
    EXPECT_EQ(lines, 6);
    // A height for two lines keeps two.
    cg::Size two = cg::measureText(kParagraph, f, {150, line * 2 + 1}, cg::LineBreakMode::TailTruncation);
    EXPECT_NEAR(two.height, std::ceil(line * 2), 1);
    // Less than a line still gives one.
    cg::Size one = cg::measureText(kParagraph, f, {150, 3}, cg::LineBreakMode::WordWrap);
    EXPECT_NEAR(one.height, std::ceil(line), 1);
}

TEST(Text, WordAndCharacterWrapping) {
    auto f = font(14);
    std::string words = "alpha beta gamma delta";
    cg::Size byWord = cg::measureText(words, f, {60, 1000}, cg::LineBreakMode::WordWrap);
    cg::Size byChar = cg::measureText(words, f, {60, 1000}, cg::LineBreakMode::CharacterWrap);
    EXPECT_LE(byWord.width, 60);
    EXPECT_LE(byChar.width, 60);
    EXPECT_LE(byChar.height, byWord.height);
    EXPECT_GT(byWord.height, f->lineHeight());
}

// Sizes are kept once measured: the same question gets the same answer, and a question that differs in
// any one thing that decides the size is measured afresh, not answered with a kept size.
TEST(Text, AKeptMeasureAnswersOnlyTheSameQuestion) {
    using cg::LineBreakMode;
    struct Question {
        const char* what;
        std::string text;
        double size;
        cg::Size within;
        LineBreakMode mode;
    };
    const Question base{"base", "alpha beta gamma delta epsilon", 14, {90, 0}, LineBreakMode::WordWrap};
    const Question others[] = {
        {"another text", "alpha beta", 14, {90, 0}, LineBreakMode::WordWrap},
        {"another size", base.text, 18, {90, 0}, LineBreakMode::WordWrap},
        {"narrower", base.text, 14, {60, 0}, LineBreakMode::WordWrap},
        {"fewer lines", base.text, 14, {90, 20}, LineBreakMode::WordWrap},
        {"by character", base.text, 14, {90, 0}, LineBreakMode::CharacterWrap},
    };
    auto measure = [](const Question& q) { return cg::measureText(q.text, font(q.size), q.within, q.mode); };
    const cg::Size first = measure(base);
    for (const auto& q : others) EXPECT_NE(measure(q), first) << q.what;
    EXPECT_EQ(measure(base), first);
}

TEST(Text, BadInputMeasuresNothing) {
    EXPECT_EQ(cg::measureText("abc", nullptr, cg::kSizeZero, cg::LineBreakMode::WordWrap), cg::kSizeZero);
    EXPECT_EQ(cg::measureText("", font(12), cg::kSizeZero, cg::LineBreakMode::WordWrap), cg::kSizeZero);
    EXPECT_EQ(cg::measureText("abc", font(12), {NAN, 10}, cg::LineBreakMode::WordWrap), cg::kSizeZero);
    EXPECT_EQ(cg::measureText("abc", font(12), {-5, 10}, cg::LineBreakMode::WordWrap), cg::kSizeZero);
    // Infinite constraints mean "unlimited".
    EXPECT_EQ(cg::measureText("abc", font(12), {INFINITY, INFINITY}, cg::LineBreakMode::WordWrap),
              cg::measureText("abc", font(12), cg::kSizeZero, cg::LineBreakMode::WordWrap));
    // Invalid UTF-8 is measured as replacement characters, not a crash.
    cg::Size s = cg::measureText("\xff\xfe abc", font(12), cg::kSizeZero, cg::LineBreakMode::WordWrap);
    EXPECT_GT(s.width, 0);
}

TEST(Text, DrawsOnlyInsideItsRectangle) {
    auto ctx = cg::Context::createBitmap(
        nullptr, 200, 60, 8, 0, cg::ColorSpace::deviceRGB(),
        static_cast<uint32_t>(cg::AlphaInfo::PremultipliedFirst) | cg::kBitmapByteOrder32Little);
    // Text draws in a y-down space, as the UI does.
    ctx->translateCTM(0, 60);
    ctx->scaleCTM(1, -1);
    ctx->setRGBFillColor(0, 0, 0, 1);
    auto f = font(14);
    cg::Size used = cg::drawText(*ctx, kParagraph, f, {10, 10, 100, f->lineHeight() * 2},
                                 cg::LineBreakMode::TailTruncation, cg::TextAlignment::Left);
    EXPECT_LE(used.height, std::ceil(f->lineHeight() * 2));
    auto img = ctx->createImage();
    int inside = 0, outside = 0;
    for (std::size_t y = 0; y < 60; ++y) {
        for (std::size_t x = 0; x < 200; ++x) {
            bool in = x >= 10 && x < 112 && y >= 10 && y < 10 + std::ceil(f->lineHeight() * 2) + 1;
            (in ? inside : outside) += img->pixel(x, y)[3] > 0;
        }
    }
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(cg::drawText(*ctx, "x", f, {0, 0, NAN, 10}, cg::LineBreakMode::WordWrap, cg::TextAlignment::Left),
              cg::kSizeZero);
}

}  // namespace

namespace {

std::string contentsOf(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program reads its fonts file from beside itself (the build puts a copy there), never from the
// checkout it was built in: a build moved with its resources draws the same.
TEST(Text, TheFontsFileTravelsWithTheProgram) {
    const std::string bundled = cg::bundledFontConfigFile();
    EXPECT_EQ(bundled, (std::filesystem::path(td::binaryDir()).parent_path() / "resources/fonts/fonts.conf").string());
    ASSERT_TRUE(std::filesystem::is_regular_file(bundled));
    EXPECT_EQ(contentsOf(bundled), contentsOf(td::sourceDir() + "/resources/fonts/fonts.conf"));
}

// Without its font configuration the text layer logs and measures and draws what it can; it
// never stops the process. Run in a child process: the configuration is read once per process.
TEST(TextDeathTest, MissingFontConfigurationIsSurvivable) {
    EXPECT_EXIT(
        {
            cg::setFontConfigFile("/nonexistent/fonts.conf");
            cg::Size s = cg::measureText("abc 资讯", font(12), {100, 100}, cg::LineBreakMode::WordWrap);
            auto ctx = cg::Context::createBitmap(nullptr, 50, 20, 8, 0, cg::ColorSpace::deviceRGB(),
                                                 static_cast<uint32_t>(cg::AlphaInfo::PremultipliedFirst));
            cg::drawText(*ctx, "abc", font(12), {0, 0, 50, 20}, cg::LineBreakMode::WordWrap, cg::TextAlignment::Left);
            std::exit(s.width >= 0 && s.height >= 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "cannot load the font configuration");
}

}  // namespace
