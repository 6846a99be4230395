// Parses the same bytes with both parsers; where both accept, the values must be equal.
#include <cstddef>
#include <cstdint>

#include "fuzz/JsonFuzzSupport.h"
#include "json/zjson/ZJsonParser.h"
#include "json/zkjson/JSONDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZJsonParser first;
    first.setMaxDepth(512);
    ns::Id a = first.objectWithBytes(data, size);
    JSONDecoder second;
    ns::Id b = second.objectWithUTF8String(reinterpret_cast<const char*>(data), size);
    if (a && b && !jsonfuzz::same(a, b)) jsonfuzz::fail("the parsers disagree");
    return 0;
}
