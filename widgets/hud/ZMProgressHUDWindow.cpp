/*
 * Hosts the overlay in a full-screen window at status bar level and makes its rotation follow the
 * application's. The window finds the application's window and remembers it weakly; the view
 * controller passes rotation questions to that window's root controller, or logs a warning and
 * uses the base class's answer when there is none. The controller's view must be loaded before it
 * becomes the root, or the initial turn is skipped.
 */
#include "widgets/hud/ZMProgressHUDWindow.h"

#include <cmath>

#include "platform/ns/Log.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/Screen.h"

// The frame passed in is ignored; the window takes the main screen's size.
void ZMProgressHUDWindow::initWithFrame(const cg::Rect&) {
    auto b = ui::Screen::mainScreen()->bounds();
    ui::Window::initWithFrame(cg::makeRect(0, 0, b.size.width, b.size.height));
    setWindowLevel(ui::kWindowLevelStatusBar);
    setBackgroundColor(ui::Color::clearColor());
}

ui::Window* ZMProgressHUDWindow::oldWindow() {
    // The remembered window is reused while it lives and looked up again once it is gone. The
    // caller gets a plain pointer and doesn't own it.
    if (auto w = oldWindow_.lock()) return w.get();
    ui::Window* w = ui::Window::keyWindow();
    // This window must not count as the application's, or its controller would end up putting the
    // rotation questions to itself.
    if (w == this) w = nullptr;
    ns::Ref<ui::Window> found = w ? std::static_pointer_cast<ui::Window>(w->shared_from_this()) : nullptr;
    if (!found) {
        // No window is key: the application delegate's own window, when it keeps one.
        if (const auto& delegate = ui::Application::sharedApplication()->delegate()) found = delegate->window();
        if (found.get() == this) found = nullptr;
    }
    if (found) oldWindow_ = found;
    return found.get();
}

void ZMProgressHUDWindow::setRootViewController(const ns::Id& c) {
    ui::Window::setRootViewController(c);
    if (auto vc = ns::asRef<ui::ViewController>(c)) orientRootViewControllerForOrientation(vc->interfaceOrientation());
}

void ZMProgressHUDWindow::orientRootViewControllerForOrientation(ui::InterfaceOrientation o) {
    auto vc = ns::asRef<ui::ViewController>(rootViewController());
    // Checking first keeps the view from being loaded merely to be turned.
    if (!vc || !vc->isViewLoaded()) return;
    double angle = 0;
    if (o == ui::InterfaceOrientation::PortraitUpsideDown) angle = M_PI;
    if (o == ui::InterfaceOrientation::LandscapeLeft) angle = -M_PI / 2;
    if (o == ui::InterfaceOrientation::LandscapeRight) angle = M_PI / 2;
    // Quarter turns exactly, so that frames stay whole numbers.
    double c = std::round(std::cos(angle)), s = std::round(std::sin(angle));
    // For LandscapeLeft c is 0 and s is -1, so a point (x, y) maps to (y, -x).
    vc->view()->setTransform(angle == 0 ? cg::kAffineTransformIdentity : cg::affineTransformMake(c, s, -s, c, 0, 0));
}

std::string ZMProgressHUDViewController::rootMissingWarning(const std::string& className, unsigned line) {
    return className + " WARNING [line " + std::to_string(line) +
           "]: Root view controller for your application cannot be found! Defaulting to liberal rotation "
           "handling for your device!";
}

void ZMProgressHUDViewController::setViewFullScreen(const ns::Ref<ui::View>& v) {
    setView(v);
    setWantsFullScreenLayout(true);
}

bool ZMProgressHUDViewController::inHUDWindow() const {
    // The loaded check comes first because asking for the view would otherwise create it.
    return isViewLoaded() &&
           dynamic_cast<ZMProgressHUDWindow*>(const_cast<ZMProgressHUDViewController*>(this)->view()->window());
}

ui::ViewController* ZMProgressHUDViewController::oldRoot() const {
    if (!inHUDWindow()) return nullptr;
    // The cast is valid because inHUDWindow has just confirmed the window's type.
    auto* w = static_cast<ZMProgressHUDWindow*>(const_cast<ZMProgressHUDViewController*>(this)->view()->window());
    ui::Window* old = w->oldWindow();
    return old ? ns::as<ui::ViewController>(old->rootViewController()) : nullptr;
}

bool ZMProgressHUDViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) {
    if (!inHUDWindow()) return ui::ViewController::shouldAutorotateToInterfaceOrientation(o);
    return oldRootViewControllerShouldRotateToOrientation(o);
}

bool ZMProgressHUDViewController::oldRootViewControllerShouldRotateToOrientation(ui::InterfaceOrientation o) {
    ui::ViewController* root = oldRoot();
    if (root) {
        // A presented controller can only add a yes; if it refuses, the root still decides.
        if (auto* presented = root->presentedViewController())
            if (presented->shouldAutorotateToInterfaceOrientation(o)) return true;
        return root->shouldAutorotateToInterfaceOrientation(o);
    }
    ns::log(rootMissingWarning(className(), 39));
    // The base answer without asking our own supportedInterfaceOrientations, which would warn again.
    return (ui::ViewController::supportedInterfaceOrientations() & ui::maskForOrientation(o)) != 0;
}

unsigned ZMProgressHUDViewController::supportedInterfaceOrientations() {
    // The mask comes from the root alone; a presented controller is not asked here.
    if (ui::ViewController* root = oldRoot()) return root->supportedInterfaceOrientations();
    ns::log(rootMissingWarning(className(), 69));
    return ui::ViewController::supportedInterfaceOrientations();
}

bool ZMProgressHUDViewController::shouldAutorotate() {
    if (ui::ViewController* root = oldRoot()) return root->shouldAutorotate();
    ns::log(rootMissingWarning(className(), 85));
    return ui::ViewController::shouldAutorotate();
}
