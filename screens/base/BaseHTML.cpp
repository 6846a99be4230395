#include "screens/base/BaseHTML.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/ns/CharacterSet.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/RegularExpression.h"
#include "platform/ns/Scanner.h"
#include "platform/ns/String.h"
#include "platform/ns/StringUtils.h"
#include "platform/ns/URL.h"
#include "platform/ui/graphics/Color.h"

namespace {

std::optional<cg::ImageSourceURLLimits>& sizeLimits() {
    static std::optional<cg::ImageSourceURLLimits> limits;
    return limits;
}

void removeAll(std::string& text, std::string_view what) {
    if (what.empty() || text.size() < what.size()) return;
    std::size_t at = text.find(what);
    if (at == std::string::npos) return;
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (; at != std::string::npos; at = text.find(what, from)) {
        out.append(text, from, at - from);
        from = at + what.size();
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
    if (what.empty()) return;
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
        out.append(text, from, at - from);
        out.append(with);
        from = at + what.size();
    }
    if (from == 0) return;
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

std::string printedF(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return buffer;
}

// Compiled once per pattern by its caller; a compiled expression may be used from any thread.
ns::Ref<ns::RegularExpression> compile(const char* pattern, unsigned options) {
    return ns::RegularExpression::regularExpressionWithPattern(pattern, options, nullptr);
}

ns::Range wholeText(std::string_view text) { return {0, ns::length(text)}; }

// A tag with quoted size attributes: the width is fitted to 300 and the height follows from the
// original pair, each written into its own attribute value only (the tag's other numbers stay).
bool fitSizedTag(const std::string& tag, std::string& copy) {
    // Matched without case on the tag with its ASCII letters lowered (same offsets): ICU's folding
    // matcher costs several times as much, and only ASCII letters fold to these names.
    static const auto sized = compile("(width|height).*\"(\\d*)\".*(width|height).*\"(\\d*)\"", 0);
    std::string folded = tag;
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    auto matches = sized->matchesInString(folded, 0, wholeText(folded));
    if (matches.empty()) return false;
    // Edits from the last range back, so earlier ranges of the tag stay valid.
    std::vector<std::pair<ns::Range, std::string>> edits;
    for (const auto& m : matches) {
        const bool heightFirst = ns::substringWithRange(tag, m->rangeAtIndex(1)) == "height";
        const ns::Range widthRange = m->rangeAtIndex(heightFirst ? 4 : 2);
        const ns::Range heightRange = m->rangeAtIndex(heightFirst ? 2 : 4);
        const std::string widthText = ns::substringWithRange(tag, widthRange);
        const std::string heightText = ns::substringWithRange(tag, heightRange);
        if (widthText.empty() || heightText.empty()) continue;
        const double width = ns::doubleValue(std::string_view(widthText));
        const double height = ns::doubleValue(std::string_view(heightText));
        if (width <= 300) continue;
        edits.emplace_back(widthRange, "300");
        edits.emplace_back(heightRange, printedF(300 / (width / height)));
    }
    std::sort(edits.begin(), edits.end(),
              [](const auto& a, const auto& b) { return a.first.location > b.first.location; });
    std::string edited = tag;
    for (const auto& [range, value] : edits)
        edited = ns::substringToIndex(edited, range.location) + value +
                 ns::substringFromIndex(edited, range.location + range.length);
    copy = edited;
    return true;
}

// A tag without size attributes: the picture's own pixel size decides, read within a time and size
// bound so that a stalled or huge picture costs one time-out and leaves the tag as it was.
void fitUnsizedTag(const std::string& tag, std::string& copy) {
    static const auto source = compile("(<img)(?=[^>]*?)[^>]*src=\"([^\"]*)", ns::RegularExpression::anchorsMatchLines);
    for (const auto& m : source->matchesInString(tag, 0, wholeText(tag))) {
        const std::string address = ns::substringWithRange(tag, m->rangeAtIndex(2));
        double width = 0, height = 0;
        if (auto url = ns::URL::withString(address)) {
            auto properties = cg::imagePropertiesAtURL(url, sizeLimits().value_or(cg::ImageSourceURLLimits{}));
            if (properties) {
                width = properties->pixelWidth;
                height = properties->pixelHeight;
            }
        }
        if (height == 0) height = 202;
        if (width <= 300) continue;
        replaceAll(copy, "<img", "<img width=\"300\" height=\"" + printedF(300 / (width / height)) + "\"");
    }
}

// The matches of "<img[^>]+>" without case, in order, found by one pass over the bytes: a regular
// expression costs several times as much on long pages, and ASCII letters never sit inside the
// bytes of another character.
std::vector<std::string> imageTags(const std::string& html) {
    std::vector<std::string> tags;
    const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
    std::size_t at = html.find('<');
    while (at != std::string::npos) {
        const bool img = at + 4 <= html.size() && lower(html[at + 1]) == 'i' && lower(html[at + 2]) == 'm' &&
                         lower(html[at + 3]) == 'g';
        const std::size_t close = img ? html.find('>', at + 4) : std::string::npos;
        if (img && close == std::string::npos) break;  // no later ">": no later match either
        if (img && close > at + 4) {
            tags.push_back(html.substr(at, close + 1 - at));
            at = html.find('<', close + 1);
            continue;
        }
        at = html.find('<', at + 1);
    }
    return tags;
}

}  // namespace

namespace basehtml {

double colorComponentFrom(const std::string& text, std::size_t start, std::size_t length) {
    std::string part = text.substr(std::min(start, text.size()), length);
    if (length == 1) part += part;
    unsigned value = 0;
    ns::Scanner(part).scanHexInt(&value);
    return value / 255.0;
}

ns::Ref<ui::Color> colorWithHexString(const std::string& text) {
    std::string hex = text;
    std::erase(hex, '#');
    std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return std::toupper(c); });
    // RGB, ARGB, RRGGBB, AARRGGBB: one or two digits per component, alpha first when present.
    const std::size_t n = hex.size();
    if (n != 3 && n != 4 && n != 6 && n != 8) return ui::Color::colorWithRed(0, 0, 0, 0);
    const std::size_t digits = n <= 4 ? 1 : 2;
    const bool alpha = n == 4 || n == 8;
    double parts[4] = {1, 0, 0, 0};  // alpha, red, green, blue
    for (std::size_t i = alpha ? 0 : 1, at = 0; i < 4; ++i, at += digits)
        parts[i] = colorComponentFrom(hex, at, digits);
    const double a = parts[0], r = parts[1], g = parts[2], b = parts[3];
    return ui::Color::colorWithRed(r, g, b, a);
}

std::string flattenHTML(const std::string& html) {
    std::string text = html;
    ns::Scanner scanner(html);
    while (!scanner.isAtEnd()) {
        const std::size_t before = scanner.scanLocation();
        scanner.scanUpToString("<");
        std::optional<std::string> tag;
        scanner.scanUpToString(">", &tag);
        if (tag) removeAll(text, *tag + ">");
        removeAll(text, "\r\n");
        if (scanner.scanLocation() == before) break;  // nothing more can be read
    }
    // The whole white-space set, not only ASCII space and tab: the ideographic space (U+3000) that
    // indents Chinese paragraphs and the no-break space go too. Line breaks stay.
    text = ns::stringByTrimmingCharactersInSet(text, ns::CharacterSet::whitespaceCharacterSet());
    removeAll(text, "&nbsp;");
    return text;
}

std::string webViewflattenHTML(const std::string& html) {
    std::string result = html;
    for (const std::string& tag : imageTags(html)) {
        std::string copy = tag;
        if (!fitSizedTag(tag, copy)) fitUnsizedTag(tag, copy);
        if (copy != tag) replaceAll(result, tag, copy);
    }
    return result;
}

void setImageSizeLimitsForTesting(const std::optional<cg::ImageSourceURLLimits>& limits) { sizeLimits() = limits; }

}  // namespace basehtml
