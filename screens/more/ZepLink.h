// The app's own links on the "more" page: "zepprotocol://" followed by parts separated by "||||",
// parts 1 to 3 each one key and one value joined by a single ":" (keys "infotype", "title", "infoid",
// in that order). Splitting is pure; decoding the address is the page's business. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace more {

inline constexpr std::string_view kZepScheme = "zepprotocol://";

struct ZepLink {
    enum class Kind {
        /// Fewer than three "||||": no parts 1 to 3; the page must not load it.
        TooFewParts,
        /// A part 1 to 3 that is not exactly two pieces around ":" (a value holding ":"): the page loads it.
        Malformed,
        /// Three key-value parts whose keys are not "infotype", "title", "infoid": nothing happens.
        OtherKeys,
        /// The keys as expected; the values as text.
        Link,
    };
    Kind kind = Kind::TooFewParts;
    std::string infotype, title, infoid;
};

/// Splits an address already decoded.
ZepLink splitZepLink(std::string_view decoded);

}  // namespace more
