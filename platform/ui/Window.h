// A window: the root of a view tree shown on the screen, at a level (normal, alert, status bar);
// the screen shows visible windows by level, the key window receives keyboard and non-touch events.
// Main thread only.
#pragma once
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/system/Application.h"

namespace ui {

using WindowLevel = double;
constexpr WindowLevel kWindowLevelNormal = 0;
constexpr WindowLevel kWindowLevelAlert = 2000;
constexpr WindowLevel kWindowLevelStatusBar = 1000;

class Window : public View {
  public:
    std::string className() const override { return "UIWindow"; }
    ~Window() override;
    void initWithFrame(const cg::Rect& frame) override;

    WindowLevel windowLevel() const { return level_; }
    void setWindowLevel(WindowLevel l) { level_ = l; }
    /// Shows the window and makes it key.
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    /// The controller whose view fills the window (a ui::ViewController; other objects are only
    /// kept). Its view replaces the previous root's; appearance callbacks follow while the window
    /// is shown, and the root answers the questions of rotation and the status bar.
    const ns::Id& rootViewController() const { return rootViewController_; }
    virtual void setRootViewController(const ns::Id& c);

    // The interface's geometry in the current status-bar orientation.
    /// The window's size as the interface sees it (width and height swapped in landscape).
    cg::Size interfaceSize() const;
    /// Gives a view the size, centred in the window and turned with the interface.
    void placeInterfaceView(View& v, cg::Size size) const;
    /// The turn of the interface on the screen: 0, pi, -pi/2 (landscape left), pi/2 (landscape right).
    static double rotationAngleForOrientation(InterfaceOrientation o);
    /// A turn of the interface asked for by the device (Application::rotateToInterfaceOrientationForTesting):
    /// the key window's root (or what it presents) decides; the controllers get the rotation
    /// callbacks around the change of the status bar, the last when the turn's animation ends.
    static void rotateInterface(InterfaceOrientation to);
    static constexpr double kRotationDuration = 0.4;

    /// Windows that are not hidden, lowest level first (in order of showing within a level).
    static std::vector<Window*> visibleWindows();
    static Window* keyWindow();
    /// Every window made and not yet gone, hidden or not.
    static std::vector<Window*> windows();
    /// The view under a screen point: windows from the highest level down, each hit-tested (an
    /// overlay above the app window takes touches without being key). None while a modal slide moves
    /// in the window hit.
    static View* hitTestScreen(cg::Point p, Event* event);
    /// Forgets the key window and the window list (tests).
    static void resetForTesting();

    Responder* nextResponder() const override { return nullptr; }

  private:
    WindowLevel level_ = kWindowLevelNormal;
    ns::Id rootViewController_;
};

}  // namespace ui
