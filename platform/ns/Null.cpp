/*
 * Makes the single shared null object on first use.
 */
#include "platform/ns/Null.h"

namespace ns {

const Ref<Null>& Null::null() {
    static const Ref<Null> instance = std::make_shared<Null>(Key{});
    return instance;
}

}  // namespace ns
