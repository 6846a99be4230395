#include "platform/ui/Window.h"

#include <algorithm>

namespace ui {

namespace {
struct Registry {
    std::vector<Window*> shown;  // in order of showing
    Window* key = nullptr;
};
Registry& registry() {
    static Registry r;
    return r;
}
}  // namespace

Window::~Window() {
    auto& r = registry();
    r.shown.erase(std::remove(r.shown.begin(), r.shown.end(), this), r.shown.end());
    if (r.key == this) r.key = nullptr;
}

void Window::initWithFrame(const cg::Rect& frame) {
    View::initWithFrame(frame);
    window_ = this;
    setHidden(true);
}

void Window::makeKeyAndVisible() {
    setHidden(false);
    auto& r = registry();
    if (std::find(r.shown.begin(), r.shown.end(), this) == r.shown.end()) r.shown.push_back(this);
    makeKeyWindow();
}

void Window::makeKeyWindow() { registry().key = this; }

bool Window::isKeyWindow() const { return registry().key == this; }

Window* Window::keyWindow() { return registry().key; }

std::vector<Window*> Window::visibleWindows() {
    std::vector<Window*> out;
    for (auto* w : registry().shown)
        if (!w->isHidden()) out.push_back(w);
    std::stable_sort(out.begin(), out.end(), [](Window* a, Window* b) { return a->level_ < b->level_; });
    return out;
}

void Window::resetForTesting() { registry() = Registry{}; }

}  // namespace ui
