/*
 * Gives each call its own parser and passes the result through one helper that logs failures.
 */
#include "json/zjson/ZJsonParsing.h"

#include "json/zjson/ZJsonParser.h"
#include "platform/ns/Log.h"

namespace {
// The parse runs while the arguments are evaluated, so error() already holds its message here.
ns::Id logged(ZJsonParser& parser, ns::Id value) {
    if (!value) ns::log("-JSONValue failed. Error is: " + parser.error());
    return value;
}
}  // namespace

ns::Id JSONValue(std::string_view text) {
    ZJsonParser parser;
    return logged(parser, parser.objectWithString(text));
}

ns::Id JSONValue(const ns::Ref<ns::Data>& data) {
    ZJsonParser parser;
    return logged(parser, parser.objectWithData(data));
}
