/*
 * Keeps one process-wide list of windows plus the key window, and builds showing, root controller
 * changes, rotation and screen hit-testing on top of it. A window enters the list in
 * initWithFrame, moves to its end when shown and leaves it on destruction; the list order breaks
 * ties between windows of equal level. Placement reads the application's status-bar orientation,
 * so a rotation changes that first and lays the controllers' views out afterwards. Appearance
 * callbacks go to root controllers while their window is shown, or when it becomes shown.
 */
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

#include "platform/ns/Log.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/ViewController.h"

namespace ui {

namespace {
struct Registry {
    // Raw pointers that own nothing: the destructor has to take the window out, or later walks
    // over the list would read freed memory.
    std::vector<Window*> all;  // in order of making, a shown window moves to the end
    Window* key = nullptr;
};
Registry& registry() {
    static Registry r;
    return r;
}
}  // namespace

Window::~Window() {
    auto& r = registry();
    r.all.erase(std::remove(r.all.begin(), r.all.end(), this), r.all.end());
    if (r.key == this) r.key = nullptr;
}

// The window starts hidden, so it is listed by windows() but stays out of visibleWindows() until
// it is unhidden.
void Window::initWithFrame(const cg::Rect& frame) {
    View::initWithFrame(frame);
    Application::setInterfaceRotationHandler(&Window::rotateInterface);
    window_ = this;
    setHidden(true);
    registry().all.push_back(this);
}

void Window::makeKeyAndVisible() {
    auto& r = registry();
    // Removing and appending again makes this the last entry, hence the topmost window within its
    // level.
    r.all.erase(std::remove(r.all.begin(), r.all.end(), this), r.all.end());
    r.all.push_back(this);
    // Read before unhiding: a window that was already visible just moves forward and becomes key,
    // without a second round of appearance callbacks.
    bool wasHidden = isHidden();
    setHidden(false);
    makeKeyWindow();
    auto root = ns::asRef<ViewController>(rootViewController_);
    if (!wasHidden || !root) return;
    root->beginAppearanceTransition(true, false);
    root->endAppearanceTransition();
    root->setNeedsStatusBarAppearanceUpdate();
}

void Window::setRootViewController(const ns::Id& c) {
    if (c == rootViewController_) return;
    // The old controller must outlive the assignment to the field, because its view is still
    // removed and its transition ended after that.
    auto keepOld = rootViewController_;
    auto oldVC = ns::asRef<ViewController>(rootViewController_);
    auto newVC = ns::asRef<ViewController>(c);
    if (newVC && newVC->parentViewController()) {
        ns::log("Window: a contained controller cannot be the root; refused");
        return;
    }
    // A hidden window swaps views without callbacks; the new root then gets them from
    // makeKeyAndVisible.
    bool shown = !isHidden();
    if (shown && oldVC) oldVC->beginAppearanceTransition(false, false);
    rootViewController_ = c;
    if (shown && newVC) newVC->beginAppearanceTransition(true, false);
    // Asking isViewLoaded first avoids touching a view that was never loaded, and the superview
    // test leaves alone a view that has since moved elsewhere.
    if (oldVC && oldVC->isViewLoaded() && oldVC->view()->superview() == this) oldVC->view()->removeFromSuperview();
    if (newVC) {
        const auto& v = newVC->view();
        placeInterfaceView(*v, interfaceSize());
        // Index 0 puts the root view beneath the window's other subviews.
        insertSubviewAtIndex(v, 0);
    }
    if (shown && oldVC) oldVC->endAppearanceTransition();
    if (shown && newVC) {
        newVC->endAppearanceTransition();
        newVC->setNeedsStatusBarAppearanceUpdate();
    }
}

double Window::rotationAngleForOrientation(InterfaceOrientation o) {
    switch (o) {
        case InterfaceOrientation::Portrait:
            return 0;
        case InterfaceOrientation::PortraitUpsideDown:
            return M_PI;
        case InterfaceOrientation::LandscapeLeft:
            return -M_PI / 2;
        case InterfaceOrientation::LandscapeRight:
            return M_PI / 2;
    }
    return 0;
}

cg::Size Window::interfaceSize() const {
    cg::Size s = bounds().size;
    // A 320 x 480 window gives 480 x 320 in either landscape orientation, while its own bounds
    // stay as they are.
    if (isLandscape(Application::sharedApplication()->statusBarOrientation())) std::swap(s.width, s.height);
    return s;
}

void Window::placeInterfaceView(View& v, cg::Size size) const {
    cg::Rect b = bounds();
    // Any earlier turn is cleared first; size and position then go in through bounds and centre,
    // which, unlike the frame, do not depend on the transform.
    v.setTransform(cg::kAffineTransformIdentity);
    v.setBounds(cg::makeRect(0, 0, size.width, size.height));
    v.setCenter({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
    double angle = rotationAngleForOrientation(Application::sharedApplication()->statusBarOrientation());
    // Quarter turns exactly, so that frames stay whole numbers.
    double c = std::round(std::cos(angle)), s = std::round(std::sin(angle));
    // For landscape left the angle is -pi/2, so c = 0 and s = -1, and the matrix (0, -1, 1, 0)
    // maps (x, y) to (y, -x). Without the rounding, cos would leave a tiny non-zero remainder.
    if (angle != 0) v.setTransform(cg::affineTransformMake(c, s, -s, c, 0, 0));
}

void Window::rotateInterface(InterfaceOrientation to) {
    auto app = Application::sharedApplication();
    Window* w = keyWindow();
    auto root = w ? ns::asRef<ViewController>(w->rootViewController_) : nullptr;
    if (!root) {
        app->setStatusBarOrientation(to, true);
        return;
    }
    // The topmost presented controller alone can refuse the turn, yet the callbacks below go to
    // the whole presentation chain, root first.
    ViewController* decider = root->topPresentedViewController();
    if (!decider->shouldAutorotate() || !decider->shouldAutorotateToInterfaceOrientation(to)) return;
    InterfaceOrientation from = app->statusBarOrientation();
    if (from == to) return;
    // Portrait to landscape takes 0.4 s; portrait to upside down is a half turn and takes 0.8 s.
    double duration = kRotationDuration * (isLandscape(from) == isLandscape(to) ? 2 : 1);
    // Strong references keep the controllers alive through the callbacks, even if one of them
    // dismisses another.
    std::vector<ns::Ref<ViewController>> chain;
    for (ViewController* c = root.get(); c; c = c->presentedViewController())
        chain.push_back(std::static_pointer_cast<ViewController>(c->shared_from_this()));
    for (auto& c : chain) c->deliverWillRotate(to, duration);
    // Must come before the animation block: interfaceSize and placeInterfaceView read the new
    // orientation from the application.
    app->setStatusBarOrientation(to, true);
    auto keepWindow = std::static_pointer_cast<Window>(w->shared_from_this());
    ViewAnimation::animate(
        duration,
        [&] {
            for (std::size_t i = 0; i < chain.size(); ++i) {
                auto& c = chain[i];
                if (!c->isViewLoaded()) continue;
                // The root fills the interface, whereas a presented controller gets the size of
                // its own presentation frame.
                cg::Size size = i == 0 ? keepWindow->interfaceSize() : c->presentationFrame(*keepWindow).size;
                keepWindow->placeInterfaceView(*c->view(), size);
                c->view()->layoutIfNeeded();
            }
            for (auto& c : chain) c->deliverWillAnimateRotation(to, duration);
        },
        // The turn lives on the controllers' view layers: held weakly, they can go mid-turn.
        [weakChain = std::vector<std::weak_ptr<ViewController>>(chain.begin(), chain.end()), from](bool) {
            for (auto& w : weakChain)
                if (auto c = w.lock()) c->deliverDidRotate(from);
        });
}

// The window need not be visible to become key, and hiding it does not clear the key; that takes
// another makeKeyWindow, its destruction or a reset.
void Window::makeKeyWindow() { registry().key = this; }

bool Window::isKeyWindow() const { return registry().key == this; }

Window* Window::keyWindow() { return registry().key; }

std::vector<Window*> Window::visibleWindows() {
    std::vector<Window*> out;
    for (auto* w : registry().all)
        if (!w->isHidden()) out.push_back(w);
    // Stability keeps the list order within a level: A (0), alert (2000), B (0) become A, B,
    // alert.
    std::stable_sort(out.begin(), out.end(), [](Window* a, Window* b) { return a->level_ < b->level_; });
    return out;
}

std::vector<Window*> Window::windows() { return registry().all; }

View* Window::hitTestScreen(cg::Point p, Event* event) {
    auto shown = visibleWindows();
    // Walks from the topmost window down; one that finds no view under the point lets it fall
    // through to the next.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        cg::Point local;
        if (!(*it)->layer()->convertPointFromSuperlayer(p, &local)) continue;
        View* v = (*it)->hitTest(local, event);
        if (!v) continue;
        // A modal slide moves the picture away from the views' places: the window waits until it stands.
        return ViewController::modalSlideRunsIn(**it) ? nullptr : v;
    }
    return nullptr;
}

// Windows still alive drop out of the list, but makeKeyAndVisible puts such a window back.
void Window::resetForTesting() { registry() = Registry{}; }

}  // namespace ui

TD_RESET_HOOK("ui::Window", &ui::Window::resetForTesting);
