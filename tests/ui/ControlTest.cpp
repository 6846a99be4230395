// Controls: control events from real touch paths (up inside versus up outside, drag enter and exit,
// cancel, repeat), target-action bookkeeping, buttons' per-state looks and layout, the activity
// indicator, and the accessibility records.
#include <algorithm>
#include <cmath>

#include "InputFixture.h"
#include "platform/ns/String.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/graphics/ImageContext.h"

namespace {

using namespace ui;
using uitest::InputTest;
using uitest::Recorder;

// Pairs each event bit with a short word. The word serves both as the action's name and as what
// the log shows, so the expected strings in the tests are made of these words.
const std::pair<unsigned, const char*> kEventNames[] = {
    {ControlEventTouchDown, "down"},         {ControlEventTouchDownRepeat, "repeat"},
    {ControlEventTouchDragInside, "in"},     {ControlEventTouchDragOutside, "out"},
    {ControlEventTouchDragEnter, "enter"},   {ControlEventTouchDragExit, "exit"},
    {ControlEventTouchUpInside, "upInside"}, {ControlEventTouchUpOutside, "upOutside"},
    {ControlEventTouchCancel, "cancel"},     {ControlEventValueChanged, "changed"},
};

// Puts a button covering x 100 to 200 and y 100 to 140 on a backdrop that fills the window and
// records the touches it receives. Button events and backdrop touches go into one log, so a test
// can see who got a touch and in what order.
class ButtonTest : public InputTest {
  protected:
    void SetUp() override {
        // The base class goes first, because the window used on the next line comes from it.
        InputTest::SetUp();
        backdrop = recorder(window.get(), cg::makeRect(0, 0, 320, 480), "backdrop");
        button = Button::buttonWithType(ButtonType::Custom);
        button->setFrame(cg::makeRect(100, 100, 100, 40));
        backdrop->addSubview(button);
        // One action per event; runs of the same event fold into one entry.
        for (auto& [bit, name] : kEventNames) {
            // The name is copied into a string which the closure holds by value, since the closure
            // runs long after this loop has ended.
            std::string n = name;
            button->addTarget(nullptr, n + ":", bit, [this, n](Control&, Event*) {
                // A drag sends as many inside events as it has steps. Folding turns down, in, in,
                // in, upInside into down, in, upInside, so the expected text does not depend on
                // the step count.
                if (log.empty() || log.back() != n) log.push_back(n);
            });
        }
    }
    ns::Ref<Recorder> backdrop;
    ns::Ref<Button> button;
};

TEST_F(ButtonTest, TouchPathsBecomeControlEvents) {
    struct Case {
        const char* what;
        std::function<void()> input;
        const char* events;
    } cases[] = {
        {"tap",
         [] {
             SyntheticInput::tap({150, 120});
         },
         "down,upInside"},
        {"drag within",
         [] {
             SyntheticInput::drag({110, 110}, {190, 130}, 0.1);
         },
         "down,in,upInside"},
        // Inside still counts up to 70 points beyond the bounds.
        {"drag just beyond the edge",
         [] {
             // The finger ends 60 points below the bottom edge at 140, within the 70 point margin,
             // so the button still treats it as inside.
             SyntheticInput::drag({150, 120}, {150, 200}, 0.1);
         },
         "down,in,upInside"},
        {"drag away",
         [] {
             // The limit lies at 140 + 70 = 210. A drag to 400 crosses it on the way, giving
             // inside moves first, then one exit, then outside moves, and the release counts as
             // outside.
             SyntheticInput::drag({150, 120}, {150, 400}, 0.2);
         },
         "down,in,exit,out,upOutside"},
        {"drag away and back",
         [] {
             // Touches are sent by hand to control each position. The jump to 300 leaves the
             // button without an inside move in between, so down is followed directly by exit. The
             // move back to 130 is the only one inside, yet both enter and in are expected.
             TouchDispatcher::sendTouches({{1, TouchPhase::Began, {150, 120}}}, ns::Clock::now());
             TouchDispatcher::sendTouches({{1, TouchPhase::Moved, {150, 300}}}, ns::Clock::now());
             TouchDispatcher::sendTouches({{1, TouchPhase::Moved, {150, 310}}}, ns::Clock::now());
             TouchDispatcher::sendTouches({{1, TouchPhase::Moved, {150, 130}}}, ns::Clock::now());
             TouchDispatcher::sendTouches({{1, TouchPhase::Ended, {150, 130}}}, ns::Clock::now());
         },
         "down,exit,out,enter,in,upInside"},
        {"cancelled",
         [] {
             TouchDispatcher::sendTouches({{1, TouchPhase::Began, {150, 120}}}, ns::Clock::now());
             TouchDispatcher::sendTouches({{1, TouchPhase::Cancelled, {150, 120}}}, ns::Clock::now());
         },
         "down,cancel"},
        {"double tap",
         [] {
             // The clock does not move between the two taps here, so the second counts as a
             // repeat. It sends down as well as repeat, and in that order.
             SyntheticInput::tap({150, 120}), SyntheticInput::tap({150, 120});
         },
         "down,upInside,down,repeat,upInside"},
    };
    for (auto& c : cases) {
        log.clear();
        c.input();
        // Lets time pass between rows so that one row's touches are not joined to the next: the
        // rows after the single tap expect no repeat event. Highlight and tracking are checked
        // after this, when the button must be at rest however the touch ended.
        SyntheticInput::advance(0.5);
        ns::Clock::advance(1);
        EXPECT_EQ(joined(), c.events) << c.what;
        EXPECT_FALSE(button->isHighlighted()) << c.what;
        EXPECT_FALSE(button->isTracking()) << c.what;
    }
}

TEST_F(ButtonTest, HighlightFollowsTheFinger) {
    // At y 300 the finger is outside and the highlight goes. At 150 it is 10 points below the
    // edge, which is within the margin, so the highlight returns. Lifting the finger clears it
    // even though that happens inside.
    struct Step {
        TouchPhase phase;
        cg::Point p;
        bool highlighted;
    } steps[] = {
        {TouchPhase::Began, {150, 120}, true},
        {TouchPhase::Moved, {150, 300}, false},
        {TouchPhase::Moved, {150, 150}, true},
        {TouchPhase::Ended, {150, 150}, false},
    };
    button->setTitle("开", ControlStateNormal);
    button->setTitle("按下", ControlStateHighlighted);
    for (auto& s : steps) {
        TouchDispatcher::sendTouches({{1, s.phase, s.p}}, ns::Clock::now());
        EXPECT_EQ(button->isHighlighted(), s.highlighted) << cg::stringFromPoint(s.p);
        // The visible title is checked after each step, because it must follow the state without
        // the title being set again.
        EXPECT_EQ(button->titleLabel()->text(), s.highlighted ? "按下" : "开");
    }
}

TEST_F(ButtonTest, DisabledButtonsPassTouchesOn) {
    button->setEnabled(false);
    SyntheticInput::tap({150, 120});
    // The touch lands where the button is, but a disabled button does not take it, so the view
    // behind receives it. None of the button's own events appear.
    EXPECT_EQ(joined(), "backdrop began,backdrop ended");
}

TEST_F(ButtonTest, ATapRecognizerAroundTheButtonLeavesItsTapAlone) {
    auto tap = std::make_shared<TapGestureRecognizer>();
    backdrop->addGestureRecognizer(tap);
    watch(tap, "tap");
    SyntheticInput::tap({150, 120});
    // The recognizer covers the whole backdrop, button included, but a tap on the button stays
    // with the button: its log shows no entry from the recognizer.
    EXPECT_EQ(joined(), "down,upInside");
    log.clear();
    SyntheticInput::tap({20, 20});
    // Away from the button the recognizer does win. The backdrop had already been told the touch
    // began, so it gets a cancel instead of an end.
    EXPECT_EQ(joined(), "backdrop began,backdrop cancelled,tap:3");
}

TEST_F(ButtonTest, TargetsAndActionsAreKeptPerEvent) {
    auto b = Button::buttonWithType(ButtonType::Custom);
    auto target = std::make_shared<ns::Object>();
    std::vector<std::string> calls;
    // Makes a handler that adds a fixed word to the list. The list is captured by reference and
    // must outlive the buttons' use of the handlers.
    auto note = [&calls](const char* s) { return [&calls, s](Control&, Event*) { calls.push_back(s); }; };
    // The pattern of a button that paints itself on down and up.
    b->addTarget(
        target, "buttonUp:event:",
        ControlEventTouchDragExit | ControlEventTouchUpInside | ControlEventTouchUpOutside | ControlEventTouchCancel,
        note("up"));
    b->addTarget(target, "buttonDown:event:", ControlEventTouchDown | ControlEventTouchDragEnter, note("down"));
    // 480 is 32 + 64 + 128 + 256, the four events of the first registration, and 17 is 1 + 16, the
    // two of the second. The control reports the union of both.
    EXPECT_EQ(b->allControlEvents(), 480u | 17u);
    EXPECT_EQ(b->actionsForTarget(target.get(), ControlEventTouchUpOutside),
              std::vector<ns::Selector>{"buttonUp:event:"});
    // Up was registered first, yet down is expected first: with several events in one call the
    // order follows the events, not the registrations. Each action runs once.
    b->sendActionsForControlEvents(ControlEventTouchDown | ControlEventTouchUpInside);
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "up"}));
    // Removing some events keeps the rest.
    b->removeTarget(target.get(), "buttonUp:event:", ControlEventTouchUpInside | ControlEventTouchCancel);
    EXPECT_EQ(b->allControlEvents(), (480u | 17u) & ~(ControlEventTouchUpInside | ControlEventTouchCancel));
    // A target that went away no longer hears anything.
    calls.clear();
    // Drops the last reference the test holds. The control must not keep its target alive; the
    // closures are still there, but with the target gone they must not run.
    target.reset();
    b->sendActionsForControlEvents(ControlEventAllEvents);
    EXPECT_TRUE(calls.empty());
    // An action that removes every target while running does not disturb the sending.
    auto c = Button::buttonWithType(ButtonType::Custom);
    int ran = 0;
    // The first action removes all registrations in the middle of a sending. The second one still
    // runs in that round, making 2, so the round works from what was registered when it began. The
    // next sending finds nothing, and the count stays at 2.
    c->addTarget(nullptr, "a", ControlEventValueChanged, [&](Control& s, Event*) {
        ++ran;
        s.removeTarget(nullptr, std::nullopt, ControlEventAllEvents);
    });
    c->addTarget(nullptr, "b", ControlEventValueChanged, [&](Control&, Event*) { ++ran; });
    c->sendActionsForControlEvents(ControlEventValueChanged);
    c->sendActionsForControlEvents(ControlEventValueChanged);
    EXPECT_EQ(ran, 2);
}

// Makes a plain coloured image. The scale is 1, so the side is the same in points and pixels. The
// image has to be taken before the context is ended, since the current context is gone after that.
ns::Ref<Image> square(double side, double r, double g, double b) {
    graphicsBeginImageContextWithOptions({side, side}, false, 1);
    graphicsGetCurrentContext()->setRGBFillColor(r, g, b, 1);
    graphicsGetCurrentContext()->fillRect(cg::makeRect(0, 0, side, side));
    auto image = graphicsGetImageFromCurrentImageContext();
    graphicsEndImageContext();
    return image;
}

TEST(Button, LooksFallBackToTheNormalState) {
    auto b = Button::buttonWithType(ButtonType::Custom);
    auto red = Color::redColor(), blue = Color::blueColor();
    auto normal = square(10, 1, 0, 0), pressed = square(10, 0, 0, 1);
    b->setTitle("普通", ControlStateNormal);
    b->setTitle("选中", ControlStateSelected);
    b->setTitleColor(red, ControlStateNormal);
    b->setTitleColor(blue, ControlStateHighlighted);
    b->setImage(normal, ControlStateNormal);
    b->setBackgroundImage(pressed, ControlStateHighlighted);
    // Each look is searched for on its own. Selected and highlighted together have no entry of
    // their own, yet the title comes from selected and the colour and background from highlighted.
    // The image was set for the normal state alone and serves all states, while the missing normal
    // background stays null.
    struct Case {
        unsigned state;
        const char* title;
        ns::Ref<Color> color;
        ns::Ref<Image> background;
    } cases[] = {
        {ControlStateNormal, "普通", red, nullptr},
        {ControlStateHighlighted, "普通", blue, pressed},
        {ControlStateSelected, "选中", red, nullptr},
        {ControlStateDisabled, "普通", red, nullptr},
        {ControlStateSelected | ControlStateHighlighted, "选中", blue, pressed},
    };
    for (auto& c : cases) {
        EXPECT_EQ(b->titleForState(c.state).value_or("(nil)"), c.title) << c.state;
        EXPECT_EQ(b->titleColorForState(c.state), c.color) << c.state;
        EXPECT_EQ(b->imageForState(c.state), normal) << c.state;
        EXPECT_EQ(b->backgroundImageForState(c.state), c.background) << c.state;
    }
    // Setting no title removes the entry rather than storing an empty one, so the state goes back
    // to borrowing the normal title.
    b->setTitle(std::nullopt, ControlStateSelected);
    EXPECT_EQ(b->titleForState(ControlStateSelected).value_or("(nil)"), "普通");
    b->setSelected(true);
    EXPECT_EQ(b->titleLabel()->text(), "普通");
    // Untouched defaults: white on custom buttons, the tint on rounded-rect ones.
    auto custom = Button::buttonWithType(ButtonType::Custom);
    auto system = Button::buttonWithType(ButtonType::RoundedRect);
    EXPECT_TRUE(ns::isEqual(custom->titleColorForState(ControlStateHighlighted), Color::whiteColor()));
    EXPECT_TRUE(ns::isEqual(system->titleColorForState(ControlStateNormal), system->tintColor()));
    double r, g, bl, a;
    system->titleColorForState(ControlStateHighlighted)->getRed(&r, &g, &bl, &a);
    // When no colour has been set, a pressed rounded-rect button shows its title at an alpha of
    // 0.2.
    EXPECT_NEAR(a, 0.2, 1e-9);
    // The default title colour follows the tint, so changing the tint later changes the title too.
    // A stored copy of the old tint would fail here.
    system->setTintColor(red);
    EXPECT_TRUE(ns::isEqual(system->currentTitleColor(), red));
}

// A disabled custom button never looks pressable: what it borrows from another state shows faded; a
// look set for the disabled state shows as set, and rounded-rect buttons keep their own grey.
TEST(Button, DisabledCustomButtonsFadeWhatTheyBorrow) {
    // Alpha starts at -1, a value no colour has, so a call that fills nothing in cannot pass for a
    // transparent colour.
    auto alphaOf = [](const ns::Ref<Color>& c) {
        double r = 0, g = 0, b = 0, a = -1;
        c->getRed(&r, &g, &b, &a);
        return a;
    };
    struct Case {
        const char* name;
        ButtonType type;
        bool ownDisabledLook;
        double titleAlpha, imageAlpha;
    } cases[] = {
        {"custom, borrowed looks", ButtonType::Custom, false, 0.45, 0.45},
        {"custom, its own disabled looks", ButtonType::Custom, true, 1, 1},
        {"rounded rect", ButtonType::RoundedRect, false, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = Button::buttonWithType(c.type);
        b->setTitle("分享", ControlStateNormal);
        b->setTitleColor(Color::whiteColor(), ControlStateNormal);
        b->setImage(square(10, 1, 0, 0), ControlStateNormal);
        // These looks belong to the disabled state itself, so nothing is borrowed and both stay at
        // full alpha. The row above differs in this alone and expects 0.45.
        if (c.ownDisabledLook) {
            b->setTitleColor(Color::grayColor(), ControlStateDisabled);
            b->setImage(square(10, 0, 0, 1), ControlStateDisabled);
        }
        b->setEnabled(false);
        EXPECT_NEAR(alphaOf(b->titleLabel()->textColor()), c.titleAlpha, 1e-9);
        EXPECT_NEAR(b->imageView()->alpha(), c.imageAlpha, 1e-9);
        // The fade is tied to the state. If it were written into the stored colour or left on the
        // image view, it would still be there after enabling.
        b->setEnabled(true);
        EXPECT_NEAR(alphaOf(b->titleLabel()->textColor()), 1, 1e-9) << "enabled again: as it was";
        EXPECT_NEAR(b->imageView()->alpha(), 1, 1e-9);
    }
}

TEST(Button, LaysOutImageAndTitleWithInsets) {
    auto b = Button::buttonWithType(ButtonType::Custom);
    b->setFrame(cg::makeRect(0, 0, 200, 60));
    b->setImage(square(20, 1, 0, 0), ControlStateNormal);
    b->setTitle("标题", ControlStateNormal);
    // The title is measured instead of assumed, because its width depends on the font. The check
    // that it is not zero matters: with an empty title the positions below would prove little.
    const cg::Size ts = b->titleLabel()->sizeThatFits({1000, 1000});
    ASSERT_GT(ts.width, 0);
    // Image and title are centred as one row. With a title 40 wide, the image starts at (200 - 60)
    // / 2 = 70 and the title at 90. A left content inset of 40 leaves 160, so the image starts at
    // 40 + 50 = 90. Insets on one side move a part by half their size: 20 on the title's left
    // shifts it by 10, and 10 on the image's right shifts it by 5 the other way.
    struct Case {
        const char* what;
        EdgeInsets content, title, image;
        double imageX, titleX;
    } cases[] = {
        {"centred", {}, {}, {}, (200 - 20 - ts.width) / 2, (200 - 20 - ts.width) / 2 + 20},
        {"content shifted right",
         {0, 40, 0, 0},
         {},
         {},
         40 + (160 - 20 - ts.width) / 2,
         40 + (160 - 20 - ts.width) / 2 + 20},
        {"title moved right by 10", {}, {0, 20, 0, 0}, {}, (200 - 20 - ts.width) / 2, (200 - 20 - ts.width) / 2 + 30},
        {"image moved left by 5", {}, {}, {0, 0, 0, 10}, (200 - 20 - ts.width) / 2 - 5, (200 - 20 - ts.width) / 2 + 20},
    };
    for (auto& c : cases) {
        // All three insets are set for each row, so nothing carries over from the one before.
        b->setContentEdgeInsets(c.content);
        b->setTitleEdgeInsets(c.title);
        b->setImageEdgeInsets(c.image);
        EXPECT_NEAR(b->imageView()->frame().origin.x, std::round(c.imageX), 1) << c.what;
        EXPECT_NEAR(b->titleLabel()->frame().origin.x, std::round(c.titleX), 1) << c.what;
        // The image is 20 high in a 60 high button, so it sits at (60 - 20) / 2 = 20. None of the
        // rows has a vertical inset.
        EXPECT_NEAR(b->imageView()->frame().origin.y, 20, 1e-9) << c.what;
    }
    // The order is top, left, bottom, right: 6 + 8 adds 14 to the width and 5 + 7 adds 12 to the
    // height. The image inset of 10 from the last row is still set but does not count towards the
    // size.
    b->setContentEdgeInsets({5, 6, 7, 8});
    b->sizeToFit();
    EXPECT_NEAR(b->frame().size.width, 20 + ts.width + 14, 1e-9);
    EXPECT_NEAR(b->frame().size.height, std::max(20.0, ts.height) + 12, 1e-9);
}

TEST_F(InputTest, ActivityIndicatorTurnsWhileAnimating) {
    struct Case {
        ActivityIndicatorViewStyle style;
        double side;
        bool grey;
    } cases[] = {{ActivityIndicatorViewStyle::WhiteLarge, 37, false},
                 {ActivityIndicatorViewStyle::White, 20, false},
                 {ActivityIndicatorViewStyle::Gray, 20, true}};
    for (auto& c : cases) {
        auto spinner = ActivityIndicatorView::withStyle(c.style);
        EXPECT_EQ(spinner->frame().size.width, c.side);
        EXPECT_TRUE(ns::isEqual(spinner->color(), c.grey ? Color::grayColor() : Color::whiteColor()));
        EXPECT_TRUE(spinner->isHidden()) << "stopped and hidden";
    }
    auto spinner = ActivityIndicatorView::withStyle(ActivityIndicatorViewStyle::Gray);
    window->addSubview(spinner);
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_EQ(spinner->currentStep(), 0);
    SyntheticInput::advance(0.25);
    // A quarter second gives step 3, which fits twelve steps a second. Another whole second is a
    // full turn and lands on step 3 again, so the step wraps round instead of growing.
    EXPECT_EQ(spinner->currentStep(), 3);
    SyntheticInput::advance(1.0);
    EXPECT_EQ(spinner->currentStep(), 3) << "one turn a second";
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    // Takes effect at once on a spinner that is already stopped: it becomes visible without being
    // started again.
    spinner->setHidesWhenStopped(false);
    EXPECT_FALSE(spinner->isHidden());
    spinner->setColor(Color::redColor());
    EXPECT_TRUE(ns::isEqual(spinner->color(), Color::redColor()));
}

TEST(Accessibility, ViewsAnswerByKindUnlessTold) {
    auto label = makeView<Label>(cg::makeRect(0, 0, 100, 20));
    label->setText("供应信息");
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setTitle("分享", ControlStateNormal);
    auto off = Button::buttonWithType(ButtonType::Custom);
    off->setEnabled(false);
    off->setSelected(true);
    auto image = makeView<ImageView>(cg::makeRect(0, 0, 10, 10));
    auto plain = makeView(cg::makeRect(0, 0, 10, 10));
    // The table holds plain pointers, which the local references above keep valid. The text (nil)
    // marks a missing label, so having no label differs from having an empty one: the disabled
    // button has no title and therefore no label.
    struct Case {
        const char* what;
        View* view;
        bool element;
        const char* label;
        AccessibilityTraits traits;
    } cases[] = {
        {"label", label.get(), true, "供应信息", AccessibilityTraitStaticText},
        {"button", button.get(), true, "分享", AccessibilityTraitButton},
        {"disabled selected button", off.get(), true, "(nil)",
         AccessibilityTraitButton | AccessibilityTraitNotEnabled | AccessibilityTraitSelected},
        {"image view", image.get(), false, "(nil)", AccessibilityTraitImage},
        {"plain view", plain.get(), false, "(nil)", AccessibilityTraitNone},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.view->isAccessibilityElement(), c.element) << c.what;
        EXPECT_EQ(c.view->accessibilityLabel().value_or("(nil)"), c.label) << c.what;
        EXPECT_EQ(c.view->accessibilityTraits(), c.traits) << c.what;
        EXPECT_FALSE(c.view->accessibilityHint()) << c.what;
    }
    // A box that says what it is and how far it got.
    plain->setIsAccessibilityElement(true);
    plain->setAccessibilityLabel("加载中");
    plain->setAccessibilityHint("请稍候");
    plain->setAccessibilityValue("50%");
    // The new trait is added to those the view already had. A plain view starts with none, so the
    // result is this one trait.
    plain->setAccessibilityTraits(plain->accessibilityTraits() | AccessibilityTraitUpdatesFrequently);
    EXPECT_TRUE(plain->isAccessibilityElement());
    EXPECT_EQ(plain->accessibilityLabel().value_or(""), "加载中");
    EXPECT_EQ(plain->accessibilityHint().value_or(""), "请稍候");
    EXPECT_EQ(plain->accessibilityValue().value_or(""), "50%");
    EXPECT_EQ(plain->accessibilityTraits(), AccessibilityTraitUpdatesFrequently);
    plain->setAccessibilityValue(std::nullopt);
    EXPECT_FALSE(plain->accessibilityValue());
    // An explicit label wins over the text, and clearing it brings the text back.
    label->setAccessibilityLabel("标题");
    EXPECT_EQ(label->accessibilityLabel().value_or(""), "标题");
    label->setAccessibilityLabel(std::nullopt);
    EXPECT_EQ(label->accessibilityLabel().value_or(""), "供应信息");
}

TEST(Accessibility, ElementsAndPostedNotificationsAreRecorded) {
    auto container = makeView(cg::makeRect(0, 0, 100, 100));
    auto element = std::make_shared<AccessibilityElement>(container);
    element->setAccessibilityLabel("第一项");
    element->setAccessibilityFrame(cg::makeRect(0, 0, 50, 50));
    container->setAccessibilityElements({element});
    ASSERT_EQ(container->accessibilityElements().size(), 1u);
    EXPECT_EQ(ns::as<AccessibilityElement>(container->accessibilityElements()[0])->accessibilityLabel(), "第一项");
    EXPECT_EQ(element->accessibilityContainer(), container);
    EXPECT_TRUE(element->isAccessibilityElement());

    // The record of notifications is shared by the whole process, so it is emptied before
    // counting.
    accessibilityClearPostedNotifications();
    accessibilityPostNotification(AccessibilityScreenChangedNotification, "加载中 50%");
    accessibilityPostNotification(AccessibilityLayoutChangedNotification, ns::Id(container));
    // The three posts cover the kinds of argument: a text, an object and nothing. The checks below
    // want a text to arrive as text, an object as argument with no text, and an empty one to stay
    // empty.
    accessibilityPostNotification(AccessibilityAnnouncementNotification, ns::Id());
    auto posted = accessibilityPostedNotifications();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].notification, AccessibilityScreenChangedNotification);
    EXPECT_EQ(posted[0].text.value_or(""), "加载中 50%");
    EXPECT_EQ(posted[1].argument, container);
    EXPECT_FALSE(posted[1].text);
    EXPECT_FALSE(posted[2].argument);
    accessibilityClearPostedNotifications();
    EXPECT_TRUE(accessibilityPostedNotifications().empty());
    // Only the recent ones are kept, and with them the views they name.
    std::weak_ptr<View> named = container;
    accessibilityPostNotification(AccessibilityLayoutChangedNotification, ns::Id(container));
    // With the post above, this makes 11 more than are kept. The oldest are dropped, the one
    // naming the container among them, and the newest carries the number kept + 9.
    for (std::size_t i = 0; i < kAccessibilityNotificationsKept + 10; ++i)
        accessibilityPostNotification(AccessibilityAnnouncementNotification, std::to_string(i));
    posted = accessibilityPostedNotifications();
    ASSERT_EQ(posted.size(), kAccessibilityNotificationsKept);
    EXPECT_EQ(posted.back().text.value_or(""), std::to_string(kAccessibilityNotificationsKept + 9));
    accessibilityClearPostedNotifications();
    // The container going away leaves the element without one.
    posted.clear();
    // The copied list, the element list and the test's own reference are let go in turn. After
    // that nothing may hold the container, and the element, which still exists, must answer with
    // no container rather than a stale one.
    container->setAccessibilityElements({});
    container.reset();
    EXPECT_FALSE(element->accessibilityContainer());
    EXPECT_TRUE(named.expired()) << "no longer held by the notifications";
}

}  // namespace
