#include "platform/ui/AlertHost.h"

#include "platform/ui/system/Screen.h"

namespace ui {

namespace {
// An alert-level window (another alert's own) is no host: it goes when that alert goes.
bool isShownAppWindow(Window* w) { return w && !w->isHidden() && w->windowLevel() < kWindowLevelAlert; }
}  // namespace

void AlertHost::attach(const ns::Ref<View>& view, Window* preferred) {
    // An alert inside an app window would be drawn below any window of a higher level (the waiting
    // overlay lies at the status bar's): it takes a window at the alert level instead.
    Window* host = isShownAppWindow(preferred) ? preferred : nullptr;
    if (!host) {
        auto b = Screen::mainScreen()->bounds();
        own_ = makeView<Window>(cg::makeRect(0, 0, b.size.width, b.size.height));
        own_->setWindowLevel(kWindowLevelAlert);
        if (auto* key = Window::keyWindow()) previousKey_ = key->weak_from_this();
        own_->makeKeyAndVisible();
        host = own_.get();
    }
    view->setFrame(host->bounds());
    view->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    host->addSubview(view);
}

void AlertHost::detach(View& view) {
    auto keep = view.shared_from_this();
    view.removeFromSuperview();
    if (!own_) return;
    own_->setHidden(true);
    if (auto previous = std::dynamic_pointer_cast<Window>(previousKey_.lock()); previous && !previous->isHidden()) {
        previous->makeKeyWindow();
    } else if (own_->isKeyWindow()) {
        // Hand key to the highest shown window, if any.
        auto shown = Window::visibleWindows();
        if (!shown.empty()) shown.back()->makeKeyWindow();
    }
    own_.reset();
    previousKey_.reset();
}

}  // namespace ui
