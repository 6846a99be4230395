// ns::JSONSerialization against hostile text. The first byte chooses the reading options, the rest
// is the JSON text. Whatever reads must write, and what is written must read back equal.
#include <cstdint>
#include <string_view>

#include "platform/ns/Foundation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    unsigned options = data[0] & 7;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    ns::Ref<ns::Error> error;
    ns::Id value = ns::JSONSerialization::JSONObjectWithData(text, options, &error);
    if (!value == !error) __builtin_trap();  // exactly one of a value and an error
    if (!value || !ns::JSONSerialization::isValidJSONObject(value)) return 0;
    for (unsigned writing : {0u, 1u}) {
        auto written = ns::JSONSerialization::dataWithJSONObject(value, writing, nullptr);
        if (!written || !ns::utf8IsValid(written->view())) __builtin_trap();
        ns::Id again = ns::JSONSerialization::JSONObjectWithData(written->view(), 0, nullptr);
        if (!ns::isEqual(value, again)) __builtin_trap();
    }
    return 0;
}
