// Property lists (XML and binary) to and from platform objects: dictionaries, arrays, strings,
// numbers (integers stay integers, reals stay reals), booleans, dates and data.
#pragma once

#include <string>
#include <string_view>

#include "platform/ns/Error.h"
#include "platform/ns/Object.h"

namespace ns {

class PropertyList {
public:
    enum class Format { XML, Binary };

    /// Parses XML or binary property-list bytes. Returns nil and sets *error for anything that is
    /// not a well-formed property list.
    static Id read(std::string_view bytes, Ref<Error>* error = nullptr);
    /// Reads a file; nil with an error when it is missing or malformed.
    static Id readFile(const std::string& path, Ref<Error>* error = nullptr);
};

/// The error domain and codes of property-list failures.
inline constexpr long kPropertyListReadCorruptError = 3840;
inline constexpr long kFileReadNoSuchFileError = 260;

}  // namespace ns
