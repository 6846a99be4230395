// The view that shows a web view's page: it draws the laid-out page (the part of it the view covers)
// and turns taps into the web view's link, form and data-detector handling. It sits in the web
// view's scroll view. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/View.h"

namespace ui {

class WebPage;

class WebDocumentView : public View {
  public:
    std::string className() const override { return "UIWebDocumentView"; }
    void initWithFrame(const cg::Rect& frame) override;

    /// The page shown (nil: nothing); `origin` is the page point drawn at the view's top left and
    /// `scale` the zoom the page is drawn at.
    void setPage(std::shared_ptr<WebPage> page);
    void setPageOrigin(cg::Point origin);
    void setPageScale(double scale);
    double pageScale() const { return scale_; }
    /// The page point under a point of this view.
    cg::Point pagePoint(cg::Point viewPoint) const;

    /// Called with the page point of every tap.
    void setTapHandler(std::function<void(cg::Point)> handler) { onTap_ = std::move(handler); }

    void drawRect(const cg::Rect& rect) override;

  private:
    std::shared_ptr<WebPage> page_;
    cg::Point origin_{0, 0};
    double scale_ = 1;
    std::function<void(cg::Point)> onTap_;
};

}  // namespace ui
