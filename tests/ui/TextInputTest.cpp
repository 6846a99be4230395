// Text fields, text views and search bars: the keyboard's notifications as first responders change,
// typed keys through the keyboard's path, the return key, the clear button and the search bar's hook.
#include <algorithm>
#include <string>
#include <vector>

#include "InputFixture.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Number.h"
#include "platform/ns/Unicode.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Value.h"
#include "platform/ui/system/Application.h"

namespace {

using uitest::InputTest;

// Records the keyboard notifications with their end frames.
struct KeyboardLog {
    // One entry goes into each of the four lists per notification, so the same index in names,
    // begins, ends and durations describes the same notification. After a full show and hide,
    // index 0 is WillShow and index 2 is WillHide.
    std::vector<std::string> names;
    std::vector<cg::Rect> begins, ends;
    std::vector<double> durations;
    // Kept so that the destructor can take the observers off again; there is one token for each of
    // the four notification names.
    std::vector<ns::Id> tokens;
    KeyboardLog() {
        // The same callback serves all four names, so the lists hold the notifications in the
        // order they were posted, whichever kind they are.
        for (const char* n : {ui::kKeyboardWillShowNotification, ui::kKeyboardDidShowNotification,
                              ui::kKeyboardWillHideNotification, ui::kKeyboardDidHideNotification}) {
            tokens.push_back(ns::NotificationCenter::defaultCenter()->addObserverForName(
                std::string(n), nullptr, [this](const ns::Ref<ns::Notification>& note) {
                    names.push_back(note->name());
                    auto info = note->userInfo();
                    // The frames travel in the user info boxed as ui::Value and are unboxed here,
                    // so the tests can compare plain rectangles.
                    begins.push_back(
                        ns::as<ui::Value>(info->objectForStringKey(ui::kKeyboardFrameBeginUserInfoKey))->rectValue());
                    ends.push_back(
                        ns::as<ui::Value>(info->objectForStringKey(ui::kKeyboardFrameEndUserInfoKey))->rectValue());
                    durations.push_back(
                        ns::doubleValue(info->objectForStringKey(ui::kKeyboardAnimationDurationUserInfoKey)));
                }));
        }
    }
    // The callbacks hold a plain pointer to this log, so they must be gone before it is. Tests
    // that make a new log in each pass of a loop rely on this too: an old log left registered
    // would be written to after its end.
    ~KeyboardLog() {
        for (auto& t : tokens) ns::NotificationCenter::defaultCenter()->removeObserver(t);
    }
    // Drops the ten characters of "UIKeyboard" from each name and joins the rest with commas, so
    // "UIKeyboardWillShowNotification" reads "WillShowNotification". The prefix is cut by length
    // and not checked, and a name shorter than ten characters would make substr throw. With
    // nothing logged the result is empty.
    std::string joined() const {
        std::string out;
        for (auto& n : names) out += (out.empty() ? "" : ",") + n.substr(std::string("UIKeyboard").size());
        return out;
    }
};

// Records what a text field's delegate is asked and told.
struct FieldDelegate : ui::TextFieldDelegate {
    std::vector<std::string> log;
    // The answers the delegate gives. They are read at each call, so a test can change its mind
    // halfway, as the tests for the clear button and for ending editing do.
    bool allowChange = true, allowReturn = true, allowClear = true, allowEnd = true;
    // Counted in UTF-16 units, like the ranges, and not in bytes or visible characters.
    std::size_t maxLength = 1000;
    // The comma operator logs the question first and then yields the answer, so a refused request
    // is in the log as well.
    bool textFieldShouldBeginEditing(ui::TextField&) override { return log.push_back("shouldBegin"), true; }
    void textFieldDidBeginEditing(ui::TextField&) override { log.push_back("didBegin"); }
    bool textFieldShouldEndEditing(ui::TextField&) override { return log.push_back("shouldEnd"), allowEnd; }
    void textFieldDidEndEditing(ui::TextField&) override { log.push_back("didEnd"); }
    bool textFieldShouldChangeCharactersInRange(ui::TextField& f, ns::Range r, const std::string& s) override {
        log.push_back("change " + ns::toString(r) + " '" + s + "'");
        // Works out the length the text would have after the edit. For "abc" with 'd' at {3, 0}
        // that is 3 - 0 + 1 = 4, over a limit of 3, so the answer is no. The arithmetic is
        // unsigned, so the range has to lie within the current text, and the field must still hold
        // the old text when it asks.
        return allowChange && ns::utf16Length(f.text()) - r.length + ns::utf16Length(s) <= maxLength;
    }
    bool textFieldShouldClear(ui::TextField&) override { return log.push_back("shouldClear"), allowClear; }
    bool textFieldShouldReturn(ui::TextField&) override { return log.push_back("shouldReturn"), allowReturn; }
};

// Fixture for these tests. The keyboard and the search bar's hook are static state that outlives a
// single test, so both are put back after each one.
class TextInputTest : public InputTest {
  protected:
    void TearDown() override {
        ui::Keyboard::resetForTesting();
        // An empty function takes the hook away. The hook test clears it at the end of each pass,
        // but a failed ASSERT returns before that point, and the hook would then reach the tests
        // that follow.
        ui::SearchBar::setResignFirstResponderHook({});
        InputTest::TearDown();
    }
    // The field is put in the window straight away and is not focused; a test makes it first
    // responder itself or taps it.
    ns::Ref<ui::TextField> field(cg::Rect frame) {
        auto f = ui::makeView<ui::TextField>(frame);
        window->addSubview(f);
        return f;
    }
};

TEST_F(TextInputTest, KeyboardShowsAndHidesWithItsFrameAsFirstRespondersChange) {
    KeyboardLog kb;
    auto a = field(cg::makeRect(10, 10, 200, 30));
    auto b = field(cg::makeRect(10, 50, 200, 30));
    // Both show notifications are expected as soon as this returns, without advancing the
    // synthetic clock, although the animation they announce lasts 0.25 seconds.
    ASSERT_TRUE(a->becomeFirstResponder());
    EXPECT_TRUE(ui::Keyboard::isVisible());
    EXPECT_EQ(kb.joined(), "WillShowNotification,DidShowNotification");
    // The keyboard starts just below a screen 480 points high and rises by its own height: 480 -
    // 216 = 264.
    EXPECT_EQ(kb.begins[0], cg::makeRect(0, 480, 320, 216));
    EXPECT_EQ(kb.ends[0], cg::makeRect(0, 264, 320, 216));
    EXPECT_DOUBLE_EQ(kb.durations[0], 0.25);

    // Moving between fields keeps the keyboard up without a word.
    ASSERT_TRUE(b->becomeFirstResponder());
    EXPECT_FALSE(a->isEditing());
    // Still the two entries from the first show: handing over from one field to the other posts
    // neither a hide nor a second show.
    EXPECT_EQ(kb.names.size(), 2u);

    ASSERT_TRUE(b->resignFirstResponder());
    EXPECT_FALSE(ui::Keyboard::isVisible());
    EXPECT_EQ(kb.joined(), "WillShowNotification,DidShowNotification,WillHideNotification,DidHideNotification");
    // Index 2 is WillHide, whose frames are those of the show with begin and end swapped.
    EXPECT_EQ(kb.begins[2], cg::makeRect(0, 264, 320, 216));
    EXPECT_EQ(kb.ends[2], cg::makeRect(0, 480, 320, 216));
}

TEST_F(TextInputTest, AFieldThatLeavesTheWindowGivesTheKeyboardUp) {
    KeyboardLog kb;
    auto f = field(cg::makeRect(10, 10, 200, 30));
    ASSERT_TRUE(f->becomeFirstResponder());
    // Nobody resigns the field here. Leaving the window has to do it, which brings the count to
    // four: two notifications for the show and two for the hide.
    f->removeFromSuperview();
    EXPECT_FALSE(f->isFirstResponder());
    EXPECT_FALSE(ui::Keyboard::isVisible());
    EXPECT_EQ(kb.names.size(), 4u);
}

TEST_F(TextInputTest, KeyboardFrameFollowsTheInterfaceOrientation) {
    struct Case {
        ui::InterfaceOrientation orientation;
        cg::Rect frame;
    };
    // The keyboard sits on the bottom edge in each orientation: 264 + 216 = 480 in portrait, 158 +
    // 162 = 320 in landscape, where it is wider and lower.
    for (auto c : {Case{ui::InterfaceOrientation::Portrait, cg::makeRect(0, 264, 320, 216)},
                   Case{ui::InterfaceOrientation::LandscapeLeft, cg::makeRect(0, 158, 480, 162)},
                   Case{ui::InterfaceOrientation::LandscapeRight, cg::makeRect(0, 158, 480, 162)}}) {
        // Set before the field takes the keyboard, because the frame under test is the one
        // announced when the keyboard is shown.
        ui::Application::sharedApplication()->setStatusBarOrientation(c.orientation);
        // A new log in each pass, so that ends[0] is this orientation's WillShow and not the first
        // one's.
        KeyboardLog kb;
        auto f = field(cg::makeRect(10, 10, 200, 30));
        ASSERT_TRUE(f->becomeFirstResponder());
        ASSERT_EQ(kb.ends.size(), 2u);
        EXPECT_EQ(kb.ends[0], c.frame) << int(c.orientation);
        f->resignFirstResponder();
    }
    // The application object is shared, so the orientation is put back for the tests that run
    // later.
    ui::Application::sharedApplication()->setStatusBarOrientation(ui::InterfaceOrientation::Portrait);
}

TEST_F(TextInputTest, TapOnAFieldTakesTheKeyboardThroughTheTouchPath) {
    KeyboardLog kb;
    auto f = field(cg::makeRect(10, 100, 200, 30));
    std::vector<std::string> events;
    f->addTarget(nullptr, "began:", ui::ControlEventEditingDidBegin,
                 [&](ui::Control&, ui::Event*) { events.push_back("began"); });
    // The field covers x 10 to 210 and y 100 to 130, so this lands inside it, halfway down.
    ui::SyntheticInput::tap({50, 115});
    EXPECT_TRUE(f->isFirstResponder());
    EXPECT_TRUE(f->isEditing());
    EXPECT_EQ(events, std::vector<std::string>{"began"});
    EXPECT_EQ(kb.joined(), "WillShowNotification,DidShowNotification");

    // A disabled field does not take it.
    f->resignFirstResponder();
    f->setEnabled(false);
    ui::SyntheticInput::advance(1);
    ui::SyntheticInput::tap({50, 115});
    EXPECT_FALSE(f->isFirstResponder());
}

TEST_F(TextInputTest, TypedKeysAskTheDelegateAndReportEachChange) {
    struct Case {
        const char* name;
        std::string initial;
        std::vector<std::string> keys;  // "<del>" deletes backward
        std::size_t maxLength;
        std::string text;
        std::vector<std::string> asked;
        int changes;
    };
    const std::string emoji = "\xF0\x9F\x98\x80";  // one character, two UTF-16 units
    // Ranges are in UTF-16 units. Deleting the emoji after "a" therefore asks about {1, 2}, both
    // halves of the pair at once. A typed string is asked about once as a whole, so "ab" gives one
    // question and one change, not two. The stray byte is already U+FFFD when the delegate sees
    // it.
    std::vector<Case> cases = {
        {"typing appends", "", {"ab", "c"}, 1000, "abc", {"change {0, 0} 'ab'", "change {2, 0} 'c'"}, 2},
        {"delete takes the last character", "xy", {"<del>"}, 1000, "x", {"change {1, 1} ''"}, 1},
        {"delete takes a whole surrogate pair", "a" + emoji, {"<del>"}, 1000, "a", {"change {1, 2} ''"}, 1},
        {"delete on empty text asks nothing", "", {"<del>"}, 1000, "", {}, 0},
        {"a refused change leaves the text", "abc", {"d"}, 3, "abc", {"change {3, 0} 'd'"}, 0},
        {"malformed bytes become replacement characters",
         "",
         {"a\xFF"},
         1000,
         "a\xEF\xBF\xBD",
         {"change {0, 0} 'a\xEF\xBF\xBD'"},
         1},
    };
    for (auto& c : cases) {
        auto f = field(cg::makeRect(10, 10, 200, 30));
        f->setText(c.initial);
        auto d = std::make_shared<FieldDelegate>();
        d->maxLength = c.maxLength;
        f->setDelegate(d);
        int changed = 0, notified = 0;
        f->addTarget(nullptr, "changed:", ui::ControlEventEditingChanged, [&](ui::Control&, ui::Event*) { ++changed; });
        // Observes this field alone by passing it as the sender, so the count is not mixed with
        // other fields' changes.
        auto token = ns::NotificationCenter::defaultCenter()->addObserverForName(
            std::string(ui::kTextFieldTextDidChangeNotification), f, [&](const auto&) { ++notified; });
        ASSERT_TRUE(f->becomeFirstResponder()) << c.name;
        // Becoming first responder has already logged shouldBegin and didBegin; they are dropped
        // so that the log holds just the questions the keys raise.
        d->log.clear();
        for (auto& k : c.keys)
            EXPECT_TRUE(k == "<del>" ? ui::SyntheticInput::deleteBackward() : ui::SyntheticInput::typeText(k));
        EXPECT_EQ(f->text(), c.text) << c.name;
        EXPECT_EQ(d->log, c.asked) << c.name;
        // The control event and the notification have to agree: one of each for an edit that
        // happens, none for a refused one or for a delete on empty text. The key calls above still
        // return true in those two cases, since the result tells that an input took the key, not
        // that the text changed.
        EXPECT_EQ(changed, c.changes) << c.name;
        EXPECT_EQ(notified, c.changes) << c.name;
        // The callback refers to counters that live for one pass of the loop, so it is removed
        // before they go.
        ns::NotificationCenter::defaultCenter()->removeObserver(token);
        f->resignFirstResponder();
        f->removeFromSuperview();
    }
}

TEST_F(TextInputTest, KeysWithoutATextInputGoNowhere) {
    auto f = field(cg::makeRect(10, 10, 200, 30));
    // The field is in the window but was never made first responder, and being there is not enough
    // to receive keys.
    EXPECT_FALSE(ui::SyntheticInput::typeText("a"));
    EXPECT_FALSE(ui::SyntheticInput::pressReturn());
    EXPECT_EQ(f->text(), "");
}

TEST_F(TextInputTest, ReturnKeyAsksTheDelegateAndEndsEditingOnlyWithAnExitAction) {
    struct Case {
        const char* name;
        bool allowReturn;
        bool exitAction;
        bool stillEditing;
        std::string text;
    };
    // The typed string is "a\nb" in each case, and the line break acts as the return key and never
    // enters the text. Without an exit action 'b' still arrives, giving "ab". With one, editing
    // ends at the break and 'b' is lost, leaving "a". If the delegate refuses, the exit action is
    // not run and editing goes on, so the text is "ab" again.
    for (auto c : {Case{"no exit action keeps editing", true, false, true, "ab"},
                   Case{"exit action ends editing; later keys go nowhere", true, true, false, "a"},
                   Case{"delegate refuses the return", false, true, true, "ab"}}) {
        KeyboardLog kb;
        auto f = field(cg::makeRect(10, 10, 200, 30));
        auto d = std::make_shared<FieldDelegate>();
        d->allowReturn = c.allowReturn;
        f->setDelegate(d);
        int exits = 0;
        if (c.exitAction)
            f->addTarget(nullptr, "done:", ui::ControlEventEditingDidEndOnExit,
                         [&](ui::Control&, ui::Event*) { ++exits; });
        ASSERT_TRUE(f->becomeFirstResponder());
        ui::SyntheticInput::typeText("a\nb");
        EXPECT_EQ(f->isEditing(), c.stillEditing) << c.name;
        EXPECT_EQ(f->text(), c.text) << c.name;
        EXPECT_EQ(ui::Keyboard::isVisible(), c.stillEditing) << c.name;
        // The exit action needs both its registration and the delegate's consent; the delegate is
        // asked in all three cases.
        EXPECT_EQ(exits, c.exitAction && c.allowReturn ? 1 : 0) << c.name;
        EXPECT_NE(std::find(d->log.begin(), d->log.end(), "shouldReturn"), d->log.end()) << c.name;
        f->resignFirstResponder();
        f->removeFromSuperview();
    }
}

TEST_F(TextInputTest, ClearButtonFollowsItsModeAndEmptiesTheText) {
    auto f = field(cg::makeRect(10, 10, 200, 30));
    f->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    f->setText("abc");
    // There is text to clear, but the field is not being edited yet, so the mode keeps the button
    // hidden.
    EXPECT_TRUE(f->clearButton()->isHidden());
    ASSERT_TRUE(f->becomeFirstResponder());
    EXPECT_FALSE(f->clearButton()->isHidden());
    EXPECT_EQ(f->clearButton()->superview(), f.get());

    auto d = std::make_shared<FieldDelegate>();
    f->setDelegate(d);
    d->allowClear = false;
    // Called directly to test the refusal alone; the accepted clear below goes through the touch
    // path instead.
    f->clearButtonPressed();
    EXPECT_EQ(f->text(), "abc");

    d->allowClear = true;
    int changed = 0;
    f->addTarget(nullptr, "changed:", ui::ControlEventEditingChanged, [&](ui::Control&, ui::Event*) { ++changed; });
    // Through a real tap on the button.
    auto centre = f->clearButton()->convertPointToView(cg::Point{9.5, 9.5}, nullptr);
    ui::SyntheticInput::tap(centre);
    EXPECT_EQ(f->text(), "");
    EXPECT_EQ(changed, 1);
    // Hidden again although editing goes on: the button needs text as well as editing in this
    // mode.
    EXPECT_TRUE(f->clearButton()->isHidden());
    EXPECT_TRUE(f->isEditing());
}

TEST_F(TextInputTest, ShouldEndEditingCanKeepTheKeyboard) {
    auto f = field(cg::makeRect(10, 10, 200, 30));
    auto d = std::make_shared<FieldDelegate>();
    f->setDelegate(d);
    ASSERT_TRUE(f->becomeFirstResponder());
    d->allowEnd = false;
    // A refusal must leave everything as it was: the call reports false, and the field stays first
    // responder with the keyboard up.
    EXPECT_FALSE(f->resignFirstResponder());
    EXPECT_TRUE(f->isFirstResponder());
    EXPECT_TRUE(ui::Keyboard::isVisible());
    d->allowEnd = true;
    EXPECT_TRUE(f->resignFirstResponder());
    // The first shouldEnd is the refused attempt and has no didEnd after it; the second one,
    // allowed, is followed by didEnd.
    EXPECT_EQ(d->log, (std::vector<std::string>{"shouldBegin", "didBegin", "shouldEnd", "shouldEnd", "didEnd"}));
}

TEST_F(TextInputTest, SecureFieldShowsBulletsButKeepsItsText) {
    auto f = field(cg::makeRect(10, 10, 200, 30));
    f->setSecureTextEntry(true);
    ASSERT_TRUE(f->becomeFirstResponder());
    ui::SyntheticInput::typeText("pw");
    EXPECT_EQ(f->text(), "pw");
    // The label sits in the field's text area (its first subview), which it scrolls inside.
    ui::Label* shown = nullptr;
    // Depends on the view order: the text area must stay the field's first subview, with the label
    // directly inside it. If there were several labels, the last would be taken.
    for (auto& v : f->subviews().front()->subviews())
        if (auto* l = dynamic_cast<ui::Label*>(v.get())) shown = l;
    ASSERT_TRUE(shown);
    // One bullet for each of the two characters typed, while text() above still gives the real
    // ones.
    EXPECT_EQ(shown->text(), "\u2022\u2022");
}

// Logs the question before an edit and the text after it, and allows every edit. Because didChange
// records the view's text at that moment, the log also shows that the text is already updated when
// the delegate is told.
struct ViewDelegate : ui::TextViewDelegate {
    std::vector<std::string> log;
    bool textViewShouldChangeTextInRange(ui::TextView&, ns::Range r, const std::string& s) override {
        log.push_back("change " + ns::toString(r) + " '" + s + "'");
        return true;
    }
    void textViewDidChange(ui::TextView& v) override { log.push_back("didChange '" + v.text() + "'"); }
};

TEST_F(TextInputTest, TextViewTypesLineBreaksAtItsSelection) {
    auto v = ui::makeView<ui::TextView>(cg::makeRect(10, 10, 300, 100));
    window->addSubview(v);
    auto d = std::make_shared<ViewDelegate>();
    v->setDelegate(d);
    v->setText("ad");
    int notified = 0;
    auto token = ns::NotificationCenter::defaultCenter()->addObserverForName(
        std::string(ui::kTextViewTextDidChangeNotification), v, [&](const auto&) { ++notified; });
    ui::SyntheticInput::tap({50, 50});
    ASSERT_TRUE(v->isFirstResponder());
    EXPECT_TRUE(ui::Keyboard::isVisible());
    // Set after the tap, since the tap places the caret itself and would overwrite an earlier
    // selection.
    v->setSelectedRange(ns::makeRange(1, 0));
    ui::SyntheticInput::typeText("b");
    ui::SyntheticInput::pressReturn();
    v->setSelectedRange(ns::makeRange(0, 1));
    // With a character selected, Backspace removes the selection and not what stands before it:
    // {0, 1} takes the 'a' out of "ab\nd" and leaves "b\nd".
    ui::SyntheticInput::deleteBackward();
    EXPECT_EQ(v->text(), "b\nd");
    // The second range, {2, 0}, was not set by the test: typing 'b' at 1 moved the caret on to 2,
    // and the line break goes in there.
    EXPECT_EQ(d->log, (std::vector<std::string>{"change {1, 0} 'b'", "didChange 'abd'", "change {2, 0} '\n'",
                                                "didChange 'ab\nd'", "change {0, 1} ''", "didChange 'b\nd'"}));
    EXPECT_EQ(notified, 3);
    ns::NotificationCenter::defaultCenter()->removeObserver(token);

    // A view that is not editable gives the keyboard up and takes no keys.
    v->setEditable(false);
    EXPECT_FALSE(ui::Keyboard::isVisible());
    EXPECT_FALSE(ui::SyntheticInput::typeText("x"));
}

// Keeps the bar's reports in one list, so the test can check their order as well as their content.
struct BarDelegate : ui::SearchBarDelegate {
    std::vector<std::string> log;
    void searchBarTextDidBeginEditing(ui::SearchBar&) override { log.push_back("begin"); }
    void searchBarTextDidChange(ui::SearchBar&, const std::string& t) override { log.push_back("text " + t); }
    void searchBarSearchButtonClicked(ui::SearchBar&) override { log.push_back("search"); }
    void searchBarCancelButtonClicked(ui::SearchBar&) override { log.push_back("cancel"); }
    void searchBarTextDidEndEditing(ui::SearchBar&) override { log.push_back("end"); }
};

TEST_F(TextInputTest, SearchBarReportsTypingSearchAndCancel) {
    auto bar = ui::makeView<ui::SearchBar>(cg::makeRect(0, 0, 320, 44));
    window->addSubview(bar);
    bar->setShowsCancelButton(true);
    auto d = std::make_shared<BarDelegate>();
    bar->setDelegate(d);
    // Both parts are direct subviews.
    bool fieldIsChild = false, cancelIsChild = false;
    // Looks at direct children only, which is also how the hook in the next test finds the field
    // and the cancel button.
    for (auto& v : bar->subviews()) {
        fieldIsChild |= v.get() == bar->searchField();
        cancelIsChild |= v.get() == bar->cancelButton();
    }
    EXPECT_TRUE(fieldIsChild);
    EXPECT_TRUE(cancelIsChild);

    ASSERT_TRUE(bar->becomeFirstResponder());
    EXPECT_TRUE(bar->isFirstResponder());
    // The three letters arrive as one change, "text tea". The line break is reported as the search
    // key and adds no text.
    ui::SyntheticInput::typeText("tea\n");
    auto c = bar->cancelButton()->convertPointToView(cg::Point{30, 14}, nullptr);
    ui::SyntheticInput::tap(c);
    // There is no "end" entry: neither the search key nor the cancel button ends editing by
    // itself.
    EXPECT_EQ(d->log, (std::vector<std::string>{"begin", "text tea", "search", "cancel"}));
    EXPECT_TRUE(bar->isFirstResponder());  // the search key leaves the keyboard to the delegate
}

TEST_F(TextInputTest, SearchBarResignGoesThroughTheHook) {
    struct Case {
        const char* name;
        bool hook;
        bool cancelEnabledAfter;
    };
    // The case without a hook runs first and shows the bar's own behaviour, which leaves the
    // cancel button disabled after resigning.
    for (auto c : {Case{"own way disables cancel", false, false}, Case{"hook keeps cancel usable", true, true}}) {
        if (c.hook) {
            // What a replacement that keeps the cancel button usable does: enable controls, resign fields.
            ui::SearchBar::setResignFirstResponderHook([](ui::SearchBar& bar) {
                for (auto& v : bar.subviews()) {
                    // Text fields are tested for first because a text field is a control too; with
                    // the order reversed it would be enabled and never resigned.
                    if (auto* field = dynamic_cast<ui::TextField*>(v.get())) {
                        field->resignFirstResponder();
                    } else if (auto* control = dynamic_cast<ui::Control*>(v.get())) {
                        control->setEnabled(true);
                    }
                }
                return true;
            });
        }
        auto bar = ui::makeView<ui::SearchBar>(cg::makeRect(0, 0, 320, 44));
        window->addSubview(bar);
        bar->setShowsCancelButton(true);
        ASSERT_TRUE(bar->becomeFirstResponder());
        EXPECT_TRUE(ui::Keyboard::isVisible());
        EXPECT_TRUE(bar->resignFirstResponder());
        // The hook resigns the text field and not the bar, so this also checks that the bar's
        // answer follows its field.
        EXPECT_FALSE(bar->isFirstResponder()) << c.name;
        EXPECT_FALSE(ui::Keyboard::isVisible()) << c.name;
        EXPECT_EQ(bar->cancelButton()->isEnabled(), c.cancelEnabledAfter) << c.name;
        bar->removeFromSuperview();
        // The hook belongs to the class and not to this bar, so it is cleared before another bar
        // is made.
        ui::SearchBar::setResignFirstResponderHook({});
    }
}

}  // namespace
