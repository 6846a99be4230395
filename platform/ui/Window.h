// A window: the root of a view tree shown on the screen, at a level (normal, alert, status bar);
// the screen shows visible windows by level, the key window receives keyboard and non-touch events.
// Main thread only.
#pragma once
#include <vector>

#include "platform/ui/View.h"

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
    /// The hook a view controller fills later: a controller object kept by the window.
    const ns::Id& rootViewController() const { return rootViewController_; }
    void setRootViewController(const ns::Id& c) { rootViewController_ = c; }

    /// Windows that are not hidden, lowest level first (in order of showing within a level).
    static std::vector<Window*> visibleWindows();
    static Window* keyWindow();
    /// Every window made and not yet gone, hidden or not.
    static std::vector<Window*> windows();
    /// The view under a screen point: windows from the highest level down, each hit-tested (an
    /// overlay above the app window takes touches without being key).
    static View* hitTestScreen(cg::Point p, Event* event);
    /// Forgets the key window and the window list (tests).
    static void resetForTesting();

    Responder* nextResponder() const override { return nullptr; }

  private:
    WindowLevel level_ = kWindowLevelNormal;
    ns::Id rootViewController_;
};

}  // namespace ui
