#include "json/zjson/ZJsonWriting.h"

#include <cstdio>

#include "json/zjson/ZJsonWriter.h"

std::optional<std::string> JSONRepresentation(const ns::Id& value) {
    ZJsonWriter writer;
    auto s = writer.stringWithObject(value);
    if (!s) std::fprintf(stderr, "-JSONRepresentation failed. Error is: %s\n", writer.error().c_str());
    return s;
}
