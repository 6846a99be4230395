// Whether the store's version is newer than the running one: dot-separated parts compared as
// integers from the left, a missing part counting as 0 (1.10 is newer than 1.9; 1.2.0 equals 1.2).
// A part's leading digits are its value, so "1.2beta" reads as 1.2; text without digits is 0.
#pragma once

#include <optional>
#include <string_view>

#include "platform/ns/Object.h"

bool isStoreVersionNewer(std::string_view store, std::string_view running);

/// The store lookup's "resultCount" as a whole number: a number, or its decimal text read as that
/// number ("1", "1.0", "-1"), cut to an integer as the platform cuts numbers; nullopt for anything
/// else (missing, null, "1abc", " 1", "0x1"), which is no count.
std::optional<long> storeResultCount(const ns::Id& value);
