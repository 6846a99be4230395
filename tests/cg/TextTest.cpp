#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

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

// Caret stops are cluster boundaries as the layout sees them: one per CJK character, a letter with its
// combining mark as one, an emoji with its modifier as one; broken bytes stand one each.
TEST(Text, CaretStopsFallBetweenCharacterClusters) {
    struct Case {
        std::string text;
        std::vector<std::size_t> stops;
    } cases[] = {
        {"", {0}},
        {"ab", {0, 1, 2}},
        {"商贸", {0, 3, 6}},
        {"e\u0301x", {0, 3, 4}},                    // e + combining acute, then x
        {"a\U0001F44D\U0001F3FDb", {0, 1, 9, 10}},  // thumbs up with a skin tone
        {"a\n商", {0, 1, 2, 5}},
        {"\xff"
         "a",
         {0, 1, 2}},
    };
    for (const auto& c : cases) EXPECT_EQ(cg::caretStops(c.text), c.stops) << c.text;
}

// A point finds the nearest cluster boundary on the line under it; the caret's rectangle of the index
// found stands there again.
TEST(Text, APointFindsTheNearestCaretPosition) {
    auto f = font(14);
    const std::string mixed = "ab商贸cd";
    auto x = [&](std::size_t index) {
        return cg::caretRect(mixed, f, 0, cg::LineBreakMode::Clip, cg::TextAlignment::Left, index).origin.x;
    };
    struct Case {
        double px;
        std::size_t index;
    } cases[] = {
        {-20, 0},
        {x(1) - 1, 1},
        {x(1) + 1, 1},
        {(x(2) + x(5)) / 2 - 1, 2},  // left half of 商
        {(x(2) + x(5)) / 2 + 1, 5},  // right half of 商
        {x(8) - 1, 8},
        {x(10) + 50, 10},
    };
    for (auto c : cases) {
        auto p = cg::caretPositionAtPoint(mixed, f, 0, cg::LineBreakMode::Clip, cg::TextAlignment::Left, {c.px, 8});
        EXPECT_EQ(p.index, c.index) << c.px;
        EXPECT_FALSE(p.lineEnd);
    }
    // Centred text is found where it is drawn.
    auto centred = cg::caretRect("商贸", f, 200, cg::LineBreakMode::Clip, cg::TextAlignment::Center, 3);
    EXPECT_EQ(cg::caretPositionAtPoint("商贸", f, 200, cg::LineBreakMode::Clip, cg::TextAlignment::Center,
                                       {centred.origin.x + 2, 8})
                  .index,
              3u);
    EXPECT_EQ(cg::caretPositionAtPoint("", f, 200, cg::LineBreakMode::Clip, cg::TextAlignment::Left, {50, 8}).index,
              0u);
}

// Wrapped text: a line that wraps without a break has an end of its own for the caret, before the
// next line's first character; a paragraph's line ends before its break.
TEST(Text, WrappedLinesGiveTheCaretTheirStartAndEnd) {
    auto f = font(14);
    const double line = f->lineHeight();
    const std::string text = "资讯供应求购商家\n消息";  // 14 points a character: four to a line 60 wide
    const auto mode = cg::LineBreakMode::WordWrap;
    const auto left = cg::TextAlignment::Left;
    // The point past the end of the first line finds the wrap point, at that line's end.
    auto end = cg::caretPositionAtPoint(text, f, 60, mode, left, {59, line / 2});
    EXPECT_EQ(end, (cg::CaretPosition{12, true}));
    cg::Rect atEnd = cg::caretRect(text, f, 60, mode, left, end);
    EXPECT_NEAR(atEnd.origin.y, 0, 0.5);
    EXPECT_NEAR(atEnd.origin.x, 56, 1);
    cg::Rect atStart = cg::caretRect(text, f, 60, mode, left, 12);
    EXPECT_NEAR(atStart.origin.y, line, 0.5);
    EXPECT_NEAR(atStart.origin.x, 0, 0.5);

    struct Case {
        cg::CaretPosition at;
        std::size_t start, end;
        bool wraps;
    } cases[] = {
        {{0, false}, 0, 12, true},    {{12, true}, 0, 12, true},    {{12, false}, 12, 24, false},
        {{18, false}, 12, 24, false}, {{25, false}, 25, 31, false}, {{31, false}, 25, 31, false},
    };
    for (auto c : cases) {
        auto span = cg::lineSpanAt(text, f, 60, mode, left, c.at);
        EXPECT_EQ(span.start, c.start) << c.at.index;
        EXPECT_EQ(span.end, c.end) << c.at.index;
        EXPECT_EQ(span.wraps, c.wraps) << c.at.index;
    }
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
