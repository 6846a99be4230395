// The paging banner above the headline list: one picture per banner record on pages 320 points apart,
// a copy of the last record before the first and of the first after the last so that swiping wraps,
// the current record's title and page dots in a strip along the bottom, a page turn every 5 seconds,
// and a tap on a real picture reported with the record's "infomationid". The timer holds the banner
// weakly and the banner its delegate weakly: a released banner goes, and its timer stops with it.
// Main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/ns/Array.h"
#include "platform/ns/Timer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"

class ZNPageControl;
namespace ui {
class Label;
}

class ZScrollerViewDelegate {
  public:
    virtual ~ZScrollerViewDelegate() = default;
    virtual void ZScrollerViewDidClicked(long infomationid) = 0;
};

class InfomationAdvView : public ui::View, public ui::ScrollViewDelegate {
  public:
    static constexpr double kPageSpacing = 320;
    static constexpr double kPictureHeight = 130;
    static constexpr double kTimerInterval = 5.0;

    std::string className() const override { return "InfomationAdvView"; }
    /// Builds the banner on `frame` from the records (pictures and titles) and starts its timer.
    static ns::Ref<InfomationAdvView> initWithFrameRect(const cg::Rect& frame, const ns::Ref<ns::Array>& imageArray,
                                                        const ns::Ref<ns::Array>& titleArray);
    ~InfomationAdvView() override;

    void setDelegate(const std::weak_ptr<ZScrollerViewDelegate>& d) { delegate_ = d; }
    std::shared_ptr<ZScrollerViewDelegate> delegate() const { return delegate_.lock(); }

    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void imagePressed(ui::View& tapped);
    void handleTimer();
    void turnPage();

    /// The page of a content offset: 0 the copy of the last record, 1 to n the records, n + 1 the copy
    /// of the first.
    long pageForOffset(double x) const;
    long numberOfRecords() const;

    const ns::Ref<ui::ScrollView>& scrollView() const { return scrollView_; }
    const ns::Ref<ui::Label>& noteTitle() const { return noteTitle_; }
    const ns::Ref<ZNPageControl>& advPageControl() const { return advPageControl_; }
    const ns::Ref<ns::Timer>& timer() const { return timer_; }
    cg::Rect viewSize() const { return viewSize_; }

  private:
    void build(const cg::Rect& frame, const ns::Ref<ns::Array>& imageArray, const ns::Ref<ns::Array>& titleArray);
    ns::Ref<ui::ImageView> pictureView(long record, double x, bool real);
    std::string titleOf(long record) const;

    ns::Ref<ns::Array> imageArray_, titleArray_;
    cg::Rect viewSize_{};
    ns::Ref<ui::ScrollView> scrollView_;
    ns::Ref<ui::Label> noteTitle_;
    ns::Ref<ZNPageControl> advPageControl_;
    ns::Ref<ns::Timer> timer_;
    std::weak_ptr<ZScrollerViewDelegate> delegate_;
};
