#include "platform/ui/TextEditing.h"

#include "platform/ns/Unicode.h"

namespace ui {

namespace {
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
}  // namespace

bool replaceTextInRange(std::string& text, ns::Range range, const std::string& replacement) {
    auto units = ns::toUTF16(text);
    if (range.location > units.size() || range.length > units.size() - range.location) return false;
    auto splits = [&](std::size_t at) { return at > 0 && at < units.size() && isLowSurrogate(units[at]); };
    if (splits(range.location) || splits(range.max())) return false;
    units.replace(range.location, range.length, ns::toUTF16(replacement));
    text = ns::fromUTF16(units);
    return true;
}

ns::Range rangeOfCharacterBefore(const std::string& text, std::size_t caret) {
    auto units = ns::toUTF16(text);
    if (caret == 0 || caret > units.size()) return {};
    std::size_t len = (caret >= 2 && isLowSurrogate(units[caret - 1]) && !isLowSurrogate(units[caret - 2])) ? 2 : 1;
    return ns::makeRange(caret - len, len);
}

}  // namespace ui
