// A translucent rounded box centred over a view or window with an activity indicator, a pie or ring,
// a custom view or nothing, a label and a multi-line details label; it can run a task on a new thread
// or a dispatch queue while shown and hide when the task ends.
//
// Threads: made, shown, hidden and drawn on the main thread. The task runs elsewhere; from there the
// seven observed properties (mode, customView, labelText, labelFont, detailsLabelText,
// detailsLabelFont, progress) may be set: the change reaches the labels and indicator on the main
// thread, queued without waiting. A task that throws is caught on its thread and logged; the HUD
// still cleans up.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cg/Color.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ns/Observable.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/graphics/Font.h"

class ZBProgressHUD;

class ZBProgressHUDDelegate {
  public:
    virtual ~ZBProgressHUDDelegate() = default;
    virtual void hudWasHidden(ZBProgressHUD&) {}
};

class ZBProgressHUD : public ui::View, public ns::Observable {
  public:
    enum Mode { kIndeterminate = 0, kDeterminate = 1, kAnnularDeterminate = 2, kCustomView = 3, kText = 4 };
    enum AnimationType { kFade = 0, kZoom = 1 };
    static constexpr double kPadding = 4;
    static constexpr double kAnimationDuration = 0.30;
    using Block = std::function<void()>;

    static ns::Ref<ZBProgressHUD> showHUDAddedTo(ui::View& view, bool animated);
    static bool hideHUDForView(ui::View& view, bool animated);
    static std::size_t hideAllHUDsForView(ui::View& view, bool animated);
    static ns::Ref<ZBProgressHUD> HUDForView(ui::View& view);
    static std::vector<ns::Ref<ZBProgressHUD>> allHUDsForView(ui::View& view);
    /// A HUD over `view` (for a window, turned for the current orientation).
    static ns::Ref<ZBProgressHUD> initWithView(ui::View& view);
    static ns::Ref<ZBProgressHUD> initWithWindow(ui::Window& window) { return initWithView(window); }

    std::string className() const override { return "ZBProgressHUD"; }
    void initWithFrame(const cg::Rect& frame) override;
    ~ZBProgressHUD() override;

    void show(bool animated);
    void hide(bool animated);
    void hideAfterDelay(bool animated, double delay);
    /// Runs `method(object)` on a new thread while shown; `target` is kept until the task ends.
    void showWhileExecuting(std::function<void(const ns::Id&)> method, const ns::Id& target, const ns::Id& object,
                            bool animated);
    void showAnimatedWhileExecutingBlock(bool animated, Block block, const dispatch::QueueRef& queue = nullptr,
                                         Block completion = {});

    // Observed properties (any thread).
    int mode() const;
    void setMode(int m);
    ns::Ref<ui::View> customView() const;
    void setCustomView(const ns::Ref<ui::View>& v);
    std::string labelText() const;
    void setLabelText(const std::string& t);
    ns::Ref<ui::Font> labelFont() const;
    void setLabelFont(const ns::Ref<ui::Font>& f);
    std::string detailsLabelText() const;
    void setDetailsLabelText(const std::string& t);
    ns::Ref<ui::Font> detailsLabelFont() const;
    void setDetailsLabelFont(const ns::Ref<ui::Font>& f);
    double progress() const;
    void setProgress(double p);

    // Other properties.
    std::atomic<int> animationType{kFade};
    std::weak_ptr<ZBProgressHUDDelegate> delegate;
    std::atomic<double> opacity{0.8};
    std::atomic<double> xOffset{0}, yOffset{0};
    std::atomic<double> margin{20};
    std::atomic<bool> dimBackground{false};
    std::atomic<double> graceTime{0};
    std::atomic<double> minShowTime{0};
    std::atomic<bool> taskInProgress{false};
    std::atomic<bool> removeFromSuperViewOnHide{false};
    std::atomic<bool> square{false};
    cg::Size minSize{};
    /// The box fill; kept with a reference so a caller may drop its own.
    ns::Ref<cg::Color> color() const;
    void setColor(const ns::Ref<cg::Color>& c);
    Block completionBlock;

    cg::Size size() const { return size_; }
    const ns::Ref<ui::View>& indicator() const { return indicator_; }
    ui::Label& label() const { return *label_; }
    ui::Label& detailsLabel() const { return *detailsLabel_; }
    bool isFinished() const { return isFinished_; }
    bool hasShowStarted() const { return showStarted_ >= 0; }
    cg::AffineTransform rotationTransform() const { return rotationTransform_; }
    /// Layout passes run so far.
    int layoutCount() const { return layoutCount_; }

    void layoutSubviews() override;
    void drawRect(const cg::Rect& rect) override;
    void setTransformForCurrentOrientation(bool animated);

  private:
    void setupLabels();
    void updateIndicators();
    void registerForKVO();
    void registerForNotifications();
    void updateUIForKeypath(const std::string& keyPath);
    void showUsingAnimation(bool animated);
    void hideUsingAnimation(bool animated, Block completion);
    void done(const Block& completion);
    void cleanUp();
    void launchExecution();
    void deviceOrientationDidChange();
    template <class T>
    void setObserved(const char* key, T& field, const T& value);

    mutable std::mutex mutex_;  // the observed properties and the colour
    int mode_ = kIndeterminate;
    ns::Ref<ui::View> customView_;
    std::string labelText_, detailsLabelText_;
    ns::Ref<ui::Font> labelFont_, detailsLabelFont_;
    double progress_ = 0;
    ns::Ref<cg::Color> color_;

    bool useAnimation_ = false;
    std::function<void(const ns::Id&)> methodForExecution_;
    ns::Id targetForExecution_, objectForExecution_;
    ns::Ref<ui::Label> label_, detailsLabel_;
    ns::Ref<ui::View> indicator_;
    ns::Ref<ns::Timer> graceTimer_, minShowTimer_, hideDelayTimer_;
    Block pendingHideCompletion_;  // the completion a hide waiting out the minimum show time will run
    double showStarted_ = -1;      // clock seconds; negative: not shown
    bool isFinished_ = false;
    cg::AffineTransform rotationTransform_ = cg::kAffineTransformIdentity;
    cg::Size size_{};
    int layoutCount_ = 0;
    ns::Id orientationObserver_;
};
