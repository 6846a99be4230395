// Whether the store's version is newer than the running one: dot-separated parts compared as
// integers from the left, a missing part counting as 0 (1.10 is newer than 1.9; 1.2.0 equals 1.2).
// A part's leading digits are its value, so "1.2beta" reads as 1.2; text without digits is 0.
#pragma once

#include <string_view>

bool isStoreVersionNewer(std::string_view store, std::string_view running);
