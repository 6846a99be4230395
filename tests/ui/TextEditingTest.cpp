// Editing at the caret in text fields and text views: where a tap puts the caret (Latin, CJK, an
// emoji cluster, bullets, an empty field, a field scrolled sideways), what the arrows, Home, End,
// Backspace and Delete do there, what typing inserts and which range the delegate is asked about, and
// how the text scrolls to keep the caret in sight.
#include <string>
#include <vector>

#include "InputFixture.h"
#include "platform/ns/Unicode.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/SyntheticInput.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/graphics/StringDrawing.h"

namespace {

using uitest::InputTest;

// A field at x 10 with a border: its text starts 7 points in.
constexpr double kFieldX = 10, kTextX = 17, kFieldY = 100, kFieldMidY = 115;

class TextEditingTest : public InputTest {
  protected:
    void TearDown() override {
        ui::Keyboard::resetForTesting();
        InputTest::TearDown();
    }
    ns::Ref<ui::TextField> field(double width, const std::string& text) {
        auto f = ui::makeView<ui::TextField>(cg::makeRect(kFieldX, kFieldY, width, 30));
        f->setBorderStyle(ui::TextBorderStyle::RoundedRect);
        f->setText(text);
        window->addSubview(f);
        return f;
    }
    ns::Ref<ui::TextView> textView(const std::string& text) {
        // The compose box's size and font.
        auto v = ui::makeView<ui::TextView>(cg::makeRect(10, 74, 300, 120));
        v->setFont(ui::Font::systemFontOfSize(16));
        v->setText(text);
        window->addSubview(v);
        return v;
    }
    double caretX(const ui::TextCaret& caret) {
        cg::Rect r = caret.bar()->superview()->convertRectToView(caret.bar()->frame(), window.get());
        return r.origin.x + r.size.width / 2;
    }
    double caretY(const ui::TextCaret& caret) {
        return caret.bar()->superview()->convertRectToView(caret.bar()->frame(), window.get()).origin.y;
    }
    // Each step a key: "<" Backspace, ">" Delete, "L" "R" "U" "D" arrows, "H" Home, "E" End; else typed.
    static void press(const std::vector<std::string>& keys) {
        for (const auto& k : keys) {
            if (k == "<")
                ui::Keyboard::deleteBackward();
            else if (k == ">")
                ui::Keyboard::deleteForward();
            else if (k == "L")
                ui::Keyboard::moveCaret(ui::CaretMove::Left);
            else if (k == "R")
                ui::Keyboard::moveCaret(ui::CaretMove::Right);
            else if (k == "U")
                ui::Keyboard::moveCaret(ui::CaretMove::Up);
            else if (k == "D")
                ui::Keyboard::moveCaret(ui::CaretMove::Down);
            else if (k == "H")
                ui::Keyboard::moveCaret(ui::CaretMove::LineStart);
            else if (k == "E")
                ui::Keyboard::moveCaret(ui::CaretMove::LineEnd);
            else
                ui::Keyboard::typeText(k);
        }
    }
};

const std::string kThumb = "\U0001F44D\U0001F3FD";  // an emoji with its skin tone: one cluster, four units

TEST_F(TextEditingTest, ATapPutsAFieldsCaretAtTheNearestCharacterBoundary) {
    struct Case {
        std::string text;
        bool secure;
        std::string before;  // what is shown before the boundary the tap aims at
        double dx;           // from that boundary
        std::size_t caret;
    } cases[] = {
        {"", false, "", 30, 0},
        {"ab商贸cd", false, "ab", 1, 2},
        {"ab商贸cd", false, "ab", -1, 2},
        {"ab商贸cd", false, "ab", 6, 2},     // the left half of 商
        {"ab商贸cd", false, "ab商", -5, 3},  // its right half
        {"ab商贸cd", false, "ab商贸", 2, 4},
        {"ab商贸cd", false, "ab商贸cd", 40, 6},  // past the end
        {"ab商贸cd", false, "", -6, 0},          // on the border, before the start
        {"商贸名录", false, "商贸", 0.5, 2},
        {"a" + kThumb + "b", false, "a" + kThumb, -2, 5},
        {"a" + kThumb + "b", false, "a", 3, 1},
        {"密码ab", true, "\u2022\u2022", 1, 2},
        {"密码ab", true, "\u2022\u2022\u2022", -1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " after '" + c.before + "' " + std::to_string(c.dx));
        auto f = field(200, c.text);
        f->setSecureTextEntry(c.secure);
        double boundary = kTextX + ui::sizeWithFont(c.before, f->font()).width;
        // The tap that begins editing places the caret, and so does a tap while editing.
        for (int tap = 0; tap < 2; ++tap) {
            ui::SyntheticInput::tap({boundary + c.dx, kFieldMidY});
            ui::SyntheticInput::advance(0.5);
            ASSERT_TRUE(f->isEditing());
            EXPECT_EQ(f->selectedRange().location, c.caret) << "tap " << tap;
            EXPECT_EQ(f->selectedRange().length, 0u);
            EXPECT_TRUE(f->caret().isPlaced());
        }
        f->removeFromSuperview();
    }
}

TEST_F(TextEditingTest, KeysMoveAFieldsCaretAndEditsActAtIt) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> keys;
        std::string after;
        std::size_t caret;
    } cases[] = {
        {"typed in the middle", "商贸ab", {"L", "L", "名录"}, "商贸名录ab", 4},
        {"backspace in the middle", "商贸ab", {"L", "L", "<"}, "商ab", 1},
        {"delete in the middle", "商贸ab", {"H", "R", ">"}, "商ab", 1},
        {"home", "商贸ab", {"H"}, "商贸ab", 0},
        {"home then end", "商贸ab", {"H", "E"}, "商贸ab", 4},
        {"typed at the start", "ab", {"H", "x"}, "xab", 1},
        {"ends hold the caret", "ab", {"R", "H", "L", "<"}, "ab", 0},
        {"delete at the end", "ab", {">"}, "ab", 2},
        {"up and down in one line", "商贸ab", {"L", "U", "D"}, "商贸ab", 3},
        {"over an emoji cluster", "a" + kThumb + "b", {"L", "L"}, "a" + kThumb + "b", 1},
        {"and back over it", "a" + kThumb + "b", {"L", "L", "R"}, "a" + kThumb + "b", 5},
        {"backspace takes the last character", "a" + kThumb + "b", {"L", "<"}, "a\U0001F44Db", 3},
        {"delete takes the whole cluster", "a" + kThumb + "b", {"H", "R", ">"}, "ab", 1},
        {"empty", "", {"L", "R", "H", "E", "<", ">"}, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto f = field(200, c.text);
        ASSERT_TRUE(f->becomeFirstResponder());
        EXPECT_EQ(f->selectedRange().location, ns::utf16Length(c.text));  // editing begins at the end
        press(c.keys);
        EXPECT_EQ(f->text(), c.after);
        EXPECT_EQ(f->selectedRange().location, c.caret);
        // The caret is drawn where it stands.
        double before = ui::sizeWithFont(ns::fromUTF16(ns::toUTF16(c.after).substr(0, c.caret)), f->font()).width;
        EXPECT_NEAR(caretX(f->caret()), kTextX + before, 1.5);
        f->removeFromSuperview();
    }
}

// Records the ranges the delegate is asked about; it may refuse them.
struct RangeDelegate : ui::TextFieldDelegate {
    std::vector<std::string> asked;
    bool allow = true;
    bool textFieldShouldChangeCharactersInRange(ui::TextField&, ns::Range r, const std::string& s) override {
        asked.push_back(ns::toString(r) + " '" + s + "'");
        return allow;
    }
};

TEST_F(TextEditingTest, AFieldsDelegateIsAskedAboutTheRangeAtTheCaret) {
    auto f = field(200, "商贸ab");
    auto d = std::make_shared<RangeDelegate>();
    f->setDelegate(d);
    ASSERT_TRUE(f->becomeFirstResponder());
    press({"L", "L", "x", "<", "<", ">"});  // 商贸|ab, 商贸x|ab, 商贸|ab, 商|ab, 商|b
    EXPECT_EQ(d->asked, (std::vector<std::string>{
                            ns::toString(ns::makeRange(2, 0)) + " 'x'", ns::toString(ns::makeRange(2, 1)) + " ''",
                            ns::toString(ns::makeRange(1, 1)) + " ''", ns::toString(ns::makeRange(1, 1)) + " ''"}));
    EXPECT_EQ(f->text(), "商b");
    // A refused edit leaves the text and the caret.
    d->allow = false;
    press({"H", "y"});
    EXPECT_EQ(f->text(), "商b");
    EXPECT_EQ(f->selectedRange().location, 0u);
}

TEST_F(TextEditingTest, AFieldScrollsSidewaysToKeepTheCaretInSight) {
    const std::string text = "商贸名录本周新到优质供应欢迎选购末尾";  // 18 characters, far wider than the field
    auto f = field(120, text);
    const double left = kTextX, right = kFieldX + 120 - 7;
    ASSERT_TRUE(f->becomeFirstResponder());
    EXPECT_GT(f->textScrollOffset(), 0);
    EXPECT_LE(caretX(f->caret()), right);
    // Home shows the start; each step right stays in sight, and so does each step back from the end.
    press({"H"});
    EXPECT_EQ(f->textScrollOffset(), 0);
    EXPECT_NEAR(caretX(f->caret()), left, 1.5);
    for (int i = 0; i < 18; ++i) {
        press({"R"});
        EXPECT_GE(caretX(f->caret()), left - 1) << i;
        EXPECT_LE(caretX(f->caret()), right + 1) << i;
    }
    double atEnd = f->textScrollOffset();
    EXPECT_GT(atEnd, 100);
    for (int i = 0; i < 18; ++i) {
        press({"L"});
        EXPECT_GE(caretX(f->caret()), left - 1) << i;
        EXPECT_LE(caretX(f->caret()), right + 1) << i;
    }
    EXPECT_EQ(f->textScrollOffset(), 0);
    // Scrolled to the end, a tap near the left finds the character shown there, not the text's start.
    press({"E"});
    double offset = f->textScrollOffset();
    std::size_t aimed = 0;
    double boundary = 0;
    for (std::size_t i = 1; i < 18; ++i) {
        double x = ui::sizeWithFont(ns::fromUTF16(ns::toUTF16(text).substr(0, i)), f->font()).width - offset;
        if (x > 20) {
            aimed = i;
            boundary = x;
            break;
        }
    }
    ASSERT_GT(aimed, 0u);
    ui::SyntheticInput::tap({kTextX + boundary + 1, kFieldMidY});
    EXPECT_EQ(f->selectedRange().location, aimed);
    EXPECT_EQ(f->textScrollOffset(), offset);  // already in sight: no scroll
    press({"中"});
    EXPECT_EQ(ns::toUTF16(f->text()).substr(aimed, 1), u"中");
    EXPECT_LE(caretX(f->caret()), right + 1);
}

TEST_F(TextEditingTest, ATapPutsATextViewsCaretOnTheLineUnderIt) {
    const std::string text = "第一行文字\n第二行";
    auto v = textView(text);
    const double line = v->font()->lineHeight();
    const auto inset = v->textContainerInset();
    const double textX = 10 + inset.left, textY = 74 + inset.top;
    auto at = [&](const std::string& before) { return textX + ui::sizeWithFont(before, v->font()).width; };
    struct Case {
        const char* what;
        cg::Point tap;
        std::size_t caret;
    } cases[] = {
        {"first line, after two", {at("第一") + 2, textY + line / 2}, 2},
        {"first line, past its end", {at("第一行文字") + 60, textY + line / 2}, 5},
        {"second line, right half of its second", {at("第二") - 3, textY + line * 1.5}, 8},
        {"below the last line", {at("第") + 1, textY + line * 4}, 7},
        {"at the left edge", {11, textY + line * 1.5}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui::SyntheticInput::tap(c.tap);
        ui::SyntheticInput::advance(0.5);
        ASSERT_TRUE(v->isFirstResponder());
        EXPECT_EQ(v->selectedRange(), ns::makeRange(c.caret, 0));
    }
    // An empty text view puts it at the start wherever it is tapped.
    v->setText("");
    ui::SyntheticInput::tap({200, 150});
    EXPECT_EQ(v->selectedRange(), ns::makeRange(0, 0));
}

TEST_F(TextEditingTest, KeysMoveATextViewsCaretByCharacterAndByLine) {
    // 25 characters of 16 points wrap after 18 in the 290 points the insets leave; then a paragraph.
    const std::string wrapped = "本平台为企业提供供求信息发布与查询服务商家可以展示";
    const std::string text = wrapped + "\n联系客户";
    auto v = textView(text);
    ASSERT_TRUE(v->becomeFirstResponder());
    const double line = v->font()->lineHeight();
    const double top = 74 + v->textContainerInset().top;
    struct Case {
        const char* what;
        std::size_t from;
        std::vector<std::string> keys;
        std::size_t caret;
        int row;  // the line the caret is drawn on
    } cases[] = {
        {"home on the wrapped line", 5, {"H"}, 0, 0},
        {"end on the wrapped line stays on it", 5, {"E"}, 18, 0},
        {"home on its second line", 20, {"H"}, 18, 1},
        {"end on its second line", 20, {"E"}, 25, 1},
        {"end of the last paragraph", 27, {"E"}, 30, 2},
        {"down keeps the column", 2, {"D"}, 20, 1},
        {"down again into the shorter paragraph", 2, {"D", "D"}, 28, 2},
        {"and up again to the column it began in", 2, {"D", "D", "U", "U"}, 2, 0},
        {"up on the first line goes to the start", 3, {"U"}, 0, 0},
        {"down on the last line goes to the end", 27, {"D"}, 30, 2},
        {"left and right", 5, {"L", "L", "R"}, 4, 0},
        {"right over the line break", 25, {"R"}, 26, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        v->setSelectedRange(ns::makeRange(c.from, 0));
        press(c.keys);
        EXPECT_EQ(v->selectedRange(), ns::makeRange(c.caret, 0));
        EXPECT_NEAR(caretY(v->caret()), top + c.row * line, 1);
    }
    // Typed at a wrapped line's end, the text goes in there.
    v->setSelectedRange(ns::makeRange(5, 0));
    press({"E", "！", "L", "<"});
    EXPECT_EQ(v->text(), wrapped.substr(0, 17 * 3) + "！" + wrapped.substr(18 * 3) + "\n联系客户");
}

TEST_F(TextEditingTest, ATextViewScrollsToTheCaretAsKeysMoveIt) {
    std::string text;
    for (int i = 0; i < 15; ++i) text += "商贸名录第" + std::to_string(i) + "行\n";
    auto v = textView(text);
    ASSERT_TRUE(v->becomeFirstResponder());
    v->setSelectedRange(ns::makeRange(0, 0));
    EXPECT_EQ(v->contentOffset().y, 0);
    for (int i = 0; i < 14; ++i) {
        press({"D"});
        EXPECT_GE(caretY(v->caret()), 74) << i;
        EXPECT_LE(caretY(v->caret()) + v->font()->lineHeight(), 74 + 120) << i;
    }
    EXPECT_GT(v->contentOffset().y, 0);
    for (int i = 0; i < 14; ++i) press({"U"});
    EXPECT_EQ(v->contentOffset().y, 0);
    EXPECT_EQ(v->selectedRange(), ns::makeRange(0, 0));
}

}  // namespace
