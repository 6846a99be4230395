/*
 * Converts a value through a short-lived writer with default settings, so nothing carries over
 * between calls.
 */
#include "json/zjson/ZJsonWriting.h"

#include "json/zjson/ZJsonWriter.h"
#include "platform/ns/Log.h"

std::optional<std::string> JSONRepresentation(const ns::Id& value) {
    ZJsonWriter writer;
    auto s = writer.stringWithObject(value);
    if (!s) ns::log("-JSONRepresentation failed. Error is: " + writer.error());
    return s;
}
