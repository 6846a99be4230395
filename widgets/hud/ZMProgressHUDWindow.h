// The overlay's own window above the app window (status-bar level, shown but never key, so it takes
// every touch while up), and its root controller, which defers rotation questions to the app's own
// root controller. Main thread.
#pragma once
#include <string>

#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

class ZMProgressHUDWindow : public ui::Window {
  public:
    std::string className() const override { return "ZMProgressHUDWindow"; }
    /// Takes the main screen's bounds whatever frame is given.
    void initWithFrame(const cg::Rect& frame) override;
    void setRootViewController(const ns::Id& c) override;
    void orientRootViewControllerForOrientation(ui::InterfaceOrientation o);
    /// The app's window, found on first need: the key window, else the application delegate's window.
    ui::Window* oldWindow();

  private:
    ns::Weak<ui::Window> oldWindow_;
};

class ZMProgressHUDViewController : public ui::ViewController {
  public:
    std::string className() const override { return "ZMProgressHUDViewController"; }
    void setViewFullScreen(const ns::Ref<ui::View>& v);
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) override;
    unsigned supportedInterfaceOrientations() override;
    bool shouldAutorotate() override;
    bool oldRootViewControllerShouldRotateToOrientation(ui::InterfaceOrientation o);

    /// The warning logged when the app's root controller cannot be found.
    static std::string rootMissingWarning(const std::string& className, unsigned line);

  private:
    ui::ViewController* oldRoot() const;
    bool inHUDWindow() const;
};
