/*
 * Keeps a bar item's settings and builds a button from them when viewForBar is first asked for
 * one, unless a custom view stands in or the item is a space. Changes to title, image or style go
 * through refreshButton, which does nothing until that button exists, then measures it again and
 * has the bar lay out. The bar is not stored but found as the superview of the view on show. A
 * press travels from the button's touch-up handler to sendAction.
 */
#include "platform/ui/BarButtonItem.h"

#include <cmath>

#include "platform/ui/Button.h"
#include "platform/ui/graphics/Font.h"

namespace ui {

namespace {
/// A bar item's button: its title takes the tint it inherits from the bar.
class BarItemButton : public Button {
  public:
    // Sets explicit colours for the normal and disabled states, which Button's lookup prefers to
    // its own defaults. Having its own disabled colour also keeps the title from being faded a
    // second time.
    void tintColorDidChange() override {
        Button::tintColorDidChange();
        setTitleColor(tintColor(), ControlStateNormal);
        setTitleColor(Color::colorWithWhite(0.6, 1), ControlStateDisabled);
    }
};

// No button exists yet, so setStyle only stores the value here, and the factories can write the
// remaining fields directly.
ns::Ref<BarButtonItem> make(BarButtonItemStyle style, const ns::Id& target, const ns::Selector& action,
                            BarButtonItem::Action fn) {
    auto item = std::make_shared<BarButtonItem>();
    item->setStyle(style);
    item->setTarget(target);
    item->setAction(action, std::move(fn));
    return item;
}
}  // namespace

ns::Ref<BarButtonItem> BarButtonItem::itemWithTitle(const std::optional<std::string>& title, BarButtonItemStyle style,
                                                    const ns::Id& target, const ns::Selector& action, Action fn) {
    auto item = make(style, target, action, std::move(fn));
    item->title_ = title;
    return item;
}

ns::Ref<BarButtonItem> BarButtonItem::itemWithImage(const ns::Ref<Image>& image, BarButtonItemStyle style,
                                                    const ns::Id& target, const ns::Selector& action, Action fn) {
    auto item = make(style, target, action, std::move(fn));
    item->image_ = image;
    return item;
}

ns::Ref<BarButtonItem> BarButtonItem::itemWithBarButtonSystemItem(BarButtonSystemItem system, const ns::Id& target,
                                                                  const ns::Selector& action, Action fn) {
    auto style = system == BarButtonSystemItem::Done ? BarButtonItemStyle::Done : BarButtonItemStyle::Bordered;
    auto item = make(style, target, action, std::move(fn));
    item->systemItem_ = system;
    return item;
}

ns::Ref<BarButtonItem> BarButtonItem::itemWithCustomView(const ns::Ref<View>& view) {
    auto item = std::make_shared<BarButtonItem>();
    item->customView_ = view;
    return item;
}

std::string BarButtonItem::systemItemTitle(BarButtonSystemItem item) {
    switch (item) {
        case BarButtonSystemItem::Done:
            return "Done";
        case BarButtonSystemItem::Cancel:
            return "Cancel";
        case BarButtonSystemItem::Edit:
            return "Edit";
        case BarButtonSystemItem::Save:
            return "Save";
        case BarButtonSystemItem::Add:
            return "+";
        case BarButtonSystemItem::Compose:
            return "Compose";
        case BarButtonSystemItem::Reply:
            return "Reply";
        case BarButtonSystemItem::Action:
            return "Share";
        case BarButtonSystemItem::Organize:
            return "Organize";
        case BarButtonSystemItem::Bookmarks:
            return "Bookmarks";
        case BarButtonSystemItem::Search:
            return "Search";
        case BarButtonSystemItem::Refresh:
            return "Refresh";
        case BarButtonSystemItem::Stop:
            return "Stop";
        case BarButtonSystemItem::Camera:
            return "Camera";
        case BarButtonSystemItem::Trash:
            return "Trash";
        case BarButtonSystemItem::Play:
            return "Play";
        case BarButtonSystemItem::Pause:
            return "Pause";
        case BarButtonSystemItem::Rewind:
            return "Rewind";
        case BarButtonSystemItem::FastForward:
            return "Forward";
        case BarButtonSystemItem::Undo:
            return "Undo";
        case BarButtonSystemItem::Redo:
            return "Redo";
        case BarButtonSystemItem::PageCurl:
            return "Page";
        case BarButtonSystemItem::FlexibleSpace:
        case BarButtonSystemItem::FixedSpace:
            return "";
    }
    // Reached only by a number outside the enum cast to it.
    return "";
}

void BarButtonItem::setTitle(const std::optional<std::string>& t) {
    title_ = t;
    refreshButton();
}

void BarButtonItem::setImage(const ns::Ref<Image>& i) {
    image_ = i;
    refreshButton();
}

void BarButtonItem::setStyle(BarButtonItemStyle s) {
    style_ = s;
    refreshButton();
}

// Swaps the shown view in place. The bar is known only through the old view, so it has to be noted
// before that view is removed. Passing nil brings back the item's button, or nothing for a space.
void BarButtonItem::setCustomView(const ns::Ref<View>& v) {
    if (customView_ == v) return;
    View* bar = nullptr;
    if (customView_ && customView_->superview()) {
        bar = customView_->superview();
        customView_->removeFromSuperview();
    } else if (button_ && button_->superview()) {
        bar = button_->superview();
        button_->removeFromSuperview();
    }
    customView_ = v;
    if (bar) {
        if (auto view = viewForBar()) bar->addSubview(view);
        bar->setNeedsLayout();
        bar->layoutIfNeeded();
    }
}

void BarButtonItem::setEnabled(bool e) {
    enabled_ = e;
    // A custom view that is not a Control is left as it is. With no view yet the cast gives null,
    // and a button made later picks up enabled_ in refreshButton.
    if (auto* c = dynamic_cast<Control*>(customView_ ? customView_.get() : button_.get())) c->setEnabled(e);
}

void BarButtonItem::setWidth(double w) {
    // Zero stands for no set width, so negative, infinite and NaN values all end up there.
    width_ = std::isfinite(w) && w > 0 ? w : 0;
    relayoutBar();
}

void BarButtonItem::setTintColor(const ns::Ref<Color>& c) {
    tint_ = c;
    if (button_) button_->setTintColor(c);
}

void BarButtonItem::setAction(const ns::Selector& action, Action fn) {
    action_ = action;
    fn_ = std::move(fn);
}

void BarButtonItem::sendAction() {
    if (!enabled_ || !fn_) return;
    ns::Id target = target_.lock();
    // hasTarget_ tells a target that has died from one that was never given; both lock to null,
    // but only the first stops the action.
    if (hasTarget_ && !target) return;  // the target went away
    // The action may drop the last reference to this item, so one is held until it returns.
    auto keep = std::static_pointer_cast<BarButtonItem>(shared_from_this());
    // Run from a copy, since the action may call setAction and replace fn_ while it is running.
    auto fn = fn_;
    fn(*this);
}

ns::Ref<View> BarButtonItem::viewForBar() {
    if (customView_) return customView_;
    if (isSpace()) return nullptr;
    if (!button_) {
        auto b = makeView<BarItemButton>(cg::makeRect(0, 0, 0, 0));
        // Gives the title its colours at once, without waiting for a tint change.
        b->tintColorDidChange();
        std::weak_ptr<BarButtonItem> weak = std::static_pointer_cast<BarButtonItem>(shared_from_this());
        // The item owns the button and the button owns this handler, so a strong capture would
        // form a cycle that keeps both alive.
        b->addTarget(nullptr, "barButtonItemPressed:", ControlEventTouchUpInside, [weak](Control&, Event*) {
            if (auto item = weak.lock()) item->sendAction();
        });
        if (tint_) b->setTintColor(tint_);
        // Stored before the refresh, because refreshButton works on button_.
        button_ = b;
        refreshButton();
    }
    return button_;
}

void BarButtonItem::refreshButton() {
    auto* b = dynamic_cast<Button*>(button_.get());
    if (!b) return;
    std::optional<std::string> text = title_;
    // A title set by hand wins over the system item's word, and an image replaces either.
    if (systemItem_ && !text) text = systemItemTitle(*systemItem_);
    b->setTitle(image_ ? std::nullopt : text, ControlStateNormal);
    b->setImage(image_, ControlStateNormal);
    // The font has to be set before sizeThatFits, which measures the title with it.
    b->titleLabel()->setFont(style_ == BarButtonItemStyle::Done ? Font::boldSystemFontOfSize(15)
                                                                : Font::systemFontOfSize(15));
    b->setEnabled(enabled_);
    cg::Size fit = b->sizeThatFits({0, 0});
    // A bordered item with 50 points of content becomes 62 wide and a plain one 54; 10 points of
    // content still give 30. A positive width_ overrides all of this. The origin is kept, as
    // placing the button is the bar's work.
    double w = width_ > 0 ? width_ : std::max(fit.width + (style_ == BarButtonItemStyle::Plain ? 4.0 : 12.0), 30.0);
    b->setFrame(cg::makeRect(b->frame().origin.x, b->frame().origin.y, w, 30));
    relayoutBar();
}

void BarButtonItem::relayoutBar() {
    View* shown = customView_ ? customView_.get() : button_.get();
    // Nothing to do until a bar has taken the view, as when viewForBar has just made the button.
    if (!shown || !shown->superview()) return;
    shown->superview()->setNeedsLayout();
    shown->superview()->layoutIfNeeded();
}

}  // namespace ui
