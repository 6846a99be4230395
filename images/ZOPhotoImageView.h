// One page of the photo viewer: loads its photo (the photo's own picture, a local file, or through
// the URL image loader), fits it to the page inside a scroll view that zooms from 1.0 to 3.0, and
// answers taps (one toggles the viewer's bars after 0.2 s, two zoom to 2.5 × or back) and a
// two-finger turn that springs back. Pages are reused: `setPhoto` hands a page another photo, and
// the page then ignores whatever still arrives for the previous one. Main thread, except reading a
// local file of 1 MiB or more, which runs on a background queue.
#pragma once

#include "images/ZOImageLoader.h"
#include "images/ZOPhoto.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RotationGestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/system/Application.h"

class ZOPhotoImageView;

inline constexpr const char* kZOPhotoViewToggleBars = "ZOPhotoViewToggleBars";
inline constexpr const char* kZOPhotoDidFinishLoading = "ZOPhotoDidFinishLoading";
inline constexpr const char* kZOPhotoPlaceholderImage = "zopv_photo_placeholder.png";
inline constexpr const char* kZOPhotoErrorImage = "zopv_error_placeholder.png";
/// The key under which an animation carries its marker.
inline constexpr const char* kZOAnimationTypeKey = "AnimationType";
inline constexpr long kZOFadeAnimationMarker = 101;
inline constexpr long kZORotateAnimationMarker = 202;

/// The rotation recogniser of a page: never prevented, and it may prevent the others.
class RotateGesture final : public ui::RotationGestureRecognizer {
  public:
    bool canBePreventedByGestureRecognizer(const ui::GestureRecognizer&) const override { return false; }
    bool canPreventGestureRecognizer(const ui::GestureRecognizer&) const override { return true; }
    std::string className() const override { return "RotateGesture"; }
};

/// The zooming scroll view of a page; its superview is the page.
class ZOPhotoScrollView final : public ui::ScrollView {
  public:
    static constexpr double kDoubleTapZoom = 2.5;
    static constexpr double kSingleTapDelay = 0.2;

    void initWithFrame(const cg::Rect& frame) override;
    /// Zooms back when zoomed, otherwise to 2.5 × about the point (in this view's space).
    void zoomRectWithCenter(cg::Point center);
    void toggleBars();
    void touchesBegan(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesEnded(const ui::TouchSet& touches, ui::Event* event) override;
    /// The whole page takes taps: those on the empty margin beside or above a letterboxed picture
    /// toggle the bars and zoom towards the picture like taps on it.
    bool pointInside(cg::Point p, ui::Event* event) const override;
    std::string className() const override { return "ZOPhotoScrollView"; }
};

class ZOPhotoImageView : public ui::View, public ui::ScrollViewDelegate, public ZOImageLoaderObserver {
  public:
    static constexpr long kImageViewTag = 257;
    static constexpr std::size_t kBackgroundReadBytes = 1048576;
    static constexpr double kPopoverMaxSide = 480;
    static constexpr double kPopoverMinSide = 320;

    ~ZOPhotoImageView() override;
    void initWithFrame(const cg::Rect& frame) override;
    void layoutSubviews() override;

    /// A nil photo or the same photo does nothing.
    void setPhoto(const ns::Ref<ZOPhoto>& photo);
    const ns::Ref<ZOPhoto>& photo() const { return photo_; }
    void setupImageViewWithImage(const ns::Ref<ui::Image>& image);
    void handleFailedImage();
    void prepareForReusue();
    /// Fits the picture to the page: scale = the larger of the two ratios, centred.
    void layoutScrollViewAnimated(bool animated);
    cg::Rect frameToFitCurrentView() const;
    void rotateToOrientation(ui::InterfaceOrientation orientation);
    void killScrollViewZoom();
    cg::Size sizeForPopover() const;
    void fadeView();
    void resetBackgroundColors();
    void rotate(ui::GestureRecognizer& gesture);

    ui::ImageView* imageView() const { return imageView_.get(); }
    ZOPhotoScrollView* scrollView() const { return scrollView_.get(); }
    ui::ActivityIndicatorView* activityView() const { return activityView_.get(); }
    bool loading() const { return loading_; }

    // Scroll view delegate.
    ui::View* viewForZoomingInScrollView(ui::ScrollView&) override;
    void scrollViewDidEndZooming(ui::ScrollView&, ui::View* view, double scale) override;
    // Loader observer.
    void imageLoaderDidLoad(const ns::Ref<ns::Notification>& notification) override;
    void imageLoaderDidFailToLoad(const ns::Ref<ns::Notification>& notification) override;

    /// What the animation markers ask for when an animation ends.
    void animationDidStop(ui::Animation& animation, bool finished);
    std::string className() const override { return "ZOPhotoImageView"; }

  private:
    void showImage(const ns::Ref<ui::Image>& image);
    void postDidFinishLoading(bool failed);
    bool holdsPhotoOf(const ns::Notification& notification) const;
    ns::Ref<ui::AnimationDelegate> animationDelegate();
    void leavePhotoURL();

    ns::Ref<ZOPhotoScrollView> scrollView_;
    ns::Ref<ZOPhoto> photo_;
    ns::Ref<ui::ImageView> imageView_;
    ns::Ref<ui::ActivityIndicatorView> activityView_;
    bool loading_ = false;
    cg::Rect currentRect_{};
    double beginRadians_ = 0;
    cg::Point midPos_{};
};
