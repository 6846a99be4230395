// Serializes whatever the second decoder accepts, under the serialize options the first byte
// picks, and decodes the text again: the value must survive.
#include <cstddef>
#include <cstdint>

#include "fuzz/JsonFuzzSupport.h"
#include "json/zkjson/JSONDecoder.h"
#include "json/zkjson/ZKSerializer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size) return 0;
    unsigned options = 0;
    if (data[0] & 1) options |= ZKSerializeOptionPretty;
    if (data[0] & 2) options |= ZKSerializeOptionEscapeUnicode;
    if (data[0] & 4) options |= ZKSerializeOptionEscapeForwardSlashes;
    JSONDecoder decoder((data[0] >> 3) & 15);
    ns::Id v = decoder.objectWithUTF8String(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!v) return 0;
    ns::Ref<ns::Error> error;
    ns::Id out = ZKSerializer::serializeObject(v, options, 10, {}, nullptr, {}, &error);
    if (!out) jsonfuzz::fail("a decoded value could not be serialized");
    const std::string& text = *ns::asString(out);
    JSONDecoder again;
    ns::Id back = again.objectWithUTF8String(text.data(), text.size(), &error);
    if (!back) jsonfuzz::fail("serialized text does not decode");
    if (!jsonfuzz::same(v, back)) jsonfuzz::fail("round trip changed the value");
    return 0;
}
