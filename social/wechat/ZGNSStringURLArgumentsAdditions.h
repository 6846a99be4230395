// Percent escaping of text for URL arguments, as free functions on strings. Text is UTF-8; nullopt
// for text that is not valid UTF-8 or (unescaping) a malformed escape. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

/// Escapes, as UTF-8, what a URL may not hold and also "!*'();:@&=+$,/?%#[]".
std::optional<std::string> zg_stringByEscapingForURLArgument(std::string_view text);
/// Escapes, as UTF-8, what a URL may not hold, leaving ";/?:@=&$-_.+!*'(),%" as they are.
std::optional<std::string> zg_stringByEscapingForURLArgumentOnly(std::string_view text);
/// "+" becomes a space, then percent escapes are removed as UTF-8.
std::optional<std::string> zg_stringByUnescapingFromURLArgument(std::string_view text);
/// "+" becomes a space, "\x" and "\X" become "%", then percent escapes are removed as UTF-8.
std::optional<std::string> zg_stringByEncodeByJsonAndUrlEncode(std::string_view text);
