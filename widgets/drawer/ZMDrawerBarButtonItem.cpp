/*
 * Builds the menu item in one of two forms, chosen by the system's Foundation version, and routes
 * both through the base item's action. In the button form a tap goes from the hosted view to
 * touchUpInside, which stores the sender, has the base item send the action and clears the sender
 * again. In the image form nothing is stored, so the action reports the item itself. The colour
 * calls for a state concern the hosted view and do nothing without it.
 */
#include "widgets/drawer/ZMDrawerBarButtonItem.h"

#include <cmath>

#include "platform/ns/Dictionary.h"
#include "platform/ns/String.h"
#include "platform/ui/graphics/ImageContext.h"
#include "platform/ui/system/SystemFacts.h"

ns::Ref<ui::Image> ZMDrawerBarButtonItem::drawerButtonItemImage() {
    static ns::Ref<ui::Image> image = [] {
        const double side = 26, barWidth = 16, barHeight = 1;
        ui::graphicsBeginImageContextWithOptions(cg::makeSize(side, side), false, 0);
        auto ctx = ui::graphicsGetCurrentContext();
        ctx->setFillColor(ui::Color::whiteColor()->CGColor());
        // Adding 0.5 and flooring rounds to whole points, which keeps the thin bars sharp. The
        // vertical factors apply to 26 - 1 = 25: 25 x 0.24 = 6, 25 x 0.48 = 12, 25 x 0.72 = 18.
        double x = std::floor((side - barWidth) * 0.5 + 0.5);
        for (double k : {0.24, 0.48, 0.72})
            ctx->fillRect(cg::makeRect(x, std::floor((side - barHeight) * k + 0.5), barWidth, barHeight));
        auto made = ui::graphicsGetImageFromCurrentImageContext();
        ui::graphicsEndImageContext();
        return made;
    }();
    return image;
}

ns::Ref<ZMDrawerBarButtonItem> ZMDrawerBarButtonItem::initWithTarget(const ns::Id& target, const ns::Selector& action,
                                                                     SenderAction fn) {
    auto item = std::make_shared<ZMDrawerBarButtonItem>();
    // The floor makes a fractional version such as 993.5 count as 993, so it still takes the
    // button form.
    if (std::floor(ui::systemFacts().foundationVersionNumber) > 993) {
        item->setImage(drawerButtonItemImage());
        item->setStyle(ui::BarButtonItemStyle::Plain);
    } else {
        item->buttonView_ = ui::makeView<ZMDrawerMenuButtonView>(cg::makeRect(0, 0, 26, 26));
        // The item owns the view and the view holds this handler; a strong reference here would
        // keep both alive for good.
        ns::Weak<ZMDrawerBarButtonItem> weak = item;
        item->buttonView_->addTarget(item, "touchUpInside:", ui::ControlEventTouchUpInside,
                                     [weak](ui::Control& sender, ui::Event*) {
                                         if (auto i = weak.lock()) i->touchUpInside(ns::refOf(&sender));
                                     });
        item->setCustomView(item->buttonView_);
    }
    item->senderAction_ = std::move(fn);
    // The base item checks the target and the enabled state; the sender is the one touchUpInside got.
    Action perform;
    if (item->senderAction_) {
        perform = [](ui::BarButtonItem& pressed) {
            // The cast holds because this function is installed just on items made here.
            auto& self = static_cast<ZMDrawerBarButtonItem&>(pressed);
            ns::Id sender = self.sender_ ? self.sender_ : self.shared_from_this();
            // The copy keeps the function alive while it runs, even if the call lets go of the
            // item.
            auto fn = self.senderAction_;
            fn(sender);
        };
    }
    item->setAction(action, std::move(perform));
    item->setTarget(target);
    return item;
}

ns::Ref<ZMDrawerBarButtonItem> ZMDrawerBarButtonItem::initWithCoder(const ns::Id& coder) {
    ns::Selector action;
    // A coder that is not a dictionary, or one without a string under the key, leaves the selector
    // empty.
    if (auto* values = ns::as<ns::Dictionary>(coder))
        if (auto* name = ns::as<ns::String>(values->objectForKey(ns::String::make("action")))) action = name->str();
    return initWithTarget(nullptr, action, {});
}

void ZMDrawerBarButtonItem::touchUpInside(const ns::Id& sender) {
    // Must be set before sendAction, since the action reads it during that call, and cleared
    // afterwards so the item does not hold on to the view.
    sender_ = sender;
    sendAction();
    sender_.reset();
}

ns::Ref<ui::Color> ZMDrawerBarButtonItem::menuButtonColorForState(unsigned state) const {
    return buttonView_ ? buttonView_->menuButtonColorForState(state) : nullptr;
}

void ZMDrawerBarButtonItem::setMenuButtonColor(const ns::Ref<ui::Color>& color, unsigned state) {
    if (buttonView_) buttonView_->setMenuButtonColor(color, state);
}

ns::Ref<ui::Color> ZMDrawerBarButtonItem::shadowColorForState(unsigned state) const {
    return buttonView_ ? buttonView_->shadowColorForState(state) : nullptr;
}

void ZMDrawerBarButtonItem::setShadowColor(const ns::Ref<ui::Color>& color, unsigned state) {
    if (buttonView_) buttonView_->setShadowColor(color, state);
}

void ZMDrawerBarButtonItem::setTintColor(const ns::Ref<ui::Color>& c) {
    BarButtonItem::setTintColor(c);
    if (buttonView_) buttonView_->setTintColor(c);
}
