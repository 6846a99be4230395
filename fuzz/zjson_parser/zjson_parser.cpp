// Feeds arbitrary bytes to the first parser, whole and in two pieces through the stream parser;
// both ways must agree.
#include <cstddef>
#include <cstdint>

#include "fuzz/JsonFuzzSupport.h"
#include "json/zjson/ZJsonParser.h"
#include "json/zjson/ZJsonStreamParser.h"
#include "json/zjson/ZJsonStreamParserAccumulator.h"
#include "json/zjson/ZJsonStreamParserAdapter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZJsonParser parser;
    parser.setMaxDepth(64);
    ns::Id whole = parser.objectWithBytes(data, size);
    if (!whole && parser.error().empty()) jsonfuzz::fail("nil without an error");

    ZJsonStreamParserAccumulator acc;
    ZJsonStreamParserAdapter adapter;
    adapter.setDelegate(&acc);
    ZJsonStreamParser stream;
    // Both parsers need the same limit, or input nested deeper than the smaller one would look
    // like a disagreement.
    stream.setMaxDepth(64);
    stream.setDelegate(&adapter);
    // The cut can fall anywhere from 0 to size, so either piece may be empty: 4 bytes starting
    // with 7 give 7 % 5 = 2, two and two.
    size_t cut = size ? data[0] % (size + 1) : 0;
    ZJsonStreamParserStatus st = stream.parse(data, cut);
    if (st != ZJsonStreamParserError) st = stream.parse(data + cut, size - cut);
    // Any status but complete, including input that stops midway, has to pair with a nil whole.
    if ((st == ZJsonStreamParserComplete) != (whole != nullptr)) jsonfuzz::fail("pieces and whole disagree");
    if (whole && !jsonfuzz::same(whole, acc.value())) jsonfuzz::fail("pieces and whole give different values");
    return 0;
}
