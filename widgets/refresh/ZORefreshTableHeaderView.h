// The pull-to-refresh header of the list screens: it sits above the first row of a table, shows an
// arrow, a status line and a last-updated line, and when the table is pulled down past 65 points and
// let go it asks its delegate to reload and holds the table open by a 60-point band until the owner
// reports that loading finished. The owner forwards the table's didScroll and didEndDragging.
// Main thread only.
#pragma once
#include <string>

#include "platform/ns/Date.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

class ZORefreshTableHeaderView;

/// What the header asks its owner. The header calls each method only when `implements…` says the
/// delegate has it (required ones included): a delegate without the loading question counts as not
/// loading, one without the trigger gets no call, one without the date leaves the line empty.
class ZORefreshTableHeaderDelegate {
  public:
    virtual ~ZORefreshTableHeaderDelegate() = default;
    virtual bool implementsDidTriggerRefresh() const { return true; }
    virtual void zoRefreshTableHeaderDidTriggerRefresh(ZORefreshTableHeaderView&) {}
    virtual bool implementsDataSourceIsLoading() const { return true; }
    virtual bool zoRefreshTableHeaderDataSourceIsLoading(ZORefreshTableHeaderView&) { return false; }
    virtual bool implementsDataSourceLastUpdated() const { return false; }
    virtual ns::Ref<ns::Date> zoRefreshTableHeaderDataSourceLastUpdated(ZORefreshTableHeaderView&) { return nullptr; }
};

class ZORefreshTableHeaderView : public ui::View {
  public:
    enum State { Pulling = 0, Normal = 1, Loading = 2 };
    /// Pull (points) beyond which the arrow turns and at which a release triggers.
    static constexpr double kTriggerPull = 65;
    /// Height of the band held open above the rows while loading.
    static constexpr double kLoadingBand = 60;
    /// Where the last-updated line's whole text is kept.
    static constexpr const char* kLastRefreshKey = "ZORefreshTableView_LastRefresh";

    std::string className() const override { return "ZORefreshTableHeaderView"; }

    /// `initWithFrame:arrowImageName:textColor:`; the colour is accepted and not used: both labels
    /// have one fixed colour.
    static ns::Ref<ZORefreshTableHeaderView> make(const cg::Rect& frame, const std::string& arrowImageName,
                                                  const ns::Ref<ui::Color>& textColor);
    /// With the arrow picture "blueArrow.png".
    void initWithFrame(const cg::Rect& frame) override;
    void initWithFrameArrowImageNameTextColor(const cg::Rect& frame, const std::string& arrowImageName,
                                              const ns::Ref<ui::Color>& textColor);

    /// Rewrites the last-updated line from the delegate and stores its text in the user defaults.
    void refreshLastUpdatedDate();
    /// Shows a state; values other than 0, 1 and 2 are only stored.
    void setState(int state);
    int state() const { return state_; }

    void zoRefreshScrollViewDidScroll(ui::ScrollView& scrollView);
    void zoRefreshScrollViewDidEndDragging(ui::ScrollView& scrollView);
    void zoRefreshScrollViewDataSourceDidFinishedLoading(ui::ScrollView& scrollView);

    ZORefreshTableHeaderDelegate* delegate() const { return delegate_.lock().get(); }
    void setDelegate(const ns::Weak<ZORefreshTableHeaderDelegate>& d) { delegate_ = d; }
    bool IStrue() const { return IStrue_; }
    void setIStrue(bool v) { IStrue_ = v; }

    ui::Label* lastUpdatedLabel() const { return lastUpdatedLabel_.get(); }
    ui::Label* statusLabel() const { return statusLabel_.get(); }
    ui::Layer* arrowLayer() const { return arrowImage_.get(); }
    ui::ActivityIndicatorView* activityView() const { return activityView_.get(); }

  private:
    bool delegateIsLoading();

    ns::Weak<ZORefreshTableHeaderDelegate> delegate_;
    int state_ = Normal;
    /// Finish calls so far; tells a release whether the owner finished inside its trigger.
    unsigned finishes_ = 0;
    ns::Ref<ui::Label> lastUpdatedLabel_;
    ns::Ref<ui::Label> statusLabel_;
    ns::Ref<ui::Layer> arrowImage_;
    ns::Ref<ui::ActivityIndicatorView> activityView_;
    bool IStrue_ = false;
};
