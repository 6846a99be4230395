/*
 * Shows one photo on a page: finds its picture, fits it, and handles zooming, taps and turning. A
 * new photo gives its picture at once or leaves a placeholder up until a background read or the
 * image loader delivers; late results are checked against the photo the page holds by then.
 * Success and failure each end in a notification that the viewer listens for. The inner scroll
 * view is only as large as the fitted picture, so layout, zooming and rotation all recompute its
 * frame inside the page. Animations that need work at their end carry a number that leads back to
 * the page.
 */
#include "images/ZOPhotoImageView.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>

#include "images/FileBytes.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ns/Activity.h"
#include "platform/ns/Number.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/TimingFunction.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Value.h"
#include "platform/ui/ViewAnimation.h"

namespace {

// The delayed call and its cancellation must name the same selector, or a double tap would also
// toggle the bars.
const ns::Selector kToggleBarsSelector{"toggleBars"};

// An animation without a marker gives 0, which matches neither marker constant.
long markerOf(const ui::Animation& animation) {
    auto n = ns::asRef<ns::Number>(animation.valueForKey(kZOAnimationTypeKey));
    return n ? n->integerValue() : 0;
}

// Keeps zero, negative, infinite and NaN sizes out of the divisions in the fitting code.
bool usable(cg::Size s) { return std::isfinite(s.width) && std::isfinite(s.height) && s.width > 0 && s.height > 0; }

// Forwards the end of a marked animation to its page, which it does not keep.
struct PageAnimationDelegate final : ui::AnimationDelegate {
    // Weak, because the page's layer holds the animation and the animation its delegate: a strong
    // reference would close a ring.
    ns::Weak<ZOPhotoImageView> page;
    void animationDidStop(ui::Animation& animation, bool finished) override {
        if (auto p = page.lock()) p->animationDidStop(animation, finished);
    }
};

}  // namespace

// ---- the scroll view ----

void ZOPhotoScrollView::initWithFrame(const cg::Rect& frame) {
    ui::ScrollView::initWithFrame(frame);
    setScrollEnabled(true);
    setPagingEnabled(false);
    // During a pinch the frame still has the fitted picture's size and grows only in
    // scrollViewDidEndZooming; clipping would cut the enlarged picture off at the old frame.
    setClipsToBounds(false);
    setMinimumZoomScale(1.0);
    setMaximumZoomScale(3.0);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    setAlwaysBounceVertical(false);
    setAlwaysBounceHorizontal(false);
    setBouncesZoom(true);
    setBounces(true);
    setScrollsToTop(false);
    setBackgroundColor(ui::Color::blackColor());
    setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleRightMargin |
                        ui::ViewAutoresizingFlexibleTopMargin | ui::ViewAutoresizingFlexibleBottomMargin);
    setDecelerationRate(0.99);
}

void ZOPhotoScrollView::toggleBars() {
    ns::NotificationCenter::defaultCenter()->postNotification(kZOPhotoViewToggleBars);
}

void ZOPhotoScrollView::zoomRectWithCenter(cg::Point center) {
    auto* page = dynamic_cast<ZOPhotoImageView*>(superview());
    // The page animates the way back itself, since the frame has to shrink to the fitted size
    // along with the zoom.
    if (zoomScale() > 1.0) {
        if (page) page->killScrollViewZoom();
        return;
    }
    cg::Size size = frame().size;
    cg::Rect rect;
    // The part to enlarge: for a 320 × 480 frame it is 128 × 192, so a tap at (160, 240) gives the
    // origin (96, 144). The origin is held at 0 or more.
    rect.size = cg::Size{size.width / kDoubleTapZoom, size.height / kDoubleTapZoom};
    rect.origin.x = std::max(0.0, center.x - rect.size.width / 2);
    rect.origin.y = std::max(0.0, center.y - rect.size.height / 2);
    if (page) {
        // A tap in the empty margin beside or above the picture zooms towards the picture.
        cg::Rect inPage = frame();
        cg::Point tap = convertPointToView(center, page);
        double marginX = inPage.origin.x, marginY = inPage.origin.y;
        if (marginX > 0) {
            if (tap.x < marginX) rect.origin.x += marginX / kDoubleTapZoom;
            if (tap.x > inPage.origin.x + inPage.size.width)
                rect.origin.x -= rect.size.width + marginX / kDoubleTapZoom;
        }
        if (marginY > 0) {
            // With a 320 × 240 picture centred on a 320 × 480 page, marginY is 120 and the part to
            // show is 96 high. A tap at page y 60 is y -60 here; its origin, held at 0, moves down
            // by 120 / 2.5 to 48.
            if (tap.y < marginY) rect.origin.y += marginY / kDoubleTapZoom;
            // With the same sizes, a tap at page y 420 is y 300 here and gives the origin 300 - 48
            // = 252, which lies below the picture. Taking off 96 + 48 brings it to 108, so the
            // part shown, 108 to 204, is inside the picture.
            if (tap.y > inPage.origin.y + inPage.size.height)
                rect.origin.y -= rect.size.height + marginY / kDoubleTapZoom;
        }
    }
    zoomToRect(rect, true);
}

bool ZOPhotoScrollView::pointInside(cg::Point p, ui::Event* event) const {
    if (ui::ScrollView::pointInside(p, event)) return true;
    const ui::View* page = superview();
    if (!page) return false;
    // The point is converted first, because the page's bounds are in another coordinate space than
    // this view's letterboxed one.
    return cg::rectContainsPoint(page->bounds(), convertPointToView(p, page));
}

void ZOPhotoScrollView::touchesBegan(const ui::TouchSet& touches, ui::Event* event) {
    ui::ScrollView::touchesBegan(touches, event);
}

void ZOPhotoScrollView::touchesEnded(const ui::TouchSet& touches, ui::Event* event) {
    ui::ScrollView::touchesEnded(touches, event);
    if (touches.empty()) return;
    const auto& touch = touches.front();
    ns::PerformTarget target(std::static_pointer_cast<ZOPhotoScrollView>(self()));
    if (touch->tapCount() == 1) {
        // A single tap waits, since it may be the first half of a double tap. The block holds the
        // view weakly and does nothing if the view is gone by then.
        ns::Weak<ZOPhotoScrollView> weak = std::static_pointer_cast<ZOPhotoScrollView>(self());
        ns::performAfterDelay(
            target, kToggleBarsSelector,
            [weak] {
                if (auto s = weak.lock()) s->toggleBars();
            },
            kSingleTapDelay);
    } else if (touch->tapCount() == 2) {
        // The first tap of the pair has already scheduled a toggle; it is withdrawn before
        // zooming. A third tap in a row matches neither branch.
        ns::cancelPreviousPerformRequestsWithTarget(target, kToggleBarsSelector);
        zoomRectWithCenter(touch->locationInView(this));
    }
}

// ---- the page ----

ZOPhotoImageView::~ZOPhotoImageView() {
    // A page in its destructor can no longer hand out a shared reference to itself, so null stands
    // where leavePhotoURL passes self().
    if (photo_ && photo_->URL()) ZOImageLoader::sharedImageLoader()->cancelLoadForURL(photo_->URL(), nullptr);
}

void ZOPhotoImageView::initWithFrame(const cg::Rect& frame) {
    ui::View::initWithFrame(frame);
    setBackgroundColor(ui::Color::blackColor());
    setOpaque(true);
    // Stays off until a picture arrives, so a placeholder can be neither zoomed nor tapped.
    setUserInteractionEnabled(false);
    setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);

    scrollView_ = ui::makeView<ZOPhotoScrollView>(bounds());
    scrollView_->setBackgroundColor(ui::Color::blackColor());
    auto self = std::static_pointer_cast<ZOPhotoImageView>(this->self());
    // The aliasing shared_ptr points at the delegate base while sharing the page's ownership. Held
    // weakly, it does not make the page and its scroll view keep each other alive.
    scrollView_->setDelegate(ns::Weak<ui::ScrollViewDelegate>(std::shared_ptr<ui::ScrollViewDelegate>(self, this)));
    addSubview(scrollView_);

    imageView_ = ui::makeView<ui::ImageView>(scrollView_->bounds());
    // viewForZoomingInScrollView finds the picture by this tag.
    imageView_->setTag(kImageViewTag);
    imageView_->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    imageView_->setOpaque(true);
    scrollView_->addSubview(imageView_);

    activityView_ = ui::ActivityIndicatorView::withStyle(ui::ActivityIndicatorViewStyle::White);
    activityView_->setFrame(cg::makeRect(frame.size.width / 2 - 11, frame.size.height - 100, 22, 22));
    activityView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin |
                                       ui::ViewAutoresizingFlexibleRightMargin | ui::ViewAutoresizingFlexibleTopMargin);
    addSubview(activityView_);

    auto gesture = std::make_shared<RotateGesture>();
    ns::Weak<ZOPhotoImageView> weak = self;
    gesture->addTarget(self, "rotate:", [weak](ui::GestureRecognizer& g) {
        if (auto page = weak.lock()) page->rotate(g);
    });
    addGestureRecognizer(gesture);
}

void ZOPhotoImageView::leavePhotoURL() {
    if (!photo_ || !photo_->URL()) return;
    // Other pages or viewers may wait for the same download: it ends only when none is left.
    ZOImageLoader::sharedImageLoader()->cancelLoadForURL(photo_->URL(), self());
}

void ZOPhotoImageView::setPhoto(const ns::Ref<ZOPhoto>& photo) {
    if (!photo || photo == photo_) return;
    // Has to run while photo_ still names the old photo, whose URL it gives up.
    leavePhotoURL();
    photo_ = photo;

    ns::Ref<ui::Image> image = photo->image();
    const auto& url = photo->URL();
    bool unreadableFile = false;
    if (!image && url && url->isFileURL()) {
        std::string path = url->path();
        std::error_code ec;
        auto size = std::filesystem::file_size(path, ec);
        // A file of 1048575 bytes is read right here, one of 1048576 in the background. If the
        // size cannot be had, the direct read below decides whether the file is usable.
        if (!ec && size >= kBackgroundReadBytes) {
            ns::Weak<ZOPhotoImageView> weak = std::static_pointer_cast<ZOPhotoImageView>(self());
            // Held from the read's start until its picture is on the page (or not wanted).
            auto reading = std::make_shared<ns::Activity::Token>(ns::Activity::begin("photo viewer pictures loading"));
            dispatch::async(dispatch::globalQueue(dispatch::kQueuePriorityHigh), [weak, photo, path, reading] {
                auto data = readFileBytes(path);
                auto read = data ? ui::Image::imageWithData(data) : nullptr;
                dispatch::async(dispatch::mainQueue(), [weak, photo, read, reading] {
                    reading->reset();
                    auto page = weak.lock();
                    // The page may hold another photo by now: this picture is no longer its own.
                    if (!page || page->photo_ != photo) return;
                    if (read)
                        page->setupImageViewWithImage(read);
                    else
                        page->handleFailedImage();
                });
            });
        } else {
            auto data = readFileBytes(path);
            image = data ? ui::Image::imageWithData(data) : nullptr;
            // Nothing else will come for a file that cannot be read or is no picture.
            unreadableFile = !image;
        }
    } else if (!image && url) {
        image = ZOImageLoader::sharedImageLoader()->imageForURL(url, self());
    }

    if (image) {
        activityView_->stopAnimating();
        setUserInteractionEnabled(true);
        loading_ = false;
        showImage(image);
        postDidFinishLoading(false);
    } else {
        loading_ = true;
        activityView_->startAnimating();
        setUserInteractionEnabled(false);
        showImage(ui::Image::imageNamed(kZOPhotoPlaceholderImage));
    }
    layoutScrollViewAnimated(false);
    // Comes last because the branch above has just set the loading state and the placeholder; the
    // failure has to replace both.
    if (unreadableFile) handleFailedImage();
}

void ZOPhotoImageView::showImage(const ns::Ref<ui::Image>& image) {
    imageView_->setImage(image);
    // The photo's size follows whatever is on show, the placeholder and the error picture
    // included.
    if (image && photo_) photo_->setSize(image->size());
}

void ZOPhotoImageView::postDidFinishLoading(bool failed) {
    auto info = ns::Dictionary::withStringPairs({{"photo", photo_}, {"failed", ns::Number::numberWithBool(failed)}});
    ns::NotificationCenter::defaultCenter()->postNotification(kZOPhotoDidFinishLoading, info);
}

// Compares URLs rather than photos: a result for a photo this page has since given up is dropped,
// while two pages showing the same URL both take it.
bool ZOPhotoImageView::holdsPhotoOf(const ns::Notification& notification) const {
    if (!photo_ || !photo_->URL() || !notification.userInfo()) return false;
    auto url = (*notification.userInfo())["imageURL"];
    return url && url->isEqual(*photo_->URL());
}

void ZOPhotoImageView::imageLoaderDidLoad(const ns::Ref<ns::Notification>& notification) {
    if (!holdsPhotoOf(*notification)) return;
    setupImageViewWithImage(ns::asRef<ui::Image>((*notification->userInfo())["image"]));
}

void ZOPhotoImageView::imageLoaderDidFailToLoad(const ns::Ref<ns::Notification>& notification) {
    if (holdsPhotoOf(*notification)) handleFailedImage();
}

void ZOPhotoImageView::setupImageViewWithImage(const ns::Ref<ui::Image>& image) {
    if (!image) return handleFailedImage();
    loading_ = false;
    activityView_->stopAnimating();
    showImage(image);
    layoutScrollViewAnimated(false);
    // Plays on the picture's layer alone, so the black page behind it stays solid.
    auto fade = ui::BasicAnimation::animationWithKeyPath("opacity");
    fade->fromValue = ns::Number::numberWithDouble(0);
    fade->toValue = ns::Number::numberWithDouble(1);
    fade->duration = 0.3;
    fade->timingFunction = ui::TimingFunction::functionWithName(ui::kTimingFunctionEaseOut);
    imageView_->layer()->addAnimation(fade, "opacity");
    setUserInteractionEnabled(true);
    postDidFinishLoading(false);
}

// Touches are switched off, so a tap here cannot bring hidden bars back. The viewer makes up for
// that by showing them when it hears of the failure or moves to a photo marked as failed.
void ZOPhotoImageView::handleFailedImage() {
    showImage(ui::Image::imageNamed(kZOPhotoErrorImage));
    if (photo_) photo_->setFailed(true);
    layoutScrollViewAnimated(false);
    setUserInteractionEnabled(false);
    loading_ = false;
    activityView_->stopAnimating();
    postDidFinishLoading(true);
}

// The old photo stays in place until setPhoto replaces it; the tag is overwritten when the page is
// taken for reuse.
void ZOPhotoImageView::prepareForReusue() { setTag(-1); }

cg::Rect ZOPhotoImageView::frameToFitCurrentView() const {
    cg::Size page = bounds().size;
    auto image = imageView_->image();
    cg::Size size = image ? image->size() : cg::Size{};
    if (!usable(page) || !usable(size))
        return cg::makeRect(0, 0, std::max(0.0, page.width), std::max(0.0, page.height));
    // The larger ratio makes the whole picture fit. On a 320 × 480 page, 1600 × 1200 gives max(5,
    // 2.5) = 5, so 320 × 240 at y 120. A 100 × 100 picture gives 0.3125 and is enlarged to 320 ×
    // 320.
    double scale = std::max(size.width / page.width, size.height / page.height);
    cg::Size fitted{size.width / scale, size.height / scale};
    return cg::makeRect((page.width - fitted.width) / 2, (page.height - fitted.height) / 2, fitted.width,
                        fitted.height);
}

// Takes the zoom to be 1.0: content size, offset and picture frame are all set back to the fitted
// size, and the zoom scale itself is left alone.
void ZOPhotoImageView::layoutScrollViewAnimated(bool animated) {
    auto apply = [this] {
        cg::Rect fit = frameToFitCurrentView();
        currentRect_ = fit;
        scrollView_->setFrame(fit);
        cg::Size page = bounds().size;
        scrollView_->setCenter(cg::Point{page.width / 2, page.height / 2});
        scrollView_->setContentSize(scrollView_->bounds().size);
        scrollView_->setContentOffset(cg::Point{0, 0});
        imageView_->setFrame(scrollView_->bounds());
    };
    if (animated)
        ui::ViewAnimation::animate(0.0001, apply);
    else
        apply();
}

void ZOPhotoImageView::layoutSubviews() {
    // A layout pass while zoomed would throw away the enlarged content and the place the user
    // scrolled to.
    if (scrollView_ && scrollView_->zoomScale() == 1.0) layoutScrollViewAnimated(true);
}

ui::View* ZOPhotoImageView::viewForZoomingInScrollView(ui::ScrollView& scrollView) {
    return scrollView.viewWithTag(kImageViewTag);
}

void ZOPhotoImageView::scrollViewDidEndZooming(ui::ScrollView& scrollView, ui::View* view, double scale) {
    if (!(scale > 1.0) || !view) {
        layoutScrollViewAnimated(true);
        return;
    }
    cg::Size page = bounds().size;
    cg::Rect zoomed = view->frame();
    cg::Rect old = scrollView.frame();
    double width = zoomed.origin.x + zoomed.size.width > page.width ? page.width : zoomed.size.width;
    double height = zoomed.origin.y + zoomed.size.height > page.height ? page.height : zoomed.size.height;
    // The tests above let a picture through that is wider than the page but starts left of it:
    // origin -50 and width 340 end at 290, within 320. This caps it.
    width = std::min(width, page.width);
    height = std::min(height, page.height);
    // Keep the point in the middle of what shows where it is.
    cg::Point offset = scrollView.contentOffset();
    // Zooming a 320 × 240 picture to 2 × on a 320 × 480 page grows the frame to 320 × 480. From
    // offset (160, 120) the middle is (320, 240), and the new offset is (160, 0), since the
    // content, 480 high, leaves no room to scroll vertically.
    cg::Point middle{offset.x + old.size.width / 2, offset.y + old.size.height / 2};
    scrollView.setFrame(cg::makeRect((page.width - width) / 2, (page.height - height) / 2, width, height));
    scrollView.setCenter(cg::Point{page.width / 2, page.height / 2});
    cg::Size content = scrollView.contentSize();
    double maxX = std::max(0.0, content.width - width), maxY = std::max(0.0, content.height - height);
    scrollView.setContentOffset(
        cg::Point{std::clamp(middle.x - width / 2, 0.0, maxX), std::clamp(middle.y - height / 2, 0.0, maxY)});
}

void ZOPhotoImageView::killScrollViewZoom() {
    if (!(scrollView_->zoomScale() > 1.0)) return;
    ns::Weak<ZOPhotoImageView> weak = std::static_pointer_cast<ZOPhotoImageView>(self());
    ui::ViewAnimation::animate(
        0.3,
        [this] {
            scrollView_->setFrame(frameToFitCurrentView());
            imageView_->setFrame(scrollView_->bounds());
        },
        [weak](bool finished) {
            // The zoom scale drops to 1.0 after the shrinking has been seen, then the content is
            // laid out afresh. An interrupted animation leaves the scale as it was.
            auto page = weak.lock();
            if (!page || !finished) return;
            page->scrollView_->setZoomScale(1.0, false);
            page->imageView_->setFrame(page->scrollView_->bounds());
            page->layoutScrollViewAnimated(false);
        });
}

void ZOPhotoImageView::rotateToOrientation(ui::InterfaceOrientation) {
    if (!(scrollView_->zoomScale() > 1.0)) {
        layoutScrollViewAnimated(false);
        return;
    }
    cg::Size page = bounds().size;
    cg::Size size = scrollView_->frame().size;
    // A zoomed page keeps its zoom and is merely cut to the new page: a 320 × 480 frame on a 480 ×
    // 320 page becomes 320 × 320 at x 80.
    double width = std::min(size.width, page.width), height = std::min(size.height, page.height);
    scrollView_->setFrame(cg::makeRect((page.width - width) / 2, (page.height - height) / 2, width, height));
}

cg::Size ZOPhotoImageView::sizeForPopover() const {
    auto image = imageView_->image();
    if (!image || !usable(image->size())) return cg::Size{kPopoverMaxSide, kPopoverMaxSide};
    cg::Size size = image->size();
    if (size.width > kPopoverMaxSide || size.height > kPopoverMaxSide) {
        if (size.width >= size.height) {
            size = cg::Size{kPopoverMaxSide, std::floor(size.height * kPopoverMaxSide / size.width)};
        } else {
            size = cg::Size{std::floor(size.width * kPopoverMaxSide / size.height), kPopoverMaxSide};
        }
    }
    if (size.width < kPopoverMinSide || size.height < kPopoverMinSide) {
        // Brings the longer side to 320 while keeping the proportions. A 1600 × 800 picture is
        // first 480 × 240, then the factor max(1.5, 0.75) makes it 320 × 160; 160 × 80 grows to
        // the same size.
        double factor = std::max(size.width / kPopoverMinSide, size.height / kPopoverMinSide);
        if (factor > 0) size = cg::Size{size.width / factor, size.height / factor};
    }
    return size;
}

ns::Ref<ui::AnimationDelegate> ZOPhotoImageView::animationDelegate() {
    auto delegate = std::make_shared<PageAnimationDelegate>();
    delegate->page = std::static_pointer_cast<ZOPhotoImageView>(self());
    return delegate;
}

// Clears the page and the two views above it, then animates the page's layer from clear to black.
// The real colours stay clear meanwhile, so resetBackgroundColors must run when the marked
// animation ends.
void ZOPhotoImageView::fadeView() {
    auto clear = ui::Color::clearColor();
    setBackgroundColor(clear);
    if (auto* s = superview()) {
        s->setBackgroundColor(clear);
        if (auto* ss = s->superview()) ss->setBackgroundColor(clear);
    }
    auto fade = ui::BasicAnimation::animationWithKeyPath("backgroundColor");
    fade->fromValue = clear->CGColor();
    fade->toValue = ui::Color::blackColor()->CGColor();
    fade->duration = 0.4;
    fade->setValueForKey(ns::Number::numberWithLong(kZOFadeAnimationMarker), kZOAnimationTypeKey);
    fade->delegate = animationDelegate();
    layer()->addAnimation(fade, "FadeAnimation");
}

void ZOPhotoImageView::resetBackgroundColors() {
    auto black = ui::Color::blackColor();
    setBackgroundColor(black);
    if (auto* s = superview()) {
        s->setBackgroundColor(black);
        if (auto* ss = s->superview()) ss->setBackgroundColor(black);
    }
}

void ZOPhotoImageView::rotate(ui::GestureRecognizer& gesture) {
    // The cast is unchecked: the caller must pass a rotation recogniser, as the page's own gesture
    // does.
    auto& rotation = static_cast<ui::RotationGestureRecognizer&>(gesture);
    switch (gesture.state()) {
        case ui::GestureRecognizerState::Began:
            layer()->removeAllAnimations();
            // For a turn about z, m11 is the cosine and m12 the sine, so a quarter turn reads back
            // as atan2(1, 0), about 1.57. The gesture's rotation is then added to this start.
            beginRadians_ = std::atan2(layer()->transform().m12, layer()->transform().m11);
            break;
        case ui::GestureRecognizerState::Changed:
            layer()->setTransform(ui::transform3DMakeRotation(beginRadians_ + rotation.rotation(), 0, 0, 1));
            break;
        case ui::GestureRecognizerState::Ended:
        case ui::GestureRecognizerState::Cancelled: {
            auto back = ui::BasicAnimation::animationWithKeyPath("transform");
            back->fromValue = ui::Value::valueWithTransform3D(layer()->transform());
            back->toValue = ui::Value::valueWithTransform3D(ui::kTransform3DIdentity);
            back->duration = 0.3;
            // The layer itself stays turned while the animation runs. Holding the last frame keeps
            // the page upright on screen until animationDidStop resets the layer.
            back->removedOnCompletion = false;
            back->fillMode = ui::kFillModeForwards;
            back->setValueForKey(ns::Number::numberWithLong(kZORotateAnimationMarker), kZOAnimationTypeKey);
            back->delegate = animationDelegate();
            layer()->addAnimation(back, "RotateAnimation");
            break;
        }
        default:
            break;
    }
}

// The finished flag is ignored, so an interrupted animation is tidied up as well.
void ZOPhotoImageView::animationDidStop(ui::Animation& animation, bool) {
    switch (markerOf(animation)) {
        case kZOFadeAnimationMarker:
            resetBackgroundColors();
            break;
        case kZORotateAnimationMarker:
            // Reset before the animation is removed; the other way round the turned page would
            // show for a moment.
            layer()->setTransform(ui::kTransform3DIdentity);
            layer()->removeAnimationForKey("RotateAnimation");
            break;
        default:
            break;
    }
}
