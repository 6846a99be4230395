/*
 * Turns JSON bytes or text into an object tree: the parse options configure a JSONDecoder that
 * lives for one call.
 */
#include "json/zkjson/ZKJsonDeserializing.h"

#include "json/zkjson/JSONDecoder.h"

ns::Id objectFromJSONData(const ns::Ref<ns::Data>& data, unsigned parseOptions, ns::Ref<ns::Error>* error) {
    // Leaves before a decoder exists, so *error keeps whatever it held.
    if (!data) return nullptr;
    return JSONDecoder(parseOptions).objectWithData(data, error);
}

ns::Id mutableObjectFromJSONData(const ns::Ref<ns::Data>& data, unsigned parseOptions, ns::Ref<ns::Error>* error) {
    if (!data) return nullptr;
    return JSONDecoder(parseOptions).mutableObjectWithData(data, error);
}

ns::Id objectFromJSONString(std::string_view text, unsigned parseOptions, ns::Ref<ns::Error>* error) {
    // A default-constructed view has a null data pointer; a literal takes its place, and the size
    // stays 0.
    return JSONDecoder(parseOptions).objectWithUTF8String(text.data() ? text.data() : "", text.size(), error);
}

ns::Id mutableObjectFromJSONString(std::string_view text, unsigned parseOptions, ns::Ref<ns::Error>* error) {
    return JSONDecoder(parseOptions).mutableObjectWithUTF8String(text.data() ? text.data() : "", text.size(), error);
}
