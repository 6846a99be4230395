// Small text helpers of the microblog client: a strict component escaping and new identifiers.
// Pure functions: any thread may call.
#pragma once

#include <string>
#include <string_view>

/// Every byte of the UTF-8 text but ASCII letters, digits, "-" and "_" as "%XX", upper-case hex.
std::string encodeAsURIComponent(std::string_view text);
/// A new UUID in its standard text form.
std::string GUIDString();
