// Navigation: the order of appearance and containment callbacks through push, pop and pop to root
// (animated on the manual clock or not), a push while another still slides, misuse the platform
// raises for, what the navigation bar holds after each move (back button, hidden back button,
// left items, title view, right items, prompt), the back button popping through a real tap, the
// content frames under the bars, and toolbars.
#include "ControllerFixture.h"
#include "platform/ns/Exception.h"
#include "platform/ns/Number.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SyntheticInput.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/graphics/ImageContext.h"

namespace {

using namespace ui;
using uitest::ControllerTest;
using uitest::LoggingController;

// Drives a navigation controller on a shown window and compares the callback log, the stack, the
// bar's items and the frames after its moves. The fixture starts with a root that logs as a;
// take() hands over the log gathered so far and empties it, so a test calls it before the step it
// wants to observe. Without animation a move is complete when the call returns. With animation the
// closing callbacks wait until Animator::advance has moved time past the slide, or until another
// push settles it.
class NavigationTest : public ControllerTest {
  protected:
    void SetUp() override {
        ControllerTest::SetUp();
        home = controller("a");
        home->setTitle("Home");
        nav = NavigationController::withRootViewController(home);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        // Containment comes before loading and appearance. Taking the log here also gives the
        // tests an empty one to start with.
        EXPECT_EQ(take(), "a.willMove,a.didMove,a.load,a.willAppear,a.didAppear");
    }
    void TearDown() override {
        // Touch input and the dispatcher keep static state, so it is cleared here and does not
        // pass into the next test.
        SyntheticInput::resetForTesting();
        TouchDispatcher::resetForTesting();
        nav.reset();
        ControllerTest::TearDown();
    }
    // True just for a direct subview of the bar. Null gives false, so the result of a lookup can
    // be passed in unchecked.
    bool barHolds(View* v) const { return v && v->superview() == nav->navigationBar(); }
    // An empty string means no back button and "?" a button without a title, which keeps the two
    // apart in a failure.
    std::string backTitle() const {
        auto* b = nav->navigationBar()->backButton();
        return b ? b->titleForState(ControlStateNormal).value_or("?") : "";
    }

    ns::Ref<LoggingController> home;
    ns::Ref<NavigationController> nav;
};

TEST_F(NavigationTest, PushPopAndPopToRootCallbacksInOrder) {
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated);
        // The log marks animated appearance callbacks with a star, so one expected string serves
        // both rounds. The containment callbacks carry no mark.
        std::string s = animated ? "*" : "";
        auto settle = [&] {
            // The extra 0.05 takes the clock past the end of the slide, where the closing
            // callbacks are sent.
            if (animated) Animator::advance(NavigationController::kTransitionDuration + 0.05);
        };
        auto b = controller("b");
        nav->pushViewController(b, animated);
        settle();
        // The new view loads after the old controller hears that it will disappear, and didMove
        // closes the sequence.
        EXPECT_EQ(take(), "b.willMove,a.willDisappear" + s + ",b.load,b.willAppear" + s + ",a.didDisappear" + s +
                              ",b.didAppear" + s + ",b.didMove");
        EXPECT_EQ(home->view()->superview(), nullptr);
        EXPECT_EQ(b->view()->superview(), nav->view().get());
        EXPECT_EQ(b->view()->frame(), cg::makeRect(0, 0, 320, 480));
        EXPECT_EQ(b->navigationController(), nav.get());

        auto c = controller("c");
        nav->pushViewController(c, animated);
        settle();
        take();
        // The test still holds c, so it can be pushed again below once the pop has cleared its
        // parent.
        EXPECT_EQ(nav->popViewControllerAnimated(animated), c);
        settle();
        EXPECT_EQ(take(), "c.willMove(nil),c.willDisappear" + s + ",b.willAppear" + s + ",c.didDisappear" + s +
                              ",b.didAppear" + s + ",c.didMove(nil)");
        EXPECT_EQ(c->parentViewController(), nullptr);
        EXPECT_EQ(c->navigationController(), nullptr);

        nav->pushViewController(c, animated);
        settle();
        take();
        auto popped = nav->popToRootViewControllerAnimated(animated);
        settle();
        // The popped controllers come back from the bottom up, without the root.
        EXPECT_EQ(popped, (std::vector<ns::Ref<ViewController>>{b, c}));
        // Both controllers leave the stack, but b was covered, so it gets the containment
        // callbacks and no appearance ones.
        EXPECT_EQ(take(), "b.willMove(nil),c.willMove(nil),c.willDisappear" + s + ",a.willAppear" + s +
                              ",c.didDisappear" + s + ",a.didAppear" + s + ",b.didMove(nil),c.didMove(nil)");
        EXPECT_EQ(nav->viewControllers().size(), 1u);
        EXPECT_EQ(nav->topViewController(), home);
        EXPECT_EQ(nav->popViewControllerAnimated(animated), nullptr);  // the root stays
        EXPECT_TRUE(nav->popToRootViewControllerAnimated(animated).empty());
        EXPECT_EQ(take(), "");
    }
}

TEST_F(NavigationTest, AnimatedCallbacksWaitForTheSlide) {
    auto b = controller("b");
    nav->pushViewController(b, true);
    // Just the opening half is logged at the push; the rest waits for the slide to end.
    EXPECT_EQ(take(), "b.willMove,a.willDisappear*,b.load,b.willAppear*");
    EXPECT_TRUE(b->isMovingToParentViewController());
    Animator::advance(0.2);
    EXPECT_EQ(take(), "");
    // A second push settles the first one before it starts.
    auto c = controller("c");
    nav->pushViewController(c, true);
    // b is told that it appeared before it is told that it will disappear, so its callbacks stay
    // paired although its slide was cut short.
    EXPECT_EQ(take(), "a.didDisappear*,b.didAppear*,b.didMove,c.willMove,b.willDisappear*,c.load,c.willAppear*");
    Animator::advance(0.2);  // the first slide's end passes: nothing more happens for it
    EXPECT_EQ(take(), "");
    // This makes 0.4 since the second push, past the end of its slide, so the closing callbacks
    // arrive now.
    Animator::advance(0.2);
    EXPECT_EQ(take(), "b.didDisappear*,c.didAppear*,c.didMove");
    EXPECT_EQ(c->view()->frame(), cg::makeRect(0, 0, 320, 480));
    EXPECT_EQ(nav->viewControllers().size(), 3u);
}

TEST_F(NavigationTest, MisuseRaisesAndChangesNothing) {
    // Its stack is empty, so pushing it can fail just for being a navigation controller.
    auto other = NavigationController::withRootViewController(nullptr);
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"push nil", [&] { nav->pushViewController(nullptr, false); }},
        {"push twice", [&] { nav->pushViewController(home, false); }},
        {"push a navigation controller", [&] { nav->pushViewController(other, false); }},
        {"pop to a stranger", [&] { nav->popToViewController(controller("x").get(), false); }},
    };
    for (auto& [what, fn] : cases) {
        SCOPED_TRACE(what);
        try {
            fn();
            // Reached when nothing was thrown. It does not stop the test, so the remaining cases
            // still run.
            ADD_FAILURE() << "no exception";
        } catch (const ns::Exception& e) {
            EXPECT_EQ(e.name(), "NSInvalidArgumentException");
        }
        // Checked after each call, so a call that raises after changing the stack fails too.
        EXPECT_EQ(nav->viewControllers(), (std::vector<ns::Ref<ViewController>>{home}));
    }
    // A controller of another stack stays there.
    auto stranger = controller("stranger");
    auto otherNav = NavigationController::withRootViewController(stranger);
    // Unlike the cases above, these two calls do not raise: the controller owned by another stack
    // is left out, and the list set next keeps home alone.
    nav->pushViewController(stranger, false);
    nav->setViewControllers({home, stranger});
    EXPECT_EQ(nav->viewControllers(), (std::vector<ns::Ref<ViewController>>{home}));
    EXPECT_EQ(otherNav->topViewController(), stranger);
    EXPECT_EQ(stranger->navigationController(), otherNav.get());
}

TEST_F(NavigationTest, BarShowsTheTopItemAsSubviews) {
    struct Case {
        const char* what;
        // Runs before the push, so the bar is filled from items that are already set.
        std::function<void(ViewController& first, ViewController& second)> setUp;
        std::string back;  // "" when no back button shows
        bool titleView;
        int left, right;
    };
    const Case cases[] = {
        {"the first title", [](ViewController&, ViewController&) {}, "Home", false, 0, 0},
        {"the first's back item",
         [](ViewController& f, ViewController&) {
             // The back button is described by the controller it leads back to, so its item is set
             // on the first one and not on the one being pushed.
             f.navigationItem()->setBackBarButtonItem(BarButtonItem::itemWithTitle("Up", BarButtonItemStyle::Plain));
         },
         "Up", false, 0, 0},
        {"no title", [](ViewController& f, ViewController&) { f.setTitle(std::nullopt); }, "Back", false, 0, 0},
        {"hidden back button", [](ViewController&, ViewController& s) { s.navigationItem()->setHidesBackButton(true); },
         "", false, 0, 0},
        {"left items replace the back button",
         [](ViewController&, ViewController& s) {
             // The null entry is dropped: two left items are expected.
             s.navigationItem()->setLeftBarButtonItems({BarButtonItem::itemWithTitle("L1", BarButtonItemStyle::Plain),
                                                        nullptr,
                                                        BarButtonItem::itemWithTitle("L2", BarButtonItemStyle::Plain)});
         },
         "", false, 2, 0},
        {"left items beside the back button",
         [](ViewController&, ViewController& s) {
             // Without this flag a left item takes the place of the back button, as in the case
             // before.
             s.navigationItem()->setLeftItemsSupplementBackButton(true);
             s.navigationItem()->setLeftBarButtonItem(BarButtonItem::itemWithTitle("L", BarButtonItemStyle::Plain));
         },
         "Home", false, 1, 0},
        {"title view and right items",
         [](ViewController&, ViewController& s) {
             s.navigationItem()->setTitleView(makeView<View>(cg::makeRect(0, 0, 150, 27)));
             s.navigationItem()->setRightBarButtonItems(
                 {BarButtonItem::itemWithBarButtonSystemItem(BarButtonSystemItem::Done),
                  BarButtonItem::itemWithCustomView(makeView<View>(cg::makeRect(0, 0, 30, 30)))});
         },
         "Home", true, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The root is shared by the rounds, and earlier cases change its title and back item, so
        // both are put back first.
        home->setTitle("Home");
        home->navigationItem()->setBackBarButtonItem(nullptr);
        auto second = controller("second");
        second->setTitle("Second");
        c.setUp(*home, *second);
        nav->pushViewController(second, false);
        auto* bar = nav->navigationBar();
        auto item = second->navigationItem();
        EXPECT_EQ(bar->topItem(), item);
        EXPECT_EQ(bar->backItem(), home->navigationItem());
        EXPECT_EQ(backTitle(), c.back);
        if (!c.back.empty()) {
            EXPECT_TRUE(barHolds(bar->backButton()));
        }
        View* title = bar->shownTitleView();
        EXPECT_TRUE(barHolds(title));
        // Without a title view of its own the item gives null here, while the bar shows a view it
        // made itself, so the comparison is false.
        EXPECT_EQ(title == item->titleView().get(), c.titleView);
        EXPECT_EQ(int(item->leftBarButtonItems().size()), c.left);
        EXPECT_EQ(int(item->rightBarButtonItems().size()), c.right);
        // Starts beyond the width of the bar so that the first item passes. After the loop it
        // holds the left edge of the leftmost right item, which bounds the title view below.
        double lastRight = 1e9;
        for (auto& i : item->rightBarButtonItems()) {
            auto v = i->viewForBar();
            EXPECT_TRUE(barHolds(v.get()));
            EXPECT_LT(v->frame().origin.x, lastRight);  // the first right item stands rightmost
            lastRight = v->frame().origin.x;
        }
        for (auto& i : item->leftBarButtonItems()) EXPECT_TRUE(barHolds(i->viewForBar().get()));
        if (c.titleView) {
            // Centred where it fits, else moved aside: never over the buttons.
            cg::Rect t = title->frame();
            cg::Rect back = bar->backButton()->frame();
            EXPECT_GE(t.origin.x, back.origin.x + back.size.width);
            EXPECT_LE(t.origin.x + t.size.width, lastRight);
            EXPECT_EQ(t.size, (cg::Size{150, 27}));
            // Centred in the 44 point bar: (44 - 27) / 2 = 8.5, placed at the whole point 8.
            EXPECT_EQ(t.origin.y, 8);
        }

        nav->popViewControllerAnimated(false);
        EXPECT_EQ(bar->topItem(), home->navigationItem());
        EXPECT_EQ(backTitle(), "");
        EXPECT_EQ(bar->items().size(), 1u);
        // The popped item still lists its right items, but their views must have left the bar.
        for (auto& i : item->rightBarButtonItems()) EXPECT_FALSE(barHolds(i->viewForBar().get()));
        // Brings the title back after the case that removed it, and shows that the bar follows a
        // change on the controller already on top.
        home->setTitle("Home");
        ASSERT_TRUE(barHolds(bar->shownTitleView()));
        EXPECT_EQ(static_cast<Label*>(bar->shownTitleView())->text(), "Home");
        // The callbacks are not what this test checks; the log is just emptied for the next round.
        take();
    }
}

TEST_F(NavigationTest, TappingTheBackButtonPops) {
    auto second = controller("second");
    nav->pushViewController(second, false);
    take();
    auto* back = nav->navigationBar()->backButton();
    ASSERT_NE(back, nullptr);
    // With no target view the rectangle is converted to window coordinates, where the tap is
    // placed.
    cg::Rect r = back->convertRectToView(back->bounds(), nullptr);
    SyntheticInput::tap({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
    // The stars show that the button pops with animation, so the second half of the callbacks
    // needs the clock to move.
    EXPECT_EQ(take(), "second.willMove(nil),second.willDisappear*,a.willAppear*");
    Animator::advance(0.4);
    EXPECT_EQ(take(), "second.didDisappear*,a.didAppear*,second.didMove(nil)");
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(nav->navigationBar()->items().size(), 1u);
}

TEST_F(NavigationTest, ItemChangesReachTheBar) {
    auto right = BarButtonItem::itemWithTitle("Go", BarButtonItemStyle::Bordered);
    int pressed = 0;
    // This item has an action and no target, and the action still runs when the button is pressed.
    right->setAction("go:", [&](BarButtonItem&) { ++pressed; });
    home->navigationItem()->setRightBarButtonItem(right);
    auto* button = dynamic_cast<Button*>(right->viewForBar().get());
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(barHolds(button));
    button->sendActionsForControlEvents(ControlEventTouchUpInside);
    // Disabling the item reaches the button already made for it.
    right->setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    right->sendAction();  // disabled: nothing
    // One press through the button counted; the direct call on the disabled item did not.
    EXPECT_EQ(pressed, 1);
    home->setTitle("Renamed");
    EXPECT_EQ(static_cast<Label*>(nav->navigationBar()->shownTitleView())->text(), "Renamed");
    // Clearing the item takes its view off the bar at once, without a push or a pop.
    home->navigationItem()->setRightBarButtonItem(nullptr);
    EXPECT_FALSE(barHolds(button));
    // A target that went away silences the item.
    auto item = BarButtonItem::itemWithTitle("T", BarButtonItemStyle::Plain);
    {
        auto target = controller("target");
        // The item does not keep its target alive, so the controller goes away at the end of this
        // block.
        item->setTarget(target);
        item->setAction("t:", [&](BarButtonItem&) { ++pressed; });
    }
    // The action is still set, yet the count stays at 1 because the target it was given is gone.
    // An item that had no target from the start, like the one above, does run its action.
    item->sendAction();
    EXPECT_EQ(pressed, 1);
}

TEST_F(NavigationTest, ContentFramesFollowTheBars) {
    struct Case {
        const char* what;
        std::function<void(NavigationController&, ViewController&)> setUp;
        cg::Rect content;
        // The height of the bar itself, checked even in the case where the bar is hidden.
        double barHeight;
    };
    // The status bar takes 20 and the bar 44, so content below them starts at 64 and is 480 - 64 =
    // 416 high. A prompt raises the bar to 74, which gives 94 and 386. A toolbar takes another 44
    // from the bottom: 416 - 44 = 372.
    const Case cases[] = {
        {"under a translucent bar", [](NavigationController&, ViewController&) {}, {0, 0, 320, 480}, 44},
        {"below the bar",
         [](NavigationController&, ViewController& v) { v.setEdgesForExtendedLayout(RectEdgeNone); },
         {0, 64, 320, 416},
         44},
        {"below an opaque bar",
         [](NavigationController& n, ViewController&) { n.navigationBar()->setTranslucent(false); },
         {0, 64, 320, 416},
         44},
        {"with a prompt",
         [](NavigationController&, ViewController& v) {
             v.setEdgesForExtendedLayout(RectEdgeNone);
             v.navigationItem()->setPrompt("Login to this secure server.");
         },
         {0, 94, 320, 386},
         74},
        {"bar hidden",
         [](NavigationController& n, ViewController& v) {
             // Extending under no edge lets the frame show what the bars leave free; under a
             // translucent bar the content would fill the window either way.
             v.setEdgesForExtendedLayout(RectEdgeNone);
             n.setNavigationBarHidden(true, false);
         },
         {0, 0, 320, 480},
         44},
        {"toolbar shown",
         [](NavigationController& n, ViewController& v) {
             v.setEdgesForExtendedLayout(RectEdgeNone);
             n.setToolbarHidden(false);
         },
         {0, 64, 320, 372},
         44},
        {"toolbar hidden for this screen",
         [](NavigationController& n, ViewController& v) {
             v.setEdgesForExtendedLayout(RectEdgeNone);
             // The controller's own wish to hide the bottom bar wins over the toolbar being
             // switched on.
             v.setHidesBottomBarWhenPushed(true);
             n.setToolbarHidden(false);
         },
         {0, 64, 320, 416},
         44},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto vc = controller("vc");
        c.setUp(*nav, *vc);
        nav->pushViewController(vc, false);
        EXPECT_EQ(vc->view()->frame(), c.content);
        EXPECT_EQ(nav->navigationBar()->frame().size.height, c.barHeight);
        nav->popViewControllerAnimated(false);
        // These settings live on the navigation controller, which the rounds share, so they are
        // put back by hand. What was set on the pushed controller goes away with it.
        nav->setNavigationBarHidden(false, false);
        nav->setToolbarHidden(true);
        nav->navigationBar()->setTranslucent(true);
    }
}

TEST_F(NavigationTest, HidingTheBarAnimatedKeepsItUntilTheEnd) {
    home->setEdgesForExtendedLayout(RectEdgeNone);
    // The root is already on screen, so its new edges are applied by asking for the layout.
    nav->layoutContent();
    nav->setNavigationBarHidden(true, true);
    auto* bar = nav->navigationBar();
    EXPECT_FALSE(bar->isHidden());
    // The frames take their final values as the animation starts: the bar sits its own height
    // above the window and the content fills it. The hidden flag waits, since a bar hidden now
    // could not be seen sliding out.
    EXPECT_EQ(bar->frame().origin.y, -44);
    EXPECT_EQ(home->view()->frame(), cg::makeRect(0, 0, 320, 480));
    Animator::advance(0.3);
    EXPECT_TRUE(bar->isHidden());
    nav->setNavigationBarHidden(false, true);
    // Showing works the other way round: the flag is cleared first so that the bar is visible
    // while it slides in.
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(home->view()->frame(), cg::makeRect(0, 64, 320, 416));
}

TEST_F(NavigationTest, StackChangesOffScreenGiveNoAppearanceCallbacks) {
    // Off the window, the stack can change without a view appearing or disappearing.
    window->setRootViewController(nullptr);
    take();
    auto b = controller("b");
    auto c = controller("c");
    // Animation is asked for, but with nothing on screen didMove follows without the clock being
    // moved.
    nav->pushViewController(b, true);
    // The null entry and the second c are dropped, and b leaves because the new list does not name
    // it.
    nav->setViewControllers({home, nullptr, c, c}, false);
    // In the replacement both controllers are told about the coming move, and c has loaded its
    // view, before either hears that the move is done.
    EXPECT_EQ(take(), "b.willMove,b.load,b.didMove,b.willMove(nil),c.willMove,c.load,b.didMove(nil),c.didMove");
    EXPECT_EQ(nav->viewControllers(), (std::vector<ns::Ref<ViewController>>{home, c}));
    EXPECT_EQ(nav->navigationBar()->items().size(), 2u);
    EXPECT_EQ(c->view()->superview(), nav->view().get());
}

TEST_F(NavigationTest, RotationAsksTheTopController) {
    auto b = controller("b");
    // The controller on top allows portrait alone, and the navigation controller passes the
    // question on to it, so the first rotation is refused.
    b->supported = InterfaceOrientationMaskPortrait;
    nav->pushViewController(b, false);
    take();
    auto app = Application::sharedApplication();
    app->rotateToInterfaceOrientationForTesting(InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(app->statusBarOrientation(), InterfaceOrientation::Portrait);
    // The pop brings home back to the top, and it allows landscape.
    nav->popViewControllerAnimated(false);
    take();
    app->rotateToInterfaceOrientationForTesting(InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(app->statusBarOrientation(), InterfaceOrientation::LandscapeLeft);
    // Only the shown controller hears of it; the bar takes the landscape height.
    EXPECT_EQ(take(), "a.willRotate4,a.willAnimateRotation4");
    EXPECT_EQ(nav->navigationBar()->frame(), cg::makeRect(0, 20, 480, 32));
    Animator::advance(0.5);
    EXPECT_EQ(take(), "a.didRotate1");
}

TEST(ToolbarTest, SpacesShareTheWidth) {
    auto bar = makeView<Toolbar>(cg::makeRect(0, 0, 320, 44));
    auto a = BarButtonItem::itemWithCustomView(makeView<View>(cg::makeRect(0, 0, 40, 30)));
    auto b = BarButtonItem::itemWithCustomView(makeView<View>(cg::makeRect(0, 0, 40, 30)));
    auto fixed = BarButtonItem::itemWithBarButtonSystemItem(BarButtonSystemItem::FixedSpace);
    fixed->setWidth(80);
    auto flex = BarButtonItem::itemWithBarButtonSystemItem(BarButtonSystemItem::FlexibleSpace);
    // The null entry is dropped, which leaves four items.
    bar->setItems({flex, a, fixed, b, nullptr});
    EXPECT_EQ(bar->items().size(), 4u);
    // 320 - 2 x 12 margins - 40 - 80 - 40 - 3 gaps of 10 = 106 for the flexible space.
    EXPECT_EQ(a->customView()->frame(), cg::makeRect(128, 7, 40, 30));
    EXPECT_EQ(b->customView()->frame(), cg::makeRect(268, 7, 40, 30));
    EXPECT_EQ(a->customView()->superview(), bar.get());
    // Clearing the items also takes their views off the bar.
    bar->setItems({});
    EXPECT_EQ(a->customView()->superview(), nullptr);
}

}  // namespace

namespace {

using namespace ui;
using uitest::ControllerTest;

// Nothing is drawn into the picture; the tests compare which image object is used, not its pixels.
ns::Ref<Image> plainImage(cg::Size size) {
    graphicsBeginImageContextWithOptions(size, true, 2);
    auto image = graphicsGetImageFromCurrentImageContext();
    graphicsEndImageContext();
    return image;
}

TEST_F(ControllerTest, BarLooksFollowStyleAttributesAndMetrics) {
    auto nav = NavigationController::withRootViewController(controller("a"));
    nav->topViewController()->setTitle("Title");
    window->setRootViewController(nav);
    auto* bar = nav->navigationBar();
    // The same label is read through the style changes below, so they have to restyle it in place
    // and not replace it.
    auto* title = dynamic_cast<Label*>(bar->shownTitleView());
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->textColor()->isEqual(*Color::blackColor()));
    EXPECT_EQ(nav->preferredStatusBarStyle(), StatusBarStyle::Default);

    bar->setBarStyle(BarStyle::Black);
    EXPECT_TRUE(title->textColor()->isEqual(*Color::whiteColor()));
    // The bar's style also decides the status bar's, so that its text stays readable on black.
    EXPECT_EQ(nav->preferredStatusBarStyle(), StatusBarStyle::LightContent);

    auto font = Font::boldSystemFontOfSize(20);
    bar->setTitleTextAttributes(ns::Dictionary::withStringPairs({{kTextAttributeTextColor, Color::redColor()},
                                                                 {kTextAttributeTextShadowColor, Color::clearColor()},
                                                                 {kFontAttributeName, font},
                                                                 {"unknown", ns::num(1)}}));
    EXPECT_TRUE(title->textColor()->isEqual(*Color::redColor()));
    EXPECT_EQ(title->font()->pointSize(), 20);
    // Wrong types under the known keys fall back to the defaults.
    bar->setTitleTextAttributes(ns::Dictionary::withStringPairs({{kForegroundColorAttributeName, ns::num(3)}}));
    // The new attributes replace the earlier set, so red is gone too. The default is white here
    // because the bar still has the black style.
    EXPECT_TRUE(title->textColor()->isEqual(*Color::whiteColor()));

    bar->setBarTintColor(Color::redColor());
    // Once the bar is opaque, its tint is expected as the plain background colour.
    bar->setTranslucent(false);
    EXPECT_TRUE(bar->backgroundColor()->isEqual(*Color::redColor()));

    // The background picture is the bar's first subview, behind the others, and stays hidden while
    // no picture is set.
    auto* background = dynamic_cast<ImageView*>(bar->subviews().front().get());
    ASSERT_NE(background, nullptr);
    EXPECT_TRUE(background->isHidden());
    auto portrait = plainImage({320, 44});
    ASSERT_TRUE(portrait);
    bar->setBackgroundImage(portrait, BarMetrics::Default);
    EXPECT_EQ(bar->backgroundImageForBarMetrics(BarMetrics::Default), portrait);
    // Asking for the landscape picture gives what was set for it, here nothing; the fallback
    // applies just to what the bar shows.
    EXPECT_EQ(bar->backgroundImageForBarMetrics(BarMetrics::LandscapePhone), nullptr);
    EXPECT_FALSE(background->isHidden());
    EXPECT_EQ(background->image(), portrait);
    // In landscape the bar falls back to the default metrics' picture.
    bar->setFrame(cg::makeRect(0, 20, 480, 32));
    // A changed frame takes effect on the contents at layout, so the layout is run before the
    // picture is read.
    bar->layoutIfNeeded();
    EXPECT_EQ(background->image(), portrait);
    auto landscape = plainImage({480, 32});
    ASSERT_TRUE(landscape);
    bar->setBackgroundImage(landscape, BarMetrics::LandscapePhone);
    // The frame is still the landscape one, so the new picture replaces the fallback right away.
    EXPECT_EQ(background->image(), landscape);
    // Both pictures have to go before the background hides, since the default one would otherwise
    // fill in for landscape.
    bar->setBackgroundImage(nullptr, BarMetrics::LandscapePhone);
    bar->setBackgroundImage(nullptr, BarMetrics::Default);
    EXPECT_TRUE(background->isHidden());
}

}  // namespace

namespace {

// A root that pushes another controller while its own view loads (a login page opened at once).
struct PushingRoot : uitest::LoggingController {
    // Has to be set before the view loads, because loading is what pushes it.
    ns::Ref<ui::ViewController> next;
    void viewDidLoad() override {
        LoggingController::viewDidLoad();
        // This push runs inside the loading of the root's view, so the top changes before the step
        // that asked for the view has finished. Without a navigation controller the view just
        // loads.
        if (auto* n = navigationController()) n->pushViewController(next, false);
    }
};

TEST_F(ControllerTest, APushWhileTheRootLoadsItsViewLeavesThePushedViewOnTop) {
    auto root = ui::makeViewController<PushingRoot>();
    root->next = controller("next");
    auto navigation = ui::NavigationController::withRootViewController(root);
    window->setRootViewController(navigation);
    // By the end of this call the root has loaded its view and pushed the other controller on the
    // way.
    window->makeKeyAndVisible();
    EXPECT_EQ(navigation->topViewController(), root->next);
    auto* container = navigation->view().get();
    // The nested push completes before the interrupted step goes on, so that step must not put the
    // root's view into the container after the top has changed.
    EXPECT_EQ(root->next->view()->superview(), container);
    EXPECT_NE(root->view()->superview(), container) << "the old top's view stays out of the container";
}

}  // namespace
