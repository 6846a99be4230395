// A stack of view controllers with a navigation bar over the top one's view and an optional
// toolbar under it. Pushing and popping move the views (sliding sideways when animated), keep the
// bar's items in step, and give the controllers their appearance callbacks in the order described
// in docs/controllers.md. The bar's back button pops. Main thread only.
#pragma once
#include <memory>
#include <vector>

#include "platform/ui/NavigationBar.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"

namespace ui {

class NavigationController;

class NavigationControllerDelegate {
  public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController&, ViewController&, bool /*animated*/) {}
    virtual void didShowViewController(NavigationController&, ViewController&, bool /*animated*/) {}
};

class NavigationController : public ViewController {
  public:
    std::string className() const override { return "UINavigationController"; }
    /// A navigation controller holding `root` (nil: an empty stack).
    static ns::Ref<NavigationController> withRootViewController(const ns::Ref<ViewController>& root);
    void initWithNibName(const std::optional<std::string>& nibName, const ns::Id& bundle) override;

    const std::vector<ns::Ref<ViewController>>& viewControllers() const { return stack_; }
    /// Replaces the stack; a controller listed twice, a navigation controller or nil is left out
    /// with a log line.
    void setViewControllers(const std::vector<ns::Ref<ViewController>>& controllers, bool animated = false);
    ns::Ref<ViewController> topViewController() const { return stack_.empty() ? nullptr : stack_.back(); }
    /// What is shown: a controller presented over the top one, else the top one.
    ViewController* visibleViewController() const;

    /// Raises NSInvalidArgumentException for nil, a controller already in this stack, or a
    /// navigation controller, as the platform does; one in another stack is refused with a log line.
    void pushViewController(const ns::Ref<ViewController>& vc, bool animated);
    /// The popped controller; nil when only the root is left.
    ns::Ref<ViewController> popViewControllerAnimated(bool animated);
    /// The popped controllers; raises NSInvalidArgumentException when vc is not in the stack.
    std::vector<ns::Ref<ViewController>> popToViewController(const ViewController* vc, bool animated);
    std::vector<ns::Ref<ViewController>> popToRootViewControllerAnimated(bool animated);

    NavigationBar* navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    Toolbar* toolbar();
    bool isToolbarHidden() const { return toolbarHidden_; }
    void setToolbarHidden(bool hidden, bool animated = false);
    void setDelegate(std::weak_ptr<NavigationControllerDelegate> d) { delegate_ = std::move(d); }

    /// Sideways slide of a push or pop.
    static constexpr double kTransitionDuration = 0.35;
    /// Finishes a push or pop that is still sliding (the next one starts from a settled stack).
    void finishTransition();
    /// Lays the bar, the toolbar and the top view out for the current bounds; a bar that is to be
    /// hidden only moves away while `settle` is false (during its animation).
    void layoutContent(bool settle = true);

    void loadView() override;
    ViewController* childViewControllerForStatusBarHidden() override { return topViewController().get(); }
    StatusBarStyle preferredStatusBarStyle() override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) override;
    unsigned supportedInterfaceOrientations() override;

  protected:
    NavigationController() = default;
    template <class T, class... Args>
    friend ns::Ref<T> makeViewController(Args&&... args);

  private:
    class BarDelegate;
    void transition(const ns::Ref<ViewController>& from, const ns::Ref<ViewController>& to, bool forward, bool animated,
                    std::vector<ns::Ref<ViewController>> removed, std::vector<ns::Ref<ViewController>> added);
    void syncBarItems(bool animated);
    void installTopView();
    cg::Rect contentFrame(ViewController* vc) const;
    void adjustScrollInsets(ViewController* vc);
    bool isShown() const;
    void updateToolbarFor(ViewController* vc);

    std::vector<ns::Ref<ViewController>> stack_;
    ns::Ref<NavigationBar> bar_;
    ns::Ref<Toolbar> toolbar_;
    std::shared_ptr<BarDelegate> barDelegate_;
    bool barHidden_ = false;
    bool toolbarHidden_ = true;
    std::weak_ptr<NavigationControllerDelegate> delegate_;
    std::function<void()> pendingFinish_;
    unsigned transitionSerial_ = 0;
};

}  // namespace ui
