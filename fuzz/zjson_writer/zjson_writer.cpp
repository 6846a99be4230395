// Writes whatever the first parser accepts, under the options the first byte picks, and reads
// the text back: the value must survive the round trip.
#include <cstddef>
#include <cstdint>

#include "fuzz/JsonFuzzSupport.h"
#include "json/zjson/ZJsonParser.h"
#include "json/zjson/ZJsonWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size) return 0;
    ZJsonParser parser;
    parser.setMaxDepth(64);
    ns::Id v = parser.objectWithBytes(data + 1, size - 1);
    if (!v) return 0;
    ZJsonWriter writer;
    writer.setMaxDepth(64);
    writer.setSortKeys(data[0] & 1);
    writer.setHumanReadable(data[0] & 2);
    auto text = writer.stringWithObject(v);
    if (!text) jsonfuzz::fail("a parsed value could not be written");
    ns::Id back = parser.objectWithString(*text);
    if (!back) jsonfuzz::fail("written text does not parse");
    if (!jsonfuzz::same(v, back)) jsonfuzz::fail("round trip changed the value");
    return 0;
}
