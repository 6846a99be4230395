// View controllers: the window's root, loading and unloading the view, appearance callbacks through
// containment (forwarded automatically or by hand), modal presentation and dismissal on the manual
// clock, status-bar questions through children and presented controllers, rotation callbacks and
// refusals, and the responder chain.
#include <functional>

#include "ControllerFixture.h"
#include "platform/ns/NotificationCenter.h"

namespace {

using namespace ui;
using uitest::ControllerTest;
using uitest::LoggingController;

// Setting a root loads its view and sizes it to the window, but appearance callbacks wait until
// the window is visible. Each take() returns the calls logged so far and empties the log, so every
// expectation covers only the steps since the previous one.
TEST_F(ControllerTest, WindowShowsItsRootAndReplacesIt) {
    auto root = controller("root");
    window->setRootViewController(root);
    EXPECT_EQ(take(), "root.load");  // shown in a hidden window: no appearance yet
    EXPECT_EQ(root->view()->superview(), window.get());
    EXPECT_EQ(root->view()->frame(), cg::makeRect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    EXPECT_EQ(take(), "root.willAppear,root.didAppear");
    // The root has already appeared, so showing the window again must not repeat its callbacks.
    window->makeKeyAndVisible();
    EXPECT_EQ(take(), "");

    auto other = controller("other");
    window->setRootViewController(other);
    // The two transitions interleave: the old root is told it will go before the new view is
    // loaded, and both "did" calls come after both "will" calls.
    EXPECT_EQ(take(), "root.willDisappear,other.load,other.willAppear,root.didDisappear,other.didAppear");
    EXPECT_EQ(root->view()->superview(), nullptr);
    EXPECT_EQ(other->view()->superview(), window.get());
    EXPECT_EQ(root->appearanceState(), AppearanceState::Disappeared);

    // A contained controller cannot be a root.
    auto child = controller("child");
    other->addChildViewController(child);
    // The child already belongs to other, so the call is refused and the window keeps the root it
    // had.
    window->setRootViewController(child);
    EXPECT_EQ(window->rootViewController(), other);
}

// A view in a window survives the warning, while one outside any window is unloaded and then
// loaded again on the next call to view().
TEST_F(ControllerTest, MemoryWarningLetsGoOnlyOfViewsOutsideWindows) {
    struct Case {
        bool inWindow;
        const char* expected;
    };
    for (auto c : {Case{true, ""}, Case{false, "vc.willUnload,vc.didUnload"}}) {
        SCOPED_TRACE(c.inWindow);
        auto vc = controller("vc");
        EXPECT_FALSE(vc->isViewLoaded());
        // The first call creates the view and the second returns the one already there, so a
        // single load is logged.
        vc->view();
        vc->view();
        EXPECT_EQ(take(), "vc.load");
        if (c.inWindow) window->addSubview(vc->view());
        ns::NotificationCenter::defaultCenter()->postNotification(kApplicationDidReceiveMemoryWarningNotification);
        EXPECT_EQ(take(), c.expected);
        EXPECT_EQ(vc->isViewLoaded(), c.inWindow);
        vc->view();
        EXPECT_EQ(take(), c.inWindow ? "" : "vc.load");
        // The window outlives the loop pass, so the view is taken out again to leave it as the
        // pass found it.
        if (c.inWindow) vc->view()->removeFromSuperview();
    }
}

// The flag governs only appearance callbacks. willMove, load and didMove arrive in both cases;
// with forwarding off, the child and the late arrival hear nothing of appearing or disappearing.
TEST_F(ControllerTest, ContainmentForwardsAppearanceOnlyWhenAsked) {
    struct Case {
        bool forwards;
        const char* shown;
        const char* lateAdded;
        const char* lateRemoved;
        const char* hidden;
    };
    const Case cases[] = {
        {true, "parent.willAppear,child.willAppear,parent.didAppear,child.didAppear",
         "late.willMove,late.load,late.willAppear,late.didAppear,late.didMove",
         "late.willMove(nil),late.willDisappear,late.didDisappear,late.didMove(nil)",
         "parent.willDisappear,child.willDisappear,parent.didDisappear,child.didDisappear"},
        {false, "parent.willAppear,parent.didAppear", "late.willMove,late.load,late.didMove",
         "late.willMove(nil),late.didMove(nil)", "parent.willDisappear,parent.didDisappear"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.forwards);
        auto parent = controller("parent");
        parent->forwardsAppearance = c.forwards;
        auto child = controller("child");
        // Adding a child sends willMove by itself, but didMove is left to the caller, once the
        // view is in place. No appearance calls are due yet, because the parent is in no window.
        parent->addChildViewController(child);
        parent->view()->addSubview(child->view());
        child->didMoveToParentViewController(parent.get());
        EXPECT_EQ(take(), "child.willMove,parent.load,child.load,child.didMove");
        EXPECT_EQ(child->parentViewController(), parent.get());

        window->setRootViewController(parent);
        window->makeKeyAndVisible();
        EXPECT_EQ(take(), c.shown);

        // The parent is already on screen here, so with forwarding on, the late child appears as
        // soon as its view is added, between willMove and didMove.
        auto late = controller("late");
        parent->addChildViewController(late);
        parent->view()->addSubview(late->view());
        late->didMoveToParentViewController(parent.get());
        EXPECT_EQ(take(), c.lateAdded);
        // Removal mirrors adding: the caller sends willMove(nil) by hand, and
        // removeFromParentViewController sends didMove(nil). Taking the view out between the two
        // is what triggers the disappearance calls.
        late->willMoveToParentViewController(nullptr);
        late->view()->removeFromSuperview();
        late->removeFromParentViewController();
        EXPECT_EQ(take(), c.lateRemoved);
        EXPECT_EQ(parent->childViewControllers().size(), 1u);

        window->setRootViewController(controller("next"));
        // The replacement root logs its own loading and appearing in between. Entries that begin
        // with "next." are dropped so that one expected string can describe the parent and child
        // alone.
        log.erase(std::remove_if(log.begin(), log.end(), [](auto& l) { return l.rfind("next.", 0) == 0; }), log.end());
        EXPECT_EQ(take(), c.hidden);
        // Clearing the root logs more callbacks; they are taken and thrown away so that the next
        // case starts with an empty log.
        window->setRootViewController(nullptr);
        take();
    }
}

// The star marks an animated callback. The ignored second begin passes false, yet didAppear still
// carries the star, so the flag of the begin that started the transition is the one that counts.
TEST_F(ControllerTest, ManualAppearanceTransitionsPairUp) {
    auto vc = controller("vc");
    vc->beginAppearanceTransition(true, true);
    vc->beginAppearanceTransition(true, false);  // already under way
    EXPECT_EQ(vc->appearanceState(), AppearanceState::Appearing);
    vc->endAppearanceTransition();
    vc->endAppearanceTransition();  // nothing left to end
    // This disappearance is never completed: the next begin reverses it, so the log has
    // willDisappear followed by willAppear and no didDisappear. The single end that follows closes
    // the reversed transition.
    vc->beginAppearanceTransition(false, false);
    // Turning back while disappearing: the controller appears again.
    vc->beginAppearanceTransition(true, false);
    vc->endAppearanceTransition();
    EXPECT_EQ(take(), "vc.load,vc.willAppear*,vc.didAppear*,vc.willDisappear,vc.willAppear,vc.didAppear");
    EXPECT_EQ(vc->appearanceState(), AppearanceState::Appeared);
}

TEST_F(ControllerTest, ContainmentRefusesCyclesAndMovesChildrenBetweenParents) {
    auto a = controller("a");
    auto b = controller("b");
    auto c = controller("c");
    // A controller cannot contain itself, and b cannot take a because a is already its parent.
    // Either would make a loop in the parent chain. The refused calls log nothing, so only
    // b.willMove is seen.
    a->addChildViewController(a);
    a->addChildViewController(b);
    b->addChildViewController(a);  // an ancestor
    EXPECT_TRUE(a->childViewControllers().size() == 1 && b->childViewControllers().empty());
    EXPECT_EQ(take(), "b.willMove");
    // Adding b to a second parent first detaches it from a, which sends didMove(nil), and only
    // then announces the new parent. A controller therefore never has two parents.
    c->addChildViewController(b);
    EXPECT_EQ(take(), "b.didMove(nil),b.willMove");
    EXPECT_TRUE(a->childViewControllers().empty());
    EXPECT_EQ(b->parentViewController(), c.get());
    // The flag is set by the add and stays set until the container reports didMove, so a container
    // that forgets that call leaves its child marked as moving.
    EXPECT_TRUE(b->isMovingToParentViewController());
    b->didMoveToParentViewController(c.get());
    EXPECT_FALSE(b->isMovingToParentViewController());
}

// Both runs expect the same order of callbacks. Without animation they all arrive within the call;
// with it, the "did" calls and the completion wait for the slide to end.
TEST_F(ControllerTest, PresentAndDismissInOrderAnimatedOrNot) {
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated);
        auto root = controller("root");
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        auto modal = controller("modal");
        // Drops the root's own load and appearance calls, so that what follows shows the
        // presentation alone.
        take();
        int presentedDone = 0, dismissedDone = 0;
        root->presentViewController(modal, animated, [&] { ++presentedDone; });
        std::string star = animated ? "*" : "";
        if (animated) {
            EXPECT_EQ(take(), "root.willDisappear*,modal.load,modal.willAppear*");
            EXPECT_TRUE(modal->isBeingPresented());
            // The slide is still running at 0.2 s and over by 0.4 s. Until then neither the "did"
            // calls nor the completion may run.
            Animator::advance(0.2);
            EXPECT_EQ(take(), "");
            EXPECT_EQ(presentedDone, 0);
            Animator::advance(0.2);
            EXPECT_EQ(take(), "root.didDisappear*,modal.didAppear*");
        } else {
            EXPECT_EQ(take(), "root.willDisappear,modal.load,modal.willAppear,root.didDisappear,modal.didAppear");
        }
        EXPECT_EQ(presentedDone, 1);
        EXPECT_FALSE(modal->isBeingPresented());
        EXPECT_EQ(root->presentedViewController(), modal.get());
        EXPECT_EQ(modal->presentingViewController(), root.get());
        // The modal view is placed in the window itself, not in the presenter's view, and the
        // modal's next responder is likewise the window.
        EXPECT_EQ(modal->view()->superview(), window.get());
        EXPECT_EQ(modal->view()->frame(), cg::makeRect(0, 0, 320, 480));
        EXPECT_EQ(modal->nextResponder(), window.get());

        modal->dismissViewControllerAnimated(animated, [&] { ++dismissedDone; });
        // Without animation the first dismissal has already finished by now, so this call finds
        // nothing to dismiss. In both runs its completion is dropped, which is why dismissedDone
        // ends at 1.
        modal->dismissViewControllerAnimated(animated, [&] { ++dismissedDone; });  // ignored while running
        if (animated) {
            EXPECT_EQ(take(), "modal.willDisappear*,root.willAppear*");
            EXPECT_TRUE(modal->isBeingDismissed());
            Animator::advance(0.4);
            EXPECT_EQ(take(), "modal.didDisappear*,root.didAppear*");
        } else {
            EXPECT_EQ(take(), "modal.willDisappear,root.willAppear,modal.didDisappear,root.didAppear");
        }
        EXPECT_EQ(dismissedDone, 1);
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_EQ(modal->presentingViewController(), nullptr);
        EXPECT_EQ(modal->view()->superview(), nullptr);
        // Each pass builds a new root, so the old one is taken out of the window and its callbacks
        // are discarded.
        window->setRootViewController(nullptr);
        take();
    }
}

// Only the topmost controller and the one coming back get callbacks. The first modal is already
// covered by the second, so it goes without any, but its view and its links must still be cleared.
TEST_F(ControllerTest, DismissingAPresenterTakesTheWholeChainAway) {
    auto root = controller("root");
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto first = controller("first");
    auto second = controller("second");
    root->presentViewController(first, false);
    first->presentViewController(second, false);
    take();
    root->dismissViewControllerAnimated(false);
    EXPECT_EQ(take(), "second.willDisappear,root.willAppear,second.didDisappear,root.didAppear");
    EXPECT_EQ(first->view()->superview(), nullptr);
    EXPECT_EQ(second->view()->superview(), nullptr);
    EXPECT_EQ(first->presentedViewController(), nullptr);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// A slide or a turn still running when its controllers go must not keep them, their views and
// layers alive through the animation's completion.
TEST_F(ControllerTest, ControllersGoneMidAnimationAreFreed) {
    // The window is passed as the owning reference so that a case can close it by resetting it;
    // the controllers are plain references because the caller still holds them during the
    // interruption.
    struct Case {
        const char* what;
        std::function<void(ns::Ref<Window>& window, ViewController& root, ViewController& modal)> interrupt;
    };
    auto closeWindow = [](ns::Ref<Window>& w, ViewController&, ViewController&) { w.reset(); };
    const Case cases[] = {
        {"window closed while presenting", closeWindow},
        {"dismissed at once while presenting",
         [](ns::Ref<Window>& w, ViewController& root, ViewController&) {
             root.dismissViewControllerAnimated(false);
             w.reset();
         }},
        {"window closed while dismissing",
         [](ns::Ref<Window>& w, ViewController&, ViewController& modal) {
             // Half a second lets the presentation finish first, so that the window closes during
             // the dismissal and not during the slide in.
             Animator::advance(0.5);
             modal.dismissViewControllerAnimated(true);
             w.reset();
         }},
        {"window closed while turning",
         [](ns::Ref<Window>& w, ViewController&, ViewController&) {
             // The presentation is finished here as well, which leaves the turn as the only
             // animation under way when the window closes.
             Animator::advance(0.5);
             Application::sharedApplication()->rotateToInterfaceOrientationForTesting(
                 InterfaceOrientation::LandscapeLeft);
             w.reset();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case resets the window, so all but the first need a new one.
        if (!window) window = ui::makeView<ui::Window>(cg::makeRect(0, 0, 320, 480));
        // Weak pointers watch without owning. The strong references live only in the inner block,
        // so whatever is still alive after it is being held by something else, such as a
        // completion of the interrupted animation.
        std::weak_ptr<ViewController> weakRoot, weakModal;
        std::weak_ptr<View> weakView;
        {
            auto root = controller("root");
            auto modal = controller("modal");
            window->setRootViewController(root);
            window->makeKeyAndVisible();
            root->presentViewController(modal, true);
            weakRoot = root, weakModal = modal, weakView = modal->view();
            c.interrupt(window, *root, *modal);
        }
        EXPECT_TRUE(weakRoot.expired());
        EXPECT_TRUE(weakModal.expired());
        EXPECT_TRUE(weakView.expired());
        // Once stops already queued are delivered, nothing is left to tick: the animations went
        // with their layers.
        Animator::tick();
        EXPECT_FALSE(Animator::isRunning());
        Animator::resetForTesting();
        Application::resetForTesting();
        take();
    }
}

// A refused presentation must leave no trace: the completion does not run and the links between
// controllers stay as they were.
TEST_F(ControllerTest, PresentationsThatCannotBeShownAreRefused) {
    auto root = controller("root");
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto shown = controller("shown");
    // This makes root a busy presenter, while shown is in the window and presents nothing. The
    // cases that use shown as presenter can therefore fail only because of what they try to
    // present.
    root->presentViewController(shown, false);
    auto child = controller("child");
    root->addChildViewController(child);
    auto loose = controller("loose");  // its view is in no window
    struct Case {
        const char* what;
        ns::Ref<ViewController> presenter;
        ns::Ref<ViewController> presented;
    };
    const Case cases[] = {
        {"nil", shown, nullptr},
        {"while presenting", root, controller("second")},
        {"itself", shown, shown},
        {"a contained controller", shown, child},
        {"from outside a window", loose, controller("third")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool ran = false;
        c.presenter->presentViewController(c.presented, false, [&] { ran = true; });
        EXPECT_FALSE(ran);
    }
    // Checked after all the cases, so a presentation that was accepted by mistake in any of them
    // would still show up here.
    EXPECT_EQ(root->presentedViewController(), shown.get());
    EXPECT_EQ(shown->presentedViewController(), nullptr);
    EXPECT_EQ(loose->presentedViewController(), nullptr);
    // Nothing presented and not presented: dismissing does nothing.
    loose->dismissViewControllerAnimated(false);
    EXPECT_EQ(root->presentedViewController(), shown.get());
}

// The child asks, but root, the outermost ancestor, does the presenting. The modal therefore names
// root as its presenter, while the child still reports the modal as presented.
TEST_F(ControllerTest, ChildrenPresentThroughTheirOutermostAncestor) {
    auto root = controller("root");
    auto child = controller("child");
    root->addChildViewController(child);
    root->view()->addSubview(child->view());
    child->didMoveToParentViewController(root.get());
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    take();
    auto modal = controller("modal");
    child->presentViewController(modal, false);
    // The whole presenting tree is covered, so root passes the disappearance on to its child,
    // parent first in both halves.
    EXPECT_EQ(take(),
              "root.willDisappear,child.willDisappear,modal.load,modal.willAppear,root.didDisappear,"
              "child.didDisappear,modal.didAppear");
    EXPECT_EQ(child->presentedViewController(), modal.get());
    EXPECT_EQ(modal->presentingViewController(), root.get());
    // Dismissal through the child also finds its way to the ancestor, and root's link is the one
    // cleared.
    child->dismissViewControllerAnimated(false);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// A form sheet covers only part of the window, so the presenter stays visible and gets no
// appearance callbacks, either on presenting or on dismissing.
TEST_F(ControllerTest, FormSheetOnAPadLeavesThePresenterShown) {
    usePad();
    window->setFrame(cg::makeRect(0, 0, 768, 1024));
    auto root = controller("root");
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    take();
    auto sheet = controller("sheet");
    sheet->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    root->presentViewController(sheet, false);
    EXPECT_EQ(take(), "sheet.load,sheet.willAppear,sheet.didAppear");
    // The sheet is centred: (768 - 540) / 2 = 114 and (1024 - 620) / 2 = 202.
    EXPECT_EQ(sheet->view()->frame(), cg::makeRect(114, 202, 540, 620));
    sheet->dismissViewControllerAnimated(false);
    EXPECT_EQ(take(), "sheet.willDisappear,sheet.didDisappear");
}

// The style and the hidden question are passed down separately. With chain 2, root defers to a and
// a to b, giving BlackOpaque; a full-screen modal takes over both answers, so the same chain then
// gives LightContent and a visible bar.
TEST_F(ControllerTest, StatusBarFollowsTheControllersThatDecide) {
    struct Case {
        const char* what;
        int chain;  // how far the style question is passed down: 0 root, 1 a, 2 b
        bool selfCycle;
        bool present;
        StatusBarStyle expected;
    };
    const Case cases[] = {
        {"root answers", 0, false, false, StatusBarStyle::Default},
        {"root names a child", 1, false, false, StatusBarStyle::LightContent},
        {"the child names its own child", 2, false, false, StatusBarStyle::BlackOpaque},
        {"a child naming itself ends the walk", 1, true, false, StatusBarStyle::LightContent},
        {"a full-screen presented controller decides", 2, false, true, StatusBarStyle::LightContent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = controller("root");
        auto a = controller("a");
        auto b = controller("b");
        a->style = StatusBarStyle::LightContent;
        b->style = StatusBarStyle::BlackOpaque;
        b->hidesStatusBar = true;
        root->addChildViewController(a);
        a->addChildViewController(b);
        if (c.chain >= 1) root->styleChild = a.get();
        if (c.chain >= 2) a->styleChild = b.get();
        // A walk that simply followed the named child would never end here; it has to stop at a
        // and use a's own style.
        if (c.selfCycle) a->styleChild = a.get();
        // Root hands the hidden question straight to b, whatever the style chain is. Since b hides
        // the bar, it is hidden in every case except the one with a modal.
        root->hiddenChild = b.get();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        auto modal = controller("modal");
        modal->style = StatusBarStyle::LightContent;
        if (c.present) root->presentViewController(modal, false);
        b->setNeedsStatusBarAppearanceUpdate();
        auto app = Application::sharedApplication();
        EXPECT_EQ(app->statusBarStyle(), c.expected);
        EXPECT_EQ(app->isStatusBarHidden(), !c.present);
        // A controller outside the key window's tree does not speak for the status bar.
        auto stray = controller("stray");
        stray->style = StatusBarStyle::BlackOpaque;
        // The stray asks for an update, but the answer is still worked out from the key window's
        // controllers, so the style must not change.
        stray->setNeedsStatusBarAppearanceUpdate();
        EXPECT_EQ(app->statusBarStyle(), c.expected);
        if (c.present) root->dismissViewControllerAnimated(false);
        window->setRootViewController(nullptr);
        // The application is shared between passes, so its status bar state is reset before the
        // next case.
        Application::resetForTesting();
    }
}

// The number after willRotate is the orientation being turned to, and the one after didRotate is
// the orientation left behind: turning from portrait logs willRotate4 and later didRotate1, and
// the next turn ends with didRotate4.
TEST_F(ControllerTest, RotationCallbacksGoToShownChildrenWhenForwarded) {
    for (bool forwards : {true, false}) {
        SCOPED_TRACE(forwards);
        auto root = controller("root");
        root->forwardsRotation = forwards;
        auto child = controller("child");
        root->addChildViewController(child);
        root->view()->addSubview(child->view());
        // With its view never added, this child must get no rotation callbacks even when
        // forwarding is on.
        auto hiddenChild = controller("hidden");  // contained, but its view is not shown
        root->addChildViewController(hiddenChild);
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        take();
        auto app = Application::sharedApplication();
        app->rotateToInterfaceOrientationForTesting(InterfaceOrientation::LandscapeLeft);
        EXPECT_EQ(take(), forwards ? "root.willRotate4,child.willRotate4,root.willAnimateRotation4,"
                                     "child.willAnimateRotation4"
                                   : "root.willRotate4,root.willAnimateRotation4");
        EXPECT_EQ(app->statusBarOrientation(), InterfaceOrientation::LandscapeLeft);
        EXPECT_EQ(root->interfaceOrientation(), InterfaceOrientation::LandscapeLeft);
        // The quarter turn is done with a transform: the bounds take the landscape size of 480 x
        // 320, while the frame, measured in the window's unrotated coordinates, stays 320 x 480.
        EXPECT_EQ(root->view()->bounds().size, (cg::Size{480, 320}));
        EXPECT_EQ(root->view()->frame(), cg::makeRect(0, 0, 320, 480));
        Animator::advance(0.5);
        EXPECT_EQ(take(), forwards ? "root.didRotate1,child.didRotate1" : "root.didRotate1");
        // Landscape to landscape turns half way round and takes twice as long.
        app->rotateToInterfaceOrientationForTesting(InterfaceOrientation::LandscapeRight);
        // Drops the "will" callbacks of the second turn, so that the empty log at 0.5 s shows the
        // half turn is still running; by 0.9 s it has finished.
        take();
        Animator::advance(0.5);
        EXPECT_EQ(take(), "");
        Animator::advance(0.4);
        EXPECT_EQ(take(), forwards ? "root.didRotate4,child.didRotate4" : "root.didRotate4");
        window->setRootViewController(nullptr);
        Application::resetForTesting();
        take();
    }
}

// The topmost controller's mask alone decides. In the last case root allows only portrait, yet the
// interface turns because the presented controller allows everything.
TEST_F(ControllerTest, RotationIsRefusedByTheControllerOnTop) {
    struct Case {
        const char* what;
        unsigned rootMask;
        unsigned presentedMask;  // 0: nothing presented
        InterfaceOrientation to;
        bool turns;
    };
    const Case cases[] = {
        {"the root allows it", InterfaceOrientationMaskAllButUpsideDown, 0, InterfaceOrientation::LandscapeRight, true},
        {"the root refuses upside down", InterfaceOrientationMaskAllButUpsideDown, 0,
         InterfaceOrientation::PortraitUpsideDown, false},
        {"the presented controller refuses", InterfaceOrientationMaskAll, InterfaceOrientationMaskPortrait,
         InterfaceOrientation::LandscapeLeft, false},
        {"the presented controller allows it", InterfaceOrientationMaskPortrait, InterfaceOrientationMaskAll,
         InterfaceOrientation::LandscapeLeft, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = controller("root");
        root->supported = c.rootMask;
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        auto modal = controller("modal");
        modal->supported = c.presentedMask;
        // A mask of 0 in the table means that no modal is presented at all; it is not tested as a
        // mask that allows nothing.
        if (c.presentedMask) root->presentViewController(modal, false);
        take();
        auto app = Application::sharedApplication();
        app->rotateToInterfaceOrientationForTesting(c.to);
        EXPECT_EQ(app->statusBarOrientation(), c.turns ? c.to : InterfaceOrientation::Portrait);
        // A refused rotation must be silent, with no willRotate sent and then taken back, so the
        // log is empty exactly when the interface does not turn.
        EXPECT_EQ(log.empty(), !c.turns);
        if (c.turns && c.presentedMask) {
            // The presented view turns with the interface too.
            EXPECT_EQ(modal->view()->bounds().size, (cg::Size{480, 320}));
        }
        // Lets the turn finish before the modal is dismissed and the application reset, so that no
        // animation runs on into the next case.
        Animator::advance(1);
        if (c.presentedMask) root->dismissViewControllerAnimated(false);
        window->setRootViewController(nullptr);
        Application::resetForTesting();
        take();
    }
}

// Each controller sits between its view and that view's superview, so an event climbs from the
// child's view to the child, root's view, root and then the window. The window is never shown
// here; the chain does not depend on it.
TEST_F(ControllerTest, ViewsPassEventsToTheirControllers) {
    auto root = controller("root");
    auto child = controller("child");
    root->addChildViewController(child);
    root->view()->addSubview(child->view());
    window->setRootViewController(root);
    EXPECT_EQ(child->view()->nextResponder(), child.get());
    EXPECT_EQ(child->nextResponder(), root->view().get());
    EXPECT_EQ(root->view()->nextResponder(), root.get());
    EXPECT_EQ(root->nextResponder(), window.get());
}

// The item is first asked for after the title is set, so it must pick up "One" when it is made;
// the second title must then reach the item that already exists.
TEST_F(ControllerTest, TitleAndNavigationItemStayInStep) {
    auto vc = controller("vc");
    vc->setTitle("One");
    EXPECT_EQ(vc->navigationItem()->title(), "One");
    vc->setTitle("Two");
    EXPECT_EQ(vc->navigationItem()->title(), "Two");
    // A negative width makes the whole size invalid. The valid height of 10 is not kept either,
    // and the property still reads 320 x 1100.
    vc->setContentSizeForViewInPopover({-1, 10});
    EXPECT_EQ(vc->contentSizeForViewInPopover(), (cg::Size{320, 1100}));
}

}  // namespace
