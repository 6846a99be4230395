#include "screens/common/ServerAnswer.h"

#include "core/FatherModel.h"
#include "net/ZRHTTPRequest.h"
#include "platform/ns/Null.h"

namespace screens {

ns::Ref<ns::Dictionary> answerObject(ZMBaseViewController& screen, const ns::Ref<ZRHTTPRequest>& request) {
    const ns::Id parsed = screen.parseJsonRequest(request);
    if (FatherModel::answeredWithFailure(request)) return nullptr;
    return ns::asRef<ns::Dictionary>(parsed);
}

bool holdsRecord(const ns::Ref<ns::Dictionary>& record) {
    if (!record) return false;
    bool any = false;
    record->enumerateKeysAndObjects([&](const ns::Id&, const ns::Id& value, bool& stop) {
        if (value && !ns::isNull(value)) any = stop = true;
    });
    return any;
}

}  // namespace screens
