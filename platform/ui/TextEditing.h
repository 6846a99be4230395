// Edits of UTF-8 text addressed in UTF-16 units, shared by the text field and the text view: the
// ranges their delegates are asked about are the platform's (UTF-16) ranges. The caret's places and
// moves come from the text layout's character clusters. Any thread.
#pragma once
#include <string>
#include <vector>

#include "platform/ns/Range.h"

namespace ui {

/// Replaces `range` of `text` with `replacement`; false (text unchanged) when the range does not lie
/// within the text or would split a surrogate pair.
bool replaceTextInRange(std::string& text, ns::Range range, const std::string& replacement);
/// The range of the whole character that ends at `caret` (one unit, or two for a surrogate pair);
/// not found at the start of the text.
ns::Range rangeOfCharacterBefore(const std::string& text, std::size_t caret);

/// The byte offset of the UTF-16 index `units` (past the end: the text's size; inside a pair: the
/// pair's start), and back (inside a UTF-8 sequence: its start).
std::size_t byteOffsetOfUnits(const std::string& text, std::size_t units);
std::size_t unitsOfByteOffset(const std::string& text, std::size_t byte);

/// Where a caret may stand, in UTF-16 units, in order: 0, each character cluster's start and the
/// text's length (a letter with its marks or an emoji sequence is one cluster; so is a surrogate pair).
std::vector<std::size_t> caretStops(const std::string& text);
/// The stop after (before) `caret`; the text's end (start) stays where it is.
std::size_t nextCaretStop(const std::string& text, std::size_t caret);
std::size_t previousCaretStop(const std::string& text, std::size_t caret);
/// The stop nearest `caret` (the earlier of two as near).
std::size_t nearestCaretStop(const std::string& text, std::size_t caret);

}  // namespace ui
