#include "screens/common/PushRouting.h"

#include <utility>

#include "core/MySingleton.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/View.h"
#include "screens/common/ListPaging.h"

namespace screens {

namespace {

// Every screen alive observes the pushes, and screens of one code can be alive together (a detail
// opened from a push over another detail, a detail left in another tab's stack): one push is answered
// once, by a screen on show when one answers it. Main thread.
ns::Ref<ns::Notification>& delivering() {
    static ns::Ref<ns::Notification> push;
    return push;
}
std::weak_ptr<ns::Notification>& answered() {
    static std::weak_ptr<ns::Notification> push;
    return push;
}

bool onShow(ZMBaseViewController& screen) { return screen.isViewLoaded() && screen.view()->window(); }

}  // namespace

void observePushes(ZMBaseViewController& screen, std::function<void(const ns::Ref<ns::Dictionary>&)> handler) {
    std::weak_ptr<ns::Object> weak = screen.shared_from_this();
    ns::NotificationCenter::defaultCenter()->addObserver(
        screen.shared_from_this(), std::string(kMessageNotificationName), nullptr,
        [weak, handler = std::move(handler)](const ns::Ref<ns::Notification>& n) {
            if (!weak.lock()) return;
            auto info = n ? n->userInfo() : nullptr;
            auto outer = std::exchange(delivering(), n);
            handler(info ? info : ns::Dictionary::dictionary());
            delivering() = std::move(outer);
        });
}

void openPush(ZMBaseViewController& screen, const ns::Ref<ns::Dictionary>& userInfo) {
    const auto info = recordOf(userInfo);
    const long type = info->integerForKey("type");
    if (MySingleton::getInstance().pushNotification != 10000) {
        screen.thePushOperation(info->optionalStringForKey("title"), info->optionalStringForKey("msg"), type);
    } else {
        screen.returnDetailsViewController(type);
    }
}

void answerPush(ZMBaseViewController& screen, int screenCode, const ns::Ref<ns::Dictionary>& userInfo) {
    if (MySingleton::getInstance().pushTypeView != screenCode) return;
    const auto push = delivering();
    if (!push) {
        openPush(screen, userInfo);
        return;
    }
    if (answered().lock() == push) return;
    if (onShow(screen)) {
        answered() = push;
        openPush(screen, userInfo);
        return;
    }
    // Out of sight (under a screen without a code of its own, or in a stack not shown): it answers only
    // when no screen on show did, once every screen has had the push.
    std::weak_ptr<ZMBaseViewController> weak =
        std::static_pointer_cast<ZMBaseViewController>(screen.shared_from_this());
    ns::RunLoop::main()->perform([weak, push, screenCode, userInfo] {
        auto s = weak.lock();
        if (!s || answered().lock() == push || MySingleton::getInstance().pushTypeView != screenCode) return;
        answered() = push;
        openPush(*s, userInfo);
    });
}

}  // namespace screens
