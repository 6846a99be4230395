// A view controller: owns a view loaded on first use, receives the appearance callbacks as its view
// comes and goes, contains child controllers, presents controllers modally, answers rotation and
// status-bar questions, and saves and restores its state under a restoration identifier.
// Made with ui::makeViewController<T>(...) so that its set-up runs after construction. The order
// of the callbacks is described in docs/controllers.md. Main thread only.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ns/Observable.h"
#include "platform/ui/EdgeInsets.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Responder.h"
#include "platform/ui/View.h"
#include "platform/ui/system/Application.h"

namespace ui {

class NavigationController;
class StateCoder;
class Window;

enum class ModalPresentationStyle { FullScreen = 0, PageSheet = 1, FormSheet = 2, CurrentContext = 3 };
enum class ModalTransitionStyle { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2, PartialCurl = 3 };

// Rectangle edges (bits) for the extended layout.
enum : unsigned {
    RectEdgeNone = 0,
    RectEdgeTop = 1 << 0,
    RectEdgeLeft = 1 << 1,
    RectEdgeBottom = 1 << 2,
    RectEdgeRight = 1 << 3,
    RectEdgeAll = 0xF,
};

// Interface orientation masks (bits by orientation number).
enum : unsigned {
    InterfaceOrientationMaskPortrait = 1 << 1,
    InterfaceOrientationMaskPortraitUpsideDown = 1 << 2,
    InterfaceOrientationMaskLandscapeRight = 1 << 3,
    InterfaceOrientationMaskLandscapeLeft = 1 << 4,
    InterfaceOrientationMaskLandscape = (1 << 3) | (1 << 4),
    InterfaceOrientationMaskAll = (1 << 1) | (1 << 2) | (1 << 3) | (1 << 4),
    InterfaceOrientationMaskAllButUpsideDown = (1 << 1) | (1 << 3) | (1 << 4),
};
inline unsigned maskForOrientation(InterfaceOrientation o) { return 1u << static_cast<unsigned>(o); }
inline bool isLandscape(InterfaceOrientation o) {
    return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}

class ViewController;
/// Makes a controller of type T and runs its set-up (init).
template <class T = ViewController, class... Args>
ns::Ref<T> makeViewController(Args&&... args);

/// Where a controller stands between its view's appearance callbacks.
enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

class ViewController : public Responder, public ns::Observable {
  public:
    using Completion = std::function<void()>;
    std::string className() const override { return "UIViewController"; }
    ~ViewController() override;

    /// The designated set-up: no interface files exist here, so the name and bundle are kept only.
    virtual void initWithNibName(const std::optional<std::string>& nibName, const ns::Id& bundle);
    /// The archive path: sets up as initWithNibName(nullopt, nil) would.
    virtual void initWithCoder(const ns::Id& coder);
    void init() { initWithNibName(std::nullopt, nullptr); }
    const std::optional<std::string>& nibName() const { return nibName_; }

    // The view.
    /// Loads the view on first use (loadView, then viewDidLoad).
    const ns::Ref<View>& view();
    bool isViewLoaded() const { return view_ != nullptr; }
    /// Nil unloads (viewDidUnload is not called: the caller chose).
    void setView(const ns::Ref<View>& v);
    /// Makes the view; the default is a plain view the size of the screen, resizing with its parent.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillUnload() {}
    virtual void viewDidUnload() {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    /// Under memory pressure a view that is in no window is let go (viewWillUnload, viewDidUnload).
    virtual void didReceiveMemoryWarning();

    // Appearance callbacks (overrides need not call the base).
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    /// Starts an appearance change by hand (containers that forward appearance themselves).
    /// Beginning the change already under way does nothing.
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();
    AppearanceState appearanceState() const { return appearance_; }
    bool isMovingToParentViewController() const { return movingToParent_; }
    bool isMovingFromParentViewController() const { return movingFromParent_; }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    // Containment.
    ViewController* parentViewController() const { return parent_; }
    const std::vector<ns::Ref<ViewController>>& childViewControllers() const { return children_; }
    /// Calls willMoveToParentViewController(this) on the child; the caller adds the view and calls
    /// didMoveToParentViewController. A child of another parent leaves it first. Adding self or an
    /// ancestor is refused with a log line.
    void addChildViewController(const ns::Ref<ViewController>& child);
    /// Leaves the parent and calls didMoveToParentViewController(nullptr).
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent);
    virtual void didMoveToParentViewController(ViewController* parent);
    /// Whether children whose views are in this view get this controller's appearance (and
    /// rotation) callbacks by themselves. The defaults follow the older joint switch.
    virtual bool shouldAutomaticallyForwardAppearanceMethods() {
        return automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers();
    }
    virtual bool shouldAutomaticallyForwardRotationMethods() {
        return automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers();
    }
    virtual bool automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers() { return true; }

    // Navigation.
    std::optional<std::string> title() const { return title_; }
    /// Also the navigation item's title.
    virtual void setTitle(const std::optional<std::string>& t);
    /// Made on first use with the controller's title.
    const ns::Ref<NavigationItem>& navigationItem();
    /// The nearest navigation controller among the ancestors, or null.
    NavigationController* navigationController() const;
    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool h) { hidesBottomBarWhenPushed_ = h; }
    const std::vector<ns::Ref<BarButtonItem>>& toolbarItems() const { return toolbarItems_; }
    void setToolbarItems(const std::vector<ns::Ref<BarButtonItem>>& items, bool animated = false);

    // Layout under bars.
    bool wantsFullScreenLayout() const { return wantsFullScreenLayout_; }
    void setWantsFullScreenLayout(bool w) { wantsFullScreenLayout_ = w; }
    unsigned edgesForExtendedLayout() const { return edgesForExtendedLayout_; }
    void setEdgesForExtendedLayout(unsigned edges) { edgesForExtendedLayout_ = edges & RectEdgeAll; }
    bool extendedLayoutIncludesOpaqueBars() const { return extendedLayoutIncludesOpaqueBars_; }
    void setExtendedLayoutIncludesOpaqueBars(bool b) { extendedLayoutIncludesOpaqueBars_ = b; }
    /// When the view (or its first subview) is a scroll view laid out under bars, its content inset takes
    /// the covered strips, so the first and last rows are not hidden behind the bars.
    bool automaticallyAdjustsScrollViewInsets() const { return adjustsScrollInsets_; }
    void setAutomaticallyAdjustsScrollViewInsets(bool b) { adjustsScrollInsets_ = b; }
    /// The part of the scroll view's inset that the container added (top and bottom), so that a new layout
    /// replaces it instead of adding to it.
    EdgeInsets& automaticScrollInsets() { return autoInsets_; }
    bool modalPresentationCapturesStatusBarAppearance() const { return capturesStatusBar_; }
    void setModalPresentationCapturesStatusBarAppearance(bool b) { capturesStatusBar_ = b; }
    cg::Size contentSizeForViewInPopover() const { return popoverSize_; }
    /// Observable under "contentSizeForViewInPopover".
    void setContentSizeForViewInPopover(cg::Size s);

    // Modal presentation.
    ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle s) { presentationStyle_ = s; }
    ModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
    void setModalTransitionStyle(ModalTransitionStyle s) { transitionStyle_ = s; }
    /// Presents over the outermost ancestor's view in its window. Refused with a log line (the
    /// completion does not run) for nil, a controller that is already shown or has a parent, a
    /// presenter that already presents (or is being dismissed), or one whose view is in no window.
    /// A slide that this call cuts into ends whole first (docs/controllers.md, "Overlapping slides").
    void presentViewController(const ns::Ref<ViewController>& vc, bool animated, Completion completion = {});
    void presentModalViewController(const ns::Ref<ViewController>& vc, bool animated) {
        presentViewController(vc, animated);
    }
    /// Dismisses what this controller presents (with everything above it), or, when it presents
    /// nothing, itself from its presenter. A second dismissal while one runs is ignored; a
    /// presentation still sliding in ends first, and the view leaves from where it is seen.
    void dismissViewControllerAnimated(bool animated, Completion completion = {});
    void dismissModalViewControllerAnimated(bool animated) { dismissViewControllerAnimated(animated); }
    /// What this controller (or, for a child, its outermost ancestor) presents.
    ViewController* presentedViewController() const;
    /// The controller that presented this one (or one of its ancestors), or null.
    ViewController* presentingViewController() const;
    static constexpr double kPresentationDuration = 0.3;
    /// Whether a presentation or dismissal slides in this window: until it stands still the window
    /// takes no new touches, since what they would land on is drawn elsewhere than it will be.
    static bool modalSlideRunsIn(const Window& window);

    // Rotation.
    virtual bool shouldAutorotate() { return true; }
    /// By default a phone allows all but upside down, a pad every orientation.
    virtual unsigned supportedInterfaceOrientations();
    /// The older question; by default whether the orientation is among the supported ones.
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o);
    virtual InterfaceOrientation preferredInterfaceOrientationForPresentation() {
        return InterfaceOrientation::Portrait;
    }
    InterfaceOrientation interfaceOrientation() const;
    virtual void willRotateToInterfaceOrientation(InterfaceOrientation to, double duration);
    virtual void willAnimateRotationToInterfaceOrientation(InterfaceOrientation to, double duration);
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation from);

    // Status bar.
    virtual StatusBarStyle preferredStatusBarStyle() { return StatusBarStyle::Default; }
    virtual bool prefersStatusBarHidden() { return false; }
    virtual ViewController* childViewControllerForStatusBarStyle() { return nullptr; }
    virtual ViewController* childViewControllerForStatusBarHidden() { return nullptr; }
    /// Asks the controllers that decide (from the key window's root, through what it presents and
    /// the children it names) and applies their answers to the application's status bar.
    void setNeedsStatusBarAppearanceUpdate();
    /// The controller whose answer decides the style (or hidden flag), starting from this one.
    ViewController* statusBarStyleController();
    ViewController* statusBarHiddenController();

    // State restoration.
    const std::optional<std::string>& restorationIdentifier() const { return restorationIdentifier_; }
    void setRestorationIdentifier(const std::optional<std::string>& i) { restorationIdentifier_ = i; }
    virtual void encodeRestorableStateWithCoder(StateCoder& coder);
    virtual void decodeRestorableStateWithCoder(StateCoder& coder);

    // The responder chain: the view's superview, or the presenter for a presented root view.
    Responder* nextResponder() const override;

    // Internal.
    /// The controller's view entered or left a window (View calls this).
    void viewDidMoveToWindow();
    /// Rotation callbacks to this controller and, when it forwards them, to its shown children.
    void deliverWillRotate(InterfaceOrientation to, double duration);
    void deliverWillAnimateRotation(InterfaceOrientation to, double duration);
    void deliverDidRotate(InterfaceOrientation from);
    /// The controller on top of this one's presentation chain (this one when it presents nothing).
    ViewController* topPresentedViewController();

    /// A presented view moving in or out (defined with the presentation code).
    struct ModalSlide;
    /// The frame a presented view takes in its window (or container).
    cg::Rect presentationFrame(View& container) const;

  protected:
    ViewController();
    /// Children whose views are inside this controller's view.
    std::vector<ns::Ref<ViewController>> childrenInView();

  private:
    void forwardBegin(bool appearing, bool animated);
    void forwardEnd();
    ViewController* outermost();
    void finishPresentation(ns::Ref<ViewController> presented, ViewController* hidden, Completion completion);
    void finishDismissal(std::vector<ns::Ref<ViewController>> gone, ViewController* shown, Completion completion);
    /// Whether a presented controller of this one's style hides its presenter entirely.
    bool coversItsPresenter() const;

    // The slide of what this controller presents (in or out), while it moves.
    void startSlide(const std::shared_ptr<ModalSlide>& slide, double duration, const std::function<void()>& move);
    /// Ends the running slide now, where its model stands: callbacks and completion as at its end.
    void settleSlide() { endSlide(true); }
    void endSlide(bool cut);

    ns::Ref<View> view_;
    std::optional<std::string> nibName_;
    std::optional<std::string> title_;
    ns::Ref<NavigationItem> navigationItem_;
    std::vector<ns::Ref<BarButtonItem>> toolbarItems_;
    ViewController* parent_ = nullptr;
    std::vector<ns::Ref<ViewController>> children_;
    ns::Ref<ViewController> presented_;
    std::shared_ptr<ModalSlide> slide_;
    ViewController* presenting_ = nullptr;
    AppearanceState appearance_ = AppearanceState::Disappeared;
    bool appearanceAnimated_ = false;
    bool beganByParent_ = false;
    bool movingToParent_ = false;
    bool movingFromParent_ = false;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    bool hidesBottomBarWhenPushed_ = false;
    bool wantsFullScreenLayout_ = false;
    unsigned edgesForExtendedLayout_ = RectEdgeAll;
    bool extendedLayoutIncludesOpaqueBars_ = false;
    bool capturesStatusBar_ = false;
    bool adjustsScrollInsets_ = true;
    EdgeInsets autoInsets_;
    cg::Size popoverSize_{320, 1100};
    ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle transitionStyle_ = ModalTransitionStyle::CoverVertical;
    std::optional<std::string> restorationIdentifier_;

    template <class T, class... Args>
    friend ns::Ref<T> makeViewController(Args&&... args);
    friend class NavigationController;
};

template <class T, class... Args>
ns::Ref<T> makeViewController(Args&&... args) {
    ns::Ref<T> c(new T(std::forward<Args>(args)...));
    c->init();
    return c;
}

}  // namespace ui
