/*
 * Runs one complete document through a chain built anew for each call: the stream parser sends
 * events to an adapter, which builds containers and hands the finished one to an accumulator. The
 * text and data forms both end in objectWithBytes, which turns the parser's status into a value or
 * a message in error_.
 */
#include "json/zjson/ZJsonParser.h"

#include "json/zjson/ZJsonStreamParser.h"
#include "json/zjson/ZJsonStreamParserAccumulator.h"
#include "json/zjson/ZJsonStreamParserAdapter.h"

ns::Id ZJsonParser::objectWithData(const ns::Ref<ns::Data>& data) {
    if (!data) {
        error_ = "Input was 'nil'";
        return nullptr;
    }
    return objectWithBytes(data->bytes(), data->length());
}

ns::Id ZJsonParser::objectWithBytes(const void* bytes, std::size_t length) {
    // A reused parser must not report the message of an earlier failure after a success.
    error_.clear();
    // Null bytes of length 0 pass as empty input; only a null pointer with a length is refused
    // here.
    if (!bytes && length) {
        error_ = "Input was 'nil'";
        return nullptr;
    }
    ZJsonStreamParserAccumulator accumulator;
    ZJsonStreamParserAdapter adapter;
    adapter.setDelegate(&accumulator);
    ZJsonStreamParser parser;
    parser.setMaxDepth(maxDepth_);
    parser.setDelegate(&adapter);
    switch (parser.parse(static_cast<const uint8_t*>(bytes), length)) {
        case ZJsonStreamParserComplete:
            return accumulator.value();
        case ZJsonStreamParserWaitingForData:
            error_ = "Unexpected end of input";
            return nullptr;
        case ZJsonStreamParserError:
            error_ = parser.error();
            return nullptr;
    }
    return nullptr;
}

ns::Id ZJsonParser::objectWithString(std::string_view text, ns::Ref<ns::Error>* error) {
    ns::Id value = objectWithString(text);
    // On success *error keeps whatever the caller had in it.
    if (!value && error) *error = ns::Error::withDescription(kZJsonParserErrorDomain, 0, error_);
    return value;
}
