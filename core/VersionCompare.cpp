/*
 * Compares dotted version texts and, separately, reads a count out of a loosely typed value. parts
 * turns each version into a list of numbers, and isStoreVersionNewer walks both lists from the
 * left until two numbers differ.
 */
#include "core/VersionCompare.h"

#include <algorithm>
#include <regex>
#include <vector>

#include "platform/ns/Coercion.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"

namespace {

// Each dot-separated part's leading digits; huge parts saturate rather than overflow.
std::vector<unsigned long long> parts(std::string_view text) {
    std::vector<unsigned long long> out;
    std::size_t start = 0;
    // The <= keeps an empty last part: "1." gives 1 and 0, and empty text gives a single 0, so the
    // list is never empty.
    while (start <= text.size()) {
        std::size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) dot = text.size();
        unsigned long long value = 0;
        for (std::size_t i = start; i < dot && text[i] >= '0' && text[i] <= '9'; ++i)
            value = value > 1'000'000'000'000ULL ? value : value * 10 + unsigned(text[i] - '0');
        out.push_back(value);
        start = dot + 1;
    }
    return out;
}

}  // namespace

bool isStoreVersionNewer(std::string_view store, std::string_view running) {
    auto s = parts(store), r = parts(running);
    for (std::size_t i = 0; i < std::max(s.size(), r.size()); ++i) {
        unsigned long long a = i < s.size() ? s[i] : 0, b = i < r.size() ? r[i] : 0;
        // For 1.10 against 1.9 the first parts tie, then 10 > 9 gives true, where comparing as
        // text would not.
        if (a != b) return a > b;
    }
    return false;
}

std::optional<long> storeResultCount(const ns::Id& value) {
    if (ns::as<ns::Number>(value)) return ns::intValue(value);
    auto* text = ns::as<ns::String>(value);
    if (!text) return std::nullopt;
    // A count written as text reads as the number it writes; any other text is no count.
    static const std::regex decimal("-?[0-9]+(\\.[0-9]+)?");
    if (!std::regex_match(text->str(), decimal)) return std::nullopt;
    return ns::intValue(value);
}
