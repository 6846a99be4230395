// Value coercions that any object answers the way the platform's strings and numbers do:
// strings read their leading number ("1.9" → 1, "1.2.3" → 1.2, junk → 0), numbers give their value,
// nil, null and other objects give 0 / NO / nullopt. The text forms serve std::string callers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ns/Object.h"

namespace ns {

/// Leading whitespace, an optional sign, leading decimal digits; saturates at the type's range.
int intValue(std::string_view text);
long integerValue(std::string_view text);
long long longLongValue(std::string_view text);
/// The longest leading decimal number with an optional exponent; no hex, no "inf" or "nan".
double doubleValue(std::string_view text);
float floatValue(std::string_view text);
/// YES when, after whitespace, an optional sign and leading zeros, the text starts with Y, y, T, t or 1-9.
bool boolValue(std::string_view text);

int intValue(const Id& o);
long integerValue(const Id& o);
long long longLongValue(const Id& o);
double doubleValue(const Id& o);
float floatValue(const Id& o);
bool boolValue(const Id& o);
/// A string's text or a number's description; nullopt for nil, null and objects with no string value.
std::optional<std::string> stringValue(const Id& o);

}  // namespace ns
