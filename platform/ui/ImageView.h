// An image view: shows its image (or its highlighted image) as the layer's contents, placed by the
// content mode, and can play a list of images over a duration on ns::Clock. Touches pass through by
// default. Main thread.
#pragma once
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/graphics/Image.h"

namespace ui {

class ImageView : public View {
  public:
    std::string className() const override { return "UIImageView"; }
    /// Framed to the image's size at the origin.
    static ns::Ref<ImageView> withImage(const ns::Ref<Image>& image);
    ~ImageView() override;
    void initWithFrame(const cg::Rect& frame) override;
    ns::Ref<Layer> makeLayer() override;

    const ns::Ref<Image>& image() const { return image_; }
    void setImage(const ns::Ref<Image>& image);
    const ns::Ref<Image>& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(const ns::Ref<Image>& image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h);

    const std::vector<ns::Ref<Image>>& animationImages() const { return animationImages_; }
    void setAnimationImages(const std::vector<ns::Ref<Image>>& images);
    /// Seconds for one pass; 0 means one thirtieth of a second per image.
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double d);
    /// 0 repeats for ever.
    long animationRepeatCount() const { return animationRepeatCount_; }
    void setAnimationRepeatCount(long n) { animationRepeatCount_ = std::max(0L, n); }
    void startAnimating();
    void stopAnimating();
    /// False once a limited number of passes has run out (by the clock).
    bool isAnimating() const;
    /// The picture shown now: the animation's frame for the clock while animating, else the image.
    ns::Ref<Image> currentImage() const;

    cg::Size sizeThatFits(cg::Size size) const override;

  private:
    void updateContents();
    ns::Ref<Image> image_;
    ns::Ref<Image> highlightedImage_;
    bool highlighted_ = false;
    std::vector<ns::Ref<Image>> animationImages_;
    double animationDuration_ = 0;
    long animationRepeatCount_ = 0;
    bool animating_ = false;
    double animationStart_ = 0;
    friend class ImageViewLayer;
};

}  // namespace ui
