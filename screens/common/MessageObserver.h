// The screens' reaction to pushed messages: a screen observes "kMessageNotification" for its life
// (held weakly) and its handler gets the payload; the screen on show opens the message's item at once
// when the app was opened by it, else offers it in an alert. Main thread.
#pragma once

#include <memory>

#include "app/core/MySingleton.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/NotificationCenter.h"

template <class Screen>
void observeMessageNotification(Screen& screen, void (Screen::*handler)(const ns::Ref<ns::Dictionary>& payload)) {
    std::weak_ptr<Screen> weak = std::static_pointer_cast<Screen>(screen.shared_from_this());
    ns::NotificationCenter::defaultCenter()->addObserver(
        screen.shared_from_this(), "kMessageNotification", nullptr,
        [weak, handler](const ns::Ref<ns::Notification>& n) {
            if (auto s = weak.lock()) ((*s).*handler)(n->userInfo());
        });
}

/// The payload's "type" as the item's id: opened at once when the app was opened by this message,
/// otherwise offered with its "title" and "msg".
template <class Screen>
void openOrOfferPushedMessage(Screen& screen, const ns::Ref<ns::Dictionary>& payload) {
    const long id = ns::intValue(payload ? payload->objectForStringKey("type") : nullptr);
    if (MySingleton::getInstance().pushNotification == 10000)
        screen.returnDetailsViewController(id);
    else
        screen.thePushOperation(payload ? Screen::textOf(payload->objectForStringKey("title")) : std::nullopt,
                                payload ? Screen::textOf(payload->objectForStringKey("msg")) : std::nullopt, id);
}
