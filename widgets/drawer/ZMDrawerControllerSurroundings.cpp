// The drawer's surroundings: the centre's shadow, the status bar, rotation and state restoration.
#include <cmath>
#include <cstdlib>

#include "platform/ns/Log.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/StateRestoration.h"
#include "platform/ui/system/SystemFacts.h"
#include "widgets/drawer/ZMDrawerController.h"

namespace {

// Keeps what surrounds the drawer's centre in step with its state: the shadow, the strip behind
// the status bar, the layout during rotation and the restored controllers. The shadow path and the
// strip are derived from view bounds and from showsShadow_ and showsStatusBarBackgroundView_, so
// those flags are stored before the views are updated. The rotation handlers call the base class,
// adjust the drawer where needed, then pass the event on to the child controllers. Restoring reads
// the keys that encoding wrote, and puts the controllers in place before it opens a side.
const char* const kLeftDrawerKey = "ZMDrawerLeftDrawer";
const char* const kRightDrawerKey = "ZMDrawerRightDrawer";
const char* const kCenterKey = "ZMDrawerCenter";
const char* const kOpenSideKey = "ZMDrawerOpenSide";
constexpr double kStatusBarHeight = 20;

// The first component of the system version ("8.1" gives 8).
double systemMajorVersion() {
    // A version without a dot works too: find gives npos and substr then takes the whole string.
    // Text that does not start with a number yields 0, which counts as older than 7 below.
    const std::string& v = ui::systemFacts().systemVersion;
    return std::atof(v.substr(0, v.find('.')).c_str());
}

}  // namespace

// Shadow.

void ZMDrawerController::setShowsShadow(bool s) {
    showsShadow_ = s;
    updateShadowForCenterView();
}

// A shadow falls outside the layer's bounds, so it shows only while masksToBounds is off;
// switching it off restores the clipping. The path is a fixed rectangle taken from the current
// bounds, so this must run again after the container is resized, as the rotation handler does.
void ZMDrawerController::updateShadowForCenterView() {
    if (!centerContainerView_) return;
    const auto& layer = centerContainerView_->layer();
    if (showsShadow_) {
        layer->setMasksToBounds(false);
        layer->setShadowRadius(10);
        layer->setShadowOpacity(0.8);
        layer->setShadowPath(cg::Path::withRect(centerContainerView_->bounds()));
    } else {
        layer->setShadowPath(nullptr);
        layer->setMasksToBounds(true);
    }
}

// Status bar.

const ns::Ref<ui::Color>& ZMDrawerController::statusBarViewBackgroundColor() {
    if (!statusBarViewBackgroundColor_) statusBarViewBackgroundColor_ = ui::Color::blackColor();
    return statusBarViewBackgroundColor_;
}

void ZMDrawerController::setStatusBarViewBackgroundColor(const ns::Ref<ui::Color>& c) {
    // Stored first, because the next line may create the strip, and creation reads this field.
    statusBarViewBackgroundColor_ = c;
    dummyStatusBarView()->setBackgroundColor(c);
}

// Creates the strip on first use and returns the same view afterwards. Creation reads the colour
// and showsStatusBarBackgroundView_, so a caller that changes the flag stores it before calling.
// The width follows the root view, the height stays at 20.
const ns::Ref<ui::View>& ZMDrawerController::dummyStatusBarView() {
    if (dummyStatusBarView_) return dummyStatusBarView_;
    const auto& root = view();
    dummyStatusBarView_ =
        ui::makeView<ui::View>(cg::makeRect(0, 0, cg::rectGetWidth(root->bounds()), kStatusBarHeight));
    dummyStatusBarView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    dummyStatusBarView_->setBackgroundColor(statusBarViewBackgroundColor());
    dummyStatusBarView_->setHidden(!showsStatusBarBackgroundView_);
    root->addSubview(dummyStatusBarView_);
    return dummyStatusBarView_;
}

void ZMDrawerController::setShowsStatusBarBackgroundView(bool s) {
    if (systemMajorVersion() < 7) {
        showsStatusBarBackgroundView_ = false;
        return;
    }
    if (s == showsStatusBarBackgroundView_) return;
    showsStatusBarBackgroundView_ = s;
    const auto& container = childControllerContainerView();
    double height = cg::rectGetHeight(view()->bounds());
    cg::Rect frame = container->frame();
    // With a view 568 high, showing the strip gives the container y 20 and height 548; hiding it
    // gives y 0 and height 568.
    frame.origin.y = s ? kStatusBarHeight : 0;
    frame.size.height = s ? height - kStatusBarHeight : height;
    container->setFrame(frame);
    dummyStatusBarView()->setHidden(!s);
}

// Rotation.

void ZMDrawerController::willRotateToInterfaceOrientation(ui::InterfaceOrientation to, double duration) {
    ViewController::willRotateToInterfaceOrientation(to, duration);
    // The drawer's own recognizers sit on its view: a drag under way is cancelled, so that it settles
    // for the new size instead of following a finger across a turned screen.
    for (const auto& g : {pan_, tap_}) {
        if (!g || g->state() != ui::GestureRecognizerState::Changed) continue;
        g->setEnabled(false);
        g->setEnabled(true);
        resetDrawerVisualStateForDrawerSide(openSide_);
        break;
    }
    // The loop runs over its own copy of the list, so a child that adds or removes controllers
    // while handling the event does not disturb it.
    auto children = childViewControllers();
    for (const auto& c : children) c->deliverWillRotate(to, duration);
}

void ZMDrawerController::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation to, double duration) {
    ViewController::willAnimateRotationToInterfaceOrientation(to, duration);
    if (showsShadow_ && centerContainerView_) {
        const auto& layer = centerContainerView_->layer();
        // Read before the update replaces it. The layer already holds the new path when the
        // animation is added, and with just fromValue set it runs from the old outline to the new
        // one over the turn's duration.
        auto oldPath = layer->shadowPath();
        updateShadowForCenterView();
        if (oldPath) {
            auto a = ui::BasicAnimation::animationWithKeyPath("shadowPath");
            a->fromValue = oldPath;
            a->timingFunction = ui::TimingFunction::functionWithName(ui::kTimingFunctionEaseInEaseOut);
            a->duration = duration;
            layer->addAnimation(a, "transition");
        }
    }
    auto children = childViewControllers();
    for (const auto& c : children) c->deliverWillAnimateRotation(to, duration);
}

void ZMDrawerController::didRotateFromInterfaceOrientation(ui::InterfaceOrientation from) {
    ViewController::didRotateFromInterfaceOrientation(from);
    auto children = childViewControllers();
    for (const auto& c : children) c->deliverDidRotate(from);
}

// State restoration.

void ZMDrawerController::encodeRestorableStateWithCoder(ui::StateCoder& coder) {
    ViewController::encodeRestorableStateWithCoder(coder);
    if (leftDrawerViewController_) coder.encodeObject(leftDrawerViewController_, kLeftDrawerKey);
    if (rightDrawerViewController_) coder.encodeObject(rightDrawerViewController_, kRightDrawerKey);
    if (centerViewController_) coder.encodeObject(centerViewController_, kCenterKey);
    coder.encodeInteger(openSide_, kOpenSideKey);
}

void ZMDrawerController::decodeRestorableStateWithCoder(ui::StateCoder& coder) {
    ViewController::decodeRestorableStateWithCoder(coder);
    // Gives null both for an absent value and for one of another type, and logs the second case.
    // On null the setter is skipped, so whatever controller is already in place stays.
    auto controllerFor = [&](const char* key) -> ns::Ref<ui::ViewController> {
        ns::Id value = coder.decodeObjectForKey(key);
        if (!value) return nullptr;
        auto vc = ns::asRef<ui::ViewController>(value);
        if (!vc) ns::log(std::string("drawer: restored state holds no controller under ") + key + "; ignored");
        return vc;
    };
    if (auto vc = controllerFor(kLeftDrawerKey)) setLeftDrawerViewController(vc);
    if (auto vc = controllerFor(kRightDrawerKey)) setRightDrawerViewController(vc);
    if (auto vc = controllerFor(kCenterKey)) setCenterViewController(vc);
    long side = coder.decodeIntegerForKey(kOpenSideKey);
    // Checked while still a long, before the cast to int: 0 is closed, 1 left, 2 right. A stored 3
    // or -1 is logged and opens nothing.
    if (side < 0 || side > 2) {
        ns::log("drawer: restored open side " + std::to_string(side) + " is no side; the drawer stays closed");
        return;
    }
    // Comes after the setters, so that the side being opened already has its restored controller.
    if (side != 0) openDrawerSide(static_cast<int>(side), false);
}
