/*
 * Shows a dimmed full-size view with a panel of buttons that slides up from the bottom edge, and
 * reports each stage to a delegate. Taps on a button, and taps outside the panel when there is a
 * cancel button, go through buttonPressed, which tells the delegate and then dismisses; a
 * dismissal from code skips the click callback. Both end in finishDismissal, at once or after the
 * slide. The flags visible_ and dismissing_ guard every step, so a sheet is shown once at a time
 * and dismissed once per showing. Button indices follow the order of adding and never change.
 */
#include "platform/ui/ActionSheet.h"

#include <cmath>

#include "platform/ns/Log.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewAnimation.h"

namespace ui {

namespace {
constexpr double kMargin = 10;
constexpr double kButtonHeight = 44;
constexpr double kGap = 8;
}  // namespace

// Buttons are added destructive first, then the others, then cancel. With one destructive, two
// other and a cancel title the indices are 0, 1 and 2, and 3. Each special index is set from the
// value addButtonWithTitle returns, because the setters reject an index whose button does not
// exist yet.
ns::Ref<ActionSheet> ActionSheet::sheetWithTitle(const std::optional<std::string>& title,
                                                 const std::shared_ptr<ActionSheetDelegate>& delegate,
                                                 const std::optional<std::string>& cancelButtonTitle,
                                                 const std::optional<std::string>& destructiveButtonTitle,
                                                 const std::vector<std::string>& otherButtonTitles) {
    auto s = makeView<ActionSheet>(cg::Rect{});
    s->setTitle(title);
    s->setDelegate(delegate);
    if (destructiveButtonTitle) s->setDestructiveButtonIndex(s->addButtonWithTitle(*destructiveButtonTitle));
    for (auto& t : otherButtonTitles) s->addButtonWithTitle(t);
    if (cancelButtonTitle) s->setCancelButtonIndex(s->addButtonWithTitle(*cancelButtonTitle));
    return s;
}

void ActionSheet::initWithFrame(const cg::Rect& frame) {
    View::initWithFrame(frame);
    setBackgroundColor(Color::colorWithWhite(0, 0.4));
    sheet_ = makeView<View>(cg::Rect{});
    sheet_->setBackgroundColor(Color::clearColor());
    addSubview(sheet_);
    titleLabel_ = makeView<Label>(cg::Rect{});
    titleLabel_->setFont(Font::systemFontOfSize(13));
    titleLabel_->setTextColor(Color::colorWithWhite(0.45, 1));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setBackgroundColor(Color::colorWithWhite(0.97, 1));
    sheet_->addSubview(titleLabel_);
}

void ActionSheet::setTitle(const std::optional<std::string>& t) {
    title_ = t;
    titleLabel_->setText(t.value_or(""));
    setNeedsLayout();
}

long ActionSheet::addButtonWithTitle(const std::string& title) {
    long index = numberOfButtons();
    auto b = Button::buttonWithType(ButtonType::Custom);
    b->setTitle(title, ControlStateNormal);
    b->setBackgroundColor(Color::colorWithWhite(0.97, 1));
    b->setTag(index);
    // The sheet owns the button and the button owns this handler, so a strong reference here would
    // form a cycle and keep the sheet alive for good.
    std::weak_ptr<View> weak = std::static_pointer_cast<View>(shared_from_this());
    b->addTarget(nullptr, "buttonPressed:", ControlEventTouchUpInside, [weak, index](Control&, Event*) {
        if (auto me = std::static_pointer_cast<ActionSheet>(weak.lock())) me->buttonPressed(index);
    });
    buttons_.push_back(b);
    sheet_->addSubview(b);
    refreshButtonLooks();
    return index;
}

std::optional<std::string> ActionSheet::buttonTitleAtIndex(long index) const {
    if (index < 0 || index >= numberOfButtons()) return std::nullopt;
    return buttons_[index]->titleForState(ControlStateNormal);
}

void ActionSheet::setCancelButtonIndex(long index) {
    // Out-of-range values become -1, meaning no such button, so later code can index buttons_
    // after checking only for a non-negative value.
    cancelButtonIndex_ = (index >= 0 && index < numberOfButtons()) ? index : -1;
    refreshButtonLooks();
}

void ActionSheet::setDestructiveButtonIndex(long index) {
    destructiveButtonIndex_ = (index >= 0 && index < numberOfButtons()) ? index : -1;
    refreshButtonLooks();
}

// In a sheet with destructive 0, others 1 and 2, and cancel 3 this gives 1; it gives -1 when every
// button has a special role or there are none.
long ActionSheet::firstOtherButtonIndex() const {
    for (long i = 0; i < numberOfButtons(); ++i)
        if (i != cancelButtonIndex_ && i != destructiveButtonIndex_) return i;
    return -1;
}

void ActionSheet::setActionSheetStyle(ActionSheetStyle s) {
    style_ = s;
    refreshButtonLooks();
}

// Restyles every button from scratch, so it can run after any change of style, role or button
// count. The red destructive title overrides the style's title colour, and the cancel button
// differs only in its bold font.
void ActionSheet::refreshButtonLooks() {
    const bool black = style_ == ActionSheetStyle::BlackOpaque || style_ == ActionSheetStyle::BlackTranslucent;
    const double alpha = style_ == ActionSheetStyle::BlackTranslucent ? 0.7 : 1;
    auto background = black ? Color::colorWithWhite(0, alpha) : Color::colorWithWhite(0.97, 1);
    titleLabel_->setBackgroundColor(background);
    titleLabel_->setTextColor(black ? Color::colorWithWhite(0.8, 1) : Color::colorWithWhite(0.45, 1));
    for (long i = 0; i < numberOfButtons(); ++i) {
        auto& b = buttons_[i];
        b->setBackgroundColor(background);
        auto title = black ? Color::whiteColor() : tintColor();
        b->setTitleColor(i == destructiveButtonIndex_ ? Color::colorWithRed(1, 0.23, 0.19, 1) : title,
                         ControlStateNormal);
        b->titleLabel()->setFont(i == cancelButtonIndex_ ? Font::boldSystemFontOfSize(20) : Font::systemFontOfSize(20));
    }
    setNeedsLayout();
}

// Must agree with the positions layoutSubviews hands out. Without a title, three buttons including
// cancel need 8 + 3 * 44 + 8 = 148 points: one gap below the last button and one above cancel.
double ActionSheet::sheetHeight() const {
    double h = kGap;
    if (!titleLabel_->text().empty()) h += std::ceil(titleLabel_->sizeThatFits({bounds().size.width, 1e6}).height) + 24;
    h += kButtonHeight * static_cast<double>(buttons_.size());
    if (cancelButtonIndex_ >= 0) h += kGap;
    return h;
}

void ActionSheet::layoutSubviews() {
    auto b = bounds();
    double width = std::max(0.0, b.size.width - 2 * kMargin);
    double h = sheetHeight();
    // In bounds of 320 by 480 the 148-point panel gets the frame (10, 332, 300, 148), flush with
    // the bottom edge.
    sheet_->setFrame(cg::makeRect(kMargin, b.size.height - h, width, h));
    double y = 0;
    if (!titleLabel_->text().empty()) {
        double th = std::ceil(titleLabel_->sizeThatFits({width, 1e6}).height) + 24;
        titleLabel_->setFrame(cg::makeRect(0, 0, width, th));
        y = th;
    } else {
        titleLabel_->setFrame(cg::Rect{});
    }
    // The cancel button sits apart at the bottom whatever its index.
    for (long i = 0; i < numberOfButtons(); ++i) {
        if (i == cancelButtonIndex_) continue;
        // Half a point is left uncovered under each row as a dividing line, while y still moves by
        // the full 44.
        buttons_[i]->setFrame(cg::makeRect(0, y, width, kButtonHeight - 0.5));
        y += kButtonHeight;
    }
    // For those three buttons, rows start at 0 and 44, y ends at 88 and cancel sits at 96 to 140,
    // leaving 8 points below it.
    if (cancelButtonIndex_ >= 0)
        buttons_[cancelButtonIndex_]->setFrame(cg::makeRect(0, y + kGap, width, kButtonHeight));
}

void ActionSheet::showInView(View* view) {
    if (visible_) {
        ns::log("action sheet: shown while already on screen; ignored");
        return;
    }
    auto keep = std::static_pointer_cast<View>(shared_from_this());
    // Set before the delegate is told, so a second show from inside that callback is ignored.
    visible_ = true;
    dismissing_ = false;
    if (auto d = delegate()) d->willPresentActionSheet(*this);
    host_.attach(keep, view ? view->window() : nullptr);
    // Layout has to run now, because the frame read next is the slide's resting position.
    setNeedsLayout();
    layoutIfNeeded();
    // Slides up from below the bottom edge.
    auto end = sheet_->frame();
    auto start = end;
    start.origin.y = bounds().size.height;
    sheet_->setFrame(start);
    std::weak_ptr<View> weak = keep;
    ViewAnimation::animate(
        kSlideDuration, [this, end] { sheet_->setFrame(end); },
        [weak](bool) {
            // The weak pointer lets the sheet go away during the slide. If a dismissal has begun
            // by the time the slide ends, the delegate is not told that the sheet was presented.
            auto me = std::static_pointer_cast<ActionSheet>(weak.lock());
            if (me && me->visible_ && !me->dismissing_)
                if (auto d = me->delegate()) d->didPresentActionSheet(*me);
        });
}

// For callers dismissing from code: the delegate gets the will and did dismiss callbacks but no
// click callback.
void ActionSheet::dismissWithClickedButtonIndex(long buttonIndex, bool animated) {
    if (!visible_ || dismissing_) {
        ns::log("action sheet: dismissed while not on screen (dismissed twice?); ignored");
        return;
    }
    dismiss(buttonIndex, animated);
}

bool ActionSheet::pressButtonAtIndexForTesting(long index) {
    if (!visible_ || dismissing_ || index < 0 || index >= numberOfButtons()) return false;
    // Fires the button's own event rather than calling buttonPressed, so a test takes the same
    // route as a tap.
    buttons_[index]->sendActionsForControlEvents(ControlEventTouchUpInside);
    return true;
}

void ActionSheet::touchesEnded(const TouchSet& touches, Event* event) {
    // The sheet's frame and the touch location are both in this view's coordinates. Without a
    // cancel button an outside tap does not dismiss.
    if (!touches.empty() && cancelButtonIndex_ >= 0 &&
        !cg::rectContainsPoint(sheet_->frame(), touches.front()->locationInView(this))) {
        buttonPressed(cancelButtonIndex_);
        return;
    }
    View::touchesEnded(touches, event);
}

void ActionSheet::buttonPressed(long index) {
    if (!visible_ || dismissing_) return;
    // The delegate may drop the last outside reference to the sheet, so this one keeps it alive
    // until the method returns.
    auto keep = shared_from_this();
    if (auto d = delegate()) d->actionSheetClickedButtonAtIndex(*this, index);
    // The delegate may already have dismissed the sheet from its click callback; the second check
    // prevents a repeat.
    if (visible_ && !dismissing_) dismiss(index, true);
}

void ActionSheet::dismiss(long buttonIndex, bool animated) {
    auto keep = std::static_pointer_cast<ActionSheet>(shared_from_this());
    // Set before the callback and held during the slide, so further taps and dismiss calls are
    // ignored meanwhile.
    dismissing_ = true;
    if (auto d = delegate()) d->actionSheetWillDismissWithButtonIndex(*this, buttonIndex);
    if (!animated) {
        finishDismissal(buttonIndex);
        return;
    }
    auto gone = sheet_->frame();
    gone.origin.y = bounds().size.height;
    // The completion holds a strong reference, so the sheet lives until the final callback has
    // been sent.
    ViewAnimation::animate(
        kSlideDuration, [this, gone] { sheet_->setFrame(gone); },
        [keep, buttonIndex](bool) { keep->finishDismissal(buttonIndex); });
}

void ActionSheet::finishDismissal(long buttonIndex) {
    if (!visible_) return;
    auto keep = shared_from_this();
    host_.detach(*this);
    // Both flags are reset before the last callback, so the delegate may show the same sheet again
    // from there.
    visible_ = false;
    dismissing_ = false;
    if (auto d = delegate()) d->actionSheetDidDismissWithButtonIndex(*this, buttonIndex);
}

}  // namespace ui
