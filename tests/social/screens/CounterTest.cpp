// The common page: its layout, and the 140-character counter in UTF-16 units with the share button's
// state, the label's text and colour, and the toast past the limit.
#include "ShareFixture.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"

namespace {

// Repeats a whole UTF-8 sequence, which std::string(n, c) cannot do for a character of several
// bytes. Zero or a negative n gives an empty string.
std::string repeat(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

// The base page alone: it posts nothing and never logs in.
class PlainShareScreen : public UIWeiBoShareViewController {
  public:
    // Counts the calls, so a test can show that presenting the page asks for preparation once,
    // without a tap on the share button.
    int prepared = 0;
    bool prepareSendShare() override {
        ++prepared;
        return false;
    }
};

class CounterTest : public sharetest::ShareTest {
  protected:
    // The text is set before the page is presented, so it is there when the page first appears.
    // Presenting without animation lets the tests check the controls at once. The reference stays
    // good while the fixture's screen member holds this page; the next call replaces it.
    PlainShareScreen& show(const std::optional<std::string>& text) {
        screen = ui::makeViewController<PlainShareScreen>();
        screen->setPromptText(text);
        root->presentViewController(ui::NavigationController::withRootViewController(screen), false);
        return *screen;
    }
    ns::Ref<PlainShareScreen> screen;
};

TEST_F(CounterTest, CountsUtf16UnitsAgainstTheLimit) {
    // One visible character in four UTF-8 bytes, which tells a count of UTF-16 units from a count
    // of characters or bytes.
    const std::string astral = "\xF0\x9F\x98\x80";  // two UTF-16 units
    // The label shows 140 minus the count, or the excess past 140: 138 + 2 units leaves 0, 139 + 2
    // is over by 1, and 5000 is over by 4860. Exactly 140 is still allowed, while no text at all
    // disables the button although it is within the limit.
    struct Case {
        const char* what;
        std::optional<std::string> text;
        bool enabled;
        std::string label;
        bool red, toast;
    } cases[] = {
        {"nil", std::nullopt, false, "还可以输入140字", false, false},
        {"empty", "", false, "还可以输入140字", false, false},
        {"one", "字", true, "还可以输入139字", false, false},
        {"140", repeat("字", 140), true, "还可以输入0字", false, false},
        {"141", repeat("字", 141), false, "已超1字", true, true},
        {"138 and an astral character: 140 units", repeat("字", 138) + astral, true, "还可以输入0字", false, false},
        {"139 and an astral character: 141 units", repeat("字", 139) + astral, false, "已超1字", true, true},
        {"very long", repeat("字", 5000), false, "已超4860字", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the toasts of the case before, which would otherwise satisfy toasted() in a row
        // that expects none.
        ZTAlertCenter::resetForTesting();
        auto& s = show(c.text);
        EXPECT_EQ(s.shareButton()->isEnabled(), c.enabled);
        EXPECT_EQ(s.countLabel()->text(), c.label);
        EXPECT_TRUE(ns::isEqual(s.countLabel()->textColor(), c.red ? ui::Color::redColor() : ui::Color::blackColor()));
        EXPECT_EQ(toasted("不能超过140字"), c.toast);
        // Each case builds a new screen, so the count starts again from zero.
        EXPECT_EQ(s.prepared, 1);
        // Frees the root to present the page of the next case.
        root->dismissViewControllerAnimated(false);
    }
}

TEST_F(CounterTest, TypingAndPastingUpdateTheCounterOnEveryChange) {
    auto& s = show(std::nullopt);
    ASSERT_FALSE(s.shareButton()->isEnabled());
    // Two units, leaving 138.
    type(s, "你好");  // pasted into the empty box
    EXPECT_TRUE(s.shareButton()->isEnabled());
    EXPECT_EQ(s.countLabel()->text(), "还可以输入138字");
    // The text is added to what is there: 2 + 139 = 141, one too many.
    type(s, repeat("长", 139));
    EXPECT_FALSE(s.shareButton()->isEnabled());
    EXPECT_EQ(s.countLabel()->text(), "已超1字");
    EXPECT_TRUE(toasted("不能超过140字"));
    // Removes one unit, back to exactly 140, so the button, the label and its colour must all
    // recover. The limit has to work in both directions.
    s.textView()->deleteBackward();
    EXPECT_TRUE(s.shareButton()->isEnabled());
    EXPECT_EQ(s.countLabel()->text(), "还可以输入0字");
    EXPECT_TRUE(ns::isEqual(s.countLabel()->textColor(), ui::Color::blackColor()));
}

TEST_F(CounterTest, LaysThePageOutAndClosesOnCancel) {
    auto& s = show("分享的文字");
    EXPECT_EQ(s.textView()->text(), "分享的文字");
    EXPECT_EQ(s.textView()->frame(), cg::makeRect(10, 10, 300, 120));
    EXPECT_EQ(s.countLabel()->frame(), cg::makeRect(100, 135, 200, 30));
    EXPECT_EQ(s.countLabel()->textAlignment(), ui::TextAlignment::Right);
    // The tag must lead to the very same button that the accessor returns, since the comparison is
    // of pointers.
    ASSERT_EQ(s.view()->viewWithTag(UIWeiBoShareViewController::kAccountButtonTag), s.accountButton());
    EXPECT_EQ(s.accountButton()->frame(), cg::makeRect(10, 135, 90, 30));
    EXPECT_EQ(s.accountButton()->titleForState(ui::ControlStateNormal), "更换账户");
    EXPECT_EQ(s.shareButton()->titleForState(ui::ControlStateNormal), "分享");
    EXPECT_TRUE(s.navigationItem()->hidesBackButton());
    EXPECT_TRUE(shareNavigation()->navigationBar()->backgroundImageForBarMetrics(ui::BarMetrics::Default));
    EXPECT_TRUE(s.shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));
    EXPECT_FALSE(s.shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));

    // The bar item holds a general view; the cast gives null if it is not a button, and the
    // assertion then stops the test before it is used.
    auto* cancel = dynamic_cast<ui::Button*>(s.navigationItem()->leftBarButtonItem()->customView().get());
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->titleForState(ui::ControlStateNormal), "取消");
    // Sends the event that a finished tap would send.
    cancel->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // Closing may take some turns of the run loop, so the test waits for it instead of checking at
    // once.
    EXPECT_TRUE(sharetest::spinUntil([&] { return !root->presentedViewController(); }));
}

}  // namespace
