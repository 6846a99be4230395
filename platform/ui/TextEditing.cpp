/*
 * Converts between UTF-8 bytes and UTF-16 units so that edits and caret moves can use unit indexes
 * on UTF-8 strings. Edits go through a UTF-16 copy, while the two offset functions walk the bytes
 * and add up units. The caret functions build on those offsets and search a sorted list of stops.
 */
#include "platform/ui/TextEditing.h"

#include <algorithm>

#include "platform/cg/Text.h"
#include "platform/ns/Unicode.h"

namespace ui {

namespace {
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

std::size_t unitsOf(char32_t cp) { return cp > 0xFFFF ? 2 : 1; }
}  // namespace

bool replaceTextInRange(std::string& text, ns::Range range, const std::string& replacement) {
    auto units = ns::toUTF16(text);
    // Compared by subtraction, so a huge length cannot overflow the sum and slip through.
    if (range.location > units.size() || range.length > units.size() - range.location) return false;
    auto splits = [&](std::size_t at) { return at > 0 && at < units.size() && isLowSurrogate(units[at]); };
    // Both ends are checked before anything changes, so a refused edit leaves text as it was.
    if (splits(range.location) || splits(range.max())) return false;
    units.replace(range.location, range.length, ns::toUTF16(replacement));
    text = ns::fromUTF16(units);
    return true;
}

ns::Range rangeOfCharacterBefore(const std::string& text, std::size_t caret) {
    auto units = ns::toUTF16(text);
    if (caret == 0 || caret > units.size()) return {};
    // With units "a" plus a surrogate pair and caret 3, the length is 2 and the range starts at 1.
    std::size_t len = (caret >= 2 && isLowSurrogate(units[caret - 1]) && !isLowSurrogate(units[caret - 2])) ? 2 : 1;
    return ns::makeRange(caret - len, len);
}

std::size_t byteOffsetOfUnits(const std::string& text, std::size_t units) {
    auto* p = reinterpret_cast<const unsigned char*>(text.data());
    auto* end = p + text.size();
    std::size_t counted = 0;
    while (p < end) {
        auto* start = p;
        std::size_t n = unitsOf(ns::decodeUTF8(p, end));
        // For a two-byte letter followed by a four-byte emoji, unit 2 lies inside the pair: 1 + 2
        // > 2, so the result is byte 2, the emoji's start.
        if (counted + n > units) return std::size_t(start - reinterpret_cast<const unsigned char*>(text.data()));
        counted += n;
    }
    return text.size();
}

std::size_t unitsOfByteOffset(const std::string& text, std::size_t byte) {
    auto* base = reinterpret_cast<const unsigned char*>(text.data());
    auto* p = base;
    auto* end = base + text.size();
    std::size_t counted = 0;
    while (p < end) {
        std::size_t n = unitsOf(ns::decodeUTF8(p, end));
        if (std::size_t(p - base) > byte) return counted;
        counted += n;
    }
    return counted;
}

std::vector<std::size_t> caretStops(const std::string& text) {
    std::vector<std::size_t> stops;
    // A stop inside a code point (the layout sees a broken sequence byte by byte) is none.
    for (std::size_t byte : cg::caretStops(text)) {
        std::size_t units = unitsOfByteOffset(text, byte);
        // A byte inside a code point maps back to that code point's start, so the round trip gives
        // a different byte and the stop is dropped.
        if (byteOffsetOfUnits(text, units) != byte && byte != text.size()) continue;
        if (stops.empty() || stops.back() != units) stops.push_back(units);
    }
    return stops;
}

std::size_t nextCaretStop(const std::string& text, std::size_t caret) {
    auto stops = caretStops(text);
    // Strictly after caret. With stops 0, 2, 5 and caret 3 this gives 5, while previousCaretStop
    // gives 2.
    auto it = std::upper_bound(stops.begin(), stops.end(), caret);
    return it == stops.end() ? stops.back() : *it;
}

std::size_t previousCaretStop(const std::string& text, std::size_t caret) {
    auto stops = caretStops(text);
    auto it = std::lower_bound(stops.begin(), stops.end(), caret);
    return it == stops.begin() ? 0 : *(it - 1);
}

std::size_t nearestCaretStop(const std::string& text, std::size_t caret) {
    auto stops = caretStops(text);
    auto it = std::lower_bound(stops.begin(), stops.end(), caret);
    if (it == stops.end()) return stops.back();
    if (*it == caret || it == stops.begin()) return *it;
    return caret - *(it - 1) <= *it - caret ? *(it - 1) : *it;
}

}  // namespace ui
