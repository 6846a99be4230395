/*
 * Builds a box of labels, text fields and buttons over a dimming view and takes it through
 * showing, pressing and dismissal. Two flags carry the state: visible_ holds from show until the
 * view has been detached, and dismissing_ marks the time in which it is going away. A button press
 * and a dismissal from code meet in dismiss, which ends in finishDismissal, at once or after the
 * fade. Titles, buttons and fields go into the box made by initWithFrame, so that must have run
 * first. Changes to them only ask for layout, and layoutSubviews then works out the frames afresh.
 */
#include "platform/ui/AlertView.h"

#include <algorithm>
#include <cmath>

#include "platform/ns/Exception.h"
#include "platform/ns/Log.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ViewAnimation.h"

namespace ui {

namespace {
constexpr double kPadding = 16;
constexpr double kFieldHeight = 30;
constexpr double kButtonHeight = 44;
constexpr double kGap = 8;

std::size_t fieldCountFor(AlertViewStyle s) {
    switch (s) {
        case AlertViewStyle::Default:
            return 0;
        case AlertViewStyle::SecureTextInput:
        case AlertViewStyle::PlainTextInput:
            return 1;
        case AlertViewStyle::LoginAndPasswordInput:
            return 2;
    }
    // Reached only by a number cast to the enum that matches no case; it gets no fields.
    return 0;
}
}  // namespace

ns::Ref<AlertView> AlertView::alertWithTitle(const std::optional<std::string>& title,
                                             const std::optional<std::string>& message,
                                             const std::shared_ptr<AlertViewDelegate>& delegate,
                                             const std::optional<std::string>& cancelButtonTitle,
                                             const std::vector<std::string>& otherButtonTitles) {
    // An empty frame will do: attach gives the view its host's bounds when it is shown.
    auto a = makeView<AlertView>(cg::Rect{});
    a->setTitle(title);
    a->setMessage(message);
    a->setDelegate(delegate);
    // With a cancel title and two others the indices are 0, 1 and 2, cancel being 0. Without one,
    // the others start at 0 and cancelButtonIndex_ stays -1.
    if (cancelButtonTitle) a->cancelButtonIndex_ = a->addButtonWithTitle(*cancelButtonTitle);
    for (auto& t : otherButtonTitles) a->addButtonWithTitle(t);
    return a;
}

void AlertView::initWithFrame(const cg::Rect& frame) {
    View::initWithFrame(frame);
    setBackgroundColor(Color::colorWithWhite(0, 0.4));
    box_ = makeView<View>(cg::Rect{});
    box_->setBackgroundColor(Color::colorWithWhite(0.97, 1));
    box_->layer()->setCornerRadius(7);
    // The buttons reach the box's edges, so clipping is what keeps their corners inside the
    // rounded ones.
    box_->setClipsToBounds(true);
    addSubview(box_);
    titleLabel_ = makeView<Label>(cg::Rect{});
    titleLabel_->setFont(Font::boldSystemFontOfSize(17));
    messageLabel_ = makeView<Label>(cg::Rect{});
    messageLabel_->setFont(Font::systemFontOfSize(13));
    for (auto& l : {titleLabel_, messageLabel_}) {
        l->setTextAlignment(TextAlignment::Center);
        // Zero means no limit on lines, so long text wraps and layoutSubviews makes room for it.
        l->setNumberOfLines(0);
        l->setBackgroundColor(Color::clearColor());
        box_->addSubview(l);
    }
}

void AlertView::setTitle(const std::optional<std::string>& t) {
    title_ = t;
    titleLabel_->setText(t.value_or(""));
    setNeedsLayout();
}

void AlertView::setMessage(const std::optional<std::string>& m) {
    message_ = m;
    messageLabel_->setText(m.value_or(""));
    setNeedsLayout();
}

long AlertView::addButtonWithTitle(const std::string& title) {
    // Taken before the button is appended, so it equals the button's place in buttons_. Buttons
    // are not removed or reordered, which keeps the index captured below valid.
    long index = numberOfButtons();
    auto b = Button::buttonWithType(ButtonType::Custom);
    b->setTitle(title, ControlStateNormal);
    b->setTitleColor(tintColor(), ControlStateNormal);
    b->setTitleColor(Color::colorWithWhite(0.6, 1), ControlStateHighlighted);
    b->setTag(index);
    // The alert owns the button and the button owns its action, so a strong reference here would
    // be a cycle. shared_from_this also needs the alert to be held by a shared pointer already.
    std::weak_ptr<View> weak = std::static_pointer_cast<View>(shared_from_this());
    b->addTarget(nullptr, "buttonPressed:", ControlEventTouchUpInside, [weak, index](Control&, Event*) {
        if (auto me = std::static_pointer_cast<AlertView>(weak.lock())) me->buttonPressed(index);
    });
    buttons_.push_back(b);
    box_->addSubview(b);
    setNeedsLayout();
    return index;
}

std::optional<std::string> AlertView::buttonTitleAtIndex(long index) const {
    if (index < 0 || index >= numberOfButtons()) return std::nullopt;
    return buttons_[index]->titleForState(ControlStateNormal);
}

void AlertView::setCancelButtonIndex(long index) {
    // An index is checked against the buttons present now, so add the button before naming it; one
    // out of range clears the setting to -1.
    cancelButtonIndex_ = (index >= 0 && index < numberOfButtons()) ? index : -1;
}

long AlertView::firstOtherButtonIndex() const {
    for (long i = 0; i < numberOfButtons(); ++i)
        if (i != cancelButtonIndex_) return i;
    return -1;
}

void AlertView::setAlertViewStyle(AlertViewStyle style) {
    style_ = style;
    rebuildFields();
}

void AlertView::rebuildFields() {
    // The old fields go with whatever was typed in them, even when the same style is set again.
    // Pointers got earlier from textFieldAtIndex must not be used after this.
    for (auto& f : fields_) f->removeFromSuperview();
    fields_.clear();
    for (std::size_t i = 0; i < fieldCountFor(style_); ++i) {
        auto f = makeView<TextField>(cg::Rect{});
        f->setBorderStyle(TextBorderStyle::Line);
        f->setBackgroundColor(Color::whiteColor());
        f->setFont(Font::systemFontOfSize(13));
        bool login = style_ == AlertViewStyle::LoginAndPasswordInput;
        if (login) f->setPlaceholder(i == 0 ? "Login" : "Password");
        // Hidden typing is for the single secure field or the second field of the login pair.
        f->setSecureTextEntry(style_ == AlertViewStyle::SecureTextInput || (login && i == 1));
        fields_.push_back(f);
        box_->addSubview(f);
    }
    setNeedsLayout();
}

TextField* AlertView::textFieldAtIndex(long index) const {
    // The default style has no fields, so even index 0 raises there.
    if (index < 0 || index >= static_cast<long>(fields_.size()))
        throw ns::Exception(ns::kRangeException, "textFieldIndex (" + std::to_string(index) +
                                                     ") is outside of the bounds of the array of text fields");
    return fields_[index].get();
}

void AlertView::show() {
    if (visible_) {
        ns::log("alert view: shown while already on screen; ignored");
        return;
    }
    auto keep = std::static_pointer_cast<View>(shared_from_this());
    // Set before the delegate hears of it, so a nested call to show from willPresentAlertView is
    // ignored.
    visible_ = true;
    dismissing_ = false;
    if (auto d = delegate()) d->willPresentAlertView(*this);
    // No preferred window is passed, so the host makes one at the alert level, which is key while
    // the alert shows.
    host_.attach(keep);
    // Comes after attach, since a field has to be in a window to take the keyboard.
    if (!fields_.empty()) fields_.front()->becomeFirstResponder();
    setNeedsLayout();
    layoutIfNeeded();  // after the keyboard has come up: the box centres above it
    // Only the box fades in; the dimmed background is there at once.
    box_->setAlpha(0);
    std::weak_ptr<View> weak = keep;
    // The alert may be dismissed before the fade ends. The completion therefore holds it weakly
    // and leaves out didPresentAlertView when it is gone or going.
    ViewAnimation::animate(
        kFadeDuration, [this] { box_->setAlpha(1); },
        [weak](bool) {
            auto me = std::static_pointer_cast<AlertView>(weak.lock());
            if (me && me->visible_ && !me->dismissing_)
                if (auto d = me->delegate()) d->didPresentAlertView(*me);
        });
}

void AlertView::dismissWithClickedButtonIndex(long buttonIndex, bool animated) {
    if (!visible_ || dismissing_) {
        ns::log("alert view: dismissed while not on screen (dismissed twice?); ignored");
        return;
    }
    dismiss(buttonIndex, animated);
}

bool AlertView::pressButtonAtIndexForTesting(long index) {
    if (!visible_ || dismissing_ || index < 0 || index >= numberOfButtons()) return false;
    buttons_[index]->sendActionsForControlEvents(ControlEventTouchUpInside);
    return true;
}

void AlertView::buttonPressed(long index) {
    if (!visible_ || dismissing_) return;  // a late tap on a box that is going away
    // The delegate may drop the last outside reference during the call, and the flags are read
    // after it.
    auto keep = shared_from_this();
    if (auto d = delegate()) d->alertViewClickedButtonAtIndex(*this, index);
    // The delegate may have dismissed the alert itself.
    if (visible_ && !dismissing_) dismiss(index, true);
}

void AlertView::dismiss(long buttonIndex, bool animated) {
    auto keep = std::static_pointer_cast<AlertView>(shared_from_this());
    // Set before the delegate is told, so that dismissing again from the will-dismiss message is
    // ignored instead of starting over.
    dismissing_ = true;
    if (auto d = delegate()) d->alertViewWillDismissWithButtonIndex(*this, buttonIndex);
    for (auto& f : fields_) f->resignFirstResponder();
    if (!animated) {
        finishDismissal(buttonIndex);
        return;
    }
    // Unlike in show, the completion holds the alert strongly, so it lives until the dismissal has
    // finished.
    ViewAnimation::animate(
        kFadeDuration, [this] { box_->setAlpha(0); },
        [keep, buttonIndex](bool) { keep->finishDismissal(buttonIndex); });
}

void AlertView::finishDismissal(long buttonIndex) {
    if (!visible_) return;
    // Detaching can release the window that held the alert, and members are still used afterwards.
    auto keep = shared_from_this();
    host_.detach(*this);
    // Both flags are cleared before the last message, so the delegate can show this same alert
    // again from it.
    visible_ = false;
    dismissing_ = false;
    if (auto d = delegate()) d->alertViewDidDismissWithButtonIndex(*this, buttonIndex);
}

std::vector<AlertView*> AlertView::alertsInKeyWindow() {
    std::vector<AlertView*> out;
    // The pointers returned own nothing and are good only while the alerts live.
    if (auto* key = Window::keyWindow())
        for (auto& v : key->subviews())
            if (auto* a = dynamic_cast<AlertView*>(v.get())) out.push_back(a);
    return out;
}

void AlertView::layoutSubviews() {
    auto b = bounds();
    double inner = kBoxWidth - 2 * kPadding;
    // y runs down the box and ends as its height. A title 21 high and two buttons give 16 + 21 + 4
    // + 8 + 44 = 93.
    double y = kPadding;
    for (auto& l : {titleLabel_, messageLabel_}) {
        // An empty label takes neither height nor gap.
        if (l->text().empty()) {
            l->setFrame(cg::Rect{});
            continue;
        }
        // The huge height leaves the width as the only limit, so the text reports its full wrapped
        // height.
        auto size = l->sizeThatFits(cg::Size{inner, 1e6});
        l->setFrame(cg::makeRect(kPadding, y, inner, std::ceil(size.height)));
        y += std::ceil(size.height) + 4;
    }
    for (auto& f : fields_) {
        y += 4;
        f->setFrame(cg::makeRect(kPadding, y, inner, kFieldHeight));
        y += kFieldHeight;
    }
    y += kGap;
    // Two buttons side by side; any other number one above the other.
    if (buttons_.size() == 2) {
        for (std::size_t i = 0; i < 2; ++i)
            buttons_[i]->setFrame(cg::makeRect(i * kBoxWidth / 2, y, kBoxWidth / 2, kButtonHeight));
        // The pair shares one row, so y grows once; three buttons add 132.
        y += kButtonHeight;
    } else {
        for (auto& btn : buttons_) {
            btn->setFrame(cg::makeRect(0, y, kBoxWidth, kButtonHeight));
            y += kButtonHeight;
        }
    }
    // Centred in what the keyboard leaves free.
    double freeHeight = b.size.height - (Keyboard::isVisible() ? Keyboard::frame().size.height : 0);
    // A box of 93 in 480 free points starts at 194. One taller than the free space would start
    // above the screen, so its top is held at 0.
    box_->setFrame(cg::makeRect(std::round((b.size.width - kBoxWidth) / 2),
                                std::max(0.0, std::round((freeHeight - y) / 2)), kBoxWidth, y));
}

}  // namespace ui
