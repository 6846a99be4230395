// The caret of text fields and text views (where it stands, how it blinks on the clock) and a text
// view's scrolling: to the caret as text is typed past its height, and by a finger's drag or the
// wheel (which the window turns into a drag).
#include <string>

#include "InputFixture.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SyntheticInput.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/graphics/StringDrawing.h"

namespace {

using uitest::InputTest;

class TextCaretTest : public InputTest {
  protected:
    void TearDown() override {
        ui::Keyboard::resetForTesting();
        InputTest::TearDown();
    }
    ns::Ref<ui::TextField> field(cg::Rect frame) {
        auto f = ui::makeView<ui::TextField>(frame);
        f->setBorderStyle(ui::TextBorderStyle::RoundedRect);
        window->addSubview(f);
        return f;
    }
    ns::Ref<ui::TextView> textView() {
        // The compose box's size and font.
        auto v = ui::makeView<ui::TextView>(cg::makeRect(10, 74, 300, 120));
        v->setFont(ui::Font::systemFontOfSize(16));
        window->addSubview(v);
        return v;
    }
    // The caret's bar in window coordinates.
    cg::Rect caretInWindow(const ui::TextCaret& caret) {
        return caret.bar()->superview()->convertRectToView(caret.bar()->frame(), window.get());
    }
};

TEST_F(TextCaretTest, TheBlinkIsSteadyAfterAMoveThenHalfASecondOffAndOn) {
    struct Case {
        double elapsed;
        bool lit;
    } cases[] = {{0, true},   {0.7, true}, {0.8, false}, {1.2, false},
                 {1.3, true}, {1.7, true}, {1.8, false}, {2.3, true}};
    for (auto c : cases) EXPECT_EQ(ui::TextCaret::litAfter(c.elapsed), c.lit) << c.elapsed;
}

TEST_F(TextCaretTest, AFieldsCaretStandsAfterItsTextBlinksOnTheClockAndGoesWithEditing) {
    auto f = field(cg::makeRect(10, 100, 200, 30));
    EXPECT_FALSE(f->caret().isPlaced());
    ASSERT_TRUE(f->becomeFirstResponder());
    ASSERT_TRUE(f->caret().isLit());
    // Empty: at the text's start, as tall as a line, centred in the field.
    cg::Rect empty = caretInWindow(f->caret());
    EXPECT_NEAR(empty.origin.x, 10 + 7, 2);
    EXPECT_DOUBLE_EQ(empty.size.height, f->font()->lineHeight());
    EXPECT_NEAR(empty.origin.y + empty.size.height / 2, 115, 1);

    ui::Keyboard::typeText("商贸ab");
    double width = ui::sizeWithFont("商贸ab", f->font()).width;
    EXPECT_NEAR(caretInWindow(f->caret()).origin.x, 17 + width - ui::TextCaret::kWidth / 2, 1);
    ui::Keyboard::deleteBackward();
    EXPECT_NEAR(caretInWindow(f->caret()).origin.x,
                17 + ui::sizeWithFont("商贸a", f->font()).width - ui::TextCaret::kWidth / 2, 1);

    // Off after the steady time, on again half a second later; a key lights it at once.
    ui::SyntheticInput::advance(1.0);
    EXPECT_FALSE(f->caret().isLit());
    ui::SyntheticInput::advance(0.5);
    EXPECT_TRUE(f->caret().isLit());
    ui::SyntheticInput::advance(0.5);
    EXPECT_FALSE(f->caret().isLit());
    ui::Keyboard::typeText("c");
    EXPECT_TRUE(f->caret().isLit());
    ui::SyntheticInput::advance(0.5);
    EXPECT_TRUE(f->caret().isLit());

    ASSERT_TRUE(f->resignFirstResponder());
    EXPECT_FALSE(f->caret().isPlaced());
    EXPECT_TRUE(f->caret().bar()->isHidden());
    ui::SyntheticInput::advance(2);
    EXPECT_TRUE(f->caret().bar()->isHidden());
}

TEST_F(TextCaretTest, TextTooLongForAFieldShowsItsEndWhileTyping) {
    auto f = field(cg::makeRect(10, 100, 120, 30));
    f->setText("商贸名录本周新到优质供应欢迎选购末尾");
    ASSERT_TRUE(f->becomeFirstResponder());
    ui::Label* label = nullptr;  // in the text area, the field's first subview
    for (auto& v : f->subviews().front()->subviews())
        if (auto* l = dynamic_cast<ui::Label*>(v.get())) label = l;
    ASSERT_NE(label, nullptr);
    // Scrolled to its end, whole (no ellipsis), within the clipped text area.
    EXPECT_EQ(label->lineBreakMode(), ui::LineBreakMode::Clip);
    EXPECT_GT(f->textScrollOffset(), 100);
    // The caret stays inside the field, at its text's right edge.
    cg::Rect caret = caretInWindow(f->caret());
    EXPECT_LE(caret.origin.x + caret.size.width, 10 + 120 - 7 + 1);
    EXPECT_GT(caret.origin.x, 10 + 120 - 7 - 4);
    ASSERT_TRUE(f->resignFirstResponder());
    EXPECT_EQ(label->lineBreakMode(), ui::LineBreakMode::TailTruncation);
    EXPECT_EQ(f->textScrollOffset(), 0);
}

TEST_F(TextCaretTest, ASecureFieldsCaretStandsAfterItsBullets) {
    auto f = field(cg::makeRect(10, 100, 200, 30));
    f->setSecureTextEntry(true);
    ASSERT_TRUE(f->becomeFirstResponder());
    ui::Keyboard::typeText("密码abc");
    double bullets = ui::sizeWithFont("\u2022\u2022\u2022\u2022\u2022", f->font()).width;
    EXPECT_NEAR(caretInWindow(f->caret()).origin.x, 17 + bullets - ui::TextCaret::kWidth / 2, 1);
}

TEST_F(TextCaretTest, ASearchBarsFieldShowsTheCaretWhenTapped) {
    auto bar = ui::makeView<ui::SearchBar>(cg::makeRect(0, 20, 320, 44));
    window->addSubview(bar);
    window->layoutIfNeeded();
    ui::SyntheticInput::tap(cg::Point{100, 42});
    ASSERT_TRUE(bar->searchField()->isFirstResponder());
    EXPECT_TRUE(bar->searchField()->caret().isLit());
}

TEST_F(TextCaretTest, ATextViewsCaretStandsAtItsSelection) {
    auto v = textView();
    v->setText("第一行\n第二行");
    ASSERT_TRUE(v->becomeFirstResponder());
    const double line = v->font()->lineHeight();
    const auto inset = v->textContainerInset();
    // At the end: on the second line, after its three characters.
    cg::Rect end = caretInWindow(v->caret());
    EXPECT_NEAR(end.origin.y, 74 + inset.top + line, 1);
    EXPECT_NEAR(end.origin.x, 10 + inset.left + ui::sizeWithFont("第二行", v->font()).width - 1, 1);
    // At the start of the text, and after a line break typed at the start.
    v->setSelectedRange(ns::makeRange(0, 0));
    cg::Rect start = caretInWindow(v->caret());
    EXPECT_NEAR(start.origin.y, 74 + inset.top, 1);
    EXPECT_NEAR(start.origin.x, 10 + inset.left, 2);
    ui::Keyboard::typeText("\n");
    EXPECT_NEAR(caretInWindow(v->caret()).origin.y, 74 + inset.top + line, 1);
    EXPECT_NEAR(caretInWindow(v->caret()).origin.x, 10 + inset.left, 2);
}

TEST_F(TextCaretTest, ATextViewScrollsToKeepTheCaretInSightAsTextIsTyped) {
    auto v = textView();
    ASSERT_TRUE(v->becomeFirstResponder());
    for (int i = 0; i < 12; ++i) ui::Keyboard::typeText(std::string("第") + std::to_string(i) + "行\n");
    ui::Keyboard::typeText("末尾");
    EXPECT_GT(v->contentSize().height, 12 * v->font()->lineHeight());
    EXPECT_GT(v->contentOffset().y, 0);
    // The caret lies within what the view shows.
    cg::Rect caret = caretInWindow(v->caret());
    EXPECT_GE(caret.origin.y, 74);
    EXPECT_LE(caret.origin.y + caret.size.height, 74 + 120);
    // Deleting the last lines leaves no empty space scrolled into sight.
    for (int i = 0; i < 100; ++i) ui::Keyboard::deleteBackward();
    EXPECT_LE(v->contentOffset().y, v->maximumContentOffset().y);
    caret = caretInWindow(v->caret());
    EXPECT_GE(caret.origin.y, 74);
    EXPECT_LE(caret.origin.y + caret.size.height, 74 + 120);
}

TEST_F(TextCaretTest, ADragOrTheWheelScrollsATextViewWithoutStartingToEdit) {
    auto v = textView();
    std::string text;
    for (int i = 0; i < 15; ++i) text += "商贸名录第" + std::to_string(i) + "行\n";
    v->setText(text);
    ui::SyntheticInput::advance(0.1);
    EXPECT_EQ(v->contentOffset().y, 0);
    // A finger pulling the text up shows what is below.
    ui::SyntheticInput::drag(cg::Point{160, 180}, cg::Point{160, 90}, 0.3);
    ui::SyntheticInput::advance(3);
    EXPECT_GT(v->contentOffset().y, 40);
    EXPECT_FALSE(v->isFirstResponder());
    // Back down, past the top: it settles at the top.
    ui::SyntheticInput::drag(cg::Point{160, 80}, cg::Point{160, 190}, 0.3);
    ui::SyntheticInput::advance(3);
    EXPECT_EQ(v->contentOffset().y, 0);
    EXPECT_FALSE(v->isFirstResponder());
    // A tap still starts editing.
    ui::SyntheticInput::tap(cg::Point{160, 130});
    EXPECT_TRUE(v->isFirstResponder());
}

}  // namespace
