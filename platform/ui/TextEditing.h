// Edits of UTF-8 text addressed in UTF-16 units, shared by the text field and the text view: the
// ranges their delegates are asked about are the platform's (UTF-16) ranges. Any thread.
#pragma once
#include <string>

#include "platform/ns/Range.h"

namespace ui {

/// Replaces `range` of `text` with `replacement`; false (text unchanged) when the range does not lie
/// within the text or would split a surrogate pair.
bool replaceTextInRange(std::string& text, ns::Range range, const std::string& replacement);
/// The range of the whole character that ends at `caret` (one unit, or two for a surrogate pair);
/// not found at the start of the text.
ns::Range rangeOfCharacterBefore(const std::string& text, std::size_t caret);

}  // namespace ui
