// Reads ".strings" tables: the old-style property-list text form `"key" = "value";` (comments,
// escapes and unquoted words allowed), in UTF-8 or in UTF-16 with a byte-order mark. A table
// written as an XML or binary property list dictionary is read as well. Stateless.
#pragma once

#include <string>
#include <string_view>

#include "platform/ns/Dictionary.h"

namespace ns {

/// The table's keys and values in file order; nil (and *error set to a line naming where) for
/// malformed text.
Ref<Dictionary> parseStringsFile(std::string_view bytes, std::string* error = nullptr);

}  // namespace ns
