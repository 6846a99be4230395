// Feeds arbitrary bytes to the second decoder under every parse option, reusing one decoder so
// that its atom cache carries over between inputs as it does in use.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/JsonFuzzSupport.h"
#include "json/zkjson/JSONDecoder.h"
#include "json/zkjson/ZKDictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<JSONDecoder> decoders[16];
    unsigned options = size ? data[0] & 15 : 0;
    if (!decoders[options]) decoders[options] = std::make_unique<JSONDecoder>(options);
    ns::Ref<ns::Error> error;
    const char* text = reinterpret_cast<const char*>(data);
    ns::Id v = decoders[options]->objectWithUTF8String(text, size, &error);
    if (!v && !error) jsonfuzz::fail("nil without an error");
    if (v && error) jsonfuzz::fail("a value and an error");
    // A fresh decoder must give the same answer as the one with a warm cache.
    JSONDecoder fresh(options);
    ns::Id w = fresh.mutableObjectWithUTF8String(text, size);
    if ((v == nullptr) != (w == nullptr) || (v && !jsonfuzz::same(v, w))) jsonfuzz::fail("cache changed the result");
    // Mutable results must stay consistent under changes.
    if (auto* d = ns::as<ZKDictionary>(w)) {
        std::vector<ns::Id> keys;
        d->getObjectsAndKeys(nullptr, &keys);
        for (size_t i = 0; i < keys.size(); i += 2) d->removeObjectForKey(keys[i]);
        for (size_t i = 1; i < keys.size(); i += 2)
            if (!d->objectForKey(keys[i])) jsonfuzz::fail("key lost after removal");
    }
    return 0;
}
