/*
 * Watches a scroll view's offset and inset, and turns a pull into a stretching drop and then a
 * refresh. While enabled, an offset change leads to following an open refresh, clearing the
 * drawing, or drawing the drop, which at full stretch starts the refresh and sends the event. The
 * owner must call endRefreshing to close the band and take off the layer animations that hid the
 * drop. An armed flag, cleared when a refresh starts and set again once the offset is back at zero
 * or above, stops one long pull from triggering twice.
 */
#include "widgets/refresh/ZDRefreshControl.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "platform/cg/Log.h"
#include "platform/cg/Path.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Number.h"
#include "platform/ui/Animation.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/ViewAnimation.h"

namespace {

constexpr double kPi = std::numbers::pi;

ns::Ref<cg::Color> darkGrey(double alpha) { return cg::Color::makeGray(1.0 / 3, alpha); }

// An animation of `key` to `to` that stays at its end.
void addKeptAnimation(ui::Layer& layer, const std::string& key, const ns::Id& to, double duration, double delay = 0) {
    // Only the presentation changes; the layer's own value stays as it was. The effect therefore
    // lasts until the animation is removed, which endRefreshing does.
    auto a = ui::BasicAnimation::animationWithKeyPath(key);
    a->toValue = to;
    a->duration = duration;
    if (delay > 0) a->beginTime = ns::Clock::now() + delay;
    a->fillMode = ui::kFillModeForwards;
    a->removedOnCompletion = false;
    layer.addAnimation(a, key);
}

void fadeOut(ui::Layer& layer, double duration, double delay = 0) {
    addKeptAnimation(layer, "opacity", ns::Number::numberWithDouble(0), duration, delay);
}

ns::Ref<cg::Path> circle(cg::Point centre, double radius) {
    auto p = cg::Path::create();
    p->addArc(centre.x, centre.y, radius, 0, 2 * kPi, true);
    p->closeSubpath();
    return p;
}

}  // namespace

ns::Ref<ZDRefreshControl> ZDRefreshControl::make(const ns::Ref<ui::ScrollView>& scrollView,
                                                 const ns::Ref<ui::View>& activityView) {
    if (!scrollView) {
        cg::logLine("gum-drop refresh control: no scroll view to sit in");
        return nullptr;
    }
    const ui::EdgeInsets inset = scrollView->contentInset();
    // The full height from the start (not a shorter one until the first inset change): the drop is drawn
    // against the control's lower edge, which must sit at the content's top.
    auto control = ui::makeView<ZDRefreshControl>(
        cg::makeRect(0, -(inset.top + kTotalViewHeight), scrollView->frame().size.width, kTotalViewHeight));
    control->scrollView_ = scrollView;
    control->originalContentInset_ = inset;
    control->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    // The scroll view owns the control from here on, while the control keeps only weak references
    // back, so the two do not form a cycle.
    scrollView->addSubview(control);
    control->observe(*scrollView);

    const cg::Rect f = control->frame();
    control->activity_ = activityView;
    if (!control->activity_)
        control->activity_ = ui::ActivityIndicatorView::withStyle(ui::ActivityIndicatorViewStyle::Gray);
    control->activity_->setCenter({std::floor(f.size.width / 2), std::floor(f.size.height / 2)});
    control->activity_->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin |
                                            ui::ViewAutoresizingFlexibleRightMargin);
    control->activity_->setAlpha(0);
    if (auto* spinner = ns::as<ui::ActivityIndicatorView>(control->activity_)) spinner->startAnimating();
    control->addSubview(control->activity_);

    control->tintColor_ = ui::Color::colorWithRed(155 / 255.0, 162 / 255.0, 172 / 255.0, 1);
    auto& shape = control->shapeLayer_;
    shape = ui::ShapeLayer::layer();
    shape->setFillColor(control->tintColor_->CGColor());
    shape->setStrokeColor(darkGrey(0.5));
    shape->setLineWidth(0.5);
    shape->setShadowColor(cg::Color::makeGray(0, 1));
    shape->setShadowOffset({0, 1});
    shape->setShadowOpacity(0.4);
    shape->setShadowRadius(0.5);
    control->layer()->addSublayer(shape);
    auto& arrow = control->arrowLayer_;
    arrow = ui::ShapeLayer::layer();
    arrow->setStrokeColor(darkGrey(0.5));
    arrow->setLineWidth(0.5);
    arrow->setFillColor(cg::Color::makeGray(1, 1));
    // As sublayers of the drop, the arrow and the highlight move, fade and hide with it.
    shape->addSublayer(arrow);
    auto& highlight = control->highlightLayer_;
    highlight = ui::ShapeLayer::layer();
    highlight->setFillColor(cg::Color::makeGray(1, 0.2));
    shape->addSublayer(highlight);
    return control;
}

ZDRefreshControl::~ZDRefreshControl() { stopObserving(); }

void ZDRefreshControl::observe(ui::ScrollView& scrollView) {
    observerToken_ = std::make_shared<ns::Object>();
    // Kept apart from scrollView_, which a setter can replace: removal must go to the view the
    // token was registered with.
    observed_ = std::static_pointer_cast<ui::ScrollView>(scrollView.shared_from_this());
    // The scroll view holds the blocks, so a strong reference in them would keep the control alive
    // for as long as it observes.
    ns::Weak<ZDRefreshControl> weakSelf = std::static_pointer_cast<ZDRefreshControl>(shared_from_this());
    scrollView.addObserver(observerToken_, "contentOffset", ns::kKeyValueObservingOptionNew,
                           [weakSelf](const std::string&, const ns::Ref<ns::Dictionary>&) {
                               if (auto self = weakSelf.lock()) self->offsetChanged();
                           });
    scrollView.addObserver(observerToken_, "contentInset", ns::kKeyValueObservingOptionNew,
                           [weakSelf](const std::string&, const ns::Ref<ns::Dictionary>&) {
                               if (auto self = weakSelf.lock()) self->insetChanged();
                           });
}

void ZDRefreshControl::stopObserving() {
    // Runs both on leaving the superview and on destruction; the missing token makes the second
    // call do nothing.
    if (!observerToken_) return;
    if (auto observed = observed_.lock()) observed->removeObserver(observerToken_);
    observerToken_.reset();
    observed_.reset();
}

void ZDRefreshControl::willMoveToSuperview(ui::View* newSuperview) {
    Control::willMoveToSuperview(newSuperview);
    if (newSuperview) return;
    stopObserving();
    scrollView_.reset();
}

void ZDRefreshControl::setTintColor(const ns::Ref<ui::Color>& c) {
    tintColor_ = c;
    shapeLayer_->setFillColor(c ? c->CGColor() : nullptr);
}

int ZDRefreshControl::activityIndicatorViewStyle() const {
    auto* spinner = ns::as<ui::ActivityIndicatorView>(activity_);
    return spinner ? int(spinner->activityIndicatorViewStyle()) : 0;
}

void ZDRefreshControl::setActivityIndicatorViewStyle(int style) {
    auto* spinner = ns::as<ui::ActivityIndicatorView>(activity_);
    if (!spinner) return;
    if (style < 0 || style > 2) {
        cg::logLine("gum-drop refresh control: no activity indicator style " + std::to_string(style));
        return;
    }
    spinner->setActivityIndicatorViewStyle(ui::ActivityIndicatorViewStyle(style));
}

ns::Ref<ui::Color> ZDRefreshControl::activityIndicatorViewColor() const {
    auto* spinner = ns::as<ui::ActivityIndicatorView>(activity_);
    return spinner ? spinner->color() : nullptr;
}

void ZDRefreshControl::setActivityIndicatorViewColor(const ns::Ref<ui::Color>& c) {
    if (auto* spinner = ns::as<ui::ActivityIndicatorView>(activity_)) spinner->setColor(c);
}

void ZDRefreshControl::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    shapeLayer_->setHidden(!enabled);
}

void ZDRefreshControl::setInsetIgnoringChange(ui::ScrollView& scrollView, const ui::EdgeInsets& inset) {
    const bool was = ignoreInset_;
    ignoreInset_ = true;
    scrollView.setContentInset(inset);
    // Restores the earlier flag rather than clearing it, so a call made while changes are already
    // ignored does not switch that off early.
    ignoreInset_ = was;
}

void ZDRefreshControl::insetChanged() {
    if (ignoreInset_) return;
    auto scrollView = scrollView_.lock();
    if (!scrollView) return;
    // A change from outside becomes the new resting inset. With a top of 64 the control goes to y
    // = -464, which puts its lower edge at -64, the content offset at rest.
    originalContentInset_ = scrollView->contentInset();
    setFrame(cg::makeRect(0, -(originalContentInset_.top + kTotalViewHeight), scrollView->frame().size.width,
                          kTotalViewHeight));
}

void ZDRefreshControl::offsetChanged() {
    if (!isEnabled() || ignoreOffset_) return;
    auto scrollView = scrollView_.lock();
    if (!scrollView) return;
    // Measured from rest, negative while pulled down: with an inset of 64, a content offset of -94
    // gives -30.
    const double offset = scrollView->contentOffset().y + originalContentInset_.top;
    if (!std::isfinite(offset)) return;
    // The value-changed action sent from drawDrop may make the owner drop the control; this
    // reference holds it until the call returns.
    auto keep = shared_from_this();
    if (refreshing_) return followWhileRefreshing(*scrollView, offset);

    bool dontDraw = false;
    // Not armed: a pull left over from the last refresh stays undrawn until the content is back at
    // rest.
    if (!canRefresh_) {
        if (offset >= 0) {
            canRefresh_ = true;
            didSetInset_ = false;
        } else {
            dontDraw = true;
        }
    } else if (offset >= 0) {
        dontDraw = true;
    }
    // Content coming back down from above on its own (a fling ending at the top) must not arm a pull.
    if (offset > 0 && offset < lastOffset_ && !scrollView->isTracking()) {
        // With offsets 40, 25, -3 the step to 25 disarms, so -3 draws nothing. Landing on 0 arms
        // again.
        canRefresh_ = false;
        dontDraw = true;
    }
    lastOffset_ = offset;
    if (dontDraw) return clearDrawing();
    drawDrop(*scrollView, offset);
}

void ZDRefreshControl::clearDrawing() {
    drawnShape_ = {};
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    shapeLayer_->setPath(nullptr);
    shapeLayer_->setShadowPath(nullptr);
    arrowLayer_->setPath(nullptr);
    highlightLayer_->setPath(nullptr);
    ui::Transaction::commit();
}

bool ZDRefreshControl::findSectionHeaders(ui::ScrollView& scrollView) const {
    auto* table = dynamic_cast<ui::TableView*>(&scrollView);
    if (!table) return false;
    for (long s = 0; s < table->numberOfSections(); ++s)
        if (table->rectForHeaderInSection(s).size.height != 0) return true;
    return false;
}

void ZDRefreshControl::followWhileRefreshing(ui::ScrollView& scrollView, double offset) {
    if (offset == 0) return;
    const cg::Rect f = frame();
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    // Cancels the content's own movement so that the drop fades in place: the shift is 1 at the
    // snap offset of -96 and 53 at -44, while the content travels the same 52 points.
    shapeLayer_->setPosition({0, offset + kMaxStretch + kOpenedViewHeight});
    ui::Transaction::commit();
    // Stays 22 points below the scroll view's top edge while the pull is deeper than the 44-point
    // band, then rests in the band's middle: y is 326 at offset -96 and 378 from -44 on.
    activity_->setCenter({std::floor(f.size.width / 2), std::min(offset + f.size.height + kOpenedViewHeight / 2,
                                                                 f.size.height - kOpenedViewHeight / 2)});

    // Setting the inset can itself move the offset and report both changes; the flags keep those
    // reports from re-entering here or replacing the resting inset.
    ignoreInset_ = ignoreOffset_ = true;
    ui::EdgeInsets inset = originalContentInset_;
    if (offset < 0 && offset >= -kOpenedViewHeight) {
        if (!scrollView.isDragging()) {
            if (!didSetInset_) {
                didSetInset_ = true;
                hasSectionHeaders_ = findSectionHeaders(scrollView);
            }
            // Section headers pin at the inset, so with headers the inset follows the offset: at
            // -30 it is 30 above its resting value, and the headers stay with their rows instead
            // of hanging 44 down. Without headers the band is simply held 44 high.
            inset.top =
                hasSectionHeaders_ ? originalContentInset_.top - offset : originalContentInset_.top + kOpenedViewHeight;
            scrollView.setContentInset(inset);
        } else if (didSetInset_ && hasSectionHeaders_) {
            inset.top = originalContentInset_.top - offset;
            scrollView.setContentInset(inset);
        }
    } else if (offset > 0 && hasSectionHeaders_) {
        // Scrolled past the top, headers must pin at the resting edge, so the extra inset is taken
        // back.
        scrollView.setContentInset(inset);
    }
    ignoreInset_ = ignoreOffset_ = false;
}

void ZDRefreshControl::drawDrop(ui::ScrollView&, double offset) {
    // The pull is free for 43 points, then stretches for 53; p runs from 1, relaxed, to 0,
    // snapped. At offset -69.5 the shift is 26.5, so p is 0.5 and the radii are 14.25 above and
    // 9.5 below.
    const double shift = std::max(0.0, -(offset + kMinTopPadding));
    const double distance = std::min(std::abs(shift), kMaxStretch);
    const double p = 1 - distance / kMaxStretch;
    const double topRadius = 12.5 + 3.5 * p, bottomRadius = 3 + 13 * p;
    const double topSpacing = 9 - 4 * p, bottomSpacing = 4 + 2 * p;
    const double arrowRadius = 5 + 2 * p, arrowSize = 2 + p;
    const cg::Rect b = bounds();
    const double x = std::floor(b.size.width / 2);
    cg::Point bottom{x, b.size.height - bottomSpacing - bottomRadius};
    // Up to a pull of 43 both centres coincide at y = 378 and the drop is a circle of radius 16.
    // Beyond that the top follows the scroll view's edge while the tail stays near the control's
    // lower edge.
    const cg::Point top{x, distance == 0 ? bottom.y : offset + b.size.height + topSpacing + topRadius};
    const bool triggered = p == 0;
    if (triggered) bottom.y -= std::abs(shift) - kMaxStretch;
    // Short of the stretch the drop keeps its shape while the finger moves: the paths already set stay.
    const std::array<double, 6> shape{top.x, top.y, bottom.y, topRadius, bottomRadius, b.size.width};
    if (!triggered && drawnShape_ == shape && shapeLayer_->path()) return;
    drawnShape_ = triggered ? std::array<double, 6>{} : shape;

    auto drop = cg::Path::create();
    // With y pointing down and this flag set, the arc from 0 to pi passes over the top. The
    // outline then runs down the left side, round the tail and up the right.
    drop->addArc(top.x, top.y, topRadius, 0, kPi, true);
    const cg::Point leftTop{top.x - topRadius, top.y}, leftBottom{bottom.x - bottomRadius, bottom.y};
    const double dy = bottom.y - top.y;
    // Both control points lie a fifth of the way down, one near the head's edge and one near the
    // tail's, which narrows the drop just under its head.
    drop->addCurveToPoint(leftTop.x + 0.1 * (leftBottom.x - leftTop.x), top.y + 0.2 * dy,
                          leftTop.x + 0.9 * (leftBottom.x - leftTop.x), top.y + 0.2 * dy, leftBottom.x, leftBottom.y);
    drop->addArc(bottom.x, bottom.y, bottomRadius, kPi, 0, true);
    const cg::Point rightTop{top.x + topRadius, top.y}, rightBottom{bottom.x + bottomRadius, bottom.y};
    drop->addCurveToPoint(rightTop.x + 0.9 * (rightBottom.x - rightTop.x), top.y + 0.2 * dy,
                          rightTop.x + 0.1 * (rightBottom.x - rightTop.x), top.y + 0.2 * dy, rightTop.x, rightTop.y);
    drop->closeSubpath();

    if (!triggered) {
        // The drop follows the finger frame by frame: no implicit animation trails behind it.
        ui::Transaction::begin();
        ui::Transaction::setDisableActions(true);
        shapeLayer_->setPath(drop);
        shapeLayer_->setShadowPath(drop);

        // The arrow is three quarters of a ring of middle radius r and thickness s, with its head
        // at 12 o'clock pointing right. Relaxed, r is 7 and s is 3: edges at 8.5 and 5.5, a head 9
        // high and 6 wide.
        const double r = arrowRadius, s = arrowSize, y0 = top.y - (r + s / 2);
        auto arrow = cg::Path::create();
        arrow->addArc(top.x, top.y, r + s / 2, 0, 3 * kPi / 2, false);
        arrow->addLineToPoint(x, y0 - s);
        arrow->addLineToPoint(x + 2 * s, y0 + s / 2);
        arrow->addLineToPoint(x, y0 + 2 * s);
        arrow->addLineToPoint(x, y0 + s);
        arrow->addArc(top.x, top.y, r - s / 2, 3 * kPi / 2, 0, true);
        arrow->closeSubpath();
        arrowLayer_->setPath(arrow);
        arrowLayer_->setFillRule(ui::kFillRuleEvenOdd);

        auto highlight = cg::Path::create();
        // The upper edge and the same arc 1.25 lower enclose a thin crescent.
        highlight->addArc(top.x, top.y, topRadius, 0, kPi, true);
        highlight->addArc(top.x, top.y + 1.25, topRadius, kPi, 0, false);
        highlightLayer_->setPath(highlight);
        highlightLayer_->setFillRule(ui::kFillRuleNonZero);
        ui::Transaction::commit();
        return;
    }

    // The snap: the drop shrinks to a bead and fades, the activity view grows in its place.
    auto bead = circle(top, 5.6);
    addKeptAnimation(*shapeLayer_, "path", bead, 0.15);
    addKeptAnimation(*shapeLayer_, "shadowPath", bead, 0.15);
    fadeOut(*shapeLayer_, 0.1, 0.1);
    fadeOut(*arrowLayer_, 0.1);
    fadeOut(*highlightLayer_, 0.1);
    activity_->setTransform(cg::affineTransformMakeScale(0.1, 0.1));
    ns::Weak<ui::View> weakActivity = activity_;
    ui::ViewAnimation::animate(0.2, 0.15, ui::ViewAnimationOptionCurveLinear, [weakActivity] {
        if (auto a = weakActivity.lock()) {
            a->setAlpha(1);
            a->setTransform(cg::kAffineTransformIdentity);
        }
    });
    // State first, event last: a handler may call endRefreshing right away, which does nothing
    // unless refreshing_ is already true. Set after the event, the flag would then stay on.
    refreshing_ = true;
    ++refreshGeneration_;
    canRefresh_ = false;
    sendActionsForControlEvents(ui::ControlEventValueChanged);
}

void ZDRefreshControl::beginRefreshing() {
    if (refreshing_) return;
    for (auto* l : {static_cast<ui::Layer*>(shapeLayer_.get()), static_cast<ui::Layer*>(arrowLayer_.get()),
                    static_cast<ui::Layer*>(highlightLayer_.get())})
        fadeOut(*l, 0.0001);
    // At once, also over the fade of an end still running.
    activity_->layer()->removeAllAnimations();
    activity_->setAlpha(1);
    activity_->setTransform(cg::kAffineTransformIdentity);
    if (auto scrollView = scrollView_.lock()) {
        // A new inset may shift the content; putting the old offset back leaves the scroll
        // position as it was.
        const cg::Point offset = scrollView->contentOffset();
        ui::EdgeInsets inset = originalContentInset_;
        inset.top += kOpenedViewHeight;
        setInsetIgnoringChange(*scrollView, inset);
        scrollView->setContentOffset(offset, false);
    }
    refreshing_ = true;
    ++refreshGeneration_;
    canRefresh_ = false;
}

void ZDRefreshControl::endRefreshing() {
    if (!refreshing_) return;
    // Cleared before the inset shrinks, so offset changes on the way take the unarmed path, as
    // canRefresh_ is still false, and draw nothing below zero.
    refreshing_ = false;
    // If refresh 3 ends and refresh 4 begins within the animation, the completion compares 3 with
    // 4 and leaves everything alone.
    const unsigned generation = refreshGeneration_;
    ns::Weak<ZDRefreshControl> weakSelf = std::static_pointer_cast<ZDRefreshControl>(shared_from_this());
    ui::ViewAnimation::animate(
        0.4,
        [this] {
            if (auto scrollView = scrollView_.lock()) setInsetIgnoringChange(*scrollView, originalContentInset_);
            activity_->setAlpha(0);
            activity_->setTransform(cg::affineTransformMakeScale(0.1, 0.1));
        },
        [weakSelf, generation](bool) {
            auto self = weakSelf.lock();
            // A refresh that began while this end animated owns the band and the layers now.
            if (!self || self->refreshGeneration_ != generation) return;
            for (auto* l : {self->shapeLayer_.get(), self->arrowLayer_.get(), self->highlightLayer_.get()}) {
                // Taking off the kept fades brings back full opacity, so the paths go too, or the
                // old drop would show again.
                l->removeAllAnimations();
                l->setPath(nullptr);
            }
            self->shapeLayer_->setShadowPath(nullptr);
            self->shapeLayer_->setPosition({0, 0});
            if (auto scrollView = self->scrollView_.lock()) scrollView->setContentInset(self->originalContentInset_);
        });
}
