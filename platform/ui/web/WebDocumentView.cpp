/*
 * Draws a page through an origin and a scale, and maps taps back to page points with the same two
 * values. The setters store a value and ask for a redraw.
 */
#include "platform/ui/web/WebDocumentView.h"

#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/graphics/ImageContext.h"
#include "platform/ui/web/WebPage.h"

namespace ui {

void WebDocumentView::initWithFrame(const cg::Rect& frame) {
    View::initWithFrame(frame);
    setOpaque(false);
    setContentMode(ViewContentMode::Redraw);
    auto tap = std::make_shared<TapGestureRecognizer>();
    // The view must already be owned by a shared_ptr here. The handler holds it weakly, so the
    // handler does not keep the view alive.
    std::weak_ptr<WebDocumentView> weak = std::static_pointer_cast<WebDocumentView>(shared_from_this());
    tap->addTarget(nullptr, ns::Selector("handleTap:"), [weak](GestureRecognizer& g) {
        auto self = weak.lock();
        if (!self || !self->onTap_) return;
        self->onTap_(self->pagePoint(g.locationInView(self.get())));
    });
    addGestureRecognizer(tap);
}

void WebDocumentView::setPage(std::shared_ptr<WebPage> page) {
    page_ = std::move(page);
    setNeedsDisplay();
}

void WebDocumentView::setPageOrigin(cg::Point origin) {
    if (origin == origin_) return;
    origin_ = origin;
    setNeedsDisplay();
}

void WebDocumentView::setPageScale(double scale) {
    // Written this way the test refuses NaN as well as zero and negatives; drawRect and pagePoint
    // divide by the scale.
    if (!(scale > 0) || scale == scale_) return;
    scale_ = scale;
    setNeedsDisplay();
}

// With origin (0, 100) and scale 2, the view point (10, 20) is page point (5, 110).
cg::Point WebDocumentView::pagePoint(cg::Point p) const {
    return cg::Point{origin_.x + p.x / scale_, origin_.y + p.y / scale_};
}

void WebDocumentView::drawRect(const cg::Rect& rect) {
    auto ctx = graphicsGetCurrentContext();
    if (!ctx || !page_) return;
    ctx->saveGState();
    ctx->clipToRect(rect);
    ctx->scaleCTM(scale_, scale_);
    ctx->translateCTM(-origin_.x, -origin_.y);
    cg::Rect clip(origin_.x + rect.origin.x / scale_, origin_.y + rect.origin.y / scale_, rect.size.width / scale_,
                  rect.size.height / scale_);
    page_->draw(*ctx, clip);
    ctx->restoreGState();
}

}  // namespace ui
