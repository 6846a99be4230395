#include "platform/ui/AlertHost.h"

#include <algorithm>
#include <vector>

#include "platform/ui/system/Screen.h"

namespace ui {

namespace {
// An alert-level window (another alert's own) is no host: it goes when that alert goes.
bool isShownAppWindow(Window* w) { return w && !w->isHidden() && w->windowLevel() < kWindowLevelAlert; }

// The alerts' own windows while they show, oldest first, each with the window that was key when it came.
// Never destroyed: a window still shown at exit is let go with the process, not destroyed after the
// drawing layer it uses.
struct ShownAlertWindow {
    ns::Ref<Window> window;
    std::weak_ptr<ns::Object> previousKey;
};
std::vector<ShownAlertWindow>& shownOwnWindows() {
    static auto* windows = new std::vector<ShownAlertWindow>;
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
        std::weak_ptr<ns::Object> previousKey;
        if (auto* key = Window::keyWindow()) previousKey = key->weak_from_this();
        own->makeKeyAndVisible();
        shownOwnWindows().push_back({own, previousKey});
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
    own_.reset();
    if (!own) return;
    auto& shown = shownOwnWindows();
    auto it = std::find_if(shown.begin(), shown.end(), [&](const ShownAlertWindow& s) { return s.window == own; });
    std::weak_ptr<ns::Object> previousKey;
    if (it != shown.end()) {
        previousKey = it->previousKey;
        // An alert shown over this one remembers this window as the key one before it: it inherits this
        // one's instead, so that the app's window is found again once the last alert goes.
        for (auto& other : shown)
            if (other.previousKey.lock() == own) other.previousKey = previousKey;
        shown.erase(it);
    }
    const bool wasKey = own->isKeyWindow();
    own->setHidden(true);
    if (!shown.empty()) {
        // Another alert still shows (one that came before this, or over it): the keys stay with the newest,
        // so what is typed goes to the alert on show, not to the app's window behind it.
        auto* key = Window::keyWindow();
        bool keyIsAlert =
            std::any_of(shown.begin(), shown.end(), [&](const ShownAlertWindow& s) { return s.window.get() == key; });
        if (wasKey || !keyIsAlert) shown.back().window->makeKeyWindow();
        return;
    }
    if (auto previous = std::dynamic_pointer_cast<Window>(previousKey.lock()); previous && !previous->isHidden()) {
        previous->makeKeyWindow();
    } else if (wasKey) {
        // Hand key to the highest shown window, if any.
        auto visible = Window::visibleWindows();
        if (!visible.empty()) visible.back()->makeKeyWindow();
    }
}

}  // namespace ui
