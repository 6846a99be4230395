// Feeds the same bytes to both parsers and to ns::JSONSerialization; where all of them accept, the
// values must be equal.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/JsonFuzzSupport.h"
#include "json/zjson/ZJsonParser.h"
#include "json/zkjson/JSONDecoder.h"
#include "platform/ns/JSONSerialization.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZJsonParser first;
    first.setMaxDepth(512);
    ns::Id a = first.objectWithBytes(data, size);
    JSONDecoder second;
    ns::Id b = second.objectWithUTF8String(reinterpret_cast<const char*>(data), size);
    ns::Id c = ns::JSONSerialization::JSONObjectWithData(std::string_view(reinterpret_cast<const char*>(data), size));
    if (a && b && !jsonfuzz::same(a, b)) jsonfuzz::fail("the parsers disagree");
    if (a && c && !jsonfuzz::same(a, c)) jsonfuzz::fail("the first parser and JSONSerialization disagree");
    if (b && c && !jsonfuzz::same(b, c)) jsonfuzz::fail("the second parser and JSONSerialization disagree");
    return 0;
}
