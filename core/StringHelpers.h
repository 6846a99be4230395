// Text helpers of the app: MD5 digests as hex text, the HTML trimmer, and regular-expression
// replace, extract and match. Pure functions: any thread may call.
#pragma once

#include <optional>
#include <string>
#include <vector>

// NSString(MD5)
/// 32 lower-case hex digits of the UTF-8 bytes up to the first zero byte.
std::string md5(const std::string& text);
/// The same over the GB 18030 bytes; nil when the text has a character that code page lacks.
std::optional<std::string> md5_gb2312(const std::string& text);

// NSString(Extension)
/// Always the empty text.
std::string TrimHTML(const std::string& text);

// NSString(ZRegex). A pattern that does not compile logs "Error creating Regex: ..." and gives nil
// (or false).
std::optional<std::string> stringByReplacingRegexPattern(const std::string& text, const std::string& pattern,
                                                         const std::string& templ, bool caseInsensitive = false,
                                                         bool treatAsOneLine = false);
/// The capture groups of every match, in order.
std::optional<std::vector<std::string>> stringsByExtractingGroupsUsingRegexPattern(const std::string& text,
                                                                                   const std::string& pattern,
                                                                                   bool caseInsensitive = false,
                                                                                   bool treatAsOneLine = false);
bool matchesPatternRegexPattern(const std::string& text, const std::string& pattern, bool caseInsensitive = false,
                                bool treatAsOneLine = false);
