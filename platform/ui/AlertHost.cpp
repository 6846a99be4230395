#include "platform/ui/AlertHost.h"

#include <algorithm>
#include <vector>

#include "platform/ui/system/Screen.h"

namespace ui {

namespace {
// An alert-level window (another alert's own) is no host: it goes when that alert goes.
bool isShownAppWindow(Window* w) { return w && !w->isHidden() && w->windowLevel() < kWindowLevelAlert; }

// The alerts' own windows while they show. Never destroyed: a window still shown at exit is let go with
// the process, not destroyed after the drawing layer it uses.
std::vector<ns::Ref<Window>>& shownOwnWindows() {
    static auto* windows = new std::vector<ns::Ref<Window>>;
    return *windows;
}
}  // namespace

void AlertHost::attach(const ns::Ref<View>& view, Window* preferred) {
    // An alert inside an app window would be drawn below any window of a higher level (the waiting
    // overlay lies at the status bar's): it takes a window at the alert level instead.
    Window* host = isShownAppWindow(preferred) ? preferred : nullptr;
    if (!host) {
        auto b = Screen::mainScreen()->bounds();
        auto own = makeView<Window>(cg::makeRect(0, 0, b.size.width, b.size.height));
        own->setWindowLevel(kWindowLevelAlert);
        if (auto* key = Window::keyWindow()) previousKey_ = key->weak_from_this();
        own->makeKeyAndVisible();
        shownOwnWindows().push_back(own);
        own_ = own;
        host = own.get();
    }
    view->setFrame(host->bounds());
    view->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    host->addSubview(view);
}

void AlertHost::detach(View& view) {
    auto keep = view.shared_from_this();
    view.removeFromSuperview();
    auto own = own_.lock();
    if (!own) return;
    auto& kept = shownOwnWindows();
    kept.erase(std::remove(kept.begin(), kept.end(), own), kept.end());
    own->setHidden(true);
    if (auto previous = std::dynamic_pointer_cast<Window>(previousKey_.lock()); previous && !previous->isHidden()) {
        previous->makeKeyWindow();
    } else if (own->isKeyWindow()) {
        // Hand key to the highest shown window, if any.
        auto shown = Window::visibleWindows();
        if (!shown.empty()) shown.back()->makeKeyWindow();
    }
    own_.reset();
    previousKey_.reset();
}

}  // namespace ui
