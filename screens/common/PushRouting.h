// How a directory screen answers a pushed message ("kMessageNotification", posted by the app
// delegate): it observes the name for as long as it lives, and the screen on show opens the message
// at once or offers it in an alert, as the app state says. Main thread.
#pragma once

#include <functional>

#include "screens/base/ZMBaseViewController.h"
#include "platform/ns/Dictionary.h"

namespace screens {

inline constexpr const char* kMessageNotificationName = "kMessageNotification";

/// Calls handler with the payload (an empty dictionary when none came) while the screen lives.
void observePushes(ZMBaseViewController& screen, std::function<void(const ns::Ref<ns::Dictionary>&)> handler);
/// With pushNotification 10000 the message's detail opens at once ("type" as its id); otherwise the
/// alert with the payload's "title" and "msg" offers it.
void openPush(ZMBaseViewController& screen, const ns::Ref<ns::Dictionary>& userInfo);
/// The rule every screen with a code of its own follows: openPush only while pushTypeView is that code,
/// and once a push: when several screens of that code are alive, a screen on show answers it, and
/// one out of sight only when none on show did (on the main run loop's next turn).
void answerPush(ZMBaseViewController& screen, int screenCode, const ns::Ref<ns::Dictionary>& userInfo);

}  // namespace screens
