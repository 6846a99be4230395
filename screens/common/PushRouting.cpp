#include "screens/common/PushRouting.h"

#include "core/MySingleton.h"
#include "platform/ns/NotificationCenter.h"
#include "screens/common/ListPaging.h"

namespace screens {

void observePushes(ZMBaseViewController& screen, std::function<void(const ns::Ref<ns::Dictionary>&)> handler) {
    std::weak_ptr<ns::Object> weak = screen.shared_from_this();
    ns::NotificationCenter::defaultCenter()->addObserver(
        screen.shared_from_this(), std::string(kMessageNotificationName), nullptr,
        [weak, handler = std::move(handler)](const ns::Ref<ns::Notification>& n) {
            if (!weak.lock()) return;
            auto info = n ? n->userInfo() : nullptr;
            handler(info ? info : ns::Dictionary::dictionary());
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
    if (MySingleton::getInstance().pushTypeView == screenCode) openPush(screen, userInfo);
}

}  // namespace screens
