#include "core/VersionCompare.h"

#include <algorithm>
#include <vector>

namespace {

// Each dot-separated part's leading digits; huge parts saturate rather than overflow.
std::vector<unsigned long long> parts(std::string_view text) {
    std::vector<unsigned long long> out;
    std::size_t start = 0;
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
        if (a != b) return a > b;
    }
    return false;
}
