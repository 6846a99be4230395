// The drawer's surroundings: the centre's shadow and the status bar background view.
#include "widgets/drawer/ZMDrawerSurroundings.h"

#include <cstdlib>
#include <string>

#include "platform/ui/BasicAnimation.h"
#include "platform/ui/system/SystemFacts.h"

namespace {

// The first component of the system version ("8.1" gives 8).
double systemMajorVersion() {
    // With no dot, find returns npos and the whole string is parsed; text without a leading number
    // gives 0.
    const std::string& v = ui::systemFacts().systemVersion;
    return std::atof(v.substr(0, v.find('.')).c_str());
}

}  // namespace

// Shadow.

void ZMDrawerSurroundings::setShowsShadow(bool s) {
    showsShadow_ = s;
    updateShadowForCenterView();
}

void ZMDrawerSurroundings::updateShadowForCenterView() {
    const auto& centre = host_.centerContainerView();
    if (!centre) return;
    const auto& layer = centre->layer();
    if (showsShadow_) {
        // Clipping to the bounds would cut off the shadow, which lies outside them. The path is
        // made from the current bounds, so this must run again after they change.
        layer->setMasksToBounds(false);
        layer->setShadowRadius(10);
        layer->setShadowOpacity(0.8);
        layer->setShadowPath(cg::Path::withRect(centre->bounds()));
    } else {
        layer->setShadowPath(nullptr);
        layer->setMasksToBounds(true);
    }
}

void ZMDrawerSurroundings::animateShadowForRotation(double duration) {
    const auto& centre = host_.centerContainerView();
    if (!showsShadow_ || !centre) return;
    const auto& layer = centre->layer();
    // Read before the update below replaces it. The animation is given no end value, so it runs
    // from this path to the one the layer then holds; without an old path the new one simply
    // applies.
    auto oldPath = layer->shadowPath();
    updateShadowForCenterView();
    if (!oldPath) return;
    auto a = ui::BasicAnimation::animationWithKeyPath("shadowPath");
    a->fromValue = oldPath;
    a->timingFunction = ui::TimingFunction::functionWithName(ui::kTimingFunctionEaseInEaseOut);
    a->duration = duration;
    layer->addAnimation(a, "transition");
}

// Status bar.

const ns::Ref<ui::Color>& ZMDrawerSurroundings::statusBarViewBackgroundColor() {
    if (!statusBarViewBackgroundColor_) statusBarViewBackgroundColor_ = ui::Color::blackColor();
    return statusBarViewBackgroundColor_;
}

void ZMDrawerSurroundings::setStatusBarViewBackgroundColor(const ns::Ref<ui::Color>& c) {
    // Stored first, because the call below may create the view, and creation reads this field.
    statusBarViewBackgroundColor_ = c;
    dummyStatusBarView()->setBackgroundColor(c);
}

const ns::Ref<ui::View>& ZMDrawerSurroundings::dummyStatusBarView() {
    if (dummyStatusBarView_) return dummyStatusBarView_;
    const auto& root = host_.surroundingsRootView();
    dummyStatusBarView_ =
        ui::makeView<ui::View>(cg::makeRect(0, 0, cg::rectGetWidth(root->bounds()), kStatusBarHeight));
    // Keeps the bar as wide as the root view when that is resized.
    dummyStatusBarView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    dummyStatusBarView_->setBackgroundColor(statusBarViewBackgroundColor());
    dummyStatusBarView_->setHidden(!showsStatusBarBackgroundView_);
    root->addSubview(dummyStatusBarView_);
    return dummyStatusBarView_;
}

void ZMDrawerSurroundings::setShowsStatusBarBackgroundView(bool s) {
    if (systemMajorVersion() < 7) {
        showsStatusBarBackgroundView_ = false;
        return;
    }
    if (s == showsStatusBarBackgroundView_) return;
    showsStatusBarBackgroundView_ = s;
    const auto& container = host_.childControllerContainerView();
    // The height is taken from the root view rather than the container, so repeated switching does
    // not add up. With a root 568 high the container is at y 20 and 548 high when shown, at 0 and
    // 568 when not.
    double height = cg::rectGetHeight(host_.surroundingsRootView()->bounds());
    cg::Rect frame = container->frame();
    frame.origin.y = s ? kStatusBarHeight : 0;
    frame.size.height = s ? height - kStatusBarHeight : height;
    container->setFrame(frame);
    dummyStatusBarView()->setHidden(!s);
}
