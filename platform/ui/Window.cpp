#include "platform/ui/Window.h"

#include <algorithm>

namespace ui {

namespace {
struct Registry {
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

void Window::initWithFrame(const cg::Rect& frame) {
    View::initWithFrame(frame);
    window_ = this;
    setHidden(true);
    registry().all.push_back(this);
}

void Window::makeKeyAndVisible() {
    auto& r = registry();
    r.all.erase(std::remove(r.all.begin(), r.all.end(), this), r.all.end());
    r.all.push_back(this);
    setHidden(false);
    makeKeyWindow();
}

void Window::makeKeyWindow() { registry().key = this; }

bool Window::isKeyWindow() const { return registry().key == this; }

Window* Window::keyWindow() { return registry().key; }

std::vector<Window*> Window::visibleWindows() {
    std::vector<Window*> out;
    for (auto* w : registry().all)
        if (!w->isHidden()) out.push_back(w);
    std::stable_sort(out.begin(), out.end(), [](Window* a, Window* b) { return a->level_ < b->level_; });
    return out;
}

std::vector<Window*> Window::windows() { return registry().all; }

View* Window::hitTestScreen(cg::Point p, Event* event) {
    auto shown = visibleWindows();
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        cg::Point local;
        if (!(*it)->layer()->convertPointFromSuperlayer(p, &local)) continue;
        if (auto* v = (*it)->hitTest(local, event)) return v;
    }
    return nullptr;
}

void Window::resetForTesting() { registry() = Registry{}; }

}  // namespace ui
