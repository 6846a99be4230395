/*
 * Keeps a layer's contents in step with the picture an image view should show. currentImage makes
 * that choice for both routes: the setters push it through updateContents, and the layer pulls it
 * again on every render. Playback therefore needs no timer here, since the frame follows from the
 * clock and the start time. The layer reaches the view through a raw pointer that the view's
 * destructor clears.
 */
#include "platform/ui/ImageView.h"

#include <cairo.h>

#include <cmath>

#include "platform/cg/Log.h"
#include "platform/ns/Clock.h"

namespace ui {

// Picks the animation's frame for the clock each time it is composited.
class ImageViewLayer : public Layer {
  public:
    // Not owning: makeLayer sets it and ~ImageView nulls it, after which the layer goes on drawing
    // its last contents.
    ImageView* owner = nullptr;
    void renderContent(cairo_t* cr) override {
        if (owner && owner->isAnimating()) {
            auto frame = owner->currentImage();
            if (frame && frame->cgImage() != contents()) {
                setContents(frame->cgImage());
                setContentsScale(frame->scale());
            }
        } else if (owner) {
            // Also the way back from a limited animation: once its passes run out nothing calls
            // stopAnimating, so the next render swaps the still image in here.
            auto img = owner->currentImage();
            auto want = img ? img->cgImage() : nullptr;
            if (want != contents()) {
                setContents(want);
                if (img) setContentsScale(img->scale());
            }
        }
        Layer::renderContent(cr);
    }
};

ns::Ref<ImageView> ImageView::withImage(const ns::Ref<Image>& image) {
    cg::Size s = image ? image->size() : cg::kSizeZero;
    auto v = makeView<ImageView>(cg::makeRect(0, 0, s.width, s.height));
    v->setImage(image);
    return v;
}

ImageView::~ImageView() {
    // The layer may outlive the view (someone else holds it): it must not reach back.
    if (auto* l = dynamic_cast<ImageViewLayer*>(layer().get())) l->owner = nullptr;
}

ns::Ref<Layer> ImageView::makeLayer() {
    auto l = std::make_shared<ImageViewLayer>();
    l->owner = this;
    return l;
}

void ImageView::initWithFrame(const cg::Rect& frame) {
    View::initWithFrame(frame);
    setUserInteractionEnabled(false);
}

void ImageView::updateContents() {
    // Asks currentImage rather than image_, so an image set during playback is stored but shows
    // only when the animation is over.
    auto img = currentImage();
    layer()->setContents(img ? img->cgImage() : nullptr);
    if (img) layer()->setContentsScale(img->scale());
}

void ImageView::setImage(const ns::Ref<Image>& image) {
    image_ = image;
    updateContents();
}

void ImageView::setHighlightedImage(const ns::Ref<Image>& image) {
    highlightedImage_ = image;
    updateContents();
}

void ImageView::setHighlighted(bool h) {
    highlighted_ = h;
    updateContents();
}

void ImageView::setAnimationImages(const std::vector<ns::Ref<Image>>& images) {
    animationImages_.clear();
    // Nulls are dropped so that currentImage can return any entry as a frame. Replacing the list
    // during playback keeps the start time, while an emptied list clears the flag, so a later list
    // waits for startAnimating.
    for (auto& i : images)
        if (i) animationImages_.push_back(i);
    if (animationImages_.empty()) stopAnimating();
}

void ImageView::setAnimationDuration(double d) {
    if (!std::isfinite(d) || d < 0) return cg::logLine("image view: refused animation duration");
    animationDuration_ = d;
}

void ImageView::startAnimating() {
    if (animationImages_.empty()) return;
    animating_ = true;
    animationStart_ = ns::Clock::now();
}

void ImageView::stopAnimating() {
    animating_ = false;
    updateContents();
}

bool ImageView::isAnimating() const {
    if (!animating_ || animationImages_.empty()) return false;
    if (animationRepeatCount_ == 0) return true;
    double pass = animationDuration_ > 0 ? animationDuration_ : static_cast<double>(animationImages_.size()) / 30;
    return ns::Clock::now() - animationStart_ < pass * static_cast<double>(animationRepeatCount_);
}

ns::Ref<Image> ImageView::currentImage() const {
    if (isAnimating()) {
        double pass = animationDuration_ > 0 ? animationDuration_ : static_cast<double>(animationImages_.size()) / 30;
        // Four images over 2 s, 3.1 s after the start: the remainder is 1.1, and 1.1 / 2 * 4 = 2.2
        // picks index 2. The max covers a clock that reads earlier than the start, the min a
        // product rounded up to n.
        double t = std::fmod(std::max(0.0, ns::Clock::now() - animationStart_), pass);
        auto n = animationImages_.size();
        auto i = std::min(n - 1, static_cast<std::size_t>(t / pass * static_cast<double>(n)));
        return animationImages_[i];
    }
    if (highlighted_ && highlightedImage_) return highlightedImage_;
    return image_;
}

cg::Size ImageView::sizeThatFits(cg::Size) const { return image_ ? image_->size() : cg::kSizeZero; }

}  // namespace ui
