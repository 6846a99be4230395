// A pull-to-refresh control that sits above a scroll view's content and, while the user pulls, draws a
// gum drop: a round top with an arrow that stretches down into a thinner tail and snaps at full stretch,
// after which an activity view takes its place and the control sends its value-changed event. It follows
// the scroll view (held weakly) by observing "contentOffset" and "contentInset"; flags keep its own inset
// changes from feeding back. A new pull may trigger only once the content has been back at rest.
// Main thread only.
#pragma once
#include <array>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Control.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ShapeLayer.h"

class ZDRefreshControl : public ui::Control {
  public:
    /// The control's height; it is placed just above the content's top inset.
    static constexpr double kTotalViewHeight = 400;
    /// The band held open above the content while refreshing.
    static constexpr double kOpenedViewHeight = 44;
    /// Pull at which the drop starts to stretch, and how far it stretches before it snaps.
    static constexpr double kMinTopPadding = 43;
    static constexpr double kMaxStretch = 53;

    std::string className() const override { return "ZDRefreshControl"; }
    ~ZDRefreshControl() override;

    /// `initInScrollView:activityIndicatorView:`: adds itself to the scroll view and observes it; nil
    /// activity view: a grey activity indicator. Nil for a nil scroll view.
    static ns::Ref<ZDRefreshControl> make(const ns::Ref<ui::ScrollView>& scrollView,
                                          const ns::Ref<ui::View>& activityView = nullptr);

    void beginRefreshing();
    void endRefreshing();

    bool refreshing() const { return refreshing_; }
    void setRefreshing(bool r) { refreshing_ = r; }
    const ns::Ref<ui::Color>& tintColor() const { return tintColor_; }
    /// Also the drop's fill.
    void setTintColor(const ns::Ref<ui::Color>& c);
    ui::ScrollView* scrollView() const { return scrollView_.lock().get(); }
    void setScrollView(const ns::Weak<ui::ScrollView>& s) { scrollView_ = s; }
    ui::EdgeInsets originalContentInset() const { return originalContentInset_; }
    void setOriginalContentInset(const ui::EdgeInsets& i) { originalContentInset_ = i; }

    /// Passed to the activity view when it is an activity indicator; otherwise 0 / nil and no effect.
    int activityIndicatorViewStyle() const;
    void setActivityIndicatorViewStyle(int style);
    ns::Ref<ui::Color> activityIndicatorViewColor() const;
    void setActivityIndicatorViewColor(const ns::Ref<ui::Color>& c);

    /// Disabled, the drop is hidden and offsets are not followed.
    void setEnabled(bool enabled) override;
    void willMoveToSuperview(ui::View* newSuperview) override;

    ui::ShapeLayer* shapeLayer() const { return shapeLayer_.get(); }
    ui::ShapeLayer* arrowLayer() const { return arrowLayer_.get(); }
    ui::ShapeLayer* highlightLayer() const { return highlightLayer_.get(); }
    ui::View* activityView() const { return activity_.get(); }
    bool canRefresh() const { return canRefresh_; }

  private:
    void observe(ui::ScrollView& scrollView);
    void stopObserving();
    void insetChanged();
    void offsetChanged();
    void followWhileRefreshing(ui::ScrollView& scrollView, double offset);
    void drawDrop(ui::ScrollView& scrollView, double offset);
    void clearDrawing();
    bool findSectionHeaders(ui::ScrollView& scrollView) const;
    void setInsetIgnoringChange(ui::ScrollView& scrollView, const ui::EdgeInsets& inset);

    ns::Ref<ui::ShapeLayer> shapeLayer_;
    ns::Ref<ui::ShapeLayer> arrowLayer_;
    ns::Ref<ui::ShapeLayer> highlightLayer_;
    ns::Ref<ui::View> activity_;
    bool refreshing_ = false;
    bool canRefresh_ = true;
    bool ignoreInset_ = false;
    bool ignoreOffset_ = false;
    bool didSetInset_ = false;
    bool hasSectionHeaders_ = false;
    double lastOffset_ = 0;
    // Counts refreshes begun, so an end's closing animation leaves alone a refresh that began after it.
    unsigned refreshGeneration_ = 0;
    // What the paths set last were drawn from (centres, radii, width); zeros when none are set.
    std::array<double, 6> drawnShape_{};
    ns::Ref<ui::Color> tintColor_;
    ns::Weak<ui::ScrollView> scrollView_;
    ui::EdgeInsets originalContentInset_;
    // Registered as the observer, so that the registrations can still be removed while the control dies.
    ns::Ref<ns::Object> observerToken_;
    ns::Weak<ui::ScrollView> observed_;
};
