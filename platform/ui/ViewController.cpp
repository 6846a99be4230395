/*
 * Runs a controller's view loading, appearance changes, containment, rotation delivery and
 * status-bar choice. An appearance change comes in two halves: beginAppearanceTransition moves
 * appearance_ to a passing state, endAppearanceTransition settles it, and both reach children
 * whose views lie inside this one. beganByParent_ ties the halves together, so a child's end
 * follows a begin its parent gave it. Children and the presented controller are held strongly,
 * while parent_ and presenting_ are raw back pointers that must be cleared when a link ends.
 * Callbacks can drop the last outside reference to a controller, so the transition, rotation and
 * removal methods hold one to themselves first.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>
#include <cmath>

#include "platform/ns/Coercion.h"
#include "platform/ns/Log.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Number.h"
#include "platform/ns/ThreadContract.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"
#include "platform/ui/system/Device.h"
#include "platform/ui/system/Screen.h"

namespace ui {

namespace {
bool isPad() { return Device::currentDevice()->userInterfaceIdiom() == UserInterfaceIdiom::Pad; }

// Guards against controllers that name each other as the child deciding the status bar.
constexpr int kMaxStatusBarChain = 64;
}  // namespace

ViewController::ViewController() {
    declareObservableKey(
        "contentSizeForViewInPopover",
        [this]() -> ns::Id {
            auto d = ns::MutableDictionary::dictionary();
            d->setObject(ns::num(popoverSize_.width), std::string_view("width"));
            d->setObject(ns::num(popoverSize_.height), std::string_view("height"));
            return d;
        },
        [this](const ns::Id& v) {
            // A value that is no dictionary leaves the size as it was.
            auto* d = ns::as<ns::Dictionary>(v);
            if (!d) return;
            popoverSize_ = {ns::doubleValue(d->objectForStringKey("width")),
                            ns::doubleValue(d->objectForStringKey("height"))};
        });
}

ViewController::~ViewController() {
    // The view may outlive its controller or belong to another by now, so its back pointer is
    // cleared just when it still names this one.
    if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
    // Children held by someone else live on, and their raw parent_ would dangle.
    for (auto& c : children_)
        if (c->parent_ == this) c->parent_ = nullptr;
    if (presented_ && presented_->presenting_ == this) presented_->presenting_ = nullptr;
}

void ViewController::initWithNibName(const std::optional<std::string>& nibName, const ns::Id&) {
    nibName_ = nibName;
    // shared_from_this needs a shared owner. makeViewController wraps the object before init, so
    // it gets past here; an object without an owner keeps its nib name but gets no memory-warning
    // observer.
    if (weak_from_this().expired()) return;
    ns::NotificationCenter::defaultCenter()->addObserver(
        shared_from_this(), std::string(kApplicationDidReceiveMemoryWarningNotification), nullptr,
        [this](const ns::Ref<ns::Notification>&) { didReceiveMemoryWarning(); });
}

void ViewController::initWithCoder(const ns::Id&) { initWithNibName(std::nullopt, nullptr); }

// The view.

const ns::Ref<View>& ViewController::view() {
    NS_ASSERT_MAIN_THREAD("ViewController");
    // view_ is set before viewDidLoad runs, so a call to view() from inside viewDidLoad returns
    // here instead of loading again.
    if (view_) return view_;
    loadView();
    if (!view_) {
        ns::log("ViewController: loadView made no view; a plain one stands in");
        // The qualified name bypasses virtual dispatch: calling the override again could leave
        // view_ null a second time.
        ViewController::loadView();
    }
    viewDidLoad();
    return view_;
}

void ViewController::setView(const ns::Ref<View>& v) {
    if (view_ == v) return;
    // The old view is released from this controller before the new one is tied to it, unless
    // another controller has claimed it already.
    if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
    view_ = v;
    if (view_) view_->setViewController(this);
}

void ViewController::loadView() {
    auto b = Screen::mainScreen()->bounds();
    auto v = makeView<View>(cg::makeRect(0, 0, b.size.width, b.size.height));
    v->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    setView(v);
}

void ViewController::didReceiveMemoryWarning() {
    // Tests view_ directly, since view() would load the very view that is to be let go. After an
    // unload the next view() call runs loadView and viewDidLoad again.
    if (!view_ || view_->window()) return;
    viewWillUnload();
    setView(nullptr);
    viewDidUnload();
}

// Appearance.

void ViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
    auto keep = shared_from_this();
    if (isAppearing) {
        // A repeated begin stops here, before the children hear of it. The opposite direction is
        // let through: begin(true) then begin(false) gives viewWillAppear, viewWillDisappear, and
        // one end then gives viewDidDisappear.
        if (appearance_ == AppearanceState::Appearing || appearance_ == AppearanceState::Appeared) return;
        // Loads the view first, so viewDidLoad comes before viewWillAppear and forwardBegin has a
        // view to look for children in.
        view();
        appearance_ = AppearanceState::Appearing;
        appearanceAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == AppearanceState::Disappearing || appearance_ == AppearanceState::Disappeared) return;
        appearance_ = AppearanceState::Disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
    }
    forwardBegin(isAppearing, animated);
}

void ViewController::endAppearanceTransition() {
    auto keep = shared_from_this();
    if (appearance_ == AppearanceState::Appearing) {
        // The state is settled before the callback, so viewDidAppear already reads Appeared and
        // may begin a new change.
        appearance_ = AppearanceState::Appeared;
        viewDidAppear(appearanceAnimated_);
    } else if (appearance_ == AppearanceState::Disappearing) {
        appearance_ = AppearanceState::Disappeared;
        viewDidDisappear(appearanceAnimated_);
    } else {
        // An end without a begin does nothing, for the children too.
        return;
    }
    forwardEnd();
}

std::vector<ns::Ref<ViewController>> ViewController::childrenInView() {
    std::vector<ns::Ref<ViewController>> out;
    if (!view_) return out;
    // Collects strong copies, so callbacks may add or remove children while a caller loops.
    // Children without a loaded view are skipped, not loaded.
    for (auto& c : children_)
        if (c->view_ && c->view_->isDescendantOfView(view_.get())) out.push_back(c);
    return out;
}

void ViewController::forwardBegin(bool appearing, bool animated) {
    if (!shouldAutomaticallyForwardAppearanceMethods()) return;
    for (auto& c : childrenInView()) {
        auto before = c->appearance_;
        c->beginAppearanceTransition(appearing, animated);
        // A child already in the wanted state ignores the begin and stays unmarked; otherwise
        // forwardEnd could finish a change that someone else started on it.
        if (c->appearance_ != before) c->beganByParent_ = true;
    }
}

void ViewController::forwardEnd() {
    // Goes by the mark and not by childrenInView, so a child whose view was taken out midway still
    // gets its end. The copy lets callbacks change children_.
    auto children = children_;
    for (auto& c : children) {
        if (!c->beganByParent_) continue;
        c->beganByParent_ = false;
        c->endAppearanceTransition();
    }
}

void ViewController::viewDidMoveToWindow() {
    // A child whose view is put into (or taken out of) a shown container follows it, unless the
    // container forwards by hand or is itself between two states.
    if (!parent_ || !parent_->shouldAutomaticallyForwardAppearanceMethods()) return;
    if (parent_->appearance_ != AppearanceState::Appeared) return;
    // A hidden window counts as no window.
    bool inWindow = view_ && view_->window() && !view_->window()->isHidden();
    // A child that is itself Appearing or Disappearing matches neither branch and is left to
    // whoever began that change.
    if (inWindow && appearance_ == AppearanceState::Disappeared) {
        beginAppearanceTransition(true, false);
        endAppearanceTransition();
    } else if (!inWindow && appearance_ == AppearanceState::Appeared) {
        beginAppearanceTransition(false, false);
        endAppearanceTransition();
    }
}

// Containment.

void ViewController::addChildViewController(const ns::Ref<ViewController>& child) {
    if (!child) return;
    // Starts at this controller, so self and ancestors are both caught. A cycle would make the
    // loop in outermost() run forever.
    for (ViewController* p = this; p; p = p->parent_) {
        if (p == child.get()) {
            ns::log("ViewController: a controller cannot contain itself or an ancestor");
            return;
        }
    }
    if (child->parent_ == this) return;
    if (child->presenting_) {
        ns::log("ViewController: a presented controller cannot become a child");
        return;
    }
    if (child->parent_) child->removeFromParentViewController();
    // Stays true until the base didMoveToParentViewController gets a non-null parent, so an
    // override should call the base.
    child->movingToParent_ = true;
    // Called before parent_ is set: the child still reads a null parent here.
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = this;
}

void ViewController::removeFromParentViewController() {
    if (!parent_) return;
    // The parent's list may hold the last reference, and the erase below would then destroy this
    // object mid-method.
    auto keep = shared_from_this();
    auto& sibs = parent_->children_;
    sibs.erase(std::remove_if(sibs.begin(), sibs.end(), [this](const auto& c) { return c.get() == this; }), sibs.end());
    parent_ = nullptr;
    movingFromParent_ = true;
    didMoveToParentViewController(nullptr);
    movingFromParent_ = false;
    // The old parent will send no end for a begin it forwarded, so the mark must not linger for
    // the next parent.
    beganByParent_ = false;
}

void ViewController::willMoveToParentViewController(ViewController* parent) {
    if (!parent) movingFromParent_ = true;
}

void ViewController::didMoveToParentViewController(ViewController* parent) {
    if (parent) movingToParent_ = false;
}

ViewController* ViewController::outermost() {
    ViewController* c = this;
    while (c->parent_) c = c->parent_;
    return c;
}

// Navigation.

void ViewController::setTitle(const std::optional<std::string>& t) {
    title_ = t;
    // An item not made yet takes title_ on first use, so none is created here.
    if (navigationItem_) navigationItem_->setTitle(t);
}

const ns::Ref<NavigationItem>& ViewController::navigationItem() {
    if (!navigationItem_) navigationItem_ = NavigationItem::itemWithTitle(title_);
    return navigationItem_;
}

NavigationController* ViewController::navigationController() const {
    for (ViewController* p = parent_; p; p = p->parent_)
        if (auto* n = dynamic_cast<NavigationController*>(p)) return n;
    return nullptr;
}

void ViewController::setToolbarItems(const std::vector<ns::Ref<BarButtonItem>>& items, bool animated) {
    toolbarItems_.clear();
    for (auto& i : items)
        if (i) toolbarItems_.push_back(i);
    // The shared toolbar changes just when this controller itself is on top; otherwise the items
    // are stored.
    if (auto* n = navigationController(); n && n->topViewController().get() == this)
        n->toolbar()->setItems(toolbarItems_, animated);
}

void ViewController::setContentSizeForViewInPopover(cg::Size s) {
    if (!std::isfinite(s.width) || !std::isfinite(s.height) || s.width < 0 || s.height < 0) {
        ns::log("ViewController: a popover content size must be finite and not negative");
        return;
    }
    willChangeValueForKey("contentSizeForViewInPopover");
    popoverSize_ = s;
    didChangeValueForKey("contentSizeForViewInPopover");
}

// Rotation.

unsigned ViewController::supportedInterfaceOrientations() {
    return isPad() ? InterfaceOrientationMaskAll : InterfaceOrientationMaskAllButUpsideDown;
}

bool ViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
    // The upside-down bit is 1 << 2 = 4. The phone mask is 2 + 8 + 16 = 26, and 26 & 4 is 0, so it
    // is refused; the pad mask 30 gives 4, so it is allowed.
    return (supportedInterfaceOrientations() & maskForOrientation(o)) != 0;
}

InterfaceOrientation ViewController::interfaceOrientation() const {
    return Application::sharedApplication()->statusBarOrientation();
}

void ViewController::willRotateToInterfaceOrientation(InterfaceOrientation, double) {}
void ViewController::willAnimateRotationToInterfaceOrientation(InterfaceOrientation, double) {}
void ViewController::didRotateFromInterfaceOrientation(InterfaceOrientation) {}

void ViewController::deliverWillRotate(InterfaceOrientation to, double duration) {
    auto keep = shared_from_this();
    willRotateToInterfaceOrientation(to, duration);
    if (!shouldAutomaticallyForwardRotationMethods()) return;
    // Each child applies its own forwarding switch, so one that declines stops the callback for
    // its whole subtree.
    for (auto& c : childrenInView()) c->deliverWillRotate(to, duration);
}

void ViewController::deliverWillAnimateRotation(InterfaceOrientation to, double duration) {
    auto keep = shared_from_this();
    willAnimateRotationToInterfaceOrientation(to, duration);
    if (!shouldAutomaticallyForwardRotationMethods()) return;
    for (auto& c : childrenInView()) c->deliverWillAnimateRotation(to, duration);
}

void ViewController::deliverDidRotate(InterfaceOrientation from) {
    auto keep = shared_from_this();
    didRotateFromInterfaceOrientation(from);
    if (!shouldAutomaticallyForwardRotationMethods()) return;
    for (auto& c : childrenInView()) c->deliverDidRotate(from);
}

// Status bar.

ViewController* ViewController::statusBarStyleController() {
    ViewController* c = this;
    // The last controller in the chain that covers its presenter or captures the status bar wins.
    // If a full-screen A presents a pad form sheet B that does not capture, A still decides.
    for (ViewController* p = c->presented_.get(); p; p = p->presented_.get())
        if (p->coversItsPresenter() || p->capturesStatusBar_) c = p;
    // From there it follows the named children until one names none or itself. Two that name each
    // other swap 64 times, and the walk ends on the one it began with.
    for (int i = 0; i < kMaxStatusBarChain; ++i) {
        ViewController* child = c->childViewControllerForStatusBarStyle();
        if (!child || child == c) break;
        c = child;
    }
    return c;
}

ViewController* ViewController::statusBarHiddenController() {
    ViewController* c = this;
    for (ViewController* p = c->presented_.get(); p; p = p->presented_.get())
        if (p->coversItsPresenter() || p->capturesStatusBar_) c = p;
    for (int i = 0; i < kMaxStatusBarChain; ++i) {
        // A separate question from the style, so different controllers may decide the two.
        ViewController* child = c->childViewControllerForStatusBarHidden();
        if (!child || child == c) break;
        c = child;
    }
    return c;
}

void ViewController::setNeedsStatusBarAppearanceUpdate() {
    Window* key = Window::keyWindow();
    auto root = key ? ns::asRef<ViewController>(key->rootViewController()) : nullptr;
    if (!root) return;
    // Only controllers of the key window's tree speak for the status bar.
    ViewController* top = outermost();
    while (top->presenting_) top = top->presenting_->outermost();
    // Climbs through parents and presenters; a controller whose climb ends anywhere but at the key
    // window's root changes nothing.
    if (top != root.get()) return;
    auto app = Application::sharedApplication();
    // Asks from the root down, not from this controller, so a call by a covered controller
    // reapplies the answer of the one that decides.
    app->setStatusBarStyle(root->statusBarStyleController()->preferredStatusBarStyle(), false);
    app->setStatusBarHidden(root->statusBarHiddenController()->prefersStatusBarHidden(), false);
}

// Restoration.

void ViewController::encodeRestorableStateWithCoder(StateCoder&) {}
void ViewController::decodeRestorableStateWithCoder(StateCoder&) {}

Responder* ViewController::nextResponder() const {
    // Uses view_ so that walking the responder chain loads no view. Without a superview the
    // presenter is next, or null, which ends the chain.
    if (view_ && view_->superview()) return view_->superview();
    return presenting_;
}

}  // namespace ui
