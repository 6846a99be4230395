// The screens' reaction to pushed messages: a screen observes "kMessageNotification" for its life
// (held weakly) and its handler gets the payload. Main thread.
#pragma once

#include <memory>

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
