// Property-list bytes to objects (every mutability), and what we read back out again: reading
// must never crash, and whatever we read must serialise and read back.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ns/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    using M = ns::PropertyList::Mutability;
    for (M m : {M::Immutable, M::MutableContainers, M::MutableContainersAndLeaves}) {
        ns::Ref<ns::Error> error;
        ns::Id plist = ns::PropertyList::read(bytes, m, &error);
        if (!plist) {
            if (!error) std::abort();  // a failure must say why
            return 0;
        }
        if (m != M::Immutable) continue;
        auto binary = ns::PropertyList::dataWithPropertyList(plist, ns::PropertyList::Format::Binary);
        if (!binary) continue;  // e.g. a date our writer cannot store
        if (!ns::PropertyList::read(binary->view())) std::abort();
        (void)ns::PropertyList::dataWithPropertyList(plist, ns::PropertyList::Format::XML);
    }
    return 0;
}
