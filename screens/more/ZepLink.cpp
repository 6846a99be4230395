/*
 * Cuts a decoded link into its parts and sorts it into one of four kinds, without touching shared
 * state. The values are copied into the result, so it may outlive the text passed in.
 */
#include "screens/more/ZepLink.h"

#include <vector>

namespace more {

namespace {

// Every piece between separators, empty ones included (as the platform's component split gives them).
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) break;
        pieces.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace

ZepLink splitZepLink(std::string_view decoded) {
    ZepLink link;
    const auto parts = split(decoded, "||||");
    if (parts.size() < 4) return link;
    std::string_view keys[3], values[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const auto pieces = split(parts[i + 1], ":");
        // "title:a:b" splits into three pieces and "title" into one; both end here.
        if (pieces.size() != 2) {
            link.kind = ZepLink::Kind::Malformed;
            return link;
        }
        keys[i] = pieces[0];
        values[i] = pieces[1];
    }
    if (keys[0] != "infotype" || keys[1] != "title" || keys[2] != "infoid") {
        link.kind = ZepLink::Kind::OtherKeys;
        return link;
    }
    link.kind = ZepLink::Kind::Link;
    link.infotype = values[0];
    link.title = values[1];
    link.infoid = values[2];
    return link;
}

}  // namespace more
