/*
 * Front ends to ZKSerializer::serializeObject for callers who want a typed result. Each function
 * picks the encode flags for its input kind and output form, sends the object through run, and
 * narrows the generic result with asData or asText.
 */
#include "json/zkjson/ZKJsonSerializing.h"

namespace {

ns::Ref<ns::Data> asData(const ns::Id& r) { return ns::asRef<ns::Data>(r); }

// The optional keeps a failure apart from a text of length zero, which an empty string encoded
// without quotes gives.
std::optional<std::string> asText(const ns::Id& r) {
    if (auto* s = ns::asString(r)) return *s;
    return std::nullopt;
}

// The defaults set neither block nor delegate; the first object of an unsupported kind then ends
// the encode with an error.
ns::Id run(const ns::Id& o, unsigned options, unsigned encode, ns::Ref<ns::Error>* error,
           const ZKSerializer::Block& block = {}, const ns::Id& delegate = nullptr,
           const ZKSerializer::Selector& selector = {}) {
    return ZKSerializer::serializeObject(o, options, encode, block, delegate, selector, error);
}

}  // namespace

ns::Ref<ns::Data> JSONData(const ns::Ref<ns::Array>& a, unsigned options, ns::Ref<ns::Error>* error) {
    return asData(run(a, options, ZKEncodeOptionAsData | ZKEncodeOptionCollectionObj, error));
}
ns::Ref<ns::Data> JSONData(const ns::Ref<ns::Dictionary>& d, unsigned options, ns::Ref<ns::Error>* error) {
    return asData(run(d, options, ZKEncodeOptionAsData | ZKEncodeOptionCollectionObj, error));
}
std::optional<std::string> JSONString(const ns::Ref<ns::Array>& a, unsigned options, ns::Ref<ns::Error>* error) {
    return asText(run(a, options, ZKEncodeOptionAsString | ZKEncodeOptionCollectionObj, error));
}
std::optional<std::string> JSONString(const ns::Ref<ns::Dictionary>& d, unsigned options, ns::Ref<ns::Error>* error) {
    return asText(run(d, options, ZKEncodeOptionAsString | ZKEncodeOptionCollectionObj, error));
}

ns::Ref<ns::Data> JSONDataWithBlock(const ns::Id& c, unsigned options, const ZKSerializer::Block& block,
                                    ns::Ref<ns::Error>* error) {
    // c is untyped here, so the collection flag is what turns away a bare string or number, with
    // an error and no output.
    return asData(run(c, options, ZKEncodeOptionAsData | ZKEncodeOptionCollectionObj, error, block));
}
std::optional<std::string> JSONStringWithBlock(const ns::Id& c, unsigned options, const ZKSerializer::Block& block,
                                               ns::Ref<ns::Error>* error) {
    return asText(run(c, options, ZKEncodeOptionAsString | ZKEncodeOptionCollectionObj, error, block));
}
ns::Ref<ns::Data> JSONDataWithDelegate(const ns::Id& c, unsigned options, const ns::Id& delegate,
                                       const ZKSerializer::Selector& selector, ns::Ref<ns::Error>* error) {
    // The empty braces are the block. The serializer prefers a block over a delegate, so one set
    // here would keep the selector from being called.
    return asData(run(c, options, ZKEncodeOptionAsData | ZKEncodeOptionCollectionObj, error, {}, delegate, selector));
}
std::optional<std::string> JSONStringWithDelegate(const ns::Id& c, unsigned options, const ns::Id& delegate,
                                                  const ZKSerializer::Selector& selector, ns::Ref<ns::Error>* error) {
    return asText(run(c, options, ZKEncodeOptionAsString | ZKEncodeOptionCollectionObj, error, {}, delegate, selector));
}

ns::Ref<ns::Data> JSONData(const ns::Ref<ns::String>& s, unsigned options, bool includeQuotes,
                           ns::Ref<ns::Error>* error) {
    // Trimming drops the outer quotes but escaping still applies: a"b comes out as a\"b.
    unsigned encode =
        ZKEncodeOptionAsData | ZKEncodeOptionStringObj | (includeQuotes ? 0u : ZKEncodeOptionStringObjTrimQuotes);
    return asData(run(s, options, encode, error));
}
std::optional<std::string> JSONString(const ns::Ref<ns::String>& s, unsigned options, bool includeQuotes,
                                      ns::Ref<ns::Error>* error) {
    // The sums are 2 + 16 = 18 with quotes and 18 + 32 = 50 without.
    unsigned encode =
        ZKEncodeOptionAsString | ZKEncodeOptionStringObj | (includeQuotes ? 0u : ZKEncodeOptionStringObjTrimQuotes);
    return asText(run(s, options, encode, error));
}
