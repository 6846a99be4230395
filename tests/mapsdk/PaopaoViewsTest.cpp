// The callout bubble: the body's width between its limits, the texts' places, room for accessory views,
// hostile titles, the anchor, and who hears a tap.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mapsdk/PaopaoViews.h"
#include "platform/ui/graphics/StringDrawing.h"

namespace {

// Counts taps through the bubble's own delegate interface, as opposed to the target below, which
// is reached by name.
struct TapRecorder : ns::Object, PaopaoBaseViewDelegate {
    int taps = 0;
    void onMoreButtonClicked() override { ++taps; }
};

// Answers "refresh" by name without being a bubble delegate.
struct NamedTarget : ns::Object, PaopaoSelectorTarget {
    std::vector<ns::Selector> performed;
    bool respondsToSelector(const ns::Selector& s) const override { return s == "refresh"; }
    // Records whatever it is sent, without asking respondsToSelector again, so a bubble that skips
    // that question is caught by an unexpected entry.
    void performSelector(const ns::Selector& s) override { performed.push_back(s); }
};

// An accessory view at the origin with a given size; the bubble is expected to move it into place.
ns::Ref<ui::View> box(double w, double h) { return ui::makeView<ui::View>(cg::makeRect(0, 0, w, h)); }

}  // namespace

TEST(PaopaoViews, TheBodyIsAsWideAsItsTextsWithinItsLimits) {
    const std::string longTitle(200, 'W');
    // The body is never narrower than 86 or wider than 300, and the title or the detail alone can
    // push it to the upper limit. The padding is 10, so the label gets 76 in the narrowest body
    // and 290 in the widest.
    struct Case {
        std::string title;
        std::optional<std::string> detail;
        double bodyWidth;   // 0: the texts' width plus the padding
        double labelWidth;  // 0: body width less the padding
    } cases[] = {
        {"x", std::nullopt, 86, 76},
        {longTitle, std::nullopt, 300, 290},
        {"x", longTitle, 300, 290},
        {std::string(10 * 1024, 'm'), "d", 300, 290},
        {"\xed\xa0\x80 lone \xff bytes", std::nullopt, 0, 0},
        {"", std::nullopt, 86, 76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.substr(0, 20));
        auto bubble = PaopaoBaseView::create(c.title, c.detail);
        const PaopaoButton& body = bubble->paopaoButton();
        double want = c.bodyWidth;
        // For the title with malformed bytes the width is measured with the label's own font
        // instead of being written down, with the lower limit of 86 applied as the bubble does.
        if (want == 0) want = std::max(86.0, ui::sizeWithFont(c.title, body.label().font()).width + 10);
        EXPECT_NEAR(body.frame().size.width, want, 1e-9);
        EXPECT_NEAR(body.label().frame().size.width, c.labelWidth ? c.labelWidth : want - 10, 1e-9);
        // Without accessory views the body fills the whole bubble.
        EXPECT_EQ(bubble->frame().size, body.frame().size);
        EXPECT_EQ(body.detailLabel().isHidden(), !c.detail);
    }
}

TEST(PaopaoViews, TextsAreCentredInTheBodyHeight) {
    auto bubble = PaopaoBaseView::create(std::string("title"), std::nullopt);
    const PaopaoButton& body = bubble->paopaoButton();
    const double th = body.label().frame().size.height;
    // A label of no height would still pass the centring formula, so a real height is required
    // first.
    ASSERT_GT(th, 0);
    // The body is 41 high and the place is rounded down: a title 18 high would start at floor(23 /
    // 2) = 11.
    EXPECT_EQ(body.label().frame().origin.y, std::floor((41 - th) / 2));
    EXPECT_EQ(body.label().frame().origin.x, 5);

    bubble->setText("title", std::string("detail"));
    const cg::Rect l = body.label().frame(), d = body.detailLabel().frame();
    // With a detail the two texts are centred as one block. For heights of 18 and 14 the title
    // starts at floor(9 / 2) = 4 and the detail at 22, right below it.
    EXPECT_EQ(l.origin.y, std::floor((41 - l.size.height - d.size.height) / 2));
    EXPECT_EQ(d.origin.y, l.origin.y + l.size.height);
    EXPECT_EQ(body.detailLabel().text(), "detail");
    // The halves split the body at its floored half.
    bubble->setText("abcdefghijklmnopqrs", std::nullopt);
    const double w = body.frame().size.width;
    EXPECT_EQ(body.leftImage().frame().size.width, std::floor(w / 2));
    EXPECT_EQ(body.rightImage().frame().origin.x, std::floor(w / 2));
    // The right half takes what the floored left half leaves, so no gap or overlap appears: a body
    // 101 wide splits into 50 and 51.
    EXPECT_EQ(body.rightImage().frame().size.width, w - std::floor(w / 2));
}

TEST(PaopaoViews, AccessoryViewsTakeUpToThirtyFivePointsEachAndShiftTheTexts) {
    const std::string longTitle(200, 'W');
    struct Case {
        // The widths of the accessory views, then the space kept for each in l and r. That space
        // is the view's width plus 3, but at most 35: 20 gives 23, 10 gives 13, and 32 and 40 both
        // give 35.
        double left, right;  // 0: none
        double l, r;
    } cases[] = {{40, 0, 35, 0}, {20, 0, 23, 0}, {0, 32, 0, 35}, {40, 10, 35, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left * 100 + c.right);
        auto left = c.left ? box(c.left, 30) : nullptr;
        auto right = c.right ? box(c.right, 20) : nullptr;
        auto bubble = ActionPaopaoView::create(left, right);
        // Adds the full widths of the views, not the capped spaces: 40 and 10 give 50.
        EXPECT_EQ(bubble->leftViewRightViewWidth(), int(c.left + c.right));
        // The long title drives the body to its upper limit, so the widths below depend on the
        // accessory views alone.
        bubble->setText(longTitle, std::nullopt);
        const PaopaoButton& body = bubble->paopaoButton();
        // Both the views' widths and the spaces kept for them are taken off. For 40 and 10 that is
        // 300 - 50 - 35 - 13 = 202, and the bubble is 202 + 48 = 250 wide.
        const double maxWidth = 300 - (c.left + c.right) - c.l - c.r;
        EXPECT_EQ(body.maxWidth(), maxWidth);
        EXPECT_EQ(bubble->frame().size.width, maxWidth + c.l + c.r);
        EXPECT_EQ(body.frame().size.width, bubble->frame().size.width);
        EXPECT_EQ(body.label().frame().origin.x, 5 + c.l);
        if (left) {
            // The view keeps its own width even when that is more than the 35 kept for it. Its
            // height of 30 puts it at floor(11 / 2) = 5 from the top.
            EXPECT_EQ(left->frame(), cg::makeRect(6, std::floor((41 - 30) / 2.0), c.left, 30));
        }
        if (right) {
            // For 40 and 10 the right view starts at 202 + 35 - 3 = 234.
            EXPECT_EQ(right->frame().origin.x, maxWidth + c.l - 3);
        }
    }
}

TEST(PaopaoViews, TheBubblesBottomCentreLiesOnTheAnchor) {
    auto bubble = PaopaoBaseView::create(std::string("a"), std::nullopt);
    bubble->showAtPoint({100.5, 200});
    const cg::Rect f = bubble->frame();
    // Half the width is floored before it is taken off, so a fraction in the anchor survives: a
    // bubble 86 wide starts at 57.5.
    EXPECT_EQ(f.origin.x, 100.5 - std::floor(f.size.width / 2));
    EXPECT_EQ(f.origin.y + f.size.height, 200);
}

TEST(PaopaoViews, OnlyADelegateOfTheRightKindHearsATap) {
    auto bubble = PaopaoBaseView::create(std::string("a"), std::nullopt);
    bubble->paopaoButton().sendActionsForControlEvents(ui::ControlEventTouchUpInside);  // none: nothing
    // A plain object is accepted as the delegate but lacks the tap interface, so the tap must pass
    // it by.
    auto stranger = std::make_shared<ns::Object>();
    bubble->setDelegate(stranger);
    bubble->paopaoButton().sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    auto recorder = std::make_shared<TapRecorder>();
    bubble->setDelegate(recorder);
    bubble->paopaoButton().sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // One tap out of three: those sent before the recorder was set are lost, not kept for a later
    // delegate.
    EXPECT_EQ(recorder->taps, 1);
}

TEST(PaopaoViews, AMessageByNameReachesOnlyADelegateThatAnswersIt) {
    auto recorder = std::make_shared<TapRecorder>();
    auto named = std::make_shared<NamedTarget>();
    auto stranger = std::make_shared<ns::Object>();
    // An empty selector stands for nil. The two counts together show that a message reaches the
    // one right receiver or nobody.
    struct Case {
        const char* what;
        ns::Id delegate;
        ns::Selector selector;
        int taps;       // the recorder's
        int performed;  // the named target's
    } cases[] = {
        {"the delegate's own message", recorder, "onMoreButtonClicked", 1, 0},
        {"a message the delegate does not answer", recorder, "refresh", 0, 0},
        {"a nil selector", recorder, "", 0, 0},
        {"a target answering by name", named, "refresh", 0, 1},
        {"a target not answering", named, "onMoreButtonClicked", 0, 0},
        {"a nil selector to a target", named, "", 0, 0},
        {"a delegate of another kind", stranger, "onMoreButtonClicked", 0, 0},
        {"no delegate", nullptr, "onMoreButtonClicked", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both receivers are shared by all cases, so their counts start afresh each time.
        recorder->taps = 0;
        named->performed.clear();
        auto bubble = PaopaoBaseView::create(std::string("a"), std::nullopt);
        bubble->setDelegate(c.delegate);
        bubble->clickPaopao(c.selector);
        EXPECT_EQ(recorder->taps, c.taps);
        EXPECT_EQ(named->performed.size(), size_t(c.performed));
        if (c.performed) {
            EXPECT_EQ(named->performed[0], c.selector);
        }
    }
    // A delegate gone before the message: nothing, no crash.
    auto bubble = PaopaoBaseView::create(std::string("a"), std::nullopt);
    // The recorder is a temporary that the test holds no reference to, so there is nothing to
    // count afterwards; the call only has to return.
    bubble->setDelegate(std::make_shared<TapRecorder>());
    bubble->clickPaopao("onMoreButtonClicked");
}

// The body's two halves: stretched from their caps (10 and 9 points from the left), split at the middle
// point, and lit together while the body is pressed.
TEST(PaopaoViews, BothHalvesStretchFromTheirCapsAndLightUpTogether) {
    auto bubble = PaopaoBaseView::create(std::string("a"), std::nullopt);
    PaopaoButton& body = bubble->paopaoButton();
    ui::ImageView& left = body.leftImage();
    ui::ImageView& right = body.rightImage();
    // Asserted, not just expected, because the images are dereferenced below.
    ASSERT_TRUE(left.image() && right.image());
    ASSERT_TRUE(left.highlightedImage() && right.highlightedImage());
    EXPECT_EQ(left.image()->leftCapWidth(), 10);
    EXPECT_EQ(left.highlightedImage()->leftCapWidth(), 10);
    EXPECT_EQ(right.image()->leftCapWidth(), 9);
    EXPECT_EQ(right.highlightedImage()->leftCapWidth(), 9);
    EXPECT_EQ(left.image()->topCapHeight(), 0);
    EXPECT_EQ(left.frame().size.width, 43);  // the narrowest body, 86, halved
    EXPECT_EQ(right.frame().origin.x, 43);
    EXPECT_EQ(right.frame().size.width, 43);
    body.setHighlighted(true);
    EXPECT_TRUE(left.isHighlighted());
    EXPECT_TRUE(right.isHighlighted());
    body.setHighlighted(false);
    EXPECT_FALSE(left.isHighlighted());
    EXPECT_FALSE(right.isHighlighted());
}

// A callout whose texts change is laid out from its texts alone, as the first time: the accessory space
// shifts the texts once, and the body spans the whole bubble again.
TEST(PaopaoViews, NewTextsLayTheBubbleOutAfresh) {
    auto left = box(40, 30);
    auto bubble = ActionPaopaoView::create(left, nullptr);
    // A wide first layout with a detail leaves values that would show up below if the second
    // layout built on them.
    bubble->setText(std::string(200, 'W'), std::string("detail"));
    bubble->setText("a", std::nullopt);
    const PaopaoButton& body = bubble->paopaoButton();
    EXPECT_EQ(body.label().frame().origin.x, 5 + 35);
    EXPECT_TRUE(body.detailLabel().isHidden());
    // The narrowest body, 86, plus the 35 kept for the left view makes 121, with nothing left of
    // the first title's width.
    EXPECT_EQ(bubble->frame().size.width, 86 + 35);
    EXPECT_EQ(body.frame().size.width, bubble->frame().size.width);
    // The limit is worked out again from the full one, not from the last result: 300 - 40 - 35 =
    // 225.
    EXPECT_EQ(body.maxWidth(), 300 - 40 - 35);
    bubble->setText("a", std::string("detail"));
    EXPECT_FALSE(body.detailLabel().isHidden());
    EXPECT_EQ(body.detailLabel().frame().origin.x, 5 + 35);
}
