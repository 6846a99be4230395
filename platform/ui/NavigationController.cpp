/*
 * Runs a stack of view controllers under a shared navigation bar and toolbar. Push, pop and
 * setViewControllers each finish any running transition, edit stack_ and hand the old and new top
 * to transition, which drives appearance calls, view insertion, the bars and the slide. The second
 * half of that work sits in a closure: it runs at once without animation, otherwise it waits in
 * pendingFinish_ for the animation or the next stack change. layoutContent is the one place that
 * sets the frames of the bars, and contentFrame derives the content's area from them.
 */
#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/ns/Exception.h"
#include "platform/ns/Log.h"
#include "platform/ns/ThreadContract.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/system/Screen.h"

namespace ui {

namespace {
constexpr double kStatusBarHeight = 20;
constexpr double kBarAnimationDuration = 0.2;

/// The navigation controller's own view: lays its content out whenever its bounds change.
class NavigationContainerView : public View {
  public:
    // Bounds changes such as a rotation reach the bars and the content through here.
    void layoutSubviews() override {
        if (auto* nav = dynamic_cast<NavigationController*>(viewController())) nav->layoutContent();
    }
};

bool contains(const std::vector<ns::Ref<ViewController>>& list, const ViewController* vc) {
    return std::any_of(list.begin(), list.end(), [vc](const auto& c) { return c.get() == vc; });
}

/// Whether the controller sits in the stack of another navigation controller.
bool inOtherStack(const ViewController& vc, const NavigationController* self) {
    // A controller whose parent is this very controller does not count, which lets
    // setViewControllers keep those it already has.
    auto* owner = dynamic_cast<NavigationController*>(vc.parentViewController());
    return owner && owner != self;
}
}  // namespace

// Turns a press of the bar's back button into a pop of the controller stack. The controller owns
// this object through barDelegate_ and the bar holds it weakly, so the plain pointer back creates
// no ownership cycle.
class NavigationController::BarDelegate : public NavigationBarDelegate {
  public:
    explicit BarDelegate(NavigationController* nav) : nav_(nav) {}
    bool navigationBarShouldPopItem(NavigationBar&, NavigationItem& item) override {
        auto top = nav_->topViewController();
        // If the bar's item is not the top controller's, or only the root is left, the bar is
        // allowed to pop its item alone.
        if (!top || top->navigationItem().get() != &item || nav_->stack_.size() < 2) return true;
        // The back button pops the controller; the controller's pop updates the bar itself.
        nav_->popViewControllerAnimated(true);
        // Answering true here would make the bar go on with a pop of its own.
        return false;
    }

  private:
    NavigationController* nav_;
};

ns::Ref<NavigationController> NavigationController::withRootViewController(const ns::Ref<ViewController>& root) {
    auto nav = makeViewController<NavigationController>();
    if (root) nav->pushViewController(root, false);
    return nav;
}

void NavigationController::initWithNibName(const std::optional<std::string>& nibName, const ns::Id& bundle) {
    ViewController::initWithNibName(nibName, bundle);
    // Must exist before navigationBar() first builds the bar, which is given it as its delegate.
    barDelegate_ = std::make_shared<BarDelegate>(this);
}

NavigationBar* NavigationController::navigationBar() {
    // Built on first use, perhaps before the view loads. Pushes made earlier skipped the bar, so
    // syncBarItems fills it from the whole stack now.
    if (!bar_) {
        auto b = Screen::mainScreen()->bounds();
        bar_ = makeView<NavigationBar>(cg::makeRect(0, kStatusBarHeight, b.size.width, 44));
        bar_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
        bar_->setDelegate(barDelegate_);
        syncBarItems(false);
    }
    return bar_.get();
}

Toolbar* NavigationController::toolbar() {
    if (!toolbar_) {
        auto b = Screen::mainScreen()->bounds();
        toolbar_ = makeView<Toolbar>(cg::makeRect(0, b.size.height - Toolbar::kHeight, b.size.width, Toolbar::kHeight));
        toolbar_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleTopMargin);
        // Starts hidden; layoutContent later sets the real state from toolbarHidden_ and the top
        // controller.
        toolbar_->setHidden(true);
    }
    return toolbar_.get();
}

void NavigationController::loadView() {
    auto b = Screen::mainScreen()->bounds();
    auto v = makeView<NavigationContainerView>(cg::makeRect(0, 0, b.size.width, b.size.height));
    v->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    // The view is set first because installTopView and layoutContent do nothing until it is
    // loaded, and the bar goes in before the top view, which is inserted below it.
    setView(v);
    v->addSubview(bar_ ? bar_ : ns::refOf(navigationBar()));
    v->addSubview(toolbar_ ? toolbar_ : ns::refOf(toolbar()));
    installTopView();
    if (auto top = topViewController()) updateToolbarFor(top.get());
}

// False while still appearing, so a bar change made then is applied without animation.
bool NavigationController::isShown() const { return appearanceState() == AppearanceState::Appeared; }

ViewController* NavigationController::visibleViewController() const {
    if (auto* p = presentedViewController()) return p;
    return topViewController().get();
}

void NavigationController::syncBarItems(bool animated) {
    if (!bar_) return;
    std::vector<ns::Ref<NavigationItem>> items;
    // The bar always gets the full list in stack order, root first, so its back item belongs to
    // the controller below the top.
    for (auto& vc : stack_) items.push_back(vc->navigationItem());
    bar_->setItems(items, animated);
    // The new top item may have a prompt, which changes the bar's height and with it the content's
    // area.
    layoutContent();
}

cg::Rect NavigationController::contentFrame(ViewController* vc) const {
    // Asking for a frame must not load the view as a side effect; past this check view() only
    // returns it.
    if (!isViewLoaded()) return {};
    auto* self = const_cast<NavigationController*>(this);
    cg::Rect b = self->view()->bounds();
    double top = 0;
    if (!barHidden_ && bar_) {
        // A controller that wants the full screen lies under a translucent bar whatever its edges say
        // (a viewer whose bars come and go over a picture that stays put).
        bool under = (vc->wantsFullScreenLayout() && bar_->isTranslucent()) ||
                     ((vc->edgesForExtendedLayout() & RectEdgeTop) &&
                      (bar_->isTranslucent() || vc->extendedLayoutIncludesOpaqueBars()));
        // On a 320 by 480 screen with the bar at 20 and 44 high, content that may not go under it
        // starts at 64 and is 416 high without a toolbar. With the bar hidden it starts at 0,
        // behind the status bar.
        if (!under) top = bar_->frame().origin.y + bar_->frame().size.height;
    }
    double bottom = b.size.height;
    bool toolbarShown = toolbar_ && !toolbarHidden_ && !vc->hidesBottomBarWhenPushed();
    if (toolbarShown) {
        bool under = (vc->edgesForExtendedLayout() & RectEdgeBottom) &&
                     (toolbar_->isTranslucent() || vc->extendedLayoutIncludesOpaqueBars());
        if (!under) bottom -= Toolbar::kHeight;
    }
    return cg::makeRect(0, top, b.size.width, std::max(0.0, bottom - top));
}

void NavigationController::layoutContent(bool settle) {
    // With settle false only frames move and the hidden flags stay, so a bar that is sliding away
    // remains visible until a later call with settle true hides it.
    if (!isViewLoaded()) return;
    cg::Rect b = view()->bounds();
    auto app = Application::sharedApplication();
    double statusTop = app->isStatusBarHidden() ? 0 : kStatusBarHeight;
    if (bar_) {
        double height = bar_->sizeThatFits({b.size.width, 0}).height;
        // A hidden bar is parked just above the screen: 44 high means y -44. A shown one starts
        // below the status bar, and its top extension fills that strip.
        double y = barHidden_ ? -height : statusTop;
        bar_->setFrame(cg::makeRect(0, y, b.size.width, height));
        bar_->setTopExtension(barHidden_ ? 0 : statusTop);
        if (settle) bar_->setHidden(barHidden_);
    }
    auto top = topViewController();
    if (toolbar_) {
        bool hidden = toolbarHidden_ || (top && top->hidesBottomBarWhenPushed());
        toolbar_->setFrame(cg::makeRect(0, b.size.height - Toolbar::kHeight, b.size.width, Toolbar::kHeight));
        if (settle) toolbar_->setHidden(hidden);
    }
    // While a transition is pending the top view's frame belongs to the slide; setting it here
    // would cut the slide short. The finish closure sets the final frame.
    if (top && top->isViewLoaded() && top->view()->superview() == view().get() && !pendingFinish_) {
        top->view()->setFrame(contentFrame(top.get()));
        adjustScrollInsets(top.get());
    }
}

void NavigationController::adjustScrollInsets(ViewController* vc) {
    if (!vc || !vc->isViewLoaded()) return;
    // Only the controller's view itself or its first subview is considered; a scroll view deeper
    // down is left alone.
    ScrollView* scroll = dynamic_cast<ScrollView*>(vc->view().get());
    if (!scroll && !vc->view()->subviews().empty())
        scroll = dynamic_cast<ScrollView*>(vc->view()->subviews().front().get());
    if (!scroll) return;
    // A reference to the controller's record of what was added last time. Only the difference is
    // applied, so insets set by the controller itself survive: its own 10 plus a wanted 64 gives
    // 74, and when wanted falls to 20 the inset becomes 30.
    EdgeInsets& applied = vc->automaticScrollInsets();
    EdgeInsets wanted;
    if (vc->automaticallyAdjustsScrollViewInsets()) {
        // What of the bars' strips (status bar included) lies over the content, in the content's own terms.
        cg::Rect frame = vc->view()->frame();
        auto app = Application::sharedApplication();
        double topEdge = app->isStatusBarHidden() ? 0 : kStatusBarHeight;
        if (bar_ && !barHidden_) topEdge = bar_->frame().origin.y + bar_->frame().size.height;
        // Content at y 0 under bars ending at 64 needs 64; content that already starts at 64 needs
        // nothing.
        wanted.top = std::max(0.0, topEdge - frame.origin.y);
        if (toolbar_ && !toolbarHidden_ && !vc->hidesBottomBarWhenPushed()) {
            double toolbarTop = view()->bounds().size.height - Toolbar::kHeight;
            wanted.bottom = std::max(0.0, frame.origin.y + frame.size.height - toolbarTop);
        }
    }
    // Layout runs often; leaving here keeps the user's scroll position untouched when nothing
    // changed.
    if (wanted == applied) return;
    EdgeInsets inset = scroll->contentInset();
    const bool atTop = scroll->contentOffset().y <= 0.5;  // not yet scrolled into the content
    inset.top += wanted.top - applied.top;
    inset.bottom += wanted.bottom - applied.bottom;
    EdgeInsets indicators = scroll->scrollIndicatorInsets();
    indicators.top += wanted.top - applied.top;
    indicators.bottom += wanted.bottom - applied.bottom;
    // Recorded before the scroll view is touched, so a layout that ran inside the setters would
    // find nothing left to add.
    applied = wanted;
    scroll->setContentInset(inset);
    scroll->setScrollIndicatorInsets(indicators);
    // A list resting at its top stays there, now below the bars.
    if (atTop) scroll->setContentOffset({scroll->contentOffset().x, -inset.top});
}

void NavigationController::installTopView() {
    if (!isViewLoaded()) return;
    auto top = topViewController();
    if (!top) return;
    const auto& v = top->view();
    // Loading the view may have pushed another controller, which installed its own view: the old
    // top's view must not land above it.
    if (topViewController() != top) return;
    // contentFrame and the insertion both rely on the bar, and adjustScrollInsets reads the view's
    // frame, so the frame is set before it.
    v->setFrame(contentFrame(top.get()));
    if (v->superview() != view().get()) view()->insertSubviewBelowSubview(v, bar_.get());
    adjustScrollInsets(top.get());
}

void NavigationController::updateToolbarFor(ViewController* vc) {
    // toolbar() creates the toolbar if need be, so the first push already builds it, even before
    // the view is loaded.
    toolbar()->setItems(vc->toolbarItems());
    layoutContent();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    if (barHidden_ == hidden) return;
    barHidden_ = hidden;
    // Before loading only the flag is kept; layouts after loading read it.
    if (!isViewLoaded()) return;
    // A bar sliding in must be visible from the start, while one sliding out is hidden only at the
    // end.
    if (!hidden) bar_->setHidden(false);
    if (!animated || !isShown()) {
        layoutContent();
        return;
    }
    std::weak_ptr<NavigationController> weak = std::static_pointer_cast<NavigationController>(shared_from_this());
    ViewAnimation::animate(
        kBarAnimationDuration, [this] { layoutContent(false); },
        [weak](bool) {
            // Settles on the value barHidden_ has by then, so a change back during the animation
            // is respected.
            if (auto nav = weak.lock()) nav->layoutContent();
        });
}

void NavigationController::setToolbarHidden(bool hidden, bool) {
    // The change takes effect at once, whatever the second argument says. With false the toolbar
    // can still stay hidden, as a top controller may ask for that through
    // hidesBottomBarWhenPushed.
    toolbarHidden_ = hidden;
    layoutContent();
}

void NavigationController::finishTransition() {
    if (!pendingFinish_) return;
    // The closure is taken out and the member cleared before it runs: it calls the delegate, which
    // may push or pop and come back here, and must not run the same finish twice.
    auto finish = std::move(pendingFinish_);
    pendingFinish_ = nullptr;
    finish();
}

void NavigationController::pushViewController(const ns::Ref<ViewController>& vc, bool animated) {
    NS_ASSERT_MAIN_THREAD("NavigationController");
    // Misuse throws before anything changes: nil, a navigation controller, or a controller already
    // in this stack. One held by another stack is only logged and ignored.
    if (!vc) throw ns::Exception("NSInvalidArgumentException", "Application tried to push a nil view controller");
    if (dynamic_cast<NavigationController*>(vc.get()))
        throw ns::Exception("NSInvalidArgumentException", "Pushing a navigation controller is not supported");
    if (contains(stack_, vc.get()))
        throw ns::Exception("NSInvalidArgumentException",
                            "Pushing the same view controller instance more than once is not supported");
    if (inOtherStack(*vc, this)) {
        ns::log("NavigationController: a controller in another navigation stack is not pushed");
        return;
    }
    // The earlier transition has to end first, so that its views and appearance calls are complete
    // before from is read.
    finishTransition();
    auto from = topViewController();
    addChildViewController(vc);
    // Adoption can be refused; the stack grows only once the parent is really this controller.
    if (vc->parentViewController() != this) {
        ns::log("NavigationController: the controller cannot be pushed here");
        return;
    }
    stack_.push_back(vc);
    transition(from, vc, true, animated, {}, {vc});
}

ns::Ref<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    NS_ASSERT_MAIN_THREAD("NavigationController");
    finishTransition();
    // The root is never popped.
    if (stack_.size() < 2) return nullptr;
    auto popped = popToViewController(stack_[stack_.size() - 2].get(), animated);
    // The list is in stack order, so its last element is the former top.
    return popped.empty() ? nullptr : popped.back();
}

std::vector<ns::Ref<ViewController>> NavigationController::popToViewController(const ViewController* vc,
                                                                               bool animated) {
    NS_ASSERT_MAIN_THREAD("NavigationController");
    finishTransition();
    auto it = std::find_if(stack_.begin(), stack_.end(), [vc](const auto& c) { return c.get() == vc; });
    if (!vc || it == stack_.end())
        throw ns::Exception("NSInvalidArgumentException", "Tried to pop to a view controller that doesn't exist.");
    std::size_t index = static_cast<std::size_t>(it - stack_.begin());
    // Popping to the current top is valid and changes nothing; a null or unknown controller has
    // thrown above.
    if (index + 1 == stack_.size()) return {};
    // In [A, B, C, D] a pop to B has index 1: C and D are returned, the stack becomes [A, B] and
    // the slide goes from D straight to B.
    std::vector<ns::Ref<ViewController>> popped(stack_.begin() + static_cast<long>(index) + 1, stack_.end());
    auto from = stack_.back();
    auto to = stack_[index];
    // First half of the parting; the finish closure removes them from their parent once their
    // views are gone.
    for (auto& p : popped) p->willMoveToParentViewController(nullptr);
    stack_.resize(index + 1);
    transition(from, to, false, animated, popped, {});
    return popped;
}

std::vector<ns::Ref<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
    NS_ASSERT_MAIN_THREAD("NavigationController");
    finishTransition();
    if (stack_.empty()) return {};
    return popToViewController(stack_.front().get(), animated);
}

void NavigationController::setViewControllers(const std::vector<ns::Ref<ViewController>>& controllers, bool animated) {
    finishTransition();
    std::vector<ns::Ref<ViewController>> list;
    for (auto& c : controllers) {
        if (!c || dynamic_cast<NavigationController*>(c.get()) || contains(list, c.get()) || inOtherStack(*c, this)) {
            ns::log(
                "NavigationController: nil, a navigation controller, a repeated controller or one of another "
                "stack is left out");
            continue;
        }
        list.push_back(c);
    }
    // Controllers in both the old and the new list get no parent calls at all; only the removed
    // and the added ones do.
    auto old = stack_;
    auto from = topViewController();
    std::vector<ns::Ref<ViewController>> removed, added;
    for (auto& o : old)
        if (!contains(list, o.get())) removed.push_back(o);
    for (auto& o : removed) o->willMoveToParentViewController(nullptr);
    std::vector<ns::Ref<ViewController>> accepted;
    for (auto& c : list) {
        if (!contains(old, c.get())) {
            addChildViewController(c);
            // A controller that could not be adopted is skipped and the rest still go in.
            if (c->parentViewController() != this) continue;
            added.push_back(c);
        }
        accepted.push_back(c);
    }
    stack_ = accepted;
    auto to = topViewController();
    // transition needs a controller to show, so emptying the stack is handled here: the old top
    // leaves without animation, and the delegate is not called.
    if (!to) {
        if (from && isShown()) from->beginAppearanceTransition(false, false);
        if (from && from->isViewLoaded() && from->view()->superview() == view().get())
            from->view()->removeFromSuperview();
        if (from && isShown()) from->endAppearanceTransition();
        for (auto& r : removed) r->removeFromParentViewController();
        syncBarItems(false);
        return;
    }
    // A top that was not in the stack before slides in like a push, as from [A, B] to [A, C]; one
    // that was there returns like a pop, as from [A, B] to [A].
    bool forward = !contains(old, to.get());
    // If the top stays, as from [A, B] to [B], bars and parents are updated without a slide.
    transition(from, to, forward, animated && from != to, removed, added);
}

void NavigationController::transition(const ns::Ref<ViewController>& from, const ns::Ref<ViewController>& to,
                                      bool forward, bool animated, std::vector<ns::Ref<ViewController>> removed,
                                      std::vector<ns::Ref<ViewController>> added) {
    // Delegate and appearance callbacks below may release this controller, so it holds itself
    // until the method returns.
    auto keep = shared_from_this();
    bool changes = from != to;
    AppearanceState state = appearanceState();
    bool shown = state == AppearanceState::Appeared;
    // A slide needs a controller that has fully appeared, a changed top and a view in a window.
    // Otherwise the finish closure runs before this method returns.
    animated = animated && shown && changes && isViewLoaded() && view()->window();
    if (changes) {
        if (shown) {
            if (from) from->beginAppearanceTransition(false, animated);
            to->beginAppearanceTransition(true, animated);
        } else if (state == AppearanceState::Appearing) {
            // The stack changes while this controller is coming on screen: the old top leaves at
            // once and the new one finishes appearing with this controller.
            if (from) {
                from->beginAppearanceTransition(false, false);
                from->endAppearanceTransition();
                from->beganByParent_ = false;
            }
            auto before = to->appearanceState();
            to->beginAppearanceTransition(true, false);
            // Marked only when the call really moved its state; from had its begin and end just
            // above and is unmarked.
            if (to->appearanceState() != before) to->beganByParent_ = true;
        }
    }
    if (auto d = delegate_.lock()) d->willShowViewController(*this, *to, animated);
    if (isViewLoaded()) {
        const auto& v = to->view();
        v->setFrame(contentFrame(to.get()));
        // A returning view goes beneath the one that leaves, which then slides off and uncovers
        // it. A pushed view goes directly below the bar, and so above the old one.
        if (v->superview() != view().get()) {
            if (!forward && from && from->isViewLoaded() && from->view()->superview() == view().get())
                view()->insertSubviewBelowSubview(v, from->view().get());
            else
                view()->insertSubviewBelowSubview(v, bar_.get());
        }
    }
    syncBarItems(animated);
    updateToolbarFor(to.get());
    std::weak_ptr<NavigationController> weak = std::static_pointer_cast<NavigationController>(keep);
    // Holds the controllers strongly, so they live until the transition ends, but this one weakly,
    // since the closure is stored in its own pendingFinish_.
    auto finish = [weak, from, to, changes, shown, animated, removed, added]() {
        auto nav = weak.lock();
        if (!nav) return;
        if (changes && from && from->isViewLoaded() && from->view()->superview() == nav->view().get())
            from->view()->removeFromSuperview();
        // Uses the value from the start, so each begin call made above gets its matching end even
        // if the state has changed since.
        if (changes && shown) {
            if (from) from->endAppearanceTransition();
            to->endAppearanceTransition();
        }
        for (auto& r : removed) r->removeFromParentViewController();
        for (auto& a : added) a->didMoveToParentViewController(nav.get());
        // layoutContent left this frame alone during the slide, so a change of bounds or bars in
        // that time is caught up here.
        if (nav->isViewLoaded() && to->isViewLoaded()) to->view()->setFrame(nav->contentFrame(to.get()));
        if (auto d = nav->delegate_.lock()) d->didShowViewController(*nav, *to, animated);
    };
    if (!animated) {
        finish();
        return;
    }
    cg::Rect end = to->view()->frame();
    double w = end.size.width;
    // With a width of 320 a push brings the new view from 320 to 0 while the old one drifts to
    // -96; a pop starts the new view at -96 and sends the old one to 320.
    to->view()->setFrame(cg::makeRect(forward ? w : -w * 0.3, end.origin.y, end.size.width, end.size.height));
    View* fromView = from && from->isViewLoaded() ? from->view().get() : nullptr;
    // Numbers this slide. If a new push ends it early and starts slide 2, the late completion of
    // slide 1 no longer matches and cannot finish slide 2.
    unsigned serial = ++transitionSerial_;
    // Stored before the animation starts, so its completion finds it and layouts in between leave
    // the sliding view alone.
    pendingFinish_ = finish;
    View* toView = to->view().get();
    ViewAnimation::animate(
        kTransitionDuration,
        [toView, fromView, end, forward, w] {
            toView->setFrame(end);
            if (fromView) {
                cg::Rect f = fromView->frame();
                fromView->setFrame(cg::makeRect(forward ? -w * 0.3 : w, f.origin.y, f.size.width, f.size.height));
            }
        },
        [weak, serial](bool) {
            auto nav = weak.lock();
            if (nav && nav->transitionSerial_ == serial) nav->finishTransition();
        });
}

StatusBarStyle NavigationController::preferredStatusBarStyle() {
    // Either dark bar style asks for light status text; without a bar the default applies, and
    // none is created just to answer.
    if (bar_ && bar_->barStyle() != BarStyle::Default) return StatusBarStyle::LightContent;
    return StatusBarStyle::Default;
}

bool NavigationController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
    // The top controller decides about rotation; the base class answers only for an empty stack.
    if (auto top = topViewController()) return top->shouldAutorotateToInterfaceOrientation(o);
    return ViewController::shouldAutorotateToInterfaceOrientation(o);
}

unsigned NavigationController::supportedInterfaceOrientations() {
    if (auto top = topViewController()) return top->supportedInterfaceOrientations();
    return ViewController::supportedInterfaceOrientations();
}

}  // namespace ui
