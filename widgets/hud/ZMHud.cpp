/*
 * Measures, fills and places a box holding a title, a message and, between them, a content area
 * with an image, an image loop, radial progress, a spinner or a completion mark. The text setters
 * only store the text and mark the layout stale; the update and build methods lead to
 * applyLayoutFrames, which recomputes stale frames and then writes the texts and positions the box
 * and its children. Frames are worked out from top to bottom, because the content area hangs from
 * the title and the message from the content area. The delegate supplies the centre point and the
 * completion marks. Subviews are made on first use.
 */
#include "widgets/hud/ZMHud.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/TimingFunction.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Transition.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/graphics/BezierPath.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/StringDrawing.h"
#include "widgets/hud/QuietTransaction.h"

namespace {
constexpr double kGap = 5;
constexpr double kMeasureHeight = 500;
constexpr double kFirstWidth = 100, kWidthStep = 25, kWidthLimit = 300;

ns::Ref<ui::Font> titleFont() { return ui::Font::fontWithName("HelveticaNeue-Bold", 16); }
ns::Ref<ui::Font> lightFont() { return ui::Font::fontWithName("HelveticaNeue-Light", 16); }

ns::Ref<ui::Label> makeLabel() {
    auto l = ui::makeView<ui::Label>(cg::kRectZero);
    l->setBackgroundColor(ui::Color::clearColor());
    l->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleRightMargin);
    // Zero lifts the line limit; the measuring below lets text wrap over several lines, and the
    // label has to show them all.
    l->setNumberOfLines(0);
    l->setLineBreakMode(ui::LineBreakMode::WordWrap);
    l->setTextAlignment(ui::TextAlignment::Center);
    l->setShadowColor(ui::Color::blackColor());
    l->setShadowOffset({0, -1});
    return l;
}

}  // namespace

void ZMHud::initWithFrame(const cg::Rect& frame) {
    ui::View::initWithFrame(frame);
    needsUpdate_ = true;
    configureInitialDisplayAttributes();
    setIsAccessibilityElement(true);
}

// Also run at the first placement, so a fill, shadow or corner radius set before then returns to
// these values. The border is left alone and keeps what setDisplayStyle gave it.
void ZMHud::configureInitialDisplayAttributes() {
    setBackgroundColor(ui::Color::colorWithWhite(0, 0.75));
    auto& l = *layer();
    l.setShadowColor(cg::Color::makeRGB(0, 0, 0, 1));
    l.setShadowOpacity(0.5);
    l.setShadowRadius(15);
    l.setCornerRadius(10);
    setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleRightMargin |
                        ui::ViewAutoresizingFlexibleTopMargin | ui::ViewAutoresizingFlexibleBottomMargin);
}

// Only the border depends on the style. A value other than 0 or 1 is stored and leaves the border
// as it was.
void ZMHud::setDisplayStyle(int s) {
    displayStyle_ = s;
    if (s == 0) layer()->setBorderWidth(0);
    if (s == 1) {
        layer()->setBorderColor(cg::Color::makeRGB(1, 1, 1, 1));
        layer()->setBorderWidth(2);
    }
}

const ns::Ref<ui::Label>& ZMHud::titleLabel() {
    if (!titleLabel_) {
        titleLabel_ = makeLabel();
        titleLabel_->setFont(titleFont());
        titleLabel_->setTextColor(ui::Color::whiteColor());
    }
    return titleLabel_;
}

const ns::Ref<ui::Label>& ZMHud::statusLabel() {
    if (!statusLabel_) {
        statusLabel_ = makeLabel();
        statusLabel_->setFont(lightFont());
        statusLabel_->setTextColor(ui::Color::colorWithWhite(0.9, 0.95));
    }
    return statusLabel_;
}

const ns::Ref<ui::View>& ZMHud::progressViewContainer() {
    if (!container_) {
        // The container takes the content frame known at this moment; it joins the HUD later, in
        // applyLayoutFrames.
        container_ = ui::makeView<ui::View>(contentAreaFrame_);
        container_->setBackgroundColor(ui::Color::clearColor());
    }
    return container_;
}

const ns::Ref<ui::ImageView>& ZMHud::imageView() {
    if (!imageView_) {
        auto& c = progressViewContainer();
        imageView_ = ui::makeView<ui::ImageView>(c->bounds());
        // The image view fills the container and follows its size, so sizing the container is
        // enough to size the image area.
        imageView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
        imageView_->setContentMode(ui::ViewContentMode::Center);
        c->addSubview(imageView_);
    }
    return imageView_;
}

const ns::Ref<ZMRadialProgressView>& ZMHud::radialProgressView() {
    if (!radial_) {
        auto& c = progressViewContainer();
        radial_ = ui::makeView<ZMRadialProgressView>(c->bounds());
        radial_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
        c->addSubview(radial_);
    }
    return radial_;
}

const ns::Ref<ui::ActivityIndicatorView>& ZMHud::activityIndicator() {
    if (!spinner_) {
        spinner_ = ui::ActivityIndicatorView::withStyle(ui::ActivityIndicatorViewStyle::WhiteLarge);
        spinner_->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleRightMargin |
                                      ui::ViewAutoresizingFlexibleTopMargin | ui::ViewAutoresizingFlexibleBottomMargin);
        // layoutContentArea only stops the spinner and relies on this to take it out of sight.
        spinner_->setHidesWhenStopped(true);
    }
    return spinner_;
}

void ZMHud::setTitleText(const std::string& t) {
    // An equal text leaves needsUpdate_ untouched, so the next applyLayoutFrames can reuse the
    // frames it has.
    if (t == titleText_) return;
    titleText_ = t;
    needsUpdate_ = true;
    auto text = [](const std::string& s) { return s.empty() ? std::nullopt : std::optional<std::string>(s); };
    // The title speaks first and the message is its hint; without a title the message speaks. A title
    // dropped while the message stays the same must hand the label back to the message, which an equal
    // message text would not do.
    if (t.empty()) {
        setAccessibilityLabel(text(messageText_));
        setAccessibilityHint(std::nullopt);
        return;
    }
    setAccessibilityLabel(t);
    setAccessibilityHint(text(messageText_));
}

void ZMHud::setMessageText(const std::string& m) {
    if (m == messageText_) return;
    messageText_ = m;
    needsUpdate_ = true;
    if (!titleText_.empty())
        setAccessibilityHint(m);
    else
        setAccessibilityLabel(m.empty() ? std::nullopt : std::optional<std::string>(m));
}

void ZMHud::updateTitleAnimated(const std::string& title, bool animated) {
    setTitleText(title);
    updateAnimatedWithCompletion(animated, {});
}

void ZMHud::updateMessageAnimated(const std::string& message, bool animated) {
    setMessageText(message);
    updateAnimatedWithCompletion(animated, {});
}

void ZMHud::updateTitleMessageAnimated(const std::string& title, const std::string& message, bool animated) {
    // With the message stored first, a changed title picks up the new message as its hint.
    setMessageText(message);
    setTitleText(title);
    updateAnimatedWithCompletion(animated, {});
}

// Without animation the completion runs before this returns, with true; otherwise it is handed to
// the animation.
void ZMHud::updateAnimatedWithCompletion(bool animated, Completion completion) {
    if (!animated) {
        applyLayoutFrames();
        if (completion) completion(true);
        return;
    }
    ui::ViewAnimation::animate(
        0.25, 0, ui::ViewAnimationOptionCurveLinear, [this] { applyLayoutFrames(); }, std::move(completion));
}

void ZMHud::buildHUDAnimated(bool animated) {
    if (!animated) {
        applyLayoutFrames();
        return;
    }
    // The block calls back with false, so the layout is applied directly inside the animation.
    ui::ViewAnimation::animate(0.35, [this] { buildHUDAnimated(false); });
}

void ZMHud::setProgressAnimated(double p, bool animated) {
    if (!std::isfinite(p)) p = 0;
    progress_ = p;
    // The callback holds the HUD weakly, so a running animation does not keep it alive.
    // shared_from_this requires the HUD to be owned by a shared pointer.
    std::weak_ptr<ZMHud> weak = std::static_pointer_cast<ZMHud>(shared_from_this());
    radialProgressView()->setProgressAnimatedWithCompletion(p, animated, [weak, p](bool finished) {
        auto self = weak.lock();
        // The p tested is the one passed to this call, not the current progress_. The delegate
        // hears of completion only when the animation finished and p reached 1; an animation cut
        // short reports nothing.
        if (!self || !finished || p < 1.0) return;
        if (auto* d = self->delegate()) d->hudDidCompleteProgress(*self);
    });
}

// Empties the views but keeps titleText_ and messageText_, which the next applyLayoutFrames writes
// back into the labels. The reset to 0 cannot notify the delegate, since that needs a progress of
// at least 1.
void ZMHud::prepareForReuse() {
    titleLabel()->setText("");
    statusLabel()->setText("");
    imageView()->setImage(nullptr);
    imageView()->setAnimationImages({});
    setProgressAnimated(0, true);
    layer()->setTransform(ui::Transform3D{});
    layer()->setOpacity(1);
    completionState_ = 0;
    visible_ = false;
}

// Compares the image with the current image view, so the container must have its new frame first.
// In a 100 x 100 view, a 40 x 40 image is centred at its own size, 200 x 150 is shrunk to fit, and
// 200 x 50, larger one way only, fills the view. A null image or an empty view gives ratios of 0
// and so Center.
ui::ViewContentMode ZMHud::contentModeForImage(const ns::Ref<ui::Image>& image) {
    cg::Size iv = imageView()->bounds().size;
    cg::Size s = image ? image->size() : cg::Size{};
    double rw = iv.width > 0 ? s.width / iv.width : 0, rh = iv.height > 0 ? s.height / iv.height : 0;
    if (rw < 1 && rh < 1) return ui::ViewContentMode::Center;
    if (rw > 1 && rh > 1) return ui::ViewContentMode::ScaleAspectFit;
    return ui::ViewContentMode::ScaleAspectFill;
}

cg::Size ZMHud::measure(const std::string& text, const ns::Ref<ui::Font>& font, cg::Size constraint) {
    ++measureCount_;
    return ui::sizeWithFont(text, font, constraint, ui::LineBreakMode::WordWrap);
}

// Without a title the message takes over the title's bold font, so its measured size depends on
// whether a title is set.
ns::Ref<ui::Font> ZMHud::statusFont() const { return titleText_.empty() ? titleFont() : lightFont(); }

cg::Size ZMHud::titleLabelSizeForTitleText(const std::string& title) {
    auto font = titleFont();
    // The huge width keeps text without line breaks on one line, giving the line height. The floor
    // of 1 keeps the division below from dividing by zero.
    double line = std::max(1.0, measure(title.empty() ? " " : title, font, {1e6, kMeasureHeight}).height);
    double w = kFirstWidth;
    cg::Size s = measure(title, font, {w, kMeasureHeight});
    // Widens until the title takes fewer than three lines. With a line height of 19, a height of
    // 57 counts as 3 and moves on to the next width, while 38 counts as 2 and stops. The strict
    // comparison makes 275 the last width tried.
    while (std::trunc(s.height / line) >= 3 && w + kWidthStep < kWidthLimit) {
        w += kWidthStep;
        s = measure(title, font, {w, kMeasureHeight});
    }
    return s;
}

cg::Size ZMHud::statusSizeForMessageText(const std::string& message) {
    auto font = statusFont();
    double w = kFirstWidth;
    cg::Size s = measure(message, font, {w, kMeasureHeight});
    // Widens until the text is at least 35 points wider than it is high: 95 x 76 goes on, 120 x 57
    // stops. A short line such as 40 x 19 never passes and is measured at all eight widths from
    // 100 to 275.
    while (s.width < s.height + 35 && w + kWidthStep < kWidthLimit) {
        w += kWidthStep;
        s = measure(message, font, {w, kMeasureHeight});
    }
    return s;
}

void ZMHud::layoutContentAreaForCurrentState() {
    cg::Size size{};
    // A pending completion state takes precedence over images. Without a delegate or a mark the
    // size stays zero, and the area takes no room.
    if ((image_ || !animationImages_.empty()) && completionState_ == 0) {
        size = {100, 100};
    } else if (completionState_ == 1 || completionState_ == 2) {
        auto* d = delegate();
        auto mark = d ? d->hudImageForCompletionState(*this, completionState_) : nullptr;
        if (mark) size = mark->size();
    } else if (progressStyle_ == 1) {
        size = {40, 40};
    } else if (progressStyle_ == 0) {
        size = activityIndicator()->bounds().size;
    }
    // titleFrame_ must be set by now. The x of 0 is provisional until the final width is known.
    contentAreaFrame_ = cg::makeRect(0, cg::rectGetMaxY(titleFrame_) + kGap, size.width, size.height);
}

void ZMHud::layoutLabelFramesForStatusSize(cg::Size status, cg::Size title) {
    // Both labels get the wider of the two widths, so their centred texts share an axis: 80 and
    // 140 both become 140, while 60 and 70 become 100.
    double w = std::clamp(std::max(status.width, title.width), 100.0, 300.0);
    if (!titleText_.empty()) {
        titleFrame_.size.width = w;
        titleFrame_ = cg::rectIntegral(titleFrame_);
    }
    if (!messageText_.empty()) {
        statusFrame_.size.width = w;
        statusFrame_ = cg::rectIntegral(statusFrame_);
    }
}

void ZMHud::layoutChildContentFramesForFinalHUDBounds(const cg::Rect& b) {
    titleFrame_ = cg::rectIntegral(cg::makeRect(kGap, titleFrame_.origin.y, b.size.width, titleFrame_.size.height));
    statusFrame_ = cg::rectIntegral(cg::makeRect(kGap, statusFrame_.origin.y, b.size.width, statusFrame_.size.height));
    // Centres the content on the labels, which start at kGap: for a width of 105 and a content
    // width of 37, x is 52.5 - 18.5 + 5 = 39, and both centres lie at 57.5.
    contentAreaFrame_.origin.x = b.size.width / 2 - contentAreaFrame_.size.width / 2 + kGap;
    contentAreaFrame_ = cg::rectIntegral(contentAreaFrame_);
}

void ZMHud::updateLayoutFrames() {
    // Clearing the frames first keeps a removed title or message from holding its old space.
    titleFrame_ = statusFrame_ = contentAreaFrame_ = cg::kRectZero;
    cg::Size title{}, status{};
    if (!titleText_.empty()) {
        // The size is kept with the text it was measured for, so a change elsewhere does not
        // measure the title again.
        if (titleText_ != measuredTitle_) titleSize_ = titleLabelSizeForTitleText(titleText_);
        measuredTitle_ = titleText_;
        title = titleSize_;
        titleFrame_ = cg::makeRect(kGap, kGap, title.width, title.height);
    }
    layoutContentAreaForCurrentState();
    // A missing title leaves its frame at zero, so the content would start at 5; this adds the top
    // inset a title would have had, giving 10.
    if (titleText_.empty()) contentAreaFrame_.origin.y += kGap;
    if (!messageText_.empty()) {
        auto font = statusFont();
        // The font is part of the key because adding or dropping the title changes it while the
        // message stays the same.
        if (messageText_ != measuredStatus_ || !ns::isEqual(font, measuredStatusFont_))
            statusSize_ = statusSizeForMessageText(messageText_);
        measuredStatus_ = messageText_;
        measuredStatusFont_ = font;
        status = statusSize_;
        statusFrame_ = cg::makeRect(kGap, cg::rectGetMaxY(contentAreaFrame_) + kGap, status.width, status.height);
    }
    layoutLabelFramesForStatusSize(status, title);
    cg::Rect b = cg::rectUnion(cg::rectUnion(titleFrame_, contentAreaFrame_), statusFrame_);
    layoutChildContentFramesForFinalHUDBounds(b);
    // Must follow the sizing above, which reads completionState_; this call clears it.
    layoutContentArea();
    needsUpdate_ = false;
}

void ZMHud::layoutContentArea() {
    auto& c = *progressViewContainer();
    c.setFrame(contentAreaFrame_);
    auto& iv = *imageView();
    iv.setHidden(!image_ && animationImages_.empty());
    radialProgressView()->setHidden(progressStyle_ != 1);
    if (completionState_ == 1 || completionState_ == 2) {
        auto* d = delegate();
        auto mark = d ? d->hudImageForCompletionState(*this, completionState_) : nullptr;
        // The blocks borrow c, iv and mark by reference and so depend on running before this
        // method returns.
        ui::ViewAnimation::transitionWithView(c, 0.15,
                                              ui::ViewAnimationOptionTransitionCrossDissolve |
                                                  ui::ViewAnimationOptionBeginFromCurrentState |
                                                  ui::ViewAnimationOptionAllowAnimatedContent,
                                              [&] {
                                                  quietly([&] {
                                                      iv.stopAnimating();
                                                      iv.setContentMode(contentModeForImage(mark));
                                                      activityIndicator()->stopAnimating();
                                                      radialProgressView()->setHidden(true);
                                                      iv.setAnimationImages({});
                                                      iv.setImage(mark);
                                                      iv.setHidden(false);
                                                  });
                                              });
    } else {
        quietly([&] {
            if (!animationImages_.empty()) {
                iv.setImage(nullptr);
                iv.setAnimationImages(animationImages_);
                activityIndicator()->stopAnimating();
                // A loop duration of zero or less falls back to half a second.
                iv.setAnimationDuration(animationLoopDuration_ > 0 ? animationLoopDuration_ : 0.5);
                iv.setContentMode(ui::ViewContentMode::ScaleAspectFit);
                iv.startAnimating();
            } else if (image_) {
                iv.stopAnimating();
                iv.setAnimationImages({});
                iv.setImage(image_);
                activityIndicator()->stopAnimating();
                iv.setContentMode(contentModeForImage(image_));
            } else {
                iv.setHidden(true);
                auto& spinner = *activityIndicator();
                if (progressStyle_ == 0) {
                    spinner.startAnimating();
                    iv.setImage(nullptr);
                    iv.setAnimationImages({});
                    // activityIndicator() only creates the spinner, unlike the image and radial
                    // getters, so it joins the container here, once.
                    if (spinner.superview() != &c) c.addSubview(activityIndicator());
                } else {
                    spinner.stopAnimating();
                }
            }
        });
    }
    // A completion mark lasts for one layout: the next recomputation shows the images or progress
    // again unless a state is set anew.
    completionState_ = 0;
}

void ZMHud::frameInitialHUDPositionOffscreen(const cg::Rect& r) {
    auto* d = delegate();
    cg::Point c = d ? d->hudCenterPointForDisplay(*this) : center();
    // Puts the box wholly above the top edge: a height of 80 gives y = -160, and after the outward
    // inset the box spans -165 to -75.
    cg::Rect f =
        cg::makeRect(std::round(c.x - r.size.width / 2), std::round(-2 * r.size.height), r.size.width, r.size.height);
    setFrame(cg::rectIntegral(cg::rectInset(f, -kGap, -kGap)));
    configureInitialDisplayAttributes();
}

void ZMHud::frameHUDPositionPreservingCenter(const cg::Rect& r) {
    auto* d = delegate();
    // The delegate's centre counts only while the HUD is visible; otherwise the box grows or
    // shrinks around its current centre.
    cg::Point c = visible_ && d ? d->hudCenterPointForDisplay(*this) : center();
    cg::Point a = layer()->anchorPoint();
    // The gap term offsets the inset below when the anchor is not in the middle. With a.y = 1, c.y
    // = 200 and a height of 80, y is 115, then 110 with height 90 after the inset, so the layer
    // position is again 200.
    cg::Rect f =
        cg::makeRect(std::round(c.x - r.size.width * a.x),
                     std::round((0.5 - a.y) * 2 * kGap + c.y - r.size.height * a.y), r.size.width, r.size.height);
    f = cg::rectIntegral(cg::rectInset(f, -kGap, -kGap));
    // The layer may carry a scale or turn from an animation: place by bounds and position, as a frame would
    // with an identity transform.
    setBounds(cg::makeRect(0, 0, f.size.width, f.size.height));
    layer()->setPosition({f.origin.x + f.size.width * a.x, f.origin.y + f.size.height * a.y});
}

void ZMHud::applyLayoutFrames() {
    if (needsUpdate_) updateLayoutFrames();
    auto& title = *titleLabel();
    auto& status = *statusLabel();
    status.setFont(titleText_.empty() ? titleFont() : lightFont());
    for (auto* l : {&title, &status}) {
        auto fade = ui::Transition::animation();
        fade->type = ui::kTransitionFade;
        fade->duration = 0.15;
        fade->timingFunction = ui::TimingFunction::functionWithName(ui::kTimingFunctionEaseOut);
        // The fade is added before the text changes so that it covers the change. The fixed key
        // lets a new fade replace one still running.
        l->layer()->addAnimation(fade, "changeTextTransition");
    }
    title.setText(titleText_);
    status.setText(messageText_);
    cg::Rect r = cg::rectUnion(cg::rectUnion(contentAreaFrame_, titleFrame_), statusFrame_);
    // A zero frame means the HUD has not been placed yet.
    if (frame() == cg::kRectZero)
        frameInitialHUDPositionOffscreen(r);
    else
        frameHUDPositionPreservingCenter(r);
    // Set after the box has its new size: the labels have flexible margins, and resizing the box
    // afterwards would shift them.
    title.setFrame(titleFrame_);
    status.setFrame(statusFrame_);
    progressViewContainer()->setFrame(contentAreaFrame_);
    if (title.superview() != this) addSubview(titleLabel_);
    if (status.superview() != this) addSubview(statusLabel_);
    if (container_->superview() != this) addSubview(container_);
    // The shadow path does not follow the bounds by itself, so it is rebuilt after each placement.
    layer()->setShadowPath(ui::BezierPath::bezierPathWithRoundedRect(bounds(), layer()->cornerRadius())->CGPath());
}
