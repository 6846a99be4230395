#include "json/zjson/ZJsonParsing.h"

#include <cstdio>

#include "json/zjson/ZJsonParser.h"

namespace {
ns::Id logged(ZJsonParser& parser, ns::Id value) {
    if (!value) std::fprintf(stderr, "-JSONValue failed. Error is: %s\n", parser.error().c_str());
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
