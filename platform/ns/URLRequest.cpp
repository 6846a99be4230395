/*
 * Linear lookups and edits on a request's header vector, which keeps fields in insertion order;
 * setting an existing field moves it to the end.
 */
#include "platform/ns/URLRequest.h"

#include <strings.h>

namespace ns {

std::optional<std::string> URLRequest::valueForHTTPHeaderField(const std::string& name) const {
    for (const auto& [k, v] : allHTTPHeaderFields) {
        if (::strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    }
    return std::nullopt;
}

void URLRequest::setValueForHTTPHeaderField(const std::optional<std::string>& value, const std::string& name) {
    // Erases each match, not just the first, since the public vector may hold duplicates; a
    // nullopt value therefore just removes the field.
    std::erase_if(allHTTPHeaderFields, [&](const auto& f) { return ::strcasecmp(f.first.c_str(), name.c_str()) == 0; });
    if (value) allHTTPHeaderFields.emplace_back(name, *value);
}

void URLRequest::addValueForHTTPHeaderField(const std::string& value, const std::string& name) {
    for (auto& [k, v] : allHTTPHeaderFields) {
        if (::strcasecmp(k.c_str(), name.c_str()) == 0) {
            v += ", " + value;
            return;
        }
    }
    allHTTPHeaderFields.emplace_back(name, value);
}

}  // namespace ns
