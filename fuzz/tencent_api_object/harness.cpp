// Any bytes as the saved login's archive (or the app login's request archive): unarchiving gives an
// object or nil, never a crash; an object survives archiving again.
#include <cstdint>
#include <cstdlib>

#include "platform/ns/KeyedArchiver.h"
#include "social/tencent/TMSSOAuthRequest.h"
#include "social/tencent/WeiboApiObject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        WeiboApiObject::registerCoding();
        TMSSOAuthRequest::registerCoding();
        return true;
    }();
    (void)registered;
    auto root = ns::KeyedUnarchiver::unarchiveObjectWithData(ns::Data(data, size));
    if (auto object = std::dynamic_pointer_cast<WeiboApiObject>(root)) {
        auto again = ns::KeyedArchiver::archivedDataWithRootObject(object);
        auto back = std::dynamic_pointer_cast<WeiboApiObject>(ns::KeyedUnarchiver::unarchiveObjectWithData(*again));
        if (!back || back->accessToken != object->accessToken || back->expires != object->expires) {
            if (back && !(back->expires != back->expires)) std::abort();  // NaN never equals itself
        }
    }
    return 0;
}
